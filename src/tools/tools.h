// tools.h - what the small administration tools ageclear and pathmend share:
// their connection routine, and the computations that their tests check
// without a database (the age of a row, the place of a version file).
//
// Both tools print every message on standard output and nothing to the
// system log: their error routine (toolerror.cpp) writes to standard output,
// and a database error ends them with message 108 and status 1 through the
// database layer's fatal-error path (no restart routine).
#pragma once

#include <ctime>
#include <string>

// Connects to the family that TAVO_FAMILY names: the login is its value up
// to the first "@" (at most loginMax characters), the database that of the
// account of that login; ORACLE_PASS must be set (at most 20 characters).
// Returns 0, or 1 after printing missingMessage (TAVO_FAMILY unset or empty)
// or the reason of the failure.
int toolConnect(int missingMessage, size_t loginMax);

// The aging types of ageclear.
enum AgeType { AGE_FULLWEEK = 0, AGE_WORKWEEK = 1 };
// The base time of a row added at addDate ("yy/mm/dd hh:mm:ss", years since
// 1900): the current UTC clock time of now on the day before the add date,
// read as local time.  Returns 0, or 1 when the date lacks its three parts.
int ageBaseTime(const char *addDate, time_t now, time_t *base);
// The age in days from base to now: whole days for AGE_FULLWEEK, the
// working days (Monday to Friday) among them for AGE_WORKWEEK, counted from
// the day after base's weekday (UTC).  A negative day count gives 0 working
// days.
int ageDays(time_t base, time_t now, AgeType type);

// Where pathmend finds the version file of a source id of a type name:
// returns 917 with *file and *dir (one archive file: text, PVCS binary,
// special), 916 with *dir (a binary directory: SCCS binary, long, longSp),
// or 918 for a type name without a code.  vcType is TAVO_VCTYPE (NULL when
// unset).  The paths begin with the literal text "$HOME/vc/".
int pathLocation(long sourceId, const char *typeName, const char *vcType, std::string *file, std::string *dir);

// txlevel.h - levels: the lookups that turn a level and release name into
// records, the level and member authority tests, the member lists, the
// level check that the commit runs, the level maps, and the display
// callbacks of the level and member views.
//
// A level is a named build of one release; its members are tracks of that
// release (INCLUSIONS rows).  Everything here runs in the worker inside
// the calling transaction; lookups zero-fill the caller's records first and
// return 0 or the number of the message they loaded into the message
// buffer.
#pragma once

#include <cstdio>
#include <vector>

#include "db.h"

// The states of a level, as LEVELS.STATE stores them.
constexpr const char *LEVEL_WORKING = "working";
constexpr const char *LEVEL_INTEGRATE = "integrate";
constexpr const char *LEVEL_COMMIT = "commit";
constexpr const char *LEVEL_COMPLETE = "complete";

// 1 when the level's commit date is set (the test of every transaction;
// the state word is not consulted).
inline bool levelCommitted(const LevelRecord *level) { return level->commitDate[0] != '\0'; }

// ---------------------------------------------------------------------------
// Lookups and authority (level.cpp).

// The release (releaseGet: 475, 476), then the LEVELS row of the name in
// it: 0, or 33 (level, release).  The lock variant keeps the row locked
// until the transaction ends.
int levelGet(const char *level, const char *release, LevelRecord *lvl, ReleaseRecord *rel, char *msgBuff);
int levelGetLock(const char *level, const char *release, LevelRecord *lvl, ReleaseRecord *rel, char *msgBuff);
// The release, then the LEVELVIEW row: 0, 475, 476 or 33.
int levelViewGet(const char *level, const char *release, LevelViewRecord *view, ReleaseRecord *rel,
                 char *msgBuff);
// 1 when the release has a level of the name, else 0.
int levelExists(const char *level, int releaseId);
// 0 for a superuser, for ownerId, or when the access lists grant action on
// component compId; else message 32 (action) is loaded and 32 returned.
int levelAccess(int compId, int ownerId, const char *action, char *msgBuff);

// ---------------------------------------------------------------------------
// Members (member.cpp).

// 1 when the track is a member of the level.
int memberExists(int levelId, int trackId);
// As levelAccess with message 317.
int memberAccess(int compId, int ownerId, const char *action, char *msgBuff);
// Appends the level's INCLUSIONS rows (InclusionRecord, freed with free)
// and returns their number.
int memberGetList(int levelId, List *list);
// Appends the level's INCLUSIONVIEW rows (InclusionViewRecord) and returns
// their number.
int memberViewGetList(int levelId, List *list);

// ---------------------------------------------------------------------------
// The level check (levelcheck.cpp).

// Set by the level check: 1 when it reported a missing track, else 0.  The
// commit clears it before the check and refuses when it is set.
extern int foundFlag;

// The check of txLevelCheck as the commit's gate; its report file is
// deleted again on every path.  0 when the check ran, else its refusal.
int levelCheckForCommit(const char *level, const char *release, int longFlag, char *msgBuff);

// ---------------------------------------------------------------------------
// Level maps (levelmap.cpp): maps/<release>/<level> below the family home.

// Writes the map of the level from the live files of the release and the
// level's change list.  0; 1 when the directory or the file cannot be
// made; a negative value when a line cannot be written.
int mapWriteFull(const char *level, int releaseId, const char *release,
                 const std::vector<ChangeExtractViewRecord> &changes);
// Reads the map into list (ChangeExtractViewRecord items, freed with free);
// with deltaOnly "yes" the "noDelta" lines are skipped.  Returns the number
// of entries; -1 when the map cannot be read (missing, no regular file, a
// symbolic link, larger than any map; logged); -2 when a line is no map
// line or names a version without a VERSIONS row.
int mapGetList(const char *level, const char *release, const char *deltaOnly, List *list);

// ---------------------------------------------------------------------------
// Display callbacks (LevelView, InclusionView).
int levelViewSDisplay(void *row, const char *format, FILE *stream);
int levelViewRDisplay(void *row, const char *format, FILE *stream);
int levelViewTDisplay(void *row, const char *format, FILE *stream);
int levelViewLDisplay(void *row, const char *format, FILE *stream);
int memberViewSDisplay(void *row, const char *format, FILE *stream);
int memberViewRDisplay(void *row, const char *format, FILE *stream);
int memberViewTDisplay(void *row, const char *format, FILE *stream);

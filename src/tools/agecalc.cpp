// agecalc.cpp - the age arithmetic of ageclear, kept apart from the program
// so that the tests run it over a fixed clock.
//
// The base time of a row is one day before its add date, at the current UTC
// clock time read as local time; the age counts the whole days from there to
// now, or only the Mondays to Fridays among them.
#include <cstdio>
#include <cstring>

#include "tools.h"

int ageBaseTime(const char *addDate, time_t now, time_t *base) {
    int year, month, day;
    char end;
    if (addDate == nullptr || sscanf(addDate, "%d/%d/%d%c", &year, &month, &day, &end) != 4 || end != ' ')
        return 1;
    struct tm tm;
    gmtime_r(&now, &tm);
    tm.tm_year = year;
    tm.tm_mon = month - 1;
    tm.tm_mday = day - 1;
    tm.tm_isdst = -1;
    *base = mktime(&tm);
    return 0;
}

int ageDays(time_t base, time_t now, AgeType type) {
    long days = static_cast<long>(difftime(now, base)) / 60 / 60 / 24;
    if (type == AGE_FULLWEEK) return static_cast<int>(days);
    if (days <= 0) return 0;
    struct tm tm;
    gmtime_r(&base, &tm);
    long weeks = days / 7, rest = days % 7, working = 5 * weeks;
    for (long k = 1; k <= rest; k++) {
        int weekday = static_cast<int>((tm.tm_wday + k) % 7);
        if (weekday >= 1 && weekday <= 5) working++;
    }
    return static_cast<int>(working);
}

// extractdate.cpp - the date argument "yy/mm/dd" of the release extraction
// and link operations, and the keys that let such a date, and the stored
// dates, compare in the order of time.
//
// Runs in the worker; pure computation, no blocking.  Stored dates are the
// texts of now(): "%02d/%02d/%02d %02d:%02d:%02d" with the year counted from
// 1900, so 1999 is "99" and 2024 is "124".  As plain text "124/..." sorts
// before "99/...", so every comparison across the turn of the century goes
// through a key that writes the year in three digits.  A two-digit year of
// an argument is read with a century window: 69 to 99 are 1969 to 1999, 00
// to 68 are 2000 to 2068.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extract.h"
#include "msg.h"

// 0 when part is exactly two decimal digits, else 1.
int dateBadFormat(const char *part) {
    if (part == nullptr || strlen(part) != 2) return 1;
    return (part[0] >= '0' && part[0] <= '9' && part[1] >= '0' && part[1] <= '9') ? 0 : 1;
}

// The range check of month and day: 0, 405 or 406 (its message loaded).
int yearMonthDayInvalid(const char *month, const char *day, char *msg) {
    int m = atoi(month), d = atoi(day);
    if (m < 1 || m > 12) return msgLoad(msg, 405, month);
    if (d < 1 || d > 31) return msgLoad(msg, 406, day);
    return 0;
}

// The parts of date between runs of '/'.
static std::vector<std::string> dateParts(const char *date) {
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = date;; p++) {
        if (*p == '/' || *p == '\0') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// 0 when date has the form yy/mm/dd with a month and a day in range; else the
// number of the message that the range check loaded, or 404 for the form.
static int dateCheck(const char *date, char *msg) {
    if (date == nullptr || strlen(date) != 8) return 404;
    std::vector<std::string> parts = dateParts(date);
    if (parts.size() != 3) return 404;
    for (const std::string &p : parts)
        if (dateBadFormat(p.c_str())) return 404;
    char scratch[MSG_BUFF_SIZE];
    scratch[0] = '\0';
    int rc = yearMonthDayInvalid(parts[1].c_str(), parts[2].c_str(), msg ? msg : scratch);
    return rc;
}

// 0 for a date "yy/mm/dd", else 404 (after 405 or 406 where they apply).
int dateInvalid(const char *date, char *msg) {
    if (dateCheck(date, msg) == 0) return 0;
    return msgLoad(msg, 404, date ? date : "");
}

// A two-digit year through the century window, counted from 1900.
int dateYearSince1900(int twoDigitYear) { return twoDigitYear >= 69 ? twoDigitYear : twoDigitYear + 100; }

// The key of a valid date argument: "yyy/mm/dd".  Returns 0, or 1.
int dateArgumentKey(const char *date, char *out) {
    if (dateCheck(date, nullptr) != 0) return 1;
    std::vector<std::string> parts = dateParts(date);
    // Checked above: three parts of two digits, so the key has 9 characters.
    std::string key = std::to_string(dateYearSince1900(atoi(parts[0].c_str())));
    key.insert(0, 3 - key.size(), '0');
    key += "/" + parts[1] + "/" + parts[2];
    memcpy(out, key.c_str(), key.size() + 1);
    return 0;
}

// The key of a stored date: its year in three digits.  Returns out.
char *dateKey(const char *stored, char *out) {
    const char *slash = stored ? strchr(stored, '/') : nullptr;
    size_t year = slash ? static_cast<size_t>(slash - stored) : 0;
    std::string key = stored ? stored : "";
    if (slash && year < 3) key.insert(0, 3 - year, '0');
    snprintf(out, 32, "%s", key.c_str());
    return out;
}

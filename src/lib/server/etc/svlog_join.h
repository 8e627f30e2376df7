// svlog_join.h - text building shared by the audit log and the status board.
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

// Client text that goes into a line of the audit log, the status board or
// the system log passes through logOneLine: CR, LF and tab become blanks, so
// that nothing a client sent can start a line of its own.  Inline so that
// the error routine, which lives in a library of its own, shares it.
inline bool logBreaksLine(char c) { return c == '\n' || c == '\r' || c == '\t'; }
inline void logOneLine(char *text) {
    for (; *text; text++) {
        if (logBreaksLine(*text)) *text = ' ';
    }
}
inline void logOneLine(std::string *text) {
    for (char &c : *text) {
        if (logBreaksLine(c)) c = ' ';
    }
}

// The message text of a failure entry of the audit log (NULL as ""): it
// keeps the line breaks that the message catalog puts, those at the end and
// before a line that is empty, begins with a blank (the catalog indents its
// continuation lines) or with the MessageId of a further message.  Every
// other line break, CR and tab becomes a blank, and a text that begins like
// an entry (five digits and a comma) gets a blank in front: no line of the
// text can be taken for an entry.
std::string logMessageLines(const char *text);

constexpr size_t JOIN_LIMIT = 40000;  // longest joined argument text

// Joins the string arguments of ap up to a NULL with ",", as the audit and
// status lines show them: empty arguments before the first non-empty one
// leave no trace, later ones leave two commas in a row.  Cut at JOIN_LIMIT.
std::string joinArguments(va_list ap);

// The lines of the audit log and the board are built by the three below,
// not by printf: a call's own work in the worker is a few microseconds, and
// formatting its two lines through vsnprintf was a tenth of it.
// Appends v in decimal with at least digits digits (leading zeros), as
// "%0*d" would; v is not negative.
void appendNumber(std::string *out, long v, int digits);
// Appends at most max characters of s (NULL as ""), as "%.*s" would.
void appendCut(std::string *out, const char *s, size_t max);
// Appends the date and time of tm as "%02d/%02d/%02d,%02d:%02d:%02d" with
// month 1 to 12 and the years since 1900.
void appendStamp(std::string *out, const struct tm &tm);

// The local date and time of one second, as every audit and board line of
// that second opens with it: the broken-down time and its text in the form
// of appendStamp.
struct LocalStamp {
    time_t second;     // the second it stands for
    struct tm tm;      // localtime_r of second
    char text[40];     // appendStamp of tm, terminated
    size_t length;     // strlen(text)
};
// The stamp of second t in the process's local time zone.  The last one is
// kept and handed back while t stays the same, so the lines of one call (and
// the calls of one second) convert and format the time once; a zone change
// or a switch of daylight saving time falls on a second's boundary, so a new
// second always converts afresh.  The record is the process's own and is
// overwritten by the next call for another second.
const LocalStamp &localStampAt(time_t t);

// printf into a std::string.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

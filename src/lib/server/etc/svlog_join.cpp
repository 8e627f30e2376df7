// svlog_join.cpp - argument joining and formatting for the audit and status
// lines (see svlog_join.h).
#include "svlog_join.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

// Client text becomes one line: CR, LF and tab turn into blanks.
std::string joinArguments(va_list ap) {
    std::string text;
    for (const char *arg = va_arg(ap, const char *); arg; arg = va_arg(ap, const char *)) {
        if (!text.empty()) text += ",";
        size_t from = text.size();
        text += arg;
        for (size_t i = from; i < text.size(); i++) {
            if (logBreaksLine(text[i])) text[i] = ' ';
        }
        if (text.size() > JOIN_LIMIT) text.resize(JOIN_LIMIT);
    }
    return text;
}

// Returns true when text at i begins with count decimal digits.
static bool digitsAt(const std::string &text, size_t i, size_t count) {
    if (i + count > text.size()) return false;
    for (size_t k = i; k < i + count; k++) {
        if (text[k] < '0' || text[k] > '9') return false;
    }
    return true;
}

// Returns true when a line break at i of a message text is one of the
// catalog's: at the end, or before an empty line, an indented continuation
// line or the MessageId ("0010-123 ") of a message that follows.
static bool catalogBreak(const std::string &text, size_t i) {
    size_t next = i + 1;
    if (next == text.size() || text[next] == ' ' || text[next] == '\n') return true;
    return digitsAt(text, next, 4) && next + 9 <= text.size() && text[next + 4] == '-' &&
           digitsAt(text, next + 5, 3) && text[next + 8] == ' ';
}

// See svlog_join.h.
std::string logMessageLines(const char *text) {
    std::string out = text ? text : "";
    for (size_t i = 0; i < out.size(); i++) {
        if (logBreaksLine(out[i]) && !(out[i] == '\n' && catalogBreak(out, i))) out[i] = ' ';
    }
    if (digitsAt(out, 0, 5) && out.size() > 5 && out[5] == ',') out.insert(0, " ");
    return out;
}

// Formats like printf and returns the text.
std::string formatText(const char *format, ...) {
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// See svlog_join.h: the digits backwards into a small buffer, then padded.
void appendNumber(std::string *out, long v, int digits) {
    char text[48];
    int n = 0;
    do {
        text[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 24);
    while (n < digits && n < static_cast<int>(sizeof text)) text[n++] = '0';
    // Turned round in place and appended in one piece: a character at a
    // time costs most of an audit line's building.
    for (int i = 0, j = n - 1; i < j; i++, j--) std::swap(text[i], text[j]);
    out->append(text, static_cast<size_t>(n));
}

// See svlog_join.h.
void appendCut(std::string *out, const char *s, size_t max) {
    if (s != nullptr) out->append(s, strnlen(s, max));
}

// See svlog_join.h.
void appendStamp(std::string *out, const struct tm &tm) {
    appendNumber(out, tm.tm_mon + 1, 2);
    out->push_back('/');
    appendNumber(out, tm.tm_mday, 2);
    out->push_back('/');
    appendNumber(out, tm.tm_year, 2);
    out->push_back(',');
    appendNumber(out, tm.tm_hour, 2);
    out->push_back(':');
    appendNumber(out, tm.tm_min, 2);
    out->push_back(':');
    appendNumber(out, tm.tm_sec, 2);
}

static struct {
    bool valid;        // stamp holds a second converted in this process
    LocalStamp stamp;  // the last second asked for
} stamps;

// See svlog_join.h.
const LocalStamp &localStampAt(time_t t) {
    if (stamps.valid && stamps.stamp.second == t) return stamps.stamp;
    LocalStamp &s = stamps.stamp;
    s.second = t;
    localtime_r(&t, &s.tm);
    std::string text;
    text.reserve(sizeof s.text);
    appendStamp(&text, s.tm);
    s.length = text.size() < sizeof s.text ? text.size() : sizeof s.text - 1;
    memcpy(s.text, text.data(), s.length);
    s.text[s.length] = '\0';
    stamps.valid = true;
    return s;
}

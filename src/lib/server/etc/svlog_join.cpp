// svlog_join.cpp - argument joining and formatting for the audit and status
// lines (see svlog_join.h).
#include "svlog_join.h"

#include <cstdio>

// Client text becomes one line: CR, LF and tab turn into blanks.
std::string joinArguments(va_list ap) {
    std::string text;
    for (const char *arg = va_arg(ap, const char *); arg; arg = va_arg(ap, const char *)) {
        if (!text.empty()) text += ",";
        for (const char *c = arg; *c; c++) text += (*c == '\n' || *c == '\r' || *c == '\t') ? ' ' : *c;
        if (text.size() > JOIN_LIMIT) text.resize(JOIN_LIMIT);
    }
    return text;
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

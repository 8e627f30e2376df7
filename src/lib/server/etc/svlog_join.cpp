// svlog_join.cpp - argument joining and formatting for the audit and status
// lines (see svlog_join.h).
#include "svlog_join.h"

#include <cstdio>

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

// See svlog_join.h.
std::string logMessageLines(const char *text) {
    std::string out = text ? text : "";
    for (size_t i = 0; i < out.size(); i++) {
        if (!logBreaksLine(out[i])) continue;
        bool catalogBreak = out[i] == '\n' && (i + 1 == out.size() || out[i + 1] == ' ' || out[i + 1] == '\n');
        if (!catalogBreak) out[i] = ' ';
    }
    size_t digits = 0;
    while (digits < out.size() && digits < 5 && out[digits] >= '0' && out[digits] <= '9') digits++;
    if (digits == 5 && out.size() > 5 && out[5] == ',') out.insert(0, " ");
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

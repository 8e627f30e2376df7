// svlog_join.h - text building shared by the audit log and the status board.
#pragma once

#include <cstdarg>
#include <string>

constexpr size_t JOIN_LIMIT = 40000;  // longest joined argument text

// Joins the string arguments of ap up to a NULL with ",", as the audit and
// status lines show them: empty arguments before the first non-empty one
// leave no trace, later ones leave two commas in a row.  Cut at JOIN_LIMIT.
std::string joinArguments(va_list ap);

// printf into a std::string.
std::string formatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

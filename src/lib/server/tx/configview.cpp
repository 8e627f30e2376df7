// configview.cpp - the display callbacks of the configuration lists (the
// view "config"): type, name, dflt, value1, value2 and description of one
// CONFIG row.
//
// Runs in the worker while the report transaction streams its rows;
// sending blocks on the connection (see txdisplay.h).
#include <cstdio>
#include <string>

#include "configfield.h"
#include "db.h"
#include "txdisplay.h"
#include "wide.h"

// The stanza and raw forms: the integers as signed decimal numbers of the
// format's own conversions.
int configSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ConfigRecord *>(row);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(reportBuff, CONFIG_REPORT_SIZE, format ? format : "", r->type, r->name, r->dflt,
             static_cast<long>(r->value1), static_cast<long>(r->value2), r->description);
#pragma GCC diagnostic pop
    displayFlush(stream);
    return 0;
}

// The raw form of a CONFIG row.
int configRDisplay(void *row, const char *format, FILE *stream) { return configSDisplay(row, format, stream); }

// The table form: in a multibyte locale the integers become texts of their
// own and the line is built by display width.
int configTDisplay(void *row, const char *format, FILE *stream) {
    if (!multibyteLocale()) return configSDisplay(row, format, stream);
    auto *r = static_cast<ConfigRecord *>(row);
    std::string v1 = std::to_string(r->value1), v2 = std::to_string(r->value2);
    return displayFields(stream, format, true, {r->type, r->name, r->dflt, v1.c_str(), v2.c_str(), r->description});
}

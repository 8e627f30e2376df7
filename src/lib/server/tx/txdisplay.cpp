// txdisplay.cpp - the shared part of the display callbacks (see
// txdisplay.h): formatting a row's fields into the report buffer and
// sending the buffer to the report stream and the client.
//
// Runs in the worker while a view or report streams its text.  Sending
// blocks on the connection; a send that fails abandons the session inside
// xferTextBuff and does not return.
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "configfield.h"
#include "netstate.h"
#include "txdisplay.h"
#include "wide.h"
#include "xfer.h"

// The most fields one display line takes.
constexpr size_t DISPLAY_FIELDS_MAX = 16;

// True when the locale's characters may take more than one byte.
bool multibyteLocale() { return MB_CUR_MAX > 1; }

// Hands the report buffer to the stream and the client and empties it.
void displayFlush(FILE *stream) { xferTextBuff(stream, reportBuff, netState.isFileReport, netState.isNetReport); }

// The catalog format is the text of one of the view's forms; its
// conversions take the fields in order, and fields it does not use are
// passed and ignored.
int displayFields(FILE *stream, const char *format, bool table, std::initializer_list<const char *> fields) {
    const char *f[DISPLAY_FIELDS_MAX];
    size_t n = 0;
    for (const char *field : fields) {
        if (n < DISPLAY_FIELDS_MAX) f[n++] = field ? field : "";
    }
    while (n < DISPLAY_FIELDS_MAX) f[n++] = "";
    if (format == nullptr) format = "";
    if (table && multibyteLocale()) {
        const char *line = prepareDisplayString(format, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9],
                                                f[10], f[11], f[12], f[13], f[14], f[15]);
        // prepareDisplayString places only the conversions: the format's
        // lead (the indent of a section's rows) goes in front as it stands.
        int lead = static_cast<int>(strcspn(format, "%"));
        snprintf(reportBuff, CONFIG_REPORT_SIZE, "%.*s%s", lead, format, line);
    } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(reportBuff, CONFIG_REPORT_SIZE, format, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9],
                 f[10], f[11], f[12], f[13], f[14], f[15]);
#pragma GCC diagnostic pop
    }
    displayFlush(stream);
    return 0;
}

// Sends a text as it stands.
int displayText(FILE *stream, const char *text) {
    snprintf(reportBuff, CONFIG_REPORT_SIZE, "%s", text ? text : "");
    displayFlush(stream);
    return 0;
}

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
#include <string>
#include <vector>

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

// Formats the fields into the report buffer; see txdisplay.h.  A directive
// may name its field by position ("%2$s"); the others take the fields in
// order.
size_t formatFields(const char *format, const Field *f, size_t n) {
    size_t next = 0, pos = 0;
    reportBuff[0] = '\0';
    auto put = [&](const char *text, size_t length) {
        if (pos + length >= CONFIG_REPORT_SIZE) length = CONFIG_REPORT_SIZE - 1 - pos;
        memcpy(reportBuff + pos, text, length);
        pos += length;
        reportBuff[pos] = '\0';
    };
    for (const char *p = format ? format : ""; *p;) {
        if (*p != '%') {
            put(p++, 1);
            continue;
        }
        if (p[1] == '%') {
            put("%", 1);
            p += 2;
            continue;
        }
        // A directive: its position, flags, width, precision, length and
        // letter.
        const char *q = p + 1;
        size_t position = 0;
        size_t digits = strspn(q, "0123456789");
        if (digits > 0 && q[digits] == '$') {
            position = strtoul(q, nullptr, 10);
            q += digits + 1;
        }
        const char *flags = q;
        q += strspn(q, "-+ #0");
        bool left = memchr(flags, '-', static_cast<size_t>(q - flags)) != nullptr;
        std::string spec = "%" + std::string(flags, static_cast<size_t>(q - flags));
        int width = atoi(q);
        q += strspn(q, "0123456789");
        int precision = -1;
        if (*q == '.') {
            precision = atoi(q + 1);
            q += 1 + strspn(q + 1, "0123456789");
        }
        const char *letter = q + strspn(q, "l");
        if ((*letter != 's' && *letter != 'd') || letter - p > 16) {
            put(p++, 1);
            continue;
        }
        size_t k = position > 0 ? position - 1 : next++;
        const Field value = k < n ? f[k] : Field("");
        if (*letter == 's') {
            std::string number;
            if (value.isNumber) number = std::to_string(value.number);
            pos += putColumns(reportBuff + pos, CONFIG_REPORT_SIZE - pos, value.isNumber ? number.c_str() : value.text,
                              left, width, precision);
        } else {
            char piece[64];
            long number = value.isNumber ? value.number : strtol(value.text, nullptr, 10);
            std::string form = spec + (width > 0 ? std::to_string(width) : "") +
                               (precision >= 0 ? "." + std::to_string(precision) : "") + "ld";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            int written = snprintf(piece, sizeof piece, form.c_str(), number);
#pragma GCC diagnostic pop
            if (written > 0) put(piece, static_cast<size_t>(written) < sizeof piece ? static_cast<size_t>(written) : sizeof piece - 1);
        }
        p = letter + 1;
    }
    return pos;
}

// The same over a list of fields.
size_t formatFields(const char *format, std::initializer_list<Field> fields) {
    return formatFields(format, fields.begin(), fields.size());
}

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
        std::vector<Field> texts(f, f + DISPLAY_FIELDS_MAX);
        formatFields(format, texts.data(), texts.size());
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

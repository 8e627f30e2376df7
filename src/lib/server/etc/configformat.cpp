// configformat.cpp - the sixteen report formats of defects, features, files
// and users (confFormatTbl), read from configField/<Object>ConfigFormat or
// taken from their built-in defaults, and the formatter that prints a report
// row through a format: the directives take the formatOffset slots from 2 on
// in order, integer columns as values (dbConvertRout, resetConfigAddr).
//
// readConfigReport runs in tavod's daemon parent at start-up, before the
// fork, after the field sets are read; the formatter runs in the workers'
// display routines.  Nothing blocks beyond reading the file.  A format file
// is the administrator's text, so it is never given to printf: the
// formatter accepts only "%%", "%s" (flag '-') and "%ld" (flags "-+ 0"), each
// with a width and a precision of at most three digits (a text's counted in
// characters, so that no character is cut in two), and takes exactly
// one bound value per directive, never reading past the 50 slots.  A file
// whose format holds any other directive, more directives than its columns,
// a column that is not a plain identifier, a line of more than 999
// characters, a section of more than 1999 or a line without its line end (a
// newline, or a carriage return and a newline, read as a newline) that is
// read before the fifth section is closed is rejected whole: its four
// formats take their defaults and the error routine gets message 426 with
// the reason (message 990).  A section not closed by a ':' line before the
// end of the file is no error: that format and the following ones of the
// file take their defaults.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "configfield.h"
#include "configload.h"
#include "etc.h"
#include "msg.h"
#include "wide.h"

ConfFormat confFormatTbl[CONF_FORMAT_COUNT + 1];

constexpr size_t FORMAT_BLOCK_SIZE = 4096;  // the format texts live in blocks of this size
constexpr int FORMAT_DIRECTIVES_MAX = FORMAT_SLOTS - 2;  // slots 2 to 50

static struct {
    std::vector<char *> blocks;  // blocks of FORMAT_BLOCK_SIZE bytes, never freed
    size_t block;                // the block being filled
    size_t used;                 // bytes used in it
} store;

// Keeps text in the format blocks (a new block when it does not fit in the
// current one; the blocks are reused when the formats are read again).
// Returns the kept copy, which lives as long as the process.
static const char *keep(const std::string &text) {
    size_t need = text.size() + 1;
    if (need > FORMAT_BLOCK_SIZE) return strsave(text.c_str());  // only a catalog text can be this long
    if (store.blocks.empty() || store.used + need > FORMAT_BLOCK_SIZE) {
        if (!store.blocks.empty()) store.block++;
        if (store.block == store.blocks.size()) store.blocks.push_back(static_cast<char *>(space(FORMAT_BLOCK_SIZE)));
        store.used = 0;
    }
    char *copy = store.blocks[store.block] + store.used;
    memcpy(copy, text.c_str(), need);
    store.used += need;
    return copy;
}

// ---------------------------------------------------------------------------
// Directives.

// One directive: its printf form rebuilt from the checked characters.
struct Directive {
    char form[16];  // "%-25.25s", "%ld"
    char kind;      // 's' or 'l'
    size_t length;  // characters after the '%'
    bool left;      // flag '-'
    int width;      // 0 when none
    int precision;  // -1 when none
};

// Parses the directive whose text starts after a '%' at p.  Returns true for
// an allowed one.
static bool parseDirective(const char *p, Directive *d) {
    const char *q = p;
    while (q - p < 4 && *q && strchr("-+ 0", *q)) q++;
    const char *flagsEnd = q;
    d->left = memchr(p, '-', static_cast<size_t>(flagsEnd - p)) != nullptr;
    d->width = 0;
    d->precision = -1;
    for (int n = 0; n < 3 && *q >= '0' && *q <= '9'; n++) d->width = d->width * 10 + (*q++ - '0');
    if (*q == '.') {
        q++;
        d->precision = 0;
        for (int n = 0; n < 3 && *q >= '0' && *q <= '9'; n++) d->precision = d->precision * 10 + (*q++ - '0');
    }
    if (*q == 's') {
        d->kind = 's';
        for (const char *f = p; f < flagsEnd; f++)
            if (*f != '-') return false;  // only '-' is defined for a text
    } else if (q[0] == 'l' && q[1] == 'd') {
        d->kind = 'l';
        q++;
    } else {
        return false;
    }
    q++;
    d->length = static_cast<size_t>(q - p);
    snprintf(d->form, sizeof d->form, "%%%.*s", static_cast<int>(d->length), p);
    return true;
}

// Checks every '%' of format.  Returns 0 and the number of value directives
// in *directives, or -1 when a directive is not allowed.
int confFormatCheck(const char *format, int *directives) {
    int n = 0;
    for (const char *p = format; *p; p++) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        Directive d;
        if (!parseDirective(p + 1, &d)) return -1;
        n++;
        p += d.length;
    }
    *directives = n;
    return 0;
}

// True when slot k is an integer column of the last binding; its value in
// *value (the slot holds the value after dbConvertRout, else its address).
static bool integerSlot(int k, int *value) {
    for (int i = 0; i < formatInt.count; i++) {
        const FormatIntPair &pair = formatInt.pair[i];
        if (pair.column != k) continue;
        if (formatOffset[k] == reinterpret_cast<char *>(pair.address)) *value = *pair.address;
        else *value = static_cast<int>(reinterpret_cast<intptr_t>(formatOffset[k]));
        return true;
    }
    return false;
}

// Prints a report row through format into out (size bytes, always
// terminated, cut at size - 1): literal text as it stands, "%%" as '%', and
// each directive with the next slot from 2 on, a text column as text and an
// integer column as its value ("%s" of an integer prints its decimal text,
// "%ld" of a text the number it begins with).  Slots without a column print
// as empty text.  Returns the bytes written, or -1 at a directive that is
// not allowed (the row up to it is in out).
int confFormatRow(char *out, size_t size, const char *format) {
    if (size == 0) return -1;
    size_t pos = 0;
    out[0] = '\0';
    int slot = 2;
    auto advance = [&](int n) {
        if (n > 0) pos += static_cast<size_t>(n) < size - 1 - pos ? static_cast<size_t>(n) : size - 1 - pos;
    };
    for (const char *p = format; *p; p++) {
        if (*p != '%' || p[1] == '%') {
            if (pos + 1 < size) {
                out[pos++] = *p;
                out[pos] = '\0';
            }
            if (*p == '%') p++;
            continue;
        }
        Directive d;
        if (!parseDirective(p + 1, &d) || slot >= FORMAT_SLOTS) return -1;
        int value = 0;
        bool isInt = integerSlot(slot, &value);
        const char *text = formatOffset[slot] ? formatOffset[slot] : "";
        // d.form is one directive rebuilt from checked characters, given the
        // one value of the kind it names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (d.kind == 's') {
            char number[16];
            if (isInt) snprintf(number, sizeof number, "%d", value);
            // Widths and precisions count characters, never cutting one.
            pos += putColumns(out + pos, size - pos, isInt ? number : text, d.left, d.width, d.precision);
        } else {
            long number = isInt ? value : strtol(text, nullptr, 10);
            advance(snprintf(out + pos, size - pos, d.form, number));
        }
#pragma GCC diagnostic pop
        slot++;
        p += d.length;
    }
    return static_cast<int>(pos);
}

// Turns every integer column's slot into its value, so that a "%ld" takes it
// directly.  Returns 1 (also when the row has no integer column).
int dbConvertRout() {
    for (int i = 0; i < formatInt.count; i++) {
        const FormatIntPair &pair = formatInt.pair[i];
        formatOffset[pair.column] = reinterpret_cast<char *>(static_cast<intptr_t>(*pair.address));
    }
    return 1;
}

// Points the integer columns' slots at their integers again, for the next
// row of the same binding.
void resetConfigAddr() {
    for (int i = 0; i < formatInt.count; i++) {
        const FormatIntPair &pair = formatInt.pair[i];
        formatOffset[pair.column] = reinterpret_cast<char *>(pair.address);
    }
}

// ---------------------------------------------------------------------------
// Reading the formats.

// The column list of a section: "id," and the text with its line ends as
// blanks.  Returns false unless every comma-separated name is a plain
// identifier and there are 1 to 49 of them; *count receives their number.
static bool columnList(const std::string &section, std::string *columns, int *count) {
    std::string text = section;
    for (char &c : text)
        if (c == '\n') c = ' ';
    int n = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        if (a == std::string::npos || !configIsIdentifier(name.substr(a, b - a + 1).c_str())) return false;
        n++;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (n > FORMAT_DIRECTIVES_MAX) return false;
    *columns = "id," + text;
    *count = n;
    return true;
}

// Checks a format against the number of its columns (-1: a header, which
// may hold no directive).
static bool formatFits(const std::string &format, int columns) {
    int directives;
    if (confFormatCheck(format.c_str(), &directives) != 0) return false;
    return columns < 0 ? directives == 0 : directives <= columns;
}

// What the check of a format file found: its closed sections and their
// column lists.
struct FormatFile {
    std::string sections[5];
    int complete = 0;  // sections closed by a ':' line
    std::string stanzaColumns, tableColumns;
};

// Reads and checks the five sections of a format file into *f.  Returns 0,
// -1 when the file cannot be read (a directory, an I/O error), or 990 when
// the file is rejected.
static int parseFormatFile(FILE *fp, FormatFile *f) {
    std::string *sections = f->sections, current;
    int &complete = f->complete;
    char *line = nullptr;
    size_t room = 0;
    ssize_t got;
    bool bad = false;
    while (complete < 5 && (got = getline(&line, &room, fp)) >= 0) {
        std::string text(line, static_cast<size_t>(got));
        if (text.empty() || text.back() != '\n') {  // the last line lacks its line end
            bad = true;
            break;
        }
        if (text.size() >= 2 && text[text.size() - 2] == '\r') text.erase(text.size() - 2, 1);  // CR-LF as LF
        size_t length = text.size() - 1;
        if (length > static_cast<size_t>(CONFIG_FORMAT_LINE_MAX) || text.find('\0') != std::string::npos) {
            bad = true;
            break;
        }
        if (text[0] == '#') continue;
        if (text[0] == ':') {
            sections[complete++] = current;
            current.clear();
            continue;
        }
        current += text;
        if (current.size() > static_cast<size_t>(CONFIG_SECTION_MAX)) {
            bad = true;
            break;
        }
    }
    bool unreadable = !bad && ferror(fp);
    free(line);
    if (unreadable) return -1;
    int stanzaCount = 0, tableCount = 0;
    if (!bad && complete >= 2)
        bad = !columnList(sections[1], &f->stanzaColumns, &stanzaCount) || !formatFits(sections[0], stanzaCount);
    if (!bad && complete >= 4)
        bad = !columnList(sections[3], &f->tableColumns, &tableCount) || !formatFits(sections[2], tableCount);
    if (!bad && complete >= 5) bad = !formatFits(sections[4], -1);
    return bad ? 990 : 0;
}

// Reads the five sections of a format file into the formats of o.  Returns
// 0 (also when the file cannot be read: the formats keep their defaults), or
// 990 when the file is rejected.
static int readFormatFile(FILE *fp, const ConfigObject &o) {
    FormatFile f;
    int rc = parseFormatFile(fp, &f);
    if (rc < 0) return 0;  // a directory, an I/O error: as a missing file
    if (rc != 0) return rc;
    int b = o.firstFormat;
    if (f.complete >= 2) confFormatTbl[b + CONF_STANZA] = {keep(f.sections[0]), keep(f.stanzaColumns)};
    if (f.complete >= 4) confFormatTbl[b + CONF_TABLE] = {keep(f.sections[2]), keep(f.tableColumns)};
    if (f.complete >= 5) confFormatTbl[b + CONF_HEADER] = {keep(f.sections[4]), ""};
    return 0;
}

// Checks the n bytes of text as readConfigReport checks a format file,
// without taking its formats.  Returns 0 when the server would take it, or
// 990 when it would reject it.
int confFormatFileCheck(const char *text, size_t n) {
    if (n == 0) return 0;
    FILE *fp = fmemopen(const_cast<char *>(text), n, "r");
    if (fp == nullptr) return 990;
    FormatFile f;
    int rc = parseFormatFile(fp, &f);
    fclose(fp);
    return rc == 0 ? 0 : 990;
}

// Fills confFormatTbl for the four object kinds: each kind's stanza, table
// and header formats from its format file or their defaults, and its raw
// format from the default with the active configurable columns of its set
// behind the default columns.  Returns 0, or 990 when a file was rejected
// (the other files are read all the same).
int readConfigReport() {
    store.block = 0;
    store.used = 0;
    int rc = 0;
    for (const ConfigObject &o : configObjects) {
        int b = o.firstFormat;
        confFormatTbl[b + CONF_STANZA] = {keep(msgFormat(o.stanzaMessage)), keep(std::string("id,") + o.stanzaColumns)};
        confFormatTbl[b + CONF_TABLE] = {keep(msgFormat(o.tableMessage)), keep(std::string("id,") + o.tableColumns)};
        confFormatTbl[b + CONF_HEADER] = {keep(msgFormat(o.headerMessage)), ""};
        const char *home = passwdHome();
        char path[PATH_MAX];
        snprintf(path, sizeof path, "%s/%s", home ? home : "", o.formatFile);
        std::string text;
        int read = configReadFile(path, &text);
        if (read < 0 && rc == 0) rc = 990;
        FILE *fp = read == 0 && !text.empty() ? fmemopen(text.data(), text.size(), "r") : nullptr;
        if (fp != nullptr) {
            if (readFormatFile(fp, o) != 0) {
                configReject(990, "readConfigReport", path);
                if (rc == 0) rc = 990;
            }
            fclose(fp);
        }
        std::string raw = std::string("id,") + o.rawColumns;
        for (int i = 0; i < o.set->count; i++) raw += std::string(",") + o.set->fields[i].column;
        confFormatTbl[b + CONF_RAW] = {keep(msgFormat(o.rawMessage)), keep(raw)};
    }
    return rc;
}

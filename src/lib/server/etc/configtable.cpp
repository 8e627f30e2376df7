// configtable.cpp - the four configurable-field sets and the reading of
// their table files configField/<Object>ConfigTbl (one '|'-separated line
// per field: active, column, attribute, label, title, create, required,
// type), in single-byte and in multibyte locales.
//
// Runs in tavod's daemon parent at start-up, before the fork, and in the
// tools; blocks on reading the file and on the database's login.  The file is the administrator's:
// every active line is checked before the set takes it (at least seven
// texts, each within 31 bytes, a column that is a plain SQL identifier and
// neither a keyword nor a fixed column of the object's table, no column or
// attribute twice, at most 20 active lines and a select list of at most 515
// characters), so that no value of it can change a statement, and every
// column must be a real column of the object's table in the database (never
// the hidden row id), so that no request that sets it fails in the worker.
// Every line ends with a newline or a carriage return and a newline.  A file
// that fails a check is rejected whole: the set stays empty and the error
// routine gets message 426 naming the file with the reason (message 987 or
// 988).  A missing or unreadable file leaves the set empty without a message.
#include <sqlite3.h>
#include <strings.h>

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "configfield.h"
#include "configload.h"
#include "etc.h"
#include "msg.h"

ConfigFieldSet defTbl;
ConfigFieldSet featTbl;
ConfigFieldSet fileTbl;
ConfigFieldSet userTbl;

static_assert(sizeof(ConfigFieldValues) == CONFIG_FIELD_COUNT * CONFIG_FIELD_SIZE, "value slots of 172 bytes");

// The texts of one line.
using Texts = std::vector<std::string>;

// Splits a line at '|' byte by byte (single-byte locales).  Returns 0.
static int splitBytes(const std::string &line, Texts *texts) {
    texts->clear();
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        texts->push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return 0;
        start = bar + 1;
    }
}

// Splits a line at '|' as characters of the locale and converts every text
// back to bytes.  Returns 0, or 1 when the line is not a valid multibyte
// text.
static int splitWide(const std::string &line, Texts *texts) {
    texts->clear();
    size_t n = mbstowcs(nullptr, line.c_str(), 0);
    if (n == static_cast<size_t>(-1)) return 1;
    std::vector<wchar_t> wide(n + 1);
    mbstowcs(wide.data(), line.c_str(), n + 1);
    std::wstring text;
    for (size_t i = 0; i <= n; i++) {
        if (i < n && wide[i] != L'|') {
            text += wide[i];
            continue;
        }
        size_t bytes = wcstombs(nullptr, text.c_str(), 0);
        if (bytes == static_cast<size_t>(-1)) return 1;
        std::string back(bytes, '\0');
        wcstombs(back.data(), text.c_str(), bytes + 1);
        texts->push_back(back);
        text.clear();
    }
    return 0;
}

int configReadFile(const char *path, std::string *text) {
    if (fileReadBounded(path, CONFIG_FILE_MAX, text) == 0) return 0;
    int e = errno;
    std::string why;
    if (e == EISDIR || !fileReadRefusal(e, CONFIG_FILE_MAX, &why)) return 1;
    error(msgGet(1828, path, why.c_str()));
    return -1;
}

int configReject(int n, const char *function, const char *path) {
    // The reason is message n as one line: its line breaks and indentation
    // become single blanks, its final line end goes.
    std::string reason;
    for (const char *p = msgFormat(n); *p; p++) {
        if (*p == '\n') {
            while (p[1] == ' ') p++;
            if (p[1] != '\0') reason += ' ';
        } else {
            reason += *p;
        }
    }
    error(msgGet(426, reason.c_str(), function, path));
    return n;
}

int configIsIdentifier(const char *text) {
    if (!isalpha(static_cast<unsigned char>(text[0])) && text[0] != '_') return 0;
    for (const char *p = text; *p; p++)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_') return 0;
    if (sqlite3_keyword_check(text, static_cast<int>(strlen(text)))) return 0;
    return 1;
}

// True when column is one of the table's own columns (any case); without a
// table, one of the own columns of any configurable object.
static bool isFixedColumn(const char *column, const DbTable *table) {
    for (const ConfigObject &o : configObjects) {
        if (table && o.table != table) continue;
        for (int i = 0; i < o.table->count; i++)
            if (strcasecmp(o.table->columns[i].name, column) == 0) return true;
    }
    return false;
}

// The table of the object whose table file is relPath or whose set is set,
// or NULL.
static const DbTable *tableOf(const ConfigFieldSet *set, const char *relPath) {
    for (const ConfigObject &o : configObjects)
        if (strcmp(o.tableFile, relPath) == 0) return o.table;
    for (const ConfigObject &o : configObjects)
        if (o.set == set) return o.table;
    return nullptr;
}

// Copies text into a field of CONFIG_TEXT_SIZE bytes; false when it is
// longer than 31 bytes.
static bool copyText(char *field, const std::string &text) {
    if (text.size() >= static_cast<size_t>(CONFIG_TEXT_SIZE)) return false;
    memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// Adds the active line's texts to set as field set->count.  Returns 0, or
// the message number (987, 988) of the check it fails.
static int addField(ConfigFieldSet *set, const Texts &t, const DbTable *table) {
    if (t.size() < 7) return 988;
    if (set->count == CONFIG_FIELD_COUNT) return 987;
    ConfigFieldEntry &f = set->fields[set->count];
    memset(&f, 0, sizeof f);
    if (!copyText(f.column, t[1]) || !copyText(f.attribute, t[2]) || !copyText(f.label, t[3]) ||
        !copyText(f.title, t[4]) || !copyText(f.type, t.size() > 7 ? t[7] : ""))
        return 988;
    if (!configIsIdentifier(f.column) || isFixedColumn(f.column, table)) return 988;
    if (f.attribute[0] == '\0' || strpbrk(f.attribute, " \t") != nullptr) return 988;
    for (int i = 0; i < set->count; i++)
        if (strcasecmp(set->fields[i].column, f.column) == 0 || strcmp(set->fields[i].attribute, f.attribute) == 0)
            return 988;
    size_t used = strlen(set->columnList);
    size_t more = (set->count ? 2 : 0) + strlen(f.column);
    if (used + more >= static_cast<size_t>(CONFIG_COLUMN_LIST_SIZE)) return 988;
    snprintf(set->columnList + used, CONFIG_COLUMN_LIST_SIZE - used, "%s%s", set->count ? ", " : "", f.column);
    f.create = t[5] == "yes";
    f.required = f.create && t[6] == "yes";
    if (f.required) set->requiredMask |= 1 << set->count;
    set->count++;
    return 0;
}

// Removes the line end of a line as the reader split it: a newline, or a
// carriage return and a newline.  Returns false when the line has none (the
// last line of a file that does not end with a line end).
static bool stripLineEnd(std::string *text) {
    if (text->empty() || text->back() != '\n') return false;
    text->pop_back();
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return true;
}

// Reads the table file relPath (below the family home) into set, splitting
// lines of at most lineMax bytes with split; every column must be one that
// the object's table has in the database (the session's).  The file is
// read whole first (configReadFile).  Returns 0 (also for a missing or
// unreadable file), or the number of the message logged for a rejected
// file (988, also after 1828).
static int readTable(ConfigFieldSet *set, const char *relPath, size_t lineMax,
                     int (*split)(const std::string &, Texts *)) {
    memset(set, 0, sizeof *set);
    const char *home = passwdHome();
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", home ? home : "", relPath);
    std::string whole;
    if (int read = configReadFile(path, &whole)) return read < 0 ? 988 : 0;
    const DbTable *table = tableOf(set, relPath);
    ConfigFieldSet fresh{};
    int rc = 0;
    Texts texts;
    for (size_t at = 0; rc == 0 && at < whole.size();) {
        size_t end = whole.find('\n', at);
        end = end == std::string::npos ? whole.size() : end + 1;
        std::string text = whole.substr(at, end - at);
        at = end;
        if (!stripLineEnd(&text)) {
            rc = 988;
            break;
        }
        if (text.empty()) continue;  // a blank line holds no field
        if (text.size() > lineMax || text.find('\0') != std::string::npos || split(text, &texts) != 0) {
            rc = 988;
            break;
        }
        if (texts[0] == "no") continue;
        rc = addField(&fresh, texts, table);
    }
    for (int i = 0; rc == 0 && i < fresh.count; i++)
        if (table == nullptr || dbTableHasColumn(table->name, fresh.fields[i].column) != 1) rc = 988;
    if (rc != 0) return configReject(rc, "readConfigFields", path);
    *set = fresh;
    return 0;
}

// Fills set from the table file relPath below the family home; in a locale
// of multibyte characters the reading is mbReadConfigFields'.  Returns 0
// (the set may be empty: no file), or the message number logged when the
// file was rejected (the set is then empty).
int readConfigFields(ConfigFieldSet *set, const char *relPath) {
    if (MB_CUR_MAX > 1) return mbReadConfigFields(set, relPath);
    return readTable(set, relPath, CONFIG_LINE_MAX, splitBytes);
}

// The reading of readConfigFields with lines of up to 599 bytes split at '|'
// as characters of the locale.  Returns as readConfigFields.
int mbReadConfigFields(ConfigFieldSet *set, const char *relPath) {
    return readTable(set, relPath, CONFIG_MB_LINE_MAX, splitWide);
}

// Reads the four table files into their sets and then the report formats,
// as tavod's start-up does.  Returns 0, or the first message number logged
// for a rejected file (the others are read all the same).
// Without a session of its own (tavod's daemon parent) the process logs in
// for the reading and out again, so that no connection passes the fork; when
// the login fails (message logged) every table file with active lines is
// rejected, since its columns cannot be checked.
int loadConfigFields() {
    bool own = !dbLoggedIn() && dbInit() == 0;
    int first = 0;
    for (const ConfigObject &o : configObjects) {
        int rc = readConfigFields(o.set, o.tableFile);
        if (first == 0) first = rc;
    }
    if (own) dbExit();
    int rc = readConfigReport();
    return first ? first : rc;
}

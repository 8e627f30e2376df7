// fieldtable.cpp - the field table configField/<Object>ConfigTbl: the check
// of every line, the reading into ft.longTbl with its display, the saving
// (the previous table copied to the hidden copy configField/.<Object>ConfigTbl,
// each file replaced whole or not at all),
// and the tests of columns, attributes, labels and types that the dialogues
// use.
//
// A line is eight texts separated by '|' (active, column, attribute, label,
// title, create, required, type) ending with a newline (or a carriage
// return and a newline).  The check is at least as strict as tavod's reading
// of the file, so that a table the tool accepts is never rejected by the
// daemon: a column is a plain SQL identifier, no keyword of the engine and no
// fixed or hidden column of the object; no column or attribute twice.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "configload.h"
#include "etc.h"
#include "fieldtool.h"
#include "msg.h"
#include "textcheck.h"

namespace {

constexpr const char *defectColumns[] = {
    "id", "type", "prefix", "name", "compId", "envName", "state", "severity", "abstract", "reference", "answer",
    "levelName", "lastUpdate", "addDate", "assignDate", "responseDate", "endDate", "originId", "ownerId", "age",
    "duplicate", "releaseId", "releaseName", "compName", "originLogin", "originName", "originArea", "ownerLogin",
    "ownerName", "ownerArea", "childCompName", "rowid", "oid", "_rowid_", nullptr};
constexpr const char *fileColumns[] = {
    "id", "compId", "sourceId", "pathId", "nuPathId", "versionId", "nuVersionId", "addDate", "nuAddDate", "dropDate",
    "nuDropDate", "lastUpdate", "baseName", "type", "releaseId", "userLogin", "fmode", "compName", "versionSID",
    "nuVersionSID", "pathName", "nuPathName", "releaseName", "rowid", "oid", "_rowid_", nullptr};
constexpr const char *userColumns[] = {"id", "login", "name", "superUser", "area", "address", "addDate", "dropDate",
                                       "lastUpdate", "rowid", "oid", "_rowid_", nullptr};

constexpr const char *defectFlags[] = {
    "abstract", "accept", "answer", "assign", "become", "level", "cancel", "component", "configInfo", "owner",
    "open", "duplicate", "environment", "reference", "family", "long", "modify", "note", "raw", "reopen",
    "originator", "prefix", "release", "remarks", "return", "severity", "verbose", "verify", "name", "view",
    "design", "review", "size", "processInfo", nullptr};
constexpr const char *featureFlags[] = {
    "abstract", "accept", "assign", "become", "cancel", "component", "configInfo", "open", "design", "duplicate",
    "family", "long", "modify", "note", "raw", "reopen", "originator", "owner", "prefix", "reference", "remarks",
    "return", "review", "size", "verbose", "verify", "name", "view", "processInfo", nullptr};
constexpr const char *fileFlags[] = {
    "become", "release", "link", "create", "configInfo", "delete", "relative", "family", "force", "extract",
    "checkout", "long", "rename", "nokeys", "to", "path", "checkin", "raw", "recreate", "remarks", "top", "defect",
    "feature", "unlock", "verbose", "view", "version", "binary", "destroy", "stdout", "undo", "modify", "quiet",
    "resolve", "common", "component", "lock", "fmask", "dmask", "fmode", nullptr};
constexpr const char *userFlags[] = {"address", "area",  "become", "create", "configInfo", "delete",
                                     "family",  "name",  "login",  "long",   "modify",     "raw",
                                     "recreate", "super", "verbose", "view", nullptr};

}  // namespace

const FieldObject fieldObjects[4] = {
    {"Defect", "DEFECTS", "DEFECTVIEW", true, true, defectColumns, defectFlags},
    {"Feature", "DEFECTS", "FEATUREVIEW", true, true, defectColumns, featureFlags},
    {"File", "FILES", "FILEVIEW", false, false, fileColumns, fileFlags},
    {"User", "USERS", "USERS", false, true, userColumns, userFlags},
};

// 1 when text is a column name the tool accepts: letters, digits and
// underscores, not beginning with a digit, and no keyword of the engine.
int isColumnName(const char *text) { return configIsIdentifier(text); }

// 1 (unacceptable) when text is empty, longer than limit characters or holds
// a blank, tab or newline; else 0.
int Meanfull_noSpace(const char *text, int limit) {
    if (text[0] == '\0' || charCount(text) > limit) return 1;
    return strpbrk(text, " \t\n") != nullptr;
}

// 1 when text is longer than limit characters or holds a tab or newline;
// else 0.
int Meanfull_Space(const char *text, int limit) {
    if (charCount(text) > limit) return 1;
    return strpbrk(text, "\t\n") != nullptr;
}

// The check of an answer that goes into a table line, the common test of
// a name (textcheck.h; read as UTF-8, the tables' encoding, whatever the
// tool's locale; blanks are the caller's to refuse): 1 when it holds the
// field separator '|', a control character (C0, DEL or C1), a Unicode
// separator but the blank or a format character, none of which a line of
// the table may hold; 2 when it is no valid UTF-8 (a stray, cut or overlong
// sequence, a surrogate or a code point past U+10FFFF); else 0.  The byte
// offset of the offending character goes to *offset when offset is given.
int hasSeparatorOrControl(const char *text, size_t *offset) {
    switch (textFault(text, TEXT_NAME, 0, offset)) {
    case TEXT_GOOD:
    case TEXT_TOO_LONG:
        return 0;
    case TEXT_NOT_UTF8:
        return 2;
    case TEXT_REFUSED:
        break;
    }
    return 1;
}

// 1 when column is a reserved column of the object (any case), else 0.
int ColumnFixCheck(const char *column) {
    for (const char *const *c = fieldObject().reservedColumns; *c; c++)
        if (strcasecmp(*c, column) == 0) return 1;
    return 0;
}

// 1 when attribute (any case) is a reserved flag of the object or the
// beginning of one, with the first such flag copied to flag; else 0.
int AttrUsedCheck(const char *attribute, char *flag, size_t size) {
    size_t n = strlen(attribute);
    for (const char *const *f = fieldObject().reservedFlags; *f; f++) {
        if (strncasecmp(*f, attribute, n) == 0 && strlen(*f) >= n) {
            snprintf(flag, size, "%s", *f);
            return 1;
        }
    }
    return 0;
}

// The index of the first line of ft.longTbl other than except whose text of
// kind (1 column, 2 attribute, 3 label, 4 title) equals value exactly, or -1;
// 0 for any other kind.
int checkKey(const char *value, int kind, int except) {
    if (kind < 1 || kind > 4) return 0;
    for (int i = 0; i < ft.totalFields; i++) {
        if (i == except) continue;
        const FieldLine &l = ft.longTbl[i];
        const char *text = kind == 1 ? l.column : kind == 2 ? l.attribute : kind == 3 ? l.label : l.title;
        if (strcmp(text, value) == 0) return i;
    }
    return -1;
}

// 0 when type is empty or a type name of config.ld (the text of a line
// before its first '|'); 1 when config.ld has no such type; -1 after error
// 1577 when config.ld cannot be read, 1826 when it is no regular file or
// larger than any config.ld.
int checkconfigName(const char *type) {
    if (type[0] == '\0') return 0;
    std::string text, why;
    int read = readToolFile(ft.configLd, CONFIG_LD_MAX, &text, &why);
    if (read != 0) {
        ErrorHandle(read < 0 ? msgGet(1577, ft.configLd) : msgGet(1826, ft.configLd, why.c_str()));
        return -1;
    }
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t bar = text.find('|', at);
        if (bar < end && text.compare(at, bar - at, type) == 0) return 0;
        at = end + 1;
    }
    return 1;
}

// Splits text at every '|'.
static std::vector<std::string> splitBars(const std::string &text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// The check of one line of the table (its line end removed): 0, or the
// message text of the first failure.
static std::string lineError(const std::vector<std::string> &f, std::vector<std::string> *columns,
                             std::vector<std::string> *attributes) {
    if (f.size() != 7 && f.size() != 8) return msgGet(1602);
    if (Meanfull_noSpace(f[1].c_str(), NAME_MAX_CHARS) || Meanfull_noSpace(f[2].c_str(), NAME_MAX_CHARS) ||
        !isColumnName(f[1].c_str()))
        return msgGet(1598);
    if (f[3].empty() || Meanfull_Space(f[3].c_str(), NAME_MAX_CHARS) || Meanfull_Space(f[4].c_str(), NAME_MAX_CHARS))
        return msgGet(1599);
    for (int i : {0, 5, 6})
        if (f[i] != "yes" && f[i] != "no") return msgGet(1600);
    if (!fieldObject().createFlags && (f[5] != "no" || f[6] != "no")) return msgGet(1601);
    if (f.size() == 8 && Meanfull_Space(f[7].c_str(), NAME_MAX_CHARS)) return msgGet(1602);
    if (ColumnFixCheck(f[1].c_str())) return msgGet(1622, f[1].c_str());
    char flag[64];
    if (AttrUsedCheck(f[2].c_str(), flag, sizeof flag)) return msgGet(1625, f[2].c_str(), flag);
    for (const std::string &c : *columns)
        if (strcasecmp(c.c_str(), f[1].c_str()) == 0) return msgGet(1591);
    for (const std::string &a : *attributes)
        if (a == f[2]) return msgGet(1594);
    columns->push_back(f[1]);
    attributes->push_back(f[2]);
    return "";
}

// Checks the text of a table line by line and counts its active lines into
// ft.actCount.  Returns 1 when every line is valid, 0 after showing the
// first error (with its line number in interactive runs).  More than 20
// active lines end the run (message 1590, exit 22).  A table of more than
// 50 lines is refused (message 1795): the tool keeps 50, and a save would
// drop the others.
int validTable(const std::string &text) {
    ft.actCount = 0;
    int number = 0;
    std::string failure;
    std::vector<std::string> columns, attributes;
    for (size_t at = 0; failure.empty() && at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        bool ended = end != std::string::npos;
        at = ended ? end + 1 : text.size();
        number++;
        if (ended && !line.empty() && line.back() == '\r') line.pop_back();
        if (number > FIELD_TABLE_MAX) {
            failure = msgGet(1795, FIELD_TABLE_MAX, TABLE_LINE_MAX);
        } else if (line.size() > static_cast<size_t>(TABLE_LINE_MAX) || line.find('\0') != std::string::npos ||
                   !ended) {
            failure = msgGet(1602);  // too long, a NUL byte, or a last line without its line end
        } else if (line.empty()) {
            failure = msgGet(1597);
        } else {
            std::vector<std::string> fields = splitBars(line);
            failure = lineError(fields, &columns, &attributes);
            if (failure.empty() && fields[0] == "yes") ft.actCount++;
        }
        if (failure.empty() && ft.actCount > ACTIVE_MAX) failExit(22, msgGet(1590));
    }
    if (failure.empty()) return 1;
    if (!ft.silent) tprint(stdout, T_AT_LINE, number);
    ErrorHandle(failure.c_str());
    return 0;
}

// Checks the table file path (validTable), read whole without waiting on a
// fifo or a device.  Returns 1 valid, 0 invalid (error shown; a file larger
// than any valid table too), -2 when the file cannot be read.
int ValidFile(const char *path) {
    std::string text;
    if (fileReadBounded(path, TABLE_FILE_MAX, &text) != 0) {
        if (errno != EFBIG) return -2;
        ErrorHandle(msgGet(1795, FIELD_TABLE_MAX, TABLE_LINE_MAX));
        return 0;
    }
    return validTable(text);
}

// The text of a table line as the table holds it, without its line end.
static std::string lineText(const FieldLine &l) {
    std::string text = l.active;
    for (const char *field : {l.column, l.attribute, l.label, l.title, l.create, l.required, l.type})
        text += std::string("|") + field;
    return text;
}

int checkNewLine(char *failure, size_t size) {
    std::vector<std::string> columns, attributes;
    for (int i = 0; i < ft.totalFields; i++) {
        if (i == ft.except) continue;
        columns.push_back(ft.longTbl[i].column);
        attributes.push_back(ft.longTbl[i].attribute);
    }
    // As ValidFile: a line of more than 255 bytes is refused before its fields.
    std::string text = lineText(ft.current);
    std::string why = text.size() > 255 ? std::string(msgGet(1602)) : lineError(splitBars(text), &columns, &attributes);
    snprintf(failure, size, "%s", why.c_str());
    return why.empty() ? 0 : 1;
}

// Copies text into a member of size bytes, cut at a character boundary
// when it does not fit.
static void copyMember(char *member, size_t size, const std::string &text) {
    size_t n = text.size() < size ? text.size() : size - 1;
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
    memcpy(member, text.data(), n);
    member[n] = '\0';
}

// Prints the heading of the table display.
void printHeading() {
    tprint(stdout, T_HEADING);
}

// Prints one line in the display format.
void printFieldLine(const FieldLine &l) {
    tprint(stdout, T_ROW, l.active, l.column, l.attribute, l.label, l.title, l.create, l.required, l.type);
}

// Takes the lines of a table's text into ft.longTbl (at most 50 lines)
// and sets ft.totalFields and ft.actCount; nothing is shown.  The table in
// memory is then the one the run works on (ft.loaded).
void tableFromText(const std::string &text) {
    ft.actCount = 0;
    ft.totalFields = 0;
    for (size_t at = 0; ft.totalFields < FIELD_TABLE_MAX && at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        FieldLine &l = ft.longTbl[ft.totalFields++];
        memset(&l, 0, sizeof l);
        std::vector<std::string> f = splitBars(line);
        f.resize(8);
        copyMember(l.active, sizeof l.active, f[0]);
        copyMember(l.column, sizeof l.column, f[1]);
        copyMember(l.attribute, sizeof l.attribute, f[2]);
        copyMember(l.label, sizeof l.label, f[3]);
        copyMember(l.title, sizeof l.title, f[4]);
        copyMember(l.create, sizeof l.create, f[5]);
        copyMember(l.required, sizeof l.required, f[6]);
        copyMember(l.type, sizeof l.type, f[7]);
        if (strcmp(l.active, "yes") == 0) ft.actCount++;
    }
    ft.loaded = true;
}

// The column of every line of a table's text, as the lines hold them.
std::vector<std::string> tableColumns(const std::string &text) {
    std::vector<std::string> columns;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::vector<std::string> f = splitBars(line);
        if (f.size() > 1) columns.push_back(f[1]);
    }
    return columns;
}

// Shows the table in memory (interactive runs only).
void showTable() {
    if (ft.silent) return;
    printHeading();
    for (int i = 0; i < ft.totalFields; i++) printFieldLine(ft.longTbl[i]);
}

// Reads the family's table into ft.longTbl (tableFromText) and shows it in
// interactive runs.  A table that cannot be read ends the run (error 1577,
// exit 32).  Returns 0.
int GetFiletoTable() {
    std::string text;
    if (fileReadBounded(ft.tableFile, TABLE_FILE_MAX, &text) != 0) failExit(32, msgGet(1577, ft.tableFile));
    tableFromText(text);
    showTable();
    return 0;
}

// Saves the table after a create or a modify: the new table holds every
// line of ft.longTbl with ft.current in place of line ft.except, and
// ft.current appended when ft.insertFlag is set.  The table as it is on disk
// is first copied whole to the hidden copy; then the table is replaced whole.
// The table is never renamed away, so that at every moment (a kill or a
// full file system included) it holds its old lines or its new ones.  A
// table that cannot be replaced puts the hidden copy back as it was (or
// removes it when there was none), so that a failed save changes neither.
// Returns 0 with ft.longTbl holding the saved lines, or the number of the
// message left in failure: the table could not be read for its copy
// (1793), the copy not be written (1791) or the table not be replaced
// (1790, with 1768 after it when the hidden copy could not be put back);
// the table then holds its old lines.
int saveConfig(char *failure, size_t size) {
    std::string text;
    for (int i = 0; i < ft.totalFields; i++) text += lineText(i == ft.except ? ft.current : ft.longTbl[i]) + "\n";
    if (ft.insertFlag) text += lineText(ft.current) + "\n";
    struct stat st;
    bool copied = false, hadHidden = false;
    mode_t hiddenMode = 0;
    std::string hidden;
    if (stat(ft.tableFile, &st) == 0) {
        std::string old;
        if (fileReadBounded(ft.tableFile, TABLE_FILE_MAX, &old) != 0)
            return msgInto(failure, size, 1793, ft.tableFile, errnoText(errno));
        // The hidden copy as it is, to put back; one that cannot be read
        // holds nothing a reader takes, and is only replaced.
        struct stat hs;
        bool present = lstat(ft.hiddenTable, &hs) == 0;
        hadHidden = present && fileReadBounded(ft.hiddenTable, TABLE_FILE_MAX, &hidden, FILE_READ_NOFOLLOW) == 0;
        hiddenMode = hs.st_mode & 07777;
        if (fileReplace(ft.hiddenTable, old.data(), old.size(), st.st_mode & 07777) != 0)
            return msgInto(failure, size, 1791, ft.tableFile, ft.hiddenTable, errnoText(errno));
        copied = !present || hadHidden;
    }
    if (fileReplace(ft.tableFile, text.data(), text.size(), 0666) != 0) {
        int e = errno;
        msgInto(failure, size, 1790, ft.tableFile, errnoText(e));
        if (copied && (hadHidden ? fileReplace(ft.hiddenTable, hidden.data(), hidden.size(), 0666) != 0 ||
                                       chmod(ft.hiddenTable, hiddenMode) != 0
                                 : unlink(ft.hiddenTable) != 0 && errno != ENOENT)) {
            size_t used = strlen(failure);
            msgInto(failure + used, size - used, 1768, ft.hiddenTable, errnoText(errno));
        }
        return 1790;
    }
    tableFromText(text);
    return 0;
}

// fieldtool.cpp - the field tool's frame: the command line, the start-up
// (account, TAVO_HOME, the database kind of install/mkdb), the copy of a
// field definition from another family or from the shipped defaults, the
// first check against the database, and the menu with its create and modify
// dialogues.
//
//     fieldtool -object Defect|Feature|File|User [-source Name|default] [-s]
//
// Every failure ends the run with its own exit status (a silent run with
// 99, see ErrorHandle).  The database kind must be SQLITE: the schema is
// changed through the database layer (fielddb.cpp), and the kinds that need
// a database utility of their own are refused (message 1563, exit 31).
// Every run holds the family's lock (configField/.fieldtool.lock, see
// takeLock) from before it reads the family's files to its end.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "fieldtool.h"
#include "msg.h"
#include "svlog.h"
#include "textcheck.h"

FieldTool ft;

// The course of the run, set by the start-up and the source copy.
static struct {
    int hasSource = 0;   // a source was named (the database step updates instead of checking)
    int sameFamily = 0;  // the source is the family itself
    int pending = 0;     // the database step (once per run) is still to come
    // A copy from another family or the defaults: the source's files, read
    // and checked, that replace the family's once the database has their
    // columns (commitCopy), and the family's files as they were before.
    bool copying = false;
    std::string copyTable, copyFormat;
    bool hadTable = false, hadFormat = false;
    std::string table, format;
    int lock = -1;       // the run's lock file, held until the run ends
} run;

// Fills a path of ft: base, '/', before, the object's name, after.
static void pathOf(char *out, const char *base, const char *before, const char *after) {
    snprintf(out, PATH_MAX, "%s/%s%s%s", base, before, fieldObject().name, after);
}

// Copies text into a member of size bytes (cut when it does not fit; the
// answers it takes are within 15 characters).
static void setText(char *out, size_t size, const char *text) {
    size_t n = strnlen(text, size - 1);
    memcpy(out, text, n);
    out[n] = '\0';
}

// The file names of the object (GetFileforObject).
static void GetFileforObject() {
    pathOf(ft.tableFile, ft.home, "configField/", "ConfigTbl");
    pathOf(ft.hiddenTable, ft.home, "configField/.", "ConfigTbl");
    pathOf(ft.defaultTable, ft.tavoHome, "install/", "ConfigTbl.default");
    pathOf(ft.formatFile, ft.home, "configField/", "ConfigFormat");
    pathOf(ft.defaultFormat, ft.tavoHome, "install/", "ConfigFormat.default");
    pathOf(ft.dbTemplate, ft.tavoHome, "install/", "ConfigDBTemplate");
    pathOf(ft.statements, ft.home, "configField/.", "ConfigDBTemplate");
    snprintf(ft.configLd, sizeof ft.configLd, "%s/config.ld", ft.home);
    snprintf(ft.help, sizeof ft.help, "%s/install/ConfigFieldHelp", ft.tavoHome);
}

// The account, TAVO_HOME and the database kind (GetHomeAndFamily).
static void GetHomeAndFamily() {
    struct passwd *pw = getpwuid(getuid());
    if (pw == nullptr || strlen(pw->pw_dir) >= sizeof ft.home || strlen(pw->pw_name) >= sizeof ft.family)
        failExit(23, msgGet(1603));
    snprintf(ft.home, sizeof ft.home, "%s", pw->pw_dir);
    snprintf(ft.family, sizeof ft.family, "%s", pw->pw_name);
    const char *tavoHome = getenv("TAVO_HOME");
    if (tavoHome == nullptr || strlen(tavoHome) >= sizeof ft.tavoHome) failExit(24, msgGet(1604));
    snprintf(ft.tavoHome, sizeof ft.tavoHome, "%s", tavoHome);
    char mkdb[PATH_MAX];
    snprintf(mkdb, sizeof mkdb, "%s/install/mkdb", ft.tavoHome);
    std::string text, why;
    int read = readToolFile(mkdb, MKDB_FILE_MAX, &text, &why);
    if (read < 0) failExit(25, msgGet(1606, mkdb));
    if (read > 0) failExit(25, msgGet(1825, mkdb, why.c_str()));
    static constexpr struct {
        const char *word, *kind;
    } kinds[] = {{"ORACLE", "oracle"}, {"INFORMIX", "informix"}, {"SYBASE", "sybase"}, {"KESTO", "morva"},
                 {"SQLITE", "sqlite"}};
    // Every line but a comment; the last kind named wins.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line[0] == '#') continue;
        for (const auto &k : kinds)
            if (line.find(k.word) != std::string::npos) {
                snprintf(ft.databasetype, sizeof ft.databasetype, "%s", k.kind);
                break;
            }
    }
    // The environment of the kind: set counts, an empty value included.
    const char *kind = ft.databasetype;
    if (strcmp(kind, "sybase") == 0) {
        if (getenv("SYBASE") == nullptr) failExit(26, msgGet(1607));
        if (getenv("SYBASE_PASS") == nullptr) failExit(27, msgGet(1608));
    } else if (strcmp(kind, "oracle") == 0) {
        if (getenv("ORACLE_HOME") == nullptr) failExit(28, msgGet(1609));
        if (getenv("ORACLE_PASS") == nullptr) failExit(29, msgGet(1610));
    } else if (strcmp(kind, "informix") == 0) {
        if (getenv("INFORMIXDIR") == nullptr) failExit(30, msgGet(1611));
    } else if (strcmp(kind, "morva") == 0) {
        if (getenv("KESTO_HOME") == nullptr) failExit(1, msgGet(1626));
    }
    if (strcmp(kind, "sqlite") != 0) failExit(31, msgGet(1563));
    passwdSet(ft.family, ft.home);
}

// What readInput found.
enum InputResult { INPUT_READ, INPUT_MISSING, INPUT_UNREADABLE, INPUT_REFUSED };

// Reads the input file path whole into *text, within limit bytes, without
// waiting on a fifo or a device.  When owners is given (count uids), the
// file (a symbolic link followed) must belong to one of them.  Returns
// INPUT_READ; INPUT_MISSING; INPUT_UNREADABLE with errno; or INPUT_REFUSED
// with the reason (message 1796 to 1800) in why.
static InputResult readInput(const char *path, size_t limit, const uid_t *owners, int count, std::string *text,
                             std::string *why) {
    struct stat before, after;
    if (stat(path, &before) != 0) return errno == ENOENT || errno == ENOTDIR ? INPUT_MISSING : INPUT_UNREADABLE;
    if (fileReadBounded(path, limit, text) != 0) {
        int e = errno;
        if (e == EAGAIN || !fileReadRefusal(e, limit, why))
            return errno = e, e == ENOENT ? INPUT_MISSING : INPUT_UNREADABLE;
        return INPUT_REFUSED;
    }
    // The checks of the file read: the one that was examined before, with
    // an owner of the list.
    if (stat(path, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
        *why = msgGet(1800);
        return INPUT_REFUSED;
    }
    bool owned = owners == nullptr;
    for (int i = 0; i < count; i++) owned = owned || after.st_uid == owners[i];
    if (!owned) {
        *why = msgGet(1799, static_cast<long>(after.st_uid));
        return INPUT_REFUSED;
    }
    return INPUT_READ;
}

// Reads one file of the source into *text for the copy (exits as the
// source copy's table below says): missing, unreadable, or refused by
// readInput.  A silent run whose source table is missing ends with 0.
static void readSourceFile(const char *path, size_t limit, const uid_t *owners, int count, bool isTable,
                           std::string *text) {
    std::string why;
    switch (readInput(path, limit, owners, count, text, &why)) {
    case INPUT_READ:
        return;
    case INPUT_MISSING:
        if (!isTable) failExit(11, msgGet(1579, path));
        if (ft.silent) exit(0);
        failExit(7, msgGet(1576, path));
    case INPUT_UNREADABLE:
        failExit(isTable ? 8 : 12, msgGet(isTable ? 1577 : 1580, path));
    case INPUT_REFUSED:
        failExit(isTable ? 8 : 12, msgGet(1794, path, why.c_str()));
    }
}

// Reads the family's own file path as it is before a copy replaces it, so
// that it can be put back: *had false when it is missing.  A file that is
// there but cannot be read ends the run with code before anything changes
// (message 1793).
static void readOwnFile(const char *path, size_t limit, int code, bool *had, std::string *text) {
    std::string why;
    InputResult rc = readInput(path, limit, nullptr, 0, text, &why);
    *had = rc != INPUT_MISSING;
    if (rc == INPUT_READ || rc == INPUT_MISSING) return;
    failExit(code, msgGet(1793, path, rc == INPUT_REFUSED ? why.c_str() : errnoText(errno)));
}

// Writes text to path, or removes path when it was not there.  Returns 0,
// or 1 after adding message 1802 to *failure.
static int putBack(const char *path, bool had, const std::string &text, std::string *failure) {
    if (had ? fileReplace(path, text.data(), text.size(), 0666) == 0 : unlink(path) == 0 || errno == ENOENT)
        return 0;
    *failure += msgGet(1802, path, errnoText(errno));
    return 1;
}

// 1 when both paths name the same file or directory (device and inode),
// however they are spelled.
static int sameFile(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The source copy of a run with five or more arguments.  Both files of the
// source are read whole (within their bounds, refusing a fifo, a device, a
// directory, and for a family source a file that belongs neither to the
// source's owner nor to this family) and checked as their readers check
// them (the table as ValidFile, the formats as the server) before either
// of the family's files is replaced.  Nothing changes here: the family's
// files are read for the columns that their views keep and for putting them
// back, and commitCopy makes the change.
static void sourceCopy(char **argv) {
    if (strcmp(argv[3], "-source") != 0) failExit(4, msgGet(1573));
    const char *name = argv[4];
    bool isDefault = strcmp(name, "default") == 0;
    std::string source;
    if (!isDefault) {
        if (name[0] == '/') {
            source = name;
        } else {
            std::string parent(ft.home);
            size_t slash = parent.find_last_of('/');
            parent = slash == std::string::npos || slash == 0 ? "" : parent.substr(0, slash);
            source = parent + "/" + name;
        }
    }
    run.hasSource = 1;
    // The family itself, however its home is spelled ("$HOME/", a link).
    run.sameFamily = !isDefault && (source == ft.home || sameFile(source.c_str(), ft.home));
    if (!run.sameFamily && !ft.silent && (access(ft.tableFile, F_OK) == 0 || access(ft.formatFile, F_OK) == 0)) {
        fputs(msgGet(1624), stdout);
        if (!getAnswer(1)) exit(5);
    }
    char table[PATH_MAX], format[PATH_MAX];
    if (isDefault) {
        if (!fieldObject().hasDefault) failExit(6, msgGet(1575));
        snprintf(table, sizeof table, "%s", ft.defaultTable);
        snprintf(format, sizeof format, "%s", ft.defaultFormat);
    } else {
        snprintf(table, sizeof table, "%s/configField/%sConfigTbl", source.c_str(), fieldObject().name);
        snprintf(format, sizeof format, "%s/configField/%sConfigFormat", source.c_str(), fieldObject().name);
    }
    // A family's files belong to its account (the owner of its home, never
    // root) or are this family's own; the shipped files are the
    // installation's.
    uid_t owners[2] = {getuid(), getuid()};
    struct stat home;
    if (!isDefault && stat(source.c_str(), &home) == 0 && home.st_uid != 0) owners[1] = home.st_uid;
    const uid_t *allowed = isDefault ? nullptr : owners;
    std::string tableText, formatText;
    readSourceFile(table, TABLE_FILE_MAX, allowed, 2, true, &tableText);
    readSourceFile(format, FORMAT_FILE_MAX, allowed, 2, false, &formatText);
    if (validTable(tableText) == 0) exit(15);
    if (confFormatFileCheck(formatText.data(), formatText.size()) != 0) failExit(12, msgGet(1801, format));
    if (run.sameFamily) return;
    readOwnFile(ft.tableFile, TABLE_FILE_MAX, 10, &run.hadTable, &run.table);
    readOwnFile(ft.formatFile, FORMAT_FILE_MAX, 14, &run.hadFormat, &run.format);
    run.copying = true;
    run.copyTable = std::move(tableText);
    run.copyFormat = std::move(formatText);
}

// Takes back the update of a copy whose files could not replace the
// family's: the views from the family's table as it is, the columns that
// the update added dropped; the outcome is added to *failure.
static void takeBackCopy(const std::vector<std::string> &added, std::string *failure) {
    tableFromText(run.table);
    bool undone = DownDB(added) == 0;
    for (const std::string &c : added) *failure += msgGet(undone ? 1803 : 1792, c.c_str());
}

// The change of a copy (sourceCopy): after the commit question of an
// interactive run (no: exit 19, nothing changed), the columns and views of
// the source's table are committed first, then the family's files
// replaced.  Every reader needs each column that the table on disk names
// in the database and its views, while a column that no line names harms
// none of them; so the views keep the columns of the family's old table
// too, and a kill at any moment leaves each table with its columns.  An
// update that fails changes nothing (exit 20); files that cannot be
// replaced are put back, and the update taken back (exit 10 or 14).
static void commitCopy() {
    run.pending = 0;
    if (!ft.silent) {
        fputs(msgGet(1623), stdout);
        if (!getAnswer(1)) exit(19);
    }
    fputs(msgGet(1588), stdout);
    tableFromText(run.copyTable);
    std::vector<std::string> keep, added;
    for (const std::string &c : tableColumns(run.table))
        if (isColumnName(c.c_str()) && !ColumnFixCheck(c.c_str()) && checkKey(c.c_str(), 1, -1) < 0 &&
            DupCheck(c.c_str(), 0))
            keep.push_back(c);
    for (int i = 0; i < ft.totalFields; i++) {
        const char *c = ft.longTbl[i].column;
        if (!DupCheck(c, 0) && !OneOfCheck(c)) added.push_back(c);
    }
    if (UpDB("", keep) != 0) {
        if (ft.silent) ErrorHandle(msgGet(1612));
        exit(20);
    }
    if (fileReplace(ft.tableFile, run.copyTable.data(), run.copyTable.size(), 0666) != 0) {
        std::string failure = msgGet(1790, ft.tableFile, errnoText(errno));
        takeBackCopy(added, &failure);
        failExit(10, failure.c_str());
    }
    if (fileReplace(ft.formatFile, run.copyFormat.data(), run.copyFormat.size(), 0666) != 0) {
        std::string failure = msgGet(1790, ft.formatFile, errnoText(errno));
        if (putBack(ft.tableFile, run.hadTable, run.table, &failure) == 0) takeBackCopy(added, &failure);
        failExit(14, failure.c_str());
    }
    tableFromText(run.copyTable);
}

// The database step of the first refresh that finds the table.
static void databaseStep() {
    run.pending = 0;
    if (run.hasSource) {
        if (!ft.silent) {
            fputs(msgGet(1623), stdout);
            if (!getAnswer(1)) exit(19);
        }
        fputs(msgGet(1588), stdout);
        if (UpDB("") != 0) {
            if (ft.silent) ErrorHandle(msgGet(1612));
            exit(20);
        }
        return;
    }
    fputs(msgGet(1586), stdout);
    if (!CheckAllinDB()) {
        if (ft.silent) ErrorHandle(msgGet(1587));
        fputs(msgGet(1587), stdout);
        exit(18);
    }
}

// Shows the table (interactive runs) and, at the first refresh that finds
// it, runs the database step.  The table is read from its file once: no
// other run changes it while this one holds the lock, and a save leaves
// in memory what it wrote, so a change that is complete is never followed
// by a failing read.
static void refresh() {
    clearScreen();
    if (!ft.loaded) {
        if (access(ft.tableFile, F_OK) != 0) return;
        GetFiletoTable();
    } else {
        showTable();
    }
    if (run.pending) databaseStep();
}

// The character test of an answer read (rc 1; 0 is an empty answer): 1
// after message 1860 with an excerpt of the answer from the refused
// character on, escaped, or 1751 for bytes that are no UTF-8; else 0.
static int refusedAnswer(int rc, const char *answer) {
    size_t offset = 0;
    int bad = rc == 1 ? hasSeparatorOrControl(answer, &offset) : 0;
    if (bad == 0) return 0;
    char excerpt[16];
    ErrorHandle(bad == 2 ? msgGet(1751) : msgGet(1860, textExcerpt(answer, offset, TEXT_NAME, excerpt, sizeof excerpt)));
    return 1;
}

// Asks for a text of at most 15 characters until an acceptable one (word
// answers when word is set): an empty answer gives fallback; accept checks
// the answer and returns 0 or shows its error and returns 1.  Returns the
// text in out.
template <typename Accept>
static void askText(const char *prompt, bool word, const char *fallback, char *out, size_t size, Accept accept) {
    for (;;) {
        fputs(prompt, stdout);
        fflush(stdout);
        char answer[ANSWER_LINE_MAX];
        int rc = word ? ReadString(answer, sizeof answer, NAME_MAX_CHARS)
                      : ReadWholeString(answer, sizeof answer, NAME_MAX_CHARS);
        if (rc < 0) {
            ErrorHandle(msgGet(1570));
            continue;
        }
        if (refusedAnswer(rc, answer)) continue;
        const char *value = rc == 0 ? fallback : answer;
        if (accept(value) != 0) continue;
        setText(out, size, value);
        return;
    }
}

// The attribute question of create and modify.
static void askAttribute(const char *fallback) {
    askText(msgFormat(1566), true, fallback, ft.current.attribute, sizeof ft.current.attribute,
            [](const char *v) {
                char flag[64];
                if (v[0] == '\0' || Meanfull_noSpace(v, NAME_MAX_CHARS)) {
                    ErrorHandle(msgGet(1598));
                    return 1;
                }
                if (checkKey(v, 2, ft.except) >= 0) {
                    ErrorHandle(msgGet(1594));
                    return 1;
                }
                if (AttrUsedCheck(v, flag, sizeof flag)) {
                    ErrorHandle(msgGet(1625, v, flag));
                    return 1;
                }
                return 0;
            });
}

// The label question of create and modify.
static void askLabel(const char *fallback) {
    askText(msgFormat(1567), false, fallback, ft.current.label, sizeof ft.current.label, [](const char *v) {
        if (v[0] == '\0' || Meanfull_Space(v, NAME_MAX_CHARS)) {
            ErrorHandle(msgGet(1599));
            return 1;
        }
        if (checkKey(v, 3, ft.except) >= 0) {
            ErrorHandle(msgGet(1595));
            return 1;
        }
        return 0;
    });
}

// Looks a new type up in config.ld: 0 known or empty, 1 unknown (warning
// shown, kept), -1 config.ld unreadable (the action ends).
static int lookUpType(const char *type) {
    int rc = checkconfigName(type);
    if (rc == 1) {
        fputs(msgGet(1596), stdout);
        fflush(stdout);
        char line[ANSWER_LINE_MAX];
        ReadWholeString(line, sizeof line, ANSWER_LINE_MAX);
    }
    return rc;
}

// Asks for the column name of create or modify into column: 1 with the
// name, 0 when the action ends (no answer, or a refused one).
static int askColumn(char *column, size_t size) {
    fputs(msgFormat(1565), stdout);
    fflush(stdout);
    int rc = ReadString(column, size, NAME_MAX_CHARS);
    if (rc == 0) return 0;
    if (rc < 0) {
        ErrorHandle(msgGet(1570));
        return 0;
    }
    return 1;
}

// Menu choice 1: a new field, added to the database and the table.
static void createField() {
    ft.insertFlag = 1;
    ft.except = -1;
    // A fifty-first line would make a table that no reader takes.
    if (ft.totalFields >= FIELD_TABLE_MAX) return ErrorHandle(msgGet(1795, FIELD_TABLE_MAX, TABLE_LINE_MAX));
    if (ft.actCount >= ACTIVE_MAX) {
        ErrorHandle(msgGet(1590));
        return;
    }
    fputs(ftext(T_SELECT_CREATE), stdout);
    memset(&ft.current, 0, sizeof ft.current);
    snprintf(ft.current.active, sizeof ft.current.active, "yes");
    char column[ANSWER_LINE_MAX];
    if (!askColumn(column, sizeof column)) return;
    if (checkKey(column, 1, -1) >= 0) return ErrorHandle(msgGet(1591));
    for (int i = 0; i < ft.totalFields; i++)
        if (strcasecmp(ft.longTbl[i].column, column) == 0) return ErrorHandle(msgGet(1591));
    if (!isColumnName(column)) return ErrorHandle(msgGet(1598));
    if (ColumnFixCheck(column)) return ErrorHandle(msgGet(1622, column));
    setText(ft.current.column, sizeof ft.current.column, column);
    askAttribute(column);
    askLabel(column);
    askText(msgFormat(1568), false, "", ft.current.title, sizeof ft.current.title, [](const char *v) {
        if (Meanfull_Space(v, NAME_MAX_CHARS) == 0) return 0;
        ErrorHandle(msgGet(1599));
        return 1;
    });
    snprintf(ft.current.create, sizeof ft.current.create, "no");
    snprintf(ft.current.required, sizeof ft.current.required, "no");
    if (fieldObject().createFlags) {
        fputs(ftext(T_CREATE_ACTION), stdout);
        if (getAnswer(0)) {
            snprintf(ft.current.create, sizeof ft.current.create, "yes");
            fputs(ftext(T_REQUIRED_CREATE), stdout);
            if (getAnswer(0)) snprintf(ft.current.required, sizeof ft.current.required, "yes");
        }
    }
    int typeRc = 0;
    askText(ftext(T_TYPE), true, "", ft.current.type, sizeof ft.current.type, [&](const char *v) {
        typeRc = lookUpType(v);
        return 0;
    });
    if (typeRc < 0) return;
    fputs(ftext(T_NEW_PROPERTIES), stdout);
    printHeading();
    printFieldLine(ft.current);
    // The line as the table reader will see it: a line it would refuse
    // must change neither the database nor the table.
    char failure[MSG_BUFF_SIZE];
    if (checkNewLine(failure, sizeof failure) != 0) return ErrorHandle(failure);
    fputs(msgGet(1623), stdout);
    if (!getAnswer(1)) return;
    // The column is committed first, then the table saved.  Every reader
    // (the first check of a later run, tavod) needs each column that the
    // table names to be in the database, while a column that no line names
    // harms none of them.  So a kill between the two leaves the table's
    // lines with all their columns (and one unused column, which creating
    // the field again takes); a table that cannot be saved takes the column
    // back, so that the database and the table agree again.
    bool existed = DupCheck(ft.current.column, 0);
    if (UpDB(ft.current.column) != 0) exit(21);
    if (saveConfig(failure, sizeof failure) == 0) return;
    std::string text = failure;
    std::vector<std::string> drop;
    if (!existed) drop.push_back(ft.current.column);
    text += DownDB(drop) == 0 ? msgGet(1803, ft.current.column) : msgGet(1792, ft.current.column);
    failExit(33, text.c_str());
}

// Menu choice 2: changes a line of the table (not the database: its column
// was added when the field was created).
static void modifyField() {
    ft.insertFlag = 0;
    fputs(ftext(T_SELECT_MODIFY), stdout);
    char column[ANSWER_LINE_MAX];
    if (!askColumn(column, sizeof column)) return;
    int index = checkKey(column, 1, -1);
    if (index < 0) return ErrorHandle(msgGet(1592));
    ft.except = index;
    ft.current = ft.longTbl[index];
    FieldLine old = ft.longTbl[index];
    askAttribute(old.attribute);
    askLabel(old.label);
    for (;;) {
        fputs(ftext(T_MODIFY_TITLE), stdout);
        char answer[ANSWER_LINE_MAX];
        int rc = ReadWholeString(answer, sizeof answer, NAME_MAX_CHARS);
        if (rc < 0) {
            ErrorHandle(msgGet(1570));
            continue;
        }
        if (refusedAnswer(rc, answer)) continue;
        if (rc == 1 && Meanfull_Space(answer, NAME_MAX_CHARS)) {
            ErrorHandle(msgGet(1599));
            continue;
        }
        if (rc == 1) setText(ft.current.title, sizeof ft.current.title,
                              strcmp(answer, "n") == 0 || strcmp(answer, "N") == 0 ? "" : answer);
        break;
    }
    for (;;) {
        fputs(ftext(T_ACTIVE), stdout);
        char answer[ANSWER_LINE_MAX];
        int rc = ReadString(answer, sizeof answer, 16);
        if (rc <= 0) break;
        bool no = answer[0] == 'n' || answer[0] == 'N';
        if (!no && strcmp(old.active, "no") == 0 && ft.actCount >= ACTIVE_MAX) {
            ErrorHandle(msgGet(1590));
            continue;
        }
        setText(ft.current.active, sizeof ft.current.active, no ? "no" : "yes");
        break;
    }
    if (!fieldObject().createFlags) {
        snprintf(ft.current.create, sizeof ft.current.create, "no");
        snprintf(ft.current.required, sizeof ft.current.required, "no");
    } else {
        char answer[ANSWER_LINE_MAX];
        fputs(ftext(T_MODIFY_CREATE), stdout);
        if (ReadString(answer, sizeof answer, 16) == 1)
            setText(ft.current.create, sizeof ft.current.create,
                     answer[0] == 'y' || answer[0] == 'Y' ? "yes" : "no");
        if (strcmp(ft.current.create, "yes") != 0) {
            snprintf(ft.current.required, sizeof ft.current.required, "no");
        } else {
            fputs(ftext(T_MODIFY_REQUIRED), stdout);
            if (ReadString(answer, sizeof answer, 16) == 1)
                setText(ft.current.required, sizeof ft.current.required,
                         answer[0] == 'y' || answer[0] == 'Y' ? "yes" : "no");
        }
    }
    int typeRc = 0;
    askText(ftext(T_MODIFY_TYPE), true, old.type, ft.current.type, sizeof ft.current.type,
            [&](const char *v) {
                if (strcmp(v, "n") == 0 || strcmp(v, "N") == 0) return 0;
                if (strcmp(v, old.type) != 0) typeRc = lookUpType(v);
                return 0;
            });
    if (typeRc < 0) return;
    if (strcmp(ft.current.type, "n") == 0 || strcmp(ft.current.type, "N") == 0) ft.current.type[0] = '\0';
    char failure[MSG_BUFF_SIZE];
    if (checkNewLine(failure, sizeof failure) != 0) return ErrorHandle(failure);
    if (saveConfig(failure, sizeof failure) != 0) failExit(33, failure);
}

// Menu choice 4: the help text through more.
static void showHelp() {
    if (access(ft.help, F_OK) != 0) return ErrorHandle(msgGet(1613, ft.help));
    const char *argv[] = {"more", ft.help, nullptr};
    runProgram(argv);
}

// The menu loop of an interactive run; never returns.
[[noreturn]] static void menu() {
    for (;;) {
        fputs(ftext(T_MENU), stdout);
        fputs(msgFormat(1569), stdout);
        fflush(stdout);
        char answer[ANSWER_LINE_MAX];
        int rc = ReadString(answer, sizeof answer, 16);
        if (rc != 0) {
            if (rc < 0 || strlen(answer) != 1 || answer[0] < '1' || answer[0] > '5') {
                ErrorHandle(msgGet(1589));
            } else if (answer[0] == '1') {
                createField();
            } else if (answer[0] == '2') {
                modifyField();
            } else if (answer[0] == '3') {
                fputs(ftext(T_SELECT_REPORTS), stdout);
                ReOrganize();
            } else if (answer[0] == '4') {
                showHelp();
            } else {
                fflush(stdout);
                msgClose();
                exit(0);
            }
        }
        refresh();
    }
}

// Takes the family's lock for the whole run: configField/.fieldtool.lock
// (configField made when missing), locked exclusively before the run reads
// any file of the family and held until it ends, so that no two runs work
// on one family's tables, formats and columns at once; each reads the
// table as the run before it left it.  A run that finds the lock held
// waits for it, saying so (message 1764) after three seconds.  A lock file
// that cannot be opened or locked ends the run with nothing changed
// (message 1765, exit 49).
static void takeLock() {
    std::string dir(ft.tableFile, strrchr(ft.tableFile, '/') - ft.tableFile);
    if (!dirExists(dir.c_str()) && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        failExit(9, msgGet(1578, ft.tableFile));
    std::string path = dir + "/.fieldtool.lock";
    run.lock = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (run.lock < 0) failExit(49, msgGet(1765, path.c_str(), errnoText(errno)));
    for (int waited = 0; flock(run.lock, LOCK_EX | LOCK_NB) != 0; waited += 100) {
        if (errno != EWOULDBLOCK && errno != EINTR) failExit(49, msgGet(1765, path.c_str(), errnoText(errno)));
        if (waited < 3000) {
            usleep(100 * 1000);
            continue;
        }
        fputs(msgGet(1764, path.c_str()), stderr);
        fflush(stderr);
        while (flock(run.lock, LOCK_EX) != 0)
            if (errno != EINTR) failExit(49, msgGet(1765, path.c_str(), errnoText(errno)));
        break;
    }
}

// The program: see the file's head comment.
int main(int argc, char **argv) {
    stdStart();
    setlocale(LC_ALL, "");
    errorInit("fieldtool");
    if (argc < 2) {
        fputs(msgGet(1571, argv[0]), stderr);
        return 1;
    }
    msgInit();
    ft.program = argv[0];
    ft.silent = strcmp(argv[argc - 1], "-s") == 0;
    if (strcmp(argv[1], "-object") != 0) failExit(2, msgGet(1572));
    for (int i = 0; argc > 2 && i < 4; i++)
        if (strcmp(argv[2], fieldObjects[i].name) == 0) ft.id = i;
    if (ft.id < 0) failExit(3, msgGet(1574));
    GetHomeAndFamily();
    GetFileforObject();
    takeLock();
    if (argc >= 5) sourceCopy(argv);
    run.pending = 1;
    if (run.copying) {
        commitCopy();
        if (run.copyTable.empty()) {
            if (!ft.silent) printf("%s\n", msgGet(1585));
        } else {
            refresh();
        }
    } else if (access(ft.tableFile, F_OK) == 0) {
        int valid = ValidFile(ft.tableFile);
        if (valid == 0) exit(15);
        struct stat st;
        if (valid < 0 || stat(ft.tableFile, &st) != 0) failExit(17, msgGet(1578, ft.tableFile));
        if (st.st_size == 0) {
            // An empty table: straight to the menu; the database step waits
            // for the refresh after the first action (a family that is its
            // own source has nothing to bring in line).
            if (!ft.silent) printf("%s\n", msgGet(1585));
            if (run.sameFamily) run.hasSource = 0;
        } else {
            refresh();
        }
    }
    if (ft.silent) return stdEnd(0);
    menu();  // ends the process by exit: stdStart's judgement is its end
}

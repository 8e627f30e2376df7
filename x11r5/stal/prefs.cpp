// prefs.cpp - the preference database: the user's .tavorc in the syntax of
// the X resource database, the record userDatabase that mirrors it, and one
// getter and setter per key.
//
// Every setter puts its key into the in-memory database and writes the whole
// database at once.  The text is made here, entry by entry, as the resource
// manager writes a file (so that its reader reads back the same entries),
// and replaces .tavorc whole through fileReplace: neither a crash nor a full
// file system leaves half a file, and a text that cannot be made never
// replaces the file.  A .tavorc that is a symbolic link is written through
// to its target (a link to nothing is not written); a file that belongs to
// another user than the effective one is never written.  A file that cannot be
// written leaves the old one and is said in an error box and on standard
// error (once, until a write succeeds again); the value still holds for the
// run.  The file is read here, not by the resource manager, whose reading
// ends at a NUL byte: it is read whole within PREFS_FILE_LIMIT, NUL bytes
// are skipped, and a .tavorc that exists but cannot be read (or is larger
// than the bound) is said once and never written over in the run.  A
// damaged file yields the entries that parse.  A program that puts hundreds
// of keys in one run (the preference migration) holds the setters' writes,
// writes the file once at its end (holdUserPreferencesWrites,
// writeUserPreferences) and says itself what failed.
#include <X11/Xresource.h>
#include <nl_types.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "etc.h"
#include "msg.h"
#include "namelimits.h"
#include "stal.h"

struct MappingRec {
    char *prefix;
    char *release;
    char *component;
};

struct UserDatabase {
    XrmDatabase database;
    char path[1025];
    char family[192];
    char userID[48];
    char printCommand[588];
    char directory[588];
    char compareCommand[588];
    char logFileName[588];
    char initialComponent[96];
    char XprPrintDev[60];
    Boolean XprPrintReverse;
    Boolean XprPrintDate;
    Boolean displayCmdBox;
    int treeLayout;
    char extractHost[128];
    char extractDirectory[588];
    char uid[11];
    char gid[11];
    char filePermission[4];
    char directoryPermission[4];
    TaskRec task[TASK_SLOTS];
    MappingRec mapping[TASK_SLOTS];
    char saveFileName[WIN_COUNT][588];
    Boolean autoRefresh[WIN_COUNT];
    Boolean confirmation[WIN_COUNT];
    char *query[WIN_COUNT];
    Boolean multipleInfoWindows;
};

static UserDatabase userDatabase;
UserDatabase *userdb = &userDatabase;

// One global text key: where its field is, how it is read and cut.
struct TextKey {
    const char *name;
    size_t offset;
    size_t size;
    bool firstWord;
    int cutChars;   // characters (x MB_CUR_MAX); 0: cutBytes holds
    int cutBytes;
    const char *defaultText;
};

#define UDB_FIELD(f) offsetof(UserDatabase, f), sizeof(UserDatabase::f)
static const TextKey textKeys[] = {
    {"family", UDB_FIELD(family), true, 64, 0, ""},
    {"userID", UDB_FIELD(userID), true, 0, LOGIN_NAME_LIMIT - 1, ""},  // a login: the server's bytes
    {"directory", UDB_FIELD(directory), false, 196, 0, ""},
    {"printCommand", UDB_FIELD(printCommand), false, 196, 0, "lpr"},
    {"logFileName", UDB_FIELD(logFileName), false, 196, 0, "tavo.log"},
    {"compareCommand", UDB_FIELD(compareCommand), false, 196, 0, "diff"},
    {"extractHost", UDB_FIELD(extractHost), true, 0, 128, ""},
    {"extractDirectory", UDB_FIELD(extractDirectory), false, 196, 0, ""},
    {"uid", UDB_FIELD(uid), true, 0, 11, ""},
    {"gid", UDB_FIELD(gid), true, 0, 11, ""},
    {"filePermission", UDB_FIELD(filePermission), true, 0, 4, ""},
    {"directoryPermission", UDB_FIELD(directoryPermission), true, 0, 4, ""},
    {"initialComponent", UDB_FIELD(initialComponent), true, 32, 0, "root"},
    {"XprPrintDev", UDB_FIELD(XprPrintDev), true, 32, 0, "ps"},
};

struct FlagKey {
    const char *name;
    size_t offset;
    Boolean defaultFlag;
};

static const FlagKey flagKeys[] = {
    {"XprPrintReverse", offsetof(UserDatabase, XprPrintReverse), True},
    {"XprPrintDate", offsetof(UserDatabase, XprPrintDate), True},
    {"displayCmdBox", offsetof(UserDatabase, displayCmdBox), False},
    {"multipleInfoWindows", offsetof(UserDatabase, multipleInfoWindows), False},
};

// The text field of a text key in the record.
static char *textField(const TextKey &k) { return reinterpret_cast<char *>(&userDatabase) + k.offset; }

// The text key of that name; the table holds every name the setters use.
static const TextKey &textKey(const char *name) {
    for (const TextKey &k : textKeys)
        if (strcmp(k.name, name) == 0) return k;
    abort();
}

// Copies value into a field of size bytes, its first word when firstWord,
// cut to limit bytes and never past the field.
static void storeText(char *field, size_t size, const char *value, bool firstWord, size_t limit) {
    const char *start = value;
    size_t len;
    if (firstWord) {
        while (*start == ' ') start++;
        len = strcspn(start, " ");
    } else {
        len = strlen(start);
    }
    if (limit > 0 && len > limit) len = limit;
    if (len > size - 1) len = size - 1;
    memcpy(field, start, len);
    field[len] = '\0';
}

// The byte limit of a text key in the current locale.
static size_t cutOf(const TextKey &k) { return k.cutChars ? (size_t)k.cutChars * MB_CUR_MAX : (size_t)k.cutBytes; }

// A newly allocated copy of text (toolkit allocator).
static char *ownCopy(const char *text) { return XtNewString(text ? text : ""); }

// Sets every field to its default; the database is not loaded yet.
void setUserDefaultPreferences() {
    userDatabase.database = nullptr;
    for (const TextKey &k : textKeys) storeText(textField(k), k.size, k.defaultText, false, 0);
    for (const FlagKey &k : flagKeys) *reinterpret_cast<Boolean *>(reinterpret_cast<char *>(&userDatabase) + k.offset) = k.defaultFlag;
    userDatabase.treeLayout = 0;
    for (int w = 0; w < WIN_COUNT; w++) {
        userDatabase.autoRefresh[w] = False;
        userDatabase.confirmation[w] = False;
        userDatabase.saveFileName[w][0] = '\0';
        XtFree(userDatabase.query[w]);
        userDatabase.query[w] = ownCopy("");
    }
    for (int s = 0; s < TASK_SLOTS; s++) {
        TaskRec &t = userDatabase.task[s];
        XtFree(t.description), XtFree(t.window), XtFree(t.query);
        t = {ownCopy(""), ownCopy(""), ownCopy("")};
        MappingRec &m = userDatabase.mapping[s];
        XtFree(m.prefix), XtFree(m.release), XtFree(m.component);
        m = {ownCopy(""), ownCopy(""), ownCopy("")};
    }
}

// Whether the setters leave the file alone until writeUserPreferences,
// whether the file may be written at all (not when it could not be read),
// and whether the last failure was already said to the user.
static struct {
    bool holdWrites;
    bool unreadable;
    int readError;   // the errno of the failed read when unreadable
    bool reported;   // a failure was said; cleared by a write that succeeds
    nl_catd catalog; // tavo.cat for the texts of this file, opened once
    bool catalogTried;
    char owner[64];  // the owner of a file of another user that the last write refused; "" else
} prefsWrite;

// The text of message n of tavo.cat (opened once), its built-in default
// when the catalog has none.
static const char *tavoFormat(int n) {
    if (!prefsWrite.catalogTried) {
        prefsWrite.catalogTried = true;
        prefsWrite.catalog = catalogOpen("tavo.cat", 0);
    }
    return catalogGet(prefsWrite.catalog, 1, n, msgdefault[n - 1]);
}

// The text of message n of tavo.cat with its built-in default, formatted
// with a path and a second text into xlumen.msgBuff (the client's message
// buffer) and returned.
static const char *prefsMessage(int n, const char *path, const char *text) {
    const char *format = tavoFormat(n);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(xlumen.msgBuff, sizeof xlumen.msgBuff, format, path, text);
#pragma GCC diagnostic pop
    return xlumen.msgBuff;
}

// Message n of tavo.cat with two numbers (see stal.h).
const char *tavoMessageNumbers(int n, int first, int second) {
    const char *format = tavoFormat(n);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(xlumen.msgBuff, sizeof xlumen.msgBuff, format, first, second);
#pragma GCC diagnostic pop
    return xlumen.msgBuff;
}

// Message n of tavo.cat with two texts (see stal.h).
const char *tavoMessage(int n, const char *first, const char *second) { return prefsMessage(n, first, second); }

// Message n of tavo.cat about the preference file (see stal.h).
const char *userPreferencesMessage(int n, const char *text) {
    return prefsMessage(n, userDatabase.path[0] ? userDatabase.path : "$HOME/.tavorc", text);
}

// Says a failure of the preference file to the user: standard error, and an
// error box over the application shell when there is one.  Said once until
// a write succeeds again, so that a run of setters shows one box.
static void prefsReport(int n, const char *text) {
    if (prefsWrite.reported) return;
    prefsWrite.reported = true;
    const char *shown = userPreferencesMessage(n, text);
    fputs(shown, stderr);
    if (xlumen.appShell) stdError(shown, xlumen.appShell);
}

// The resource manager's file text of one entry (bindings, names and value)
// appended to *text: "*" for a loose binding, "." between tightly bound
// names, ":\t" and the value, a value's leading blank or tab kept by a
// backslash, a newline written "\n" (and the line continued by a
// backslash-newline unless it ends the value), a backslash doubled, other
// control bytes and every byte from 0x7f up (the writer's signed char
// takes them all for control bytes) as a backslash and three octal digits.
// A value of another representation than String gets its type after "="
// and a leading "!", as the resource manager writes it.
static void entryText(std::string *text, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation type,
                      const XrmValue *value) {
    static const XrmQuark stringType = XrmPermStringToQuark("String");
    bool isString = type == stringType;
    if (!isString) *text += '!';
    for (bool first = true; *quarks != NULLQUARK; bindings++, quarks++, first = false) {
        if (*bindings == XrmBindLoosely) *text += '*';
        else if (!first) *text += '.';
        *text += XrmQuarkToString(*quarks);
    }
    const unsigned char *s = reinterpret_cast<const unsigned char *>(value->addr);
    size_t n = value->size;
    if (isString) {
        *text += ":\t";
        if (n) n--;  // the terminating NUL
    } else {
        *text += '=';
        *text += XrmRepresentationToString(type);
        *text += ":\t";
    }
    if (n && (s[0] == ' ' || s[0] == '\t')) *text += '\\';
    for (size_t i = 0; i < n; i++) {
        unsigned char c = s[i];
        if (c == '\n') {
            *text += i + 1 < n ? "\\n\\\n" : "\\n";
        } else if (c == '\\') {
            *text += "\\\\";
        } else if ((c < ' ' && c != '\t') || c >= 0x7f) {
            char octal[5];
            snprintf(octal, sizeof octal, "\\%03o", c);
            *text += octal;
        } else {
            *text += static_cast<char>(c);
        }
    }
    *text += '\n';
}

// The enumeration's callback: appends one entry to the text of data.
// False goes on to the next entry; True ends the enumeration (no memory).
static Bool appendEntry(XrmDatabase *, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation *type,
                        XrmValue *value, XPointer data) {
    auto *text = reinterpret_cast<std::string *>(data);
    try {
        entryText(text, bindings, quarks, *type, value);
    } catch (const std::bad_alloc &) {
        text->clear();
        return True;
    }
    return False;
}

// The text of the whole database as the resource manager writes a file
// (every entry of every level, in the database's order).  Returns 0, or -1
// with errno (ENOMEM when the text cannot be held, EFBIG when it would be
// larger than a preference file may be); *text is then empty.
int preferencesText(std::string *text) {
    text->clear();
    if (!userDatabase.database) return 0;
    XrmQuark empty = NULLQUARK;
    if (XrmEnumerateDatabase(userDatabase.database, &empty, &empty, XrmEnumAllLevels, appendEntry,
                             reinterpret_cast<XPointer>(text))) {
        text->clear();
        return errno = ENOMEM, -1;
    }
    if (text->size() > PREFS_FILE_LIMIT) {
        text->clear();
        return errno = EFBIG, -1;
    }
    return 0;
}

// Whether the user's file belongs to someone else than the effective user,
// whose file is never written (root would otherwise follow a .tavorc link
// into another user's file and rewrite it); sets prefsWrite.owner to that
// owner's login (or number) when it does.
static bool foreignFile() {
    struct stat st;
    prefsWrite.owner[0] = '\0';
    if (stat(userDatabase.path, &st) != 0 || st.st_uid == geteuid()) return false;
    struct passwd *pw = getpwuid(st.st_uid);
    if (pw != nullptr) snprintf(prefsWrite.owner, sizeof prefsWrite.owner, "%s", pw->pw_name);
    else snprintf(prefsWrite.owner, sizeof prefsWrite.owner, "%lu", static_cast<unsigned long>(st.st_uid));
    return true;
}

// Writes the whole database to the user's file, whole or not at all
// (fileReplace, which writes a symbolic link through to its file; a new file
// is 0600 less the umask, a replaced one keeps its mode).  A file of another
// user is not written (EPERM; prefsWrite.owner names the owner), also when
// it changes hands while the new text is written.  Returns 0,
// or -1 with errno when the user's file is as it was (or, when only the
// directory could not be synced, holds the new text).
static int saveDatabase() {
    prefsWrite.owner[0] = '\0';
    if (!userDatabase.path[0]) return errno = ENAMETOOLONG, -1;
    if (prefsWrite.unreadable) return errno = prefsWrite.readError, -1;
    std::string text;
    if (preferencesText(&text) != 0) return -1;
    if (foreignFile()) return errno = EPERM, -1;
    // The user's file may be a link of the user's own (a shared set of
    // dot files): it is followed, and what it names must be the user's.
    int flags = FILE_REPLACE_OWNED | FILE_REPLACE_FOLLOW;
    if (fileReplace(userDatabase.path, text.data(), text.size(), 0600, flags) != 0) {
        int e = errno;
        if (e == EPERM) foreignFile();  // it changed hands since the look
        return errno = e, -1;
    }
    prefsWrite.reported = false;
    return 0;
}

// Writes the file after a setter's change, unless the writes are held; a
// failure is said to the user (message 1810, or 1814 for a file of another
// user).
static void writeDatabase() {
    if (prefsWrite.holdWrites || saveDatabase() == 0) return;
    if (prefsWrite.owner[0]) prefsReport(1814, prefsWrite.owner);
    else prefsReport(1810, strerror(errno));
}

// Holds (or again allows) the file write of every setter.
void holdUserPreferencesWrites(bool hold) { prefsWrite.holdWrites = hold; }

// Writes the whole database to the user's file now (a new file and a
// rename).  Returns 0, or -1 with errno when the file is as it was.
int writeUserPreferences() { return saveDatabase(); }

// The user's preference file name.
const char *userPreferencesPath() { return userDatabase.path; }

// The owner of the user's file when the last write refused it as another
// user's file, else none.
const char *userPreferencesForeignOwner() { return prefsWrite.owner[0] ? prefsWrite.owner : nullptr; }

// The errno of the failed read of the user's file at the load, 0 when it
// was read (or was not there).
int userPreferencesReadError() { return prefsWrite.unreadable ? prefsWrite.readError : 0; }

// Reads the file at path into *text within PREFS_FILE_LIMIT, NUL bytes
// skipped.  Returns 0, or -1 with errno when it cannot be opened or read
// to its end, is no regular file (EINVAL, EISDIR) or is larger (EFBIG).
static int readPreferenceFile(const char *path, std::string *text) {
    if (fileReadBounded(path, PREFS_FILE_LIMIT, text) != 0) return -1;
    text->erase(std::remove(text->begin(), text->end(), '\0'), text->end());
    return 0;
}

// Loads .tavorc from the home directory of xlumen, or, when there is none,
// the system file or an empty database, and then writes the user's file at
// once (unless the writes are held: the holder writes it once).  A .tavorc
// that is there but cannot be read, or is larger than PREFS_FILE_LIMIT,
// gives an empty database, is not written in the run and, unless the
// writes are held (the holder says it), is said (message 1811 or 1812).
void createUserPreferencesDatabase() {
    // A home directory too long for the path field leaves no file at all:
    // the run keeps its preferences in memory.
    size_t need = strlen(xlumen.homeDir) + strlen("/.tavorc");
    if (need < sizeof userDatabase.path) memcpy(userDatabase.path, xlumen.homeDir, strlen(xlumen.homeDir)),
        strcpy(userDatabase.path + strlen(xlumen.homeDir), "/.tavorc");
    else userDatabase.path[0] = '\0';
    prefsWrite.unreadable = false;
    prefsWrite.reported = false;
    XrmInitialize();
    if (!userDatabase.path[0]) {
        userDatabase.database = XrmGetStringDatabase("");
        return;
    }
    std::string text;
    if (readPreferenceFile(userDatabase.path, &text) == 0) {
        userDatabase.database = XrmGetStringDatabase(text.c_str());
        return;
    }
    if (errno != ENOENT) {
        prefsWrite.unreadable = true;
        prefsWrite.readError = errno;
        userDatabase.database = XrmGetStringDatabase("");
        if (prefsWrite.holdWrites) return;
        if (prefsWrite.readError == EFBIG) prefsReport(1812, std::to_string(PREFS_FILE_LIMIT).c_str());
        else prefsReport(1811, strerror(prefsWrite.readError));
        return;
    }
    // The system's file, read the same way; none (or one that cannot be
    // read) gives an empty database.
    userDatabase.database = XrmGetStringDatabase(readPreferenceFile(PREFS_SYSTEM_FILE, &text) == 0 ? text.c_str() : "");
    if (!prefsWrite.holdWrites) writeDatabase();
}

// Looks a key up; the value or none.
static const char *lookup(const std::string &name, const char *className) {
    std::string cls = className;
    for (char c : name)
        if (c == '.') cls += std::string(".") + className;
    char *type = nullptr;
    XrmValue value;
    if (!userDatabase.database || !XrmGetResource(userDatabase.database, name.c_str(), cls.c_str(), &type, &value))
        return nullptr;
    return static_cast<const char *>(value.addr);
}

// Reads a Boolean key into flag when the value converts.
static void readFlag(const std::string &name, Boolean *flag) {
    const char *v = lookup(name, "Application");
    Boolean b;
    if (v && convertStringToBoolean(v, &b)) *flag = b;
}

// Reads an owned-string key into slot.
static void readOwned(const std::string &name, const char *className, char **slot) {
    const char *v = lookup(name, className);
    if (!v) return;
    XtFree(*slot);
    *slot = ownCopy(v);
}

// Reads every key of the database into the record.
void getUserPreferences() {
    for (const TextKey &k : textKeys) {
        const char *v = lookup(k.name, "Application");
        if (v) storeText(textField(k), k.size, v, k.firstWord, cutOf(k));
    }
    for (const FlagKey &k : flagKeys) readFlag(k.name, reinterpret_cast<Boolean *>(reinterpret_cast<char *>(&userDatabase) + k.offset));
    if (const char *v = lookup("treeLayout", "Application")) sscanf(v, "%i", &userDatabase.treeLayout);
    for (int w = 0; w < WIN_COUNT; w++) {
        std::string stem = xlumen.windowName[w];
        readFlag(stem + ".autoRefresh", &userDatabase.autoRefresh[w]);
        readFlag(stem + ".confirmation", &userDatabase.confirmation[w]);
        if (const char *v = lookup(stem + ".saveFileName", "Application"))
            storeText(userDatabase.saveFileName[w], 588, v, true, 196 * MB_CUR_MAX);
        readOwned(stem + "_query", "Query", &userDatabase.query[w]);
    }
    for (int s = 0; s < TASK_SLOTS; s++) {
        std::string n = std::to_string(s + 1);
        readOwned("task" + n + "_description", "Task", &userDatabase.task[s].description);
        readOwned("task" + n + "_window", "Window", &userDatabase.task[s].window);
        readOwned("task" + n + "_query", "Query", &userDatabase.task[s].query);
        readOwned("directory_prefix" + n, "Mapping", &userDatabase.mapping[s].prefix);
        readOwned("release" + n, "Mapping", &userDatabase.mapping[s].release);
        readOwned("component" + n, "Mapping", &userDatabase.mapping[s].component);
    }
}

// Puts one key with the loose binding into the in-memory database.
static void putKey(const std::string &name, const char *value) {
    std::string spec = "*" + name;
    XrmPutStringResource(&userDatabase.database, spec.c_str(), value ? value : "");
}

// Stores a global text key: database, file, record.
static void putText(const char *name, const char *text) {
    const TextKey &k = textKey(name);
    putKey(name, text);
    writeDatabase();
    storeText(textField(k), k.size, text ? text : "", false, cutOf(k));
}

const char *getUdbFamily() { return userDatabase.family; }
const char *getUdbUserID() { return userDatabase.userID; }
const char *getUdbDirectory() { return userDatabase.directory; }
const char *getUdbLogFileName() { return userDatabase.logFileName; }
const char *getUdbPrintCommand() { return userDatabase.printCommand; }
const char *getUdbCompareCommand() { return userDatabase.compareCommand; }
Boolean getUdbMultipleInfoWindows() { return userDatabase.multipleInfoWindows; }
Boolean getUdbAutoRefresh(int window) { return userDatabase.autoRefresh[window]; }
Boolean getUdbConfirmation(int window) { return userDatabase.confirmation[window]; }
const char *getUdbQuery(int window) { return userDatabase.query[window]; }
const char *getUdbTaskDesc(int slot) { return userDatabase.task[slot].description; }
const char *getUdbTaskWindow(int slot) { return userDatabase.task[slot].window; }
const char *getUdbTaskQuery(int slot) { return userDatabase.task[slot].query; }

// The setters: each stores its key, writes the file and updates the record.
void putUdbFamily(const char *text) { putText("family", text); }
void putUdbUserID(const char *text) { putText("userID", text); }
void putUdbDirectory(const char *text) { putText("directory", text); }
void putUdbPrintCommand(const char *text) { putText("printCommand", text); }
void putUdbLogFileName(const char *text) { putText("logFileName", text); }

// Stores a window's autoRefresh switch.
void putUdbAutoRefresh(Boolean flag, int window) {
    char b[8];
    convertBooleanToString(b, flag);
    putKey(std::string(xlumen.windowName[window]) + ".autoRefresh", b);
    writeDatabase();
    userDatabase.autoRefresh[window] = flag;
}

// Stores a window's confirmation switch.
void putUdbConfirmation(Boolean flag, int window) {
    char b[8];
    convertBooleanToString(b, flag);
    putKey(std::string(xlumen.windowName[window]) + ".confirmation", b);
    writeDatabase();
    userDatabase.confirmation[window] = flag;
}

// Stores a window's default query (an empty one stays as an empty value).
void putUdbQuery(const char *where, int window) {
    putKey(std::string(xlumen.windowName[window]) + "_query", where);
    writeDatabase();
    XtFree(userDatabase.query[window]);
    userDatabase.query[window] = ownCopy(where);
}

// Stores the three keys of task slot (note: query before window), writes the
// file once and replaces the slot's strings with copies.
void putUdbTask(const char *description, const char *query, const char *window, int slot) {
    std::string n = std::to_string(slot + 1);
    putKey("task" + n + "_description", description);
    putKey("task" + n + "_window", window);
    putKey("task" + n + "_query", query);
    writeDatabase();
    TaskRec &t = userDatabase.task[slot];
    char *d = ownCopy(description), *w = ownCopy(window), *q = ownCopy(query);
    XtFree(t.description), XtFree(t.window), XtFree(t.query);
    t = {d, w, q};
}

// Runs the puts of one change of several slots with their writes held and
// then writes the file once (unless the caller holds the writes and writes
// it), so that the file holds the list before the change or after it,
// never one moved in part: a failed write (said once) or a kill between
// two puts would leave a task twice and another lost.
template <typename Change>
static void writtenOnce(Change change) {
    bool held = prefsWrite.holdWrites;
    prefsWrite.holdWrites = true;
    change();
    prefsWrite.holdWrites = held;
    writeDatabase();
}

// Removes the task at slot from a list of count tasks; the file is written
// once.
void delUdbTask(int slot, int count) {
    writtenOnce([&] {
        for (int i = slot; i <= count - 2; i++) {
            const TaskRec &next = userDatabase.task[i + 1];
            putUdbTask(next.description, next.query, next.window, i);
        }
        putUdbTask("", "", "", count - 1);
    });
}

// Inserts a task before slot in a list of count (< 100) tasks; the file is
// written once.
void insertUdbTask(const char *description, const char *query, const char *window, int slot, int count) {
    writtenOnce([&] {
        for (int i = count - 1; i >= slot; i--) {
            const TaskRec &t = userDatabase.task[i];
            putUdbTask(t.description, t.query, t.window, i + 1);
        }
        putUdbTask(description, query, window, slot);
    });
}

// The getters and setters of the remaining keys: the extract dialogs' last
// values, the tree settings, the per-window save files, the context mappings
// and the whole task list at once.
const char *getUdbExtractHost() { return userDatabase.extractHost; }
const char *getUdbExtractDirectory() { return userDatabase.extractDirectory; }
const char *getUdbUID() { return userDatabase.uid; }
const char *getUdbGID() { return userDatabase.gid; }
const char *getUdbFilePermission() { return userDatabase.filePermission; }
const char *getUdbDirectoryPermission() { return userDatabase.directoryPermission; }
const char *getUdbInitialComponent() { return userDatabase.initialComponent; }
const char *getUdbXprDevName() { return userDatabase.XprPrintDev; }
Boolean getUdbXprReverse() { return userDatabase.XprPrintReverse; }
Boolean getUdbPrintDate() { return userDatabase.XprPrintDate; }
Boolean getUdbDisplayCmdBox() { return userDatabase.displayCmdBox; }
int getUdbLayout() { return userDatabase.treeLayout; }
const char *getUdbSaveFileName(int window) { return userDatabase.saveFileName[window]; }
const char *getUdbMappingPrefix(int slot) { return userDatabase.mapping[slot].prefix; }
const char *getUdbMappingRelease(int slot) { return userDatabase.mapping[slot].release; }
const char *getUdbMappingComponent(int slot) { return userDatabase.mapping[slot].component; }

void putUdbCompareCommand(const char *text) { putText("compareCommand", text); }
void putUdbExtractHost(const char *text) { putText("extractHost", text); }
void putUdbExtractDirectory(const char *text) { putText("extractDirectory", text); }
void putUdbUID(const char *text) { putText("uid", text); }
void putUdbGID(const char *text) { putText("gid", text); }
void putUdbFilePermission(const char *text) { putText("filePermission", text); }
void putUdbDirectoryPermission(const char *text) { putText("directoryPermission", text); }
void putUdbInitialComponent(const char *text) { putText("initialComponent", text); }
void putUdbXprDevName(const char *text) { putText("XprPrintDev", text); }

// Stores a global Boolean key: database, file, record.
static void putFlag(const char *name, Boolean flag) {
    for (const FlagKey &k : flagKeys) {
        if (strcmp(k.name, name) != 0) continue;
        char b[8];
        convertBooleanToString(b, flag);
        putKey(name, b);
        writeDatabase();
        *reinterpret_cast<Boolean *>(reinterpret_cast<char *>(&userDatabase) + k.offset) = flag;
        return;
    }
    abort();
}

void putUdbXprReverse(Boolean flag) { putFlag("XprPrintReverse", flag); }
void putUdbPrintDate(Boolean flag) { putFlag("XprPrintDate", flag); }
void putUdbDisplayCmdBox(Boolean flag) { putFlag("displayCmdBox", flag); }
void putUdbMultipleInfoWindows(Boolean flag) { putFlag("multipleInfoWindows", flag); }

// Stores the tree layout as a decimal number.
void putUdbLayout(int layout) {
    char b[16];
    snprintf(b, sizeof b, "%i", layout);
    putKey("treeLayout", b);
    writeDatabase();
    userDatabase.treeLayout = layout;
}

// Stores a window's save-file name.
void putUdbSaveFileName(const char *name, int window) {
    putKey(std::string(xlumen.windowName[window]) + ".saveFileName", name);
    writeDatabase();
    storeText(userDatabase.saveFileName[window], sizeof userDatabase.saveFileName[window], name ? name : "", false,
              196 * MB_CUR_MAX);
}

// Stores the three keys of mapping slot, writes the file once and replaces
// the slot's strings with copies (an empty prefix leaves the slot free).
void putUdbMapping(const char *prefix, const char *release, const char *component, int slot) {
    std::string n = std::to_string(slot + 1);
    putKey("directory_prefix" + n, prefix);
    putKey("release" + n, release);
    putKey("component" + n, component);
    writeDatabase();
    MappingRec &m = userDatabase.mapping[slot];
    char *p = ownCopy(prefix), *r = ownCopy(release), *c = ownCopy(component);
    XtFree(m.prefix), XtFree(m.release), XtFree(m.component);
    m = {p, r, c};
}

// Copies the string pointers of all task slots into tasks; the strings stay
// the database's.
void getUdbAllTasks(TaskRec tasks[TASK_SLOTS]) {
    for (int s = 0; s < TASK_SLOTS; s++) tasks[s] = userDatabase.task[s];
}

// Stores all 300 task keys from tasks and writes the file once; the slots
// take the given strings themselves (a reordering of getUdbAllTasks'), so
// nothing is copied or freed.
void putUdbAllTasks(const TaskRec tasks[TASK_SLOTS]) {
    for (int s = 0; s < TASK_SLOTS; s++) {
        std::string n = std::to_string(s + 1);
        putKey("task" + n + "_description", tasks[s].description);
        putKey("task" + n + "_window", tasks[s].window);
        putKey("task" + n + "_query", tasks[s].query);
    }
    writeDatabase();
    for (int s = 0; s < TASK_SLOTS; s++) userDatabase.task[s] = tasks[s];
}

// Writes "True" or "False".
void convertBooleanToString(char *buffer, Boolean flag) { strcpy(buffer, flag ? "True" : "False"); }

// Converts a text with the toolkit's String-to-Boolean conversion; 1 and the
// flag when it converts, else False and 0.
int convertStringToBoolean(const char *text, Boolean *flag) {
    *flag = False;
    if (xlumen.appShell) {
        XrmValue from = {(unsigned)strlen(text) + 1, (XPointer)text};
        Boolean b = False;
        XrmValue to = {sizeof b, (XPointer)&b};
        if (!XtConvertAndStore(xlumen.appShell, XtRString, &from, XtRBoolean, &to)) return 0;
        *flag = b;
        return 1;
    }
    static const char *const yes[] = {"true", "yes", "on", "1"}, *const no[] = {"false", "no", "off", "0"};
    for (const char *y : yes)
        if (strcasecmp(text, y) == 0) return *flag = True, 1;
    for (const char *n : no)
        if (strcasecmp(text, n) == 0) return 1;
    return 0;
}

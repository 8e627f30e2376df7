// prefs.cpp - the preference database: the user's .tavorc in the syntax of
// the X resource database, the record userDatabase that mirrors it, and one
// getter and setter per key.
//
// Every setter puts its key into the in-memory database and writes the whole
// database at once, through a temporary file beside .tavorc and a rename, so
// a crash never leaves half a file.  A file that cannot be written leaves the
// old one; the value still holds for the run.  A damaged file yields the
// entries that parse.
#include <X11/Xresource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stal.h"

constexpr int TASK_SLOTS = 100;

struct TaskRec {
    char *description;
    char *window;
    char *query;
};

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
    {"userID", UDB_FIELD(userID), true, 16, 0, ""},
    {"directory", UDB_FIELD(directory), true, 196, 0, ""},
    {"printCommand", UDB_FIELD(printCommand), false, 196, 0, "lpr"},
    {"logFileName", UDB_FIELD(logFileName), true, 196, 0, "tavo.log"},
    {"compareCommand", UDB_FIELD(compareCommand), false, 196, 0, "diff"},
    {"extractHost", UDB_FIELD(extractHost), true, 0, 128, ""},
    {"extractDirectory", UDB_FIELD(extractDirectory), true, 196, 0, ""},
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

// Writes the whole database to the user's file through a temporary file and
// a rename; reports nothing.
static void writeDatabase() {
    if (!userDatabase.path[0]) return;
    std::string tmp = std::string(userDatabase.path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return;
    close(fd);
    if (userDatabase.database) XrmPutFileDatabase(userDatabase.database, tmp.c_str());
    if (rename(tmp.c_str(), userDatabase.path) != 0) unlink(tmp.c_str());
}

// The user's preference file name.
const char *userPreferencesPath() { return userDatabase.path; }

// Loads .tavorc from the home directory of xlumen, or the system file, or an
// empty database; in the last two cases writes the user's file at once.
void createUserPreferencesDatabase() {
    // A home directory too long for the path field leaves no file at all:
    // the run keeps its preferences in memory.
    size_t need = strlen(xlumen.homeDir) + strlen("/.tavorc");
    if (need < sizeof userDatabase.path) memcpy(userDatabase.path, xlumen.homeDir, strlen(xlumen.homeDir)),
        strcpy(userDatabase.path + strlen(xlumen.homeDir), "/.tavorc");
    else userDatabase.path[0] = '\0';
    XrmInitialize();
    if (!userDatabase.path[0]) {
        userDatabase.database = XrmGetStringDatabase("");
        return;
    }
    userDatabase.database = XrmGetFileDatabase(userDatabase.path);
    if (userDatabase.database) return;
    userDatabase.database = XrmGetFileDatabase("/usr/lib/X11/system.tavorc");
    if (!userDatabase.database) userDatabase.database = XrmGetStringDatabase("");
    writeDatabase();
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

// Removes the task at slot from a list of count tasks.
void delUdbTask(int slot, int count) {
    for (int i = slot; i <= count - 2; i++) {
        const TaskRec &next = userDatabase.task[i + 1];
        putUdbTask(next.description, next.query, next.window, i);
    }
    putUdbTask("", "", "", count - 1);
}

// Inserts a task before slot in a list of count (< 100) tasks.
void insertUdbTask(const char *description, const char *query, const char *window, int slot, int count) {
    for (int i = count - 1; i >= slot; i--) {
        const TaskRec &t = userDatabase.task[i];
        putUdbTask(t.description, t.query, t.window, i + 1);
    }
    putUdbTask(description, query, window, slot);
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

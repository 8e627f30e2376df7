// migrate.cpp - prefmover: the old X resources of tavo or softtavo become the
// keys of the user's preference file .tavorc.
//
// A one-shot program: it takes the application name, opens the display with
// that name and class, reads the old resources from its application shell,
// loads .tavorc through the client's preference database with the setters'
// writes held, puts every migrated key and writes the file once, whole or
// not at all (fileReplace).  A wrong command line or a display that does
// not open ends the run with message 1067 and status 1 before anything is
// read or written; a file that cannot be written (a full file system, a
// home that is not there, a text that cannot be made) ends the run with
// message 1102 and status 1, a file larger than any preference file with
// message 1813, a file of another user than the effective one with message
// 1815 and status 1, the file as it was.  A completion message that cannot
// be written (message 1816) ends the run with status 1.
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "etc.h"
#include "prefmover.h"

MigState mig;

// The tool's fallback resources; it reads none of them itself.
static String fallbackResources[] = {
    const_cast<char *>("*fontList:fixed,fixed"),
    const_cast<char *>("*prompt*infoWindow*rows:        15"),
    const_cast<char *>("*prompt*infoWindow*columns:     80"),
    const_cast<char *>("*prompt*errorWindow*rows:       10"),
    const_cast<char *>("*prompt*errorWindow*columns:    70"),
    const_cast<char *>("*prompt*helpWindow*rows:        15"),
    const_cast<char *>("*prompt*helpWindow*columns:     70"),
    const_cast<char *>("*prompt*remarksWindow*rows:     15"),
    const_cast<char *>("*prompt*remarksWindow*columns:  64"),
    const_cast<char *>("*queryBox*optionMenu*navigationType:    tab_group"),
    const_cast<char *>("*queryBox*choicesButton*navigationType: tab_group"),
    const_cast<char *>("*prompt*control*navigationType:         tab_group"),
    const_cast<char *>("*prompt*textButton*navigationType:      tab_group"),
    nullptr,
};

// The objects in the order they are migrated, with the client's window of
// each; report has none.
const MigObject migObjects[MIG_OBJECTS] = {
    {"access", 0},      {"approval", 1},   {"approver", 2},     {"level", 11},     {"inclusion", 12},
    {"component", 4},   {"defect", 5},     {"feature", 6},      {"environment", 7}, {"file", 8},
    {"fix", 9},         {"host", 10},      {"notification", 13}, {"release", 14},  {"report", MIG_NO_WINDOW},
    {"sizing", 15},     {"test", 16},      {"track", 17},       {"user", 18},      {"verification", 19},
};

// The names of the built resource descriptions (the toolkit keeps pointers
// to them) and the descriptions themselves.
static struct {
    std::deque<std::string> names;
    std::vector<XtResource> list;
} migTables;

// Adds the description of one old resource; cls none: the class is the name.
static void addResource(const std::string &name, const char *cls, const char *type, size_t size, size_t offset,
                        const char *defaultText) {
    const std::string &n = migTables.names.emplace_back(name);
    XtResource r = {const_cast<char *>(n.c_str()), const_cast<char *>(cls ? cls : n.c_str()),
                    const_cast<char *>(type),      (Cardinal)size,
                    (Cardinal)offset,              const_cast<char *>(XtRString),
                    const_cast<char *>(defaultText)};
    migTables.list.push_back(r);
}

// Adds a text resource at offset of the working fields.
static void addText(const std::string &name, const char *cls, size_t offset, const char *defaultText = "") {
    addResource(name, cls, XtRString, sizeof(String), offset, defaultText);
}

// Adds a Boolean resource at offset of the working fields.
static void addFlag(const char *name, size_t offset, const char *defaultText) {
    addResource(name, nullptr, XtRBoolean, sizeof(Boolean), offset, defaultText);
}

// The first argument, or none when there is none.
const char *getProgName(int argc, char **argv) { return argc >= 2 ? argv[1] : nullptr; }

// "Tavo" for tavo, "Softtavo" for softtavo, none for any other name.
const char *getAppClass(const char *name) {
    if (name && strcmp(name, "tavo") == 0) return "Tavo";
    if (name && strcmp(name, "softtavo") == 0) return "Softtavo";
    return nullptr;
}

// Builds the descriptions of every old resource (Data of the working fields),
// fills the client's window names and takes HOME (unset: the root
// directory's file).  A HOME longer than 1024 characters is cut there, and
// then the preference path does not fit: no file is read or written.
void initializeMig() {
    migTables.names.clear();
    migTables.list.clear();
#define OLD(field) offsetof(OldResources, field)
    addText("family", nullptr, OLD(family));
    addText("userID", nullptr, OLD(userID));
    addText("printCommand", nullptr, OLD(printCommand), "lpr");
    addText("directoryPrefix", nullptr, OLD(directoryPrefix));
    addText("compareCommand", nullptr, OLD(compareCommand), "diff");
    addText("logFileName", nullptr, OLD(logFileName), "tavo.log");
    addFlag("verboseMode", OLD(verboseMode), "False");
    addFlag("autoRefresh", OLD(autoRefresh), "False");
    addFlag("validateFamily", OLD(validateFamily), "True");
    addFlag("forkCM", OLD(forkCM), "True");
    addText("defaultRelease", nullptr, OLD(defaultRelease));
    addText("defaultComponent", nullptr, OLD(defaultComponent));
    const size_t one = sizeof(String);
    for (int s = 0; s < TASK_SLOTS; s++) {
        std::string n = std::to_string(s + 1);
        addText("task" + n + "_description", "Task", OLD(task) + (s * 3 + 0) * one);
        addText("task" + n + "_window", "Window", OLD(task) + (s * 3 + 1) * one);
        addText("task" + n + "_query", "Query", OLD(task) + (s * 3 + 2) * one);
        addText("report" + n + "_description", "Report", OLD(report) + (s * 2 + 0) * one);
        addText("report" + n + "_command", "Command", OLD(report) + (s * 2 + 1) * one);
        addText("directory_prefix" + n, "Mapping", OLD(mapping) + (s * 2 + 0) * one);
        addText("release" + n, "Mapping", OLD(mapping) + (s * 2 + 1) * one);
    }
    for (int i = 0; i < MIG_OBJECTS; i++)
        addText(std::string(migObjects[i].object) + "_query", "Query", OLD(objectQuery) + i * one);
#undef OLD
    mig.resources = migTables.list.data();
    mig.resourceCount = (int)migTables.list.size();
    for (int w = 0; w < WIN_COUNT; w++)
        snprintf(xlumen.windowName[w], sizeof xlumen.windowName[w], "%s", windowRegistry[w].name);
    const char *home = getenv("HOME");
    snprintf(xlumen.homeDir, sizeof xlumen.homeDir, "%.1024s", home ? home : "");
}

// Reads the old resources from the application shell into mig.old, in
// batches: the toolkit refuses a single list of more than a few hundred.
void getResources(const char **logFileName) {
    constexpr int batch = 100;
    mig.old = OldResources{};
    for (int at = 0; at < mig.resourceCount; at += batch) {
        int count = mig.resourceCount - at < batch ? mig.resourceCount - at : batch;
        XtGetApplicationResources(mig.shell, &mig.old, mig.resources + at, (Cardinal)count, nullptr, 0);
    }
    *logFileName = mig.old.logFileName;
}

// The first word of text when firstWord, cut to chars characters (0: whole).
std::string migText(const char *text, bool firstWord, int chars) {
    std::string t = text ? text : "";
    if (firstWord) {
        std::vector<char> b(t.begin(), t.end());
        b.push_back('\0');
        t = remove_blanks(b.data());
    }
    if (chars > 0) {
        size_t at = 0;
        mblen(nullptr, 0);
        for (int count = 0; at < t.size() && count < chars; count++) {
            int len = mblen(t.c_str() + at, t.size() - at);
            at += len > 0 ? (size_t)len : 1;  // a byte that is no character counts as one
        }
        t.resize(at);
    }
    return t;
}

// Puts every migrated key into the loaded preference database and writes
// the file once; entries of the file that are not migrated stay.  Returns
// 0, or -1 with errno when the file could not be written (it is as it was).
int migrateToUserPreferencesDatabase(const char *logFileName) {
    const OldResources &old = mig.old;
    setUserDefaultPreferences();
    holdUserPreferencesWrites(true);
    createUserPreferencesDatabase();

    putUdbFamily(migText(old.family, true, 64).c_str());
    putUdbUserID(migText(old.userID, true, 16).c_str());
    putUdbPrintCommand(migText(old.printCommand, false, 196).c_str());
    putUdbDirectory(migText(old.directoryPrefix, true, 196).c_str());
    putUdbCompareCommand(old.compareCommand);
    putUdbLogFileName(logFileName);

    // The old verboseMode becomes autoRefresh, the old autoRefresh confirmation.
    for (const MigObject &o : migObjects) {
        if (o.window == MIG_NO_WINDOW) continue;
        putUdbAutoRefresh(old.verboseMode, o.window);
        putUdbConfirmation(old.autoRefresh, o.window);
        putUdbQuery(old.objectQuery[&o - migObjects], o.window);
    }

    std::string component = migText(old.defaultComponent, true, 32);
    for (int s = 0; s < TASK_SLOTS; s++) {
        putUdbTask(old.task[s][0], old.task[s][2], old.task[s][1], s);
        putUdbMapping(migText(old.mapping[s][0], true, 0).c_str(), migText(old.mapping[s][1], true, 0).c_str(),
                      component.c_str(), s);
    }

    // Behind the last task a separator, then the old reports as tasks while
    // slots remain.
    int last = numOfTasks();
    if (last < TASK_SLOTS) {
        putUdbTask("", "", "information", last);
        for (int i = 0; last + 1 + i < TASK_SLOTS; i++)
            putUdbTask(old.report[i][0], old.report[i][1], "information", last + 1 + i);
    }

    int rc = writeUserPreferences();
    int e = errno;
    holdUserPreferencesWrites(false);
    errno = e;
    return rc;
}

// The text of message number of the UI catalogue with its built-in default.
static const char *migMessage(int number) { return catalogGet(xlumen.uiCatalog, 1, number, msg_entries[number]); }

// Standard input, output or error that the caller closed is held by
// /dev/null opened for reading only, so that no file the run opens (the
// display's socket, a temporary of .tavorc) takes its number and receives
// a message, and a message written there fails as it would on the closed
// descriptor.
static void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int held = open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

// The run of the program (steps: locale and catalogue, tables, the name and
// class, the display and shell, the resources, the migration, the message).
int prefmoverMain(int argc, char **argv) {
    keepStandardDescriptors();
    setlocale(LC_ALL, "");
    init_msg_default();
    xlumen.uiCatalog = catalogOpen("tavoui.cat", 0);
    initializeMig();
    const char *name = getProgName(argc, argv);
    const char *cls = getAppClass(name);
    if (!cls) {
        fputs(migMessage(1067), stderr);
        return 1;
    }
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    XtAppSetFallbackResources(app, fallbackResources);
    Display *display = XtOpenDisplay(app, nullptr, name, cls, nullptr, 0, &argc, argv);
    if (!display) {
        fputs(migMessage(1067), stderr);
        return 1;
    }
    Arg args[2];
    XtSetArg(args[0], XtNheight, 200);
    XtSetArg(args[1], XtNwidth, 200);
    mig.shell = XtAppCreateShell(name, cls, applicationShellWidgetClass, display, args, 2);
    XtRealizeWidget(mig.shell);
    xlumen.app = app, xlumen.display = display, xlumen.appShell = mig.shell;

    const char *logFileName = nullptr;
    getResources(&logFileName);
    if (migrateToUserPreferencesDatabase(logFileName) != 0) {
        int e = errno;
        if (const char *owner = userPreferencesForeignOwner()) {
            fputs(userPreferencesMessage(1815, owner), stderr);
            return 1;
        }
        if (userPreferencesReadError() == EFBIG) {
            fputs(userPreferencesMessage(1813, std::to_string(PREFS_FILE_LIMIT).c_str()), stderr);
            return 1;
        }
        const char *path = userPreferencesPath();
        // A .tavorc that is no regular file (a FIFO, a directory, a device)
        // is never read or replaced: say so rather than the read's errno.
        struct stat st;
        const char *why = path[0] && stat(path, &st) == 0 && !S_ISREG(st.st_mode) ? migMessage(1106) : strerror(e);
        fputs(msgGet(1102, path[0] ? path : "$HOME/.tavorc", why), stderr);
        return 1;
    }
    // The completion message is the run's answer: a run that cannot say it
    // (a full device, a closed output) does not end with status 0.
    errno = 0;
    if (fputs(migMessage(1068), stdout) < 0 || fflush(stdout) != 0 || ferror(stdout)) {
        int e = errno ? errno : EIO;
        fputs(userPreferencesMessage(1816, strerror(e)), stderr);
        stdOutputTold();
        return 1;
    }
    return 0;
}

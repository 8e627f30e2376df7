// prefmover.h - the preference migration tool: it reads the X resources that
// an earlier release of the graphical client (tavo or softtavo) kept, turns
// them into the client's preference keys and writes .tavorc once.
//
// The tool shares the client's preference database (prefs.cpp) with its
// setters' file writes held, so the file is written a single time at the end
// of the run, whole or not at all.
#pragma once

#include <X11/Intrinsic.h>

#include "stal.h"

constexpr int MIG_OBJECTS = 20;  // objects whose window preferences migrate
constexpr int MIG_NO_WINDOW = -1;

// One object of the old resources and the client's window its query and
// switches feed (MIG_NO_WINDOW: not migrated).
struct MigObject {
    const char *object;
    int window;
};
extern const MigObject migObjects[MIG_OBJECTS];

// The old resources as the toolkit hands them over: texts belong to the
// toolkit's resource database and live for the whole run.
struct OldResources {
    String family;
    String userID;
    String printCommand;
    String directoryPrefix;
    String compareCommand;
    String logFileName;
    Boolean verboseMode;
    Boolean autoRefresh;
    Boolean validateFamily;
    Boolean forkCM;
    String defaultRelease;
    String defaultComponent;
    String task[TASK_SLOTS][3];      // description, window, query
    String report[TASK_SLOTS][2];    // description, command
    String mapping[TASK_SLOTS][2];   // directory prefix, release
    String objectQuery[MIG_OBJECTS];
};

// The tool's working state: set by initializeMig and getResources.
struct MigState {
    OldResources old;
    XtResource *resources;  // the descriptions of every old resource
    int resourceCount;
    Widget shell;           // the application shell, once realized
};
extern MigState mig;

// The application name given as the first argument, or none.
const char *getProgName(int argc, char **argv);
// The application class of tavo or softtavo, or none for another name.
const char *getAppClass(const char *name);
// Builds the resource descriptions and the window names, and takes HOME.
void initializeMig();
// Reads every old resource from the application shell; the old log file name
// into *logFileName (the toolkit's text).
void getResources(const char **logFileName);
// Loads the preference file, puts every migrated key and writes the file
// once.  Returns 0, or -1 with errno when the file could not be written.
int migrateToUserPreferencesDatabase(const char *logFileName);
// The first word of text (leading blanks dropped, cut at the next blank)
// when firstWord, cut to at most chars characters of the locale (0: whole).
std::string migText(const char *text, bool firstWord, int chars);
// The whole run; the exit status (0, or 1 after message 1067, 1102 or 1813).
int prefmoverMain(int argc, char **argv);

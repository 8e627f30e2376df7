// xlumen.h - the one state block of the graphical client and its window
// registry.
//
// Every piece of state that more than one part of the client needs lives in
// `xlumen`, a single static record that starts all zero and lasts for the
// whole process.  Every per-window array is indexed by the window number:
// 0 to 19 the list windows, 20 Information, 21 Tasks, 22 to 24 the trees;
// 25 stands for no window.  The client is single-threaded: everything here
// is touched only during start-up or from the toolkit's event loop.
#pragma once

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <nl_types.h>

#include <cstdio>

#include "list.h"

constexpr int WIN_COUNT = 25;       // window numbers 0 .. 24
constexpr int NO_WINDOW = 25;       // what a search for a window gives when none matches
constexpr int WIN_INFORMATION = 20;
constexpr int WIN_TASKS = 21;
constexpr int MAX_COLUMNS = 58;     // columns of a list window's layout
constexpr int RECORD_BUTTONS = 10;  // record-dependent buttons per window
constexpr int MSG_BUFF = 2048;      // the shared message buffer of msgGet
constexpr int ENV_TEXT = 1056;      // one environment text, "NAME=value"

struct QueryViewRec;  // the query-field table of an Open List dialog (queries subsystem)

// The items of one window's list while it is filled, and the records shown.
struct ListItemTable {
    XmString *items;
    int count;
};

// The selection of one list window: its selected lines, their keys' columns
// and the format that splits a line into its key fields.
struct SelectionBlock {
    List *head;       // selection records of the selected lines, or none
    int count;        // number of selected lines
    const char *key[4];  // database columns of key fields 1 to 4 (set at start-up)
    char *format;     // sscanf format of a line, copied by the window frame
};

// The state block.  Fields in the order of the design; who sets each field is
// said beside it.
struct XLumen {
    XtAppContext app;          // start-up; destroyed by Exit
    Display *display;          // start-up
    Atom deleteWindow;         // "WM_DELETE_WINDOW", interned by the Tasks window
    int screenHeight;          // Tasks window
    int screenWidth;           // Tasks window
    int configGeneration;      // 0; +1 at every reload of the configurable fields
    Widget appShell;           // the Tasks window's shell
    nl_catd uiCatalog;         // "tavoui.cat"
    nl_catd helpCatalog;       // "tavohelp.cat"
    FILE *commandLog;          // openLogFile; none while no log is open
    char msgBuff[MSG_BUFF];    // the text formatted by msgGet
    Boolean forkCM;            // the forkCM resource
    char hostName[512];        // host name up to its first "."
    char homeDir[1025];        // HOME at start-up
    char familyText[ENV_TEXT]; // "TAVO_FAMILY=..."
    char userText[ENV_TEXT];   // "TAVO_BECOME=..."
    char topText[ENV_TEXT];    // "TAVO_TOP="
    Widget window[WIN_COUNT];        // top-level shell of each open window
    Widget list[WIN_COUNT];          // the scrolled list of the window
    Widget titleWindow[WIN_COUNT];   // title line of a list window
    Widget statusArea[WIN_COUNT];    // user@host    family
    Widget recordArea[WIN_COUNT];    // "n out of m selected"
    Widget recordButton[WIN_COUNT][RECORD_BUTTONS];
    ListItemTable itemTable[WIN_COUNT];
    SelectionBlock selection[WIN_COUNT];
    char windowName[WIN_COUNT][128];
    char whereClause[WIN_COUNT][4096];
    XtCallbackProc defaultAction[WIN_COUNT];
    XtCallbackProc windowBuilder[WIN_COUNT];
    QueryViewRec *queryTable[WIN_COUNT];
    const char *listView[WIN_COUNT];
    int baseWidth[WIN_COUNT][MAX_COLUMNS];
    int displayMap[WIN_COUNT][MAX_COLUMNS];
    int displayCount[WIN_COUNT];
    const char *columnTitle[WIN_COUNT][MAX_COLUMNS];
    int rawFieldCount[WIN_COUNT];
    char findText[4096];
    unsigned char builtinFlags[4];
};

extern XLumen xlumen;

// One row of the window registry: the fixed values of a window number.
struct WindowRegistryRow {
    const char *name;            // window name: shell name and preference-key stem
    XtCallbackProc builder;      // opens the window
    XtCallbackProc defaultAction;  // double-click action of its list, or none
    const char *listView;        // view put between the words of a report command
    const char *key[4];          // key columns of a selected line
};

extern const WindowRegistryRow windowRegistry[WIN_COUNT];

void initialize();

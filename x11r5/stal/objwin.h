// objwin.h - the description of an object list window as data: its
// object menus with their items, the dialogs its actions keep, its
// query-field table with the catalogue texts of that table, and the
// builder that applies a description to the common list-window sequence.
#pragma once

#include <X11/Intrinsic.h>

#include <iterator>

#include "queryrec.h"
#include "stal.h"

// One item of an object menu.  A dispatcher item calls callback (type_1 to
// type_4) with action as client data and carries the window number as its
// userData; a direct item calls callback with data; a submenu's items
// follow it up to its end row.
struct ObjectItem {
    enum Kind { DISPATCH, DIRECT, SEPARATOR, SUBMENU, END } kind;
    int label;                // message of the label
    int mnemonic;             // message naming the mnemonic's keysym
    XtCallbackProc callback;  // the dispatcher, or the direct item's callback
    DispatchAction action;    // a dispatcher item's action
    XtPointer data = nullptr;  // a direct item's client data
    int acceleratorText = 0;  // message of the accelerator text, 0 for none
    const char *accelerator = nullptr;  // translation of the accelerator
};

// One object menu: its cascade on the menu bar and its items.
struct ObjectMenu {
    int label;
    int mnemonic;
    int helpEntry;            // bound to the cascade, its widget set to the shell
    const char *cascadeName;  // "button" for most windows
    const ObjectItem *items;
    int count;
};

// The catalogue texts of a query-field table: its dialog title, then the
// label and Choices title (0 for none) of each row in order.
struct QueryTexts {
    int title;
    const int (*rows)[2];
    int count;
};

// A static query row (kind 2) of a column; label and Choices title come
// from the catalogue at the first build.
constexpr QueryFieldRec queryRow(const char *column, int flags, const char *choices = nullptr, int numeric = 0) {
    QueryFieldRec r{};
    r.kind = 2;
    r.column = column;
    r.flags = flags;
    r.choicesCommand = choices;
    r.numeric = numeric;
    return r;
}

// The header of a query-field table for window, its rows in rows.
constexpr QueryViewRec queryView(const char *command, int window, int helpEntry, QueryFieldRec *rows) {
    QueryViewRec v{};
    v.reportCommand = command;
    v.window = window;
    v.helpEntry = helpEntry;
    v.rows = rows;
    return v;
}

// The Choices commands of the query rows, exactly as the Choices buttons
// run them (the blanks belong to the commands).
inline constexpr const char *CHOICES_DEFECT_PREFIX =
    "Report -vi config    -raw -where \"type = 'defectPrefix'\"  | sort +0 -1      ";
inline constexpr const char *CHOICES_FEATURE_PREFIX =
    "Report -vi config    -raw -where \"type = 'featurePrefix'\" | sort +0 -1      ";
inline constexpr const char *CHOICES_SEVERITY =
    "Report -vi config    -raw -where \"type = 'severity'\"      | sort +0 -1 -n   ";
inline constexpr const char *CHOICES_ANSWER =
    "Report -vi config    -raw -where \"type in ('answerAccept', 'answerReturn')\"  | sort +0 -1 ";
inline constexpr const char *CHOICES_PREFIX =
    "Report -vi config    -raw -where \"type in ('defectPrefix','featurePrefix')\"  | sort +0 -1 ";
inline constexpr const char *CHOICES_AUTHORITY = "Report -vi authority -raw | sort -t\\| +0 -1 -u ";
inline constexpr const char *CHOICES_INTEREST = "Report -vi interest  -raw | sort -t\\| +0 -1 -u ";

// What one window applies to the common sequence.  Title, icon name, help
// pages and selection format are those of the window number.
struct ListWindowDesc {
    int window;
    Widget *const *cachedDialogs;  // globals forgotten at every build
    int cachedCount;
    const ObjectItem *viewItems;   // appended to the View menu after its common items
    int viewCount;
    const ObjectMenu *menus;       // in menu-bar order
    int menuCount;
    QueryViewRec *queryTable;
    QueryTexts queryTexts;
};

// The array and its length, for the description fields above.
#define OBJ_LIST(array) array, (int)std::size(array)

// Builds the window of the description with the where clause (none or
// empty: its default query), or only raises it when it is open; returns
// the window's shell.
Widget build_list_window(const ListWindowDesc &desc, const char *where);
// Adds one object menu to a menu bar by the rules of the object menus.
void add_object_menu(Widget menubar, Widget shell, int window, const ObjectMenu &menu);
// Creates a menu's items in pulldown (a submenu's in its own pulldown).
void add_object_items(Widget pulldown, int window, const ObjectMenu &menu);
// Gives a query-field table its catalogue texts unless it has them.
void name_query_table(QueryViewRec *table, const QueryTexts &texts);

// The query-field tables of the Defects, Features and record-list windows.
extern QueryViewRec LaccessView, LapprovalView, LapproverView, LchangeView, LdefectView, LfeatureView, LenvView,
    LfixView, LhostView, LnotifyView, LsizeView, LtestView, LverifyView;

// objwin.h - the description of an object list window as data: its
// object menus with their items, the dialogs its actions keep, and the
// builder that applies a description to the common list-window sequence.
#pragma once

#include <X11/Intrinsic.h>

#include <iterator>

#include "stal.h"

// One item of an object menu.  A dispatcher item calls callback (type_1 to
// type_4) with action as client data and carries the window number as its
// userData; a direct item calls callback with data (a DIRECT_WINDOW item
// also carries the window number as its userData); a submenu's items
// follow it up to its end row.
struct ObjectItem {
    enum Kind { DISPATCH, DIRECT, DIRECT_WINDOW, SEPARATOR, SUBMENU, END } kind;
    int label;                // message of the label
    int mnemonic;             // message naming the mnemonic's keysym
    XtCallbackProc callback;  // the dispatcher, or the direct item's callback
    DispatchAction action = nullptr;  // a dispatcher item's action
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
    bool syncAfterBuild = false;   // waits for the X server once the window is built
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

// The query-field tables of the Defects, Features and record-list windows.
extern QueryViewRec LaccessView, LapprovalView, LapproverView, LchangeView, LdefectView, LfeatureView, LenvView,
    LfixView, LhostView, LnotifyView, LsizeView, LtestView, LverifyView;

// objwindow.h - an object list window as data: its own menus with their
// items, the dialogs its actions keep, and the builder that puts them on
// the list-window frame (objwindow.cpp).  The windows of the levels, level
// members, components, users, files, releases and tracks are built from
// these descriptions.
#pragma once

#include <X11/Intrinsic.h>

#include <iterator>

#include "stal.h"

// One entry of an object menu.  A dispatcher entry calls callback (type_1
// to type_4) with action as client data and carries the window number as
// its userData; a direct entry calls callback with data as client data
// (userData only when withUserData is set); a submenu's entries follow it
// up to its end row.
struct MenuEntry {
    enum Kind { DISPATCH, DIRECT, SEPARATOR, SUBMENU, END } kind;
    int label;                          // message of the label
    int mnemonic;                       // message naming the mnemonic's keysym
    XtCallbackProc callback;            // the dispatcher, or the direct entry's callback
    DispatchAction action = nullptr;    // a dispatcher entry's action
    long data = 0;                      // a direct entry's client data
    bool withUserData = false;          // a direct entry that also carries the window number
    int acceleratorText = 0;            // message of the accelerator text, 0 for none
    const char *accelerator = nullptr;  // translation of the accelerator
};

// One object menu: its cascade on the menu bar and its entries.
struct EntryMenu {
    int label;
    int mnemonic;
    int helpEntry;            // bound to the cascade, its widget set to the shell
    const char *cascadeName;  // "button" or "cascade"
    const MenuEntry *entries;
    int count;
};

// What a window adds to the common list-window frame.
struct ObjectWindow {
    int window;
    Widget *const *cachedDialogs;  // forgotten at every build
    int cachedCount;
    const MenuEntry *viewEntries;  // appended to the View menu after its common items
    int viewCount;
    const EntryMenu *menus;        // in menu-bar order
    int menuCount;
    bool syncAfterBuild;           // waits for the X server before the focus is set
};

// The array and its length, for the fields above.
#define ENTRY_LIST(array) array, (int)std::size(array)

// Builds the described window with the where clause (none or empty: its
// default query); an open window is only raised, its list left as it is.
// Returns the window's shell.
Widget build_object_window(const ObjectWindow &desc, const char *where);

// actions.h - the actions of the object list windows, as their menus and
// the selection dispatchers (type_1 to type_4) call them: each opens a
// dialog or a question box over parent, preset from the key slots, and
// returns it (none when it opened none); a few are plain callbacks.
//
// One section per window, in window-number order; a window's menus and its
// actions both declare here what they share.
#pragma once

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// Actions whose dialogs are not built yet: the menus call these first
// forms, which record their names here (pendingacts.cpp) and open nothing.
extern std::vector<std::string> pendingActionCalls;
#define PENDING_DISPATCH(name) \
    Widget name(Widget, char **) { pendingActionCalls.push_back(#name); return nullptr; }
#define PENDING_CALLBACK(name) \
    void name(Widget, XtPointer, XtPointer) { pendingActionCalls.push_back(#name); }

// ---- access lists (0) ----
// ---- approval records (1) ----
// ---- approver lists (2) ----
// ---- change history (3) ----
// ---- components (4) ----
// ---- defects (5) ----
// ---- features (6) ----
// ---- environment lists (7) ----
// ---- files (8) ----
// ---- fix records (9) ----
// ---- host lists (10) ----
// ---- levels (11) ----
// ---- level members (12) ----
// ---- notification lists (13) ----
// ---- releases (14) ----
// ---- sizing records (15) ----
// ---- test records (16) ----
// ---- tracks (17) ----
// ---- users (18) ----
// ---- verification records (19) ----

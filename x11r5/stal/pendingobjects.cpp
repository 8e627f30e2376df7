// pendingobjects.cpp - first forms of the actions that the menus of the
// Levels, Level Members, Components, Users, Files, Releases and Tracks
// windows call, and of the dialogs those actions keep: each action records
// its call (actions.h) and opens nothing, each kept dialog starts as none.
// The action files replace these as they are built.
#include "actions.h"

// Components

// Files

// Levels

// Level members

// Releases

// Tracks

// Users

// compview.cpp - the record unit of COMPVIEW: the read of a component with
// its owner's login, name and area by the component's name.  The view keeps
// a component whose owner row is missing, with the owner's columns empty.
//
// Runs in the worker inside the caller's transaction.  Every database error
// takes the fatal-error path.
#include "db.h"

// Get by name, deleted components included: 0 read, 1 none (record untouched).
int dbgCompViewGetByName(CompViewRecord *compViewRecord, const char *name) {
    static DbStatement s = {COMPVIEW_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableCompView, compViewRecord, {name});
}

// releaseview.cpp - the record unit of RELEASEVIEW: the two single-row
// reads of a release with its component's and owner's names, by name and
// by id.
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path.
#include "db.h"

// Get by name: 0 read, 1 none (record untouched).
int dbgReleaseviewGetByName(ReleaseViewRecord *releaseViewRecord, const char *name) {
    static DbStatement s = {RELEASEVIEW_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableReleaseView, releaseViewRecord, {name});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgReleaseviewGetById(ReleaseViewRecord *releaseViewRecord, int id) {
    static DbStatement s = {RELEASEVIEW_SELECT " WHERE ID=?1"};
    return dbRead(s, tableReleaseView, releaseViewRecord, {id});
}

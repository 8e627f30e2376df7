// levelview.cpp - the record unit of LEVELVIEW: the read of one level by its
// name and its release's name.
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path.
#include "db.h"

// Get by level name and release name: 0 read, 1 none (record untouched).
int dbgLevelviewGet(LevelViewRecord *levelViewRecord, const char *name, const char *releaseName) {
    static DbStatement s = {LEVELVIEW_SELECT " WHERE NAME=?1 AND RELEASENAME=?2"};
    return dbRead(s, tableLevelView, levelViewRecord, {name, releaseName});
}

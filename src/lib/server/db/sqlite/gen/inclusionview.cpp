// inclusionview.cpp - the record unit of INCLUSIONVIEW: a level's included
// tracks as a list, and the levels of a track through two traversals of the
// same statement with separate cursors and open flags, so that one may stay
// open while the other runs.
//
// Runs in the worker and the archive program inside the caller's
// transaction; reads only and takes no lock.  Every database error takes
// the fatal-error path.
#include "db.h"

// The level's inclusions with their names, one block per row: 0, or 1 when
// none (list unchanged).
int dbgInclusionviewGet(List *list, int levelId) {
    static DbStatement s = {INCLUSIONVIEW_SELECT " WHERE LEVELID=?1"};
    return dbList(s, tableInclusionView, list, {levelId});
}

// Cursor over the levels the track is included in (inclusionviewC2_open).
int dbgInclusionviewGetForTrack(int mode, InclusionViewRecord *inclusionViewRecord, int trackId) {
    static DbCursor inclusionviewC2 = {{INCLUSIONVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(inclusionviewC2, mode, tableInclusionView, inclusionViewRecord, {trackId});
}

// The same traversal on a cursor of its own (inclusionviewC3_open).
int dbgInclusionviewListForTrack(int mode, InclusionViewRecord *inclusionViewRecord, int trackId) {
    static DbCursor inclusionviewC3 = {{INCLUSIONVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(inclusionviewC3, mode, tableInclusionView, inclusionViewRecord, {trackId});
}

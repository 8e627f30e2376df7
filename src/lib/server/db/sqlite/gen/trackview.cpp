// trackview.cpp - the record unit of TRACKVIEW: the read of one track by id
// and the traversal of a defect's or feature's tracks in every release.
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path.
#include "db.h"

// Get by id: 0 read, 1 none (record untouched).
int dbgTrackviewGetById(TrackViewRecord *trackViewRecord, int id) {
    static DbStatement s = {TRACKVIEW_SELECT " WHERE ID=?1"};
    return dbRead(s, tableTrackView, trackViewRecord, {id});
}

// Cursor over the tracks of a defect or feature (trackviewC1_open).
int dbgTrackviewGet(int mode, TrackViewRecord *trackViewRecord, int defectId) {
    static DbCursor trackviewC1 = {{TRACKVIEW_SELECT " WHERE DEFECTID=?1"}};
    return dbScan(trackviewC1, mode, tableTrackView, trackViewRecord, {defectId});
}

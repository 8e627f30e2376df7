// fixview.cpp - the record unit of FIXVIEW: the read of a component's fix
// record, the traversal of a track's records, the read of one record by
// track and component, and the test for records of a release (by its name)
// that are not complete.
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path; so does
// dbgFixviewGet when the component has records in more than one track (a
// single-row read of several rows).
#include "db.h"

// Get the component's fix record, whatever the track: 0 read, 1 none.
int dbgFixviewGet(FixViewRecord *fixViewRecord, int compId) {
    static DbStatement s = {FIXVIEW_SELECT " WHERE COMPID=?1"};
    return dbRead(s, tableFixView, fixViewRecord, {compId});
}

// Cursor over the track's fix records (fixviewC1_open).
int dbgFixviewGetForTrack(int mode, FixViewRecord *fixViewRecord, int trackId) {
    static DbCursor fixviewC1 = {{FIXVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(fixviewC1, mode, tableFixView, fixViewRecord, {trackId});
}

// Get the track's record for the component: 0 read, 1 none (record
// untouched).
int dbgFixviewGetForTrackAndComp(FixViewRecord *fixViewRecord, int trackId, int compId) {
    static DbStatement s = {FIXVIEW_SELECT " WHERE TRACKID=?1 AND COMPID=?2"};
    return dbRead(s, tableFixView, fixViewRecord, {trackId, compId});
}

// 1 when a track of the release named releaseName has a fix record that is
// not complete.
int dbgFixRecordExistsForRelease(const char *releaseName) {
    static DbStatement s = {"SELECT COUNT(*) FROM FIXVIEW WHERE RELEASENAME=?1 AND STATE NOT IN ('complete')"};
    return dbExists(s, {releaseName});
}

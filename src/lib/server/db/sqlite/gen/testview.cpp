// testview.cpp - the record unit of TESTVIEW: a track's test records with
// their names as a traversal and as a list (separate cursors), and the
// tests for records of a release (by its name) without a result and in
// "ready".
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path.
#include "db.h"

// Cursor over the track's test records (testviewC1_open).
int dbgTestviewGet(int mode, TestViewRecord *testViewRecord, int trackId) {
    static DbCursor testviewC1 = {{TESTVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(testviewC1, mode, tableTestView, testViewRecord, {trackId});
}

// The track's test records, one block per row: 0, or 1 when none (list
// unchanged).
int dbgTestviewGetList(List *list, int trackId) {
    static DbStatement s = {TESTVIEW_SELECT " WHERE TRACKID=?1"};
    return dbList(s, tableTestView, list, {trackId});
}

// 1 when a track of the release has a record in "ready" or "notReady".
int dbgTestRecordExistsForRelease(const char *releaseName) {
    static DbStatement s = {"SELECT COUNT(*) FROM TESTVIEW WHERE RELEASENAME=?1 AND STATE IN ('ready','notReady')"};
    return dbExists(s, {releaseName});
}

// 1 when a track of the release has a record in "ready".
int dbgTestRecordExistsReadyForRelease(const char *releaseName) {
    static DbStatement s = {"SELECT COUNT(*) FROM TESTVIEW WHERE RELEASENAME=?1 AND STATE IN ('ready')"};
    return dbExists(s, {releaseName});
}

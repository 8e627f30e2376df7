// test.cpp - the record unit of TESTS: add, the deletes of a track's
// records (all, those without a result, those not ready), the read and the
// existence tests of records, the test for records without a result, the
// changes of state and of tester, the activation of a track's records, and
// a track's records as a list and as a traversal (separate cursors).
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path; so does a second
// record for the same track, environment and tester, added or assigned,
// which the schema's unique key refuses.
#include "db.h"

// Add: the six columns from the record; texts cleaned; 0.
int dbgTestAdd(TestRecord *testRecord) { return dbAdd(tableTests, testRecord); }

// Deletes every record of the track; 0.
int dbgTestFreeAll(int trackId) {
    static DbStatement s = {"DELETE FROM TESTS WHERE TRACKID=?1"};
    return dbChange(s, {trackId});
}

// Deletes the track's records without a result ("ready", "notReady"); 0.
int dbgTestFreeActive(int trackId) {
    static DbStatement s = {"DELETE FROM TESTS WHERE TRACKID=?1 AND STATE IN ('ready','notReady')"};
    return dbChange(s, {trackId});
}

// Get one record: 0 read, 1 none (record untouched).
int dbgTestGet(TestRecord *testRecord, int trackId, const char *envName, int userId) {
    static DbStatement s = {TESTS_SELECT " WHERE TRACKID=?1 AND ENVNAME=?2 AND USERID=?3"};
    return dbRead(s, tableTests, testRecord, {trackId, envName, userId});
}

// The track's records, one block per row: 0, or 1 when none (list
// unchanged).
int dbgTestGetForTrack(List *list, int trackId) {
    static DbStatement s = {TESTS_SELECT " WHERE TRACKID=?1"};
    return dbList(s, tableTests, list, {trackId});
}

// 1 when the track has a test record.
int dbgTestExists(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TESTS WHERE TRACKID=?1"};
    return dbExists(s, {trackId});
}

// 1 when the tester has a record for the track and environment, else 0.
int dbgTestExistsForUser(int trackId, const char *envName, int userId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TESTS WHERE TRACKID=?1 AND ENVNAME=?2 AND USERID=?3"};
    return dbExists(s, {trackId, envName, userId});
}

// 1 while a record of the track holds no result (neither "accept",
// "reject" nor "abstain"), else 0; a track without records gives 0.
int dbgTestExistsIncomplete(int trackId) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM TESTS WHERE TRACKID=?1 AND STATE NOT IN ('accept','reject','abstain')"};
    return dbExists(s, {trackId});
}

// Writes the state word (a result) of one record; 0.
int dbgTestSetState(int trackId, const char *envName, int userId, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE TESTS SET LASTUPDATE=?4,STATE=?5 WHERE TRACKID=?1 AND ENVNAME=?2 AND USERID=?3"};
    return dbChange(s, {trackId, envName, userId, lastUpdate, state});
}

// Gives the tester userId's record to newUser; the record keeps its state,
// environment and ADDDATE.  When newUser already has a record for the same
// track and environment the unique key refuses the change (the fatal-error
// path) and nothing is stored twice.
int dbgTestAssign(int trackId, const char *envName, int userId, const char *lastUpdate, int newUser) {
    static DbStatement s = {"UPDATE TESTS SET LASTUPDATE=?4,USERID=?5 WHERE TRACKID=?1 AND ENVNAME=?2 AND USERID=?3"};
    return dbChange(s, {trackId, envName, userId, lastUpdate, newUser});
}

// Sets every record of the track to "ready", results included; 0.
int dbgTestActivate(int trackId, const char *lastUpdate) {
    static DbStatement s = {"UPDATE TESTS SET LASTUPDATE=?2,STATE='ready' WHERE TRACKID=?1"};
    return dbChange(s, {trackId, lastUpdate});
}

// Deletes the track's records in "notReady"; 0.
int dbgTestDeleteNotReady(int trackId) {
    static DbStatement s = {"DELETE FROM TESTS WHERE TRACKID=?1 AND STATE='notReady'"};
    return dbChange(s, {trackId});
}

// Cursor over the track's records (testC2_open).
int dbgTestGetListForTrack(int mode, TestRecord *testRecord, int trackId) {
    static DbCursor testC2 = {{TESTS_SELECT " WHERE TRACKID=?1"}};
    return dbScan(testC2, mode, tableTests, testRecord, {trackId});
}

// 1 when the track has a record for the environment.
int dbgTestExistsForEnv(int trackId, const char *envName) {
    static DbStatement s = {"SELECT COUNT(*) FROM TESTS WHERE TRACKID=?1 AND ENVNAME=?2"};
    return dbExists(s, {trackId, envName});
}

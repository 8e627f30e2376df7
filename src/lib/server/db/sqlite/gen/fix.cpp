// fix.cpp - the record unit of FIX: add, the deletes of a track's records
// and of one component's record, the read and existence test of one record,
// the list of a track's records in one state, the tests for records not
// complete and complete, the changes of state (of one record, and of all a
// track's records in one state) and of owner, and the traversal of a
// track's records (a cursor, despite its name).
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path; so does a second
// record of a track for the same component, which the schema's unique key
// refuses.
#include "db.h"

// Add: the six columns from the record; texts cleaned; 0.
int dbgFixAdd(FixRecord *fixRecord) { return dbAdd(tableFix, fixRecord); }

// Deletes every fix record of the track; 0.
int dbgFixDelete(int trackId) {
    static DbStatement s = {"DELETE FROM FIX WHERE TRACKID=?1"};
    return dbChange(s, {trackId});
}

// Deletes the track's record for the component; 0.
int dbgFixDeleteForComp(int trackId, int compId) {
    static DbStatement s = {"DELETE FROM FIX WHERE TRACKID=?1 AND COMPID=?2"};
    return dbChange(s, {trackId, compId});
}

// Get the track's record for the component: 0 read, 1 none (record
// untouched).
int dbgFixGet(FixRecord *fixRecord, int trackId, int compId) {
    static DbStatement s = {FIX_SELECT " WHERE TRACKID=?1 AND COMPID=?2"};
    return dbRead(s, tableFix, fixRecord, {trackId, compId});
}

// The track's records in the state word, one block per row: 0, or 1 when
// none (list unchanged).
int dbgFixGetState(List *list, int trackId, const char *state) {
    static DbStatement s = {FIX_SELECT " WHERE TRACKID=?1 AND STATE=?2"};
    return dbList(s, tableFix, list, {trackId, state});
}

// 1 when the track has a record for the component, else 0.
int dbgFixExists(int trackId, int compId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FIX WHERE TRACKID=?1 AND COMPID=?2"};
    return dbExists(s, {trackId, compId});
}

// 1 when the track has a record that is not complete.
int dbgFixExistsNotDone(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FIX WHERE TRACKID=?1 AND STATE!='complete'"};
    return dbExists(s, {trackId});
}

// Writes the state word of the track's record for the component; 0.
int dbgFixUpdate(int trackId, int compId, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE FIX SET LASTUPDATE=?3,STATE=?4 WHERE TRACKID=?1 AND COMPID=?2"};
    return dbChange(s, {trackId, compId, lastUpdate, state});
}

// Moves every record of the track in state to newState; 0.
int dbgFixChangeState(int trackId, const char *state, const char *lastUpdate, const char *newState) {
    static DbStatement s = {"UPDATE FIX SET LASTUPDATE=?3,STATE=?4 WHERE TRACKID=?1 AND STATE=?2"};
    return dbChange(s, {trackId, state, lastUpdate, newState});
}

// Gives the record to the owner userId without touching its state; 0.
int dbgFixAssign(int trackId, int compId, const char *lastUpdate, int userId) {
    static DbStatement s = {"UPDATE FIX SET LASTUPDATE=?3,USERID=?4 WHERE TRACKID=?1 AND COMPID=?2"};
    return dbChange(s, {trackId, compId, lastUpdate, userId});
}

// 1 when the track has a complete record.
int dbgFixExistsComplete(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FIX WHERE TRACKID=?1 AND STATE='complete'"};
    return dbExists(s, {trackId});
}

// Cursor over the track's records (fixC2_open).
int dbgFixGetListForTrack(int mode, FixRecord *fixRecord, int trackId) {
    static DbCursor fixC2 = {{FIX_SELECT " WHERE TRACKID=?1"}};
    return dbScan(fixC2, mode, tableFix, fixRecord, {trackId});
}

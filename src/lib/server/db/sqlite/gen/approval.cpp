// approval.cpp - the record unit of APPROVALS: add, the deletes of one
// record, of a track's records in one state and of all its records, the
// read and existence test of one record, the test for outstanding
// approvals, the changes of state and of approver, and a track's records as
// a list and as a traversal (separate cursors).
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path; so does a second
// record of a track for the same approver, added or assigned, which the
// schema's unique key on (TRACKID, USERID) refuses.
#include "db.h"

// Add: the five columns from the record; texts cleaned; 0.
int dbgApprovalAdd(ApprovalRecord *approvalRecord) { return dbAdd(tableApprovals, approvalRecord); }

// Deletes the approver's record of the track; 0.
int dbgApprovalDelete(int trackId, int userId) {
    static DbStatement s = {"DELETE FROM APPROVALS WHERE TRACKID=?1 AND USERID=?2"};
    return dbChange(s, {trackId, userId});
}

// 1 when the approver has a record of the track, else 0.
int dbgApprovalExists(int trackId, int userId) {
    static DbStatement s = {"SELECT COUNT(*) FROM APPROVALS WHERE TRACKID=?1 AND USERID=?2"};
    return dbExists(s, {trackId, userId});
}

// Get the approver's record of the track: 0 read, 1 none (record untouched).
int dbgApprovalGet(ApprovalRecord *approvalRecord, int trackId, int userId) {
    static DbStatement s = {APPROVALS_SELECT " WHERE TRACKID=?1 AND USERID=?2"};
    return dbRead(s, tableApprovals, approvalRecord, {trackId, userId});
}

// Deletes the track's records in the state word; 0.
int dbgApprovalDeleteForTrackInState(int trackId, const char *state) {
    static DbStatement s = {"DELETE FROM APPROVALS WHERE TRACKID=?1 AND STATE=?2"};
    return dbChange(s, {trackId, state});
}

// Deletes every record of the track; 0.
int dbgApprovalDeleteForTrack(int trackId) {
    static DbStatement s = {"DELETE FROM APPROVALS WHERE TRACKID=?1"};
    return dbChange(s, {trackId});
}

// 1 while a record of the track is outstanding ("ready" or "reject"), 0
// when every record is "accept" or "abstain" or the track has none: the
// reverse of what the name says, as the approval transactions take it.
int dbgApprovalDone(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM APPROVALS WHERE TRACKID=?1 AND STATE NOT IN ('accept','abstain')"};
    return dbExists(s, {trackId});
}

// Writes the state word of the approver's record of the track; 0.
int dbgApprovalChangeState(int trackId, int userId, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE APPROVALS SET LASTUPDATE=?3,STATE=?4 WHERE TRACKID=?1 AND USERID=?2"};
    return dbChange(s, {trackId, userId, lastUpdate, state});
}

// Gives the approver userId's record of the track to newUser with the new
// state; the record keeps its track and ADDDATE.  When newUser already has
// a record of the track the unique key refuses the change (the fatal-error
// path) and nothing is stored twice.
int dbgApprovalAssign(int trackId, int userId, const char *lastUpdate, const char *state, int newUser) {
    static DbStatement s = {"UPDATE APPROVALS SET LASTUPDATE=?3,STATE=?4,USERID=?5 WHERE TRACKID=?1 AND USERID=?2"};
    return dbChange(s, {trackId, userId, lastUpdate, state, newUser});
}

// The track's records, one block per row: 0, or 1 when none (list
// unchanged).
int dbgApprovalGetForTrack(List *list, int trackId) {
    static DbStatement s = {APPROVALS_SELECT " WHERE TRACKID=?1"};
    return dbList(s, tableApprovals, list, {trackId});
}

// Cursor over the track's records (approvalC2_open).
int dbgApprovalGetSequenceForTrack(int mode, ApprovalRecord *approvalRecord, int trackId) {
    static DbCursor approvalC2 = {{APPROVALS_SELECT " WHERE TRACKID=?1"}};
    return dbScan(approvalC2, mode, tableApprovals, approvalRecord, {trackId});
}

// approver.cpp - the record unit of APPROVERS: add, the deletes of one
// approver and of a release's whole list, the existence tests and the
// count, and the traversal of a release's approvers for the archive
// program.
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path; so does a second
// row for the same release and user, which the schema's unique key refuses.
#include "db.h"

// Add: the pair from the record; 0.
int dbgApproverAdd(ApproverRecord *approverRecord) { return dbAdd(tableApprovers, approverRecord); }

// Removes the user from the release's approver list; 0.
int dbgApproverDelete(int releaseId, int userId) {
    static DbStatement s = {"DELETE FROM APPROVERS WHERE RELEASEID=?1 AND USERID=?2"};
    return dbChange(s, {releaseId, userId});
}

// Deletes the release's whole approver list; 0.
int dbgApproverDeleteForRelease(int releaseId) {
    static DbStatement s = {"DELETE FROM APPROVERS WHERE RELEASEID=?1"};
    return dbChange(s, {releaseId});
}

// 1 when the user is on the release's approver list, else 0.
int dbgApproverExists(int releaseId, int userId) {
    static DbStatement s = {"SELECT COUNT(*) FROM APPROVERS WHERE RELEASEID=?1 AND USERID=?2"};
    return dbExists(s, {releaseId, userId});
}

// 1 when the release has an approver.
int dbgAnyApproverExists(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM APPROVERS WHERE RELEASEID=?1"};
    return dbExists(s, {releaseId});
}

// The number of the release's approvers.
int dbgApproverCountInRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM APPROVERS WHERE RELEASEID=?1"};
    return dbCount(s, {releaseId});
}

// Cursor over the release's approvers (approverC1_open).
int dbgApproverGetForRelease(int mode, ApproverRecord *approverRecord, int releaseId) {
    static DbCursor approverC1 = {{APPROVERS_SELECT " WHERE RELEASEID=?1"}};
    return dbScan(approverC1, mode, tableApprovers, approverRecord, {releaseId});
}

// verify.cpp - the record unit of VERIFY: the insert, the deletes of an
// item's rows (all, the duplicate row of a user, the notReady ones), two
// traversals of an item's rows over the same query (each with its own
// cursor, so both may run at once), the read and tests by item and user,
// the updates of state, verifier and kind, and the restore program's move of
// every row in one state to another.
//
// Runs in the worker and the archive and restore programs inside the
// caller's transaction.  Every database error takes the fatal-error path.
// State and kind words are compared exactly, capitals included; only the
// insert cleans its texts.
#include "db.h"

// Add: the six columns; kind, state and dates cleaned; 0.
int dbgVerifyAdd(VerifyRecord *verifyRecord) { return dbAdd(tableVerify, verifyRecord); }

// Removes every row of the item; 0.
int dbgVerifyDelete(int defectId) {
    static DbStatement s = {"DELETE FROM VERIFY WHERE DEFECTID=?1"};
    return dbChange(s, {defectId});
}

// Cursor over the item's rows (open flag verifyC1_open).
int dbgVerifyGet(int mode, VerifyRecord *verifyRecord, int defectId) {
    static DbCursor verifyC1 = {{VERIFY_SELECT " WHERE DEFECTID=?1"}};
    return dbScan(verifyC1, mode, tableVerify, verifyRecord, {defectId});
}

// Get the row of the item and user: 0 read, 1 none (record untouched).
int dbgVerifyGetForUser(VerifyRecord *verifyRecord, int defectId, int userId) {
    static DbStatement s = {VERIFY_SELECT " WHERE DEFECTID=?1 AND USERID=?2"};
    return dbRead(s, tableVerify, verifyRecord, {defectId, userId});
}

// 1 when the item has any row, else 0.
int dbgVerifyExists(int defectId) {
    static DbStatement s = {"SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=?1"};
    return dbExists(s, {defectId});
}

// 1 when the item has a row for the user, else 0.
int dbgVerifyExistsForUser(int defectId, int userId) {
    static DbStatement s = {"SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=?1 AND USERID=?2"};
    return dbExists(s, {defectId, userId});
}

// 1 when a row of the item is not finished (not accept, reject or abstain),
// else 0.
int dbgVerifyExistsIncomplete(int defectId) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=?1 AND STATE NOT IN ('accept','reject','abstain')"};
    return dbExists(s, {defectId});
}

// Every row of the item to state, whatever its state; 0.
int dbgVerifyModifyState(int defectId, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE VERIFY SET LASTUPDATE=?2,STATE=?3 WHERE DEFECTID=?1"};
    return dbChange(s, {defectId, lastUpdate, state});
}

// The user's row of the item to state; 0.
int dbgVerifyModifyStateForUser(int defectId, int userId, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE VERIFY SET LASTUPDATE=?3,STATE=?4 WHERE DEFECTID=?1 AND USERID=?2"};
    return dbChange(s, {defectId, userId, lastUpdate, state});
}

// The user's row of the item handed to newUserId; 0.
int dbgVerifyAssign(int defectId, int userId, const char *lastUpdate, int newUserId) {
    static DbStatement s = {"UPDATE VERIFY SET LASTUPDATE=?3,USERID=?4 WHERE DEFECTID=?1 AND USERID=?2"};
    return dbChange(s, {defectId, userId, lastUpdate, newUserId});
}

// The kind of the user's row of the item; 0.
int dbgVerifyModifyType(int defectId, int userId, const char *lastUpdate, const char *type) {
    static DbStatement s = {"UPDATE VERIFY SET LASTUPDATE=?3,TYPE=?4 WHERE DEFECTID=?1 AND USERID=?2"};
    return dbChange(s, {defectId, userId, lastUpdate, type});
}

// Removes the user's row of the item when it is a duplicate row; 0.
int dbgVerifyDeleteDuplicate(int defectId, int userId) {
    static DbStatement s = {"DELETE FROM VERIFY WHERE DEFECTID=?1 AND USERID=?2 AND TYPE='duplicate'"};
    return dbChange(s, {defectId, userId});
}

// The same traversal as dbgVerifyGet on a cursor of its own (verifyC2_open).
int dbgVerifyGetList(int mode, VerifyRecord *verifyRecord, int defectId) {
    static DbCursor verifyC2 = {{VERIFY_SELECT " WHERE DEFECTID=?1"}};
    return dbScan(verifyC2, mode, tableVerify, verifyRecord, {defectId});
}

// Removes the item's notReady rows; 0.
int dbgVerifyDeleteNotReady(int defectId) {
    static DbStatement s = {"DELETE FROM VERIFY WHERE DEFECTID=?1 AND STATE='notReady'"};
    return dbChange(s, {defectId});
}

// 1 when a row of the item is ready, else 0.
int dbgVerifyExistsReady(int defectId) {
    static DbStatement s = {"SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=?1 AND STATE IN ('ready')"};
    return dbExists(s, {defectId});
}

// Every row of the table in state to newState, LASTUPDATE kept (the restore
// program); 0.
int dbgVerifyModifyStateToReady(const char *state, const char *newState) {
    static DbStatement s = {"UPDATE VERIFY SET STATE=?2 WHERE STATE=?1"};
    return dbChange(s, {state, newState});
}

// size.cpp - the record unit of SIZES: the insert, the deletes by item, by
// release and item and by key, the tests of the sizing transactions, of the
// component and release deletions and of the archive check, the read by
// key, the lists of an item's rows, the four keyed updates and the archive
// program's traversal.
//
// Runs in the worker and the archive program inside the caller's
// transaction.  Every database error takes the fatal-error path.  Only the
// insert cleans its texts; the updates store theirs exactly as given, so a
// sizing text keeps its quotes, '|', tabs and line ends.
#include "db.h"

// Add: the eight columns; dates, state and sizing cleaned; 0.
int dbgSizeAdd(SizeRecord *sizeRecord) { return dbAdd(tableSizes, sizeRecord); }

// Removes every row of the item; 0.
int dbgSizeDeleteAll(int defectId) {
    static DbStatement s = {"DELETE FROM SIZES WHERE DEFECTID=?1"};
    return dbChange(s, {defectId});
}

// Removes the item's rows of one release; 0.
int dbgSizeDeleteByRelDef(int releaseId, int defectId) {
    static DbStatement s = {"DELETE FROM SIZES WHERE RELEASEID=?1 AND DEFECTID=?2"};
    return dbChange(s, {releaseId, defectId});
}

// Removes the keyed row; 0.
int dbgSizeDelete(int defectId, int compId, int releaseId) {
    static DbStatement s = {"DELETE FROM SIZES WHERE DEFECTID=?1 AND COMPID=?2 AND RELEASEID=?3"};
    return dbChange(s, {defectId, compId, releaseId});
}

// 1 when the keyed row exists, else 0.
int dbgSizeExists(int defectId, int compId, int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM SIZES WHERE DEFECTID=?1 AND COMPID=?2 AND RELEASEID=?3"};
    return dbExists(s, {defectId, compId, releaseId});
}

// 1 when a row of the item is in state, else 0.
int dbgSizeExistsForState(int defectId, const char *state) {
    static DbStatement s = {"SELECT COUNT(*) FROM SIZES WHERE DEFECTID=?1 AND STATE=?2"};
    return dbExists(s, {defectId, state});
}

// 1 when a row of the component is still ready, else 0.
int dbgSizeExistsActiveForComp(int compId) {
    static DbStatement s = {"SELECT COUNT(*) FROM SIZES WHERE COMPID=?1 AND STATE IN ('ready')"};
    return dbExists(s, {compId});
}

// 1 when a row of the release is still ready, else 0.
int dbgSizeExistsActiveForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM SIZES WHERE RELEASEID=?1 AND STATE IN ('ready')"};
    return dbExists(s, {releaseId});
}

// Get by key: 0 read, 1 none (record untouched).
int dbgSizeGet(SizeRecord *sizeRecord, int defectId, int compId, int releaseId) {
    static DbStatement s = {SIZES_SELECT " WHERE DEFECTID=?1 AND COMPID=?2 AND RELEASEID=?3"};
    return dbRead(s, tableSizes, sizeRecord, {defectId, compId, releaseId});
}

// Every row of the item, one block per row: 0, or 1 when none.
int dbgSizeGetForDefect(List *list, int defectId) {
    static DbStatement s = {SIZES_SELECT " WHERE DEFECTID=?1"};
    return dbList(s, tableSizes, list, {defectId});
}

// The item's rows in state by release, then component: 0, or 1 when none.
int dbgSizeGetForState(List *list, int defectId, const char *state) {
    static DbStatement s = {SIZES_SELECT " WHERE DEFECTID=?1 AND STATE=?2 ORDER BY RELEASEID,COMPID"};
    return dbList(s, tableSizes, list, {defectId, state});
}

// The keyed row back to ready; sizing and user kept; 0.
int dbgSizeReset(int defectId, int compId, int releaseId, const char *lastUpdate) {
    static DbStatement s = {
        "UPDATE SIZES SET LASTUPDATE=?4,STATE='ready' WHERE DEFECTID=?1 AND COMPID=?2 AND RELEASEID=?3"};
    return dbChange(s, {defectId, compId, releaseId, lastUpdate});
}

// The keyed row to another user; 0.
int dbgSizeAssign(int defectId, int compId, int releaseId, const char *lastUpdate, int userId) {
    static DbStatement s = {
        "UPDATE SIZES SET LASTUPDATE=?4,USERID=?5 WHERE DEFECTID=?1 AND COMPID=?2 AND RELEASEID=?3"};
    return dbChange(s, {defectId, compId, releaseId, lastUpdate, userId});
}

// The keyed row accepted with its sizing, stored exactly as given; 0.
int dbgSizeAccept(int defectId, int compId, int releaseId, const char *lastUpdate, const char *sizing) {
    static DbStatement s = {"UPDATE SIZES SET LASTUPDATE=?4,SIZING=?5,STATE='accept' WHERE DEFECTID=?1 AND COMPID=?2 "
                            "AND RELEASEID=?3"};
    return dbChange(s, {defectId, compId, releaseId, lastUpdate, sizing});
}

// The keyed row rejected, its sizing emptied; 0.
int dbgSizeReject(int defectId, int compId, int releaseId, const char *lastUpdate) {
    static DbStatement s = {"UPDATE SIZES SET LASTUPDATE=?4,SIZING=NULL,STATE='reject' WHERE DEFECTID=?1 AND COMPID=?2 "
                            "AND RELEASEID=?3"};
    return dbChange(s, {defectId, compId, releaseId, lastUpdate});
}

// 1 when a row of the release is ready or notReady, else 0.
int dbgSizeExistsForReleaseInStates(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM SIZES WHERE RELEASEID=?1 AND STATE IN ('ready','notReady')"};
    return dbExists(s, {releaseId});
}

// 1 when a row of the release and item is accepted or rejected, else 0.
int dbgSizeExistsAcceptRejectForDefect(int releaseId, int defectId) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM SIZES WHERE RELEASEID=?1 AND DEFECTID=?2 AND STATE IN ('accept','reject')"};
    return dbExists(s, {releaseId, defectId});
}

// Cursor over the item's rows of one release (open flag sizeC1_open).
int dbgSizeGetSequenceForDefect(int mode, SizeRecord *sizeRecord, int releaseId, int defectId) {
    static DbCursor sizeC1 = {{SIZES_SELECT " WHERE RELEASEID=?1 AND DEFECTID=?2"}};
    return dbScan(sizeC1, mode, tableSizes, sizeRecord, {releaseId, defectId});
}

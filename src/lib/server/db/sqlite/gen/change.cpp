// change.cpp - the record unit of CHANGES: the add of a change, the tests
// for pending and recorded changes, the undo's delete, the level commit's
// stamp, the pending-change lists, the traversal of a track's changes (open
// flag changeC3.open), the list of a file's changes and the archive's
// delete of a track's changes.
//
// Pending: six statements keep only the changes that no level has built
// (LEVELID 0) and whose track is still in "approve", "fix" or "integrate";
// the track test is a sub-select of the same statement, so the test and the
// read or delete see one state of both tables.  A change whose track has
// moved on (or no longer exists) is history even while its LEVELID is 0.
//
// Runs in the worker (file, track, fix and level transactions) and the
// archive program, inside the caller's transaction.  Every database error
// takes the fatal-error path.  No operation refuses a duplicate: CHANGES has
// no key of its own.
#include "db.h"

// The condition of a pending change, behind the statement's other tests.
// LEVELID is 0 for every change not yet built, so the unary plus keeps the
// planner on the file's or the version's index instead of the level's.
#define PENDING " AND +LEVELID=0 AND TRACKID IN (SELECT ID FROM TRACKS WHERE STATE IN ('approve','fix','integrate'))"

// Add: the seven columns; the type cleaned; 0.
int dbgChangeAdd(ChangeRecord *changeRecord) { return dbAdd(tableChanges, changeRecord); }

// 1 when the file has a pending change other than a delta (create, delete,
// link, recreate, rename), else 0.
int dbgChangeExistsForFileIdAndStatus(int fileId) {
    static DbStatement s = {"SELECT COUNT(*) FROM CHANGES WHERE FILEID=?1 AND TYPE!='delta'" PENDING};
    return dbExists(s, {fileId});
}

// 1 when the file has a pending change of any type, else 0.
int dbgChangeExistsForFileId(int fileId) {
    static DbStatement s = {"SELECT COUNT(*) FROM CHANGES WHERE FILEID=?1" PENDING};
    return dbExists(s, {fileId});
}

// 1 when the track has any change, pending or built, else 0.
int dbgChangeExistsForTrack(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM CHANGES WHERE TRACKID=?1"};
    return dbExists(s, {trackId});
}

// 1 when any change of any track names the version, else 0.
int dbgChangeExistsForVersion(int versionId) {
    static DbStatement s = {"SELECT COUNT(*) FROM CHANGES WHERE VERSIONID=?1"};
    return dbExists(s, {versionId});
}

// Removes the pending changes of the type of the file's version, of every
// track (the undo checks the tracks first); 0.
int dbgChangeDelete(int fileId, int versionId, const char *type) {
    static DbStatement s = {"DELETE FROM CHANGES WHERE FILEID=?1 AND VERSIONID=?2 AND TYPE=?3" PENDING};
    return dbChange(s, {fileId, versionId, type});
}

// Stamps every change of the track with the level, whatever it held; 0.
int dbgChangeCommit(int trackId, int levelId) {
    static DbStatement s = {"UPDATE CHANGES SET LEVELID=?2 WHERE TRACKID=?1"};
    return dbChange(s, {trackId, levelId});
}

// The pending changes of the file's version recorded under the path, one
// block per row: 0, or 1 when none (the list as it was).
int dbgChangeGetNonBuiltForVersion(List *list, int fileId, int versionId, int pathId) {
    static DbStatement s = {CHANGES_SELECT " WHERE FILEID=?1 AND VERSIONID=?2 AND PATHID=?3" PENDING};
    return dbList(s, tableChanges, list, {fileId, versionId, pathId});
}

// The pending changes of the file's version other than deltas: 0, or 1 when
// none.
int dbgChangeGetNonBuiltNonDelta(List *list, int fileId, int versionId) {
    static DbStatement s = {CHANGES_SELECT " WHERE FILEID=?1 AND VERSIONID=?2 AND TYPE!='delta'" PENDING};
    return dbList(s, tableChanges, list, {fileId, versionId});
}

// 1 when the user has a pending change of the file's version, else 0.
int dbgChangeExistsForFileIdVersionIdAndUserId(int fileId, int versionId, int userId) {
    static DbStatement s = {"SELECT COUNT(*) FROM CHANGES WHERE FILEID=?1 AND VERSIONID=?2 AND USERID=?3" PENDING};
    return dbExists(s, {fileId, versionId, userId});
}

// Cursor over the track's changes by file id, then version id, both
// descending.
int dbgChangeGetListForTrack(int mode, ChangeRecord *changeRecord, int trackId) {
    static DbCursor changeC3 = {{CHANGES_SELECT " WHERE TRACKID=?1 ORDER BY FILEID DESC,VERSIONID DESC"}};
    return dbScan(changeC3, mode, tableChanges, changeRecord, {trackId});
}

// The file's changes by version id descending: 0, or 1 when none.
int dbgChangeGetListForFile(List *list, int fileId) {
    static DbStatement s = {CHANGES_SELECT " WHERE FILEID=?1 ORDER BY VERSIONID DESC"};
    return dbList(s, tableChanges, list, {fileId});
}

// Removes every change of the track, built or not (the archive program); 0.
int dbgChangeDeleteForTrack(int trackId) {
    static DbStatement s = {"DELETE FROM CHANGES WHERE TRACKID=?1"};
    return dbChange(s, {trackId});
}

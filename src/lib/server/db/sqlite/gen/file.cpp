// file.cpp - the record unit of FILES: the file rows of every release.
//
// A file linked into several releases has one row in each, all sharing its
// SOURCEID (one version-control archive); a release never holds two rows of
// one source (the schema's unique key on SOURCEID and RELEASEID refuses a
// second one, and the insert then takes the fatal-error path).  Each row
// holds path, version, add date and drop date twice: committed and pending
// (NU...).  Work done for tracks sets the pending values; the commit of a
// level or of a track copies them into the committed ones change by change;
// an undo puts the pending values back.  In a release without tracking the
// NonBind forms set both at once.
//
// Runs in the worker (file, track and level transactions), the daemon's
// start-up check and the archive program, inside the caller's transaction:
// nothing here commits.  dbgFileGetByIdLock takes the write lock of the
// family's database (a second locking reader waits for this transaction to
// end).  Every database error takes the fatal-error path; results are 0, 1
// or a count, never a message number.  Updates bind their texts unchanged
// (an empty text is NULL); only the add cleans them.  The statements name
// only the seventeen columns of FileRecord: the configurable-field values
// behind a file buffer are written and read by the core's configurable-field
// statements.
#include "db.h"

// ---------------------------------------------------------------------------
// Adds, deletes, tests and counts.

// Add: the seventeen columns from the record, its nine texts cleaned (empty
// ones stored as NULL); 0.  A second row of the record's source in its
// release is refused by the unique key (fatal-error path).
int dbgFileAdd(FileRecord *fileRecord) { return dbAdd(tableFiles, fileRecord); }

// Removes the row id (destroy, undo of a create or a link); 0.
int dbgFileDeleteById(int id) {
    static DbStatement s = {"DELETE FROM FILES WHERE ID=?1"};
    return dbChange(s, {id});
}

// Removes the release's row of the source (the archive program); 0.
int dbgFileDeleteBySourceIdAndReleaseId(int sourceId, int releaseId) {
    static DbStatement s = {"DELETE FROM FILES WHERE SOURCEID=?1 AND RELEASEID=?2"};
    return dbChange(s, {sourceId, releaseId});
}

// 1 when the release has a file whose deletion is not committed (a pending
// deletion still counts), else 0.
int dbgFileExistsForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE RELEASEID=?1 AND DROPDATE IS NULL"};
    return dbExists(s, {releaseId});
}

// 1 when the component owns a file whose deletion is not committed, else 0.
int dbgFileExistsInComp(int compId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE COMPID=?1 AND DROPDATE IS NULL"};
    return dbExists(s, {compId});
}

// 1 when some row has versionId as committed or nuVersionId as pending
// version (the undo passes one version twice), else 0.
int dbgFileExistsForVersion(int versionId, int nuVersionId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE (VERSIONID=?1 OR NUVERSIONID=?2)"};
    return dbExists(s, {versionId, nuVersionId});
}

// 1 when a row other than id stands at the pending version, else 0.
int dbgFileExistsForFileIdAndVersion(int nuVersionId, int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE NUVERSIONID=?1 AND ID!=?2"};
    return dbExists(s, {nuVersionId, id});
}

// 1 when a row of the release, deleted or not, has pathId as committed or
// nuPathId as pending path (the path is taken), else 0.  The unary plus
// keeps the planner off the release's index (every file of the release) and
// on the two path indexes (the few rows of a path in all releases).
int dbgFileExistsForPath(int releaseId, int pathId, int nuPathId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE +RELEASEID=?1 AND (PATHID=?2 OR NUPATHID=?3)"};
    return dbExists(s, {releaseId, pathId, nuPathId});
}

// 1 when the release has a row of the source, else 0.
int dbgFileExistsBySourceIdReleaseId(int sourceId, int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE SOURCEID=?1 AND RELEASEID=?2"};
    return dbExists(s, {sourceId, releaseId});
}

// The rows, neither dropped nor pending a drop, whose committed path is
// pathId.
int dbgFileCountByPathId(int pathId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE PATHID=?1 AND DROPDATE IS NULL AND NUDROPDATE IS NULL"};
    return dbCount(s, {pathId});
}

// The rows of the release that carry the base name, deleted ones included.
int dbgFileCountByNameAndRelease(int releaseId, const char *baseName) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE RELEASEID=?1 AND BASENAME=?2"};
    return dbCount(s, {releaseId, baseName});
}

// The rows of the source in every release.
int dbgFileCountBySourceId(int sourceId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE SOURCEID=?1"};
    return dbCount(s, {sourceId});
}

// The rows whose source id is above sourceId (the start-up check).
int dbgFileCountInvalidSourceId(int sourceId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE SOURCEID>?1"};
    return dbCount(s, {sourceId});
}

// The rows whose id is above id (the start-up check).
int dbgFileCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILES WHERE ID>?1"};
    return dbCount(s, {id});
}

// ---------------------------------------------------------------------------
// Single-row reads: 0 with the record filled, 1 when no row matches (the
// record untouched).  Two matching rows take the fatal-error path.

int dbgFileGetById(FileRecord *fileRecord, int id) {
    static DbStatement s = {FILES_SELECT " WHERE ID=?1"};
    return dbRead(s, tableFiles, fileRecord, {id});
}

// The read of a file about to change: the row stays locked until the
// caller's transaction ends.
int dbgFileGetByIdLock(FileRecord *fileRecord, int id) {
    static DbStatement s = {FILES_SELECT " WHERE ID=?1"};
    return dbReadLock(s, tableFiles, fileRecord, {id});
}

// The release's file under its pending path.
int dbgFileGetByPathAndRelease(FileRecord *fileRecord, int nuPathId, int releaseId) {
    static DbStatement s = {FILES_SELECT " WHERE NUPATHID=?1 AND RELEASEID=?2"};
    return dbRead(s, tableFiles, fileRecord, {nuPathId, releaseId});
}

// The release's row of the source.
int dbgFileGetBySourceIdAndRelease(FileRecord *fileRecord, int sourceId, int releaseId) {
    static DbStatement s = {FILES_SELECT " WHERE SOURCEID=?1 AND RELEASEID=?2"};
    return dbRead(s, tableFiles, fileRecord, {sourceId, releaseId});
}

// The release's row with the base name.  Two files of a release may share a
// base name under different paths, and such a read takes the fatal-error
// path: a caller that cannot rule it out counts first
// (dbgFileCountByNameAndRelease).
int dbgFileGetByNameAndRelease(FileRecord *fileRecord, int releaseId, const char *baseName) {
    static DbStatement s = {FILES_SELECT " WHERE RELEASEID=?1 AND BASENAME=?2"};
    return dbRead(s, tableFiles, fileRecord, {releaseId, baseName});
}

// ---------------------------------------------------------------------------
// List reads: one 32400-byte block per row (a FileRecord at its start, the
// configurable-field values zero) appended to the caller's list, in the
// database's order; 0, or 1 when no row was found (the list as it was).

// Every row at the pending version, dropped ones and the file's own included.
int dbgFileGetCommon(List *list, int nuVersionId) {
    static DbStatement s = {FILES_SELECT " WHERE NUVERSIONID=?1"};
    return dbList(s, tableFiles, list, {nuVersionId});
}

// The rows at the pending version that are neither dropped nor pending a drop.
int dbgFileGetCommonNonDropped(List *list, int nuVersionId) {
    static DbStatement s = {FILES_SELECT " WHERE NUVERSIONID=?1 AND DROPDATE IS NULL AND NUDROPDATE IS NULL"};
    return dbList(s, tableFiles, list, {nuVersionId});
}

// The release's rows with the base name that are neither dropped nor pending
// a drop.
int dbgFilesGetByBaseName(List *list, const char *baseName, int releaseId) {
    static DbStatement s = {FILES_SELECT
                            " WHERE BASENAME=?1 AND RELEASEID=?2 AND DROPDATE IS NULL AND NUDROPDATE IS NULL"};
    return dbList(s, tableFiles, list, {baseName, releaseId});
}

// Every row of the release.
int dbgFileGetListForRelease(List *list, int releaseId) {
    static DbStatement s = {FILES_SELECT " WHERE RELEASEID=?1"};
    return dbList(s, tableFiles, list, {releaseId});
}

// ---------------------------------------------------------------------------
// Pending and committed values.  Every one is an Update of the row id: the
// bind positions follow the function's arguments, the key is ?1, and each
// returns 0 whether or not the row exists.  ID, SOURCEID and RELEASEID are
// never changed.

// A new pending version (check-in with tracking, undo of a delta).
int dbgFileUpdateVersion(int id, const char *lastUpdate, int nuVersionId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,NUVERSIONID=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, nuVersionId});
}

// Both versions at once (check-in and its undo without tracking).
int dbgFileUpdateVersionNonBind(int id, const char *lastUpdate, int versionId, int nuVersionId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,VERSIONID=?3,NUVERSIONID=?4 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, versionId, nuVersionId});
}

// A link into a release that already has a row of the source: type, base
// name, pending path and pending version of the linked file.
int dbgFileLinkExisting(int id, const char *lastUpdate, const char *type, const char *baseName, int nuPathId,
                        int nuVersionId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,TYPE=?3,BASENAME=?4,NUPATHID=?5,NUVERSIONID=?6 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, type, baseName, nuPathId, nuVersionId});
}

// The same link without tracking: both paths and both versions.
int dbgFileLinkExistingNonBind(int id, const char *lastUpdate, const char *type, const char *baseName, int nuPathId,
                               int pathId, int nuVersionId, int versionId) {
    static DbStatement s = {
        "UPDATE FILES SET LASTUPDATE=?2,TYPE=?3,BASENAME=?4,NUPATHID=?5,PATHID=?6,NUVERSIONID=?7,VERSIONID=?8"
        " WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, type, baseName, nuPathId, pathId, nuVersionId, versionId});
}

// Undo of such a link: the row's own committed path and version (and the
// base name of that path) become pending again.
int dbgFileUndoLinkExisting(int id, const char *lastUpdate, const char *baseName, int nuPathId, int nuVersionId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,BASENAME=?3,NUPATHID=?4,NUVERSIONID=?5 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, baseName, nuPathId, nuVersionId});
}

// A pending deletion.
int dbgFileDrop(int id, const char *lastUpdate, const char *nuDropDate) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,NUDROPDATE=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, nuDropDate});
}

// A deletion without tracking: both drop dates.
int dbgFileDropNonBind(int id, const char *lastUpdate, const char *nuDropDate, const char *dropDate) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,NUDROPDATE=?3,DROPDATE=?4 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, nuDropDate, dropDate});
}

// Undo of a pending deletion.
int dbgFileUndoDrop(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,NUDROPDATE=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// Re-creation of a deleted file with tracking: the row waits for commit again
// (no drop dates, no committed add date, committed version the number 0).
int dbgFileRecreate(int id, const char *lastUpdate, const char *nuAddDate) {
    static DbStatement s = {
        "UPDATE FILES SET LASTUPDATE=?2,NUADDDATE=?3,DROPDATE=NULL,NUDROPDATE=NULL,ADDDATE=NULL,VERSIONID=0 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, nuAddDate});
}

// Re-creation without tracking: both add dates, no drop dates; the versions
// stay as they were.
int dbgFileRecreateNonBind(int id, const char *lastUpdate, const char *nuAddDate, const char *addDate) {
    static DbStatement s = {
        "UPDATE FILES SET LASTUPDATE=?2,NUADDDATE=?3,ADDDATE=?4,DROPDATE=NULL,NUDROPDATE=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, nuAddDate, addDate});
}

// Undo of a re-creation: the row is deleted again on both drop dates.
int dbgFileUndoRecreate(int id, const char *lastUpdate, const char *nuDropDate, const char *dropDate) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,NUDROPDATE=?3,DROPDATE=?4 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, nuDropDate, dropDate});
}

// A pending rename: the new pending path and its base name.
int dbgFileRename(int id, const char *lastUpdate, const char *baseName, int nuPathId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,BASENAME=?3,NUPATHID=?4 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, baseName, nuPathId});
}

// A rename without tracking: both paths.
int dbgFileRenameNonBind(int id, const char *lastUpdate, const char *baseName, int nuPathId, int pathId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,BASENAME=?3,NUPATHID=?4,PATHID=?5 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, baseName, nuPathId, pathId});
}

// Undo of a rename: the pending path becomes the row's own committed path
// again; the caller gives that path's base name.
int dbgFileUndoRename(int id, const char *lastUpdate, const char *baseName) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,BASENAME=?3,NUPATHID=PATHID WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, baseName});
}

// The first step of committing a change: its version becomes the committed
// version, at the commit time.
int dbgFileCommit(int id, const char *lastUpdate, int versionId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,VERSIONID=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, versionId});
}

// The second step by the change's type; these leave LASTUPDATE alone.
// "create": the pending add date is committed.
int dbgFileCommitCreate(int id) {
    static DbStatement s = {"UPDATE FILES SET ADDDATE=NUADDDATE WHERE ID=?1"};
    return dbChange(s, {id});
}

// "link": add date and path.
int dbgFileCommitLink(int id) {
    static DbStatement s = {"UPDATE FILES SET ADDDATE=NUADDDATE,PATHID=NUPATHID WHERE ID=?1"};
    return dbChange(s, {id});
}

// "rename": the path.
int dbgFileCommitRename(int id) {
    static DbStatement s = {"UPDATE FILES SET PATHID=NUPATHID WHERE ID=?1"};
    return dbChange(s, {id});
}

// "delete": the drop date.
int dbgFileCommitDelete(int id) {
    static DbStatement s = {"UPDATE FILES SET DROPDATE=NUDROPDATE WHERE ID=?1"};
    return dbChange(s, {id});
}

// "recreate": no drop dates, the pending add date committed.
int dbgFileCommitRecreate(int id) {
    static DbStatement s = {"UPDATE FILES SET DROPDATE=NULL,NUDROPDATE=NULL,ADDDATE=NUADDDATE WHERE ID=?1"};
    return dbChange(s, {id});
}

// ---------------------------------------------------------------------------
// Mode, component, type and the check-out holder's login.

int dbgFileUpdateMode(int id, const char *lastUpdate, const char *fmode) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,FMODE=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, fmode});
}

// The file moves to the component compId.
int dbgFileMove(int id, const char *lastUpdate, int compId) {
    static DbStatement s = {"UPDATE FILES SET LASTUPDATE=?2,COMPID=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, compId});
}

// The file type word; LASTUPDATE stays.
int dbgFileUpdateType(int id, const char *type) {
    static DbStatement s = {"UPDATE FILES SET TYPE=?2 WHERE ID=?1"};
    return dbChange(s, {id, type});
}

// The login of the check-out's holder (an empty login stores NULL).
int dbgFileLockUserLoginAdd(int id, const char *userLogin) {
    static DbStatement s = {"UPDATE FILES SET USERLOGIN=?2 WHERE ID=?1"};
    return dbChange(s, {id, userLogin});
}

int dbgFileLockUserLoginDelete(int id) {
    static DbStatement s = {"UPDATE FILES SET USERLOGIN=NULL WHERE ID=?1"};
    return dbChange(s, {id});
}

// A user's new login on every row, of every release, that holds the old one.
int dbgFileLockUserLoginModify(const char *userLogin, const char *newUserLogin) {
    static DbStatement s = {"UPDATE FILES SET USERLOGIN=?2 WHERE USERLOGIN=?1"};
    return dbChange(s, {userLogin, newUserLogin});
}

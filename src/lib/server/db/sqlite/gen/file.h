// file.h - the record unit of FILES (FileRecord): one row per file of each
// release, with its committed values (PATHID, VERSIONID, ADDDATE, DROPDATE)
// and its pending values (NUPATHID, NUVERSIONID, NUADDDATE, NUDROPDATE).
// The adds, reads, tests, counts and deletes come first; then every UPDATE
// of the table: staging a change in the pending values, the variants that
// set both values at once in a release without tracking (NonBind), the
// commits that copy pending values into committed ones, the undos, and the
// changes of mode, component, type and check-out holder.
#pragma once

struct FileRecord;
struct List;

int dbgFileAdd(FileRecord *fileRecord);
int dbgFileDeleteById(int id);
int dbgFileDeleteBySourceIdAndReleaseId(int sourceId, int releaseId);
int dbgFileExistsForRelease(int releaseId);
int dbgFileExistsInComp(int compId);
int dbgFileExistsForVersion(int versionId, int nuVersionId);
int dbgFileExistsForFileIdAndVersion(int nuVersionId, int id);
int dbgFileExistsForPath(int releaseId, int pathId, int nuPathId);
int dbgFileExistsBySourceIdReleaseId(int sourceId, int releaseId);
int dbgFileCountByPathId(int pathId);
int dbgFileCountByNameAndRelease(int releaseId, const char *baseName);
int dbgFileCountBySourceId(int sourceId);
int dbgFileCountInvalidSourceId(int sourceId);
int dbgFileCountInvalidId(int id);
int dbgFileGetById(FileRecord *fileRecord, int id);
int dbgFileGetByIdLock(FileRecord *fileRecord, int id);
int dbgFileGetByPathAndRelease(FileRecord *fileRecord, int nuPathId, int releaseId);
int dbgFileGetBySourceIdAndRelease(FileRecord *fileRecord, int sourceId, int releaseId);
int dbgFileGetByNameAndRelease(FileRecord *fileRecord, int releaseId, const char *baseName);
int dbgFileGetCommon(List *list, int nuVersionId);
int dbgFileGetCommonNonDropped(List *list, int nuVersionId);
int dbgFilesGetByBaseName(List *list, const char *baseName, int releaseId);
int dbgFileGetListForRelease(List *list, int releaseId);

// Pending and committed values.
int dbgFileUpdateVersion(int id, const char *lastUpdate, int nuVersionId);
int dbgFileUpdateVersionNonBind(int id, const char *lastUpdate, int versionId, int nuVersionId);
int dbgFileLinkExisting(int id, const char *lastUpdate, const char *type, const char *baseName, int nuPathId,
                        int nuVersionId);
int dbgFileLinkExistingNonBind(int id, const char *lastUpdate, const char *type, const char *baseName, int nuPathId,
                               int pathId, int nuVersionId, int versionId);
int dbgFileUndoLinkExisting(int id, const char *lastUpdate, const char *baseName, int nuPathId, int nuVersionId);
int dbgFileDrop(int id, const char *lastUpdate, const char *nuDropDate);
int dbgFileDropNonBind(int id, const char *lastUpdate, const char *nuDropDate, const char *dropDate);
int dbgFileUndoDrop(int id, const char *lastUpdate);
int dbgFileRecreate(int id, const char *lastUpdate, const char *nuAddDate);
int dbgFileRecreateNonBind(int id, const char *lastUpdate, const char *nuAddDate, const char *addDate);
int dbgFileUndoRecreate(int id, const char *lastUpdate, const char *nuDropDate, const char *dropDate);
int dbgFileRename(int id, const char *lastUpdate, const char *baseName, int nuPathId);
int dbgFileRenameNonBind(int id, const char *lastUpdate, const char *baseName, int nuPathId, int pathId);
int dbgFileUndoRename(int id, const char *lastUpdate, const char *baseName);
int dbgFileCommit(int id, const char *lastUpdate, int versionId);
int dbgFileCommitCreate(int id);
int dbgFileCommitLink(int id);
int dbgFileCommitRename(int id);
int dbgFileCommitDelete(int id);
int dbgFileCommitRecreate(int id);
int dbgFileUpdateMode(int id, const char *lastUpdate, const char *fmode);
int dbgFileMove(int id, const char *lastUpdate, int compId);
int dbgFileUpdateType(int id, const char *type);
int dbgFileLockUserLoginAdd(int id, const char *userLogin);
int dbgFileLockUserLoginDelete(int id);
int dbgFileLockUserLoginModify(const char *userLogin, const char *newUserLogin);

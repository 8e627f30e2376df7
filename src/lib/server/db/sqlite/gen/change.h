// change.h - the record unit of CHANGES (ChangeRecord): one row for each
// time a track created, changed (delta), deleted, re-created, renamed or
// linked a file.  A change is pending while its LEVELID is 0 and its track
// is in "approve", "fix" or "integrate".
#pragma once

struct ChangeRecord;
struct List;

int dbgChangeAdd(ChangeRecord *changeRecord);
int dbgChangeExistsForFileIdAndStatus(int fileId);
int dbgChangeExistsForFileId(int fileId);
int dbgChangeExistsForTrack(int trackId);
int dbgChangeExistsForVersion(int versionId);
int dbgChangeDelete(int fileId, int versionId, const char *type);
int dbgChangeCommit(int trackId, int levelId);
int dbgChangeGetNonBuiltForVersion(List *list, int fileId, int versionId, int pathId);
int dbgChangeGetNonBuiltNonDelta(List *list, int fileId, int versionId);
int dbgChangeExistsForFileIdVersionIdAndUserId(int fileId, int versionId, int userId);
int dbgChangeGetListForTrack(int mode, ChangeRecord *changeRecord, int trackId);
int dbgChangeGetListForFile(List *list, int fileId);
int dbgChangeDeleteForTrack(int trackId);

// filesout.h - the record unit of FILESOUT (FilesOutRecord): one row per
// checked-out file, with the version checked out, the holder, the date and
// the SID that the check-in will give the new version.
#pragma once

struct FilesOutRecord;

int dbgFilesoutAdd(FilesOutRecord *filesOutRecord);
int dbgFilesoutDelete(int fileId);
int dbgFilesoutGet(FilesOutRecord *filesOutRecord, int fileId);
int dbgFilesoutGetByVersion(int versionId);
int dbgFilesoutExists(int fileId, int versionId);
int dbgFilesoutGetAll(int mode, FilesOutRecord *filesOutRecord);

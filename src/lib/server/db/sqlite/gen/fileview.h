// fileview.h - the record unit of FILEVIEW (FileViewRecord): each file row
// with its component's name, the SIDs of its committed and pending versions,
// the names of its committed and pending paths and its release's name.
#pragma once

struct FileViewRecord;
struct List;

int dbgFileviewGetById(FileViewRecord *fileViewRecord, int id);
int dbgFileviewExists(int releaseId, int nuPathId);
int dbgFileviewGetOtherCommon(List *list, int nuVersionId, int id);
int dbgFileviewGetOtherCommonSequentially(int mode, FileViewRecord *fileViewRecord, int nuVersionId, int id);
int dbgFileviewGetByRelease(int mode, FileViewRecord *fileViewRecord, int releaseId);
int dbgFileviewExtractSinceDate(List *list, int releaseId, const char *date);
int dbgFileviewExtractCommitted(List *list, int releaseId);
int dbgFileviewExtractAll(List *list, int releaseId);
int dbgFileviewGetAllByRelease(int mode, FileViewRecord *fileViewRecord, int releaseId);
int dbgFileviewGetPathCollision(FileViewRecord *fileViewRecord, int releaseId, int id, const char *path);

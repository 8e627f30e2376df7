// version.h - the record unit of VERSIONS (VersionRecord): one row per
// version of a file source, with its predecessor, maker, remarks (up to
// 31999 characters, stored as given), date, SID and size.
#pragma once

struct VersionRecord;

int dbgVersionAdd(VersionRecord *versionRecord);
int dbgVersionDeleteById(int id);
int dbgVersionGetById(VersionRecord *versionRecord, int id);
int dbgVersionGetBySid(VersionRecord *versionRecord, int sourceId, const char *SID);
int dbgVersionExistsPreviousId(int previousId);
int dbgVersionDeleteBySourceId(int sourceId);
int dbgVersionResetPreviousId(int previousId);
int dbgVersionCountAll(int id);
int dbgVersionCleanUp();
int dbgVersionCountInvalidId(int id);

// release.h - the record unit of RELEASES (ReleaseRecord): the releases of
// the family.  A release is deleted by setting DROPDATE and re-created by
// clearing it; every read returns deleted releases too, and only the
// archive program removes a row.
#pragma once

struct ReleaseRecord;

int dbgReleaseAdd(ReleaseRecord *releaseRecord);
int dbgReleaseDrop(int id, const char *dropDate);
int dbgReleaseUndrop(int id);
int dbgReleaseGetByName(ReleaseRecord *releaseRecord, const char *name);
int dbgReleaseExists(const char *name);
int dbgReleaseExistsForComp(int compId);
int dbgReleaseGetById(ReleaseRecord *releaseRecord, int id);
int dbgReleaseModify(ReleaseRecord *releaseRecord, int id);
int dbgReleaseDeleteById(int id);
int dbgReleaseCountInvalidId(int id);

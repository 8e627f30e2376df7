// releaseview.h - the record unit of RELEASEVIEW (ReleaseViewRecord): a
// release with its component's name and its owner's login, name and area.
#pragma once

struct ReleaseViewRecord;

int dbgReleaseviewGetByName(ReleaseViewRecord *releaseViewRecord, const char *name);
int dbgReleaseviewGetById(ReleaseViewRecord *releaseViewRecord, int id);

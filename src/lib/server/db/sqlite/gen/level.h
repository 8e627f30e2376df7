// level.h - the record unit of LEVELS (LevelRecord): the named sets of
// tracks of a release that are committed as one.  The pair (name,
// releaseId) names a level and is taken in that order; the updates take the
// level's id first.
#pragma once

struct LevelRecord;

int dbgLevelAdd(LevelRecord *levelRecord);
int dbgLevelDelete(int id);
int dbgLevelGet(LevelRecord *levelRecord, const char *name, int releaseId);
int dbgLevelGetLock(LevelRecord *levelRecord, const char *name, int releaseId);
int dbgLevelExists(const char *name, int releaseId);
int dbgLevelAssign(int id, const char *lastUpdate, int userId);
int dbgLevelCommit(int id, const char *commitDate);
int dbgLevelSetState(int id, const char *lastUpdate, const char *state);
int dbgLevelSetName(int id, const char *lastUpdate, const char *name);
int dbgLevelSetType(int id, const char *lastUpdate, const char *type);
int dbgLevelExistsForRelease(int releaseId);
int dbgLevelNotCompletedExistsForRelease(int releaseId);
int dbgLevelGetByRelAndDate(int mode, LevelRecord *levelRecord, int releaseId, const char *commitDate);
int dbgLevelGetByRel(int mode, LevelRecord *levelRecord, int releaseId);
int dbgLevelCommittedGetByRel(int mode, LevelRecord *levelRecord, int releaseId);
int dbgLevelGetById(LevelRecord *levelRecord, int id);
int dbgLevelCommittedCountByRel(int releaseId);
int dbgLevelCountInvalidId(int id);

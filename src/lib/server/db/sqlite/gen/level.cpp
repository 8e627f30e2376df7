// level.cpp - the record unit of LEVELS: add and delete, the reads by name
// and release (one of them with the row lock) and by id, the existence
// tests, the changes of owner, state, name and type, the commit date, the
// three traversals of a release's levels (all, committed before a date, and
// committed in the order of their commit dates; each with its own cursor),
// the count of committed levels and the id range check of the daemon's
// start-up.
//
// Runs in the worker, the start-up check and the archive program, inside
// the caller's transaction (nothing here commits).  dbgLevelGetLock and
// every write wait for the family's write lock, which then lasts until the
// caller commits or rolls back.  Every database error takes the fatal-error
// path.  A level is committed exactly when COMMITDATE is not NULL; commit
// dates compare and sort as texts.
#include "db.h"

// Add: the ten columns from the record; texts cleaned; an empty commit date
// is stored as NULL; 0.
int dbgLevelAdd(LevelRecord *levelRecord) { return dbAdd(tableLevels, levelRecord); }

// Removes the level's row; 0.
int dbgLevelDelete(int id) {
    static DbStatement s = {"DELETE FROM LEVELS WHERE ID=?1"};
    return dbChange(s, {id});
}

// Get the release's level of that name: 0 read, 1 none (record untouched).
int dbgLevelGet(LevelRecord *levelRecord, const char *name, int releaseId) {
    static DbStatement s = {LEVELS_SELECT " WHERE NAME=?1 AND RELEASEID=?2"};
    return dbRead(s, tableLevels, levelRecord, {name, releaseId});
}

// As dbgLevelGet, holding the row until the transaction ends: 0 read, 1 none.
int dbgLevelGetLock(LevelRecord *levelRecord, const char *name, int releaseId) {
    static DbStatement s = {LEVELS_SELECT " WHERE NAME=?1 AND RELEASEID=?2"};
    return dbReadLock(s, tableLevels, levelRecord, {name, releaseId});
}

// 1 when the release has a level of that name, else 0.
int dbgLevelExists(const char *name, int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM LEVELS WHERE NAME=?1 AND RELEASEID=?2"};
    return dbExists(s, {name, releaseId});
}

// Gives the level the owner userId; 0.
int dbgLevelAssign(int id, const char *lastUpdate, int userId) {
    static DbStatement s = {"UPDATE LEVELS SET LASTUPDATE=?2,USERID=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, userId});
}

// Sets the commit date alone (LASTUPDATE stays); 0.
int dbgLevelCommit(int id, const char *commitDate) {
    static DbStatement s = {"UPDATE LEVELS SET COMMITDATE=?2 WHERE ID=?1"};
    return dbChange(s, {id, commitDate});
}

// Writes the level's state word; 0.
int dbgLevelSetState(int id, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE LEVELS SET LASTUPDATE=?2,STATE=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, state});
}

// Renames the level; 0.
int dbgLevelSetName(int id, const char *lastUpdate, const char *name) {
    static DbStatement s = {"UPDATE LEVELS SET LASTUPDATE=?2,NAME=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, name});
}

// Writes the level's type; 0.
int dbgLevelSetType(int id, const char *lastUpdate, const char *type) {
    static DbStatement s = {"UPDATE LEVELS SET LASTUPDATE=?2,TYPE=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, type});
}

// 1 when the release has a level that is not committed, whatever its state.
int dbgLevelExistsForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM LEVELS WHERE RELEASEID=?1 AND COMMITDATE IS NULL"};
    return dbExists(s, {releaseId});
}

// 1 when the release has a level in "integrate" or "commit".
int dbgLevelNotCompletedExistsForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM LEVELS WHERE RELEASEID=?1 AND STATE IN ('integrate','commit')"};
    return dbExists(s, {releaseId});
}

// Cursor over the release's levels committed strictly before commitDate
// (levelC1_open); a level committed at commitDate itself is left out.
int dbgLevelGetByRelAndDate(int mode, LevelRecord *levelRecord, int releaseId, const char *commitDate) {
    static DbCursor levelC1 = {{LEVELS_SELECT " WHERE RELEASEID=?1 AND COMMITDATE<?2"}};
    return dbScan(levelC1, mode, tableLevels, levelRecord, {releaseId, commitDate});
}

// Cursor over every level of the release (levelC2_open).
int dbgLevelGetByRel(int mode, LevelRecord *levelRecord, int releaseId) {
    static DbCursor levelC2 = {{LEVELS_SELECT " WHERE RELEASEID=?1"}};
    return dbScan(levelC2, mode, tableLevels, levelRecord, {releaseId});
}

// Cursor over the release's committed levels, earliest commit date first
// (levelC3_open).
int dbgLevelCommittedGetByRel(int mode, LevelRecord *levelRecord, int releaseId) {
    static DbCursor levelC3 = {
        {LEVELS_SELECT " WHERE RELEASEID=?1 AND COMMITDATE IS NOT NULL ORDER BY COMMITDATE ASC"}};
    return dbScan(levelC3, mode, tableLevels, levelRecord, {releaseId});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgLevelGetById(LevelRecord *levelRecord, int id) {
    static DbStatement s = {LEVELS_SELECT " WHERE ID=?1"};
    return dbRead(s, tableLevels, levelRecord, {id});
}

// The number of the release's committed levels.
int dbgLevelCommittedCountByRel(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM LEVELS WHERE RELEASEID=?1 AND COMMITDATE IS NOT NULL"};
    return dbCount(s, {releaseId});
}

// The number of levels whose id is above id.
int dbgLevelCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM LEVELS WHERE ID>?1"};
    return dbCount(s, {id});
}

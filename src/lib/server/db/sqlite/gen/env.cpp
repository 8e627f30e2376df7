// env.cpp - the record unit of ENVIRONMENTS: add, the deletes of one
// environment and of a release's whole list, a release's environments as a
// list (despite its name) and as a traversal (separate cursors), the
// existence tests and the count, and the change of an environment's tester.
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path; so does a second
// environment of the same name in a release, which the schema's unique key
// refuses.
#include "db.h"

// Add: the three columns from the record; the name cleaned; 0.
int dbgEnvAdd(EnvRecord *envRecord) { return dbAdd(tableEnvironments, envRecord); }

// Removes the environment from the release's list; 0.
int dbgEnvDelete(int releaseId, const char *name) {
    static DbStatement s = {"DELETE FROM ENVIRONMENTS WHERE RELEASEID=?1 AND NAME=?2"};
    return dbChange(s, {releaseId, name});
}

// The release's environments, one block per row: 0, or 1 when none (list
// unchanged).
int dbgEnvGet(List *list, int releaseId) {
    static DbStatement s = {ENVIRONMENTS_SELECT " WHERE RELEASEID=?1"};
    return dbList(s, tableEnvironments, list, {releaseId});
}

// Deletes the release's whole environment list; 0.
int dbgEnvDeleteForRelease(int releaseId) {
    static DbStatement s = {"DELETE FROM ENVIRONMENTS WHERE RELEASEID=?1"};
    return dbChange(s, {releaseId});
}

// 1 when the release has an environment of that name, else 0.
int dbgEnvExists(int releaseId, const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM ENVIRONMENTS WHERE RELEASEID=?1 AND NAME=?2"};
    return dbExists(s, {releaseId, name});
}

// 1 when the release has an environment.
int dbgAnyEnvExists(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM ENVIRONMENTS WHERE RELEASEID=?1"};
    return dbExists(s, {releaseId});
}

// Gives the environment the tester userId; 0.
int dbgEnvModify(int releaseId, const char *name, int userId) {
    static DbStatement s = {"UPDATE ENVIRONMENTS SET USERID=?3 WHERE RELEASEID=?1 AND NAME=?2"};
    return dbChange(s, {releaseId, name, userId});
}

// The number of the release's environments.
int dbgEnvCountInRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM ENVIRONMENTS WHERE RELEASEID=?1"};
    return dbCount(s, {releaseId});
}

// Cursor over the release's environments (envC2_open).
int dbgEnvGetAllForRelease(int mode, EnvRecord *envRecord, int releaseId) {
    static DbCursor envC2 = {{ENVIRONMENTS_SELECT " WHERE RELEASEID=?1"}};
    return dbScan(envC2, mode, tableEnvironments, envRecord, {releaseId});
}

// version.cpp - the record unit of VERSIONS: add, reads by id and by source
// and SID, the test for successors, deletes by id and by source, the reset
// of predecessors, the counts, the clean-up of unreachable versions and the
// id range check of the daemon's start-up.
//
// Runs in the worker (file creation, check-in, undo, link), the start-up
// check and the archive and restore programs, inside the caller's
// transaction.  Every database error takes the fatal-error path.  A version
// row is never changed but for its PREVIOUSID.  The pair of SOURCEID and SID
// names one version (a unique key of the schema).  The clean-up relies on
// the indexes on CHANGES.VERSIONID and on FILES.SOURCEID (the unique key of
// source and release) so that each version costs two index probes.
#include "db.h"

// Add: the eleven columns; the date and the SID cleaned, the remarks stored
// exactly as given; 0.
int dbgVersionAdd(VersionRecord *versionRecord) { return dbAdd(tableVersions, versionRecord); }

// Removes the version id; 0.
int dbgVersionDeleteById(int id) {
    static DbStatement s = {"DELETE FROM VERSIONS WHERE ID=?1"};
    return dbChange(s, {id});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgVersionGetById(VersionRecord *versionRecord, int id) {
    static DbStatement s = {VERSIONS_SELECT " WHERE ID=?1"};
    return dbRead(s, tableVersions, versionRecord, {id});
}

// Get the source's version SID (bound unchanged): 0 read, 1 none.
int dbgVersionGetBySid(VersionRecord *versionRecord, int sourceId, const char *SID) {
    static DbStatement s = {VERSIONS_SELECT " WHERE SOURCEID=?1 AND SID=?2"};
    return dbRead(s, tableVersions, versionRecord, {sourceId, SID});
}

// 1 when some version was made from previousId, else 0.
int dbgVersionExistsPreviousId(int previousId) {
    static DbStatement s = {"SELECT COUNT(*) FROM VERSIONS WHERE PREVIOUSID=?1"};
    return dbExists(s, {previousId});
}

// Removes every version of the source (the archive of a release); 0.
int dbgVersionDeleteBySourceId(int sourceId) {
    static DbStatement s = {"DELETE FROM VERSIONS WHERE SOURCEID=?1"};
    return dbChange(s, {sourceId});
}

// The versions made from previousId, of any source, become first versions;
// 0.
int dbgVersionResetPreviousId(int previousId) {
    static DbStatement s = {"UPDATE VERSIONS SET PREVIOUSID=0 WHERE PREVIOUSID=?1"};
    return dbChange(s, {previousId});
}

// The versions whose id is at least id (0 counts every row).
int dbgVersionCountAll(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM VERSIONS WHERE ID>=?1"};
    return dbCount(s, {id});
}

// Removes, in one statement, every version other than ID 0 that no change
// names and whose source no file row has; 0.
int dbgVersionCleanUp() {
    static DbStatement s = {
        "DELETE FROM VERSIONS WHERE NOT EXISTS (SELECT VERSIONID FROM CHANGES WHERE VERSIONS.ID=CHANGES.VERSIONID)"
        " AND NOT EXISTS (SELECT SOURCEID FROM FILES WHERE VERSIONS.SOURCEID=FILES.SOURCEID) AND ID!=0"};
    return dbChange(s, {});
}

// The versions whose id is above id (the start-up check).
int dbgVersionCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM VERSIONS WHERE ID>?1"};
    return dbCount(s, {id});
}

// release.cpp - the record unit of RELEASES: add, drop and undrop, the
// reads by name and by id, the existence tests by name (dropped releases
// included) and by managing component (active releases only), the change
// of the descriptive columns, the archive program's delete and the id range
// check of the daemon's start-up.
//
// Runs in the worker, the start-up check and the archive program, inside
// the caller's transaction (nothing here commits); a write waits for the
// family's write lock.  Every database error takes the fatal-error path.
#include "db.h"

// Add: the sixteen columns from the record; texts cleaned; 0.
int dbgReleaseAdd(ReleaseRecord *releaseRecord) { return dbAdd(tableReleases, releaseRecord); }

// Marks the release deleted on dropDate; 0.
int dbgReleaseDrop(int id, const char *dropDate) {
    static DbStatement s = {"UPDATE RELEASES SET DROPDATE=?2 WHERE ID=?1"};
    return dbChange(s, {id, dropDate});
}

// Makes the release active again (DROPDATE back to NULL); 0.
int dbgReleaseUndrop(int id) {
    static DbStatement s = {"UPDATE RELEASES SET DROPDATE=NULL WHERE ID=?1"};
    return dbChange(s, {id});
}

// Get by name, dropped releases included: 0 read, 1 none (record untouched).
int dbgReleaseGetByName(ReleaseRecord *releaseRecord, const char *name) {
    static DbStatement s = {RELEASES_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableReleases, releaseRecord, {name});
}

// 1 when a release, active or dropped, has the name, else 0.
int dbgReleaseExists(const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM RELEASES WHERE NAME=?1"};
    return dbExists(s, {name});
}

// 1 when an active release is managed by the component, else 0.
int dbgReleaseExistsForComp(int compId) {
    static DbStatement s = {"SELECT COUNT(*) FROM RELEASES WHERE COMPID=?1 AND DROPDATE IS NULL"};
    return dbExists(s, {compId});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgReleaseGetById(ReleaseRecord *releaseRecord, int id) {
    static DbStatement s = {RELEASES_SELECT " WHERE ID=?1"};
    return dbRead(s, tableReleases, releaseRecord, {id});
}

// Writes the record's lastUpdate, name, compId, userId, description and
// binding into the release id (the argument, not the record's id); texts
// unchanged; 0.
int dbgReleaseModify(ReleaseRecord *releaseRecord, int id) {
    static DbStatement s = {
        "UPDATE RELEASES SET LASTUPDATE=?1,NAME=?2,COMPID=?3,USERID=?4,DESCRIPTION=?5,BINDING=?6 WHERE ID=?7"};
    const ReleaseRecord &r = *releaseRecord;
    return dbChange(s, {r.lastUpdate, r.name, r.compId, r.userId, r.description, r.binding, id});
}

// Removes the release's row (the archive program); 0.
int dbgReleaseDeleteById(int id) {
    static DbStatement s = {"DELETE FROM RELEASES WHERE ID=?1"};
    return dbChange(s, {id});
}

// The number of releases whose id is above id.
int dbgReleaseCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM RELEASES WHERE ID>?1"};
    return dbCount(s, {id});
}

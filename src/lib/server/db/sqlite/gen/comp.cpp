// comp.cpp - the record unit of COMPONENTS: add and removal of a row, the
// drop and re-creation marks, the reads by name (with and without the row
// lock) and by id, the existence test by name, the change of the descriptive
// columns and the id range check of the daemon's start-up.
//
// Runs in the worker, the start-up check, the archive and restore programs
// and the number-conversion tool, inside the caller's transaction (nothing
// here commits).  The locking read takes the family's write lock and so
// waits for another writer.  Every database error takes the fatal-error path.
// Names are compared as exact texts.
#include "db.h"

// Add: the twelve columns from the record; every text cleaned; 0.
int dbgCompAdd(CompRecord *compRecord) { return dbAdd(tableComponents, compRecord); }

// Removes the row of the id; 0 whether or not there was one.
int dbgCompDelete(int id) {
    static DbStatement s = {"DELETE FROM COMPONENTS WHERE ID=?1"};
    return dbChange(s, {id});
}

// Marks the component deleted on dropDate; 0.
int dbgCompDrop(int id, const char *dropDate) {
    static DbStatement s = {"UPDATE COMPONENTS SET DROPDATE=?2 WHERE ID=?1"};
    return dbChange(s, {id, dropDate});
}

// Makes the component active again; every other column stays; 0.
int dbgCompRecreate(int id) {
    static DbStatement s = {"UPDATE COMPONENTS SET DROPDATE=NULL WHERE ID=?1"};
    return dbChange(s, {id});
}

// Get by name, deleted components included: 0 read, 1 none (record untouched).
int dbgCompGetByName(CompRecord *compRecord, const char *name) {
    static DbStatement s = {COMPONENTS_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableComponents, compRecord, {name});
}

// As dbgCompGetByName, with the row locked until the transaction ends.
int dbgCompGetByNameLock(CompRecord *compRecord, const char *name) {
    static DbStatement s = {COMPONENTS_SELECT " WHERE NAME=?1"};
    return dbReadLock(s, tableComponents, compRecord, {name});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgCompGetById(CompRecord *compRecord, int id) {
    static DbStatement s = {COMPONENTS_SELECT " WHERE ID=?1"};
    return dbRead(s, tableComponents, compRecord, {id});
}

// 1 when a component (deleted ones included) has the name, else 0.
int dbgCompExists(const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPONENTS WHERE NAME=?1"};
    return dbExists(s, {name});
}

// Sets LASTUPDATE, NAME, USERID and DESCRIPTION of the row of id from the
// record (whose own id is not used); the texts are bound as they stand; 0.
int dbgCompModify(CompRecord *compRecord, int id) {
    static DbStatement s = {"UPDATE COMPONENTS SET LASTUPDATE=?1,NAME=?2,USERID=?3,DESCRIPTION=?4 WHERE ID=?5"};
    return dbChange(s, {compRecord->lastUpdate, compRecord->name, compRecord->userId, compRecord->description, id});
}

// The number of components whose id is above id.
int dbgCompCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM COMPONENTS WHERE ID>?1"};
    return dbCount(s, {id});
}

// user.cpp - the record unit of USERS: add, reads by id and login, the
// existence test by login, drop and re-create, the changes of single
// columns and of the id, the list of all users and the id range check of
// the daemon's start-up.
//
// Runs in the worker, the start-up check and the archive and restore
// programs, inside the caller's transaction (nothing here commits).  Every
// database error takes the fatal-error path.  The statements name only the
// nine columns of UserRecord; the configurable-field columns behind them are
// written and read by the configurable-field statements of the core.
#include "db.h"

// Add: the nine columns from the record; texts cleaned; 0.
int dbgUserAdd(UserRecord *userRecord) { return dbAdd(tableUsers, userRecord); }

// Get by id: 0 read, 1 none (record untouched).
int dbgUserGetById(UserRecord *userRecord, int id) {
    static DbStatement s = {USERS_SELECT " WHERE ID=?1"};
    return dbRead(s, tableUsers, userRecord, {id});
}

// Get by login, deleted users included: 0 read, 1 none.
int dbgUserGetByLogin(UserRecord *userRecord, const char *login) {
    static DbStatement s = {USERS_SELECT " WHERE LOGIN=?1"};
    return dbRead(s, tableUsers, userRecord, {login});
}

// 1 when a user (deleted ones included) has the login, else 0.
int dbgUserExists(const char *login) {
    static DbStatement s = {"SELECT COUNT(*) FROM USERS WHERE LOGIN=?1"};
    return dbExists(s, {login});
}

// Marks the user deleted on dropDate; 0.
int dbgUserDrop(int id, const char *lastUpdate, const char *dropDate) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,DROPDATE=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, dropDate});
}

// Makes the user active again; 0.
int dbgUserRecreate(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,DROPDATE=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

int dbgUserModifyLogin(int id, const char *lastUpdate, const char *login) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,LOGIN=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, login});
}

int dbgUserModifyName(int id, const char *lastUpdate, const char *name) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,NAME=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, name});
}

int dbgUserModifyArea(int id, const char *lastUpdate, const char *area) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,AREA=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, area});
}

int dbgUserModifyAddress(int id, const char *lastUpdate, const char *address) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,ADDRESS=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, address});
}

int dbgUserModifySuper(int id, const char *lastUpdate, const char *superUser) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,SUPERUSER=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, superUser});
}

int dbgUserModifyNameNull(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,NAME=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

int dbgUserModifyAreaNull(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE USERS SET LASTUPDATE=?2,AREA=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// Moves the user to newId (the restore program); 0.
int dbgUserModifyId(int id, int newId) {
    static DbStatement s = {"UPDATE USERS SET ID=?2 WHERE ID=?1"};
    return dbChange(s, {id, newId});
}

// Every user, deleted ones included, one block per row: 0, or 1 when none.
int dbgUserGetList(List *list) {
    static DbStatement s = {USERS_SELECT};
    return dbList(s, tableUsers, list, {});
}

// The number of users whose id is above id.
int dbgUserCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM USERS WHERE ID>?1"};
    return dbCount(s, {id});
}

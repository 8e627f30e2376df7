// host.cpp - the record unit of HOSTS: add and delete of an entry, the read
// of one entry, two traversals of a user's entries (each with its own
// cursor, so both may run at once), the tests for an entry and for the
// user's other entries, and the move of a user's entries to another id.
//
// Runs in the worker and the archive and restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
// Names and logins are compared as exact texts.
#include "db.h"

// Add: the four columns; name and login cleaned; 0.
int dbgHostAdd(HostRecord *hostRecord) { return dbAdd(tableHosts, hostRecord); }

int dbgHostDelete(int userId, const char *name, const char *login) {
    static DbStatement s = {"DELETE FROM HOSTS WHERE USERID=?1 AND NAME=?2 AND LOGIN=?3"};
    return dbChange(s, {userId, name, login});
}

// Get the entry (user, host, login): 0 read, 1 none (record untouched).
int dbgHostGet(HostRecord *hostRecord, int userId, const char *name, const char *login) {
    static DbStatement s = {HOSTS_SELECT " WHERE USERID=?1 AND NAME=?2 AND LOGIN=?3"};
    return dbRead(s, tableHosts, hostRecord, {userId, name, login});
}

// Cursor over the user's entries (open flag hostC1_open).
int dbgHostGetForUser(int mode, HostRecord *hostRecord, int userId) {
    static DbCursor hostC1 = {{HOSTS_SELECT " WHERE USERID=?1"}};
    return dbScan(hostC1, mode, tableHosts, hostRecord, {userId});
}

int dbgHostExists(int userId, const char *name, const char *login) {
    static DbStatement s = {"SELECT COUNT(*) FROM HOSTS WHERE USERID=?1 AND NAME=?2 AND LOGIN=?3"};
    return dbExists(s, {userId, name, login});
}

// 1 when the user has an entry other than (name, login), else 0.
int dbgOtherHostsExist(int userId, const char *name, const char *login) {
    static DbStatement s = {"SELECT COUNT(*) FROM HOSTS WHERE USERID=?1 AND (NAME!=?2 OR LOGIN!=?3)"};
    return dbExists(s, {userId, name, login});
}

// The same traversal as dbgHostGetForUser on a cursor of its own
// (hostC2_open).
int dbgHostGetList(int mode, HostRecord *hostRecord, int userId) {
    static DbCursor hostC2 = {{HOSTS_SELECT " WHERE USERID=?1"}};
    return dbScan(hostC2, mode, tableHosts, hostRecord, {userId});
}

// Moves every entry of userId to newUserId; 0.
int dbgHostModifyId(int userId, int newUserId) {
    static DbStatement s = {"UPDATE HOSTS SET USERID=?2 WHERE USERID=?1"};
    return dbChange(s, {userId, newUserId});
}

// access.cpp - the record unit of ACCESSTABLE: add and delete of an access
// list entry, the test for an entry of either type and the removal of a
// component's whole list.
//
// Runs in the worker and the archive and restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
// Group names are compared as exact texts.
#include "db.h"

// Add: the four columns; the group and the type cleaned; 0.
int dbgAccessAdd(AccessRecord *accessRecord) { return dbAdd(tableAccessTable, accessRecord); }

// 1 when the component's list holds the user's entry for the group (granted
// or restricted), else 0.
int dbgAccessExists(int compId, int userId, const char *authorityName) {
    static DbStatement s = {"SELECT COUNT(*) FROM ACCESSTABLE WHERE COMPID=?1 AND USERID=?2 AND AUTHORITYNAME=?3"};
    return dbExists(s, {compId, userId, authorityName});
}

// Removes the entry whatever its type; 0.
int dbgAccessDelete(int compId, int userId, const char *authorityName) {
    static DbStatement s = {"DELETE FROM ACCESSTABLE WHERE COMPID=?1 AND USERID=?2 AND AUTHORITYNAME=?3"};
    return dbChange(s, {compId, userId, authorityName});
}

// Removes every entry of the component; 0.
int dbgAccessDeleteAll(int compId) {
    static DbStatement s = {"DELETE FROM ACCESSTABLE WHERE COMPID=?1"};
    return dbChange(s, {compId});
}

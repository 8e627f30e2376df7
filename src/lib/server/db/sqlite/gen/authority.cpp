// authority.cpp - the record unit of AUTHORITY: the insert of one action of
// a group, the test for a group, a group's actions as a list, the traversal
// of every row and the removal of all rows.  No transaction changes the
// groups: the family is made with them and the restore program replaces them.
//
// Runs in the worker, the archive and the restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
#include "db.h"

// Add: the two columns, both cleaned; 0.
int dbgAuthorityAdd(AuthorityRecord *authorityRecord) { return dbAdd(tableAuthority, authorityRecord); }

// 1 when the group has an action, else 0.
int dbgAuthorityExists(const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM AUTHORITY WHERE NAME=?1"};
    return dbExists(s, {name});
}

// The actions of the group, one block per row: 0, or 1 when it has none.
int dbgAuthorityGetByName(List *list, const char *name) {
    static DbStatement s = {AUTHORITY_SELECT " WHERE NAME=?1"};
    return dbList(s, tableAuthority, list, {name});
}

// Cursor over every row (open flag authorityC2_open).
int dbgAuthorityGetList(int mode, AuthorityRecord *authorityRecord) {
    static DbCursor authorityC2 = {{AUTHORITY_SELECT}};
    return dbScan(authorityC2, mode, tableAuthority, authorityRecord, {});
}

// Removes every row; 0.
int dbgAuthorityDeleteAll() {
    static DbStatement s = {"DELETE FROM AUTHORITY"};
    return dbChange(s, {});
}

// interest.cpp - the record unit of INTEREST: the test for a group, the
// traversal of every row and the removal of all rows.  No transaction
// changes the groups: the family is made with them and the restore program
// replaces them.
//
// Runs in the worker, the archive and the restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
#include "db.h"

// 1 when the group has an action, else 0.
int dbgInterestExists(const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM INTEREST WHERE NAME=?1"};
    return dbExists(s, {name});
}

// Cursor over every row (open flag interestC1_open).
int dbgInterestGetList(int mode, InterestRecord *interestRecord) {
    static DbCursor interestC1 = {{INTEREST_SELECT}};
    return dbScan(interestC1, mode, tableInterest, interestRecord, {});
}

// Removes every row; 0.
int dbgInterestDeleteAll() {
    static DbStatement s = {"DELETE FROM INTEREST"};
    return dbChange(s, {});
}

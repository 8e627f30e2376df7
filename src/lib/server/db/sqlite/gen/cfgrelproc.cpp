// cfgrelproc.cpp - the record unit of CFGRELPROC: the rows of one release
// process as a list, a cursor over every row and the removal of all rows.
//
// Runs in the worker, the archive and the restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
// Process names and words are compared as exact texts.
#include "db.h"

// The rows of the process name, one block per row: 0, or 1 when the process
// has no row (it is not configured).
int dbgRelProcGetList(List *list, const char *name) {
    static DbStatement s = {CFGRELPROC_SELECT " WHERE NAME=?1"};
    return dbList(s, tableCfgrelproc, list, {name});
}

// Cursor over every row, whatever its name says (open flag
// cfgrelprocC2_open).
int dbgRelProcGetAllList(int mode, ProcessConfigRecord *processConfigRecord) {
    static DbCursor cfgrelprocC2 = {{CFGRELPROC_SELECT}};
    return dbScan(cfgrelprocC2, mode, tableCfgrelproc, processConfigRecord, {});
}

// Removes every row; 0.
int dbgRelProcDeleteAll() {
    static DbStatement s = {"DELETE FROM CFGRELPROC"};
    return dbChange(s, {});
}

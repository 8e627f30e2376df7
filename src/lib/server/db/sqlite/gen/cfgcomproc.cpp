// cfgcomproc.cpp - the record unit of CFGCOMPROC: the rows of one component
// process as a list, a cursor over every row and the removal of all rows.
//
// Runs in the worker, the archive and the restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
// Process names and words are compared as exact texts.
#include "db.h"

// The rows of the process name, one block per row: 0, or 1 when the process
// has no row (it is not configured).
int dbgCompProcGetList(List *list, const char *name) {
    static DbStatement s = {CFGCOMPROC_SELECT " WHERE NAME=?1"};
    return dbList(s, tableCfgcomproc, list, {name});
}

// Cursor over every row, whatever its name says (open flag
// cfgcomprocC2_open).
int dbgCompProcGetAllList(int mode, ProcessConfigRecord *processConfigRecord) {
    static DbCursor cfgcomprocC2 = {{CFGCOMPROC_SELECT}};
    return dbScan(cfgcomprocC2, mode, tableCfgcomproc, processConfigRecord, {});
}

// Removes every row; 0.
int dbgCompProcDeleteAll() {
    static DbStatement s = {"DELETE FROM CFGCOMPROC"};
    return dbChange(s, {});
}

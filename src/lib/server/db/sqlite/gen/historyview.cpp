// historyview.cpp - the record unit of HISTORYVIEW: the traversal of an
// item's actions by ascending date for the long display.
//
// Runs in the worker inside the caller's transaction; only reads.  Every
// database error takes the fatal-error path.
#include "db.h"

// Cursor over the item's actions by ascending ADDDATE (open flag
// historyviewC1_open).
int dbgHistoryviewGet(int mode, HistoryViewRecord *historyViewRecord, int defectId) {
    static DbCursor historyviewC1 = {{HISTORYVIEW_SELECT " WHERE DEFECTID=?1 ORDER BY ADDDATE"}};
    return dbScan(historyviewC1, mode, tableHistoryView, historyViewRecord, {defectId});
}

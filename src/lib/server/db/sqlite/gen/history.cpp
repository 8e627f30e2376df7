// history.cpp - the record unit of HISTORY: the insert of an action, the
// traversal of an item's actions (no promised order) and the removal of an
// archived item's actions.
//
// Runs in the worker and the archive program inside the caller's
// transaction.  Every database error takes the fatal-error path.
#include "db.h"

// Add: the four columns; action and date cleaned; 0.
int dbgHistoryAdd(HistoryRecord *historyRecord) { return dbAdd(tableHistory, historyRecord); }

// Cursor over the item's actions (open flag historyC1_open).
int dbgHistoryGetList(int mode, HistoryRecord *historyRecord, int defectId) {
    static DbCursor historyC1 = {{HISTORY_SELECT " WHERE DEFECTID=?1"}};
    return dbScan(historyC1, mode, tableHistory, historyRecord, {defectId});
}

// Removes every action of the item; 0.
int dbgHistoryDeleteForDefect(int defectId) {
    static DbStatement s = {"DELETE FROM HISTORY WHERE DEFECTID=?1"};
    return dbChange(s, {defectId});
}

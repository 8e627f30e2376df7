// defectview.cpp - the record unit of DEFECTVIEW: the read of a defect by
// name and the traversal of the defects returned as duplicates of an item,
// oldest first.  Features are not in this view.
//
// Runs in the worker inside the caller's transaction; only reads.  Every
// database error takes the fatal-error path.
#include "db.h"

// Get the defect by name: 0 read, 1 none (a feature's name gives 1).
int dbgdefectviewGet(DefectViewRecord *defectViewRecord, const char *name) {
    static DbStatement s = {DEFECTVIEW_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableDefectView, defectViewRecord, {name});
}

// Cursor over the defects returned as duplicates of the named item, by
// ascending ADDDATE (open flag defectviewC1_open).
int dbgdefectviewGetDuplicates(int mode, DefectViewRecord *defectViewRecord, const char *duplicate) {
    static DbCursor defectviewC1 = {{DEFECTVIEW_SELECT " WHERE DUPLICATE=?1 ORDER BY ADDDATE"}};
    return dbScan(defectviewC1, mode, tableDefectView, defectViewRecord, {duplicate});
}

// featureview.cpp - the record unit of FEATUREVIEW: the read of a feature by
// name and the traversal of the features returned as duplicates of an item,
// oldest first.  Defects are not in this view.
//
// Runs in the worker inside the caller's transaction; only reads.  Every
// database error takes the fatal-error path.
#include "db.h"

// Get the feature by name: 0 read, 1 none (a defect's name gives 1).
int dbgFeatureviewGet(DefectViewRecord *defectViewRecord, const char *name) {
    static DbStatement s = {FEATUREVIEW_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableFeatureView, defectViewRecord, {name});
}

// Cursor over the features returned as duplicates of the named item, by
// ascending ADDDATE (open flag featureviewC1_open).
int dbgFeatureviewGetDuplicates(int mode, DefectViewRecord *defectViewRecord, const char *duplicate) {
    static DbCursor featureviewC1 = {{FEATUREVIEW_SELECT " WHERE DUPLICATE=?1 ORDER BY ADDDATE"}};
    return dbScan(featureviewC1, mode, tableFeatureView, defectViewRecord, {duplicate});
}

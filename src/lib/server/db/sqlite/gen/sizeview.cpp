// sizeview.cpp - the record unit of SIZEVIEW: the traversal of an item's
// sizing records by ascending date for the long display.  Defects and
// features alike fill the feature columns.
//
// Runs in the worker inside the caller's transaction; only reads.  Every
// database error takes the fatal-error path.
#include "db.h"

// Cursor over the item's rows by ascending ADDDATE (open flag
// sizeviewC1_open).
int dbgSizeviewGet(int mode, SizeViewRecord *sizeViewRecord, int defectId) {
    static DbCursor sizeviewC1 = {{SIZEVIEW_SELECT " WHERE DEFECTID=?1 ORDER BY ADDDATE"}};
    return dbScan(sizeviewC1, mode, tableSizeView, sizeViewRecord, {defectId});
}

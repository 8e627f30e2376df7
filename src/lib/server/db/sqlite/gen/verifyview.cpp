// verifyview.cpp - the record unit of VERIFYVIEW: the traversal of an
// item's verification records for the displays, and the tests of the
// component transactions for ready rows of the component's defects or
// features (by component name).
//
// Runs in the worker inside the caller's transaction; only reads.  Every
// database error takes the fatal-error path.
#include "db.h"

// Cursor over the item's rows (open flag verifyviewC1_open).
int dbgVerifyviewGet(int mode, VerifyViewRecord *verifyViewRecord, int defectId) {
    static DbCursor verifyviewC1 = {{VERIFYVIEW_SELECT " WHERE DEFECTID=?1"}};
    return dbScan(verifyviewC1, mode, tableVerifyView, verifyViewRecord, {defectId});
}

// 1 when a defect of the named component has a ready row, else 0.
int dbgDVerifyRecordExistsForComp(const char *compName) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM VERIFYVIEW WHERE COMPNAME=?1 AND STATE IN ('ready') AND DEFECTTYPE IN ('defect')"};
    return dbExists(s, {compName});
}

// 1 when a feature of the named component has a ready row, else 0.
int dbgFVerifyRecordExistsForComp(const char *compName) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM VERIFYVIEW WHERE COMPNAME=?1 AND STATE IN ('ready') AND DEFECTTYPE IN ('feature')"};
    return dbExists(s, {compName});
}

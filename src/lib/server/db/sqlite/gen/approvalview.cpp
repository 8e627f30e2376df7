// approvalview.cpp - the record unit of APPROVALVIEW: the traversal of a
// track's approval records with their names.
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path.
#include "db.h"

// Cursor over the track's approval records (approvalviewC1_open).
int dbgApprovalviewGet(int mode, ApprovalViewRecord *approvalViewRecord, int trackId) {
    static DbCursor approvalviewC1 = {{APPROVALVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(approvalviewC1, mode, tableApprovalView, approvalViewRecord, {trackId});
}

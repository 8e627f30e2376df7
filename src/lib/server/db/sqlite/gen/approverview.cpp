// approverview.cpp - the record unit of APPROVERVIEW: the approver list of a
// release with the users' names, as a list.
//
// Runs in the worker inside the caller's transaction; reads only and takes
// no lock.  Every database error takes the fatal-error path.
#include "db.h"

// The release's approvers, one block per row: 0, or 1 when none (list
// unchanged).
int dbgApproverviewGet(List *list, int releaseId) {
    static DbStatement s = {APPROVERVIEW_SELECT " WHERE RELEASEID=?1"};
    return dbList(s, tableApproverView, list, {releaseId});
}

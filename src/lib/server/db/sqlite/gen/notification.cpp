// notification.cpp - the record unit of NOTIFICATION: add and delete of a
// notification list entry, the test for an entry and the removal of a
// component's whole list.  The recipients of a notification are found by
// the notification daemon's own join, not here.
//
// Runs in the worker and the archive and restore programs, inside the
// caller's transaction.  Every database error takes the fatal-error path.
// Interest names are compared as exact texts.
#include "db.h"

// Add: the three columns; the interest name cleaned; 0.
int dbgNotifyAdd(NotifyRecord *notifyRecord) { return dbAdd(tableNotification, notifyRecord); }

// Removes the entry; 0.
int dbgNotifyDelete(int compId, int userId, const char *interestName) {
    static DbStatement s = {"DELETE FROM NOTIFICATION WHERE COMPID=?1 AND USERID=?2 AND INTERESTNAME=?3"};
    return dbChange(s, {compId, userId, interestName});
}

// Removes every entry of the component; 0.
int dbgNotifyDeleteAll(int compId) {
    static DbStatement s = {"DELETE FROM NOTIFICATION WHERE COMPID=?1"};
    return dbChange(s, {compId});
}

// 1 when the component's list holds the entry, else 0.
int dbgNotifyExists(int compId, int userId, const char *interestName) {
    static DbStatement s = {"SELECT COUNT(*) FROM NOTIFICATION WHERE COMPID=?1 AND USERID=?2 AND INTERESTNAME=?3"};
    return dbExists(s, {compId, userId, interestName});
}

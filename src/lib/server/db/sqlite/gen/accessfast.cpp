// accessfast.cpp - the record unit of the access views: whether a user holds
// an action on a component through a non-restricted entry on it or above it
// (ACCESSFASTVIEW), and whether the component's own list restricts or grants
// the action to the user (ACCESSNINHERITVIEW, although the names speak of
// the fast view).  The transactions' accessrule.h puts them together into the
// decision.
//
// Runs in the worker inside the caller's transaction; only counts.  Every
// database error takes the fatal-error path.
#include "db.h"

// 1 when an entry of the user on the component or above it, not restricted,
// holds the action, else 0.  The '+' keeps the engine from starting at the
// user's entries (all of a user's lists) instead of the component's few
// ancestors: five times the decisions per second on a large family.
int dbgAccessfastExists(int compId, int userId, const char *action) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM ACCESSFASTVIEW WHERE COMPID=?1 AND +USERID=?2 AND ACTION=?3"
        " AND AUTHORITYTYPE!='restricted'"};
    return dbExists(s, {compId, userId, action});
}

// 1 when a restricted entry of the user on the component itself holds the
// action, else 0.
int dbgAccessfastIsRestricted(int compId, int userId, const char *action) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM ACCESSNINHERITVIEW WHERE COMPID=?1 AND USERID=?2 AND ACTION=?3"
        " AND AUTHORITYTYPE='restricted'"};
    return dbExists(s, {compId, userId, action});
}

// 1 when a granted entry of the user on the component itself holds the
// action, else 0.
int dbgAccessfastIsGranted(int compId, int userId, const char *action) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM ACCESSNINHERITVIEW WHERE COMPID=?1 AND USERID=?2 AND ACTION=?3"
        " AND AUTHORITYTYPE='granted'"};
    return dbExists(s, {compId, userId, action});
}

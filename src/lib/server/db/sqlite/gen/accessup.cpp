// accessup.cpp - the record unit of ACCESSUPVIEW: whether the user of a
// login has an entry for a group on the named component or above it, of
// either type (the view does not look at the type).  It is no proof that the
// user holds the group's actions there: accessRuleMayGrant (tx/accessrule.h)
// is.
//
// Runs in the worker inside the caller's transaction; only counts.  Every
// database error takes the fatal-error path.
#include "db.h"

// 1 when such an entry exists, else 0.
int dbgAccessupExists(const char *compName, const char *userLogin, const char *authorityName) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM ACCESSUPVIEW WHERE COMPNAME=?1 AND USERLOGIN=?2 AND AUTHORITYNAME=?3"};
    return dbExists(s, {compName, userLogin, authorityName});
}

// complookup.cpp - the component lookups by name and the component
// authority test (see txcomp.h), used by every transaction that is given a
// component name.
//
// Runs in the worker inside the caller's transaction; only reads (the Lock
// form keeps the database's write lock until the transaction ends).  A
// refusal is one message appended to the caller's message buffer; a
// database error takes the fatal-error path.
#include <cstring>

#include "msg.h"
#include "session.h"
#include "textcheck.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txsteps.h"

// Reads the component of name with read (the plain or the locking read) and
// refuses a deleted one unless anyState.
static int readComp(const char *name, CompRecord *comp, int (*read)(CompRecord *, const char *), bool anyState,
                    char *msgBuff) {
    memset(comp, 0, sizeof *comp);
    const char *n = name ? name : "";
    char shown[TX_SHOWN_SIZE];  // the name as messages quote it
    if (read(comp, n) != 0) {
        memset(comp, 0, sizeof *comp);
        return msgLoad(msgBuff, 53, textEscape(n, shown, sizeof shown));
    }
    if (!anyState && comp->dropDate[0] != '\0') {
        int rc = msgLoad(msgBuff, 49, textEscape(n, shown, sizeof shown), comp->dropDate);
        memset(comp, 0, sizeof *comp);
        return rc;
    }
    return 0;
}

// The active component of name: 0, 53 or 49.
int compGet(const char *name, CompRecord *comp, char *msgBuff) {
    return readComp(name, comp, dbgCompGetByName, false, msgBuff);
}

// The active component of name with its row locked: 0, 53 or 49.
int compGetLock(const char *name, CompRecord *comp, char *msgBuff) {
    return readComp(name, comp, dbgCompGetByNameLock, false, msgBuff);
}

// The component of name, deleted or not: 0 or 53.
int compGetAnyState(const char *name, CompRecord *comp, char *msgBuff) {
    return readComp(name, comp, dbgCompGetByName, true, msgBuff);
}

// The COMPVIEW row of name, deleted components included: 0 or 53.
int compViewGet(const char *name, CompViewRecord *view, char *msgBuff) {
    memset(view, 0, sizeof *view);
    const char *n = name ? name : "";
    if (dbgCompViewGetByName(view, n) != 0) {
        memset(view, 0, sizeof *view);
        char shown[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, 53, textEscape(n, shown, sizeof shown));
    }
    return 0;
}

// 1 when a component of the name exists or existed.
int compExists(const char *name) { return dbgCompExists(name ? name : ""); }

// The component authority test: 0, or 51 (action, component).
int compAccess(const CompRecord *comp, const char *action, char *msgBuff) {
    if (accessRuleAllows(&effectiveUser, comp, action)) return 0;
    return msgLoad(msgBuff, 51, action, comp->name);
}

// The view row carries the component's id, name and owner in the same
// places as the component's own row.
int compAccess(const CompViewRecord *view, const char *action, char *msgBuff) {
    CompRecord comp{};
    comp.id = view->id;
    comp.userId = view->userId;
    snprintf(comp.name, sizeof comp.name, "%s", view->name);
    return compAccess(&comp, action, msgBuff);
}

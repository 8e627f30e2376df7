// txrecsteps.cpp - the shared steps of the component and release create and
// modify transactions (see txrecsteps.h).
//
// Runs in the worker inside the request's database transaction; takeGeneralId
// commits the sequence at once.  Refusals are messages in the request's
// message buffer; a database error takes the fatal-error path.
#include "txrecsteps.h"

#include "msg.h"
#include "sqlassign.h"
#include "textcheck.h"
#include "txsteps.h"

// The owner of a new row; see txrecsteps.h.
int newRowOwner(const char *owner, int *userId, char *msgBuff) {
    *userId = effectiveUser.id;
    if (given(owner)) {
        UserConfigRecord user;
        int rc = userGet(owner, &user, msgBuff);
        if (rc != 0) return rc;
        *userId = user.id;
    }
    return 0;
}

// Reads the rows of a process; see txrecsteps.h.
int readProcessRows(int (*getList)(List *, const char *), const char *process, int missing, List **rows,
                    char *msgBuff) {
    *rows = listNew();
    if (int rc = checkNameOf(NAME_PROCESS, process, msgBuff); rc != 0) return rc;
    if (getList(*rows, argText(process)) != 0 || listSize(*rows) == 0) {
        char shown[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, missing, textEscape(argText(process), shown, sizeof shown));
    }
    return 0;
}

// Takes one id of the general sequence; see txrecsteps.h.
int takeGeneralId(int *id, char *msgBuff) {
    dbLock(TBL_SEQUENCE);
    *id = getNextId("general", 1);
    if (*id < 0) return msgLoad(msgBuff, 857);
    if (int failed = dbCommit()) return failed;
    return 0;
}

// Appends one assignment to the change list; see txrecsteps.h.
void addAssignment(std::string &set, const char *assignment) {
    if (!set.empty()) set += ",";
    set += assignment;
}

// The owner change of an update; see txrecsteps.h.
int changeRowOwner(const char *owner, int ownerId, int changed, std::string &set, std::string &changes,
                   UserRecord *oldOwner, UserConfigRecord *newOwner, char *msgBuff) {
    int rc = userGet(owner, newOwner, msgBuff);
    if (rc != 0) return rc;
    addAssignment(set, eqLong("userId", newOwner->id));
    dbgUserGetById(oldOwner, ownerId);
    changes += msgGet(changed, oldOwner->login, owner);
    return 0;
}

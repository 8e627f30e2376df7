// approver.cpp - the approver list of a release: the transactions that put
// a user on it and take one off (calls 2 and 3), the list as the track
// creation reads it, and the display callbacks of ApproverView.
//
// Runs in the worker inside the request's database transaction; every
// refusal comes before the first write, so the request frame's rollback
// leaves nothing behind.  A user exit blocks until its program ends.  The
// authority test and the membership test live with the release processes
// (relproc.cpp), which add approvers during release transactions too.
#include <cstdlib>
#include <cstring>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "userlookup.h"

// The release's approvers as view rows; returns how many.
int approverGetList(int releaseId, List *list) {
    dbgApproverviewGet(list, releaseId);
    return listSize(list);
}

// Puts a user on the release's approver list (call 2).
int txApproverCreate(const char *login, const char *release, char *msgBuff) {
    const char *action = "ApproverCreate";
    status(action, argText(login), argText(release), nullptr);
    UserConfigRecord user;
    int rc = userGet(login, &user, msgBuff);
    if (rc != 0) return rc;
    ReleaseRecord rel;
    if ((rc = releaseGet(release, &rel, msgBuff)) != 0) return rc;
    if ((rc = approverAccess(&rel, action, msgBuff)) != 0) return rc;
    if (approverExists(rel.id, user.id)) return msgLoad(msgBuff, 21, user.login, rel.name);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, release}, msgBuff)) != 0) return rc;
    ApproverRecord row{rel.id, user.id};
    dbgApproverAdd(&row);
    if (int failed = dbCommit()) return failed;
    TxNotice().user(user.id).subscribers(rel.compId, action).send(msgGet(355, user.login, rel.name,
                                                                         effectiveUser.login));
    audit(action, argText(login), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, release}, msgBuff);
    return 0;
}

// Takes a user, deleted or not, off the release's approver list (call 3).
int txApproverDelete(const char *login, const char *release, char *msgBuff) {
    const char *action = "ApproverDelete";
    status(action, argText(login), argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userFind(login, &user, msgBuff)) != 0) return rc;
    if ((rc = approverAccess(&rel, action, msgBuff)) != 0) return rc;
    if (!approverExists(rel.id, user.id)) return msgLoad(msgBuff, 23, user.login, rel.name);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, release}, msgBuff)) != 0) return rc;
    if (procConfig(&rel, PROC_APPROVE) && dbgApproverCountInRelease(rel.id) == 1) {
        return msgLoad(msgBuff, 1232, user.login, rel.name);
    }
    dbgApproverDelete(rel.id, user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(rel.compId, action).send(msgGet(471, user.login, rel.name, effectiveUser.login));
    audit(action, argText(login), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, release}, msgBuff);
    return 0;
}

// The fields of an ApproverView row in the order of every form.
static int approverFields(void *row, const char *format, FILE *stream, bool table) {
    auto *r = static_cast<ApproverViewRecord *>(row);
    return displayFields(stream, format, table, {r->releaseName, r->userLogin, r->userName, r->userArea});
}

// The stanza, raw and table forms of an ApproverView row.
int approverViewSDisplay(void *row, const char *format, FILE *stream) {
    return approverFields(row, format, stream, false);
}
int approverViewRDisplay(void *row, const char *format, FILE *stream) {
    return approverFields(row, format, stream, false);
}
int approverViewTDisplay(void *row, const char *format, FILE *stream) {
    return approverFields(row, format, stream, true);
}

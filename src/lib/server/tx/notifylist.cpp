// notifylist.cpp - the notification lists of components: the transactions
// that subscribe a user to an interest group on a component and remove the
// subscription (calls 4 and 5), their authority test, and the display
// callbacks of the three notification views.
//
// Runs in the worker, one request at a time, inside the request's database
// transaction.  A user exit blocks until its program ends.  Refusals are
// messages in the request's message buffer and leave the database as it
// was (nothing is written before the exit of slot 1); a database error
// takes the fatal-error path.  Neither transaction mails anyone: the lists
// only say who the notification daemon mails later.
#include <cstdio>

#include "db.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txdisplay.h"
#include "txnotify.h"
#include "txsteps.h"
#include "userlookup.h"

// 1 when the user has a member of the interest group on the component.
int notifyExists(int compId, int userId, const char *interest) {
    return dbgNotifyExists(compId, userId, argText(interest));
}

// The authority test of the notification lists: 0 or 129 (action,
// component).
int notifyAccess(const CompRecord *comp, const char *action, char *msgBuff) {
    if (accessRuleAllows(&effectiveUser, comp, action)) return 0;
    return msgLoad(msgBuff, 129, action, comp->name);
}

// Subscribes the user of login to the interest group on the component
// (call 4).  The authority test applies also when users add themselves.
int txNotifyCreate(const char *login, const char *component, const char *interest, char *msgBuff) {
    const char *action = "NotifyCreate";
    status(action, argText(login), argText(component), argText(interest), nullptr);
    CompRecord comp;
    int rc = compGet(component, &comp, msgBuff);
    if (rc != 0) return rc;
    if ((rc = notifyAccess(&comp, action, msgBuff)) != 0) return rc;
    UserConfigRecord user;
    if ((rc = userGet(login, &user, msgBuff)) != 0) return rc;
    if ((rc = checkNameOf(NAME_INTEREST, interest, msgBuff)) != 0) return rc;
    if (!dbgInterestExists(argText(interest))) return msgLoad(msgBuff, 124, argText(interest));
    if (notifyExists(comp.id, user.id, interest)) {
        return msgLoad(msgBuff, 123, user.login, argText(interest), comp.name);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, component, interest}, msgBuff)) != 0) return rc;
    NotifyRecord r{};
    r.compId = comp.id;
    r.userId = user.id;
    snprintf(r.interestName, sizeof r.interestName, "%s", argText(interest));
    dbgNotifyAdd(&r);
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), argText(component), argText(interest), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, component, interest}, msgBuff);
    return 0;
}

// Removes the user's member of the interest group on the component (call
// 5).  Users may always remove their own members, deleted users' members
// can be removed by those who hold the action.
int txNotifyDelete(const char *login, const char *component, const char *interest, char *msgBuff) {
    const char *action = "NotifyDelete";
    status(action, argText(login), argText(component), argText(interest), nullptr);
    CompRecord comp;
    int rc = compGet(component, &comp, msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userFind(login, &user, msgBuff)) != 0) return rc;
    if (user.id != effectiveUser.id && (rc = notifyAccess(&comp, action, msgBuff)) != 0) return rc;
    if ((rc = checkNameOf(NAME_INTEREST, interest, msgBuff)) != 0) return rc;
    if (!notifyExists(comp.id, user.id, interest)) {
        return msgLoad(msgBuff, 125, argText(interest), user.login, comp.name);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, component, interest}, msgBuff)) != 0) return rc;
    dbgNotifyDelete(comp.id, user.id, argText(interest));
    if (int failed = dbCommit()) return failed;
    audit(action, argText(login), argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, component, interest}, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks: compName (parentCompName, childCompName), userLogin,
// userName, userArea, userAddress, interestName.

// The stanza form of a NotifyView row.
int notifyViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NotifyViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->compName, r->userLogin, r->userName, r->userArea, r->userAddress, r->interestName});
}
// The raw form of a NotifyView row.
int notifyViewRDisplay(void *row, const char *format, FILE *stream) { return notifyViewSDisplay(row, format, stream); }
// The table form of a NotifyView row.
int notifyViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NotifyViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->compName, r->userLogin, r->userName, r->userArea, r->userAddress, r->interestName});
}

// The stanza form of a NotifyUpView row.
int notifyUpViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NotifyUpViewRecord *>(row);
    return displayFields(
        stream, format, false,
        {r->parentCompName, r->userLogin, r->userName, r->userArea, r->userAddress, r->interestName});
}
// The raw form of a NotifyUpView row.
int notifyUpViewRDisplay(void *row, const char *format, FILE *stream) {
    return notifyUpViewSDisplay(row, format, stream);
}
// The table form of a NotifyUpView row.
int notifyUpViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NotifyUpViewRecord *>(row);
    return displayFields(
        stream, format, true,
        {r->parentCompName, r->userLogin, r->userName, r->userArea, r->userAddress, r->interestName});
}

// The stanza form of a NotifyDownView row.
int notifyDownViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NotifyDownViewRecord *>(row);
    return displayFields(
        stream, format, false,
        {r->childCompName, r->userLogin, r->userName, r->userArea, r->userAddress, r->interestName});
}
// The raw form of a NotifyDownView row.
int notifyDownViewRDisplay(void *row, const char *format, FILE *stream) {
    return notifyDownViewSDisplay(row, format, stream);
}
// The table form of a NotifyDownView row.
int notifyDownViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<NotifyDownViewRecord *>(row);
    return displayFields(
        stream, format, true,
        {r->childCompName, r->userLogin, r->userName, r->userArea, r->userAddress, r->interestName});
}

// access.cpp - the authority test of the transactions and the transactions
// that grant, restrict and remove access-list entries (calls 0, 102 and 1),
// with the display callbacks of the two access views.
//
// Runs in the worker, one request at a time, inside the request's database
// transaction; the access-list transactions lock the database at their
// first statement.  A user exit blocks until its program ends.  Refusals
// are messages in the request's message buffer and leave the database as
// it was (nothing is written before the exit of slot 1); a database error
// takes the fatal-error path.
#include <cstring>

#include "db.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txdisplay.h"
#include "txsteps.h"
#include "userlookup.h"

// The decision of the access lists; see accessrule.h for the rule.
int accessFind(int compId, int userId, const char *action) { return accessRuleFind(compId, userId, action); }

// The authority test of the access-list transactions.
int accessAccess(const CompRecord *comp, const char *action, char *msgBuff) {
    if (accessRuleAllows(&effectiveUser, comp, action)) return 0;
    return msgLoad(msgBuff, 5, action, comp->name);
}

// 1 when the user has an entry of the group on the component, else 0.
int accessExists(int compId, int userId, const char *group) {
    return dbgAccessExists(compId, userId, group ? group : "");
}

// Every action of the group must pass the whole rule for the acting user on
// the component: an entry of the same group on the component or above it is
// not enough, since a restriction on the component may have taken one of
// its actions away.
int accessAddTooMuch(const char *, int compId, const char *group, char *msgBuff) {
    char refused[AUTHORITY_ACTION_SIZE] = "";
    if (accessRuleMayGrant(compId, effectiveUser.id, group ? group : "", refused, sizeof refused) == 0) return 0;
    return msgLoad(msgBuff, 585, refused);
}

// Adds the entry (compId, userId, group, type).
static int addEntry(int compId, int userId, const char *group, const char *type) {
    AccessRecord r{};
    r.compId = compId;
    r.userId = userId;
    snprintf(r.authorityName, sizeof r.authorityName, "%s", group);
    snprintf(r.authorityType, sizeof r.authorityType, "%s", type);
    return dbgAccessAdd(&r);
}

// Grants the authority group to the user on the component (call 0).
int txAccessCreate(const char *login, const char *component, const char *authority, char *msgBuff) {
    const char *action = "AccessCreate";
    status(action, argText(login), argText(component), argText(authority), nullptr);
    UserConfigRecord user;
    CompRecord comp;
    int rc = userGet(login, &user, msgBuff);
    if (rc != 0) return rc;
    if (user.id == ACCESS_INHERITED_USER_ID) return msgLoad(msgBuff, 1191, user.login);
    if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
    if ((rc = accessAccess(&comp, action, msgBuff)) != 0) return rc;
    if ((rc = checkNameOf(NAME_AUTHORITY, authority, msgBuff)) != 0) return rc;
    if (!dbgAuthorityExists(argText(authority))) return msgLoad(msgBuff, 7, argText(authority));
    if (accessExists(comp.id, user.id, authority)) {
        return msgLoad(msgBuff, 3, user.login, authority, comp.name);
    }
    if (!actingSuperUser() && accessAddTooMuch(comp.name, comp.id, authority, msgBuff) != 0) {
        return msgLoad(msgBuff, 584, authority, user.login);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, component, authority}, msgBuff)) != 0) return rc;
    addEntry(comp.id, user.id, authority, "granted");
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(user.id)
        .subscribers(comp.id, action)
        .send(msgGet(168, authority, comp.name, user.login, effectiveUser.login));
    audit(action, argText(login), argText(component), argText(authority), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, component, authority}, msgBuff);
    return 0;
}

// Resolves the login of an entry to be restricted or removed: the user of
// inherited access by its login alone, else the user read by find (userGet
// or userFind).  Returns 0 or the lookup's message.
static int entryUser(const char *login, int (*find)(const char *, UserConfigRecord *, char *), UserConfigRecord *user,
                     char *msgBuff) {
    memset(user, 0, sizeof *user);
    if (login != nullptr && strcmp(login, INHERITED_ACCESS_LOGIN) == 0) {
        user->id = ACCESS_INHERITED_USER_ID;
        snprintf(user->login, sizeof user->login, "%s", login);
        return 0;
    }
    return find(login, user, msgBuff);
}

// Restricts the authority group of the user (or of inherited access) on the
// component (call 102).
int txAccessRestrict(const char *login, const char *component, const char *authority, char *msgBuff) {
    const char *action = "AccessRestrict";
    status(action, argText(login), argText(component), argText(authority), nullptr);
    UserConfigRecord user;
    CompRecord comp;
    int rc = entryUser(login, userGet, &user, msgBuff);
    if (rc != 0) return rc;
    if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
    if ((rc = accessAccess(&comp, action, msgBuff)) != 0) return rc;
    if ((rc = checkNameOf(NAME_AUTHORITY, authority, msgBuff)) != 0) return rc;
    if (!dbgAuthorityExists(argText(authority))) return msgLoad(msgBuff, 7, argText(authority));
    if (accessExists(comp.id, user.id, authority)) {
        return msgLoad(msgBuff, 1187, user.login, authority, comp.name);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, component, authority}, msgBuff)) != 0) return rc;
    addEntry(comp.id, user.id, authority, "restricted");
    if (int failed = dbCommit()) return failed;
    TxNotice notice;
    if (user.id != ACCESS_INHERITED_USER_ID) notice.user(user.id);
    notice.subscribers(comp.id, action).send(msgGet(1188, authority, comp.name, user.login, effectiveUser.login));
    audit(action, argText(login), argText(component), argText(authority), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, component, authority}, msgBuff);
    return 0;
}

// Removes the user's entries of the authority group on the component,
// granted or restricted (call 1).
int txAccessDelete(const char *login, const char *component, const char *authority, char *msgBuff) {
    const char *action = "AccessDelete";
    status(action, argText(login), argText(component), nullptr);
    UserConfigRecord user;
    CompRecord comp;
    int rc = checkNameOf(NAME_AUTHORITY, authority, msgBuff);
    if (rc == 0) rc = compGet(component, &comp, msgBuff);
    if (rc != 0) return rc;
    if ((rc = entryUser(login, userFind, &user, msgBuff)) != 0) return rc;
    if ((rc = accessAccess(&comp, action, msgBuff)) != 0) return rc;
    if (!accessExists(comp.id, user.id, authority)) {
        return msgLoad(msgBuff, 6, argText(authority), user.login, comp.name);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {login, component, authority}, msgBuff)) != 0) return rc;
    dbgAccessDelete(comp.id, user.id, authority);
    if (int failed = dbCommit()) return failed;
    TxNotice notice;
    if (user.id != ACCESS_INHERITED_USER_ID) notice.user(user.id);
    notice.subscribers(comp.id, action).send(msgGet(169, authority, comp.name, user.login, effectiveUser.login));
    audit(action, argText(login), argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {login, component, authority}, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks: compName (childCompName), userLogin, userName,
// userArea, authorityName, authorityType.

// The stanza and raw forms of an AccessView row.
int accessViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<AccessViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->compName, r->userLogin, r->userName, r->userArea, r->authorityName, r->authorityType});
}
// The raw form of an AccessView row (the stanza callback with the raw format).
int accessViewRDisplay(void *row, const char *format, FILE *stream) { return accessViewSDisplay(row, format, stream); }
// The table form of an AccessView row.
int accessViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<AccessViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->compName, r->userLogin, r->userName, r->userArea, r->authorityName, r->authorityType});
}

// The stanza form of an AccessDownView row.
int accessDownViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<AccessDownViewRecord *>(row);
    return displayFields(
        stream, format, false,
        {r->childCompName, r->userLogin, r->userName, r->userArea, r->authorityName, r->authorityType});
}
// The raw form of an AccessDownView row.
int accessDownViewRDisplay(void *row, const char *format, FILE *stream) {
    return accessDownViewSDisplay(row, format, stream);
}
// The table form of an AccessDownView row.
int accessDownViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<AccessDownViewRecord *>(row);
    return displayFields(
        stream, format, true,
        {r->childCompName, r->userLogin, r->userName, r->userArea, r->authorityName, r->authorityType});
}

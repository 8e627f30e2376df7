// env.cpp - the test environment list of a release: the transactions that
// add an environment with its tester, remove one and give one another
// tester (calls 15 to 17), and the display callbacks of EnvView.
//
// Runs in the worker inside the request's database transaction; every
// refusal comes before the first write.  A user exit blocks until its
// program ends.  The authority and membership tests live with the release
// processes (relproc.cpp), whose release transactions add environments too.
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

// The first steps of the calls that name a tester: the status line, the
// active release, the environment authority test and the tester's user.
// Returns 0 or the message number loaded.
static int openTesterCall(const char *action, const char *environment, const char *release, const char *tester,
                          ReleaseRecord *rel, UserConfigRecord *user, char *msgBuff) {
    status(action, argText(tester), argText(release), argText(environment), nullptr);
    int rc = releaseGet(release, rel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = envAccess(rel, action, msgBuff)) != 0) return rc;
    return userGet(tester, user, msgBuff);
}

// Adds an environment with its tester to the release's list (call 15).  A
// name that does not fit the column (1153) or holds '|' or a control
// character (1851) is refused: it could be neither stored as sent nor found
// again.
int txEnvCreate(const char *environment, const char *release, const char *tester, char *msgBuff) {
    const char *action = "EnvCreate";
    ReleaseRecord rel;
    UserConfigRecord user;
    int rc = openTesterCall(action, environment, release, tester, &rel, &user, msgBuff);
    if (rc != 0) return rc;
    if (!given(environment)) return msgLoad(msgBuff, 214, "");
    if ((rc = checkNameOf(NAME_ENVIRONMENT, environment, msgBuff)) != 0) return rc;
    if ((rc = checkNameCharacters(environment, msgBuff)) != 0) return rc;
    if (envExists(rel.id, environment)) return msgLoad(msgBuff, 72, environment, rel.name);
    auto exitArgs = {environment, release, tester};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    EnvRecord row{};
    snprintf(row.name, sizeof row.name, "%s", environment);
    row.releaseId = rel.id;
    row.userId = user.id;
    dbgEnvAdd(&row);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .user(user.id)
        .send(msgGet(358, environment, user.login, rel.name, effectiveUser.login));
    audit(action, argText(tester), argText(release), argText(environment), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Gives an environment of the release another tester (call 17); the test
// records made for it keep theirs.
int txEnvModify(const char *environment, const char *release, const char *tester, char *msgBuff) {
    const char *action = "EnvModify";
    ReleaseRecord rel;
    UserConfigRecord user;
    int rc = openTesterCall(action, environment, release, tester, &rel, &user, msgBuff);
    if (rc != 0) return rc;
    if (!envExists(rel.id, environment)) return msgLoad(msgBuff, 70, argText(environment), rel.name);
    auto exitArgs = {environment, release, tester};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgEnvModify(rel.id, environment, user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .user(user.id)
        .send(msgGet(362, environment, rel.name, user.login, effectiveUser.login));
    audit(action, argText(tester), argText(release), argText(environment), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Removes an environment from the release's list (call 16); the last one
// stays while the release's test subprocess is on.
int txEnvDelete(const char *environment, const char *release, char *msgBuff) {
    const char *action = "EnvDelete";
    status(action, argText(environment), argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = envAccess(&rel, action, msgBuff)) != 0) return rc;
    if (!envExists(rel.id, environment)) return msgLoad(msgBuff, 70, argText(environment), rel.name);
    auto exitArgs = {environment, release};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    if (procConfig(&rel, PROC_TEST) && dbgEnvCountInRelease(rel.id) == 1) {
        return msgLoad(msgBuff, 1233, environment, rel.name);
    }
    dbgEnvDelete(rel.id, environment);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(rel.compId, action).send(msgGet(359, environment, rel.name, effectiveUser.login));
    audit(action, argText(environment), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The fields of an EnvView row in the order of every form.
static int envFields(void *row, const char *format, FILE *stream, bool table) {
    auto *r = static_cast<EnvViewRecord *>(row);
    return displayFields(stream, format, table, {r->name, r->releaseName, r->userLogin, r->userName, r->userArea});
}

// The stanza, raw and table forms of an EnvView row.
int envViewSDisplay(void *row, const char *format, FILE *stream) { return envFields(row, format, stream, false); }
int envViewRDisplay(void *row, const char *format, FILE *stream) { return envFields(row, format, stream, false); }
int envViewTDisplay(void *row, const char *format, FILE *stream) { return envFields(row, format, stream, true); }

// release.cpp - the release lookups and authority test, and the
// transactions that create, modify, delete and re-create a release (calls
// 81, 84, 82 and 83).
//
// Runs in the worker, one request at a time, inside the request's database
// transaction (each call locks the database at its first statement and
// holds it until it commits).  A user exit blocks until its program ends;
// a rename of a release renames its level map directory below maps/.
// Refusals are messages in the request's message buffer; a refusal after
// the first write rolls back first, so that nothing but an id taken from
// the sequence table (committed at once) stays.  A database error takes the
// fatal-error path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "sqlassign.h"
#include "svlog.h"
#include "textcheck.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txrelease.h"
#include "txrecsteps.h"
#include "txrelpriv.h"
#include "txsteps.h"
#include "userlookup.h"

// Reads the release of name and refuses a deleted one unless anyState.
static int readRelease(const char *name, ReleaseRecord *release, bool anyState, char *msgBuff) {
    memset(release, 0, sizeof *release);
    const char *n = argText(name);
    char shown[TX_SHOWN_SIZE];  // the name as messages quote it
    if (dbgReleaseGetByName(release, n) != 0) {
        memset(release, 0, sizeof *release);
        return msgLoad(msgBuff, 475, textEscape(n, shown, sizeof shown));
    }
    if (!anyState && release->dropDate[0] != '\0') {
        int rc = msgLoad(msgBuff, 476, textEscape(n, shown, sizeof shown), release->dropDate);
        memset(release, 0, sizeof *release);
        return rc;
    }
    return 0;
}

// The active release of name: 0, 475 or 476.
int releaseGet(const char *name, ReleaseRecord *release, char *msgBuff) {
    return readRelease(name, release, false, msgBuff);
}

// The release of name, deleted or not: 0 or 475.
int releaseGetAnyState(const char *name, ReleaseRecord *release, char *msgBuff) {
    return readRelease(name, release, true, msgBuff);
}

// The RELEASEVIEW row of name, deleted releases included: 0 or 475.
int releaseViewGet(const char *name, ReleaseViewRecord *view, char *msgBuff) {
    memset(view, 0, sizeof *view);
    if (dbgReleaseviewGetByName(view, argText(name)) != 0) {
        memset(view, 0, sizeof *view);
        char shown[TX_SHOWN_SIZE];
        return msgLoad(msgBuff, 475, textEscape(argText(name), shown, sizeof shown));
    }
    return 0;
}

// 1 when a release of the name exists or existed.
int releaseExists(const char *name) { return dbgReleaseExists(argText(name)); }

// The test of releaseAccess on the fields that both records share.
static int releaseAllows(int compId, int ownerId, const char *name, const char *action, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerId) return 0;
    if (accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, 525, name);
}

// The release authority test on a release row: 0 or 525.
int releaseAccess(const ReleaseRecord *release, const char *action, char *msgBuff) {
    return releaseAllows(release->compId, release->userId, release->name, action, msgBuff);
}

// The release authority test on a release row: 0 or 525.
int releaseAccess(const ReleaseViewRecord *view, const char *action, char *msgBuff) {
    return releaseAllows(view->compId, view->userId, view->name, action, msgBuff);
}

// 1 when the release is under tracking.
int releaseBindingOn(const ReleaseRecord *release) { return strcmp(release->binding, "yes") == 0; }

// The checks of a new release name: a safe directory name below maps/ that
// fits its column.
static int checkReleaseName(const char *name, char *msgBuff) {
    int rc = checkPathComponent(name, msgBuff);
    if (rc == 0) rc = checkNameOf(NAME_RELEASE, name, msgBuff);
    return rc;
}

// The switches of the release process (the words are constants that
// outlive the rows).  Returns 0, or 1253 (process) when the process has no
// rows.
static int readSwitches(const char *process, RelSwitches *s, char *msgBuff) {
    List *rows;
    int rc = readProcessRows(dbgRelProcGetList, process, 1253, &rows, msgBuff);
    if (rc == 0) *s = relProcessSwitches(rows);
    listFree(rows, free);
    return rc;
}

// Rolls back the half-done change of a refused transaction; returns rc.
static int refuse(int rc) {
    if (int failed = dbRollback()) return failed;
    return rc;
}

// Puts the approver and the environment given with a call on the release's
// lists.  Returns 0 or the refusal (the caller rolls back).
static int addListMembers(const ReleaseRecord *release, const char *environment, const char *tester,
                          const char *approver, char *msgBuff) {
    int rc;
    if (given(approver) && (rc = procApproverCreate(approver, release, msgBuff)) != 0) return rc;
    if (given(environment) || given(tester)) {
        if (!given(environment) || !given(tester)) return msgLoad(msgBuff, 1296);
        if ((rc = procEnvCreate(environment, release, tester, msgBuff)) != 0) return rc;
    }
    return 0;
}

// The end of a create or re-create that passed: the commit, the lists'
// notices, notice (release, component, acting login) to the component's
// subscribers and both owners, the audit line and the exit of slot 2 with
// exitArgs.  Returns 0.
static int commitRelease(const char *action, int notice, const ReleaseRecord *rel, const CompRecord *comp,
                         const char *release, std::initializer_list<const char *> exitArgs, char *msgBuff) {
    if (int failed = dbCommit()) return failed;
    relListsPublish();
    TxNotice()
        .subscribers(comp->id, action)
        .user(rel->userId)
        .user(comp->userId)
        .send(msgGet(notice, rel->name, comp->name, effectiveUser.login));
    audit(action, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Creates a release of a component (call 81).
int txReleaseCreate(const char *release, const char *component, const char *process, const char *environment,
                    const char *tester, const char *approver, const char *description, const char *owner,
                    char *msgBuff) {
    const char *action = "ReleaseCreate";
    status(action, argText(release), nullptr);
    relListsBegin();
    int rc = checkReleaseName(release, msgBuff);
    if (rc == 0) rc = checkNewText(description, RELEASES_DESCRIPTION_SIZE, false, msgBuff);
    if (rc != 0) return rc;
    if (releaseExists(release)) return msgLoad(msgBuff, 526, release);
    CompRecord comp;
    if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
    if (!actingSuperUser() && !accessFind(comp.id, effectiveUser.id, action)) return msgLoad(msgBuff, 533, comp.name);

    ReleaseRecord rel{};
    if ((rc = fillNewRow(&rel, release, owner, description, msgBuff)) != 0) return rc;
    RelSwitches s{};
    if ((rc = readSwitches(process, &s, msgBuff)) != 0) return rc;
    snprintf(rel.process, sizeof rel.process, "%s", process);
    snprintf(rel.binding, sizeof rel.binding, "%s", s.track);
    snprintf(rel.track, sizeof rel.track, "%s", s.track);
    snprintf(rel.approve, sizeof rel.approve, "%s", s.approve);
    snprintf(rel.fix, sizeof rel.fix, "%s", s.fix);
    snprintf(rel.lvl, sizeof rel.lvl, "%s", s.lvl);
    snprintf(rel.test, sizeof rel.test, "%s", s.test);

    if ((rc = takeGeneralId(&rel.id, msgBuff)) != 0) return rc;
    // The commit let other requests in: the name and the component are
    // checked again under the new lock, so that the insert cannot meet a
    // release of the same name.
    if (releaseExists(release)) return msgLoad(msgBuff, 526, release);
    if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
    rel.compId = comp.id;

    auto exitArgs = {release, component, process, environment, tester, approver, description, owner};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgReleaseAdd(&rel);
    if ((rc = addListMembers(&rel, environment, tester, approver, msgBuff)) != 0) return refuse(rc);
    if (strcmp(rel.approve, "yes") == 0 && !given(approver)) return refuse(msgLoad(msgBuff, 1230, rel.name));
    if (strcmp(rel.test, "yes") == 0 && !(given(environment) && given(tester))) {
        return refuse(msgLoad(msgBuff, 1231, rel.name));
    }
    return commitRelease(action, 534, &rel, &comp, release, exitArgs, msgBuff);
}

// The level map directory of a release name below the family home.
static std::string mapsPath(const char *name) { return std::string(passwdHome()) + "/maps/" + name; }

// Changes the name, component, owner, description or process of a release
// and puts members on its approver and environment lists (call 84).
int txReleaseModify(const char *release, const char *newName, const char *component, const char *description,
                    const char *process, const char *environment, const char *tester, const char *approver,
                    const char *owner, char *msgBuff) {
    const char *action = "ReleaseModify";
    status(action, argText(release), nullptr);
    relListsBegin();
    ReleaseRecord rel;
    bool activeOnly = given(newName) || given(component) || given(description) || given(process);
    int rc = activeOnly ? releaseGet(release, &rel, msgBuff) : releaseGetAnyState(release, &rel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = releaseAccess(&rel, action, msgBuff)) != 0) return rc;

    std::string set = eqString("lastUpdate", now());
    std::string changes;
    bool mapsExisted = false;
    if (given(newName)) {
        if ((rc = checkReleaseName(newName, msgBuff)) != 0) return rc;
        if (releaseExists(newName)) return msgLoad(msgBuff, 526, newName);
        addAssignment(set, eqString("name", newName));
        mapsExisted = isPathComponent(rel.name) && fileIsThere(mapsPath(rel.name).c_str());
        // The level map directory follows the rename after the commit: a
        // file or directory already at the new path refuses the change
        // before anything is written.
        if (mapsExisted && fileIsThere(mapsPath(newName).c_str())) {
            return msgLoad(msgBuff, 1155, mapsPath(rel.name).c_str(), mapsPath(newName).c_str());
        }
        changes += msgGet(527, rel.name, newName);
    }
    CompRecord oldComp{};
    if (given(component)) {
        CompRecord comp;
        if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
        if (!actingSuperUser() && !accessFind(comp.id, effectiveUser.id, "ReleaseCreate")) {
            return msgLoad(msgBuff, 541, rel.name, comp.name, effectiveUser.login);
        }
        addAssignment(set, eqLong("compId", comp.id));
        dbgCompGetById(&oldComp, rel.compId);
        changes += msgGet(528, oldComp.name, component);
    }
    UserRecord oldOwner{};
    UserConfigRecord newOwner{};
    if (given(owner) && (rc = changeRowOwner(owner, rel.userId, 529, set, changes, &oldOwner, &newOwner, msgBuff)) != 0) {
        return rc;
    }
    if (given(description)) {
        if ((rc = checkNewText(description, RELEASES_DESCRIPTION_SIZE, false, msgBuff)) != 0) return rc;
        addAssignment(set, eqString("description", description));
        changes += msgGet(530, rel.description, description);
    }
    // From here on the lists may have been written: a refusal rolls back.
    if ((rc = addListMembers(&rel, environment, tester, approver, msgBuff)) != 0) return refuse(rc);
    if (given(process)) {
        RelSwitches s{};
        if ((rc = readSwitches(process, &s, msgBuff)) != 0) return refuse(rc);
        addAssignment(set, eqString("process", process));
        changes += msgGet(1254, rel.process, process);
        if (strcmp(s.track, rel.binding) != 0) {
            if ((rc = releaseBindCheck(&rel, s.track, msgBuff)) != 0) return refuse(rc);
            addAssignment(set, eqString("binding", s.track));
            addAssignment(set, eqString("track", s.track));
        }
        if (strcmp(s.approve, rel.approve) != 0) {
            if ((rc = releaseApproveCheck(&rel, s.approve, approver, msgBuff)) != 0) return refuse(rc);
            addAssignment(set, eqString("approve", s.approve));
        }
        if (strcmp(s.fix, rel.fix) != 0) {
            if ((rc = releaseFixCheck(&rel, s.fix, msgBuff)) != 0) return refuse(rc);
            addAssignment(set, eqString("fix", s.fix));
        }
        if (strcmp(s.lvl, rel.lvl) != 0) {
            if ((rc = releaseLevelCheck(&rel, s.lvl, msgBuff)) != 0) return refuse(rc);
            addAssignment(set, eqString("lvl", s.lvl));
        }
        if (strcmp(s.test, rel.test) != 0) {
            if ((rc = releaseTestCheck(&rel, s.test, environment, tester, msgBuff)) != 0) return refuse(rc);
            addAssignment(set, eqString("test", s.test));
        }
    }
    rc = txUserExit(
        action, USER_EXIT_CHECKED,
        {release, newName, given(component) ? oldComp.name : "", component, rel.description, description, rel.process,
         process, environment, tester, approver, given(owner) ? oldOwner.login : "", owner, rel.lastUpdate},
        msgBuff);
    if (rc != 0) return refuse(rc);
    char where[32];
    snprintf(where, sizeof where, "id=%ld", static_cast<long>(rel.id));
    dbModify(TBL_RELEASES, set.c_str(), where);
    if (int failed = dbCommit()) return failed;
    relListsPublish();
    if (given(newName) && mapsExisted) {
        std::string from = mapsPath(rel.name), to = mapsPath(newName);
        if (reName(from.c_str(), to.c_str()) != 0) return msgLoad(msgBuff, 1155, from.c_str(), to.c_str());
    }
    TxNotice notice;
    notice.subscribers(rel.compId, action).user(rel.userId);
    if (given(owner)) notice.user(newOwner.id);
    notice.send(msgGet(532, rel.name, effectiveUser.login, changes.c_str()));
    audit(action, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED,
               {release, newName, component, description, process, environment, tester, approver, owner}, msgBuff);
    return 0;
}

// Marks a release that nothing refers to any more deleted and empties its
// approver and environment lists (call 82).
int txReleaseDelete(const char *release, char *msgBuff) {
    const char *action = "ReleaseDelete";
    status(action, argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, rel.compId);
    if ((rc = releaseAccess(&rel, action, msgBuff)) != 0) return rc;
    const struct {
        int (*inUse)(int releaseId);
        int message;
    } refusals[] = {
        {dbgFileExistsForRelease, 537},
        {dbgLevelExistsForRelease, 538},
        {dbgTrackExistsActiveForRelease, 542},
        {dbgSizeExistsActiveForRelease, 1168},
    };
    for (const auto &r : refusals) {
        if (r.inUse(rel.id)) return msgLoad(msgBuff, r.message, rel.name);
    }
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {release}, msgBuff)) != 0) return rc;
    dbgEnvDeleteForRelease(rel.id);
    dbgApproverDeleteForRelease(rel.id);
    dbgReleaseDrop(rel.id, now());
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(comp.id, action)
        .user(rel.userId)
        .user(comp.userId)
        .send(msgGet(539, rel.name, effectiveUser.login));
    audit(action, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {release}, msgBuff);
    return 0;
}

// Makes a deleted release of an active component active again, with the
// approver and environment its process needs (call 83).
int txReleaseRecreate(const char *release, const char *environment, const char *tester, const char *approver,
                      char *msgBuff) {
    const char *action = "ReleaseRecreate";
    status(action, argText(release), nullptr);
    relListsBegin();
    ReleaseRecord rel;
    int rc = releaseGetAnyState(release, &rel, msgBuff);
    if (rc != 0) return rc;
    if (rel.dropDate[0] == '\0') return msgLoad(msgBuff, 535, rel.name);
    CompRecord comp{};
    dbgCompGetById(&comp, rel.compId);
    if (comp.dropDate[0] != '\0') return msgLoad(msgBuff, 1274, rel.name, comp.name);
    if ((rc = releaseAccess(&rel, action, msgBuff)) != 0) return rc;
    if ((rc = addListMembers(&rel, environment, tester, approver, msgBuff)) != 0) return refuse(rc);
    if ((rc = releaseApproveCheck(&rel, rel.approve, approver, msgBuff)) != 0) return refuse(rc);
    if ((rc = releaseTestCheck(&rel, rel.test, environment, tester, msgBuff)) != 0) return refuse(rc);
    auto exitArgs = {release, static_cast<const char *>(rel.dropDate), environment, tester, approver};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return refuse(rc);
    dbgReleaseUndrop(rel.id);
    return commitRelease(action, 536, &rel, &comp, release, exitArgs, msgBuff);
}

// relproc.cpp - release processes: the five switches that a process gives a
// release, the subprocess question of the workflow transactions
// (procConfig), the checks that guard a change of a switch, the approver
// and environment that a release transaction puts on the release's lists,
// and the display callbacks of the release process table.
//
// Runs in the worker inside the calling transaction; nothing here commits.
// A check or creator refuses with one message in the request's message
// buffer; the caller rolls back (a test-switch check may have deleted
// records already).  The notification and audit line of an approver or
// environment added here wait for the calling transaction: it sends them
// after its commit (relListsPublish) and drops them when it is refused, so
// that nobody is told of a member that was never made.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "txaccess.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txrelpriv.h"
#include "txsteps.h"
#include "userlookup.h"

// A list member added by the running release transaction, announced after
// its commit.
struct ListEvent {
    std::string action;              // "ApproverCreate" or "EnvCreate"
    std::vector<std::string> audit;  // the audit line's arguments
    int userId;                      // the new approver or the tester
    int compId;                      // the release's component (subscribers)
    std::string text;                // the mail text
};

static struct {
    std::vector<ListEvent> events;  // the members added since relListsBegin
} lists;

// Forgets the members of an earlier, refused transaction.
void relListsBegin() { lists.events.clear(); }

// Announces and audits the list members of the committed transaction.
void relListsPublish() {
    for (const ListEvent &e : lists.events) {
        TxNotice().user(e.userId).subscribers(e.compId, e.action.c_str()).send(e.text.c_str());
        const std::vector<std::string> &a = e.audit;
        if (a.size() == 2) audit(e.action.c_str(), a[0].c_str(), a[1].c_str(), nullptr);
        if (a.size() == 3) audit(e.action.c_str(), a[0].c_str(), a[1].c_str(), a[2].c_str(), nullptr);
    }
    lists.events.clear();
}

// ---------------------------------------------------------------------------
// Switches and the subprocess question.

// "yes" when a row of the release process has word, else "no".
const char *qryRelSubProc(List *rows, const char *word) { return qrySubProc(rows, word); }

// The five switches of the process rows; a "none" row turns all off.
RelSwitches relProcessSwitches(List *rows) {
    if (isYes(qryRelSubProc(rows, "none"))) return {"no", "no", "no", "no", "no"};
    return {qryRelSubProc(rows, "track"), qryRelSubProc(rows, "approval"), qryRelSubProc(rows, "fix"),
            qryRelSubProc(rows, "level"), qryRelSubProc(rows, "test")};
}

// 1 when the subprocess item is in effect for the defect's component or the
// release, else 0.
int procConfig(const void *record, int item) {
    if (item >= PROC_FEATURE_DSR && item <= PROC_DEFECT_VERIFY) {
        CompRecord comp{};
        if (dbgCompGetById(&comp, static_cast<const DefectRecord *>(record)->compId) != 0) return 0;
        const char *values[] = {comp.featureDSR, comp.featureVerify, comp.defectDSR, comp.defectVerify};
        return isYes(values[item]);
    }
    const auto *r = static_cast<const ReleaseRecord *>(record);
    switch (item) {
        case PROC_TRACK:
            return isYes(r->binding);
        case PROC_APPROVE:
            return isYes(r->approve);
        case PROC_FIX:
            return isYes(r->fix);
        case PROC_LEVEL:
            return isYes(r->lvl);
        case PROC_TEST:
            return isYes(r->test);
        default:
            return 0;
    }
}

// The step after fixing: 3 with level, else 6 with test, else 2.
int procConfigGetNextState(const ReleaseRecord *release) {
    if (procConfig(release, PROC_LEVEL)) return 3;
    if (procConfig(release, PROC_TEST)) return 6;
    return 2;
}

// ---------------------------------------------------------------------------
// The switch checks.

// Tracking off: refused (800) while a track is not complete.
int releaseBindCheck(const ReleaseRecord *release, const char *value, char *msgBuff) {
    if (isYes(value)) return 0;
    if (dbgTrackExistsActiveForRelease(release->id)) return msgLoad(msgBuff, 800, release->name);
    return 0;
}

// Approval on needs an approver (1230); off is refused (1222) while a track
// waits in approve.
int releaseApproveCheck(const ReleaseRecord *release, const char *value, const char *approver, char *msgBuff) {
    if (isYes(value)) {
        if (dbgAnyApproverExists(release->id) || given(approver)) return 0;
        return msgLoad(msgBuff, 1230, release->name);
    }
    if (dbgTrackExistsApproveForRelease(release->id)) return msgLoad(msgBuff, 1222, release->name);
    return 0;
}

// Fix off: refused (1223) while a fix record is not complete.
int releaseFixCheck(const ReleaseRecord *release, const char *value, char *msgBuff) {
    if (isYes(value)) return 0;
    if (dbgFixRecordExistsForRelease(release->name)) return msgLoad(msgBuff, 1223, release->name);
    return 0;
}

// Level on: refused (1224) by a track in fix or integrate; either way refused
// (1290) by a level or track on its way through integration.
int releaseLevelCheck(const ReleaseRecord *release, const char *value, char *msgBuff) {
    if (isYes(value) && dbgTrackExistsFixIntegrateForRelease(release->id)) return msgLoad(msgBuff, 1224, release->name);
    if (dbgLevelNotCompletedExistsForRelease(release->id) || dbgTrackExistsIntegrateForRelease(release->id)) {
        return msgLoad(msgBuff, 1290, release->name);
    }
    return 0;
}

// Test on needs an environment with a tester; off is refused (1225) by a
// ready test record, else the not-ready tests of the active tracks go.
int releaseTestCheck(const ReleaseRecord *release, const char *value, const char *environment, const char *tester,
                     char *msgBuff) {
    if (isYes(value)) {
        if (dbgAnyEnvExists(release->id) || (given(environment) && given(tester))) return 0;
        return msgLoad(msgBuff, 1231, release->name);
    }
    if (dbgTestRecordExistsReadyForRelease(release->name)) return msgLoad(msgBuff, 1225, release->name);
    List *tracks = listNew();
    dbgTrackGetNotReadyTestByRelease(tracks, release->id);
    listRewind(tracks);
    while (!listEnd(tracks)) dbgTestDeleteNotReady(static_cast<TrackRecord *>(listGet(tracks))->id);
    listFree(tracks, free);
    return 0;
}

// ---------------------------------------------------------------------------
// Approver and environment lists.

// The authority rule of a release's lists: superuser, the release's owner,
// or the action on its component.
static bool mayChangeLists(const ReleaseRecord *release, const char *action) {
    if (strcmp(effectiveUser.superUser, "yes") == 0 || effectiveUser.id == release->userId) return true;
    return accessFind(release->compId, effectiveUser.id, action) == 1;
}

// The authority test of the approver list: 0 or 22.
int approverAccess(const ReleaseRecord *release, const char *action, char *msgBuff) {
    return mayChangeLists(release, action) ? 0 : msgLoad(msgBuff, 22, release->name);
}

// 1 when the user is an approver of the release.
int approverExists(int releaseId, int userId) { return dbgApproverExists(releaseId, userId); }

// The authority test of the environment list: 0 or 71.
int envAccess(const ReleaseRecord *release, const char *action, char *msgBuff) {
    return mayChangeLists(release, action) ? 0 : msgLoad(msgBuff, 71, release->name);
}

// 1 when the release has the environment.
int envExists(int releaseId, const char *environment) { return dbgEnvExists(releaseId, argText(environment)); }

// Adds the approver; its announcement waits for the commit.
int procApproverCreate(const char *login, const ReleaseRecord *release, char *msgBuff) {
    UserConfigRecord user;
    int rc = userGet(login, &user, msgBuff);
    if (rc != 0) return rc;
    if ((rc = approverAccess(release, "ApproverCreate", msgBuff)) != 0) return rc;
    if (approverExists(release->id, user.id)) return msgLoad(msgBuff, 21, user.login, release->name);
    ApproverRecord row{release->id, user.id};
    dbgApproverAdd(&row);
    lists.events.push_back({"ApproverCreate",
                            {user.login, release->name},
                            user.id,
                            release->compId,
                            msgGet(355, user.login, release->name, effectiveUser.login)});
    return 0;
}

// Adds the environment with its tester; its announcement waits for the commit.
int procEnvCreate(const char *environment, const ReleaseRecord *release, const char *tester, char *msgBuff) {
    int rc = envAccess(release, "EnvCreate", msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userGet(tester, &user, msgBuff)) != 0) return rc;
    if ((rc = checkNameOf(NAME_ENVIRONMENT, environment, msgBuff)) != 0) return rc;
    if ((rc = checkNameCharacters(environment, msgBuff)) != 0) return rc;
    if (envExists(release->id, environment)) return msgLoad(msgBuff, 72, argText(environment), release->name);
    EnvRecord row{};
    snprintf(row.name, sizeof row.name, "%s", argText(environment));
    row.releaseId = release->id;
    row.userId = user.id;
    dbgEnvAdd(&row);
    lists.events.push_back({"EnvCreate",
                            {user.login, release->name, row.name},
                            user.id,
                            release->compId,
                            msgGet(358, row.name, user.login, release->name, effectiveUser.login)});
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of Cfgrelproc: name, config.

// The stanza form of a Cfgrelproc row.
int cfgrelprocSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ProcessConfigRecord *>(row);
    return displayFields(stream, format, false, {r->name, r->config});
}
// The raw form of a Cfgrelproc row.
int cfgrelprocRDisplay(void *row, const char *format, FILE *stream) { return cfgrelprocSDisplay(row, format, stream); }
// The table form of a Cfgrelproc row.
int cfgrelprocTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ProcessConfigRecord *>(row);
    return displayFields(stream, format, true, {r->name, r->config});
}

// trackstate.cpp - the track state change (call 38): a user asks for one
// of six target words and the track moves as its release's process allows.
// The rules are one table (trackTargets) that the code and the tests read:
// for each word its action, the states it is allowed from, the refusals in
// their order and the step that makes the move.
//
// Runs in the worker inside the request's database transaction.  The
// TRACKS row is locked from the lookup to the commit.  Every refusal comes
// before the first write, and any non-zero result of a step or an exit is
// rolled back here, so a request either makes its whole move or none.
#include <cstring>
#include <string>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "txverify.h"

namespace {

// What one request works on.
struct Move {
    const char *release, *name;  // as the client sent them
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    char *msgBuff;
};

// The refusals that a target word may make, in the order they are tested.
enum Refusal : unsigned char {
    R_END,            // ends the list
    R_STATE,          // not from an allowed state: 137 (state, word)
    R_COMPLETE,       // the track is complete: 142
    R_IN_FIX,         // the track is in fix: 143
    R_CHANGES_139,    // the track has change records: 139
    R_CHANGES_369,    // the same, 369 (no arguments)
    R_CHANGES_567,    // the same, 567 (kind, name, release)
    R_IN_LEVEL,       // the track is in a level: 141
    R_FIX_OPEN,       // a fix record is not complete: 566 (kind, name, release)
};

// The states, as bits of TargetRule::from.
enum : unsigned {
    S_APPROVE = 1u << 0,
    S_FIX = 1u << 1,
    S_INTEGRATE = 1u << 2,
    S_COMMIT = 1u << 3,
    S_TEST = 1u << 4,
    S_COMPLETE = 1u << 5,
};

// One target word of the state change.
struct TargetRule {
    const char *word;
    const char *action;
    int denied;           // the message of a user without the authority
    bool itemAuthority;   // tested on the item's component and owner
    unsigned from;        // the states the request is allowed from
    Refusal refusals[5];  // the refusals in their order
    int (*step)(Move &m); // the move, after the checks and exit slot 1
};

int cancelStep(Move &m);
int completeStep(Move &m);
int fixStep(Move &m);
int integrateStep(Move &m);
int commitStep(Move &m);
int testStep(Move &m);

// The state table of the manual requests.  A state refusal only fires for
// a state outside from that no earlier refusal of the list has named.
constexpr TargetRule trackTargets[] = {
    {"canceled", "TrackCancel", 290, true, S_APPROVE | S_FIX | S_INTEGRATE,
     {R_COMPLETE, R_STATE, R_CHANGES_139, R_IN_LEVEL, R_END}, cancelStep},
    {"complete", "TrackComplete", 291, false, S_INTEGRATE | S_COMMIT | S_TEST,
     {R_COMPLETE, R_STATE, R_CHANGES_369, R_END, R_END}, completeStep},
    {"fix", "TrackFix", 292, false, S_INTEGRATE,
     {R_COMPLETE, R_IN_FIX, R_STATE, R_IN_LEVEL, R_END}, fixStep},
    {"integrate", "TrackIntegrate", 293, false, S_FIX, {R_STATE, R_FIX_OPEN, R_END, R_END, R_END}, integrateStep},
    {"commit", "TrackCommit", 519, false, S_INTEGRATE, {R_STATE, R_CHANGES_567, R_END, R_END, R_END}, commitStep},
    {"test", "TrackTest", 521, false, S_COMMIT, {R_STATE, R_END, R_END, R_END, R_END}, testStep},
};

// The bit of a state word (0 for a word that is no state).
unsigned stateBit(const char *state) {
    static constexpr struct {
        const char *word;
        unsigned bit;
    } states[] = {{TRACK_APPROVE, S_APPROVE}, {TRACK_FIX, S_FIX},   {TRACK_INTEGRATE, S_INTEGRATE},
                  {TRACK_COMMIT, S_COMMIT},   {TRACK_TEST, S_TEST}, {TRACK_COMPLETE, S_COMPLETE}};
    for (const auto &s : states) {
        if (strcmp(state, s.word) == 0) return s.bit;
    }
    return 0;
}

// The refusal r of rule for the track: 0 when it does not apply, else its
// message (loaded).
int refuse(const TargetRule &rule, Refusal r, Move &m) {
    const TrackRecord &t = m.track;
    const char *kind = m.item.type, *name = m.item.name, *rel = m.rel.name;
    switch (r) {
        case R_STATE:
            return (stateBit(t.state) & rule.from) ? 0 : msgLoad(m.msgBuff, 137, t.state, rule.word);
        case R_COMPLETE:
            return strcmp(t.state, TRACK_COMPLETE) == 0 ? msgLoad(m.msgBuff, 142, rel, kind, name) : 0;
        case R_IN_FIX:
            return strcmp(t.state, TRACK_FIX) == 0 ? msgLoad(m.msgBuff, 143, rel, kind, name) : 0;
        case R_CHANGES_139:
            return dbgChangeExistsForTrack(t.id) ? msgLoad(m.msgBuff, 139, rel, kind, name) : 0;
        case R_CHANGES_369:
            return dbgChangeExistsForTrack(t.id) ? msgLoad(m.msgBuff, 369) : 0;
        case R_CHANGES_567:
            return dbgChangeExistsForTrack(t.id) ? msgLoad(m.msgBuff, 567, kind, name, rel) : 0;
        case R_IN_LEVEL:
            return dbgInclusionExistsForTrack(t.id) ? msgLoad(m.msgBuff, 141, rel, kind, name) : 0;
        case R_FIX_OPEN:
            return dbgFixExistsNotDone(t.id) ? msgLoad(m.msgBuff, 566, kind, name, rel) : 0;
        case R_END:
            break;
    }
    return 0;
}

// The cancel: the track and its approval, test, fix and linkage rows go;
// an item in verify is offered to closing.
int cancelStep(Move &m) {
    List *approvals = listNew();
    dbgApprovalGetForTrack(approvals, m.track.id);
    deleteApprovalRecords(&m.track);
    testFreeAll(m.track.id);
    fixesDrop(m.track.id);
    LinkageRecord link;
    if (linkageGet(m.track.id, &link) == 0) linkageDrop(&link);
    dbgTrackDelete(m.track.id);
    // An item in verify that waited on this track alone closes, whatever
    // its component's switch says now; an item in any other state stays.
    verifyTakenBack(&m.item);
    if (int failed = dbCommit()) return failed;
    TxNotice notice;
    notice.subscribers(m.rel.compId, "TrackCancel");
    listRewind(approvals);
    while (!listEnd(approvals)) notice.user(static_cast<ApprovalRecord *>(listGet(approvals))->userId);
    listFree(approvals, free);
    notice.send(msgGet(182, m.rel.name, m.item.type, m.item.name, effectiveUser.login));
    return 0;
}

int completeStep(Move &m) {
    trackComplete(&m.item, &m.track, &m.rel);
    if (int failed = dbCommit()) return failed;
    return 0;
}

int fixStep(Move &m) {
    trackFix(&m.track, &m.item, &m.rel);
    if (int failed = dbCommit()) return failed;
    return 0;
}

int integrateStep(Move &m) {
    switch (procConfigGetNextState(&m.rel)) {
        case 3:
            trackIntegrate(&m.item, &m.track, &m.rel, m.name);
            break;
        case 6:
            trackCommitNoLevel(m.track.id, m.msgBuff);
            trackIdChangeStateTest(m.track.id);
            break;
        default:
            trackCommitNoLevel(m.track.id, m.msgBuff);
            trackComplete(&m.item, &m.track, &m.rel);
            break;
    }
    if (int failed = dbCommit()) return failed;
    return 0;
}

int commitStep(Move &m) {
    trackCommit(m.track.id, "");
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(m.rel.compId, "TrackCommit")
        .send(msgGet(520, m.rel.name, m.item.type, m.item.name, effectiveUser.login));
    return 0;
}

// Without the test subprocess the track completes, and exit slot 2 is not
// run (result -1 tells the caller so).
int testStep(Move &m) {
    if (!procConfig(&m.rel, PROC_TEST)) {
        trackComplete(&m.item, &m.track, &m.rel);
        if (int failed = dbCommit()) return failed;
        return -1;
    }
    dbgTrackModifyState(m.track.id, now(), TRACK_TEST);
    TxNotice()
        .subscribers(m.rel.compId, "TrackTest")
        .send(msgGet(522, m.rel.name, m.item.type, m.item.name, effectiveUser.login));
    trackEnterTest(&m.track, &m.rel, &m.item);
    if (int failed = dbCommit()) return failed;
    return 0;
}

// The rule of a target word, or NULL.
const TargetRule *targetRule(const char *word) {
    for (const TargetRule &rule : trackTargets) {
        if (word != nullptr && strcmp(word, rule.word) == 0) return &rule;
    }
    return nullptr;
}

// One private transaction: the frame around the rule's step.
int changeState(const TargetRule &rule, const char *release, const char *name, char *kindWord, char *msgBuff) {
    status(rule.action, argText(name), argText(release), nullptr);
    Move m{release, name, {}, {}, {}, msgBuff};
    int rc = trackGetLock(name, release, &m.item, &m.rel, &m.track, msgBuff);
    if (rc != 0) return rc;
    trackCopyKind(kindWord, &m.item);
    int compId = rule.itemAuthority ? m.item.compId : m.rel.compId;
    int ownerId = rule.itemAuthority ? m.item.ownerId : m.track.userId;
    if (trackAccess(compId, ownerId, rule.action, msgBuff) != 0) {
        return msgLoad(msgBuff, rule.denied, m.rel.name, m.item.type, m.item.name);
    }
    for (Refusal r : rule.refusals) {
        if ((rc = refuse(rule, r, m)) != 0) return rc;
    }
    auto exitArgs = {release, name, static_cast<const char *>(m.item.type)};
    if ((rc = txUserExit(rule.action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    rc = rule.step(m);
    if (rc > 0) return rc;
    audit(rule.action, argText(name), argText(release), nullptr);
    if (rc == 0) txUserExit(rule.action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

}  // namespace

// Changes the state of a track (call 38).  A word outside the table is
// refused with 214 naming it, before the track is read.
int txTrackChangeState(const char *release, const char *name, const char *target, char *kindWord, char *msgBuff) {
    DefectRecord item{};
    if (dbgDefectGet(&item, argText(name)) != 0) return msgLoad(msgBuff, 1560, argText(name));
    const TargetRule *rule = targetRule(target);
    if (rule == nullptr) {
        status("txTrackChangeState", argText(name), argText(release), nullptr);
        trackCopyKind(kindWord, &item);
        return refuseValue(target, msgBuff);
    }
    int rc = changeState(*rule, release, name, kindWord, msgBuff);
    return rc != 0 ? dbRollbackFailed(rc) : 0;
}

// defectstate.cpp - the state changes of defects and features (calls 33 and
// 69): the dispatcher that runs the step of the target word from the state
// table (itemstate.h), and the steps cancel, design, size, review and
// accept.  Return and reopen are in defectreturn.cpp, verify and the
// automatic moves in verify.cpp.
//
// Runs in the worker.  The dispatcher reads the record with a row lock,
// which holds until the step is committed or rolled back; an accept first
// reserves its track ids and commits them (they stay used however the step
// ends) and then reads and locks the record again.  Every refusal comes
// before the step's user exit and first write; a step that fails after
// writing is rolled back by the dispatcher, except the sizing resets of the
// size step, which commit as they go.  A user exit blocks until its program
// ends; a database error takes the fatal-error path.
#include <cstdlib>
#include <cstring>

#include "configlookup.h"
#include "exits.h"
#include "itemstate.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdefect.h"
#include "txdefectpriv.h"
#include "txitemsteps.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "txverify.h"

// The kinds as the state machine sees them.
const StateKind STATE_DEFECT = {true, "defect", defectOnlyGetLock, PROC_DEFECT_DSR, PROC_DEFECT_VERIFY};
const StateKind STATE_FEATURE = {false, "feature", featureOnlyGetLock, PROC_FEATURE_DSR, PROC_FEATURE_VERIFY};

// The refusal of a record whose state the step does not start from: 0, or
// the step's state message (verify: kind, name, kind, state; the others
// name, state).
int stepStateRefused(const StepCall &c) {
    bool dsr = procConfig(c.item, c.k.dsrItem) != 0;
    unsigned from = dsr ? c.step.fromDsr : c.step.from;
    if ((itemStateBit(c.item->state) & from) != 0) return 0;
    int message = c.k.defect ? (dsr ? c.step.defectStateDsr : c.step.defectState)
                             : (dsr ? c.step.featureStateDsr : c.step.featureState);
    if (c.step.kind == STEP_VERIFY) return msgLoad(c.msgBuff, message, c.k.word, c.item->name, c.k.word, c.item->state);
    return msgLoad(c.msgBuff, message, c.item->name, c.item->state);
}

// The action name of the step for the kind.
const char *stepAction(const StepCall &c) { return c.k.defect ? c.step.defectAction : c.step.featureAction; }

// The note of the step's word when there are remarks, and always its
// history line.
void stepRecord(const StepCall &c, const char *word) {
    if (given(c.remarks)) noteAdd(c.item->id, word, c.remarks);
    historyAdd(c.item->id, word);
}

namespace {

// Withdraws an open or returned record: its verification records go, and
// the originators of its duplicates are asked to cancel theirs.
int cancelStep(const StepCall &c) {
    const char *action = stepAction(c);
    status(action, c.item->name, nullptr);
    int rc = stepStateRefused(c);
    if (rc != 0) return rc;
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, c.remarks}, c.msgBuff)) != 0) return rc;
    char date[sizeof c.item->lastUpdate];
    snprintf(date, sizeof date, "%s", now());
    if (c.k.defect)
        dbgDefectCancel(c.item->id, date, date);
    else
        dbgFeatureCancel(c.item->id, date, date);
    leaveDuplicate(c, date);
    dbgVerifyDelete(c.item->id);
    stepRecord(c, "cancel");
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;
    const DefectRecord &d = *c.item;
    const char *abstract = pclean(d.abstract);
    const char *remarks = argText(c.remarks);
    {
        TxNotice notice;
        notice.user(d.ownerId).user(d.originId).subscribers(d.compId, action);
        notice.send(c.k.defect ? msgGet(328, d.name, effectiveUser.login, d.severity, d.prefix, rel.name,
                                        d.reference, abstract, remarks)
                               : msgGet(301, d.name, effectiveUser.login, d.prefix, d.reference, abstract, remarks));
    }
    {
        TxNotice notice;
        defectNotifyDupOriginators(d.name);
        notice.send(c.k.defect ? msgGet(458, d.name, effectiveUser.login, d.severity, d.prefix, rel.name,
                                        d.reference, abstract, remarks)
                               : msgGet(608, d.name, effectiveUser.login, d.prefix, d.reference, abstract, remarks),
                    false);
    }
    audit(action, c.item->name, nullptr);
    return 0;
}

// The notification of the three design-size-review steps: owner,
// originator, the duplicates' originators and the subscribers.
void dsrNotice(const StepCall &c, const char *text) {
    TxNotice notice;
    notice.user(c.item->ownerId).user(c.item->originId);
    defectNotifyDupOriginators(c.item->name);
    notice.subscribers(c.item->compId, stepAction(c)).send(text);
}

// The text of a move into design, size or review: defect (name, login,
// prefix, release, reference, abstract, remarks), feature without the
// release.
const char *dsrText(const StepCall &c, int defectText, int featureText, const ReleaseRecord &rel) {
    const DefectRecord &d = *c.item;
    if (c.k.defect)
        return msgGet(defectText, d.name, effectiveUser.login, d.prefix, rel.name, d.reference, pclean(d.abstract),
                      argText(c.remarks));
    return msgGet(featureText, d.name, effectiveUser.login, d.prefix, d.reference, pclean(d.abstract),
                  argText(c.remarks));
}

// Moves the record into design, or adds a further design text to one in
// design (remarks required then).
int designStep(const StepCall &c) {
    const char *action = stepAction(c);
    status(action, c.item->name, nullptr);
    int rc = stepStateRefused(c);
    if (rc != 0) return rc;
    bool again = strcmp(c.item->state, "design") == 0;
    if (again && !given(c.remarks)) return msgLoad(c.msgBuff, c.k.defect ? 1207 : 306, c.item->name);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, c.remarks}, c.msgBuff)) != 0) return rc;
    char date[sizeof c.item->lastUpdate];
    snprintf(date, sizeof date, "%s", now());
    dbgFeatureDesign(c.item->id, date, date);
    leaveDuplicate(c, date);
    stepRecord(c, "design");
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;
    if (!again) {
        dsrNotice(c, dsrText(c, 1209, 302, rel));
    } else if (c.k.defect) {
        // The text's second place is the one who entered it, its third the
        // release.
        dsrNotice(c, msgGet(1208, c.item->name, effectiveUser.login, rel.name, argText(c.remarks)));
    } else {
        dsrNotice(c, msgGet(617, c.item->name, effectiveUser.login, argText(c.remarks)));
    }
    audit(action, c.item->name, nullptr);
    return 0;
}

// Moves a record with a design text from design into size; its sizing
// records become ready again.
int sizeStep(const StepCall &c) {
    const char *action = stepAction(c);
    status(action, c.item->name, nullptr);
    int rc = stepStateRefused(c);
    if (rc != 0) return rc;
    if (!dbgNoteForFeatureExists(c.item->id)) return msgLoad(c.msgBuff, c.k.defect ? 1212 : 365, c.item->name);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, c.remarks}, c.msgBuff)) != 0) return rc;
    dbgFeatureSize(c.item->id, now());
    sizeResetRecords(c.item);
    stepRecord(c, "size");
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;
    dsrNotice(c, dsrText(c, 1210, 303, rel));
    audit(action, c.item->name, nullptr);
    return 0;
}

// Moves a record from size into review once no sizing record is ready.
int reviewStep(const StepCall &c) {
    const char *action = stepAction(c);
    status(action, c.item->name, nullptr);
    int rc = stepStateRefused(c);
    if (rc != 0) return rc;
    if (dbgSizeExistsForState(c.item->id, "ready")) return msgLoad(c.msgBuff, c.k.defect ? 1213 : 309, c.item->name);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, c.remarks}, c.msgBuff)) != 0) return rc;
    dbgFeatureReview(c.item->id, now());
    stepRecord(c, "review");
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;
    dsrNotice(c, dsrText(c, 1211, 304, rel));
    audit(action, c.item->name, nullptr);
    return 0;
}

// Makes the tracks and fix records of an accept from the accepted sizing
// records: one track per release under tracking (ids from firstId on), one
// fix record per sized component where the release has the fix
// subprocess.
void acceptTracks(const StepCall &c) {
    List *rows = listNew();
    dbgSizeGetForState(rows, c.item->id, "accept");
    int nextId = c.firstId, previous = 0;
    bool first = true, tracking = false;
    ReleaseRecord rel{};
    TrackRecord track{};
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *s = static_cast<SizeRecord *>(listGet(rows));
        if (first || s->releaseId != previous) {
            first = false;
            previous = s->releaseId;
            memset(&rel, 0, sizeof rel);
            tracking = dbgReleaseGetById(&rel, s->releaseId) == 0 && releaseBindingOn(&rel);
            if (!tracking) continue;
            trackAdd(c.item, &rel, nullptr, 0, nextId);
            memset(&track, 0, sizeof track);
            dbgTrackGetById(&track, nextId);
            nextId++;
        }
        if (!tracking || !procConfig(&rel, PROC_FIX)) continue;
        fixAdd(track.id, s->compId, s->userId, strcmp(track.state, TRACK_APPROVE) == 0 ? "notReady" : "ready",
               c.msgBuff);
    }
    listFree(rows, free);
}

// Accepts a record: working with its answer (defects), the originator's
// verification record, the tracks and fix records of its sizing.
int acceptStep(const StepCall &c) {
    const char *action = stepAction(c);
    status(action, c.item->name, nullptr);
    char answer[CONFIG_NAME_SIZE] = "";
    int rc;
    if (c.k.defect) {
        if ((rc = resolveCodedValue(NAME_ANSWER, "answerAccept", c.answer, answer, c.msgBuff)) != 0) return rc;
        snprintf(c.answerBuf, ANSWER_SIZE, "%s", answer);
        rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, answer, c.remarks}, c.msgBuff);
    } else {
        rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, c.remarks}, c.msgBuff);
    }
    if (rc != 0) return rc;
    char date[sizeof c.item->lastUpdate];
    snprintf(date, sizeof date, "%s", now());
    if (c.k.defect)
        dbgDefectAccept(c.item->id, date, date, answer);
    else
        dbgFeatureAccept(c.item->id, date, date);
    leaveDuplicate(c, date);
    if (procConfig(c.item, c.k.verifyItem) && !verifyExists(c.item->id, c.item->originId))
        verifyAdd(c.item->id, c.item->originId, "original", "notReady");
    acceptTracks(c);
    stepRecord(c, "accept");
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;
    const DefectRecord &d = *c.item;
    TxNotice notice;
    notice.user(d.ownerId).user(d.originId);
    defectNotifyDupOriginators(d.name);
    notice.subscribers(d.compId, action);
    notice.send(c.k.defect ? msgGet(186, d.name, effectiveUser.login, d.severity, d.prefix, rel.name, d.reference,
                                    pclean(d.abstract), argText(c.remarks))
                           : msgGet(270, d.name, effectiveUser.login, d.prefix, d.reference, pclean(d.abstract),
                                    argText(c.remarks)));
    audit(action, c.item->name, nullptr);
    return 0;
}

// The requested verify, for both kinds.
int verifyStep(const StepCall &c) { return defectVerify(c.item, c.remarks, c.msgBuff, stepAction(c)); }

// The step routines in the order of ItemStepKind.
using StepRoutine = int (*)(const StepCall &);
constexpr StepRoutine stepRoutines[] = {acceptStep, cancelStep, returnStep, reopenStep,
                                        verifyStep, designStep, sizeStep,   reviewStep};

// Runs the request for the target word on the record of name; see
// txDefectChangeState.
int changeState(const StateKind &k, const char *name, const char *target, const char *duplicateOf,
                const char *answer, const char *remarks, char *msgBuff) {
    const ItemStep *step = itemStepFor(target);
    // A word that names no step ("closed" included) is no request.
    if (step == nullptr) return refuseValue(target, msgBuff);
    char answerBuf[ANSWER_SIZE] = "";
    DefectConfigRecord item;
    int rc = k.getLock(name, &item, msgBuff);
    if (rc != 0) return rc;
    if ((rc = checkRemarks(remarks, msgBuff)) != 0) return rc;
    if (step->dsrOnly && !procConfig(&item, k.dsrItem)) return msgLoad(msgBuff, 1273);
    const char *action = k.defect ? step->defectAction : step->featureAction;
    int passes = step->byOriginator ? item.originId : item.ownerId;
    if (passes != effectiveUser.id) {
        int refused = k.defect ? defectAccess(&item, action, msgBuff) : featureAccess(&item, action, msgBuff);
        if (refused != 0) return msgLoad(msgBuff, k.defect ? step->defectAuthority : step->featureAuthority);
    }
    StepCall c = {k, *step, &item, name, duplicateOf, answer, remarks, answerBuf, 0, msgBuff};
    if (step->kind == STEP_ACCEPT) {
        if ((rc = stepStateRefused(c)) != 0) return rc;
        int count = featureAcceptNumTracks(&item);
        if (count > 0) {
            dbLock(TBL_SEQUENCE);
            c.firstId = getNextId("general", count);
            if (c.firstId < 0) return msgLoad(msgBuff, 857);
            if (int failed = dbCommit()) return failed;
            if ((rc = k.getLock(name, &item, msgBuff)) != 0) return rc;
            if ((rc = stepStateRefused(c)) != 0) return rc;
        }
    }
    rc = stepRoutines[step->kind](c);
    if (rc != 0) {
        if (int failed = dbRollback()) return failed;
        return rc;
    }
    if (int failed = dbCommit()) return failed;
    if (k.defect)
        txUserExit(action, USER_EXIT_COMMITTED, {name, argText(duplicateOf), answerBuf, argText(remarks)}, msgBuff);
    else
        txUserExit(action, USER_EXIT_COMMITTED, {name, argText(duplicateOf), argText(remarks)}, msgBuff);
    return 0;
}

}  // namespace

// Moves a defect to the state named by the target word (call 33): see the
// state table; 0, or the number of the refusal.  A word that names no step
// is refused with 214 before anything is read.
int txDefectChangeState(const char *defect, const char *stateWord, const char *duplicateOf, const char *answer,
                        const char *remarks, char *msgBuff) {
    return changeState(STATE_DEFECT, defect, stateWord, duplicateOf, answer, remarks, msgBuff);
}

// The same for a feature, which has no answer (call 69).
int txFeatureChangeState(const char *feature, const char *stateWord, const char *duplicateOf, const char *remarks,
                         char *msgBuff) {
    return changeState(STATE_FEATURE, feature, stateWord, duplicateOf, nullptr, remarks, msgBuff);
}

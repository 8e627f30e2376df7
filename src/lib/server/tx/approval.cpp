// approval.cpp - the approval records of a track: the transactions that
// create, delete and reassign a record and answer it (calls 41 to 44), the
// helpers they share, and the display callbacks of ApprovalView.
//
// Runs in the worker inside the request's database transaction; every
// refusal comes before the first write.  An answer or a deletion that
// leaves no record outside "accept" and "abstain" moves the track into fix
// in the same database transaction (trackFix), so the move and the record
// change are committed together.  A user exit blocks until its program
// ends.
#include <cstring>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "userlookup.h"

// 1 when the pair has an approval record.
int approvalExists(int trackId, int userId) { return dbgApprovalExists(trackId, userId); }

// The authority test of the approval records: 0 or 299.
int approvalAccess(int compId, int ownerId, const char *action, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerId) return 0;
    if (accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, 299, action);
}

// The record of the track and the approver of login: 0, 1, or the
// lookup's message.
int approvalGet(int trackId, const char *login, ApprovalRecord *approval, char *msgBuff) {
    memset(approval, 0, sizeof *approval);
    UserConfigRecord user;
    int rc = userGet(login, &user, msgBuff);
    if (rc != 0) return rc;
    return dbgApprovalGet(approval, trackId, user.id) == 0 ? 0 : 1;
}

// 1 when the track's approvals are done.
int approvalsDone(int trackId) { return dbgApprovalDone(trackId) ? 0 : 1; }

// True when the track waits for its approvals.
static bool inApprove(const TrackRecord *track) { return strcmp(track->state, TRACK_APPROVE) == 0; }

// Gives a user an approval record on a track in approve (call 41).
int txApprovalCreate(const char *release, const char *name, const char *approver, char *msgBuff) {
    const char *action = "ApprovalCreate";
    status(action, argText(name), argText(release), argText(approver), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGetLock(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    if (!procConfig(&rel, PROC_APPROVE)) return msgLoad(msgBuff, 1502, item.type, item.name, rel.name, rel.process);
    UserConfigRecord user;
    if ((rc = userGet(approver, &user, msgBuff)) != 0) return rc;
    if (approvalExists(track.id, user.id)) return msgLoad(msgBuff, 12, item.type, item.name, rel.name, user.login);
    if (approvalAccess(rel.compId, track.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 294, item.type, item.name, rel.name);
    }
    if (!inApprove(&track)) return msgLoad(msgBuff, 13);
    auto exitArgs = {release, name, approver, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    approvalAdd(track.id, user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(user.id)
        .subscribers(rel.compId, action)
        .send(msgGet(364, user.login, item.type, item.name, rel.name, effectiveUser.login, "ready"));
    audit(action, argText(name), argText(release), argText(approver), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Deletes an approval record of a track in approve (call 42); a track left
// without open records moves into fix.
int txApprovalDelete(const char *release, const char *name, const char *approver, char *msgBuff) {
    const char *action = "ApprovalDelete";
    status(action, argText(name), argText(release), argText(approver), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGet(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userFind(approver, &user, msgBuff)) != 0) return rc;
    if (!approvalExists(track.id, user.id)) return msgLoad(msgBuff, 14, item.type, item.name, rel.name, user.login);
    if (!actingSuperUser() && !accessFind(rel.compId, effectiveUser.id, action)) {
        msgLoad(msgBuff, 299, action);
        return msgLoad(msgBuff, 295, item.type, item.name, rel.name);
    }
    if (!inApprove(&track)) return msgLoad(msgBuff, 13);
    auto exitArgs = {release, name, approver, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgApprovalDelete(track.id, user.id);
    if (approvalsDone(track.id)) trackFix(&track, &item, &rel);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(user.id)
        .subscribers(rel.compId, action)
        .send(msgGet(298, user.login, item.type, item.name, rel.name, effectiveUser.login), false);
    audit(action, argText(name), argText(release), argText(approver), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Gives an approval record of a track in approve to another approver and
// sets it back to "ready" (call 43).
int txApprovalAssign(const char *release, const char *name, const char *approver, const char *newApprover,
                     char *msgBuff) {
    const char *action = "ApprovalAssign";
    status(action, argText(release), argText(name), argText(newApprover), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGet(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    if (!inApprove(&track)) return msgLoad(msgBuff, 13);
    ApprovalRecord approval;
    if (approvalGet(track.id, approver, &approval, msgBuff) != 0) {
        return msgLoad(msgBuff, 14, item.type, item.name, rel.name, argText(approver));
    }
    UserConfigRecord user;
    if ((rc = userGet(newApprover, &user, msgBuff)) != 0) return rc;
    if (approvalExists(track.id, user.id)) return msgLoad(msgBuff, 12, item.type, item.name, rel.name, user.login);
    if (approvalAccess(rel.compId, approval.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 296, item.type, item.name, rel.name);
    }
    auto exitArgs = {release, name, approver, newApprover, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgApprovalAssign(track.id, approval.userId, now(), "ready", user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(user.id)
        .user(approval.userId)
        .subscribers(rel.compId, action)
        .send(msgGet(297, argText(approver), user.login, item.type, item.name, rel.name, effectiveUser.login,
                     "ready"));
    audit(action, argText(release), argText(name), argText(newApprover), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The answers and the action each one stands for.
struct ApprovalAnswer {
    const char *word;
    const char *action;
};
constexpr ApprovalAnswer approvalAnswers[] = {
    {"accept", "ApprovalAccept"},
    {"reject", "ApprovalReject"},
    {"abstain", "ApprovalAbstain"},
};

// The action of an answer word, or NULL for a word that is no answer.
static const char *answerAction(const char *word) {
    for (const ApprovalAnswer &a : approvalAnswers) {
        if (word != nullptr && strcmp(word, a.word) == 0) return a.action;
    }
    return nullptr;
}

// Answers an approval record of a track in approve (call 44); the last open
// answer moves the track into fix.  A word that is no answer is refused
// (214) before anything changes: it must never be stored as a state.
int txApprovalChangeState(const char *release, const char *name, const char *approver, const char *stateWord,
                          char *msgBuff) {
    status("txApprovalChangeState", argText(release), argText(name), argText(approver), nullptr);
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    int rc = trackGet(name, release, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    if (!inApprove(&track)) return msgLoad(msgBuff, 11);
    ApprovalRecord approval;
    if (approvalGet(track.id, approver, &approval, msgBuff) != 0) {
        return msgLoad(msgBuff, 14, item.type, item.name, rel.name, argText(approver));
    }
    const char *action = answerAction(stateWord);
    if (action == nullptr) return refuseValue(stateWord, msgBuff);
    if (approvalAccess(rel.compId, approval.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 15, item.type, item.name, rel.name);
    }
    auto exitArgs = {release, name, approver, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgApprovalChangeState(track.id, approval.userId, now(), stateWord);
    if (approvalsDone(track.id)) trackFix(&track, &item, &rel);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(approval.userId)
        .subscribers(rel.compId, action)
        .send(msgGet(171, effectiveUser.login, rel.name, item.type, item.name, stateWord));
    audit(action, argText(release), argText(name), argText(approver), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The display callbacks of ApprovalView.
int approvalViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ApprovalViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->defectPrefix, r->defectName, r->releaseName, r->userLogin, r->userName, r->userArea,
                          r->state, r->addDate, r->lastUpdate, r->defectReference, r->defectAbstract,
                          r->defectType});
}
int approvalViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ApprovalViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->releaseName, r->userLogin, r->userName, r->userArea, r->defectType, r->defectPrefix,
                          r->defectName, r->defectReference, r->defectAbstract});
}
int approvalViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ApprovalViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->defectPrefix, r->defectName, r->releaseName, r->userLogin, r->state, r->addDate,
                          r->defectAbstract});
}

// verify.cpp - the end of a defect's or feature's life: its verification
// records, the requested verify, the move into verify with the readying of
// the records, the automatic move when a track completes, the automatic
// close and the close; the two verification transactions, marking a record
// (call 87) and handing it to another user (call 86); and the display of
// VerifyView.
//
// Runs in the worker.  The moves and the close write inside the calling
// request's transaction and never commit: the state-change dispatcher, the
// track transactions and the verification transactions below commit them
// together with their own change.  The verification transactions refuse
// before any write; they read the item without a row lock.  A user exit
// blocks until its program ends; a database error takes the fatal-error
// path.
#include <cstdlib>
#include <cstring>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txdefect.h"
#include "txdefectpriv.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "txverify.h"
#include "userlookup.h"

// The release of the item; see txdefectpriv.h.
int itemRelease(const DefectRecord *item, ReleaseRecord *rel) {
    memset(rel, 0, sizeof *rel);
    if (item->releaseId == 0) return 0;
    if (dbgReleaseGetById(rel, item->releaseId) != 0) {
        memset(rel, 0, sizeof *rel);
        return 1;
    }
    return 0;
}

// One VERIFY row, dated now.
int verifyAdd(int defectId, int userId, const char *type, const char *state) {
    VerifyRecord v{};
    v.defectId = defectId;
    v.userId = userId;
    snprintf(v.type, sizeof v.type, "%s", type);
    snprintf(v.state, sizeof v.state, "%s", state);
    snprintf(v.addDate, sizeof v.addDate, "%s", now());
    snprintf(v.lastUpdate, sizeof v.lastUpdate, "%s", v.addDate);
    dbgVerifyAdd(&v);
    return 0;
}

// The tests of the item's records.
int verifyExists(int defectId, int userId) { return dbgVerifyExistsForUser(defectId, userId) ? 1 : 0; }
int verifyRecordExist(int defectId) { return dbgVerifyExists(defectId) ? 1 : 0; }
int verifiesAreComplete(int defectId) { return dbgVerifyExistsIncomplete(defectId) ? 0 : 1; }

// The authority of a verification transaction: 0 or 1178.
int verifyAccess(int compId, const char *actionName, char *msgBuff) {
    if (actingSuperUser() || accessFind(compId, effectiveUser.id, actionName)) return 0;
    return msgLoad(msgBuff, 1178, actionName);
}

// The verifier's record on the item: 0, 154 or 487.
int verifyGet(const DefectRecord *item, const char *login, VerifyRecord *verify, char *msgBuff) {
    memset(verify, 0, sizeof *verify);
    UserConfigRecord user;
    int rc = userFind(login, &user, msgBuff);
    if (rc != 0) return rc;
    if (dbgVerifyGetForUser(verify, item->id, user.id) != 0) {
        memset(verify, 0, sizeof *verify);
        return msgLoad(msgBuff, 487, item->type, item->name, argText(login));
    }
    return 0;
}

// The procConfig item of the verify switch of the item's kind.
static int verifyItemOf(const DefectRecord *item) {
    return strcmp(item->type, "feature") == 0 ? PROC_FEATURE_VERIFY : PROC_DEFECT_VERIFY;
}

// The requested verify; see txverify.h.
int defectVerify(const DefectRecord *item, const char *remarks, char *msgBuff, const char *action) {
    status("DefectVerify", item->name, nullptr);
    if (strcmp(item->state, "working") != 0) {
        return msgLoad(msgBuff, 496, item->type, item->name, item->type, item->state);
    }
    if (!tracksAreComplete(item->id)) return msgLoad(msgBuff, 497, item->type, item->name, item->type);
    if (given(remarks)) noteAdd(item->id, "verify", remarks);
    historyAdd(item->id, "verify");
    int rc = txUserExit(action, USER_EXIT_CHECKED, {item->name, remarks}, msgBuff);
    if (rc != 0) return rc;
    if (procConfig(item, verifyItemOf(item)))
        defectMoveToVerify(item, remarks);
    else
        defectAutoClose(item);
    audit("DefectVerify", item->name, nullptr);
    return 0;
}

// The move into verify; see txverify.h.
int defectMoveToVerify(const DefectRecord *item, const char *remarks) {
    ReleaseRecord rel;
    if (itemRelease(item, &rel) != 0) return 1;
    List *dups = listNew();
    dbgDefectGetDuplicates(dups, item->name);
    listRewind(dups);
    while (!listEnd(dups)) {
        auto *dup = static_cast<DefectRecord *>(listGet(dups));
        if (!verifyExists(item->id, dup->originId)) verifyAdd(item->id, dup->originId, "duplicate", "ready");
    }
    listFree(dups, free);
    if (!verifyExists(item->id, item->originId)) verifyAdd(item->id, item->originId, "original", "ready");
    dbgDefectVerify(item->id, now());
    {
        TxNotice notice;
        notice.user(item->ownerId).user(item->originId).subscribers(item->compId, "DefectVerify");
        defectNotifyDupOriginators(item->name);
        notice.send(msgGet(498, item->type, item->name, effectiveUser.login, item->severity, item->prefix, rel.name,
                           item->reference, pclean(item->abstract), argText(remarks)));
    }
    verifyMakeReady(item);
    return 0;
}

// What a completed track does to its item; see txverify.h.
int defectAutoVerify(const DefectRecord *item, const TrackRecord *track) {
    ReleaseRecord rel{};
    if (dbgReleaseGetById(&rel, track->releaseId) != 0) return 0;
    DefectRecord current{};
    if (dbgDefectGetById(&current, item->id) != 0) return 0;
    bool moves = track->releaseId == current.releaseId || current.releaseId == 0 || tracksAreComplete(current.id);
    if (!moves) return 0;
    if (!procConfig(&current, verifyItemOf(&current))) return defectAutoClose(&current);
    if (strcmp(current.state, "working") == 0) {
        historyAdd(current.id, "verify");
        defectMoveToVerify(&current, "");
    } else if (strcmp(current.state, "verify") == 0) {
        defectAutoClose(&current);
    }
    return 0;
}

// The automatic close; see txverify.h.  An item in verify waits for its
// records whatever its component's switch says now (the item may have moved
// to a component without verification): once they are finished nothing
// else would ever take it out of verify.
int defectAutoClose(const DefectRecord *item) {
    DefectRecord current{};
    if (dbgDefectGetById(&current, item->id) != 0) return 0;
    bool waiting = strcmp(current.state, "verify") == 0 ||
                   (strcmp(current.state, "working") == 0 && !procConfig(&current, verifyItemOf(&current)));
    if (!waiting) return 0;
    if (!tracksAreComplete(current.id) || !verifiesAreComplete(current.id)) return 0;
    defectClose(current.id);
    return 0;
}

// Settles an item after records were taken back; see txverify.h.
int verifyTakenBack(const DefectRecord *item) {
    DefectRecord current{};
    if (dbgDefectGetById(&current, item->id) != 0) return 0;
    if (strcmp(current.state, "verify") != 0) return 0;
    return defectAutoClose(&current);
}

// Readies the item's records; see txverify.h.
int verifyMakeReady(const DefectRecord *item) {
    if (!verifyRecordExist(item->id)) return defectAutoClose(item);
    dbgVerifyModifyState(item->id, now(), "ready");
    TxNotice notice;
    VerifyRecord v{};
    dbgVerifyGet(0, &v, item->id);
    while (dbgVerifyGet(1, &v, item->id) == 0) notice.user(v.userId);
    dbgVerifyGet(2, &v, item->id);
    notice.send(msgGet(488, item->type, item->prefix, item->name, pclean(item->abstract)));
    return 0;
}

// Closes the item; see txverify.h.
int defectClose(int defectId) {
    DefectRecord d{};
    if (dbgDefectGetById(&d, defectId) != 0) return 1;
    ReleaseRecord rel;
    if (itemRelease(&d, &rel) != 0) return 1;
    const char *date = now();
    dbgDefectClose(d.id, date, date);
    historyAdd(d.id, "close");
    const char *abstract = pclean(d.abstract);
    {
        TxNotice notice;
        notice.user(d.ownerId).user(d.originId).subscribers(d.compId, "DefectClose");
        notice.send(msgGet(413, d.type, d.name, d.severity, d.prefix, rel.name, d.reference, abstract), false);
    }
    {
        TxNotice notice;
        defectNotifyDupOriginators(d.name);
        notice.send(msgGet(457, d.type, d.name, d.severity, d.prefix, rel.name, d.reference, abstract), false);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The verification transactions.

namespace {

// The marks a verifier can give, with their actions.
struct VerifyMark {
    const char *word;
    const char *action;
};
constexpr VerifyMark verifyMarks[] = {
    {"abstain", "VerifyAbstain"}, {"accept", "VerifyAccept"}, {"reject", "VerifyReject"}};

// The action of a mark, or NULL for a word that is none.
const char *markAction(const char *word) {
    for (const VerifyMark &m : verifyMarks) {
        if (word != nullptr && strcmp(word, m.word) == 0) return m.action;
    }
    return nullptr;
}

}  // namespace

// Marks a verifier's ready record accept, reject or abstain (call 87); the
// last open record closes the item in the same commit.  A word that is no
// mark is refused (214) before any other test: it must never be stored as
// a state.
int txVerifyChangeState(const char *name, const char *verifier, const char *stateWord, char *kindWord,
                        char *msgBuff) {
    status("txVerifyChangeState", argText(stateWord), argText(name), argText(verifier), nullptr);
    DefectConfigRecord item;
    int rc = defectGet(name, &item, msgBuff);
    if (rc != 0) return rc;
    trackCopyKind(kindWord, &item);
    VerifyRecord v;
    if ((rc = verifyGet(&item, verifier, &v, msgBuff)) != 0) return rc;
    const char *action = markAction(stateWord);
    if (action == nullptr) return refuseValue(stateWord, msgBuff);
    if (v.userId != effectiveUser.id && verifyAccess(item.compId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 1179, item.type, argText(name), item.type);
    }
    if (strcmp(v.state, "ready") != 0) return msgLoad(msgBuff, 490, item.type, argText(name));
    auto exitArgs = {name, verifier, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgVerifyModifyStateForUser(item.id, v.userId, now(), stateWord);
    defectAutoClose(&item);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(item.compId, action)
        .send(msgGet(491, effectiveUser.login, stateWord, item.type, item.prefix, argText(name),
                     pclean(item.abstract)));
    audit(action, argText(name), argText(verifier), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Hands a verifier's unmarked record to another user (call 86).
int txVerifyAssign(const char *name, const char *verifier, const char *newVerifier, char *kindWord, char *msgBuff) {
    const char *action = "VerifyAssign";
    status(action, argText(name), argText(newVerifier), nullptr);
    DefectConfigRecord item;
    int rc = defectGet(name, &item, msgBuff);
    if (rc != 0) return rc;
    trackCopyKind(kindWord, &item);
    UserRecord old{};
    if (dbgUserGetByLogin(&old, argText(verifier)) != 0) return msgLoad(msgBuff, 154, argText(verifier));
    VerifyRecord v{};
    if (dbgVerifyGetForUser(&v, item.id, old.id) != 0) {
        return msgLoad(msgBuff, 487, item.type, item.name, argText(verifier));
    }
    if (v.userId != effectiveUser.id && verifyAccess(item.compId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 1180, item.type, argText(name), item.type);
    }
    if (strcmp(v.state, "accept") == 0 || strcmp(v.state, "reject") == 0 || strcmp(v.state, "abstain") == 0) {
        return msgLoad(msgBuff, 492, item.type, argText(name));
    }
    UserConfigRecord next;
    if ((rc = userGet(newVerifier, &next, msgBuff)) != 0) return rc;
    if (verifyExists(item.id, next.id)) return msgLoad(msgBuff, 493, argText(newVerifier), item.type, argText(name));
    auto exitArgs = {name, verifier, newVerifier, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgVerifyAssign(item.id, old.id, now(), next.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(next.id)
        .subscribers(item.compId, action)
        .send(msgGet(494, argText(verifier), argText(newVerifier), item.type, item.prefix, argText(name),
                     pclean(item.abstract)));
    audit(action, argText(name), argText(newVerifier), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// VerifyView: stanza, raw and table forms.

// The stanza of a VerifyView row (message 799).
int verifyViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<VerifyViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->defectPrefix, r->defectName, r->compName, r->defectReference, r->defectAbstract, r->state,
                          r->type, r->addDate, r->lastUpdate, r->userLogin, r->userName, r->userArea});
}

// The raw line of a VerifyView row (message 685).
int verifyViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<VerifyViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->defectName, r->state, r->addDate, r->userLogin, r->userArea, r->type, r->userName,
                          r->defectAbstract, r->lastUpdate, r->defectPrefix, r->defectReference, r->compName});
}

// The table line of a VerifyView row (message 772).
int verifyViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<VerifyViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->defectPrefix, r->defectName, r->compName, r->state, r->addDate, r->lastUpdate,
                          r->userLogin, r->type, r->defectAbstract});
}

// defectreturn.cpp - the return and reopen steps of the defect and feature
// state machine: a record sent back with an answer or as the duplicate of
// another (its primary), whose originator then verifies the primary's fix;
// and a returned or canceled record opened again, which takes that
// verification record back or makes it the primary originator's own again.
//
// Runs in the worker inside the dispatcher's transaction (defectstate.cpp),
// which has tested the authority and holds the record's row lock, and
// which rolls back when a step returns non-zero.  Every refusal of return
// comes before its user exit and its first write; reopen can fail after its
// writes (the primary it named is gone).  A database error takes the
// fatal-error path.
#include <cstdlib>
#include <cstring>

#include "configlookup.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txdefect.h"
#include "txdefectpriv.h"
#include "txitemsteps.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txverify.h"

namespace {

// The checks of a primary before a return as its duplicate: 0, or the
// lookup's message, the self-duplicate (560, 609), the primary's state
// (559, 610) or a chain (955, 956).
int primaryRefused(const StepCall &c, DefectConfigRecord *primary) {
    const DefectRecord &d = *c.item;
    int rc = c.k.defect ? defectGet(c.duplicateOf, primary, c.msgBuff) : featureGet(c.duplicateOf, primary, c.msgBuff);
    if (rc != 0) return rc;
    if (primary->id == d.id) return msgLoad(c.msgBuff, c.k.defect ? 560 : 609);
    if ((itemStateBit(primary->state) & (ST_CANCELED | ST_RETURNED | ST_CLOSED)) != 0) {
        return msgLoad(c.msgBuff, c.k.defect ? 559 : 610, d.name, primary->type, primary->name, primary->type,
                       primary->name, primary->state);
    }
    // A record that others name as their primary cannot become a duplicate
    // itself: chains are refused.
    if (dbgDefectDuplicateExists(d.name)) {
        return msgLoad(c.msgBuff, c.k.defect ? 955 : 956, d.name, primary->type, primary->name, d.name);
    }
    return 0;
}

}  // namespace

// Returns a record with an answer, or as a duplicate of its primary.
int returnStep(const StepCall &c) {
    const char *action = stepAction(c);
    const DefectRecord &d = *c.item;
    status(action, d.name, nullptr);
    bool duplicate = given(c.duplicateOf);
    DefectConfigRecord primary{};
    int rc;
    if (duplicate && (rc = primaryRefused(c, &primary)) != 0) return rc;
    if ((rc = stepStateRefused(c)) != 0) return rc;
    char answer[CONFIG_NAME_SIZE] = "";
    if (duplicate) {
        snprintf(answer, sizeof answer, "duplicate");
    } else if (c.k.defect && (rc = resolveCodedValue(NAME_ANSWER, "answerReturn", c.answer, answer, c.msgBuff)) != 0) {
        return rc;
    }
    if (strcmp(d.state, "working") == 0 && dbgTrackExistsForDefect(d.id)) {
        return msgLoad(c.msgBuff, c.k.defect ? 199 : 276, d.name);
    }
    if (c.k.defect) snprintf(c.answerBuf, ANSWER_SIZE, "%s", answer);
    rc = c.k.defect ? txUserExit(action, USER_EXIT_CHECKED, {c.name, c.duplicateOf, answer, c.remarks}, c.msgBuff)
                    : txUserExit(action, USER_EXIT_CHECKED, {c.name, c.duplicateOf, c.remarks}, c.msgBuff);
    if (rc != 0) return rc;

    if (duplicate) {
        if (procConfig(&primary, c.k.verifyItem) && !verifyExists(primary.id, d.originId)) {
            verifyAdd(primary.id, d.originId, "duplicate", strcmp(primary.state, "verify") == 0 ? "ready" : "notReady");
        }
        if (verifyRecordExist(d.id)) dbgVerifyDelete(d.id);
    }
    dbgSizeDeleteAll(d.id);
    const char *date = now();
    if (c.k.defect)
        dbgDefectReturn(d.id, date, date, answer, primary.name);
    else
        dbgFeatureReturn(d.id, date, date, answer, primary.name);
    stepRecord(c, "return");
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;

    const char *abstract = pclean(d.abstract);
    const char *remarks = argText(c.remarks);
    TxNotice notice;
    if (!c.k.defect) notice.user(d.ownerId);
    notice.user(d.originId).subscribers(d.compId, action);
    if (duplicate && c.k.defect) defectNotifyDupOriginators(primary.name);
    if (c.k.defect && duplicate) {
        notice.send(msgGet(456, d.name, primary.type, primary.name, effectiveUser.login, d.severity, d.prefix,
                           rel.name, d.reference, abstract, remarks));
    } else if (c.k.defect) {
        notice.send(msgGet(191, d.name, effectiveUser.login, answer, d.severity, d.prefix, rel.name, d.reference,
                           abstract, remarks));
    } else if (duplicate) {
        notice.send(msgGet(611, d.name, primary.type, primary.name, effectiveUser.login, d.prefix, d.reference,
                           abstract, remarks));
    } else {
        notice.send(msgGet(275, d.name, effectiveUser.login, d.prefix, d.reference, abstract, remarks));
    }
    audit(action, d.name, nullptr);
    return 0;
}

namespace {

// Reworks the verification record that the originator U of a reopened
// duplicate holds on its primary (primaryName): taken back, or made U's own
// again when U opened the primary too.  Returns 0, or 1560 when the primary
// is gone (0 then, without a message, unless required).
int reworkPrimary(const StepCall &c, const char *primaryName, const char *date, bool required = true) {
    int u = c.item->originId;
    DefectRecord primary{};
    if (dbgDefectGet(&primary, primaryName) != 0) return required ? msgLoad(c.msgBuff, 1560, primaryName) : 0;
    VerifyRecord v{};
    if (dbgVerifyGetForUser(&v, primary.id, u) != 0) return 0;
    bool pending = strcmp(v.state, "ready") == 0 || strcmp(v.state, "notReady") == 0;
    if (!pending || dbgDefectDuplicateByUserIdExists(primary.name, u)) return 0;
    // Takes U's duplicate record back and settles the primary, feature or
    // defect: it may have waited on that record alone.
    auto takeBack = [&]() {
        dbgVerifyDeleteDuplicate(primary.id, u);
        verifyTakenBack(&primary);
    };
    if (u != primary.originId) {
        takeBack();
        return 0;
    }
    if (strcmp(v.type, "duplicate") != 0) return 0;
    bool featureInDsr = strcmp(primary.type, "feature") == 0 && (itemStateBit(primary.state) & ST_DSR_STATES) != 0;
    if ((itemStateBit(primary.state) & (ST_OPEN | ST_RETURNED)) != 0 || featureInDsr) {
        takeBack();
    } else {
        dbgVerifyModifyType(primary.id, u, date, "original");
    }
    return 0;
}

}  // namespace

// See txitemsteps.h.  A duplicate that is accepted, canceled or moved into
// design is no longer a duplicate: left in place, the link would let a
// third record be returned as its duplicate (a chain) and keep its
// originator waiting on the primary's verification.
void leaveDuplicate(const StepCall &c, const char *date) {
    const DefectRecord &d = *c.item;
    if (strcmp(d.state, "returned") != 0 || d.duplicate[0] == '\0') return;
    dbgDefectDropDuplicate(d.id, date);
    reworkPrimary(c, d.duplicate, date, false);
}

// Opens a canceled or returned record again.
int reopenStep(const StepCall &c) {
    const char *action = stepAction(c);
    const DefectRecord &d = *c.item;
    status(action, d.name, nullptr);
    ReleaseRecord rel{};
    if (c.k.defect && itemRelease(c.item, &rel) != 0) return 1;
    int rc = stepStateRefused(c);
    if (rc != 0) return rc;
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {c.name, c.remarks}, c.msgBuff)) != 0) return rc;
    char date[sizeof d.lastUpdate];
    snprintf(date, sizeof date, "%s", now());
    if (c.k.defect)
        dbgDefectReopen(d.id, date, date);
    else
        dbgFeatureReopen(d.id, date, date);
    stepRecord(c, "reopen");
    if (d.duplicate[0] != '\0' && (rc = reworkPrimary(c, d.duplicate, date)) != 0) return rc;
    if (procConfig(c.item, c.k.verifyItem)) {
        List *dups = listNew();
        dbgDefectGetDuplicates(dups, d.name);
        listRewind(dups);
        while (!listEnd(dups)) {
            auto *dup = static_cast<DefectRecord *>(listGet(dups));
            if (!verifyExists(d.id, dup->originId)) verifyAdd(d.id, dup->originId, "duplicate", "notReady");
        }
        listFree(dups, free);
    }
    TxNotice notice;
    notice.user(d.ownerId).user(d.originId);
    defectNotifyDupOriginators(d.name);
    notice.subscribers(d.compId, action);
    const char *abstract = pclean(d.abstract);
    notice.send(c.k.defect ? msgGet(357, d.name, effectiveUser.login, d.severity, d.prefix, rel.name, d.reference,
                                    abstract, argText(c.remarks))
                           : msgGet(300, d.name, effectiveUser.login, d.prefix, d.reference, abstract,
                                    argText(c.remarks)));
    audit(action, d.name, nullptr);
    return 0;
}

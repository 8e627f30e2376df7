// size.cpp - sizing records: while a defect or feature is in size, the
// components concerned say per release whether the work touches them and
// how much.  The five sizing transactions (calls 61 to 65), the helpers that
// the state machine calls (the count of an accept's tracks, the reset when
// the item enters size again, the owner's ping when the last record is
// marked), and the display of SizeView.
//
// Runs in the worker.  Every refusal comes before the first write; a
// transaction commits its one change, then queues its notification.
// txSizeCreate reads the item with a row lock, the others without.  The
// sizing text is stored as given, cleaned only of '|', tab and newline (the
// value is bound, so a quote is no danger); one longer than the column is
// refused.  A user exit blocks until its program ends; a database error
// takes the fatal-error path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txdefect.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txverify.h"
#include "userlookup.h"

// 1 when the record of the key exists.
int sizeExists(int defectId, int compId, int releaseId) { return dbgSizeExists(defectId, compId, releaseId) ? 1 : 0; }

// The distinct releases of the item's accepted sizing records (they come
// ordered by release).
int featureAcceptNumTracks(const DefectRecord *item) {
    List *rows = listNew();
    dbgSizeGetForState(rows, item->id, "accept");
    int count = 0, previous = 0;
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *s = static_cast<SizeRecord *>(listGet(rows));
        if (s->releaseId != previous) {
            count++;
            previous = s->releaseId;
        }
    }
    listFree(rows, free);
    return count;
}

// Resets the live records; see txverify.h.
int sizeResetRecords(const DefectRecord *item) {
    List *rows = listNew();
    dbgSizeGetForDefect(rows, item->id);
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *s = static_cast<SizeRecord *>(listGet(rows));
        CompRecord comp{};
        ReleaseRecord rel{};
        if (dbgCompGetById(&comp, s->compId) != 0 || dbgReleaseGetById(&rel, s->releaseId) != 0) continue;
        if (comp.dropDate[0] != '\0' || rel.dropDate[0] != '\0') continue;
        dbgSizeReset(item->id, s->compId, s->releaseId, now());
        if (int failed = dbCommit()) return failed;
        TxNotice().user(s->userId).send(msgGet(318, item->name, comp.name, rel.name), false);
    }
    listFree(rows, free);
    return 0;
}

// Tells the owner when every record is marked; see txverify.h.
int sizePingOwner(const DefectRecord *item) {
    if (dbgSizeExistsForState(item->id, "ready")) return 0;
    TxNotice().user(item->ownerId).send(msgGet(319, item->name), false);
    return 0;
}

namespace {

// 0 for a superuser, the given owner or a holder of the action on compId;
// else 235 (action).
int sizeAccess(int compId, int ownerId, const char *actionName, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerId) return 0;
    if (accessFind(compId, effectiveUser.id, actionName)) return 0;
    return msgLoad(msgBuff, 235, actionName);
}

// What a sizing transaction works on.
struct SizeTarget {
    DefectConfigRecord item;
    CompRecord comp;
    ReleaseRecord rel;
    SizeRecord size;
};

// Reads the item (261), the component (53, 49), the release (475, 476) and
// the sizing record of the three (236).  Returns 0 or the message number.
int sizeGet(const char *name, const char *component, const char *release, SizeTarget *t, char *msgBuff) {
    int rc = featureGet(name, &t->item, msgBuff);
    if (rc == 0) rc = compGet(component, &t->comp, msgBuff);
    if (rc == 0) rc = releaseGet(release, &t->rel, msgBuff);
    if (rc != 0) return rc;
    memset(&t->size, 0, sizeof t->size);
    if (dbgSizeGet(&t->size, t->item.id, t->comp.id, t->rel.id) != 0) {
        return msgLoad(msgBuff, 236, argText(name), argText(component), argText(release));
    }
    return 0;
}

// The refusal of a change while the item is not in size: 0 or 239.
int notInSize(const SizeTarget &t, const char *name, const char *component, char *msgBuff) {
    if (strcmp(t.item.state, "size") == 0) return 0;
    return msgLoad(msgBuff, 239, argText(name), argText(component));
}

}  // namespace

// Asks a component to size a defect or feature in a release (call 61).
int txSizeCreate(const char *name, const char *component, const char *release, char *msgBuff) {
    const char *action = "SizeCreate";
    status(action, argText(name), argText(component), argText(release), nullptr);
    SizeTarget t{};
    int rc = compGet(component, &t.comp, msgBuff);
    if (rc == 0) rc = featureGetLock(name, &t.item, msgBuff);
    if (rc != 0) return rc;
    bool defect = strcmp(t.item.type, "defect") == 0;
    if (!procConfig(&t.item, defect ? PROC_DEFECT_DSR : PROC_FEATURE_DSR)) {
        return msgLoad(msgBuff, 1509, t.item.type, argText(name), t.comp.process, t.item.type);
    }
    if ((rc = releaseGet(release, &t.rel, msgBuff)) != 0) return rc;
    if (sizeExists(t.item.id, t.comp.id, t.rel.id)) {
        return msgLoad(msgBuff, 237, argText(name), argText(component), argText(release));
    }
    if (sizeAccess(t.item.compId, t.item.ownerId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 238, argText(name), argText(component), argText(release));
    }
    if (strcmp(t.item.state, "size") != 0) return msgLoad(msgBuff, 240, argText(name), argText(component));
    SizeRecord s{};
    s.defectId = t.item.id;
    s.compId = t.comp.id;
    s.userId = t.comp.userId;
    snprintf(s.addDate, sizeof s.addDate, "%s", now());
    snprintf(s.lastUpdate, sizeof s.lastUpdate, "%s", s.addDate);
    snprintf(s.state, sizeof s.state, "ready");
    s.releaseId = t.rel.id;
    auto exitArgs = {name, component, release, static_cast<const char *>(t.item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgSizeAdd(&s);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(t.comp.id, action)
        .user(s.userId)
        .user(t.item.ownerId)
        .send(msgGet(241, argText(name), argText(component), argText(release)));
    audit(action, argText(name), argText(component), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Removes a sizing record (call 62).
int txSizeDelete(const char *name, const char *component, const char *release, char *msgBuff) {
    const char *action = "SizeDelete";
    status(action, argText(name), argText(component), argText(release), nullptr);
    SizeTarget t{};
    int rc = sizeGet(name, component, release, &t, msgBuff);
    if (rc != 0) return rc;
    if (sizeAccess(t.item.compId, t.item.ownerId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 242, argText(name), argText(component), argText(release));
    }
    if ((rc = notInSize(t, name, component, msgBuff)) != 0) return rc;
    auto exitArgs = {name, component, release, static_cast<const char *>(t.item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgSizeDelete(t.item.id, t.comp.id, t.rel.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(t.size.compId, action)
        .user(t.size.userId)
        .user(t.item.ownerId)
        .send(msgGet(243, argText(name), argText(component), argText(release)));
    audit(action, argText(name), argText(component), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Gives a sizing record to another owner (call 63); giving it to its owner
// does nothing.
int txSizeAssign(const char *name, const char *component, const char *release, const char *newOwner,
                 char *msgBuff) {
    const char *action = "SizeAssign";
    status(action, argText(name), argText(component), argText(release), argText(newOwner), nullptr);
    SizeTarget t{};
    int rc = sizeGet(name, component, release, &t, msgBuff);
    if (rc != 0) return rc;
    if (sizeAccess(t.size.compId, t.size.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 244, argText(name), argText(component), argText(release));
    }
    if ((rc = notInSize(t, name, component, msgBuff)) != 0) return rc;
    UserConfigRecord user;
    if ((rc = userGet(newOwner, &user, msgBuff)) != 0) return rc;
    if (user.id == t.size.userId) return 0;
    auto exitArgs = {name, component, release, newOwner, static_cast<const char *>(t.item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgSizeAssign(t.item.id, t.comp.id, t.rel.id, now(), user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(t.size.compId, action)
        .user(user.id)
        .user(t.item.ownerId)
        .send(msgGet(245, argText(name), argText(component), argText(release), user.login));
    audit(action, argText(name), argText(component), argText(release), user.login, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Marks a sizing record accepted with its sizing text (call 64); without a
// text the stored one is kept.
int txSizeAccept(const char *name, const char *component, const char *release, const char *sizing,
                 char *msgBuff) {
    const char *action = "SizeAccept";
    status(action, argText(name), argText(component), argText(release), nullptr);
    SizeTarget t{};
    int rc = sizeGet(name, component, release, &t, msgBuff);
    if (rc != 0) return rc;
    if (sizeAccess(t.comp.id, t.size.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 246, argText(name), argText(component), argText(release));
    }
    if ((rc = notInSize(t, name, component, msgBuff)) != 0) return rc;
    std::string text = given(sizing) ? sizing : t.size.sizing;
    if (text.empty()) return msgLoad(msgBuff, 248, argText(name), argText(component), argText(release));
    if ((rc = checkTextWidth(text.c_str(), SIZES_SIZING_SIZE, msgBuff)) != 0) return rc;
    // A sizing is a text of lines: the store turns its tabs and newlines
    // into blanks.
    if (given(sizing) && (rc = checkTextCharacters(sizing, true, msgBuff)) != 0) return rc;
    auto exitArgs = {name, component, release, sizing, static_cast<const char *>(t.item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgSizeAccept(t.item.id, t.comp.id, t.rel.id, now(), pclean(text.c_str()));
    if (int failed = dbCommit()) return failed;
    txReadsFromHere();
    sizePingOwner(&t.item);
    TxNotice()
        .subscribers(t.comp.id, action)
        .send(msgGet(249, argText(name), argText(component), argText(release), text.c_str()));
    audit(action, argText(name), argText(component), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Marks a sizing record rejected: the component is not affected (call 65).
int txSizeReject(const char *name, const char *component, const char *release, char *msgBuff) {
    const char *action = "SizeReject";
    status(action, argText(name), argText(component), argText(release), nullptr);
    SizeTarget t{};
    int rc = sizeGet(name, component, release, &t, msgBuff);
    if (rc != 0) return rc;
    if (sizeAccess(t.comp.id, t.size.userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 247, argText(name), argText(component), argText(release));
    }
    if ((rc = notInSize(t, name, component, msgBuff)) != 0) return rc;
    auto exitArgs = {name, component, release, static_cast<const char *>(t.item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgSizeReject(t.item.id, t.comp.id, t.rel.id, now());
    if (int failed = dbCommit()) return failed;
    txReadsFromHere();
    sizePingOwner(&t.item);
    TxNotice()
        .subscribers(t.comp.id, action)
        .send(msgGet(250, argText(name), argText(component), argText(release)));
    audit(action, argText(name), argText(component), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// SizeView: stanza, raw and table forms.

// The stanza of a SizeView row (message 795).
int sizeViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<SizeViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->compName, r->releaseName, r->sizing, r->state, r->addDate, r->lastUpdate, r->userLogin,
                          r->userName, r->userArea, r->featurePrefix, r->featureName, r->featureReference,
                          r->featureAbstract});
}

// The raw line of a SizeView row (message 681).
int sizeViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<SizeViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->featureName, r->featureReference, r->compName, r->releaseName, r->sizing, r->addDate,
                          r->state, r->userName, r->userLogin, r->userArea, r->lastUpdate, r->featurePrefix,
                          r->featureAbstract});
}

// The table line of a SizeView row (message 763): the date part of the
// added date only.
int sizeViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<SizeViewRecord *>(row);
    std::string day(r->addDate, strcspn(r->addDate, " "));
    return displayFields(stream, format, true,
                         {r->featurePrefix, r->featureName, r->compName, r->releaseName, r->sizing, r->state,
                          day.c_str(), r->featureAbstract});
}

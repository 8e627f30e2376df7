// fix.cpp - the fix records of a track: the transactions that create,
// delete, reassign and move a record (calls 91 to 94), the helpers they
// share, and the display callbacks of FixView.
//
// Runs in the worker inside the request's database transaction; every
// refusal and the slot-1 exit come before the first write.  Completing or
// deleting the last open record moves the track on (integrate, or a commit
// without a level followed by test or complete) in the same database
// transaction, so the record and the track are committed together.  The
// creation commits before it forks the child that queues its subscribers'
// notice, and blocks until that child has ended (its id in gc_pid).
#include <cstring>
#include <string>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "userlookup.h"

// 1 when the pair has a fix record.
int fixExists(int trackId, int compId) { return dbgFixExists(trackId, compId) ? 1 : 0; }

// 1 when the track has a complete record and none in another state.
int fixesDone(int trackId) { return !dbgFixExistsNotDone(trackId) && dbgFixExistsComplete(trackId) ? 1 : 0; }

namespace {

// What one fix request works on.
struct FixWork {
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    CompRecord comp;
};

// The track and the component of a request; the kind word goes out as soon
// as the track is found.  Returns 0 or the lookup's message.
int readWork(const char *name, const char *release, const char *component, char *kindWord, FixWork *w,
             char *msgBuff) {
    int rc = trackGet(name, release, &w->item, &w->rel, &w->track, msgBuff);
    if (rc != 0) return rc;
    trackCopyKind(kindWord, &w->item);
    return compGet(component, &w->comp, msgBuff);
}

// The work of a request on an existing fix record (readWork) and the record
// of the track and component into *fix.  Returns 0, the lookup's message,
// or 506 (component, release, kind, name) when the pair has no record.
int readFix(const char *name, const char *release, const char *component, char *kindWord, FixWork *w, FixRecord *fix,
            char *msgBuff) {
    int rc = readWork(name, release, component, kindWord, w, msgBuff);
    if (rc != 0) return rc;
    if (fixGet(w->track.id, w->comp.id, fix) != 0) {
        return msgLoad(msgBuff, 506, w->comp.name, w->rel.name, w->item.type, w->item.name);
    }
    return 0;
}

// The authority of the creation and the deletion: a superuser, the owner
// of the item or of the track, or action on the item's component.
bool itemAuthority(const FixWork &w, const char *action) {
    if (actingSuperUser() || effectiveUser.id == w.item.ownerId || effectiveUser.id == w.track.userId) return true;
    return accessFind(w.item.compId, effectiveUser.id, action) != 0;
}

// The authority of the state change and the assignment: a superuser, the
// record's owner, the owner of the named component or of the track, or
// action on the record's component.
bool recordAuthority(const FixWork &w, const FixRecord &fix, const char *action) {
    int me = effectiveUser.id;
    if (actingSuperUser() || me == fix.userId || me == w.comp.userId || me == w.track.userId) return true;
    return accessFind(fix.compId, me, action) != 0;
}

// The track moves on after its last open record was completed, by the
// release's process.
void moveOn(FixWork &w, char *msgBuff) {
    switch (procConfigGetNextState(&w.rel)) {
        case 3:
            trackIntegrate(&w.item, &w.track, &w.rel, w.item.name);
            break;
        case 6:
            trackCommitNoLevel(w.track.id, msgBuff);
            trackIdChangeStateTest(w.track.id);
            break;
        default:
            trackCommitNoLevel(w.track.id, msgBuff);
            trackComplete(&w.item, &w.track, &w.rel);
            break;
    }
}

// The action of a state word, or NULL.
const char *stateAction(const char *word) {
    if (word == nullptr) return nullptr;
    if (strcmp(word, "complete") == 0) return "FixComplete";
    if (strcmp(word, "active") == 0) return "FixActive";
    return nullptr;
}

}  // namespace

// Creates a fix record of a track in approve or fix (call 91).
int txFixCreate(const char *name, const char *release, const char *component, const char *owner, char *kindWord,
                char *msgBuff) {
    const char *action = "FixCreate";
    status(action, argText(name), argText(release), argText(component), nullptr);
    FixWork w{};
    int rc = trackGet(name, release, &w.item, &w.rel, &w.track, msgBuff);
    if (rc != 0) return rc;
    if (!procConfig(&w.rel, PROC_FIX)) return msgLoad(msgBuff, 1500, w.item.type, w.item.name, w.rel.name, w.rel.process);
    trackCopyKind(kindWord, &w.item);
    if ((rc = compGet(component, &w.comp, msgBuff)) != 0) return rc;
    const char *kind = w.item.type;
    if (fixExists(w.track.id, w.comp.id)) return msgLoad(msgBuff, 509, w.comp.name, w.rel.name, kind, w.item.name);
    if (!itemAuthority(w, action)) return msgLoad(msgBuff, 504, w.comp.name, w.rel.name, kind, w.item.name);
    const char *state;
    if (strcmp(w.track.state, TRACK_APPROVE) == 0) {
        state = "notReady";
    } else if (strcmp(w.track.state, TRACK_FIX) == 0) {
        state = "ready";
    } else {
        return msgLoad(msgBuff, 510, w.comp.name, w.rel.name, kind, w.item.name, w.track.state);
    }
    int ownerId = w.comp.userId;
    if (given(owner)) {
        UserConfigRecord user;
        if ((rc = userGet(owner, &user, msgBuff)) != 0) return rc;
        ownerId = user.id;
    }
    auto exitArgs = {name, release, component, owner, static_cast<const char *>(kind)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    fixAdd(w.track.id, w.comp.id, ownerId, state, msgBuff);
    if (int failed = dbCommit()) return failed;
    std::string text = msgGet(511, w.comp.name, w.rel.name, kind, w.item.name, effectiveUser.login, w.item.prefix,
                              w.item.reference, pclean(w.item.abstract));
    if (fixNoticeChild(0, w.comp.id, action, text.c_str(), msgBuff) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, 1718, w.comp.name, w.rel.name, kind, w.item.name);
    }
    audit(action, argText(name), argText(release), argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Completes or activates a fix record (call 93); the last open record
// completed moves the track on by its release's process.
int txFixChangeState(const char *name, const char *release, const char *component, const char *stateWord,
                     char *kindWord, char *msgBuff) {
    status("txFixChangeState", argText(stateWord), argText(name), argText(release), argText(component), nullptr);
    FixWork w{};
    FixRecord fix;
    int rc = readFix(name, release, component, kindWord, &w, &fix, msgBuff);
    if (rc != 0) return rc;
    const char *kind = w.item.type;
    const char *action = stateAction(stateWord);
    if (action == nullptr) return msgLoad(msgBuff, 1278, argText(stateWord));
    bool complete = strcmp(stateWord, "complete") == 0;
    if (complete) {
        if (strcmp(fix.state, "ready") != 0 && strcmp(fix.state, "active") != 0) {
            return msgLoad(msgBuff, 505, w.comp.name, w.rel.name, kind, w.item.name, "complete", fix.state);
        }
    } else {
        if (!procConfig(&w.rel, PROC_FIX)) {
            return msgLoad(msgBuff, 1501, kind, w.item.name, w.rel.name, w.rel.process);
        }
        if (strcmp(fix.state, "ready") != 0 && strcmp(fix.state, "complete") != 0) {
            return msgLoad(msgBuff, 505, w.comp.name, w.rel.name, kind, w.item.name, "active", fix.state);
        }
        if (strcmp(w.track.state, TRACK_FIX) != 0) {
            return msgLoad(msgBuff, 507, w.comp.name, w.rel.name, kind, w.item.name);
        }
    }
    if (!recordAuthority(w, fix, action)) return msgLoad(msgBuff, 503, w.comp.name, w.rel.name, kind, w.item.name);
    auto exitArgs = {name, release, component, static_cast<const char *>(kind)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgFixUpdate(w.track.id, w.comp.id, now(), stateWord);
    if (fixesDone(w.track.id)) moveOn(w, msgBuff);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(fix.compId, action)
        .send(msgGet(508, w.comp.name, w.rel.name, kind, w.item.name, stateWord, w.item.prefix, w.item.reference,
                     pclean(w.item.abstract)));
    audit(action, argText(name), argText(release), argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Deletes a fix record of a track in approve or fix without changes (call
// 92); a track whose remaining records are all complete goes to integrate.
int txFixDelete(const char *name, const char *release, const char *component, char *kindWord, char *msgBuff) {
    const char *action = "FixDelete";
    status(action, argText(name), argText(release), argText(component), nullptr);
    FixWork w{};
    int rc = readWork(name, release, component, kindWord, &w, msgBuff);
    if (rc != 0) return rc;
    const char *kind = w.item.type;
    if (!fixExists(w.track.id, w.comp.id)) return msgLoad(msgBuff, 506, w.comp.name, w.rel.name, kind, w.item.name);
    FixRecord fix;
    if (fixGet(w.track.id, w.comp.id, &fix) != 0) return 1;
    if (!itemAuthority(w, action)) return msgLoad(msgBuff, 869, w.comp.name, w.rel.name, kind, w.item.name);
    if (strcmp(w.track.state, TRACK_APPROVE) != 0 && strcmp(w.track.state, TRACK_FIX) != 0) {
        return msgLoad(msgBuff, 513, w.comp.name, w.rel.name, kind, w.item.name, w.track.state);
    }
    if (dbgChangeExistsForTrack(w.track.id)) return msgLoad(msgBuff, 1249, w.comp.name, w.rel.name, kind, w.item.name);
    auto exitArgs = {name, release, component, static_cast<const char *>(kind)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgFixDeleteForComp(w.track.id, w.comp.id);
    if (fixesDone(w.track.id)) trackIntegrate(&w.item, &w.track, &w.rel, w.item.name);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(w.comp.id, action)
        .send(msgGet(514, w.comp.name, w.rel.name, kind, w.item.name, effectiveUser.login, w.item.prefix,
                     w.item.reference, pclean(w.item.abstract)),
              false);
    audit(action, argText(name), argText(release), argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Gives an open fix record to another owner (call 94).
int txFixAssign(const char *name, const char *release, const char *component, const char *newOwner, char *kindWord,
                char *msgBuff) {
    const char *action = "FixAssign";
    status(action, argText(name), argText(release), argText(component), nullptr);
    FixWork w{};
    FixRecord fix;
    int rc = readFix(name, release, component, kindWord, &w, &fix, msgBuff);
    if (rc != 0) return rc;
    const char *kind = w.item.type;
    if (strcmp(fix.state, "complete") == 0) return msgLoad(msgBuff, 515, w.comp.name, w.rel.name, kind, w.item.name);
    UserConfigRecord user;
    if ((rc = userGet(newOwner, &user, msgBuff)) != 0) return rc;
    if (user.id == fix.userId) {
        return msgLoad(msgBuff, 516, w.comp.name, w.rel.name, kind, w.item.name, user.login);
    }
    if (!recordAuthority(w, fix, action)) return msgLoad(msgBuff, 503, w.comp.name, w.rel.name, kind, w.item.name);
    auto exitArgs = {name, release, component, newOwner, static_cast<const char *>(kind)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgFixAssign(w.track.id, w.comp.id, now(), user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(user.id)
        .subscribers(fix.compId, action)
        .send(msgGet(517, w.comp.name, w.rel.name, kind, w.item.name, user.login, effectiveUser.login, w.item.prefix,
                     w.item.reference, pclean(w.item.abstract)));
    audit(action, argText(name), argText(release), argText(component), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The display callbacks of FixView.
int fixViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<FixViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->defectName, r->releaseName, r->compName, r->state, r->userLogin, r->userArea,
                          r->defectAbstract, r->addDate, r->lastUpdate, r->userName, r->defectPrefix, r->defectType,
                          r->defectReference});
}
int fixViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<FixViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->releaseName, r->compName, r->state, r->addDate, r->lastUpdate, r->userLogin,
                          r->userName, r->userArea, r->defectType, r->defectPrefix, r->defectName,
                          r->defectReference, r->defectAbstract});
}
int fixViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<FixViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->defectPrefix, r->defectName, r->releaseName, r->compName, r->state, r->userLogin,
                          r->defectAbstract});
}

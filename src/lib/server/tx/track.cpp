// track.cpp - tracks: the lookups that turn a release name and a defect or
// feature name into a track, the authority test of the track transactions,
// the creation of a track with its approval and test records and its move
// into fix, and the transactions that create, assign and modify a track
// (calls 36, 37 and 39).
//
// Runs in the worker inside the request's database transaction.  The
// creation takes its new id from the sequence table and commits at once,
// which also lets other requests in: it then reads and locks the item again
// and repeats its checks, so that two workers racing for the same track
// leave one track (the pair is a unique key besides).  Every refusal comes
// before the first write; a user exit blocks until its program ends.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "userlookup.h"

// Reads the defect or feature of name, with a row lock when lock is set:
// 0, or 1560 (name).
static int itemGet(const char *name, DefectRecord *item, bool lock, char *msgBuff) {
    memset(item, 0, sizeof *item);
    int found = lock ? dbgDefectGetLock(item, argText(name)) : dbgDefectGet(item, argText(name));
    if (found != 0) {
        memset(item, 0, sizeof *item);
        return msgLoad(msgBuff, 1560, argText(name));
    }
    return 0;
}

// 1 when tracks may be made for the item: it is being worked on or verified.
static bool itemReadyForTracks(const DefectRecord *item) {
    return strcmp(item->state, "working") == 0 || strcmp(item->state, "verify") == 0;
}

// Copies the item's kind word into the out-value.
void trackCopyKind(char *kindWord, const DefectRecord *item) {
    if (kindWord != nullptr) snprintf(kindWord, KIND_WORD_SIZE, "%s", item->type);
}

// The lookup of trackGet and trackGetLock.
static int readTrack(const char *name, const char *release, DefectRecord *item, ReleaseRecord *rel,
                     TrackRecord *track, bool lock, char *msgBuff) {
    int rc = releaseGet(release, rel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = itemGet(name, item, false, msgBuff)) != 0) return rc;
    memset(track, 0, sizeof *track);
    int found = lock ? dbgTrackGetLock(track, item->id, rel->id) : dbgTrackGet(track, item->id, rel->id);
    if (found != 0) {
        memset(track, 0, sizeof *track);
        return msgLoad(msgBuff, 145, rel->name, item->type, item->name);
    }
    return 0;
}

// The track of the item in the release, without a lock: 0, 475, 476, 1560, 145.
int trackGet(const char *name, const char *release, DefectRecord *item, ReleaseRecord *rel, TrackRecord *track,
             char *msgBuff) {
    return readTrack(name, release, item, rel, track, false, msgBuff);
}

// The same with the TRACKS row locked.
int trackGetLock(const char *name, const char *release, DefectRecord *item, ReleaseRecord *rel, TrackRecord *track,
                 char *msgBuff) {
    return readTrack(name, release, item, rel, track, true, msgBuff);
}

// 1 when the pair has a track.
int trackExists(int releaseId, int defectId) { return dbgTrackExists(defectId, releaseId); }

// The authority test of the track transactions: 0 or 287.
int trackAccess(int compId, int ownerId, const char *action, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerId) return 0;
    if (accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, 287, action);
}

// Inserts the track with its test and approval records; see txtrack.h.
int trackAdd(const DefectRecord *item, const ReleaseRecord *rel, const char *target, int ownerId, int id) {
    TrackRecord track{};
    track.id = id;
    track.releaseId = rel->id;
    track.defectId = item->id;
    track.userId = ownerId != 0 ? ownerId : effectiveUser.id;
    if (given(target)) snprintf(track.target, sizeof track.target, "%s", target);
    snprintf(track.state, sizeof track.state, "%s", TRACK_APPROVE);
    snprintf(track.addDate, sizeof track.addDate, "%s", now());
    snprintf(track.lastUpdate, sizeof track.lastUpdate, "%s", track.addDate);
    dbgTrackAdd(&track);

    if (procConfig(rel, PROC_TEST)) {
        List *envs = listNew();
        dbgEnvGet(envs, rel->id);
        listRewind(envs);
        while (!listEnd(envs)) {
            auto *env = static_cast<EnvRecord *>(listGet(envs));
            testAdd(id, env->name, env->userId, "notReady");
        }
        listFree(envs, free);
    }
    int approvals = 0;
    if (procConfig(rel, PROC_APPROVE)) {
        List *approvers = listNew();
        if (approverGetList(rel->id, approvers) > 0) {
            TxNotice notice;
            listRewind(approvers);
            while (!listEnd(approvers)) {
                auto *a = static_cast<ApproverViewRecord *>(listGet(approvers));
                approvalAdd(id, a->userId);
                notice.user(a->userId);
                approvals++;
            }
            notice.send(msgGet(170, rel->name, item->type, item->name), false);
        }
        listFree(approvers, free);
    }
    if (approvals == 0) trackFix(&track, item, rel);
    return id;
}

// Moves the track into fix; see txtrack.h.
int trackFix(const TrackRecord *track, const DefectRecord *item, const ReleaseRecord *rel) {
    dbgTrackModifyState(track->id, now(), TRACK_FIX);
    fixesActive(track->id);
    TxNotice()
        .subscribers(rel->compId, "TrackFix")
        .send(msgGet(184, rel->name, item->type, item->name, effectiveUser.login));
    return 0;
}

// 1 when every track of the item is complete.
int tracksAreComplete(int defectId) { return dbgTrackExistsActiveForDefect(defectId) ? 0 : 1; }

// The checks that txTrackCreate makes twice, before and after taking the
// new id: no track of the pair yet (140), the item in working or verify
// (138).
static int createChecks(const DefectRecord *item, const ReleaseRecord *rel, char *msgBuff) {
    if (trackExists(rel->id, item->id)) return msgLoad(msgBuff, 140, rel->name, item->type, item->name);
    if (!itemReadyForTracks(item)) {
        return msgLoad(msgBuff, 138, rel->name, item->type, item->name, item->type, item->name);
    }
    return 0;
}

// Opens the track of a defect or feature in a release under tracking (call
// 36).  A target longer than the column is refused (1153).
int txTrackCreate(const char *release, const char *name, const char *target, const char *owner, char *kindWord,
                  char *msgBuff) {
    const char *action = "TrackCreate";
    status(action, argText(name), argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    if (!releaseBindingOn(&rel)) return msgLoad(msgBuff, 420, rel.name);
    DefectRecord item;
    if ((rc = itemGet(name, &item, true, msgBuff)) != 0) return rc;
    trackCopyKind(kindWord, &item);
    int ownerId = effectiveUser.id;
    if (given(owner)) {
        UserConfigRecord user;
        if ((rc = userGet(owner, &user, msgBuff)) != 0) return rc;
        ownerId = user.id;
    }
    if ((rc = checkNewName(target, TRACKS_TARGET_SIZE, msgBuff)) != 0) return rc;
    if (trackAccess(item.compId, item.ownerId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 288, rel.name, item.type, item.name);
    }
    if ((rc = createChecks(&item, &rel, msgBuff)) != 0) return rc;

    dbLock(TBL_SEQUENCE);
    int id = getNextId("general", 1);
    if (id < 0) return msgLoad(msgBuff, 857);
    if (int failed = dbCommit()) return failed;
    // Another create may have made the track while no lock was held.
    if (txTestHold) txTestHold("TrackCreate");
    if ((rc = itemGet(name, &item, true, msgBuff)) != 0) return rc;
    if ((rc = createChecks(&item, &rel, msgBuff)) != 0) return rc;

    auto exitArgs = {release, name, target, owner, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    trackAdd(&item, &rel, target, ownerId, id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(item.compId, action)
        .user(ownerId)
        .send(msgGet(180, rel.name, item.type, item.name, effectiveUser.login));
    audit(action, argText(name), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// The first steps of the calls on one track of any state: the status line
// (name, release, extra), the track with its item and release, the item's
// kind into kindWord (also when only the track is missing) and the
// authority test on the track's owner, refused with denied (release, kind,
// name).  Returns 0 or the message number loaded.
static int openTrack(const char *action, const char *name, const char *release, const char *extra, char *kindWord,
                     int denied, DefectRecord *item, ReleaseRecord *rel, TrackRecord *track, char *msgBuff) {
    status(action, argText(name), argText(release), argText(extra), nullptr);
    int rc = trackGet(name, release, item, rel, track, msgBuff);
    trackCopyKind(kindWord, item);
    if (rc != 0) return rc;
    if (trackAccess(rel->compId, track->userId, action, msgBuff) != 0) {
        return msgLoad(msgBuff, denied, rel->name, item->type, item->name);
    }
    return 0;
}

// Gives a track, in any state, to another owner (call 37).
int txTrackAssign(const char *release, const char *name, const char *newOwner, char *kindWord, char *msgBuff) {
    const char *action = "TrackAssign";
    DefectRecord item{};
    ReleaseRecord rel;
    TrackRecord track;
    int rc = openTrack(action, name, release, newOwner, kindWord, 144, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    UserConfigRecord user;
    if ((rc = userGet(newOwner, &user, msgBuff)) != 0) return rc;
    auto exitArgs = {release, name, newOwner, static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgTrackModifyOwner(track.id, now(), user.id);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .user(user.id)
        .send(msgGet(181, rel.name, item.type, item.name, argText(newOwner), effectiveUser.login));
    audit(action, argText(name), argText(release), argText(newOwner), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// True when the target asks for the target to be cleared: "null" in any
// case.
static bool clearsTarget(const char *target) { return strlen(target) == 4 && strcasecmp(target, "null") == 0; }

// Sets or clears the target level of a track in any state (call 39).  A
// request without a target (214) or with one longer than the column (1153)
// is refused.
int txTrackModify(const char *release, const char *name, const char *target, char *kindWord, char *msgBuff) {
    const char *action = "TrackModify";
    DefectRecord item{};
    ReleaseRecord rel;
    TrackRecord track;
    int rc = openTrack(action, name, release, target, kindWord, 289, &item, &rel, &track, msgBuff);
    if (rc != 0) return rc;
    if (!given(target)) return msgLoad(msgBuff, 214, "");
    if ((rc = checkNewName(target, TRACKS_TARGET_SIZE, msgBuff)) != 0) return rc;
    rc = txUserExit(action, USER_EXIT_CHECKED,
                    {release, name, static_cast<const char *>(track.target), target,
                     static_cast<const char *>(item.type)},
                    msgBuff);
    if (rc != 0) return rc;
    if (clearsTarget(target)) {
        dbgTrackModifyTargetNull(track.id, now());
    } else {
        dbgTrackModifyTarget(track.id, now(), target);
    }
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .send(msgGet(208, rel.name, item.type, item.name, target, effectiveUser.login));
    audit(action, argText(name), argText(release), argText(target), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {release, name, target, static_cast<const char *>(item.type)}, msgBuff);
    return 0;
}

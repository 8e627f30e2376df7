// tracksteps.cpp - the transition steps of a track that several
// transactions share: into integrate, into complete, into commit, the
// commit without a level (each file change of the track copied into its
// file, unless another track committed a newer version meanwhile), and the
// steps that the level commit and complete run for every track of a level.
//
// Runs in the worker inside the caller's database transaction; nothing
// here commits, takes a row lock of its own or fails (a database error
// takes the fatal-error path of the database core).  Notices are queued
// through TxNotice and go out with the caller's commit.
#include <cstring>
#include <string>
#include <vector>

#include "msg.h"
#include "session.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"
#include "txverify.h"

// The state write of integrate and complete, then the notice of action
// with message n (release, kind word, track name, acting login).
static void moveAndTell(const TrackRecord *track, const ReleaseRecord *rel, const char *kind, const char *name,
                        const char *state, const char *action, int n) {
    dbgTrackModifyState(track->id, now(), state);
    TxNotice().subscribers(rel->compId, action).send(msgGet(n, rel->name, kind, name, effectiveUser.login));
}

// Moves the track into integrate; see txtrack.h.
int trackIntegrate(const DefectRecord *item, const TrackRecord *track, const ReleaseRecord *rel, const char *name) {
    moveAndTell(track, rel, item->type, name, TRACK_INTEGRATE, "TrackIntegrate", 185);
    return 0;
}

// Completes the track; see txtrack.h.
int trackComplete(const DefectRecord *item, const TrackRecord *track, const ReleaseRecord *rel) {
    dbgTrackModifyState(track->id, now(), TRACK_COMPLETE);
    testFreeActive(track->id);
    defectAutoVerify(item, track);
    TxNotice()
        .subscribers(rel->compId, "TrackComplete")
        .send(msgGet(183, rel->name, item->type, item->name, effectiveUser.login));
    return 0;
}

// Marks the track committed in the level actual (empty: in none).
int trackCommit(int trackId, const char *actual) {
    dbgTrackCommit(trackId, now(), actual != nullptr ? actual : "");
    return 0;
}

// True when the file's pending path is committed by a rename or link whose
// path it is.
static bool pendingPathOfChange(const ChangeExtractViewRecord *change, const FileViewRecord *file) {
    return (strcmp(change->type, "rename") == 0 || strcmp(change->type, "link") == 0) &&
           change->pathId == file->nuPathId && file->pathId != file->nuPathId;
}

// 1 when another track already committed a newer version of the change's
// file (warning 1279 appended), else 0.  A link whose version walk runs off
// the start of the file's chain without meeting either version counts as
// newer: nothing shows that the change is still ahead of the file.
int trackNewerVersionCommitted(const ChangeExtractViewRecord *change, const char *date, char *msgBuff) {
    FileViewRecord file{};
    dbgFileviewGetById(&file, change->fileId);
    const char *type = change->type;
    if (change->versionId > file.versionId) return 0;
    if (change->versionId == file.versionId) {
        if (strcmp(type, "rename") == 0 && file.nuPathId != file.pathId) return 0;
        if (strcmp(type, "delete") == 0) return 0;
    } else if (strcmp(type, "link") == 0) {
        int id = file.nuVersionId;
        for (int steps = 0; id != 0 && steps < 1000000; steps++) {
            if (id == file.versionId) break;
            if (id == change->versionId) return 0;
            VersionRecord v{};
            if (dbgVersionGetById(&v, id) != 0) break;
            id = v.previousId;
        }
    }
    if (pendingPathOfChange(change, &file)) {
        dbgFileCommit(file.id, date, file.versionId);
        dbgFileCommitRename(file.id);
    }
    msgLoad(msgBuff, 1279, file.pathName, file.versionSID);
    return 1;
}

// Commits the track without a level; see txtrack.h.
int trackCommitNoLevel(int trackId, char *msgBuff) {
    std::vector<ChangeExtractViewRecord> changes;
    changeGetListByTrack(trackId, changes);
    trackCommit(trackId, "");
    std::string date = now();
    for (const ChangeExtractViewRecord &change : changes) {
        if (trackNewerVersionCommitted(&change, date.c_str(), msgBuff) != 0) continue;
        changeCommit(&change, date.c_str());
        // The add date of a file created in this track, also when a later
        // change of the same commit (a rename) gave the entry its type.
        if (strcmp(change.type, "delete") != 0) dbgFileCommitCreate(change.fileId);
    }
    return 0;
}

// The view rows of the track and of its release: 0, or 1 when either is
// gone.
static int trackAndRelease(int trackId, TrackViewRecord *view, ReleaseViewRecord *rel) {
    *view = TrackViewRecord{};
    *rel = ReleaseViewRecord{};
    if (dbgTrackviewGetById(view, trackId) != 0) return 1;
    return dbgReleaseviewGetById(rel, view->releaseId) == 0 ? 0 : 1;
}

// The level commit's step for one of its tracks: "commit" in the level,
// whatever the state was, and message 524 to the subscribers.
void trackIdChangeStateCommit(int trackId, const char *levelName) {
    TrackViewRecord view;
    ReleaseViewRecord rel;
    if (trackAndRelease(trackId, &view, &rel) != 0) return;
    dbgTrackCommit(trackId, now(), levelName);
    TxNotice()
        .subscribers(rel.compId, "TrackCommit")
        .send(msgGet(524, view.releaseName, view.defectType, view.defectName, levelName), false);
}

// Gives a track entering test its missing test records ("ready") and makes
// all of them ready with their testers told.
void trackEnterTest(const TrackRecord *track, const ReleaseRecord *rel, const DefectRecord *item) {
    List *envs = listNew();
    dbgEnvGet(envs, rel->id);
    listRewind(envs);
    while (!listEnd(envs)) {
        auto *env = static_cast<EnvRecord *>(listGet(envs));
        if (!dbgTestExistsForEnv(track->id, env->name)) testAdd(track->id, env->name, env->userId, "ready");
    }
    listFree(envs, free);
    if (anyTestExists(track->id)) testActivate(track->id, rel, item);
}

// The level complete's step for one of its tracks (and the end of fixing
// after a commit without a level): a track in "commit" goes to "test", or
// to "complete" without the test subprocess; any other track stays.
void trackIdChangeStateTest(int trackId) {
    TrackViewRecord view;
    ReleaseViewRecord relView;
    if (trackAndRelease(trackId, &view, &relView) != 0) return;
    DefectRecord item;
    ReleaseRecord rel;
    TrackRecord track;
    char scratch[MSG_BUFF_SIZE] = {};
    if (trackGet(view.defectName, view.releaseName, &item, &rel, &track, scratch) != 0) return;
    if (strcmp(track.state, TRACK_COMMIT) != 0) return;
    if (!procConfig(&rel, PROC_TEST)) {
        trackComplete(&item, &track, &rel);
        return;
    }
    dbgTrackModifyState(track.id, now(), TRACK_TEST);
    trackEnterTest(&track, &rel, &item);
    TxNotice()
        .subscribers(rel.compId, "TrackTest")
        .send(msgGet(523, rel.name, item.type, item.name), false);
}

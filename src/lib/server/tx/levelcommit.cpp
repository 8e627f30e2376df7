// levelcommit.cpp - the level commit and the level complete (calls 7 and
// 88).  The commit turns the work of a level's integrated tracks into the
// release's committed state in one database transaction: the tracks move
// to "commit" with the level as their actual level, their change records
// are bound to the level, every changed file's new version becomes its
// committed version, and the level map records the release as the level
// stands for it.  The complete moves the committed level's tracks on to
// test or complete.
//
// Runs in the worker inside the request's database transaction; both lock
// the level's row (the database's write lock) at their first read and hold
// it to the end, so two commits of one level run one after the other.  The
// commit runs the level check as its gate (its own status line, report
// file, deleted again at once, audit line and user exits) and goes on only
// when the check ran and found nothing.  Nothing is written before the user
// exit of slot 1; a failure after it (the map cannot be written) rolls the
// whole commit back, so no track, change or file is left half-committed,
// the lock is released, and the map file of an earlier attempt is left as
// it was.  A database error takes the fatal-error path.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txfile.h"
#include "txlevel.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"

// Collects the level's members that this commit commits: tracks in
// "integrate"; tracks that another level committed ("commit", "test",
// "complete") are skipped.  Returns 0, or 586 (release, kind word, name,
// state) for a member in any other state.
static int levelCommitGetIntegrated(int levelId, std::vector<InclusionRecord> &integrated, char *msgBuff) {
    List *rows = listNew();
    dbgInclusionGet(rows, levelId);
    int rc = 0;
    listRewind(rows);
    while (rc == 0 && !listEnd(rows)) {
        auto *row = static_cast<InclusionRecord *>(listGet(rows));
        TrackRecord track{};
        dbgTrackGetById(&track, row->trackId);
        if (strcmp(track.state, TRACK_COMMIT) == 0 || strcmp(track.state, TRACK_TEST) == 0 ||
            strcmp(track.state, TRACK_COMPLETE) == 0) {
            continue;
        }
        if (strcmp(track.state, TRACK_INTEGRATE) == 0) {
            integrated.push_back(*row);
            continue;
        }
        TrackViewRecord view{};
        dbgTrackviewGetById(&view, row->trackId);
        rc = msgLoad(msgBuff, 586, view.releaseName, view.defectType, view.defectName, track.state);
    }
    listFree(rows, free);
    return rc;
}

// True when TAVO_LEVEL_COMMIT_SHORT_CHECK asks for the short level check.
static bool shortCheckWanted() {
    char *value = env("TAVO_LEVEL_COMMIT_SHORT_CHECK");
    bool yes = value != nullptr && (strcmp(value, "YES") == 0 || strcmp(value, "yes") == 0);
    free(value);
    return yes;
}

// Commits the level (call 7).  A level without effective changes commits
// as a snapshot of the release (warnings 29 and 327).
int txLevelCommit(const char *level, const char *release, char *msgBuff) {
    const char *action = "LevelCommit";
    status(action, argText(level), argText(release), nullptr);
    foundFlag = 0;
    bool shortCheck = shortCheckWanted();
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGetLock(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (!procConfig(&rel, PROC_LEVEL)) return msgLoad(msgBuff, 1286, action, lvl.name, rel.name, rel.process);
    if (levelCommitted(&lvl)) return msgLoad(msgBuff, 30, lvl.name, rel.name);
    if (!actingSuperUser() && !accessFind(rel.compId, effectiveUser.id, action)) {
        return msgLoad(msgBuff, 28, lvl.name, rel.name);
    }
    std::vector<InclusionRecord> integrated;
    if (levelCommitGetIntegrated(lvl.id, integrated, msgBuff) != 0) return msgLoad(msgBuff, 587, lvl.name, rel.name);
    if (!dbgLevelHasMembers(lvl.id)) msgLoad(msgBuff, 29, lvl.name, rel.name);
    std::vector<ChangeExtractViewRecord> changes;
    changeGetList(integrated, changes);
    bool noChanges = changes.empty();
    std::string date;
    if (!noChanges) {
        // A check that did not run (no authority, no report file, its user
        // exit) proves nothing: its refusal is the commit's, followed by the
        // word that the commit was refused for it.
        if ((rc = levelCheckForCommit(level, release, shortCheck ? 0 : 1, msgBuff)) != 0) {
            msgLoad(msgBuff, 1906, lvl.name, rel.name);
            return rc;
        }
        if (foundFlag == 1) return msgLoad(msgBuff, 615, lvl.name, rel.name);
        date = now();
    } else {
        date = now();
        msgLoad(msgBuff, 327, lvl.name, rel.name);
    }
    auto exitArgs = {level, release, static_cast<const char *>(lvl.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;

    for (const InclusionRecord &member : integrated) {
        trackIdChangeStateCommit(member.trackId, lvl.name);
        if (!noChanges) dbgChangeCommit(member.trackId, lvl.id);
    }
    if (!noChanges) {
        for (const ChangeExtractViewRecord &change : changes) {
            changeCommit(&change, date.c_str());
            // The add date of a file created by the level, also when a
            // later change of the same commit (a rename) gave the entry its
            // type.
            if (strcmp(change.type, "delete") != 0) dbgFileCommitCreate(change.fileId);
        }
    }
    if (mapWriteFull(lvl.name, lvl.releaseId, rel.name, changes) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, 908, lvl.name, rel.name);
    }
    dbgLevelCommit(lvl.id, date.c_str());
    dbgLevelSetState(lvl.id, now(), LEVEL_COMMIT);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(rel.compId, action).send(msgGet(175, lvl.name, rel.name, effectiveUser.login));
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Moves a committed level to "complete" and every member still in
// "commit" on to test or complete (call 88).
int txLevelComplete(const char *level, const char *release, char *msgBuff) {
    const char *action = "LevelComplete";
    status(action, argText(level), argText(release), nullptr);
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGetLock(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (!levelCommitted(&lvl)) return msgLoad(msgBuff, 557, lvl.name, rel.name);
    if (strcmp(lvl.state, LEVEL_COMPLETE) == 0) return msgLoad(msgBuff, 558, lvl.name, rel.name);
    if (!actingSuperUser() && !accessFind(rel.compId, effectiveUser.id, action)) {
        return msgLoad(msgBuff, 552, lvl.name, rel.name);
    }
    List *members = listNew();
    memberGetList(lvl.id, members);
    auto exitArgs = {level, release, static_cast<const char *>(lvl.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) {
        listFree(members, free);
        return rc;
    }
    listRewind(members);
    while (!listEnd(members)) trackIdChangeStateTest(static_cast<InclusionRecord *>(listGet(members))->trackId);
    listFree(members, free);
    dbgLevelSetState(lvl.id, now(), LEVEL_COMPLETE);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(rel.compId, action).send(msgGet(502, lvl.name, rel.name, effectiveUser.login));
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

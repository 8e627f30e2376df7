// member.cpp - the members of a level: the member lookups and authority
// test, the transactions that add a track to a level and remove it (calls
// 12 and 13), which move the level between "working" and "integrate", and
// the display callbacks of the member view INCLUSIONVIEW.
//
// Runs in the worker, one request at a time, inside the request's database
// transaction; both transactions lock the level's row at their first read
// and the added track's row before they test it.  A user exit blocks until
// its program ends.  Refusals are messages in the request's message
// buffer; nothing is written before the exit of slot 1.  A database error
// takes the fatal-error path.
#include <cstdlib>
#include <cstring>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txdisplay.h"
#include "txlevel.h"
#include "txrelease.h"
#include "txsteps.h"
#include "txtrack.h"

// 1 when the track is a member of the level.
int memberExists(int levelId, int trackId) { return dbgInclusionExists(levelId, trackId); }

// The member authority test: 0 or 317 (action).
int memberAccess(int compId, int ownerId, const char *action, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerId) return 0;
    if (accessFind(compId, effectiveUser.id, action)) return 0;
    return msgLoad(msgBuff, 317, action);
}

// Appends the level's INCLUSIONS rows; returns their number.
int memberGetList(int levelId, List *list) {
    int before = listSize(list);
    dbgInclusionGet(list, levelId);
    return listSize(list) - before;
}

// Appends the level's INCLUSIONVIEW rows; returns their number.
int memberViewGetList(int levelId, List *list) {
    int before = listSize(list);
    dbgInclusionviewGet(list, levelId);
    return listSize(list) - before;
}

// The refusal of the member authority test: the kind word of the named
// defect or feature (1560 when there is none), then message n (kind word,
// track, release, level).  Returns n.
static int refuseMember(int n, const char *track, const char *release, const char *level, char *msgBuff) {
    DefectRecord item{};
    if (dbgDefectGet(&item, argText(track)) != 0) msgLoad(msgBuff, 1560, argText(track));
    return msgLoad(msgBuff, n, item.type, argText(track), argText(release), argText(level));
}

// Rolls back (releasing the level's row lock); returns rc.
static int refuse(int rc) {
    if (int failed = dbRollback()) return failed;
    return rc;
}

// The first steps of both member calls: the status line, an empty kind
// word until the track is read, and the level with its release, locked.
// Returns 0 or levelGetLock's message.
static int openMemberCall(const char *action, const char *level, const char *release, const char *track,
                          char *kindWord, LevelRecord *lvl, ReleaseRecord *rel, char *msgBuff) {
    status(action, argText(level), argText(track), argText(release), nullptr);
    if (kindWord != nullptr) kindWord[0] = '\0';
    return levelGetLock(level, release, lvl, rel, msgBuff);
}

// Makes the track of the defect or feature a member of the level (call 12).
// The kind word of the track goes back in kindWord once it has been read.
int txMemberCreate(const char *level, const char *release, const char *track, char *kindWord, char *msgBuff) {
    const char *action = "MemberCreate";
    DefectRecord item{};
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = openMemberCall(action, level, release, track, kindWord, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (!procConfig(&rel, PROC_LEVEL)) return msgLoad(msgBuff, 1275, argText(track), rel.name, lvl.name, rel.process);
    if (memberAccess(rel.compId, lvl.userId, action, msgBuff) != 0) {
        return refuseMember(315, track, release, level, msgBuff);
    }
    if (levelCommitted(&lvl)) return refuse(msgLoad(msgBuff, 43, lvl.name, rel.name));
    if ((rc = releaseGet(release, &rel, msgBuff)) != 0) return refuse(rc);
    if (!releaseBindingOn(&rel)) return refuse(msgLoad(msgBuff, 316, lvl.name, rel.name));
    TrackRecord trk;
    if ((rc = trackGetLock(track, release, &item, &rel, &trk, msgBuff)) != 0) return refuse(rc);
    trackCopyKind(kindWord, &item);
    if (memberExists(lvl.id, trk.id)) return refuse(msgLoad(msgBuff, 197, item.type, item.name, rel.name, lvl.name));
    if (strcmp(trk.state, TRACK_INTEGRATE) != 0 && strcmp(trk.state, TRACK_FIX) != 0) {
        return refuse(msgLoad(msgBuff, 554, item.type, item.name, rel.name));
    }
    if (strcmp(trk.state, TRACK_FIX) == 0) msgLoad(msgBuff, 555, item.type, item.name, rel.name, lvl.name);
    auto exitArgs = {level, release, track, static_cast<const char *>(trk.state),
                     static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return refuse(rc);
    InclusionRecord inc{lvl.id, trk.id};
    dbgInclusionAdd(&inc);
    if (strcmp(lvl.state, LEVEL_WORKING) == 0) dbgLevelSetState(lvl.id, now(), LEVEL_INTEGRATE);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .subscribers(rel.compId, action)
        .user(lvl.userId)
        .send(msgGet(174, item.type, item.name, rel.name, lvl.name, effectiveUser.login));
    audit(action, argText(level), argText(track), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Removes the track of the defect or feature from the level (call 13); the
// track keeps its state.  The last member's removal makes the level
// "working" again.
int txMemberDelete(const char *level, const char *release, const char *track, char *kindWord, char *msgBuff) {
    const char *action = "MemberDelete";
    DefectRecord item{};
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = openMemberCall(action, level, release, track, kindWord, &lvl, &rel, msgBuff);
    if (rc != 0) return refuse(rc);
    if (memberAccess(rel.compId, lvl.userId, action, msgBuff) != 0) {
        return refuseMember(314, track, release, level, msgBuff);
    }
    if (levelCommitted(&lvl)) return refuse(msgLoad(msgBuff, 43, lvl.name, rel.name));
    TrackRecord trk;
    if ((rc = trackGet(track, release, &item, &rel, &trk, msgBuff)) != 0) return refuse(rc);
    trackCopyKind(kindWord, &item);
    if (!memberExists(lvl.id, trk.id)) return refuse(msgLoad(msgBuff, 198, item.type, item.name, rel.name, lvl.name));
    auto exitArgs = {level, release, track, static_cast<const char *>(trk.state),
                     static_cast<const char *>(item.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return refuse(rc);
    dbgInclusionDeleteForTrack(lvl.id, trk.id);
    List *left = listNew();
    if (memberGetList(lvl.id, left) == 0) dbgLevelSetState(lvl.id, now(), LEVEL_WORKING);
    listFree(left, free);
    if (int failed = dbCommit()) return failed;
    TxNotice()
        .user(lvl.userId)
        .subscribers(rel.compId, action)
        .send(msgGet(176, item.type, item.name, rel.name, lvl.name, effectiveUser.login));
    audit(action, argText(level), argText(track), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of InclusionView rows.  The raw line's order is the one
// that the graphical client's member list parses by position.

// The raw form: levelName, releaseName, defectName, defectReference,
// trackUserLogin, trackUserName, trackUserArea, defectPrefix.
int memberViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<InclusionViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->levelName, r->releaseName, r->defectName, r->defectReference, r->trackUserLogin,
                          r->trackUserName, r->trackUserArea, r->defectPrefix});
}

// The stanza form.
int memberViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<InclusionViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->levelName, r->releaseName, r->defectType, r->defectPrefix, r->defectName,
                          r->defectReference, r->defectAbstract, r->trackUserLogin, r->trackUserName,
                          r->trackUserArea});
}

// The table form.
int memberViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<InclusionViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->levelName, r->releaseName, r->defectPrefix, r->defectName, r->trackUserLogin,
                          r->defectAbstract});
}

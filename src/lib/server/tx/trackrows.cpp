// trackrows.cpp - the approval, test and fix rows of a track: making them,
// making them ready with the notices to their owners, and deleting them
// with the track.
//
// Runs in the worker inside the calling transaction; nothing here commits.
// fixAdd forks a child that queues its owner's notice and waits for it
// (its id in gc_pid meanwhile, so that the worker's signal handlers kill
// it); a fork that fails ends the worker, whose slot starts a new one.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "notify.h"
#include "session.h"
#include "svlog.h"
#include "txsteps.h"
#include "txtrack.h"

// An approval record of the pair in "ready".
int approvalAdd(int trackId, int userId) {
    ApprovalRecord row{};
    row.trackId = trackId;
    row.userId = userId;
    snprintf(row.state, sizeof row.state, "%s", "ready");
    snprintf(row.addDate, sizeof row.addDate, "%s", now());
    snprintf(row.lastUpdate, sizeof row.lastUpdate, "%s", row.addDate);
    dbgApprovalAdd(&row);
    return 0;
}

// Every approval record of the track goes.
int deleteApprovalRecords(const TrackRecord *track) {
    dbgApprovalDeleteForTrack(track->id);
    return 0;
}

// The track's "ready" approval records go.
int deleteActiveApprovalRecords(const TrackRecord *track) {
    dbgApprovalDeleteForTrackInState(track->id, "ready");
    return 0;
}

// A test record of the track in state.
int testAdd(int trackId, const char *envName, int userId, const char *state) {
    TestRecord row{};
    row.trackId = trackId;
    snprintf(row.envName, sizeof row.envName, "%s", envName);
    row.userId = userId;
    snprintf(row.state, sizeof row.state, "%s", state);
    snprintf(row.addDate, sizeof row.addDate, "%s", now());
    snprintf(row.lastUpdate, sizeof row.lastUpdate, "%s", row.addDate);
    dbgTestAdd(&row);
    return 0;
}

// The level text of the test notices; see txtrack.h.
std::string testLevelText(int trackId) {
    TrackRecord track{};
    dbgTrackGetById(&track, trackId);
    if (track.actual[0] != '\0') return track.actual;
    std::string none = msgFormat(636);
    size_t first = none.find_first_not_of(' ');
    none = first == std::string::npos ? "" : none.substr(first);
    while (!none.empty() && none.back() == '\n') none.pop_back();
    return none;
}

// Every test record of the track becomes "ready"; one notice per record.
void testActivate(int trackId, const ReleaseRecord *rel, const DefectRecord *item) {
    std::string level = testLevelText(trackId);
    dbgTestActivate(trackId, now());
    List *rows = listNew();
    dbgTestviewGetList(rows, trackId);
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *t = static_cast<TestViewRecord *>(listGet(rows));
        TxNotice()
            .subscribers(rel->compId, "TestReady")
            .user(t->userId)
            .send(msgGet(210, rel->name, level.c_str(), t->envName, item->type, item->prefix, item->name,
                         pclean(item->abstract)),
                  false);
    }
    listFree(rows, free);
}

// The track's open test records, or all of them, go.
void testFreeActive(int trackId) { dbgTestFreeActive(trackId); }
void testFreeAll(int trackId) { dbgTestFreeAll(trackId); }

// 1 when the track has a test record.
int anyTestExists(int trackId) { return dbgTestExists(trackId); }

// The fix record of the pair: 0 or 1.
int fixGet(int trackId, int compId, FixRecord *fix) {
    memset(fix, 0, sizeof *fix);
    return dbgFixGet(fix, trackId, compId) == 0 ? 0 : 1;
}

// Inserts the fix record, then queues the owner's notice from a child and
// collects what the child wrote.  See txtrack.h.
int fixAdd(int trackId, int compId, int ownerId, const char *state, char *msgBuff) {
    FixRecord row{};
    row.trackId = trackId;
    row.userId = ownerId;
    row.compId = compId;
    snprintf(row.state, sizeof row.state, "%s", state);
    snprintf(row.addDate, sizeof row.addDate, "%s", now());
    snprintf(row.lastUpdate, sizeof row.lastUpdate, "%s", row.addDate);
    dbgFixAdd(&row);
    TrackViewRecord view{};
    dbgTrackviewGetById(&view, trackId);
    CompRecord comp{};
    dbgCompGetById(&comp, compId);
    // The text is made before the fork: the child touches no database.
    std::string text = msgGet(512, comp.name, view.releaseName, view.defectType, view.defectName,
                              effectiveUser.login, view.defectPrefix, view.defectReference,
                              pclean(view.defectAbstract));
    return fixNoticeChild(ownerId, 0, nullptr, text.c_str(), msgBuff);
}

// Queues one notice from a child process and waits for it; see txtrack.h.
int fixNoticeChild(int userId, int compId, const char *action, const char *text, char *msgBuff) {
    int fds[2];
    if (pipe(fds) != 0) return error(msgGet(110, errnoText(errno), "pipe"));
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error(msgGet(110, errnoText(errno), "fork"));
        exit(1);
    }
    if (pid == 0) {
        close(fds[0]);
        if (setuid(getuid()) != 0) _exit(1);
        if (notifyInit() == 0) {
            if (userId != 0) notifyAddUserId(userId);
            if (action != nullptr) notifyAddSubscribers(compId, action);
            notifyRemoveAddress(effectiveUser.address);
            notifySend(text);
        }
        _exit(0);
    }
    gc_pid = pid;
    close(fds[1]);
    size_t used = strlen(msgBuff);
    char c;
    while (read(fds[0], &c, 1) == 1) {
        if (used < MSG_BUFF_SIZE - 1) msgBuff[used++] = c;
    }
    msgBuff[used] = '\0';
    int code = mywait(pid);
    gc_pid = 0;
    close(fds[0]);
    return code;
}

// Every fix record of the track goes.
int fixesDrop(int trackId) {
    dbgFixDelete(trackId);
    return 0;
}

// The "notReady" fix records become "ready", each owner told on its own.
int fixesActive(int trackId) {
    List *rows = listNew();
    dbgFixGetState(rows, trackId, "notReady");
    dbgFixChangeState(trackId, "notReady", now(), "ready");
    listRewind(rows);
    while (!listEnd(rows)) {
        auto *fix = static_cast<FixRecord *>(listGet(rows));
        FixViewRecord view{};
        dbgFixviewGetForTrackAndComp(&view, trackId, fix->compId);
        TxNotice()
            .subscribers(fix->compId, "FixActive")
            .user(fix->userId)
            .send(msgGet(508, view.compName, view.releaseName, view.defectType, view.defectName, "ready",
                         view.defectPrefix, view.defectReference, pclean(view.defectAbstract)),
                  false);
    }
    listFree(rows, free);
    return 0;
}

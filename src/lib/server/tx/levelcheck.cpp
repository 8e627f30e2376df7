// levelcheck.cpp - the level check (call 99): the tracks that the members
// of a level need but that are not in it, the coupled tracks (a member's
// linkage group) and the prerequisite tracks (older uncommitted changes of
// the same files).  The long check follows every member's requirements
// transitively; the short check asks two database queries.  The commit
// runs the same check as its gate: it goes on only when the check ran
// (a refusal of the check refuses the commit) and foundFlag stayed 0.
//
// Runs in the worker inside the request's transaction (the commit's, when
// the commit calls it); blocks only on the database and the report file.
// The findings go into a report file that the client downloads after the
// reply; refusals are messages in the request's message buffer, written
// before the report file exists, or after it when the file could not be
// written whole (then it is gone and the check counts as not run).  Nothing is written to the database.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exits.h"
#include "msg.h"
#include "requisite.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txlevel.h"
#include "txsteps.h"

int foundFlag = 0;

// The track id when a row of the level's inclusion list names the track,
// else 0.
static int levelCheckReq(int trackId, List *members) {
    listRewind(members);
    while (!listEnd(members)) {
        if (static_cast<InclusionRecord *>(listGet(members))->trackId == trackId) return trackId;
    }
    return 0;
}

// Writes the long check's line of one requirement: message 578 for a
// prerequisite through a file, 577 for a coupling.
static void levelCheckPrintReq(const RequisiteEntry *req, const char *level, FILE *report) {
    TrackViewRecord required{}, needing{};
    dbgTrackviewGetById(&required, req->requiredTrackId);
    dbgTrackviewGetById(&needing, req->neededTrackId);
    if (req->pathId != 0) {
        PathRecord path{};
        dbgPathGetById(&path, req->pathId);
        fputs(msgGet(578, required.defectType, required.defectName, needing.defectType, needing.defectName,
                     path.name, level),
              report);
    } else {
        fputs(msgGet(577, required.defectType, required.defectName, needing.defectType, needing.defectName, level),
              report);
    }
}

// The long check: every requirement of every member whose required track is
// no member.  Returns the number of lines written.
static int longCheck(List *inclusions, const char *level, FILE *report) {
    int count = 0;
    std::vector<int> memberIds;
    listRewind(inclusions);
    while (!listEnd(inclusions)) memberIds.push_back(static_cast<InclusionRecord *>(listGet(inclusions))->trackId);
    for (int trackId : memberIds) {
        reqInit(trackId, 0, nullptr);
        RequisiteEntry req;
        while (reqNext(&req) != 0) {
            if (levelCheckReq(req.requiredTrackId, inclusions) != 0) continue;
            count++;
            levelCheckPrintReq(&req, level, report);
        }
        reqEnd();
    }
    return count;
}

// The short check: each missing prerequisite track once, then each row of
// the coupling query.  Returns the number of lines written.
static int shortCheck(int levelId, FILE *report) {
    int count = 0;
    LevelCheckRecord found{};
    dbsLevelCheckPreqInit(levelId, &found);
    for (int last = 0; (last = dbsLevelCheckPreqNext(last)) != 0; count++) {
        fputs(msgGet(631, found.kind, found.trackType, found.trackName, found.releaseName), report);
    }
    dbsLevelCheckPreqEnd();
    dbsLevelCheckLinkageInit(levelId, &found);
    while (dbsLevelCheckLinkageNext() != 0) {
        fputs(msgGet(631, found.kind, found.trackType, found.trackName, found.releaseName), report);
        count++;
    }
    dbsLevelCheckLinkageEnd();
    return count;
}

// The check of txLevelCheck; keepReport false deletes the report file
// again on every path (the commit's gate, whose client fetches no report).
static int levelCheckRun(const char *level, const char *release, int longFlag, bool keepReport, char *msgBuff) {
    const char *action = "LevelCheck";
    status(action, argText(level), argText(release), nullptr);
    foundFlag = 0;
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGet(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    if (levelAccess(rel.compId, lvl.userId, action, msgBuff) != 0) return msgLoad(msgBuff, 571, lvl.name, rel.name);
    if (strcmp(lvl.state, LEVEL_INTEGRATE) != 0) return msgLoad(msgBuff, 890, lvl.name, rel.name, lvl.state);
    List *inclusions = listNew();
    if (memberGetList(lvl.id, inclusions) == 0) {
        listFree(inclusions, free);
        return msgLoad(msgBuff, 572, lvl.name, rel.name);
    }
    FILE *report = nullptr;
    if (querySetup(&report) != 0) {
        listFree(inclusions, free);
        return msgLoad(msgBuff, 112);
    }
    std::string flag = std::to_string(longFlag);
    auto exitArgs = {level, release, flag.c_str(), static_cast<const char *>(lvl.state),
                     static_cast<const char *>(lvl.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) {
        queryAbort(report);
        listFree(inclusions, free);
        return rc;
    }
    int count = longFlag != 0 ? longCheck(inclusions, lvl.name, report) : shortCheck(lvl.id, report);
    foundFlag = count != 0 ? 1 : 0;
    if (count == 0 && isVerbose()) {
        fputs(msgGet(573, lvl.name), report);
        fputs(msgGet(570, lvl.name, rel.name), report);
    }
    listFree(inclusions, free);
    if (!keepReport) {
        queryAbort(report);
    } else if ((rc = queryComplete(report, msgBuff)) != 0) {
        return rc;  // the findings are lost: the check did not run
    }
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// Checks an "integrate" level for missing couplings and prerequisites
// (call 99); longFlag 0 selects the short check.  Returns 0 whenever the
// check ran, else its refusal; foundFlag says whether it found anything.
int txLevelCheck(const char *level, const char *release, int longFlag, char *msgBuff) {
    return levelCheckRun(level, release, longFlag, true, msgBuff);
}

// The commit's gate: the same check without a report file left behind.
// Returns 0 when it ran (foundFlag then says what it found), else its
// refusal, after which the commit must not go on.
int levelCheckForCommit(const char *level, const char *release, int longFlag, char *msgBuff) {
    return levelCheckRun(level, release, longFlag, false, msgBuff);
}

// prereq.cpp - the prerequisite checks of tavoarchive: what the operator
// named must be archivable as a closed whole (the release and level exist,
// every archived level and track is complete, no file is checked out where
// that matters, no track belongs to an archived and a non-archived level, no
// unfinished sizing refers to a whole release).  The checks collect the ids
// of the archived releases, levels and tracks, from which every later step
// works.  Nothing in the database is changed.
//
// Every refusal ends the progress line (1333) and prints its own message;
// the caller ends the run.  Database errors take the fatal-error path.
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "archive.h"
#include "etc.h"
#include "msg.h"

// The id lists are searched before every insertion; beside each list that
// has been searched, a hash index of its ids keeps the walk linear in the
// number of rows.  The index is made at the list's first search and kept by
// every append of this file; freeList drops it with the list.
static std::unordered_map<const List *, std::unordered_set<int>> &idIndexes() {
    static std::unordered_map<const List *, std::unordered_set<int>> indexes;
    return indexes;
}

// The index of list, made from its items at the first call.
static std::unordered_set<int> &idIndex(List *list) {
    auto &indexes = idIndexes();
    auto it = indexes.find(list);
    if (it != indexes.end()) return it->second;
    std::unordered_set<int> &index = indexes[list];
    if (list->tail) {
        ListLink *k = list->tail;
        do {
            k = k->next;
            index.insert(*static_cast<int *>(k->item));
        } while (k != list->tail);
    }
    return index;
}

// Drops the index of list (before the list is freed).
void forgetIdIndex(const List *list) { idIndexes().erase(list); }

// Appends id to list, also when it holds it already.
static void appendId(List *list, int id) {
    int *item = static_cast<int *>(space(sizeof(int)));
    *item = id;
    listAppend(list, item);
    auto it = idIndexes().find(list);
    if (it != idIndexes().end()) it->second.insert(id);
}

// Appends id to list unless the list holds it.
void appendUniqueIdToList(List *list, int id) {
    if (!idListHas(list, id)) appendId(list, id);
}

// 1 when list holds id.
int idListHas(List *list, int id) { return idIndex(list).count(id) ? 1 : 0; }

// Ends the progress line and prints refusal n with its arguments; returns 1.
template <typename... Args> static int refuse(int n, Args... args) {
    say(1333);
    say(n, args...);
    return 1;
}

// The checked-out files of the whole family whose source is shared with a
// file of release r: refuses the first with 1526.  Returns 0 or 1.
static int checkCommonFilesOut(const ReleaseRecord &r) {
    FilesOutRecord out = {};
    for (dbgFilesoutGetAll(0, &out); dbgFilesoutGetAll(1, &out) == 0;) {
        FileViewRecord view = {};
        if (dbgFileviewGetById(&view, out.fileId) == 0 && dbgFileExistsBySourceIdReleaseId(view.sourceId, r.id)) {
            dbgFilesoutGetAll(2, &out);
            return refuse(1526, view.pathName, view.releaseName, r.name);
        }
        memset(&out, 0, sizeof out);
    }
    dbgFilesoutGetAll(2, &out);
    return 0;
}

int checkLevelArchivePrereqs() {
    listRewind(arch.relNameList);
    const char *relName = static_cast<const char *>(listGet(arch.relNameList));
    if (!dbgReleaseExists(relName)) return refuse(1319, relName);
    ReleaseRecord r = {};
    dbgReleaseGetByName(&r, relName);
    if (!dbgLevelExists(arch.levelName, r.id)) return refuse(1318, arch.levelName, r.name);
    LevelRecord l = {};
    dbgLevelGet(&l, arch.levelName, r.id);
    if (strcmp(l.state, "complete") != 0) return refuse(1320, l.name);

    if (isPvcs()) {
        dot();
        if (dbgFilesoutviewExistsForRelease(r.name)) return refuse(1321, r.name);
        if (checkCommonFilesOut(r) != 0) return 1;
    }

    dot();
    arch.levelIdList = listNew();
    LevelRecord earlier = {};
    for (dbgLevelGetByRelAndDate(0, &earlier, r.id, l.commitDate);
         dbgLevelGetByRelAndDate(1, &earlier, r.id, l.commitDate) == 0;) {
        if (strcmp(earlier.state, "complete") != 0) {
            dbgLevelGetByRelAndDate(2, &earlier, r.id, l.commitDate);
            return refuse(1323, earlier.name, r.name, earlier.state);
        }
        appendId(arch.levelIdList, earlier.id);
        memset(&earlier, 0, sizeof earlier);
    }
    dbgLevelGetByRelAndDate(2, &earlier, r.id, l.commitDate);
    appendId(arch.levelIdList, l.id);

    dot();
    arch.trackIdList = listNew();
    for (ListLink *k = arch.levelIdList->tail ? arch.levelIdList->tail->next : nullptr; k;
         k = k == arch.levelIdList->tail ? nullptr : k->next) {
        LevelRecord level = {};
        dbgLevelGetById(&level, *static_cast<int *>(k->item));
        TrackRecord t = {};
        for (dbgTrackGetByLevel(0, &t, r.id, level.name); dbgTrackGetByLevel(1, &t, r.id, level.name) == 0;) {
            dot();
            if (strcmp(t.state, "complete") != 0) {
                dbgTrackGetByLevel(2, &t, r.id, level.name);
                return refuse(1324, level.name, r.name, t.state);
            }
            appendUniqueIdToList(arch.trackIdList, t.id);
            memset(&t, 0, sizeof t);
        }
        dbgTrackGetByLevel(2, &t, r.id, level.name);
    }

    for (ListLink *k = arch.trackIdList->tail ? arch.trackIdList->tail->next : nullptr; k;
         k = k == arch.trackIdList->tail ? nullptr : k->next) {
        int trackId = *static_cast<int *>(k->item);
        dot();
        if (dbgInclusionCountForTrackId(trackId) <= 1) continue;
        InclusionViewRecord inc = {};
        for (dbgInclusionviewListForTrack(0, &inc, trackId); dbgInclusionviewListForTrack(1, &inc, trackId) == 0;) {
            if (!idListHas(arch.levelIdList, inc.levelId)) {
                dbgInclusionviewListForTrack(2, &inc, trackId);
                return refuse(1375, inc.defectName);
            }
            memset(&inc, 0, sizeof inc);
        }
        dbgInclusionviewListForTrack(2, &inc, trackId);
    }

    dot();
    int committed = dbgLevelCommittedCountByRel(r.id);
    arch.trackIdHoldList = listNew();
    TrackRecord t = {};
    if (committed <= listSize(arch.levelIdList)) {
        for (dbgTrackGetByReleaseActualIsNull(0, &t, r.id); dbgTrackGetByReleaseActualIsNull(1, &t, r.id) == 0;) {
            dot();
            if (strcmp(t.state, "complete") != 0) {
                dbgTrackGetByReleaseActualIsNull(2, &t, r.id);
                return refuse(1389, r.name, t.state);
            }
            appendId(arch.trackIdHoldList, t.id);
            memset(&t, 0, sizeof t);
        }
        dbgTrackGetByReleaseActualIsNull(2, &t, r.id);
    } else {
        // The boundary: the commit date of the first level committed after L.
        LevelRecord c = {};
        char boundary[sizeof c.commitDate] = "";
        int passed = 0;
        for (dbgLevelCommittedGetByRel(0, &c, r.id); dbgLevelCommittedGetByRel(1, &c, r.id) == 0;) {
            if (passed) {
                snprintf(boundary, sizeof boundary, "%s", c.commitDate);
                break;
            }
            if (c.id == l.id) passed = 1;
            memset(&c, 0, sizeof c);
        }
        dbgLevelCommittedGetByRel(2, &c, r.id);
        dot();
        for (dbgTrackGetByReleaseCommittedNoLevel(0, &t, r.id, boundary);
             dbgTrackGetByReleaseCommittedNoLevel(1, &t, r.id, boundary) == 0;) {
            if (strcmp(t.state, "complete") != 0) {
                dbgTrackGetByReleaseCommittedNoLevel(2, &t, r.id, boundary);
                return refuse(1385, r.name, t.state);
            }
            appendId(arch.trackIdList, t.id);
            memset(&t, 0, sizeof t);
        }
        dbgTrackGetByReleaseCommittedNoLevel(2, &t, r.id, boundary);
        dot();
        for (dbgTrackGetByReleaseCommittedNoLevelHold(0, &t, r.id, boundary);
             dbgTrackGetByReleaseCommittedNoLevelHold(1, &t, r.id, boundary) == 0;) {
            dot();
            if (strcmp(t.state, "complete") != 0) {
                dbgTrackGetByReleaseCommittedNoLevelHold(2, &t, r.id, boundary);
                return refuse(1389, r.name, t.state);
            }
            appendId(arch.trackIdHoldList, t.id);
            memset(&t, 0, sizeof t);
        }
        dbgTrackGetByReleaseCommittedNoLevelHold(2, &t, r.id, boundary);
    }

    dot();
    arch.releaseIdList = listNew();
    appendId(arch.releaseIdList, r.id);
    listFree(arch.relNameList, free);
    arch.relNameList = nullptr;
    return 0;
}

// The checks of one release r of a release archive.  Returns 0 or 1.
static int checkOneRelease(const char *relName) {
    if (!dbgReleaseExists(relName)) return refuse(1319, relName);
    ReleaseRecord r = {};
    dbgReleaseGetByName(&r, relName);
    dot();
    LevelRecord l = {};
    for (dbgLevelGetByRel(0, &l, r.id); dbgLevelGetByRel(1, &l, r.id) == 0;) {
        if (strcmp(l.state, "complete") != 0) {
            dbgLevelGetByRel(2, &l, r.id);
            return refuse(1323, l.name, r.name, l.state);
        }
        appendId(arch.levelIdList, l.id);
        memset(&l, 0, sizeof l);
    }
    dbgLevelGetByRel(2, &l, r.id);
    dot();
    if (dbgFilesoutviewExistsForRelease(r.name)) return refuse(1321, r.name);
    if (isPvcs() && checkCommonFilesOut(r) != 0) return 1;
    if (dbgTrackExistsActiveForRelease(r.id)) return refuse(1322, r.name);
    dot();
    if (dbgSizeExistsForReleaseInStates(r.id)) return refuse(1325, r.name);
    DefectRecord d = {};
    for (dbgDefectGetListDSR(0, &d, 0); dbgDefectGetListDSR(1, &d, 0) == 0;) {
        if (dbgSizeExistsAcceptRejectForDefect(r.id, d.id)) {
            dbgDefectGetListDSR(2, &d, 0);
            return refuse(1326, r.name);
        }
        memset(&d, 0, sizeof d);
    }
    dbgDefectGetListDSR(2, &d, 0);
    dot();
    TrackRecord t = {};
    for (dbgTrackGetByRelease(0, &t, r.id); dbgTrackGetByRelease(1, &t, r.id) == 0;) {
        appendId(arch.trackIdList, t.id);
        memset(&t, 0, sizeof t);
    }
    dbgTrackGetByRelease(2, &t, r.id);
    appendId(arch.releaseIdList, r.id);
    return 0;
}

int checkReleaseArchivePrereqs() {
    arch.releaseIdList = listNew();
    arch.levelIdList = listNew();
    arch.trackIdList = listNew();
    arch.trackIdHoldList = listNew();
    int rc = 0;
    for (ListLink *k = arch.relNameList->tail ? arch.relNameList->tail->next : nullptr; k && rc == 0;
         k = k == arch.relNameList->tail ? nullptr : k->next)
        rc = checkOneRelease(static_cast<const char *>(k->item));
    listFree(arch.relNameList, free);
    arch.relNameList = nullptr;
    if (rc != 0) {
        for (List **l : {&arch.levelIdList, &arch.releaseIdList, &arch.trackIdList, &arch.trackIdHoldList}) freeList(l);
    }
    return rc;
}

int checkArchivePrereqs() {
    say(1329);
    UserRecord u = {};
    if (dbgUserGetById(&u, 0) != 0) return refuse(1317, arch.familyName, arch.program);
    int rc = arch.levelName[0] != '\0' ? checkLevelArchivePrereqs() : checkReleaseArchivePrereqs();
    if (rc == 0) say(1333);
    return rc;
}

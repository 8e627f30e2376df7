// populate.cpp - the walk over the rows that belong to an archive and the
// order in which they go into the populate file TAVOarchive.dbData.
//
// Starting from the releases, levels and tracks that the prerequisite checks
// chose, the walk follows every reference outward: tracks to their changes,
// approvals, fixes, tests, linkages and defect or feature; defects to their
// sizes, history, notes and verification records; changes to files, paths
// and versions; versions to their predecessors; everything to its component
// and users; components to their parents; users to their hosts; and last the
// family-wide tables.  Access lists, notification lists, checked-out files
// and level maps are never carried.  The same walk counts the rows in an
// estimate run, where nothing is written.  It gathers the lists of archived
// files, paths, version sources and defects for the later steps, and writes
// TAVOarchive.users, one archived login per line.
//
// The notes and versions themselves are not statements of this file: for the
// SQLITE kind they travel as data files of their own; the walk counts them
// and gathers their users.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "archive.h"
#include "configfield.h"
#include "etc.h"
#include "populate.h"

// One file of changeList: its id and copies of its archived changes.
struct ChangeEntry {
    int fileId;
    List *changes;  // ChangeRecord copies
};

static struct {
    List *compIdList, *userIdList, *changeList, *compMbrList;
    std::unordered_map<int, SourceEntry *> sources;  // sourceIdList by source id
    std::unordered_map<int, ChangeEntry *> changes;  // changeList by file id
} walk;

List *populateUserIdList() { return walk.userIdList; }

// The id of an id list's item.
static int idOf(void *item) { return *static_cast<int *>(item); }

// The entry of source sourceId, NULL when there is none.
static SourceEntry *sourceEntry(int sourceId) {
    auto it = walk.sources.find(sourceId);
    return it == walk.sources.end() ? nullptr : it->second;
}

// Adds versionId under sourceId.  Returns 1 when it was new, 0 when the
// entry held it.
static int appendUniqueVersionIdToList(int sourceId, int versionId) {
    SourceEntry *e = sourceEntry(sourceId);
    if (e == nullptr) {
        e = static_cast<SourceEntry *>(space(sizeof(SourceEntry)));
        e->sourceId = sourceId;
        e->versions = listNew();
        listAppend(arch.sourceIdList, e);
        walk.sources[sourceId] = e;
    }
    if (idListHas(e->versions, versionId)) return 0;
    appendUniqueIdToList(e->versions, versionId);
    return 1;
}

// Files the copy of change c under its file.
static void appendChgToChangeList(const ChangeRecord &c) {
    ChangeEntry *found = walk.changes.count(c.fileId) ? walk.changes[c.fileId] : nullptr;
    if (found == nullptr) {
        found = static_cast<ChangeEntry *>(space(sizeof(ChangeEntry)));
        found->fileId = c.fileId;
        found->changes = listNew();
        listAppend(walk.changeList, found);
        walk.changes[c.fileId] = found;
    }
    ChangeRecord *copy = static_cast<ChangeRecord *>(space(sizeof(ChangeRecord)));
    *copy = c;
    listAppend(found->changes, copy);
}

// Adds a copy of member row m unless a row with its parent and child is
// there.
static void appendUniqueCompMbrToList(const CompMemberRecord &m) {
    bool seen = false;
    eachItem(walk.compMbrList, [&](void *item) {
        auto *r = static_cast<CompMemberRecord *>(item);
        seen = seen || (r->parentId == m.parentId && r->childId == m.childId);
    });
    if (seen) return;
    auto *copy = static_cast<CompMemberRecord *>(space(sizeof(CompMemberRecord)));
    *copy = m;
    listAppend(walk.compMbrList, copy);
}

// The changes gathered for fileId, NULL when none.
static List *changesOf(int fileId) {
    List *found = nullptr;
    eachItem(walk.changeList, [&](void *item) {
        if (!found && static_cast<ChangeEntry *>(item)->fileId == fileId)
            found = static_cast<ChangeEntry *>(item)->changes;
    });
    return found;
}

// The largest path id among the gathered changes of fileId, with the last
// component of that path's name in *baseName (a new string); 0 and
// *baseName untouched when the file has no gathered change.
static int findPathIdForFileFromChanges(int fileId, char **baseName) {
    int best = 0;
    eachItem(changesOf(fileId), [&](void *item) {
        if (static_cast<ChangeRecord *>(item)->pathId > best) best = static_cast<ChangeRecord *>(item)->pathId;
    });
    if (best == 0) return 0;
    PathRecord p = {};
    dbgPathGetById(&p, best);
    *baseName = basePath(p.name);
    return best;
}

// The largest version id among the gathered changes of fileId; 0 when none.
static int findVersionIdForFileFromChanges(int fileId) {
    int best = 0;
    eachItem(changesOf(fileId), [&](void *item) {
        if (static_cast<ChangeRecord *>(item)->versionId > best) best = static_cast<ChangeRecord *>(item)->versionId;
    });
    return best;
}

// Adds versionId and its predecessors to sourceIdList under sourceId (a
// chain that comes back to a version already there ends).
static void getVersionsForFile(int sourceId, int versionId) {
    while (versionId != 0 && appendUniqueVersionIdToList(sourceId, versionId)) {
        VersionRecord v = {};
        if (dbgVersionGetById(&v, versionId) != 0) break;
        versionId = v.previousId;
    }
}

// Adds the pending path and the pending version chain of file fileId.
static void getPathAndVersionsForFile(int fileId) {
    FileRecord f = {};
    if (dbgFileGetById(&f, fileId) != 0) return;
    appendUniqueIdToList(arch.pathIdList, f.nuPathId);
    getVersionsForFile(f.sourceId, f.nuVersionId);
}

// The source id of file fileId when sourceIdList has an entry for it, else 0.
static int sourceIdExistsInList(int fileId) {
    FileRecord f = {};
    if (dbgFileGetById(&f, fileId) != 0) return 0;
    return sourceEntry(f.sourceId) ? f.sourceId : 0;
}

// 1 when the entry of sourceId holds a version id greater than versionId.
static int versionExistsHigherForSourceId(int versionId, int sourceId) {
    SourceEntry *e = sourceEntry(sourceId);
    int higher = 0;
    if (e) eachItem(e->versions, [&](void *item) { higher = higher || idOf(item) > versionId; });
    return higher;
}

int findMaxSourceIdInVersionList() {
    int best = 0;
    eachItem(arch.sourceIdList, [&](void *item) {
        if (static_cast<SourceEntry *>(item)->sourceId > best) best = static_cast<SourceEntry *>(item)->sourceId;
    });
    return best;
}

// A commit point; returns its result.
static int commit() { return addCommitStmtToDbPopFile(); }

// The sizes of (releaseId, defectId) and, once per defect, the defect or
// feature with its history, notes and verification records.  Returns 0 or
// the failing commit's result.
static int writeDefectFeatureAndRelatedInfoToDbPopFile(int releaseId, int defectId) {
    DefectRecord d = {};
    int found = dbgDefectGetById(&d, defectId) == 0;
    dot();
    int rows = 0;
    SizeRecord s = {};
    for (dbgSizeGetSequenceForDefect(0, &s, releaseId, defectId);
         dbgSizeGetSequenceForDefect(1, &s, releaseId, defectId) == 0; memset(&s, 0, sizeof s)) {
        writeSizeInfoToDbPopFile(&s);
        arch.counts.numSizes++;
        appendUniqueIdToList(walk.userIdList, s.userId);
        appendUniqueIdToList(walk.compIdList, s.compId);
        rows++;
    }
    dbgSizeGetSequenceForDefect(2, &s, releaseId, defectId);
    if (rows && commit()) return 1;
    if (!found || idListHas(arch.defectFeatureIdList, defectId)) return 0;
    appendUniqueIdToList(arch.defectFeatureIdList, defectId);
    arch.counts.numDefectsFeatures++;
    if (strcmp(d.type, "defect") == 0) writeDefectInfoToDbPopFile(&d);
    else writeFeatureInfoToDbPopFile(&d);
    if (commit()) return 1;
    appendUniqueIdToList(walk.compIdList, d.compId);
    appendUniqueIdToList(walk.userIdList, d.originId);
    appendUniqueIdToList(walk.userIdList, d.ownerId);

    rows = 0;
    HistoryRecord h = {};
    for (dbgHistoryGetList(0, &h, defectId); dbgHistoryGetList(1, &h, defectId) == 0; memset(&h, 0, sizeof h)) {
        writeHistoryInfoToDbPopFile(&h);
        arch.counts.numHistory++;
        appendUniqueIdToList(walk.userIdList, h.userId);
        rows++;
    }
    dbgHistoryGetList(2, &h, defectId);
    if (rows && commit()) return 1;
    dot();

    NoteRecord n = {};
    for (dbgNoteGetList(0, &n, defectId); dbgNoteGetList(1, &n, defectId) == 0; memset(&n, 0, sizeof n)) {
        arch.counts.numNotes++;
        appendUniqueIdToList(walk.userIdList, n.userId);
    }
    dbgNoteGetList(2, &n, defectId);
    arch.counts.allNotes = dbgNoteCountAll(0);
    dot();

    rows = 0;
    VerifyRecord v = {};
    for (dbgVerifyGetList(0, &v, defectId); dbgVerifyGetList(1, &v, defectId) == 0; memset(&v, 0, sizeof v)) {
        writeVerifyInfoToDbPopFile(&v);
        arch.counts.numVerify++;
        appendUniqueIdToList(walk.userIdList, v.userId);
        rows++;
    }
    dbgVerifyGetList(2, &v, defectId);
    if (rows && commit()) return 1;
    return 0;
}

// One track and everything that hangs on it.  Returns 0 or a failure.
static int writeTrackAndRelatedInfoToDbPopFile(const TrackRecord &t) {
    writeTrackInfoToDbPopFile(&t);
    arch.counts.numTracks++;

    int rows = 0;
    ChangeRecord c = {};
    for (dbgChangeGetListForTrack(0, &c, t.id); dbgChangeGetListForTrack(1, &c, t.id) == 0; memset(&c, 0, sizeof c)) {
        writeChangeInfoToDbPopFile(&c);
        arch.counts.numChanges++;
        appendChgToChangeList(c);
        dot();
        FileRecord f = {};
        int fileThere = dbgFileGetById(&f, c.fileId) == 0;
        if (fileThere) appendUniqueIdToList(arch.fileIdList, c.fileId);
        VersionRecord v = {};
        if (dbgVersionGetById(&v, c.versionId) == 0) {
            appendUniqueVersionIdToList(v.sourceId, c.versionId);
            if (!fileThere) appendUniqueIdToList(arch.destroyedSourceIdList, v.sourceId);
        }
        PathRecord p = {};
        if (dbgPathGetById(&p, c.pathId) == 0) appendUniqueIdToList(arch.pathIdList, p.id);
        rows++;
    }
    dbgChangeGetListForTrack(2, &c, t.id);
    if (rows && commit()) return 1;

    rows = 0;
    ApprovalRecord a = {};
    for (dbgApprovalGetSequenceForTrack(0, &a, t.id); dbgApprovalGetSequenceForTrack(1, &a, t.id) == 0;
         memset(&a, 0, sizeof a)) {
        writeApprovalInfoToDbPopFile(&a);
        arch.counts.numApprovals++;
        appendUniqueIdToList(walk.userIdList, a.userId);
        rows++;
    }
    dbgApprovalGetSequenceForTrack(2, &a, t.id);
    if (rows && commit()) return 1;

    rows = 0;
    FixRecord x = {};
    for (dbgFixGetListForTrack(0, &x, t.id); dbgFixGetListForTrack(1, &x, t.id) == 0; memset(&x, 0, sizeof x)) {
        writeFixInfoToDbPopFile(&x);
        arch.counts.numFixes++;
        appendUniqueIdToList(walk.compIdList, x.compId);
        appendUniqueIdToList(walk.userIdList, x.userId);
        rows++;
    }
    dbgFixGetListForTrack(2, &x, t.id);
    if (rows && commit()) return 1;

    rows = 0;
    TestRecord e = {};
    for (dbgTestGetListForTrack(0, &e, t.id); dbgTestGetListForTrack(1, &e, t.id) == 0; memset(&e, 0, sizeof e)) {
        writeTestInfoToDbPopFile(&e);
        arch.counts.numTests++;
        appendUniqueIdToList(walk.userIdList, e.userId);
        rows++;
    }
    dbgTestGetListForTrack(2, &e, t.id);
    if (rows && commit()) return 1;

    rows = 0;
    LinkageRecord k = {};
    for (dbgLinkageGetListForTrack(0, &k, t.id); dbgLinkageGetListForTrack(1, &k, t.id) == 0; memset(&k, 0, sizeof k)) {
        writeLinkageInfoToDbPopFile(&k);
        arch.counts.numLinkages++;
        rows++;
    }
    dbgLinkageGetListForTrack(2, &k, t.id);
    if (rows && commit()) return 1;

    return writeDefectFeatureAndRelatedInfoToDbPopFile(t.releaseId, t.defectId);
}

// Flushes and closes archive file index; returns 0 or 1 after 1333 and its
// message.  The stream is left unclosed (its descriptor number may be
// reused), so nothing may write to it afterwards.
static int finishFile(int index) {
    ArchiveFile &f = arch.files[index];
    if (fflush(f.fp) != 0) return say(1333), say(1435, arch.program, f.path), 1;
    int fd = f.fd;
    f.fd = -1;
    if (close(fd) != 0) return say(1333), say(1436, arch.program, f.path), 1;
    return 0;
}

// Starts stage heading with its progress line.
static void stage(int heading) {
    say(heading);
    say(1329);
}

// The held tracks of a level archive: a held track is taken when its first
// change on a gathered source is older than a gathered version of it.
// Returns 0 or a failure.
static int heldTracks() {
    int rc = 0;
    eachItem(arch.trackIdHoldList, [&](void *item) {
        if (rc) return;
        TrackRecord t = {};
        if (dbgTrackGetById(&t, idOf(item)) != 0) return;
        int take = 0;
        ChangeRecord c = {};
        for (dbgChangeGetListForTrack(0, &c, t.id); dbgChangeGetListForTrack(1, &c, t.id) == 0;
             memset(&c, 0, sizeof c)) {
            int sourceId = sourceIdExistsInList(c.fileId);
            if (sourceId != 0) {
                take = versionExistsHigherForSourceId(c.versionId, sourceId);
                break;
            }
            dot();
        }
        dbgChangeGetListForTrack(2, &c, t.id);
        if (!take) return;
        rc = writeTrackAndRelatedInfoToDbPopFile(t);
        appendUniqueIdToList(arch.trackIdList, t.id);
    });
    freeList(&arch.trackIdHoldList);
    return rc;
}

// The files of the archive.  Returns 0 or a failure.
static int files() {
    int rc = 0;
    if (arch.levelName[0] != '\0') {
        eachItem(arch.fileIdList, [&](void *item) {
            if (rc) return;
            FileRecord f = {};
            if (dbgFileGetById(&f, idOf(item)) != 0) return;
            char *baseName = nullptr;
            int pathId = findPathIdForFileFromChanges(f.id, &baseName);
            int versionId = findVersionIdForFileFromChanges(f.id);
            dot();
            getVersionsForFile(f.sourceId, versionId);
            writeFileInfoToDbPopFile(&f, pathId, versionId, baseName ? baseName : f.baseName);
            free(baseName);
            rc = commit();
            arch.counts.numFiles++;
            appendUniqueIdToList(walk.compIdList, f.compId);
            dot();
        });
        return rc;
    }
    eachItem(arch.releaseIdList, [&](void *item) {
        FileViewRecord v = {};
        int releaseId = idOf(item);
        for (dbgFileviewGetAllByRelease(0, &v, releaseId); dbgFileviewGetAllByRelease(1, &v, releaseId) == 0;
             memset(&v, 0, sizeof v)) {
            dot();
            if (v.id == 0) continue;
            appendUniqueIdToList(arch.fileIdList, v.id);
            getPathAndVersionsForFile(v.id);
        }
        dbgFileviewGetAllByRelease(2, &v, releaseId);
    });
    eachItem(arch.fileIdList, [&](void *item) {
        if (rc) return;
        FileRecord f = {};
        if (dbgFileGetById(&f, idOf(item)) != 0) return;
        writeFileInfoToDbPopFile(&f, f.nuPathId, f.nuVersionId, f.baseName);
        rc = commit();
        arch.counts.numFiles++;
        appendUniqueIdToList(walk.compIdList, f.compId);
        dot();
    });
    return rc;
}

// The components with their member rows up to two levels above each.
static int components() {
    eachItem(walk.compIdList, [&](void *item) {
        int x = idOf(item);
        CompMemberRecord m = {};
        for (dbgCompmemberGetAllParents(0, &m, x); dbgCompmemberGetAllParents(1, &m, x) == 0; memset(&m, 0, sizeof m)) {
            if (arch.archiving && x != 2) appendUniqueCompMbrToList(m);
            int y = m.parentId;
            if (y == x || y == 2 || !arch.archiving) continue;
            CompMemberRecord p = {};
            for (dbgCompmemberGetAllParents2(0, &p, y); dbgCompmemberGetAllParents2(1, &p, y) == 0;
                 memset(&p, 0, sizeof p))
                appendUniqueCompMbrToList(p);
            dbgCompmemberGetAllParents2(2, &p, y);
        }
        dbgCompmemberGetAllParents(2, &m, x);
        dot();
    });
    eachItem(walk.compMbrList, [&](void *item) {
        auto *m = static_cast<CompMemberRecord *>(item);
        if (m->parentId != 2) appendUniqueIdToList(walk.compIdList, m->parentId);
        writeCompMbrInfoToDbPopFile(m);
        arch.counts.numCompMbrs++;
    });
    freeList(&walk.compMbrList);
    if (commit()) return 1;
    dot();
    eachItem(walk.compIdList, [&](void *item) {
        CompRecord c = {};
        if (dbgCompGetById(&c, idOf(item)) != 0) return;
        if (c.id != 2) writeCompInfoToDbPopFile(&c);
        arch.counts.numComponents++;
        appendUniqueIdToList(walk.userIdList, c.userId);
        dot();
    });
    freeList(&walk.compIdList);
    return commit();
}

// The users with their hosts, and TAVOarchive.users.
static int users() {
    int rc = 0;
    eachItem(walk.userIdList, [&](void *item) {
        if (rc) return;
        UserRecord u = {};
        if (dbgUserGetById(&u, idOf(item)) != 0) return;
        writeUserAndHostInfoToDbPopFile(&u);
        if (arch.archiving && fprintf(arch.files[AF_USERS].fp, "%s\n", u.login) < 0) {
            say(1333);
            say(1458, arch.files[AF_USERS].path);
            rc = 1;
            return;
        }
        arch.counts.numUsers++;
        dot();
    });
    freeList(&walk.userIdList);
    if (rc) return rc;
    if (arch.archiving) {
        if (finishFile(AF_USERS)) return 1;
        if (isDeviceArchive() && addToCpioList(arch.files[AF_USERS].path)) return say(1333), 1;
    }
    dot();
    return 0;
}

// Frees the gathered change list.
static void freeChangeList() {
    eachItem(walk.changeList, [](void *item) {
        auto *e = static_cast<ChangeEntry *>(item);
        listFree(e->changes, free);
        free(e);
    });
    listFree(walk.changeList, nullptr);
    walk.changeList = nullptr;
    walk.changes.clear();
}

int generateDbPopulateFile() {
    for (const ConfigObject &o : configObjects) readConfigFields(o.set, o.tableFile);
    if (arch.archiving && addLoginLineToDbPopFile() != 0) return 1;
    walk.sources.clear();
    walk.changes.clear();
    walk.compIdList = listNew();
    walk.userIdList = listNew();
    walk.changeList = listNew();
    walk.compMbrList = listNew();
    arch.fileIdList = listNew();
    arch.pathIdList = listNew();
    arch.sourceIdList = listNew();
    arch.defectFeatureIdList = listNew();
    arch.destroyedSourceIdList = listNew();
    int rc = 0;

    stage(1527);
    eachItem(arch.releaseIdList, [&](void *item) {
        if (rc) return;
        ReleaseRecord r = {};
        if (dbgReleaseGetById(&r, idOf(item)) != 0) return;
        writeReleaseInfoToDbPopFile(&r);
        arch.counts.numReleases++;
        EnvRecord e = {};
        for (dbgEnvGetAllForRelease(0, &e, r.id); dbgEnvGetAllForRelease(1, &e, r.id) == 0; memset(&e, 0, sizeof e)) {
            writeEnvInfoToDbPopFile(&e);
            arch.counts.numEnvironments++;
            appendUniqueIdToList(walk.userIdList, e.userId);
        }
        dbgEnvGetAllForRelease(2, &e, r.id);
        ApproverRecord a = {};
        for (dbgApproverGetForRelease(0, &a, r.id); dbgApproverGetForRelease(1, &a, r.id) == 0;
             memset(&a, 0, sizeof a)) {
            writeApproverInfoToDbPopFile(&a);
            arch.counts.numApprovers++;
            appendUniqueIdToList(walk.userIdList, a.userId);
        }
        dbgApproverGetForRelease(2, &a, r.id);
        appendUniqueIdToList(walk.compIdList, r.compId);
        appendUniqueIdToList(walk.userIdList, r.userId);
        dot();
        rc = commit();
    });
    if (rc) return rc;
    say(1333);

    stage(1528);
    eachItem(arch.levelIdList, [&](void *item) {
        if (rc) return;
        LevelRecord l = {};
        if (dbgLevelGetById(&l, idOf(item)) != 0) return;
        writeLevelInfoToDbPopFile(&l);
        arch.counts.numLevels++;
        appendUniqueIdToList(walk.userIdList, l.userId);
        InclusionRecord i = {};
        for (dbgInclusionGetAllForLevel(0, &i, l.id); dbgInclusionGetAllForLevel(1, &i, l.id) == 0;
             memset(&i, 0, sizeof i)) {
            writeInclusionInfoToDbPopFile(&i);
            arch.counts.numInclusions++;
            dot();
        }
        dbgInclusionGetAllForLevel(2, &i, l.id);
        rc = commit();
    });
    if (rc) return rc;
    say(1333);

    stage(1529);
    eachItem(arch.trackIdList, [&](void *item) {
        if (rc) return;
        TrackRecord t = {};
        if (dbgTrackGetById(&t, idOf(item)) == 0) rc = writeTrackAndRelatedInfoToDbPopFile(t);
    });
    if (rc || (rc = heldTracks()) != 0) return rc;
    say(1333);

    stage(1530);
    if ((rc = files()) != 0) return rc;
    say(1333);

    stage(1531);
    if (arch.archiving) {
        eachItem(arch.pathIdList, [&](void *item) {
            if (rc) return;
            PathRecord p = {};
            if (dbgPathGetById(&p, idOf(item)) != 0) return;
            writePathInfoToDbPopFile(&p);
            arch.counts.numPaths++;
            rc = commit();
            dot();
        });
        if (rc) return rc;
    }
    say(1333);

    stage(1532);
    eachItem(arch.sourceIdList, [&](void *item) {
        eachItem(static_cast<SourceEntry *>(item)->versions, [&](void *version) {
            VersionRecord v = {};
            if (dbgVersionGetById(&v, idOf(version)) != 0) return;
            dot();
            arch.counts.numVersions++;
            appendUniqueIdToList(walk.userIdList, v.userId);
        });
    });
    arch.counts.allVersions = dbgVersionCountAll(0);
    say(1333);

    stage(1533);
    freeChangeList();
    if ((rc = components()) != 0) return rc;
    say(1333);

    stage(1534);
    if ((rc = users()) != 0) return rc;
    if (writeGlobalTablesToDbPopFile() != 0) return 1;
    dot();
    if (arch.archiving) {
        if (finishFile(AF_DBDATA)) return 1;
        if (isDeviceArchive() && addToCpioList(arch.files[AF_DBDATA].path)) return say(1333), 1;
    }
    say(1333);
    return 0;
}

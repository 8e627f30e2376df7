// filemodify.cpp - three transactions on existing files: the modification
// of a file's component, mode and configurable values (call 96), the link
// of a file's version into another release (call 57, with fileLink, which
// the release link calls for each file), and the resolution of a base name
// into the full path names of a release (call 95).
//
// Runs in the worker.  Every refusal comes before the first write; the
// modification commits each change by itself (component, mode, values, in
// that order) and queues its notification after that commit.  A link that
// adds a row reserves its id first, which commits and so ends the row
// locks; the file, the source release and the session's tracks are then
// locked and checked again before the row is added.
#include <cstdlib>
#include <cstring>
#include <string>

#include "configfield.h"
#include "etc.h"
#include "exits.h"
#include "list.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txcomp.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"

namespace {

// The path check of a link: the source file's pending path may be neither a
// directory of a file of the target release nor lie below one (the target
// row itself aside).  Returns 0 or 1744.
int linkPathCheck(const FileRecord *file, const ReleaseRecord *toRel, int targetId, char *msgBuff) {
    PathRecord pathRow{};
    if (dbgPathGetById(&pathRow, file->nuPathId) != 0) return 0;
    // A path stored before base names were bounded may have one that the
    // target's row cannot hold.
    if (int rc = fileBaseNameCheck(pathRow.name, msgBuff); rc != 0) return rc;
    return filePathCollision(pathRow.name, toRel->id, targetId, toRel->name, msgBuff);
}

// The checks of the link target: the row of the same source in the target
// release (into target, *exists set) and the version to link (into
// version).  Returns 0 or the refusal (377, 568, 85, 380, 543/562, 601,
// 602).
int linkChecks(const char *path, const char *fromRelease, const char *toRelease, const char *sid,
               const ReleaseRecord *toRel, const FileRecord *file, const CompRecord *comp, int tracking,
               FileRecord *target, bool *exists, VersionRecord *version, char *msgBuff) {
    memset(target, 0, sizeof *target);
    *exists = dbgFileGetBySourceIdAndRelease(target, file->sourceId, toRel->id) == 0;
    const char *from = argText(fromRelease), *to = argText(toRelease);
    if (*exists) {
        if (target->dropDate[0] != '\0') return msgLoad(msgBuff, 377, path, from, to);
        if (target->nuPathId != file->nuPathId && filePathExists(file->nuPathId, toRel->id)) {
            return msgLoad(msgBuff, 568, path, from, to, to);
        }
        int rc = fileOutCheck(target->id, path, to, msgBuff);
        if (rc != 0) return rc;
        if (tracking && fileChangePending(target->id)) return msgLoad(msgBuff, 380, path, from, to);
    } else {
        memset(target, 0, sizeof *target);
        if (filePathExists(file->nuPathId, toRel->id)) return msgLoad(msgBuff, 568, path, from, to, to);
    }
    if (tracking) {
        for (const TrackListEntry &e : fileTrackList()) {
            if (fileFixCheck(e.track.id, comp->id)) {
                msgLoad(msgBuff, 543, comp->name, e.releaseName, e.kind, e.trackName);
                return msgLoad(msgBuff, 562, path, from);
            }
        }
    }
    if (given(sid)) {
        if (versionGet(file->sourceId, sid, version, msgBuff) != 0) return msgLoad(msgBuff, 601, path, from, to, sid);
    } else {
        memset(version, 0, sizeof *version);
        dbgVersionGetById(version, file->nuVersionId);
    }
    if (*exists && target->nuVersionId == version->id) return msgLoad(msgBuff, 602, path, from, to);
    return linkPathCheck(file, toRel, *exists ? target->id : 0, msgBuff);
}

// Points the existing target row at the version: the pending values under
// tracking, both values without.
void linkExisting(const FileRecord *target, const FileRecord *file, int versionId, int tracking, const char *date) {
    if (tracking) {
        dbgFileLinkExisting(target->id, date, file->type, file->baseName, file->nuPathId, versionId);
    } else {
        dbgFileLinkExistingNonBind(target->id, date, file->type, file->baseName, file->nuPathId, file->nuPathId,
                                   versionId, versionId);
    }
}

}  // namespace

// Moves a file of a release to another component, changes its file mode
// and sets its configurable values (call 96).  Returns 0 or the refusal.
int txFileModify(const char *path, const char *release, const char *component, const char *fileMode,
                 const char *fieldFlags, const char *fieldValues, char *msgBuff) {
    const char *action = "FileModify";
    status(action, argText(path), argText(release), nullptr);
    int rc = checkFlag(&fileTbl, fieldFlags, fieldValues, msgBuff);
    if (rc != 0) return rc;
    FileRecord file;
    ReleaseRecord rel;
    if ((rc = fileGetLock(path, release, &file, &rel, msgBuff)) != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if ((rc = fileOutCheck(file.id, path, release, msgBuff)) != 0) return rc;
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 545, argText(path), rel.name, comp.name);
    }
    ConfigFieldValues slots{};
    char fieldText[CONFIG_PARM_SIZE] = "";
    if (given(fieldValues) &&
        (rc = getConfigParm(&fileTbl, &slots, fieldValues, fieldText, CONFIG_MODIFY, msgBuff)) != 0) {
        return rc;
    }
    CompRecord newComp{};
    if (given(component)) {
        if ((rc = compGet(component, &newComp, msgBuff)) != 0) return rc;
        if (newComp.id == comp.id) return msgLoad(msgBuff, 907, argText(path), newComp.name);
    }
    if (given(fileMode) && !fileModeText(fileMode)) return refuseValue(fileMode, msgBuff);
    std::string oldMode = file.fmode, lastUpdate = file.lastUpdate;
    rc = txUserExit(action, USER_EXIT_CHECKED,
                    {static_cast<const char *>(fullPathName), release, comp.name, newComp.name, oldMode.c_str(),
                     fileMode, fieldText, lastUpdate.c_str()},
                    msgBuff);
    if (rc != 0) return rc;
    if (given(component)) {
        dbgFileMove(file.id, now(), newComp.id);
        if (int failed = dbCommit()) return failed;
        TxNotice().subscribers(comp.id, action).send(
            msgGet(546, argText(path), rel.name, newComp.name, effectiveUser.login));
    }
    if (given(fileMode)) {
        dbgFileUpdateMode(file.id, now(), fileMode);
        if (int failed = dbCommit()) return failed;
        TxNotice().subscribers(comp.id, action).send(msgGet(1242, argText(path), rel.name, fileMode, effectiveUser.login));
    }
    if (given(fieldValues)) {
        if ((rc = dbgUpdateConfParm(&fileTbl, &slots, "Files", file.id)) != 0) {
            if (int failed = dbRollback()) return failed;
            return msgLoad(msgBuff, rc);
        }
        if (int failed = dbCommit()) return failed;
    }
    audit(action, fullPathName, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED,
               {static_cast<const char *>(fullPathName), release, comp.name, newComp.name, oldMode.c_str(), fileMode,
                fieldText},
               msgBuff);
    return 0;
}

// Links a version of the source file into the target release; see txfile.h.
int fileLink(const char *path, const char *fromRelease, const char *toRelease, const char *version,
             const ReleaseRecord *toRel, FileRecord *file, const CompRecord *comp, ReleaseRecord *fromRel,
             int tracking, char *msgBuff) {
    static VersionRecord linked;  // its remarks make it too large for the stack
    FileRecord target;
    bool exists = false;
    // The tracks as they are now, under their row locks.
    int rc = tracking ? lockTracksCheckState(msgBuff) : 0;
    if (rc != 0) return rc;
    rc = linkChecks(path, fromRelease, toRelease, version, toRel, file, comp, tracking, &target, &exists, &linked,
                    msgBuff);
    if (rc != 0) return rc;
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", linked.SID);
    char date[DB_DATE_SIZE];
    snprintf(date, sizeof date, "%s", now());
    int targetId = target.id;
    if (exists) {
        linkExisting(&target, file, linked.id, tracking, date);
    } else {
        dbLock(TBL_SEQUENCE);
        int id = getNextId("general", 1);
        if (id < 0) return msgLoad(msgBuff, 857);
        if (int failed = dbCommit()) return failed;
        // The commit ended the row locks: lock and check again.  A row of the
        // same source that another session linked meanwhile is linked onto,
        // never doubled (the schema's unique key on source and release).
        if (tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return rc;
        if ((rc = fileGetLock(path, fromRelease, file, fromRel, msgBuff)) != 0) return rc;
        if ((rc = linkChecks(path, fromRelease, toRelease, version, toRel, file, comp, tracking, &target, &exists,
                             &linked, msgBuff)) != 0) {
            return rc;
        }
        if (exists) {
            linkExisting(&target, file, linked.id, tracking, date);
            targetId = target.id;
        } else {
            char trackText[TRACK_LIST_STRING_SIZE];
            getTrackListString(trackText);
            rc = txUserExit("FileLink", USER_EXIT_CHECKED,
                            {static_cast<const char *>(fullPathName), fromRelease, toRelease,
                             static_cast<const char *>(nuVersionSID), comp->name, static_cast<const char *>(trackText)},
                            msgBuff);
            if (rc != 0) return rc;
            FileRecord row{};
            row.id = id;
            row.compId = file->compId;
            row.sourceId = file->sourceId;
            row.pathId = row.nuPathId = file->nuPathId;
            row.releaseId = toRel->id;
            row.nuVersionId = linked.id;
            row.versionId = tracking ? 0 : linked.id;
            snprintf(row.nuAddDate, sizeof row.nuAddDate, "%s", date);
            snprintf(row.lastUpdate, sizeof row.lastUpdate, "%s", date);
            if (!tracking) snprintf(row.addDate, sizeof row.addDate, "%s", date);
            memcpy(row.baseName, file->baseName, sizeof row.baseName);
            memcpy(row.type, file->type, sizeof row.type);
            memcpy(row.fmode, file->fmode, sizeof row.fmode);
            dbgFileAdd(&row);
            targetId = row.id;
        }
    }
    if (tracking) {
        fileAddChangeRecords(file->nuPathId, targetId, linked.id, "link");
        for (const TrackListEntry &e : fileTrackList()) {
            fileFixUpdate(toRel, e.track.id, comp->id, comp->userId, date);
        }
    }
    return 0;
}

// Makes a version of a file available in a second release (call 57).
// Returns 0 or the refusal.
int txFileLink(const char *path, const char *release, const char *targetRelease, const char *version,
               int trackCount, char *msgBuff) {
    const char *action = "FileLink";
    status(action, argText(path), argText(release), argText(targetRelease), nullptr);
    if (strcmp(argText(release), argText(targetRelease)) == 0) {
        return msgLoad(msgBuff, 1282, argText(path), argText(release), argText(targetRelease));
    }
    FileRecord file;
    ReleaseRecord fromRel, toRel;
    int rc = fileGetLock(path, release, &file, &fromRel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = releaseGet(targetRelease, &toRel, msgBuff)) != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 351, argText(path), toRel.name, comp.name);
    }
    int tracking = 0;
    if ((rc = fileBindCheck(trackCount, &toRel, &tracking, msgBuff)) != 0) return rc;
    rc = fileLink(argText(path), release, targetRelease, version, &toRel, &file, &comp, &fromRel, tracking, msgBuff);
    if (rc != 0) return rc;
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(comp.id, action).send(
        msgGet(192, argText(path), fromRel.name, toRel.name, effectiveUser.login));
    audit(action, fullPathName, argText(release), argText(targetRelease), nuVersionSID, nullptr);
    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    txUserExit(action, USER_EXIT_COMMITTED,
               {static_cast<const char *>(fullPathName), release, targetRelease,
                static_cast<const char *>(nuVersionSID), comp.name, static_cast<const char *>(trackText)},
               msgBuff);
    return 0;
}

// Lists the full path names that a base name stands for in a release, one
// a line, under a heading unless quiet (call 95).  Returns 0, 475, 476 or
// 962.
int txFileResolve(const char *baseName, const char *release, int quiet, char *msgBuff) {
    status("FileResolve", argText(baseName), argText(release), nullptr);
    msgBuff[0] = '\0';
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    List *rows = listNew();
    dbgFilesGetByBaseName(rows, argText(baseName), rel.id);
    listRewind(rows);
    void *item = listGet(rows);
    if (item == nullptr) {
        listFree(rows, free);
        return msgLoad(msgBuff, 962, argText(baseName), rel.name);
    }
    if (!quiet) msgLoad(msgBuff, 499, argText(baseName), rel.name);
    for (; item != nullptr; item = listGet(rows)) {
        PathRecord pathRow{};
        dbgPathGetById(&pathRow, static_cast<FileRecord *>(item)->nuPathId);
        msgLoad(msgBuff, 639, pathRow.name);
    }
    listFree(rows, free);
    if (int failed = dbCommit()) return failed;
    audit("FileResolve", argText(baseName), argText(release), nullptr);
    return 0;
}

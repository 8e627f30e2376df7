// checkin.cpp - the check-in of a checked-out file (call 52, action
// "FileCheckIn"): a new VERSIONS row with the SID that the check-out
// reserved, the file (and under tracking its common files in the releases
// of the named tracks) pointed at it with a "delta" change row per track,
// the delta in the archive under the check-out lock, and the check-out row
// removed.
//
// Runs in the worker.  The checks run twice: before the id reservation
// (which commits) and again under fresh locks after it.  From the archive
// step on every failure rolls the database back and puts the archive back
// at the check-out state (the delta removed, the edit lock taken again).
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "vc.h"

namespace {

// Removes the session's upload directory when it is still there (the
// version-control layer may have removed it), else forgets it.
void removeUploadDir() {
    const char *dir = vcSession.getTmpDirName();
    if (dir[0] != '\0' && dirExists(dir)) {
        vcSession.removeTmpDir();
    } else {
        vcSession.clearTmpDirName();
    }
}

// The records of one check-in.
struct CheckIn {
    FileRecord file;
    ReleaseRecord rel;
    FilesOutRecord out;
    std::vector<FileRecord> common;
    int tracking = 0;
};

// Finds and locks the file, its check-out row, the tracking check and the
// common files (steps that run before and after the id reservation).
int findAndCheck(const char *path, const char *release, int force, int trackCount, CheckIn &c, char *msgBuff) {
    int rc = fileGetLock(path, release, &c.file, &c.rel, msgBuff);
    if (rc != 0) return rc;
    if (filesOutGet(c.file.id, &c.out) != 0) return msgLoad(msgBuff, 337, path, c.rel.name);
    if ((rc = fileBindCheck(trackCount, &c.rel, &c.tracking, msgBuff)) != 0) {
        return c.tracking ? msgLoad(msgBuff, 334, path, c.rel.name) : rc;
    }
    c.common.clear();
    if (c.tracking) {
        c.common = fileGetCommon(&c.file, 0);
        if (fileBindingCheck(&c.file, c.common, force, COMMON_CHECKIN, msgBuff) != 0) {
            return msgLoad(msgBuff, 334, path, c.rel.name);
        }
    }
    return 0;
}

// The authority and common check-out checks of the common files in the
// releases of the session's tracks; the last matched component's name into
// compName and the other releases into releases when they are given.
int commonChecks(const char *path, const char *release, CheckIn &c, std::string *compName, std::string *releases,
                 char *msgBuff) {
    for (const TrackListEntry &e : fileTrackList()) {
        for (const FileRecord &f : c.common) {
            if (f.releaseId != e.track.releaseId) continue;
            CompRecord comp{};
            dbgCompGetById(&comp, f.compId);
            ReleaseRecord rel{};
            dbgReleaseGetById(&rel, f.releaseId);
            if (compName) *compName = comp.name;
            if (c.out.userId != effectiveUser.id && fileAccess(comp.userId, comp.id, "FileCheckIn", msgBuff) != 0) {
                return msgLoad(msgBuff, 333, path, rel.name, comp.name);
            }
            FilesOutRecord other;
            if (f.id != c.file.id && filesOutGet(f.id, &other) == 0) {
                UserRecord holder{};
                dbgUserGetById(&holder, other.userId);
                return msgLoad(msgBuff, 85, path, rel.name, holder.login);
            }
            if (releases && strcmp(rel.name, argText(release)) != 0) {
                if (!releases->empty()) *releases += ' ';
                *releases += rel.name;
            }
        }
    }
    return 0;
}

// Points the common files in the releases of the session's tracks at the
// new version, with a "delta" change row per track and active fix records.
void putBindingUpdate(const std::vector<FileRecord> &common, int versionId, const char *date) {
    for (const TrackListEntry &e : fileTrackList()) {
        ReleaseRecord rel{};
        dbgReleaseGetByName(&rel, e.releaseName);
        for (const FileRecord &f : common) {
            if (f.releaseId != rel.id) continue;
            changeAdd(f.nuPathId, e.track.id, f.id, versionId, "delta");
            dbgFileUpdateVersion(f.id, date, versionId);
            CompRecord comp{};
            dbgCompGetById(&comp, f.compId);
            fileFixUpdate(&rel, e.track.id, comp.id, comp.userId, date);
        }
    }
}

// Takes the edit lock again at the version the check-out started from (the
// file's pending version before the check-in), after the new delta was
// removed; its texts go to scratch.
void relock(int type, const FileRecord &file, char *scratch) {
    static VersionRecord previous;  // its remarks make it too large for the stack
    memset(&previous, 0, sizeof previous);
    dbgVersionGetById(&previous, file.nuVersionId);
    char sid[VC_SID_SIZE] = "";
    vcGetEdit(type, file.sourceId, previous.SID, "/dev/null", sid, 1, scratch);
}

}  // namespace

// Checks in a new version of a checked-out file.
int txFileCheckIn(const char *path, const char *upload, const char *release, int force, const char *remarks,
                  const char *olderRemarks, int trackCount, int common, int special, char *msgBuff) {
    const char *action = "FileCheckIn";
    status(action, argText(path), argText(release), nullptr);
    fileKeepRecover();
    CheckIn c;
    int rc = findAndCheck(path, release, force, trackCount, c, msgBuff);
    if (rc != 0) return rc;
    if (!c.tracking && force) return msgLoad(msgBuff, 911, "-force", c.rel.name);
    if (!c.tracking && common) return msgLoad(msgBuff, 911, "-common", c.rel.name);
    if ((rc = checkTextCharacters(remarks, true, msgBuff)) != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, c.file.compId);
    std::string compName = comp.name, releases;
    if (!c.tracking) {
        if (c.out.userId != effectiveUser.id && fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
            return msgLoad(msgBuff, 333, path, c.rel.name, comp.name);
        }
    } else if ((rc = commonChecks(path, release, c, &compName, &releases, msgBuff)) != 0) {
        return rc;
    }
    char date[DB_DATE_SIZE];
    snprintf(date, sizeof date, "%s", now());
    std::string forceText = std::to_string(force);
    std::string remarksText = given(remarks) ? remarks : given(olderRemarks) ? olderRemarks : "";
    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    std::string fullPath = fullPathName, typeWord = c.file.type;
    auto exitArgs = {fullPath.c_str(), upload, release, typeWord.c_str(), compName.c_str(), forceText.c_str(),
                     remarksText.c_str(), static_cast<const char *>(trackText), releases.c_str()};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;

    dbLock(TBL_SEQUENCE);
    int versionId = getNextId("general", 1);
    if (versionId < 0) return msgLoad(msgBuff, 857);
    if (int failed = dbCommit()) return failed;
    // The archive's lock first, without the database's: a check-in waiting
    // for its archive holds up no other writer.  The archive stays undoable
    // until the commit (every return before it puts it back).
    FileKeepGuard keep(msgBuff);
    if ((rc = vcKeepBegin(fileTypeGet(&c.file), c.file.sourceId, versionId, 1, -1, msgBuff)) != 0)
        return rc == 1 ? msgLoad(msgBuff, 78, path) : rc;
    if (c.tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return rc;
    if ((rc = findAndCheck(path, release, force, trackCount, c, msgBuff)) != 0) return rc;
    if (c.tracking && (rc = commonChecks(path, release, c, nullptr, nullptr, msgBuff)) != 0) return rc;

    static VersionRecord version;
    memset(&version, 0, sizeof version);
    version.id = versionId;
    version.previousId = c.file.nuVersionId;
    version.sourceId = c.file.sourceId;
    version.userId = effectiveUser.id;
    snprintf(version.remarks, sizeof version.remarks, "%s", remarksText.c_str());
    snprintf(version.changeDate, sizeof version.changeDate, "%s", date);
    snprintf(version.SID, sizeof version.SID, "%s", c.out.newSID);
    off_t size = 0;
    if (getFileSize(argText(upload), &size) != 0) return msgLoad(msgBuff, 952);
    version.verSize = static_cast<int>(size);
    dbgVersionAdd(&version);
    if (c.tracking) {
        putBindingUpdate(c.common, versionId, date);
    } else {
        dbgFileUpdateVersionNonBind(c.file.id, date, versionId, versionId);
    }

    int type = fileTypeGet(&c.file);
    if (vcPut(type, c.file.sourceId, c.out.newSID, argText(upload), msgBuff) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, 78, path);
    }
    static char scratch[MSG_BUFF_SIZE];
    scratch[0] = '\0';
    char *kindText = nullptr;
    VcKind kind = vcKind(&kindText);
    std::string kindWord = kindText ? kindText : "";
    free(kindText);
    if (vcLockIsThere(type, c.file.sourceId, c.out.newSID, kindWord.c_str(), scratch) != 0) {
        if (int failed = dbRollback()) return failed;
        vcUnPut(type, c.file.sourceId, c.out.newSID, scratch);
        if (kind == VC_KIND_SCCS) relock(type, c.file, scratch);
        return msgLoad(msgBuff, 959, kindWord.c_str(), path);
    }
    filesOutDrop(c.file.id);
    FilesOutRecord still;
    if (filesOutGet(c.file.id, &still) == 0) {
        if (int failed = dbRollback()) return failed;
        vcUnPut(type, c.file.sourceId, c.out.newSID, scratch);
        relock(type, c.file, scratch);
        return msgLoad(msgBuff, 961, path);
    }
    if (special && strcmp(c.file.type, "text") == 0) typeWord = "special";
    if (special && strcmp(c.file.type, "long") == 0) typeWord = "longSp";
    if (typeWord != c.file.type) dbgFileUpdateType(c.file.id, typeWord.c_str());
    if (strcmp(c.file.type, "binary") == 0 && kind == VC_KIND_SCCS && isVerbose()) msgLoad(msgBuff, 870, path);
    if ((rc = fileKeepCommit(msgBuff)) != 0) return rc;
    keep.end();
    removeUploadDir();
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", c.out.newSID);

    TxNotice()
        .subscribers(c.file.compId, action)
        .user(c.out.userId)
        .send(msgGet(193, path, c.rel.name, effectiveUser.login));
    audit(action, fullPath.c_str(), argText(release), nuVersionSID, nullptr);
    auto doneArgs = {fullPath.c_str(), upload, release, typeWord.c_str(), compName.c_str(),
                     static_cast<const char *>(nuVersionSID), forceText.c_str(), remarksText.c_str(),
                     static_cast<const char *>(trackText), releases.c_str()};
    txUserExit(action, USER_EXIT_COMMITTED, doneArgs, msgBuff);
    return 0;
}

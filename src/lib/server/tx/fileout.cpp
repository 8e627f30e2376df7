// fileout.cpp - check-out and lock of a file (call 51, actions
// "FileCheckOut" and "FileLock") and its unlock (call 55, "FileUnlock").
//
// Runs in the worker inside the request's database transaction, with the
// FILES row locked from the lookup on; the version-control commands run
// (as waited-for children) while the lock is held.  The request stub rolls
// back a failed check-out.  The archive's edit locks are kept before they
// change (vcKeepBeginOut) until the commit: every return before it puts
// them back as they were, and a worker that dies in between leaves a record
// that the next use of the archive settles by the file's check-out row
// (there with the new SID: the check-out was committed; gone: the unlock
// was).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txaccess.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "vc.h"

// True when some check-out row of a file of the source (any release: common
// files share their source) reserved newSid.
static bool checkOutReserved(long sourceId, const char *newSid) {
    static VersionRecord version;  // its remarks make it too large for the stack
    FilesOutRecord out{};
    bool found = false;
    dbgFilesoutGetAll(0, &out);
    while (!found && dbgFilesoutGetAll(1, &out) == 0) {
        memset(&version, 0, sizeof version);
        found = strcmp(out.newSID, newSid) == 0 && dbgVersionGetById(&version, out.versionId) == 0 &&
                version.sourceId == sourceId;
    }
    dbgFilesoutGetAll(2, &out);
    return found;
}

// True when the SCCS archive of the source holds an edit lock (an entry of
// its "p." file) that no check-out row knows of.  Such a lock is a leftover
// that no check-in would ever end: taking a second one beside it would start
// a branch.  The locks of forced check-outs of common files have their rows.
static bool archiveLocked(int type, long sourceId) {
    char path[VC_PATH_SIZE];
    const VcFileTypeInfo &info = vcFileTypes[type];
    if (info.archiveFile) {
        vcTextOrPvcsBinaryPath(type, sourceId, nullptr, path);
    } else if (info.binaryDir) {
        vcSccsBinaryPath(sourceId, "", nullptr, path, nullptr);
    } else {
        return false;
    }
    std::string p = path;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos || p.compare(slash + 1, 2, "s.") != 0) return false;
    p[slash + 1] = 'p';
    FILE *f = fopen(p.c_str(), "r");
    if (f == nullptr) return false;
    // Each entry: old SID, new SID, user, date, time.
    char line[512];
    bool unknown = false;
    while (!unknown && fgets(line, sizeof line, f) != nullptr) {
        char oldSid[VC_SID_SIZE], newSid[VC_SID_SIZE];
        unknown = sscanf(line, "%47s %47s", oldSid, newSid) != 2 || !checkOutReserved(sourceId, newSid);
    }
    fclose(f);
    return unknown;
}

// The archive a check-out or unlock found held by another process.
static struct {
    int type;
    long sourceId;
} busyArchive;

// Keeps the edit locks of the file's archive for the change to come, taken
// at once or not at all (VC_KEEP_BUSY: with the database's lock held, an
// archive's lock is never waited for).  Returns 0, VC_KEEP_BUSY, the keep's
// own message (1740, 1759, 1761), or failed (appended) for any other
// failure.
static int keepLocks(int type, const FileRecord &file, const char *sid, int present, int failed,
                     const char *path, char *msgBuff) {
    busyArchive = {type, file.sourceId};
    int rc = vcKeepBeginOut(type, file.sourceId, file.id, sid, present, 0, msgBuff);
    return rc == 1 ? msgLoad(msgBuff, failed, path) : rc;
}

// Runs once (a check-out or an unlock that returned VC_KEEP_BUSY rolled back
// its transaction): waits for the busy archive's lock without the
// database's, and runs again holding it.  Returns once's result; a second
// VC_KEEP_BUSY becomes busy().
template <typename Once, typename Busy>
static int withArchive(Once once, Busy busy, char *msgBuff) {
    int rc = once();
    if (rc != VC_KEEP_BUSY) return rc;
    if (int failed = dbRollback()) return failed;
    if ((rc = vcHoldArchive(busyArchive.type, busyArchive.sourceId, -1, msgBuff)) != 0) return rc;
    rc = once();
    vcReleaseArchive();
    if (rc == VC_KEEP_BUSY) {
        if (int failed = dbRollback()) return failed;
        rc = busy();
    }
    return rc;
}

// One run of the check-out (VC_KEEP_BUSY when the archive is busy).
static int checkOutOnce(const char *path, const char *fileName, const char *release, int force, int lockOnly,
                        char *fileMode, char *msgBuff) {
    const char *action = lockOnly ? "FileLock" : "FileCheckOut";
    FileRecord file;
    ReleaseRecord rel;
    int rc = fileGetLock(path, release, &file, &rel, msgBuff);
    if (rc != 0) return rc;
    snprintf(fileMode, FILE_MODE_SIZE, "%.4s", file.fmode);
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, lockOnly ? 881 : 339, path, rel.name, comp.name);
    }
    if (fileOutCheck(file.id, path, release, msgBuff) != 0) return 4971;
    if (dbgFilesoutGetByVersion(file.nuVersionId)) {
        if (!force) return msgLoad(msgBuff, 544, path, rel.name);
        if (!actingSuperUser() && comp.userId != effectiveUser.id &&
            !accessFind(comp.id, effectiveUser.id, lockOnly ? "FileLockForce" : "FileForceOut")) {
            return msgLoad(msgBuff, lockOnly ? 883 : 604, path, rel.name);
        }
    } else if (force) {
        return msgLoad(msgBuff, 895, path, rel.name);
    }
    static VersionRecord versionRow;  // its remarks make it too large for the stack
    VersionRecord *version = &versionRow;
    memset(version, 0, sizeof *version);
    dbgVersionGetById(version, file.nuVersionId);
    char *kindText = nullptr;
    VcKind kind = vcKind(&kindText);
    std::string kindWord = kindText ? kindText : "";
    free(kindText);
    if (kind == VC_KIND_PVCS && strlen(version->SID) == 47) return msgLoad(msgBuff, 919, path, rel.name);

    int type = fileTypeGet(&file);
    // The check-out row of the file with the new SID, once committed, says
    // that the edit lock stays.
    FileKeepGuard keep(msgBuff);
    if ((rc = keepLocks(type, file, "", 1, 77, path, msgBuff)) != 0) return rc;
    if (kind == VC_KIND_SCCS && archiveLocked(type, file.sourceId)) {
        error(msgGet(77, path));
        return msgLoad(msgBuff, 77, path);
    }
    char newSid[VC_SID_SIZE] = "";
    const char *outFile = lockOnly ? "" : argText(fileName);
    if (vcGetEdit(type, file.sourceId, version->SID, outFile, newSid, lockOnly, msgBuff) != 0) {
        return msgLoad(msgBuff, 77, path);
    }
    static char scratch[MSG_BUFF_SIZE];
    scratch[0] = '\0';
    if (kind == VC_KIND_SCCS) {
        if (vcLockIsThere(type, file.sourceId, newSid, kindWord.c_str(), scratch) == 0) {
            return msgLoad(msgBuff, 958, kindWord.c_str(), path);
        }
        char again[VC_SID_SIZE] = "";
        if (vcGetEdit(type, file.sourceId, version->SID, "/dev/null", again, 1, scratch) != 0) {
            return msgLoad(msgBuff, 77, path);
        }
    } else if (vcLockIsThere(type, file.sourceId, newSid, kindWord.c_str(), msgBuff) == 0) {
        return msgLoad(msgBuff, 958, kindWord.c_str(), path);
    }
    if (!lockOnly && strcmp(file.type, "binary") == 0 && kind == VC_KIND_SCCS && isVerbose()) {
        msgLoad(msgBuff, 870, path);
    }
    if ((rc = vcKeepNoteSid(newSid, msgBuff)) != 0) return rc;
    filesOutAdd(file.id, file.nuVersionId, newSid);
    FilesOutRecord out;
    if (filesOutGet(file.id, &out) != 0) return msgLoad(msgBuff, 960, path);  // the lock goes with the keep
    if (!force && isVerbose()) {
        FileViewRecord view{};
        dbgFileviewGetOtherCommonSequentially(0, &view, file.nuVersionId, file.id);
        while (dbgFileviewGetOtherCommonSequentially(1, &view, file.nuVersionId, file.id) == 0) {
            msgLoad(msgBuff, 597, view.releaseName);
        }
    }
    std::string forceText = std::to_string(force);
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", version->SID);
    std::string fullPath = fullPathName;
    const char *pathText = fullPath.c_str();
    std::initializer_list<const char *> lockArgs = {pathText, release, forceText.c_str(), file.type, comp.name,
                                                    version->SID};
    std::initializer_list<const char *> outArgs = {pathText, outFile, release, file.type, comp.name,
                                                   version->SID, forceText.c_str()};
    // A refusal puts the edit locks back: the archive keeps no lock that
    // the database does not know of.
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, lockOnly ? lockArgs : outArgs, msgBuff)) != 0) return rc;
    if ((rc = fileKeepCommit(msgBuff)) != 0) return rc;
    keep.end();
    TxNotice().subscribers(comp.id, action).send(msgGet(lockOnly ? 884 : 338, path, rel.name, effectiveUser.login));
    audit(action, pathText, argText(release), version->SID, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, lockOnly ? lockArgs : outArgs, msgBuff);
    filePathMarker(&file, msgBuff);
    return 0;
}

// Checks out (lockOnly 0) or locks (lockOnly 1) a file of a release.
int txFileCheckOut(const char *path, const char *fileName, const char *release, int force, int lockOnly,
                   char *fileMode, char *msgBuff) {
    status(lockOnly ? "FileLock" : "FileCheckOut", argText(path), argText(release), nullptr);
    fileKeepRecover();
    return withArchive([&] { return checkOutOnce(path, fileName, release, force, lockOnly, fileMode, msgBuff); },
                       [&] { return msgLoad(msgBuff, 77, path); }, msgBuff);
}

// One run of the unlock (VC_KEEP_BUSY when the archive is busy).
static int unlockOnce(const char *path, const char *release, char *msgBuff) {
    const char *action = "FileUnlock";
    FileRecord file;
    ReleaseRecord rel;
    int rc = fileGetLock(path, release, &file, &rel, msgBuff);
    if (rc != 0) return rc;
    FilesOutRecord out;
    if (filesOutGet(file.id, &out) != 0) return msgLoad(msgBuff, 337, path, rel.name);
    // The check-out row gone, once committed, says that the lock is gone.
    FileKeepGuard keep(msgBuff);
    if ((rc = keepLocks(fileTypeGet(&file), file, out.newSID, 0, 79, path, msgBuff)) != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if (out.userId != effectiveUser.id && fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 335, path, rel.name, comp.name);
    }
    std::string fullPath = fullPathName;
    auto exitArgs = {fullPath.c_str(), release, static_cast<const char *>(comp.name)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    filesOutDrop(file.id);
    if (vcUnGet(fileTypeGet(&file), file.sourceId, out.newSID, msgBuff) != 0) {
        if (int failed = dbRollback()) return failed;
        return msgLoad(msgBuff, 79, path);
    }
    if ((rc = fileKeepCommit(msgBuff)) != 0) return rc;
    keep.end();
    TxNotice().subscribers(comp.id, action).user(out.userId).send(msgGet(194, path, rel.name, effectiveUser.login));
    audit(action, fullPath.c_str(), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    filePathMarker(&file, msgBuff);
    return 0;
}

// Ends a check-out without a new version.
int txFileUnlock(const char *path, const char *release, char *msgBuff) {
    status("FileUnlock", argText(path), argText(release), nullptr);
    fileKeepRecover();
    return withArchive([&] { return unlockOnce(path, release, msgBuff); },
                       [&] { return msgLoad(msgBuff, 79, path); }, msgBuff);
}

// filedelete.cpp - the transactions that change a file's existence or name
// in a release: delete (call 48), re-create (call 53) and rename (call 58),
// which share one frame, and destroy (call 79), which removes the file's
// row for good.
//
// Runs in the worker.  Under tracking the three write the pending columns
// of every common file in the releases of the session's tracks, one change
// row per file and track, and make the tracks' fix records active; without
// tracking they write the named file's committed and pending columns at
// once.  None of the four touches the archive or the versions.  Every check
// comes before the first write, except that a rename to a new path name
// adds its PATH row after an id reservation (which commits) and then locks
// and checks again.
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

namespace {

enum Op { OP_DELETE, OP_RECREATE, OP_RENAME };

// What sets the three apart: the action, the transaction's failure
// message, the common-file operation, the authority refusal and the notice.
constexpr struct {
    const char *action;
    int failure;
    CommonFileAction common;
    int refused;
    int notice;
} ops[] = {
    {"FileDelete", 349, COMMON_DELETE, 348, 350},
    {"FileRecreate", 346, COMMON_RECREATE, 345, 347},
    {"FileRename", 343, COMMON_RENAME, 341, 344},
};

// One call of the shared frame.
struct Change {
    Op op;
    const char *path;
    const char *release;
    const char *newPath;  // rename only
    int force, common;
    FileRecord file;
    ReleaseRecord rel;
    std::vector<FileRecord> commons;
    int tracking = 0;
    PathRecord newPathRow{};  // rename: the PATH row of the new name, id 0 while it has none
    CompRecord lastComp{};    // the component of the last file checked
};

// True when the file is deleted, committed or pending.
bool deleted(const FileRecord &f) { return f.dropDate[0] != '\0' || f.nuDropDate[0] != '\0'; }

// The path check of a file coming back: its path may not have become a
// directory of another file, nor lie below one.  Returns 0 or 1744.
int recreatePathCheck(const FileRecord &f, const ReleaseRecord &rel, char *msgBuff) {
    PathRecord pathRow{};
    if (dbgPathGetById(&pathRow, f.nuPathId) != 0) return 0;
    return filePathCollision(pathRow.name, rel.id, f.id, rel.name, msgBuff);
}

// The checks of one file (a matched common file under tracking, else the
// named file) in its release.  Returns 0 or the refusal.
int fileChecks(Change &c, const FileRecord &f, const ReleaseRecord &rel, const TrackListEntry *entry,
               char *msgBuff) {
    const char *path = argText(c.path);
    CompRecord comp{};
    dbgCompGetById(&comp, f.compId);
    c.lastComp = comp;
    int rc;
    switch (c.op) {
        case OP_DELETE:
            if (entry && deleted(f)) return msgLoad(msgBuff, 81, path);
            if (fileAccess(comp.userId, comp.id, "FileDelete", msgBuff) != 0) {
                return msgLoad(msgBuff, 348, path, rel.name, comp.name);
            }
            if ((rc = fileOutCheck(f.id, path, rel.name, msgBuff)) != 0) return rc;
            if (entry && fileChangePending(f.id)) return msgLoad(msgBuff, 381, path, rel.name);
            break;
        case OP_RECREATE:
            if (f.dropDate[0] == '\0') return msgLoad(msgBuff, 83, path, rel.name);
            if (fileAccess(comp.userId, comp.id, "FileRecreate", msgBuff) != 0) {
                return msgLoad(msgBuff, 345, path, rel.name, comp.name);
            }
            if ((rc = recreatePathCheck(f, rel, msgBuff)) != 0) return rc;
            break;
        case OP_RENAME:
            if ((rc = fileOutCheck(f.id, path, rel.name, msgBuff)) != 0) return rc;
            if (fileAccess(comp.userId, comp.id, "FileRename", msgBuff) != 0) {
                return msgLoad(msgBuff, 341, path, rel.name, comp.name);
            }
            if (entry && fileStatusChangePending(f.id)) return msgLoad(msgBuff, 382, path, rel.name);
            if (c.newPathRow.id != 0 && dbgFileExistsForPath(rel.id, c.newPathRow.id, c.newPathRow.id)) {
                return msgLoad(msgBuff, 342, argText(c.newPath), rel.name);
            }
            if ((rc = filePathCollision(argText(c.newPath), rel.id, f.id, rel.name, msgBuff)) != 0) return rc;
            break;
    }
    if (entry && fileFixCheck(entry->track.id, comp.id)) {
        msgLoad(msgBuff, 543, comp.name, entry->releaseName, entry->kind, entry->trackName);
        return msgLoad(msgBuff, 562, path, rel.name);
    }
    return 0;
}

// Calls each(file, release, entry) for every common file in the release of
// each session track, in list order; stops at the first non-zero result.
template <typename Each>
int eachMatched(Change &c, Each each) {
    for (const TrackListEntry &e : fileTrackList()) {
        ReleaseRecord rel{};
        dbgReleaseGetById(&rel, e.track.releaseId);
        for (const FileRecord &f : c.commons) {
            if (f.releaseId != rel.id) continue;
            int rc = each(f, rel, e);
            if (rc != 0) return rc;
        }
    }
    return 0;
}

// The checks of every file the call acts on.
int allChecks(Change &c, char *msgBuff) {
    if (!c.tracking) return fileChecks(c, c.file, c.rel, nullptr, msgBuff);
    return eachMatched(c, [&](const FileRecord &f, const ReleaseRecord &rel, const TrackListEntry &e) {
        return fileChecks(c, f, rel, &e, msgBuff);
    });
}

// Writes the change into one file under tracking, with its change row and
// the track's fix record.
void writePending(Change &c, const FileRecord &f, const ReleaseRecord &rel, const TrackListEntry &e,
                  const char *date) {
    switch (c.op) {
        case OP_DELETE:
            dbgFileDrop(f.id, date, date);
            changeAdd(f.nuPathId, e.track.id, f.id, f.nuVersionId, "delete");
            break;
        case OP_RECREATE:
            dbgFileRecreate(f.id, date, date);
            changeAdd(f.nuPathId, e.track.id, f.id, f.nuVersionId, "recreate");
            break;
        case OP_RENAME:
            dbgFileRename(f.id, date, basePath(c.newPathRow.name), c.newPathRow.id);
            changeAdd(c.newPathRow.id, e.track.id, f.id, f.nuVersionId, "rename");
            break;
    }
    CompRecord comp{};
    dbgCompGetById(&comp, f.compId);
    c.lastComp = comp;
    fileFixUpdate(&rel, e.track.id, comp.id, comp.userId, date);
}

// Writes the change into the named file of a release without tracking.
void writeBoth(Change &c, const char *date) {
    switch (c.op) {
        case OP_DELETE:
            dbgFileDropNonBind(c.file.id, date, date, date);
            break;
        case OP_RECREATE:
            dbgFileRecreateNonBind(c.file.id, date, date, date);
            break;
        case OP_RENAME:
            dbgFileRenameNonBind(c.file.id, date, basePath(c.newPathRow.name), c.newPathRow.id, c.newPathRow.id);
            break;
    }
}

// Adds the PATH row of the new name with a reserved id, which commits; then
// locks the tracks and the file again and repeats the checks that the
// commit let go.  Returns 0 or the refusal.
int addNewPath(Change &c, char *msgBuff) {
    dbLock(TBL_SEQUENCE);
    int id = getNextId("general", 1);
    if (id < 0) return msgLoad(msgBuff, 857);
    if (int failed = dbCommit()) return failed;
    // Another request may have added the same name meanwhile.
    if (dbgPathGetByName(&c.newPathRow, argText(c.newPath)) != 0) {
        memset(&c.newPathRow, 0, sizeof c.newPathRow);
        c.newPathRow.id = id;
        snprintf(c.newPathRow.name, sizeof c.newPathRow.name, "%s", argText(c.newPath));
        dbgPathAdd(&c.newPathRow);
    }
    int rc;
    if (c.tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return rc;
    if ((rc = fileFindLock(c.path, c.release, c.rel.id, &c.file, msgBuff)) != 0) return rc;
    // Every check again, the path rules among them, with or without
    // tracking: a file may have come at the new path or below it meanwhile.
    return allChecks(c, msgBuff);
}

// The user exit arguments of the operation.
std::vector<std::string> exitArgs(const Change &c, const char *trackText) {
    std::string force = std::to_string(c.force), common = std::to_string(c.common);
    switch (c.op) {
        case OP_DELETE:
            return {fullPathName, argText(c.release), force, common, c.lastComp.name, trackText};
        case OP_RECREATE:
            return {fullPathName, argText(c.release), force, trackText, common, c.lastComp.name, c.file.dropDate};
        case OP_RENAME:
            break;
    }
    return {fullPathName, argText(c.release), argText(c.newPath), force, trackText, common, c.lastComp.name};
}

// Runs a user exit with the strings as its arguments.
int runExit(const char *action, int slot, const std::vector<std::string> &args, char *msgBuff) {
    const char *a[8] = {};
    for (size_t i = 0; i < args.size() && i < 8; i++) a[i] = args[i].c_str();
    return txUserExit(action, slot, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]}, msgBuff);
}

// The start of the shared frame of delete, re-create and rename: the
// status line, the release and the locked file, and the rename's checks of
// the new name itself.  Returns 0 or the refusal.
int changeFile(Change &c, char *msgBuff) {
    const auto &op = ops[c.op];
    const char *path = argText(c.path), *release = argText(c.release);
    if (c.op == OP_RENAME) status(op.action, path, argText(c.newPath), release, nullptr);
    else status(op.action, path, release, nullptr);
    int rc = releaseGet(c.release, &c.rel, msgBuff);
    if (rc != 0) return rc;
    rc = c.op == OP_DELETE ? fileGetLock(c.path, c.release, &c.file, &c.rel, msgBuff)
                           : fileFindLock(c.path, c.release, c.rel.id, &c.file, msgBuff);
    if (rc != 0) return rc;
    if (c.op == OP_RENAME) {
        const char *np = argText(c.newPath);
        if (np[0] == '\0' || np[0] == ' ' || strcmp(np, ".") == 0) return msgLoad(msgBuff, 1499);
        if ((rc = fileNewPathCheck(np, msgBuff)) != 0) return rc;
        if (deleted(c.file)) return msgLoad(msgBuff, 81, path);
    }
    return 0;
}

// The rest of the frame after the lookups: see changeFile.
int changeFileRest(Change &c, int trackCount, char *msgBuff) {
    const auto &op = ops[c.op];
    const char *path = argText(c.path), *release = argText(c.release);
    int rc;
    if ((rc = fileBindCheck(trackCount, &c.rel, &c.tracking, msgBuff)) != 0) {
        return c.tracking ? msgLoad(msgBuff, op.failure, path, c.rel.name) : rc;
    }
    // The tracks as they are now, under their row locks.
    if (c.tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return rc;
    if (!c.tracking && c.force) return msgLoad(msgBuff, 911, "-force", c.rel.name);
    if (!c.tracking && c.common) return msgLoad(msgBuff, 911, "-common", c.rel.name);
    if (c.tracking) {
        c.commons = fileGetCommon(&c.file, 1);
        if (fileBindingCheck(&c.file, c.commons, c.force, op.common, msgBuff) != 0) {
            return msgLoad(msgBuff, op.failure, path, c.rel.name);
        }
    }
    if (c.op == OP_RENAME) {
        if (dbgPathGetByName(&c.newPathRow, argText(c.newPath)) != 0) memset(&c.newPathRow, 0, sizeof c.newPathRow);
        if (c.newPathRow.id != 0 && c.newPathRow.id == c.file.pathId) return msgLoad(msgBuff, 383, path, c.rel.name);
    }
    if ((rc = allChecks(c, msgBuff)) != 0) return rc;
    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    std::vector<std::string> args = exitArgs(c, trackText);
    if ((rc = runExit(op.action, USER_EXIT_CHECKED, args, msgBuff)) != 0) return rc;
    if (c.op == OP_RENAME && c.newPathRow.id == 0 && (rc = addNewPath(c, msgBuff)) != 0) return rc;

    char date[DB_DATE_SIZE];
    snprintf(date, sizeof date, "%s", now());
    if (c.tracking) {
        eachMatched(c, [&](const FileRecord &f, const ReleaseRecord &rel, const TrackListEntry &e) {
            writePending(c, f, rel, e, date);
            return 0;
        });
    } else {
        writeBoth(c, date);
    }
    if (int failed = dbCommit()) return failed;
    std::string text = c.op == OP_RENAME
                           ? msgGet(op.notice, path, c.rel.name, argText(c.newPath), effectiveUser.login)
                           : msgGet(op.notice, path, c.rel.name, effectiveUser.login);
    TxNotice().subscribers(c.lastComp.id, op.action).send(text.c_str());
    if (c.op == OP_RENAME) audit(op.action, fullPathName, argText(c.newPath), release, nullptr);
    else audit(op.action, fullPathName, release, nullptr);
    runExit(op.action, USER_EXIT_COMMITTED, args, msgBuff);
    return 0;
}

// Runs one of the three through the whole frame.
int runChange(Op op, const char *path, const char *release, const char *newPath, int force, int trackCount,
              int common, char *msgBuff) {
    static Change c;
    c = Change{};
    c.op = op;
    c.path = path;
    c.release = release;
    c.newPath = newPath;
    c.force = force;
    c.common = common;
    int rc = changeFile(c, msgBuff);
    if (rc == 0) rc = changeFileRest(c, trackCount, msgBuff);
    c.commons.clear();
    return rc;
}

}  // namespace

// Marks a file deleted (call 48).  Returns 0 or the refusal.
int txFileDelete(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff) {
    return runChange(OP_DELETE, path, release, nullptr, force, trackCount, common, msgBuff);
}

// Brings a deleted and committed file back (call 53).
int txFileRecreate(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff) {
    return runChange(OP_RECREATE, path, release, nullptr, force, trackCount, common, msgBuff);
}

// Gives a file a new path name (call 58).
int txFileRename(const char *path, const char *release, const char *newPath, int force, int trackCount, int common,
                 char *msgBuff) {
    return runChange(OP_RENAME, path, release, newPath, force, trackCount, common, msgBuff);
}

// Removes a file's row for good (call 79): any file without tracking, only
// a committed delete without pending changes under tracking.  The versions
// and the archive of its source stay.
int txFileDestroy(const char *path, const char *release, char *msgBuff) {
    const char *action = "FileDestroy";
    status(action, argText(path), argText(release), nullptr);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    FileRecord file;
    if ((rc = fileFindLock(path, release, rel.id, &file, msgBuff)) != 0) return rc;
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 425, argText(path), rel.name, comp.name);
    }
    if ((rc = fileOutCheck(file.id, path, release, msgBuff)) != 0) return rc;
    if (releaseBindingOn(&rel)) {
        if (file.dropDate[0] == '\0') return msgLoad(msgBuff, 422, argText(path), rel.name);
        if (fileChangePending(file.id)) return msgLoad(msgBuff, 423, argText(path), rel.name);
    }
    static VersionRecord version;  // its remarks make it too large for the stack
    memset(&version, 0, sizeof version);
    dbgVersionGetById(&version, file.nuVersionId);
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", version.SID);
    auto exitArgs = {static_cast<const char *>(fullPathName), release, static_cast<const char *>(comp.name),
                     static_cast<const char *>(nuVersionSID)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    dbgFileDeleteById(file.id);
    if (int failed = dbCommit()) return failed;
    TxNotice().subscribers(comp.id, action).send(msgGet(424, argText(path), rel.name));
    audit(action, fullPathName, argText(release), nuVersionSID, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// fileundo.cpp - the undo of the most recent uncommitted action on a file
// (call 54, action "FileUndo"): under tracking the action named by the
// file's pending change rows (delta, delete, recreate, create, link,
// rename) is taken back in every common file in the releases of the
// session's tracks; without tracking only a delta is, and the file's
// committed and pending version both go back to the previous one.
//
// Runs in the worker.  The named file's row stays locked until the commit
// or rollback.  Every refusal after the first write rolls back.  The
// archive changes last, after every database write: the newest delta is
// removed (vcUnPut) when nothing refers to the version any more, and a
// failure there rolls the database back, so a failed undo leaves both as
// they were; after an undone create the archive files are removed, and a
// removal that fails rolls back as well (the keep puts back what went).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "list.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "vc.h"

namespace {

// The working records of one undo.
struct Undo {
    FileRecord file;
    ReleaseRecord rel;
    CompRecord comp;
    std::vector<FileRecord> commons;
    const char *date;
};

// Calls each(file) for every common file in the release of each session
// track, in list order.
template <typename Each>
void eachMatched(const Undo &u, Each each) {
    for (const TrackListEntry &e : fileTrackList()) {
        for (const FileRecord &f : u.commons) {
            if (f.releaseId == e.track.releaseId) each(f);
        }
    }
}

// True when no VERSIONS row builds on the version and no FILES row (nor,
// with changesToo, any CHANGES row) refers to it.
bool versionUnused(int versionId, bool changesToo) {
    if (dbgVersionExistsPreviousId(versionId)) return false;
    if (dbgFileExistsForVersion(versionId, versionId)) return false;
    return !changesToo || !dbgChangeExistsForVersion(versionId);
}

// The last component of the path of id.
std::string baseOfPath(int pathId) {
    PathRecord p{};
    dbgPathGetById(&p, pathId);
    return basePath(p.name);
}

// The archive that the undo changes and the version row whose absence says
// it was committed, for the retry after a busy archive and for the removal
// of a created file's archive.
struct {
    int fileType;
    long sourceId;
    int versionId;
    bool removeArchive;  // an undone creation's archive goes
} undoArchive;

// Removes the version's row and its delta from the archive, which stays
// undoable until the commit (the archive's lock taken at once or
// VC_KEEP_BUSY).  Returns that or vcUnPut's result.
int dropDelta(const FileRecord &file, const VersionRecord &version, char *msgBuff) {
    undoArchive.fileType = fileTypeGet(&file);
    undoArchive.sourceId = file.sourceId;
    if (int rc = vcKeepBegin(undoArchive.fileType, file.sourceId, version.id, 0, 0, msgBuff)) return rc;
    dbgVersionDeleteById(version.id);
    return vcUnPut(fileTypeGet(&file), file.sourceId, version.SID, msgBuff);
}

// A delta under tracking: every matched file back to the previous version.
int fileUndoDeltaBinding(const Undo &u, const VersionRecord &version, char *msgBuff) {
    if (version.previousId == 0) return msgLoad(msgBuff, 371);
    eachMatched(u, [&](const FileRecord &f) {
        dbgFileUpdateVersion(f.id, u.date, version.previousId);
        dbgChangeDelete(f.id, version.id, "delta");
    });
    if (versionUnused(version.id, true)) return dropDelta(u.file, version, msgBuff);
    return 0;
}

// A delta without tracking: the named file's both versions back.
int fileUndoDelta(const Undo &u, const VersionRecord &version, char *msgBuff) {
    if (version.previousId == 0) return msgLoad(msgBuff, 371);
    if (dbgVersionExistsPreviousId(version.id)) return msgLoad(msgBuff, 367);
    if (dbgChangeExistsForVersion(version.id)) return msgLoad(msgBuff, 368);
    dbgFileUpdateVersionNonBind(u.file.id, u.date, version.previousId, version.previousId);
    if (!dbgFileExistsForVersion(version.id, version.id)) return dropDelta(u.file, version, msgBuff);
    return 0;
}

// A delete: the pending drop date cleared.
int fileUndoDelete(const Undo &u, const VersionRecord &version) {
    eachMatched(u, [&](const FileRecord &f) {
        dbgFileUndoDrop(f.id, u.date);
        dbgChangeDelete(f.id, version.id, "delete");
    });
    return 0;
}

// A re-creation: both drop dates set to the undo's time.
int fileUndoRecreate(const Undo &u, const VersionRecord &version) {
    eachMatched(u, [&](const FileRecord &f) {
        dbgFileUndoRecreate(f.id, u.date, u.date, u.date);
        dbgChangeDelete(f.id, version.id, "recreate");
    });
    return 0;
}

// A creation: the named file's row, and when nothing else refers to the
// version its row and the whole archive.
int fileUndoCreate(const Undo &u, const VersionRecord &version) {
    dbgFileDeleteById(u.file.id);
    dbgChangeDelete(u.file.id, version.id, "create");
    if (!versionUnused(version.id, false)) return 0;
    dbgVersionDeleteById(version.id);
    // The archive goes after the rows, kept until the commit (txFileUndo).
    undoArchive.fileType = fileTypeGet(&u.file);
    undoArchive.sourceId = u.file.sourceId;
    undoArchive.versionId = version.id;
    undoArchive.removeArchive = true;
    return 0;
}

// A link: a row that the link made is deleted, any other gets its
// committed state back; the version row goes when nothing refers to it.
int fileUndoLink(const Undo &u, const VersionRecord &version) {
    eachMatched(u, [&](const FileRecord &f) {
        dbgChangeDelete(f.id, version.id, "link");
        bool madeByLink = (f.versionId == 0 || f.versionId == f.nuVersionId) && f.addDate[0] == '\0';
        if (madeByLink) {
            dbgFileDeleteById(f.id);
        } else {
            dbgFileUndoLinkExisting(f.id, u.date, baseOfPath(f.pathId).c_str(), f.pathId, f.versionId);
        }
        if (versionUnused(version.id, true)) dbgVersionDeleteById(version.id);
    });
    return 0;
}

// A rename: the pending path back to the committed one.
int fileUndoRename(const Undo &u, const VersionRecord &version) {
    std::string base = baseOfPath(u.file.pathId);
    eachMatched(u, [&](const FileRecord &f) {
        dbgFileUndoRename(f.id, u.date, base.c_str());
        dbgChangeDelete(f.id, version.id, "rename");
    });
    return 0;
}

// Puts the worker's effective ids back to the real ones, which the status
// line of this action left as they were (the removal of a created file's
// archive still runs under them).
void realIds() {
    if (seteuid(getuid()) != 0 || setegid(getgid()) != 0) error(msgGet(110, errnoText(errno), "seteuid"));
}

// Rolls back, puts a changed archive back and returns rc (or the
// rollback's failure); a put-back that fails is said in msgBuff too (1754).
int refuse(int rc, char *msgBuff) {
    int failed = dbRollback();
    (void)vcKeepEnd(0, msgBuff);
    if (failed) return failed;
    return rc;
}

// Gathers the pending changes of the matched common files and checks them:
// each file free of check-outs, at least one change, every change in fix
// and of a named track, all of one type.  The type into *type.  Returns 0
// or the refusal (the caller rolls back).
int gatherChanges(const Undo &u, const char *path, std::string *type, char *msgBuff) {
    List *changes = listNew();
    int rc = 0;
    for (const TrackListEntry &e : fileTrackList()) {
        for (const FileRecord &f : u.commons) {
            if (f.releaseId != e.track.releaseId || rc != 0) continue;
            ReleaseRecord rel{};
            dbgReleaseGetById(&rel, f.releaseId);
            if ((rc = fileOutCheck(f.id, path, rel.name, msgBuff)) != 0) break;
            dbgChangeGetNonBuiltForVersion(changes, f.id, f.nuVersionId, f.nuPathId);
            listRewind(changes);
            if (listGet(changes) == nullptr) {
                rc = msgLoad(msgBuff, 374, path, rel.name);
                break;
            }
            listRewind(changes);
            for (void *item; (item = listGet(changes)) != nullptr;) {
                if (fileChangeAvailable(static_cast<ChangeRecord *>(item), msgBuff) != 0) {
                    rc = msgLoad(msgBuff, 373, path, rel.name);
                    break;
                }
            }
        }
        if (rc != 0) break;
    }
    if (rc == 0) {
        listRewind(changes);
        const auto &tracks = fileTrackList();
        for (void *item; (item = listGet(changes)) != nullptr;) {
            auto *c = static_cast<ChangeRecord *>(item);
            bool named = false;
            for (const TrackListEntry &e : tracks) named = named || e.track.id == c->trackId;
            if (!named) {
                TrackViewRecord view{};
                dbgTrackviewGetById(&view, c->trackId);
                const TrackListEntry &last = tracks.back();
                rc = msgLoad(msgBuff, 963, last.kind, last.trackName, last.releaseName, path, u.rel.name,
                             view.defectType, view.defectName);
                break;
            }
            if (type->empty()) *type = c->type;
            if (*type != c->type) {
                rc = msgLoad(msgBuff, 1147, path, u.rel.name);
                break;
            }
        }
    }
    listFree(changes, free);
    return rc;
}

// Runs the undo step of the change type.
int undoStep(const Undo &u, const std::string &type, const VersionRecord &version, char *msgBuff) {
    if (type == "delta") return fileUndoDeltaBinding(u, version, msgBuff);
    if (type == "delete") return fileUndoDelete(u, version);
    if (type == "recreate") return fileUndoRecreate(u, version);
    if (type == "create") return fileUndoCreate(u, version);
    if (type == "link") return fileUndoLink(u, version);
    if (type == "rename") return fileUndoRename(u, version);
    return 1;
}

// One run of the undo.  Returns 0, the refusal, or VC_KEEP_BUSY (rolled
// back) when another process holds the archive.
int undoOnce(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff) {
    const char *action = "FileUndo";
    const char *p = argText(path);
    undoArchive = {};
    static Undo u;
    u = Undo{};
    int rc = releaseGet(release, &u.rel, msgBuff);
    if (rc != 0) return rc;
    if ((rc = fileFindLock(path, release, u.rel.id, &u.file, msgBuff)) != 0) return rc;
    dbgCompGetById(&u.comp, u.file.compId);
    if ((rc = fileOutCheck(u.file.id, p, u.rel.name, msgBuff)) != 0) return rc;
    int tracking = 0;
    if ((rc = fileBindCheck(trackCount, &u.rel, &tracking, msgBuff)) != 0) {
        return tracking ? msgLoad(msgBuff, 898, p, u.rel.name) : rc;
    }
    if (!tracking && force) return msgLoad(msgBuff, 911, "-force", u.rel.name);
    if (!tracking && common) return msgLoad(msgBuff, 911, "-common", u.rel.name);
    // The tracks as they are now, under their row locks.
    if (tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return rc;
    if (!fileOwnedByEffectiveUser(&u.file, tracking) &&
        fileAccess(u.comp.userId, u.comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 372, u.comp.name);
    }
    if (tracking) {
        u.commons = fileGetCommon(&u.file, 1);
        if (fileBindingCheck(&u.file, u.commons, force, COMMON_UNDO, msgBuff) != 0) {
            u.commons.clear();
            return msgLoad(msgBuff, 898, p, u.rel.name);
        }
    }
    static VersionRecord version;  // its remarks make it too large for the stack
    memset(&version, 0, sizeof version);
    dbgVersionGetById(&version, u.file.nuVersionId);
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", version.SID);
    std::string forceText = std::to_string(force), commonText = std::to_string(common);
    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    auto exitArgs = {static_cast<const char *>(fullPathName), release, forceText.c_str(),
                     static_cast<const char *>(trackText), commonText.c_str(),
                     static_cast<const char *>(u.comp.name), static_cast<const char *>(nuVersionSID)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    char date[DB_DATE_SIZE];
    snprintf(date, sizeof date, "%s", now());
    u.date = date;
    std::string type;
    if (!tracking) {
        if (u.file.nuDropDate[0] != '\0') return msgLoad(msgBuff, 81, p);
        rc = fileUndoDelta(u, version, msgBuff);
        if (rc == VC_KEEP_BUSY || rc == 1761) return refuse(rc, msgBuff);
        if (rc != 0) return refuse(msgLoad(msgBuff, 373, p, u.rel.name), msgBuff);
        type = "delta";
    } else {
        if ((rc = gatherChanges(u, p, &type, msgBuff)) != 0) {
            u.commons.clear();
            return refuse(rc, msgBuff);
        }
        if (type != "create") realIds();
        rc = undoStep(u, type, version, msgBuff);
        if (type == "create") realIds();
        u.commons.clear();
        if (rc == 0 && undoArchive.removeArchive) {
            rc = vcKeepBegin(undoArchive.fileType, undoArchive.sourceId, undoArchive.versionId, 0, 0, msgBuff);
            if (rc == 0) rc = vcKeepRemoveArchive();
        }
        if (rc == VC_KEEP_BUSY || rc == 1761) return refuse(rc, msgBuff);  // a keep that cannot be made says why
        if (rc != 0) return refuse(msgLoad(msgBuff, 373, p, u.rel.name), msgBuff);
    }
    if ((rc = fileKeepCommit(msgBuff)) != 0) return refuse(rc, msgBuff);
    (void)vcKeepEnd(1);
    TxNotice().subscribers(u.comp.id, action).send(msgGet(378, p, u.rel.name, type.c_str(), effectiveUser.login));
    audit(action, fullPathName, argText(release), type.c_str(), nuVersionSID, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

}  // namespace

// Takes back the most recent uncommitted action on a file (call 54).
// An archive that another process holds is waited for (bounded) without
// the database's lock, and the undo runs again holding it.  Returns 0 or
// the refusal.
int txFileUndo(const char *path, const char *release, int force, int trackCount, int common, char *msgBuff) {
    status("FileUndo", argText(path), argText(release), nullptr);
    fileKeepRecover();
    int rc = undoOnce(path, release, force, trackCount, common, msgBuff);
    if (rc != VC_KEEP_BUSY) return rc;
    int fileType = undoArchive.fileType;
    long sourceId = undoArchive.sourceId;
    if ((rc = vcHoldArchive(fileType, sourceId, -1, msgBuff)) != 0) return rc;
    rc = undoOnce(path, release, force, trackCount, common, msgBuff);
    vcReleaseArchive();
    if (rc == VC_KEEP_BUSY) rc = msgLoad(msgBuff, 373, argText(path), argText(release));
    return rc;
}

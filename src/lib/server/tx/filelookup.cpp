// filelookup.cpp - the building blocks of the file transactions: finding a
// file of a release by base name or path, the authority test of file
// actions, the session's track list with its transaction (call 49), the
// tracking and common-file checks, the fix-record helpers, the check-out
// rows, the version lookup by SID and the file type of a file.
//
// Runs in the worker inside the request's database transaction; the row
// locks taken here (FILES, TRACKS) last until the next commit or rollback.
// Nothing here commits or rolls back; apart from the check-out rows, the
// change rows and the fix records nothing here writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "session.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "vc.h"

char fullPathName[FULL_PATH_SIZE];
char nuVersionSID[SID_TEXT_SIZE];

static struct {
    std::vector<TrackListEntry> tracks;  // the session's track list
} fl;

// The session's track list.
const std::vector<TrackListEntry> &fileTrackList() { return fl.tracks; }

// Reads the PATH row of id into fullPathName (empty when there is none).
static void setFullPathName(int pathId) {
    PathRecord path{};
    fullPathName[0] = '\0';
    if (dbgPathGetById(&path, pathId) == 0) snprintf(fullPathName, sizeof fullPathName, "%s", path.name);
}

// Finds the file of name in the release: first by base name (deleted rows
// too), then, for a name with a '/' or a base name of several rows, by
// pending path.  Returns 0, 84 or 834.
int fileFind(const char *name, const char *releaseName, int releaseId, FileRecord *file, char *msgBuff) {
    const char *n = argText(name);
    memset(file, 0, sizeof *file);
    fullPathName[0] = '\0';
    int count = 0;
    if (strchr(n, '/') == nullptr) {
        count = dbgFileCountByNameAndRelease(releaseId, n);
        if (count == 1) {
            dbgFileGetByNameAndRelease(file, releaseId, n);
            setFullPathName(file->nuPathId);
            return 0;
        }
        if (count == 0) return msgLoad(msgBuff, 84, n, argText(releaseName));
    }
    memset(file, 0, sizeof *file);
    PathRecord path{};
    if (dbgPathGetByName(&path, n) == 0 && dbgFileGetByPathAndRelease(file, path.id, releaseId) == 0) {
        snprintf(fullPathName, sizeof fullPathName, "%s", path.name);
        return 0;
    }
    memset(file, 0, sizeof *file);
    return msgLoad(msgBuff, count > 1 ? 834 : 84, n, argText(releaseName));
}

// fileFind, then the row again with its lock.
int fileFindLock(const char *name, const char *releaseName, int releaseId, FileRecord *file, char *msgBuff) {
    int rc = fileFind(name, releaseName, releaseId, file, msgBuff);
    if (rc != 0) return rc;
    dbgFileGetByIdLock(file, file->id);
    return 0;
}

// True when the file is deleted, committed or pending.
static bool fileDeleted(const FileRecord *file) { return file->dropDate[0] != '\0' || file->nuDropDate[0] != '\0'; }

// The release, the file (with or without its lock), and the deleted test.
static int getFile(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release, bool lock,
                   bool deletedToo, char *msgBuff) {
    memset(file, 0, sizeof *file);
    int rc = releaseGet(releaseName, release, msgBuff);
    if (rc != 0) return rc;
    rc = lock ? fileFindLock(name, releaseName, release->id, file, msgBuff)
              : fileFind(name, releaseName, release->id, file, msgBuff);
    if (rc != 0) return rc;
    if (!deletedToo && fileDeleted(file)) return msgLoad(msgBuff, 81, argText(name));
    return 0;
}

// The active file of a release: 0, 475, 476, 84, 834 or 81.
int fileGet(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release, char *msgBuff) {
    return getFile(name, releaseName, file, release, false, false, msgBuff);
}

// As fileGet, with the FILES row locked.
int fileGetLock(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release,
                char *msgBuff) {
    return getFile(name, releaseName, file, release, true, false, msgBuff);
}

// As fileGet, deleted files included.
int fileViewGet(const char *name, const char *releaseName, FileRecord *file, ReleaseRecord *release,
                char *msgBuff) {
    return getFile(name, releaseName, file, release, false, true, msgBuff);
}

// The authority test of a file action: 0 or 253.
int fileAccess(int ownerUserId, int compId, const char *actionName, char *msgBuff) {
    if (actingSuperUser() || effectiveUser.id == ownerUserId) return 0;
    if (accessFind(compId, effectiveUser.id, actionName)) return 0;
    return msgLoad(msgBuff, 253, actionName);
}

// The tracking check: 0, 331 or 332; *tracking set in every case.
int fileBindCheck(int trackCount, const ReleaseRecord *release, int *tracking, char *msgBuff) {
    *tracking = releaseBindingOn(release);
    if (*tracking && trackCount == 0) return msgLoad(msgBuff, 331);
    if (!*tracking && trackCount > 0) return msgLoad(msgBuff, 332);
    return 0;
}

// Every session track must be of the release: 0 or 588.
int fileTrackCheckRelease(const ReleaseRecord *release, char *msgBuff) {
    for (const TrackListEntry &e : fl.tracks) {
        if (e.track.releaseId == release->id) continue;
        TrackViewRecord view{};
        dbgTrackviewGetById(&view, e.track.id);
        return msgLoad(msgBuff, 588, e.kind, e.trackName, view.releaseName, release->name);
    }
    return 0;
}

// Reads the track of name in the release, with its row lock when lock is
// set: the release (475, 476), the defect or feature (1560), the TRACKS row
// (145).  Fills the entry's track and kind word.
static int trackRead(const char *name, const char *releaseName, TrackListEntry *entry, bool lock, char *msgBuff) {
    ReleaseRecord release{};
    int rc = releaseGet(releaseName, &release, msgBuff);
    if (rc != 0) return rc;
    DefectRecord defect{};
    if (dbgDefectGet(&defect, argText(name)) != 0) return msgLoad(msgBuff, 1560, argText(name));
    snprintf(entry->kind, sizeof entry->kind, "%s", defect.type);
    memset(&entry->track, 0, sizeof entry->track);
    int missing = lock ? dbgTrackGetLock(&entry->track, defect.id, release.id)
                       : dbgTrackGet(&entry->track, defect.id, release.id);
    if (missing != 0) {
        return msgLoad(msgBuff, 145, argText(releaseName), defect.type, argText(name));
    }
    return 0;
}

// Locks the session's tracks again and checks that each is still in fix.
int lockTracksCheckState(char *msgBuff) {
    for (const TrackListEntry &e : fl.tracks) {
        TrackListEntry now{};
        int rc = trackRead(e.trackName, e.releaseName, &now, true, msgBuff);
        if (rc != 0) return rc;
        if (strcmp(now.track.state, "fix") != 0) {
            return msgLoad(msgBuff, 257, e.releaseName, now.kind, e.trackName, now.track.state);
        }
    }
    return 0;
}

// Adds a track to the session's track list (call 49); index 0 starts a new
// list.  Writes no status or audit line and neither commits nor rolls back.
// The call has no authority test, so it takes no row lock: the file
// transaction that uses the list reads and checks the tracks again under
// its own locks (lockTracksCheckState).
int txFileTrackAdd(int index, const char *release, const char *name, char *msgBuff) {
    if (index == 0) fl.tracks.clear();
    TrackListEntry entry{};
    int rc = trackRead(name, release, &entry, false, msgBuff);
    if (rc != 0) return rc;
    if (strcmp(entry.track.state, "fix") != 0) {
        return msgLoad(msgBuff, 257, argText(release), entry.kind, argText(name), entry.track.state);
    }
    snprintf(entry.releaseName, sizeof entry.releaseName, "%s", argText(release));
    snprintf(entry.trackName, sizeof entry.trackName, "%s", argText(name));
    for (const TrackListEntry &e : fl.tracks) {
        if (e.track.id == entry.track.id) return 0;
    }
    fl.tracks.push_back(entry);
    return 0;
}

// The track names of the session's list joined by blanks, at most
// TRACK_LIST_STRING_SIZE - 1 characters; "" without a list.
char *getTrackListString(char *buffer) {
    buffer[0] = '\0';
    size_t length = 0;
    for (size_t i = 0; i < fl.tracks.size(); i++) {
        const char *n = fl.tracks[i].trackName;
        size_t add = strlen(n) + (i ? 1 : 0);
        if (length + add >= TRACK_LIST_STRING_SIZE) break;
        if (i) buffer[length++] = ' ';
        memcpy(buffer + length, n, strlen(n) + 1);
        length += strlen(n);
    }
    return buffer;
}

// The file and its common files as full copies.
std::vector<FileRecord> fileGetCommon(const FileRecord *file, int includeDeleted) {
    List *rows = listNew();
    if (includeDeleted) {
        dbgFileGetCommon(rows, file->nuVersionId);
    } else {
        dbgFileGetCommonNonDropped(rows, file->nuVersionId);
    }
    std::vector<FileRecord> common;
    listRewind(rows);
    for (void *item; (item = listGet(rows)) != nullptr;) {
        const FileRecord *row = static_cast<const FileRecord *>(item);
        bool keep = row->id == file->id;
        if (!keep) {
            ReleaseRecord release{};
            keep = dbgReleaseGetById(&release, row->releaseId) == 0 && releaseBindingOn(&release);
        }
        if (keep) common.push_back(*row);
    }
    listFree(rows, free);
    return common;
}

// The force action and message of each common-file operation.
static constexpr struct {
    const char *action;
    int message;
} forceRows[] = {
    {"FileUndoForce", 900}, {"FileForceIn", 605}, {"FileDeleteForce", 901},
    {"FileRecreaForce", 902}, {"FileRenameForce", 903},
};

// True when some session track lies in the release.
static bool releaseHasTrack(int releaseId) {
    for (const TrackListEntry &e : fl.tracks) {
        if (e.track.releaseId == releaseId) return true;
    }
    return false;
}

// The common-file check; see txfile.h.
int fileBindingCheck(const FileRecord *file, const std::vector<FileRecord> &common, int force,
                     CommonFileAction action, char *msgBuff) {
    for (const TrackListEntry &e : fl.tracks) {
        bool found = false;
        for (const FileRecord &c : common) found = found || c.releaseId == e.track.releaseId;
        if (!found) return msgLoad(msgBuff, 384, e.releaseName);
    }
    bool known = action >= COMMON_UNDO && action <= COMMON_RENAME;
    if (known && force && dbgFileExistsForFileIdAndVersion(file->nuVersionId, file->id)) {
        for (const TrackListEntry &e : fl.tracks) {
            for (const FileRecord &c : common) {
                if (c.releaseId != e.track.releaseId) continue;
                CompRecord comp{};
                dbgCompGetById(&comp, c.compId);
                if (actingSuperUser() || comp.userId == effectiveUser.id) continue;
                if (accessFind(comp.id, effectiveUser.id, forceRows[action].action)) continue;
                FileViewRecord view{};
                dbgFileviewGetById(&view, c.id);
                return msgLoad(msgBuff, forceRows[action].message, view.pathName, view.releaseName);
            }
        }
        return 0;
    }
    if (known) {
        for (const FileRecord &c : common) {
            if (releaseHasTrack(c.releaseId)) continue;
            ReleaseRecord release{};
            dbgReleaseGetById(&release, c.releaseId);
            bool deleted = fileDeleted(&c);
            switch (action) {
                case COMMON_UNDO:
                    return msgLoad(msgBuff, 899, c.baseName, release.name);
                case COMMON_CHECKIN:
                case COMMON_DELETE:
                case COMMON_RENAME:
                    if (!deleted) {
                        int n = action == COMMON_CHECKIN ? 82 : action == COMMON_DELETE ? 904 : 906;
                        return msgLoad(msgBuff, n, c.baseName, release.name);
                    }
                    break;
                case COMMON_RECREATE:
                    if (deleted) return msgLoad(msgBuff, 905, c.baseName, release.name);
                    break;
            }
        }
    }
    for (const TrackListEntry &e : fl.tracks) {
        for (const FileRecord &c : common) {
            if (c.releaseId != e.track.releaseId) continue;
            CompRecord comp{};
            dbgCompGetById(&comp, c.compId);
            if (fileFixCheck(e.track.id, comp.id)) {
                return msgLoad(msgBuff, 543, comp.name, e.releaseName, e.kind, e.trackName);
            }
        }
    }
    return 0;
}

// 1 when the fix record of track and component is complete.
int fileFixCheck(int trackId, int compId) {
    FixRecord fix{};
    return dbgFixGet(&fix, trackId, compId) == 0 && strcmp(fix.state, "complete") == 0;
}

// Makes the fix record of track and component active (fix subprocess on).
int fileFixUpdate(const ReleaseRecord *release, int trackId, int compId, int userId, const char *lastUpdate) {
    if (!procConfig(release, PROC_FIX)) return 0;
    FixRecord fix{};
    if (dbgFixGet(&fix, trackId, compId) != 0) {
        FixRecord row{};
        row.trackId = trackId;
        row.userId = userId;
        row.compId = compId;
        snprintf(row.state, sizeof row.state, "active");
        snprintf(row.addDate, sizeof row.addDate, "%s", lastUpdate);
        snprintf(row.lastUpdate, sizeof row.lastUpdate, "%s", lastUpdate);
        dbgFixAdd(&row);
    } else if (strcmp(fix.state, "active") != 0) {
        dbgFixUpdate(trackId, compId, lastUpdate, "active");
    }
    return 0;
}

// The file's check-out row: 0 found, 1 none.
int filesOutGet(int fileId, FilesOutRecord *out) {
    memset(out, 0, sizeof *out);
    if (dbgFilesoutGet(out, fileId) != 0) {
        memset(out, 0, sizeof *out);
        return 1;
    }
    return 0;
}

// Refuses a checked-out file with 85 naming its holder.
int fileOutCheck(int fileId, const char *name, const char *releaseName, char *msgBuff) {
    FilesOutRecord out;
    if (filesOutGet(fileId, &out) != 0) return 0;
    UserRecord holder{};
    dbgUserGetById(&holder, out.userId);
    return msgLoad(msgBuff, 85, argText(name), argText(releaseName), holder.login);
}

// Records the acting user's check-out of the file.
int filesOutAdd(int fileId, int versionId, const char *newSid) {
    FilesOutRecord out{};
    out.fileId = fileId;
    out.versionId = versionId;
    out.userId = effectiveUser.id;
    snprintf(out.checkOutDate, sizeof out.checkOutDate, "%s", now());
    snprintf(out.newSID, sizeof out.newSID, "%s", newSid);
    dbgFilesoutAdd(&out);
    dbgFileLockUserLoginAdd(fileId, effectiveUser.login);
    return 0;
}

// Ends the check-out of the file.
int filesOutDrop(int fileId) {
    dbgFilesoutDelete(fileId);
    dbgFileLockUserLoginDelete(fileId);
    return 0;
}

// The version of the source with SID: 0 or 600.
int versionGet(int sourceId, const char *sid, VersionRecord *version, char *msgBuff) {
    memset(version, 0, sizeof *version);
    if (dbgVersionGetBySid(version, sourceId, argText(sid)) != 0) {
        memset(version, 0, sizeof *version);
        return msgLoad(msgBuff, 600, argText(sid));
    }
    return 0;
}

// True when TAVO_VCTYPE names SCCS.
bool fileVcIsSccs() { return vcKind(nullptr) == VC_KIND_SCCS; }

// The FileTypeCode of the file's type word.
int fileTypeGet(const FileRecord *file) {
    if (strcmp(file->type, "text") == 0) return VC_TEXT;
    if (strcmp(file->type, "long") == 0) return VC_LONG;
    if (strcmp(file->type, "special") == 0) return VC_SPECIAL;
    if (strcmp(file->type, "longSp") == 0) return VC_LONGSP;
    return vcKind(nullptr) == VC_KIND_PVCS ? VC_PVCS_BINARY : VC_BINARY;
}

// Appends 0x01 and the file's pending path name to the reply text.
void filePathMarker(const FileRecord *file, char *msgBuff) {
    PathRecord path{};
    dbgPathGetById(&path, file->nuPathId);
    size_t n = strlen(msgBuff);
    snprintf(msgBuff + n, MSG_BUFF_SIZE - n, "\x01%s", path.name);
}

// 1 when the file has a pending change of any type.
int fileChangePending(int fileId) { return dbgChangeExistsForFileId(fileId); }

// 1 when the file has a pending change other than a delta.
int fileStatusChangePending(int fileId) { return dbgChangeExistsForFileIdAndStatus(fileId); }

// 1 when a file of the release has the pending path.
int filePathExists(int pathId, int releaseId) { return dbgFileviewExists(releaseId, pathId); }

// 1 when the acting user made the file's pending version.
int fileOwnedByEffectiveUser(const FileRecord *file, int tracking) {
    if (tracking) return dbgChangeExistsForFileIdVersionIdAndUserId(file->id, file->nuVersionId, effectiveUser.id);
    static VersionRecord version;  // its remarks make it too large for the stack
    memset(&version, 0, sizeof version);
    return dbgVersionGetById(&version, file->nuVersionId) == 0 && version.userId == effectiveUser.id;
}

// A change may be taken back while it is in no level and its track is in
// fix: 0, 379 or 375.
int fileChangeAvailable(const ChangeRecord *change, char *msgBuff) {
    TrackViewRecord view{};
    dbgTrackviewGetById(&view, change->trackId);
    if (change->levelId != 0) return msgLoad(msgBuff, 379, view.releaseName, view.defectType, view.defectName);
    if (strcmp(view.state, "fix") != 0) return msgLoad(msgBuff, 375, view.releaseName, view.defectType, view.defectName);
    return 0;
}

// True when one of the two paths is a directory of the other.
static bool pathsCollide(const char *a, const char *b) {
    size_t na = strlen(a), nb = strlen(b);
    if (na == 0 || nb == 0 || na == nb) return false;
    const char *shorter = na < nb ? a : b, *longer = na < nb ? b : a;
    size_t n = na < nb ? na : nb;
    return strncmp(shorter, longer, n) == 0 && longer[n] == '/';
}

// The path check of a file's path in a release; see txfile.h.
int filePathCollision(const char *path, int releaseId, int exceptFileId, const char *releaseName, char *msgBuff) {
    static FileViewRecord row;  // large for the stack
    memset(&row, 0, sizeof row);
    if (dbgFileviewGetPathCollision(&row, releaseId, exceptFileId, path) != 0) return 0;
    const char *other = pathsCollide(path, row.nuPathName) ? row.nuPathName : row.pathName;
    return msgLoad(msgBuff, 1744, path, releaseName, other);
}

// The base name's width; see txfile.h.
int fileBaseNameCheck(const char *path, char *msgBuff) {
    return checkNameWidth(basePath(argText(path)), FILES_BASENAME_SIZE, msgBuff);
}

// The rules of a new path name; see txfile.h.  The widths come first, so
// that a name too long is named as such whatever else it holds.
int fileNewPathCheck(const char *path, char *msgBuff) {
    const char *p = argText(path);
    if (int rc = checkNameWidth(p, PATH_NAME_SIZE, msgBuff); rc != 0) return rc;
    if (int rc = fileBaseNameCheck(p, msgBuff); rc != 0) return rc;
    size_t n = strlen(p);
    if (n > 0 && (p[0] == ' ' || p[n - 1] == ' ')) return msgLoad(msgBuff, 1895, p);
    if (!isNewPathName(p)) return refuseValue(p, msgBuff);
    return 0;
}

// Whether text is a file mode; see txfile.h.
bool fileModeText(const char *text) {
    size_t n = strlen(text);
    return n >= 1 && n < static_cast<size_t>(FILE_MODE_SIZE) && strspn(text, "01234567") == n;
}

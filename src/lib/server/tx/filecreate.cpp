// filecreate.cpp - the creation of a file in a release from uploaded
// contents (call 47, action "FileAdd"): a new source id, the PATH row when
// the path is new, version 1.1, the FILES row, the "create" change rows and
// active fix records under tracking, and the archive.
//
// Runs in the worker.  The archive is made by a forked child (under SCCS
// with the real user id) and the notification is queued by a second one;
// the worker waits for each, its pid in gc_pid meanwhile.  A pipe failure
// rolls back and returns 1; a fork failure ends the worker.  Every refusal
// after the id reservation rolls back first, so nothing of a refused
// creation stays but the ids.
#include <sys/wait.h>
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
#include "transactions.h"
#include "txcomp.h"
#include "txchild.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "vc.h"

// Removes the session's upload directory when it is still there (the
// version-control layer may have removed it), else forgets it.
static void removeUploadDir() {
    const char *dir = vcSession.getTmpDirName();
    if (dir[0] != '\0' && dirExists(dir)) {
        vcSession.removeTmpDir();
    } else {
        vcSession.clearTmpDirName();
    }
}

// Rolls back and returns rc.
static int refuse(int rc) {
    if (int failed = dbRollback()) return failed;
    return rc;
}

// The FileTypeCode of the new file: 0 or the refusal (912, 376).
static int chooseType(int binary, int special, const char *upload, const char *path, const char *release,
                      int *type, char *msgBuff) {
    char *kindText = nullptr;
    VcKind kind = vcKind(&kindText);
    if (binary) {
        if (kind == VC_KIND_OTHER) {
            int rc = msgLoad(msgBuff, 912, kindText ? kindText : "");
            free(kindText);
            return rc;
        }
        free(kindText);
        *type = kind == VC_KIND_SCCS ? VC_BINARY : VC_PVCS_BINARY;
        return 0;
    }
    free(kindText);
    if (vcFileType(upload, type, path, msgBuff) != 0) return msgLoad(msgBuff, 376, path, release);
    if (special && *type == VC_TEXT) *type = VC_SPECIAL;
    if (special && *type == VC_LONG) *type = VC_LONGSP;
    if (*type == VC_LONG) msgLoad(msgBuff, 1145, path, "long");
    if (*type == VC_LONGSP && isVerbose()) msgLoad(msgBuff, 1145, path, "longSp");
    return 0;
}

// Creates a file of a release from the uploaded contents (call 47).
int txFileAdd(const char *path, const char *upload, const char *release, const char *component, int binary,
              const char *remarks, const char *olderRemarks, int trackCount, int special, const char *fileMode,
              char *msgBuff) {
    const char *action = "FileAdd";
    status(action, argText(path), argText(release), nullptr);
    fileKeepRecover();
    std::string binaryText = std::to_string(binary);
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    CompRecord comp;
    if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
    if ((rc = fileNewPathCheck(path, msgBuff)) != 0) return rc;
    if (given(fileMode) && !fileModeText(fileMode)) return refuseValue(fileMode, msgBuff);
    if ((rc = checkTextCharacters(remarks, true, msgBuff)) != 0) return rc;
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 256, path, rel.name, comp.name);
    }
    int tracking = 0;
    if ((rc = fileBindCheck(trackCount, &rel, &tracking, msgBuff)) != 0) {
        return tracking ? msgLoad(msgBuff, 336, path, rel.name) : rc;
    }
    if (tracking) {
        if (fileTrackCheckRelease(&rel, msgBuff) != 0) return msgLoad(msgBuff, 589, path, comp.name, rel.name);
        for (const TrackListEntry &e : fileTrackList()) {
            if (fileFixCheck(e.track.id, comp.id)) {
                msgLoad(msgBuff, 543, comp.name, e.releaseName, e.kind, e.trackName);
                return msgLoad(msgBuff, 562, path, rel.name);
            }
        }
    }
    std::string chosen = given(remarks) ? remarks : given(olderRemarks) ? olderRemarks : msgGet(88);
    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    auto exitArgs = {path, upload, release, component, binaryText.c_str(), chosen.c_str(),
                     static_cast<const char *>(trackText), fileMode};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;

    PathRecord pathRow{};
    bool newPath = dbgPathGetByName(&pathRow, path) != 0;
    if (!newPath && dbgFileExistsForPath(rel.id, pathRow.id, pathRow.id)) {
        return refuse(msgLoad(msgBuff, 80, path, rel.name));
    }
    if ((rc = filePathCollision(argText(path), rel.id, 0, rel.name, msgBuff)) != 0) return refuse(rc);
    dbLock(TBL_SEQUENCE);
    int first = getNextId("general", newPath ? 3 : 2);
    int sourceId = first < 0 ? -1 : getNextId("source", 1);
    if (first < 0 || sourceId < 0) return refuse(msgLoad(msgBuff, 857));
    if (int failed = dbCommit()) return failed;
    int next = first;
    if (newPath) {
        memset(&pathRow, 0, sizeof pathRow);
        pathRow.id = next++;
        snprintf(pathRow.name, sizeof pathRow.name, "%s", path);
        // The commit let other requests in: the path may have been made or
        // taken meanwhile.
        PathRecord again{};
        if (dbgPathGetByName(&again, path) == 0) {
            pathRow = again;
            if (dbgFileExistsForPath(rel.id, pathRow.id, pathRow.id)) {
                return refuse(msgLoad(msgBuff, 80, path, rel.name));
            }
        } else {
            dbgPathAdd(&pathRow);
        }
    } else if (dbgFileExistsForPath(rel.id, pathRow.id, pathRow.id)) {
        return refuse(msgLoad(msgBuff, 80, path, rel.name));
    }
    if (tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return refuse(rc);
    // A file or directory of the path may have come meanwhile as well.
    if ((rc = filePathCollision(argText(path), rel.id, 0, rel.name, msgBuff)) != 0) return refuse(rc);

    const char *created = now();
    char date[DB_DATE_SIZE];
    snprintf(date, sizeof date, "%s", created);
    static VersionRecord version;
    memset(&version, 0, sizeof version);
    version.id = next++;
    version.sourceId = sourceId;
    version.userId = effectiveUser.id;
    snprintf(version.remarks, sizeof version.remarks, "%s", chosen.c_str());
    snprintf(version.changeDate, sizeof version.changeDate, "%s", date);
    snprintf(version.SID, sizeof version.SID, "1.1");
    off_t size = 0;
    if (getFileSize(argText(upload), &size) != 0) return refuse(msgLoad(msgBuff, 952));
    version.verSize = static_cast<int>(size);
    dbgVersionAdd(&version);

    int type = VC_TEXT;
    if ((rc = chooseType(binary, special, argText(upload), path, rel.name, &type, msgBuff)) != 0) return refuse(rc);

    FileRecord file{};
    file.id = next++;
    file.compId = comp.id;
    file.sourceId = sourceId;
    file.pathId = file.nuPathId = pathRow.id;
    file.versionId = tracking ? 0 : version.id;
    file.nuVersionId = version.id;
    if (!tracking) snprintf(file.addDate, sizeof file.addDate, "%s", date);
    snprintf(file.nuAddDate, sizeof file.nuAddDate, "%s", date);
    snprintf(file.lastUpdate, sizeof file.lastUpdate, "%s", date);
    snprintf(file.baseName, sizeof file.baseName, "%s", basePath(path));
    snprintf(file.type, sizeof file.type, "%s", vcFileTypes[type].word);
    file.releaseId = rel.id;
    snprintf(file.fmode, sizeof file.fmode, "%s", argText(fileMode));
    dbgFileAdd(&file);
    snprintf(fullPathName, sizeof fullPathName, "%s", pathRow.name);

    if (tracking) {
        fileAddChangeRecords(pathRow.id, file.id, version.id, "create");
        for (const TrackListEntry &e : fileTrackList()) {
            ReleaseRecord trackRelease{};
            if (dbgReleaseGetByName(&trackRelease, e.releaseName) == 0) {
                fileFixUpdate(&trackRelease, e.track.id, comp.id, comp.userId, date);
            }
        }
    }

    // The new source's archive is nobody else's: its lock comes at once.
    // What the creation makes goes again on every return before the commit.
    FileKeepGuard keep(msgBuff);
    if ((rc = vcKeepBegin(type, sourceId, version.id, 1, 0, msgBuff)) != 0)
        return refuse(rc == 1761 ? rc : msgLoad(msgBuff, 78, path));  // a keep that cannot be made says why
    std::string uploaded = argText(upload);
    int status = runChild([&](char *m) { return vcCreate(type, sourceId, uploaded.c_str(), m); },
                          fileVcIsSccs(), msgBuff);
    if (status < 0) return refuse(1);
    if (status != 0) return refuse(msgLoad(msgBuff, 78, path));
    if ((rc = fileKeepCommit(msgBuff)) != 0) return refuse(rc);
    keep.end();
    removeUploadDir();

    std::string text = msgGet(255, path, rel.name, effectiveUser.login);
    int compId = comp.id;
    runChild(
        [&](char *) {
            TxNotice().subscribers(compId, action).send(text.c_str());
            return 0;
        },
        true, msgBuff);
    audit(action, argText(path), argText(release), "1.1", nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

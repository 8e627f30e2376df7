// filemigrate.cpp - the migration of a file with an SCCS history into a
// release (call 100, under the action "FileAdd"): the uploaded archive is
// cleaned up to the named version by TAVO_HOME/bin/sclean, which lists the
// versions that stay; each becomes a VERSIONS row with its predecessor,
// SID, date, author and comments; then the FILES row (and the PATH row of a
// new path), the "link" change rows under tracking, and the cleaned archive
// copied whole as the new source's archive.
//
// Runs in the worker.  sclean runs as a child with an argument vector (no
// shell) after the version was checked for SID syntax; its whole listing is
// read and checked (counts, delta numbers within bounds, every predecessor
// listed before its successor) before the first write.  The archive is made
// by a forked child (under SCCS with the real user id) and the notification
// is queued by a second; the worker waits for each, its pid in gc_pid
// meanwhile.  Every refusal after the id reservation rolls back, so nothing
// of a refused migration stays but the ids.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txchild.h"
#include "txcomp.h"
#include "txfile.h"
#include "txrelease.h"
#include "txsteps.h"
#include "vc.h"

namespace {

constexpr int MIGRATE_MAX_VERSIONS = 300;  // versions one archive may bring
constexpr int SCLEAN_NO_SID = 11;          // sclean's status for an unknown version
constexpr size_t LINE_SIZE = 16000;        // the longest line of sclean's listing

// One version of sclean's listing.
struct Listed {
    int delta = 0, pred = 0;
    std::string sid, date, login, remarks;
};

// Removes the session's upload directory when it is still there, else
// forgets it.
void removeUploadDir() {
    const char *dir = vcSession.getTmpDirName();
    if (dir[0] != '\0' && dirExists(dir)) {
        vcSession.removeTmpDir();
    } else {
        vcSession.clearTmpDirName();
    }
}

// Rolls back and returns rc.
int refuse(int rc) {
    if (int failed = dbRollback()) return failed;
    return rc;
}

// Runs sclean on the upload and the version and reads its whole standard
// output into *out; its exit status into *status (-1 when it did not end
// by itself).  Returns 0, or 852 when it could not be started.
int runSclean(const std::string &command, const char *upload, const char *version, std::string *out, int *status,
              char *msgBuff) {
    int fds[2];
    if (pipe(fds) != 0) return msgLoad(msgBuff, 852, command.c_str());
    std::string tool = std::string(getenv("TAVO_HOME") ? getenv("TAVO_HOME") : "") + "/bin/sclean";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return msgLoad(msgBuff, 852, command.c_str());
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        char *argv[] = {const_cast<char *>(tool.c_str()), const_cast<char *>(upload), const_cast<char *>(version),
                        nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    gc_pid = pid;
    close(fds[1]);
    char buffer[8192];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    gc_pid = 0;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (*status == 127) return msgLoad(msgBuff, 852, command.c_str());
    return 0;
}

// Takes the next line of the listing (without its '\n') from *at; false at
// the end or for a line longer than LINE_SIZE - 1.
bool nextLine(const std::string &out, size_t *at, std::string *line, bool *tooLong) {
    if (*at >= out.size()) return false;
    size_t end = out.find('\n', *at);
    if (end == std::string::npos) end = out.size();
    *line = out.substr(*at, end - *at);
    *at = end + 1;
    if (line->size() >= LINE_SIZE) *tooLong = true;
    return true;
}

// Parses the listing after its first line into versions: exactly count of
// them, delta numbers 1 to 300 each once, every predecessor 0 or listed
// before, dates, SIDs and comments within their columns.  False otherwise.
bool parseListing(const std::string &out, size_t at, int count, std::vector<Listed> *versions) {
    bool tooLong = false;
    bool seen[MIGRATE_MAX_VERSIONS + 1] = {};
    std::string line;
    bool haveHeader = nextLine(out, &at, &line, &tooLong);
    while (haveHeader) {
        Listed v;
        char sid[64], date[32], time[32], login[64];
        if (sscanf(line.c_str(), "%d %d %63s %31s %31s %63s", &v.delta, &v.pred, sid, date, time, login) != 6) {
            return false;
        }
        if (v.delta < 1 || v.delta > MIGRATE_MAX_VERSIONS || seen[v.delta]) return false;
        if (v.pred < 0 || v.pred > MIGRATE_MAX_VERSIONS || (v.pred != 0 && !seen[v.pred])) return false;
        seen[v.delta] = true;
        v.sid = sid;
        v.date = std::string(date) + " " + time;
        v.login = login;
        if (v.sid.size() >= sizeof(VersionRecord{}.SID) || !vcSidIsValid(sid)) return false;
        if (v.date.size() >= sizeof(VersionRecord{}.changeDate)) return false;
        haveHeader = false;
        while (nextLine(out, &at, &line, &tooLong)) {
            if (line.empty()) {
                haveHeader = nextLine(out, &at, &line, &tooLong);
                break;
            }
            v.remarks += line + "\n";
        }
        if (v.remarks.size() >= sizeof(VersionRecord{}.remarks)) v.remarks.resize(sizeof(VersionRecord{}.remarks) - 1);
        versions->push_back(v);
        if (static_cast<int>(versions->size()) > count) return false;
    }
    return !tooLong && static_cast<int>(versions->size()) == count;
}

}  // namespace

// Brings a file with its SCCS history into a release (call 100).  Returns
// 0, the refusal, or 1 after a logged operating-system failure.
int txFileMigrate(const char *path, const char *upload, const char *release, const char *component, int trackCount,
                  const char *sid, const char *fileMode, char *msgBuff) {
    const char *action = "FileAdd";
    const char *p = argText(path);
    status(action, p, argText(release), nullptr);
    fileKeepRecover();
    std::string archiveName = p;
    size_t slash = archiveName.rfind('/');
    archiveName.insert(slash == std::string::npos ? 0 : slash + 1, "s.");
    ReleaseRecord rel;
    int rc = releaseGet(release, &rel, msgBuff);
    if (rc != 0) return rc;
    CompRecord comp;
    if ((rc = compGet(component, &comp, msgBuff)) != 0) return rc;
    if ((rc = fileNewPathCheck(p, msgBuff)) != 0) return rc;
    if (given(fileMode) && !fileModeText(fileMode)) return refuseValue(fileMode, msgBuff);
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) return msgLoad(msgBuff, 256, p, rel.name, comp.name);
    int tracking = 0;
    if ((rc = fileBindCheck(trackCount, &rel, &tracking, msgBuff)) != 0) {
        return tracking ? msgLoad(msgBuff, 336, p, rel.name) : rc;
    }
    if (tracking) {
        if (fileTrackCheckRelease(&rel, msgBuff) != 0) return msgLoad(msgBuff, 589, p, comp.name, rel.name);
        for (const TrackListEntry &e : fileTrackList()) {
            if (fileFixCheck(e.track.id, comp.id)) {
                msgLoad(msgBuff, 543, comp.name, e.releaseName, e.kind, e.trackName);
                return msgLoad(msgBuff, 562, p, rel.name);
            }
        }
    }
    // Without a version the archive's newest one ("-" to sclean).
    const char *version = given(sid) ? sid : "-";
    if (given(sid) && !vcSidIsValid(version)) return msgLoad(msgBuff, 853, version, archiveName.c_str());
    std::string command = std::string(getenv("TAVO_HOME") ? getenv("TAVO_HOME") : "") + "/bin/sclean " +
                          argText(upload) + " " + version;
    std::string out;
    int toolStatus = 0;
    if ((rc = runSclean(command, argText(upload), version, &out, &toolStatus, msgBuff)) != 0) return rc;
    size_t at = 0;
    std::string first;
    bool tooLong = false;
    if (!nextLine(out, &at, &first, &tooLong)) {
        if (toolStatus == SCLEAN_NO_SID) return msgLoad(msgBuff, 853, version, archiveName.c_str());
        return msgLoad(msgBuff, 854, archiveName.c_str());
    }
    int count = atoi(first.c_str());
    if (count < 1 || count > MIGRATE_MAX_VERSIONS) return msgLoad(msgBuff, 855, MIGRATE_MAX_VERSIONS);
    std::vector<Listed> versions;
    if (toolStatus != 0 || !parseListing(out, at, count, &versions)) {
        return msgLoad(msgBuff, 854, archiveName.c_str());
    }
    int current = given(sid) ? -1 : count - 1;
    for (size_t i = 0; i < versions.size(); i++) {
        if (versions[i].sid == version) current = static_cast<int>(i);
    }
    if (current < 0) return msgLoad(msgBuff, 853, version, archiveName.c_str());

    char trackText[TRACK_LIST_STRING_SIZE];
    getTrackListString(trackText);
    auto exitArgs = {path, upload, release, component, static_cast<const char *>(trackText), sid, fileMode};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;

    PathRecord pathRow{};
    bool newPath = dbgPathGetByName(&pathRow, p) != 0;
    if (!newPath && dbgFileExistsForPath(rel.id, pathRow.id, pathRow.id)) {
        return refuse(msgLoad(msgBuff, 80, p, rel.name));
    }
    dbLock(TBL_SEQUENCE);
    int next = getNextId("general", count + (newPath ? 2 : 1));
    int sourceId = next < 0 ? -1 : getNextId("source", 1);
    if (next < 0 || sourceId < 0) return refuse(msgLoad(msgBuff, 857));
    if (int failed = dbCommit()) return failed;
    if (newPath) {
        // The commit let other requests in: the path may have been made or
        // taken meanwhile.
        int pathId = next++;
        if (dbgPathGetByName(&pathRow, p) != 0) {
            memset(&pathRow, 0, sizeof pathRow);
            pathRow.id = pathId;
            snprintf(pathRow.name, sizeof pathRow.name, "%s", p);
            dbgPathAdd(&pathRow);
        }
    }
    if (dbgFileExistsForPath(rel.id, pathRow.id, pathRow.id)) return refuse(msgLoad(msgBuff, 80, p, rel.name));
    if ((rc = filePathCollision(p, rel.id, 0, rel.name, msgBuff)) != 0) return refuse(rc);
    if (tracking && (rc = lockTracksCheckState(msgBuff)) != 0) return refuse(rc);

    char date[DB_DATE_SIZE];
    snprintf(date, sizeof date, "%s", now());
    off_t size = 0;
    if (getFileSize(argText(upload), &size) != 0) return refuse(msgLoad(msgBuff, 952));
    int ids[MIGRATE_MAX_VERSIONS + 1] = {};
    std::string authorLogin;
    int authorId = 0;
    static VersionRecord row;  // its remarks make it too large for the stack
    int currentId = 0;
    for (size_t i = 0; i < versions.size(); i++) {
        const Listed &v = versions[i];
        memset(&row, 0, sizeof row);
        row.id = next++;
        ids[v.delta] = row.id;
        row.previousId = v.pred == 0 ? 0 : ids[v.pred];
        row.sourceId = sourceId;
        // The last author found stays in hand; an unknown one is the acting
        // user.
        if (authorLogin != v.login) {
            authorLogin = v.login;
            UserRecord author{};
            authorId = dbgUserGetByLogin(&author, v.login.c_str()) == 0 ? author.id : effectiveUser.id;
        }
        row.userId = authorId;
        snprintf(row.changeDate, sizeof row.changeDate, "%s", v.date.c_str());
        snprintf(row.SID, sizeof row.SID, "%s", v.sid.c_str());
        snprintf(row.remarks, sizeof row.remarks, "%s", v.remarks.c_str());
        row.verSize = static_cast<int>(size);
        dbgVersionAdd(&row);
        if (static_cast<int>(i) == current) currentId = row.id;
    }

    FileRecord file{};
    file.id = next++;
    file.compId = comp.id;
    file.sourceId = sourceId;
    file.pathId = file.nuPathId = pathRow.id;
    file.nuVersionId = currentId;
    file.versionId = tracking ? 0 : currentId;
    if (!tracking) snprintf(file.addDate, sizeof file.addDate, "%s", date);
    snprintf(file.nuAddDate, sizeof file.nuAddDate, "%s", date);
    snprintf(file.lastUpdate, sizeof file.lastUpdate, "%s", date);
    snprintf(file.baseName, sizeof file.baseName, "%s", basePath(p));
    snprintf(file.type, sizeof file.type, "text");
    file.releaseId = rel.id;
    snprintf(file.fmode, sizeof file.fmode, "%s", argText(fileMode));
    dbgFileAdd(&file);
    snprintf(fullPathName, sizeof fullPathName, "%s", pathRow.name);
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", versions[static_cast<size_t>(current)].sid.c_str());

    if (tracking) {
        fileAddChangeRecords(pathRow.id, file.id, currentId, "link");
        for (const TrackListEntry &e : fileTrackList()) {
            ReleaseRecord trackRelease{};
            if (dbgReleaseGetByName(&trackRelease, e.releaseName) == 0) {
                fileFixUpdate(&trackRelease, e.track.id, comp.id, comp.userId, date);
            }
        }
    }

    // The archive brought in is the text archive of a new source: kept
    // undoable until the commit (it goes again on every return before).
    FileKeepGuard keep(msgBuff);
    if (int kept = vcKeepBegin(VC_TEXT, sourceId, currentId, 1, 0, msgBuff))
        return refuse(kept == 1761 ? kept : msgLoad(msgBuff, 78, p));  // a keep that cannot be made says why
    std::string uploaded = argText(upload);
    int childStatus = runChild([&](char *m) { return vcCreate(VC_COPIED, sourceId, uploaded.c_str(), m); },
                               fileVcIsSccs(), msgBuff);
    if (childStatus < 0) return refuse(1);
    if (childStatus != 0) return refuse(msgLoad(msgBuff, 78, p));
    if (int kept = fileKeepCommit(msgBuff)) return refuse(kept);
    keep.end();
    removeUploadDir();

    std::string text = msgGet(255, p, rel.name, effectiveUser.login);
    int compId = comp.id;
    if (runChild(
            [&](char *) {
                TxNotice().subscribers(compId, action).send(text.c_str());
                return 0;
            },
            true, msgBuff) != 0) {
        return msgLoad(msgBuff, 78, p);
    }
    audit(action, p, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

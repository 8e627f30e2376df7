// levelextract.cpp - the extraction of a level's files (call 6, action
// "LevelExtract") into a directory tree: for an uncommitted level the newest
// versions that its member tracks changed, for a committed level the
// versions of its level map (all files, or only those the level changed),
// with a removed-files list of the paths the level deleted or moved away.
//
// Runs in the worker inside a read transaction; the rows are read before the
// writing child of extractRun (extract.h) is forked, which then writes the
// files and the list under the acting user's account.  Nothing in the
// database changes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "etc.h"
#include "exits.h"
#include "extract.h"
#include "list.h"
#include "msg.h"
#include "svlog.h"
#include "transactions.h"
#include "txextract.h"
#include "txfile.h"
#include "txlevel.h"
#include "txsteps.h"

namespace {

// One entry of the extraction: a file to write, or (gone) a path for the
// removed-files list only.
struct LevelEntry {
    FileRecord file;
    long sourceId;
    std::string sid, path, keywordText, gone;
    bool write;
};

// What the writing child does.
struct LevelJob {
    std::vector<LevelEntry> entries;
    int noKeywords, crlf, local, dosTarget, dosMode;
    const char *level, *release;
};

// Appends path to the removed-files list, created (emptied) in the target
// with mode 0640 on first use; *fd stays open.  Returns 0, or 1.
int goneAdd(int *fd, const std::string &path, int dosMode) {
    if (*fd < 0) {
        *fd = openat(extractState.rootFd, dosMode ? "TAVO.GON" : ".gone",
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
        if (*fd < 0) return 1;
    }
    std::string line = path + "\n";
    return write(*fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

// The child's body: every entry in order; the first failure ends it with
// message 403 after the file's own messages.
int extractLevelFiles(void *context, char *msg) {
    auto *job = static_cast<LevelJob *>(context);
    int gone = -1, rc = 0;
    for (const LevelEntry &e : job->entries) {
        if (!e.gone.empty() && goneAdd(&gone, e.gone, job->dosMode) != 0) {
            error(msgGet(110, errnoText(errno), "levelGoneAdd"));
            rc = 1;
            break;
        }
        if (!e.write) continue;
        const ExtractItem item = {&e.file, e.sourceId, e.sid.c_str(), e.path.c_str(), e.keywordText.c_str()};
        if ((rc = extractFiles(&item, 1, job->noKeywords, job->dosMode, msg, job->local, job->dosTarget)) != 0)
            break;
    }
    if (gone >= 0) close(gone);
    if (rc != 0) msgLoad(msg, 403, job->level, job->release);
    return rc;
}

// The extraction list of the level into rows: the map of a committed level
// (all or only the changed files), else the changes of its members.
// Returns 0, or the message number loaded (with extractEnd still to run).
int levelList(const LevelRecord *lvl, const char *level, const char *release, int full,
              std::vector<ChangeExtractViewRecord> &rows, char *msgBuff) {
    List *members = listNew();
    int memberCount = memberGetList(lvl->id, members);
    std::vector<InclusionRecord> inclusions;
    listRewind(members);
    while (!listEnd(members)) inclusions.push_back(*static_cast<InclusionRecord *>(listGet(members)));
    listFree(members, free);
    if (levelCommitted(lvl)) {
        List *map = listNew();
        int n = mapGetList(level, release, full == 1 ? "no" : "yes", map);
        listRewind(map);
        while (n > 0 && !listEnd(map)) rows.push_back(*static_cast<ChangeExtractViewRecord *>(listGet(map)));
        listFree(map, free);
        if (n < 0) return msgLoad(msgBuff, 34, level, release);
        if (n == 0) {
            if (full == 1) return msgLoad(msgBuff, 1559, level, release);
            return msgLoad(msgBuff, memberCount == 0 ? 1144 : 1285, level, release);
        }
        return 0;
    }
    if (memberCount == 0) return msgLoad(msgBuff, 553, level, release);
    changeGetList(inclusions, rows);
    if (rows.empty()) msgLoad(msgBuff, 35, level, release);
    return 0;
}

}  // namespace

// Extracts the files of a level into root on node (or on this host).
int txLevelExtract(const char *level, const char *release, const char *root, const char *node, const char *,
                   int noKeywords, int full, int fileMask, int dirMask, const char *uid, const char *gid, int crlf,
                   char *msgBuff) {
    const char *action = "LevelExtract";
    status(action, argText(level), argText(release), nullptr);
    // Read as the start checked it: blanks around the word do not count.
    char *noLevelName = env("TAVO_WSTRING_WITHOUT_LEVELNAME");
    bool withLevelName = !(noLevelName && (strcmp(noLevelName, "YES") == 0 || strcmp(noLevelName, "yes") == 0));
    free(noLevelName);
    if (!given(node)) return msgLoad(msgBuff, 1171);
    LevelRecord lvl;
    ReleaseRecord rel;
    int rc = levelGet(level, release, &lvl, &rel, msgBuff);
    if (rc != 0) return rc;
    char scratch[MSG_BUFF_SIZE] = "";
    if (levelAccess(rel.compId, lvl.userId, action, scratch) != 0) return msgLoad(msgBuff, 408, level, release);
    if (strcmp(lvl.state, LEVEL_WORKING) == 0) return msgLoad(msgBuff, 891, level, release, lvl.state);
    if (full == 1 && !levelCommitted(&lvl)) return msgLoad(msgBuff, 212, level, release);
    int dosTarget = extractIsDosTarget(argText(root));
    int dosMode = crlf != 0 || dosTarget;

    std::string args[5];
    extractExitTexts(args, noKeywords, full, fileMask, dirMask, crlf);
    auto exitArgs = {argText(level), argText(release), argText(root), argText(node), args[0].c_str(),
                     args[1].c_str(), args[2].c_str(), args[3].c_str(), argText(uid), argText(gid),
                     args[4].c_str(), static_cast<const char *>(lvl.state), static_cast<const char *>(lvl.type)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    int local = 0;
    bool initRefused;
    if ((rc = extractOpenTarget(node, root, fileMask, dirMask, uid, gid, dosTarget, &local, &initRefused, msgBuff)) !=
        0) {
        if (initRefused) msgLoad(msgBuff, 403, level, release);
        return rc;
    }
    std::vector<ChangeExtractViewRecord> rows;
    if ((rc = levelList(&lvl, level, release, full, rows, msgBuff)) != 0) {
        extractEnd(local);
        return rc;
    }

    // Every row the child needs is read here, before the fork.
    LevelJob job{{}, noKeywords, crlf, local, dosTarget, dosMode, level, release};
    bool committed = levelCommitted(&lvl);
    for (const ChangeExtractViewRecord &c : rows) {
        LevelEntry e{};
        if (dbgFileGetById(&e.file, c.fileId) != 0) {
            memset(&e.file, 0, sizeof e.file);
            e.file.id = -1;
        }
        bool isDelete = strcmp(c.type, "delete") == 0;
        if (committed && isDelete) continue;
        if (!committed && isDelete) {
            e.gone = c.pathName;
            job.entries.push_back(e);
            continue;
        }
        if (!committed && strcmp(c.type, "rename") == 0 && e.file.id != -1 && e.file.pathId != 0 &&
            e.file.pathId != c.pathId) {
            PathRecord old{};
            if (dbgPathGetById(&old, e.file.pathId) == 0) e.gone = old.name;
        }
        e.write = true;
        e.sourceId = c.fileSourceId;
        e.sid = c.versionSID;
        e.path = c.pathName;
        if (e.file.id == -1) {
            e.keywordText = std::string(c.pathName) + ", " + rel.name + ", " + lvl.name;
        } else {
            CompRecord comp{};
            dbgCompGetById(&comp, e.file.compId);
            e.keywordText = std::string(c.pathName) + ", " + comp.name + ", " + rel.name;
            if (withLevelName) e.keywordText += std::string(", ") + lvl.name;
        }
        job.entries.push_back(e);
    }
    if (int failed = dbCommit()) return failed;
    rc = extractRun(extractLevelFiles, &job, msgBuff);
    extractEnd(local);
    if (rc != 0) return rc;
    audit(action, argText(level), argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    return 0;
}

// remove.cpp - the removal of what an archive has archived, when the
// operator asked for it: paths, file rows, versions and version-control
// files, levels with their maps, releases with their environments and
// approvers, tracks with everything that hangs on them, and the defects and
// features that nothing refers to any more.
//
// It runs last, in archive mode, on the lists the earlier steps filled.
// Every row goes in one transaction, committed once at the end of the rows:
// an interruption before that commit (a signal, a failure, a kill) leaves
// the family as it was, so the same archive can simply be run again; the
// release rows go last within it.  The files (version-control files, level
// maps and their release directories; for a PVCS family the list of the
// files its owner removes) are touched only after the commit, since a file
// removed under rows that a rollback brings back would leave the family
// without the history of a version.  Before the commit, the files to remove
// are written to the journal TAVOarchive.removal in the family home; it goes
// once they are all gone.  A run that ends between the commit and that end
// (a kill, a failed rm) leaves the journal, and the next archive finishes
// it before anything else, taking away only the files whose rows are gone.
//
// Every command's exit status is judged with its output: a command that
// failed, printed an error or was stopped (a termination signal makes the
// runner stop it) is a failure, and a noted signal ends the removal at the
// next halt point through the clean-up path with exit status 1.
//
// A path row goes only when, once the archived tracks and files are gone, no
// FILES or CHANGES row refers to it any more: a path that a file or a change
// outside the archive shares stays.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archive.h"
#include "etc.h"
#include "msg.h"
#include "populate.h"
#include "runner.h"

// The journal of the files a committed removal takes away.
static constexpr const char *journalFile = "TAVOarchive.removal";

static struct {
    int release;                   // a release archive (no level named)
    int vcFileListed;              // a PVCS file was listed for the operator
    std::vector<int> pathsToDrop;  // paths that pass the first test
    std::vector<std::pair<int, int>> vcFiles;  // (source id, kind) of the SCCS files to remove
} rm;

int countFilesWithSourceIdInFileList(int sourceId) {
    int n = 0;
    eachItem(arch.fileIdList, [&](void *item) {
        FileRecord f = {};
        if (dbgFileGetById(&f, *static_cast<int *>(item)) == 0 && f.sourceId == sourceId) n++;
    });
    return n;
}

int findMaxVersionIdInVersionList(List *versions) {
    int best = 0;
    eachItem(versions, [&](void *item) { best = std::max(best, *static_cast<int *>(item)); });
    return best;
}

void deleteForSourceIdFromVersionList(List *versions) {
    eachItem(versions, [](void *item) { dbgVersionDeleteById(*static_cast<int *>(item)); });
}

void deleteForSourceIdFromVersionListExceptId(List *versions, int keep) {
    eachItem(versions, [&](void *item) {
        if (*static_cast<int *>(item) != keep) dbgVersionDeleteById(*static_cast<int *>(item));
    });
}

// Writes text to the PVCS clean-up file; 0, or 1 after 1458.
static int pvcsLine(const std::string &text) {
    ArchiveFile &p = arch.files[AF_PVCS];
    if (p.fp == nullptr || fputs(text.c_str(), p.fp) < 0) return say(1458, p.path), 1;
    return 0;
}

int deleteVCFile(int sourceId, int kind) {
    std::string target = arch.familyHomeDir + vcLocationPath(sourceId, kind);
    if (isPvcs()) {
        // The PVCS login owns those files: the operator removes them.
        if (pvcsLine(target + "\n") != 0) return 1;
        rm.vcFileListed = 1;
        return 0;
    }
    archiveHaltPoint();
    std::string cmd = (isBinaryDirKind(kind) ? "rm -fr " : "rm ") + shellWord(target.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();  // a command stopped by a signal ends the run as the signal's
    if (commandFailed(status)) return say(1464, commandFault(cmd, status).c_str()), 1;
    return 0;
}

// The FILES row of source sourceId in the first archived release that has
// one, into *f.  Returns 0, or 1403 when there is none.
static int firstArchivedFile(int sourceId, FileRecord *f) {
    int rc = 1403;
    eachItem(arch.releaseIdList, [&](void *item) {
        if (rc == 0) return;
        FileRecord found = {};
        if (dbgFileGetBySourceIdAndRelease(&found, sourceId, *static_cast<int *>(item)) == 0) {
            *f = found;
            rc = 0;
        }
    });
    return rc;
}

int removeVCfilesAndVersions() {
    rm.vcFileListed = 0;
    rm.vcFiles.clear();
    eachItem(arch.sourceIdList, [&](void *item) {
        archiveHaltPoint();
        auto *e = static_cast<SourceEntry *>(item);
        int all = dbgFileCountBySourceId(e->sourceId);
        if (all != 0 && all == countFilesWithSourceIdInFileList(e->sourceId)) {
            FileRecord f = {};
            if (firstArchivedFile(e->sourceId, &f) == 0) {
                int kind = fileType(&f);
                if (!rm.release) {
                    int highest = findMaxVersionIdInVersionList(e->versions);
                    dbgVersionResetPreviousId(highest);
                    if (f.versionId == highest) deleteForSourceIdFromVersionListExceptId(e->versions, highest);
                    else deleteForSourceIdFromVersionList(e->versions);
                } else {
                    rm.vcFiles.push_back({e->sourceId, kind});
                    dbgVersionDeleteBySourceId(e->sourceId);
                }
            }
        }
        if (rm.release && all != 0) {
            eachItem(arch.releaseIdList, [&](void *r) {
                dbgFileDeleteBySourceIdAndReleaseId(e->sourceId, *static_cast<int *>(r));
            });
        }
    });
    return 0;
}

// After the commit: removes the version-control files of the removed
// sources (SCCS), or lists them for the PVCS owner.  Returns 0, or 1 after
// its message.
static int removeVCfiles() {
    if (isPvcs() && !rm.vcFiles.empty() && pvcsLine(std::string("\n") + msgGet(1486) + "\n") != 0) return 1;
    for (const auto &v : rm.vcFiles) {
        if (deleteVCFile(v.first, v.second) != 0) return 1;
    }
    if (!isPvcs()) return 0;
    ArchiveFile &p = arch.files[AF_PVCS];
    if (rm.vcFileListed) {
        if (fflush(p.fp) != 0) return say(1435, "tavoarchive", p.path), 1;
        int fd = p.fd;
        p.fd = -1;
        if (close(fd) != 0) return say(1436, arch.program, p.path), 1;
        say(1485, p.path);
    } else {
        removePvcsCleanupFile();
    }
    return 0;
}

void removePvcsCleanupFile() {
    ArchiveFile &p = arch.files[AF_PVCS];
    if (p.fd >= 0 && p.fp != nullptr) fclose(p.fp);
    p.fp = nullptr;
    p.fd = -1;
    if (p.made) unlink(p.path);
    p.made = 0;
}

// Counts of the rows that still name path pathId.
static int pathInUse(int pathId) {
    static DbStatement files = {"SELECT COUNT(*) FROM FILES WHERE PATHID=?1 OR NUPATHID=?1"};
    static DbStatement changes = {"SELECT COUNT(*) FROM CHANGES WHERE PATHID=?1"};
    return dbCount(files, {pathId}) + dbCount(changes, {pathId});
}

// Removes the map of level level of release release; 0, or 1 after 1474.
static int removeMap(const std::string &release, const std::string &level) {
    std::string m = std::string(arch.familyHomeDir) + "/maps/" + release + "/" + level;
    if (unlink(m.c_str()) != 0 && errno != ENOENT) return say(1474, m.c_str(), strerror(errno)), 1;
    return 0;
}

// Removes the map directory of release release; 0, or 1 after 1474.
static int removeMapDir(const std::string &release) {
    std::string dir = std::string(arch.familyHomeDir) + "/maps/" + release;
    if (!dirExists(dir.c_str())) return 0;
    std::string cmd = "rmdir " + shellWord(dir.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();
    if (commandFailed(status)) return say(1474, dir.c_str(), commandFault(cmd, status).c_str()), 1;
    return 0;
}

// A name as one blank-free word of the journal: every byte that is a blank,
// a control character, a '%' or not ASCII is written as '%' and two hex
// digits, so that any name comes back as it was (journalDecode).
static std::string journalWord(const std::string &name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string word;
    for (unsigned char c : name) {
        if (c <= 0x20 || c == '%' || c >= 0x7f) {
            word += '%';
            word += hex[c >> 4];
            word += hex[c & 0xf];
        } else {
            word += static_cast<char>(c);
        }
    }
    return word;
}

// The name that journal word word stands for; 0, or 1 when word is not one
// that journalWord writes.
static int journalDecode(const std::string &word, std::string *name) {
    name->clear();
    for (size_t i = 0; i < word.size(); i++) {
        unsigned char c = static_cast<unsigned char>(word[i]);
        if (c <= 0x20 || c >= 0x7f) return 1;
        if (c != '%') {
            *name += static_cast<char>(c);
            continue;
        }
        if (i + 2 >= word.size()) return 1;
        int value = 0;
        for (size_t k = i + 1; k <= i + 2; k++) {
            char h = word[k];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) return 1;
            value = value * 16 + d;
        }
        *name += static_cast<char>(value);
        i += 2;
    }
    return 0;
}

// Writes the journal of the files that the removal takes away after its
// commit (the SCCS version-control files, the maps and the map
// directories), synced to the disk by the whole-file routine: one line each, its words separated by
// one blank, every name written by journalWord.  Returns 0, or 1 after
// 1458.
static int writeJournal(const std::vector<std::pair<std::string, std::string>> &maps,
                        const std::vector<std::string> &mapDirs) {
    std::string text;
    if (!isPvcs()) {
        for (const auto &v : rm.vcFiles) text += "vc " + std::to_string(v.first) + " " + std::to_string(v.second) + "\n";
    }
    for (const auto &m : maps) text += "map " + journalWord(m.first) + " " + journalWord(m.second) + "\n";
    for (const std::string &r : mapDirs) text += "dir " + journalWord(r) + "\n";
    std::string path = std::string(arch.familyHomeDir) + "/" + journalFile;
    // Whole or not at all, never through a link planted at its name, and
    // the home directory's names synced before the commit counts on them.
    if (fileReplace(path.c_str(), text.data(), text.size(), 0600) != 0) return say(1458, path.c_str()), 1;
    return 0;
}

// 1 when name can be a release or level name in a path below maps/.
static int plainWord(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int finishInterruptedRemoval() {
    std::string path = std::string(arch.familyHomeDir) + "/" + journalFile;
    FILE *fp = fopen(path.c_str(), "r");
    if (fp == nullptr) return 0;
    say(1734, path.c_str());
    static DbStatement versions = {"SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID=?1"};
    int failed = 0;
    char *buf = nullptr;
    size_t bufSize = 0;
    for (ssize_t n; (n = getline(&buf, &bufSize, fp)) >= 0;) {
        std::string line(buf, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // The words of the line, each decoded; a line of another form is
        // none of the journal's and is passed over.
        std::vector<std::string> words;
        int bad = 0;
        for (size_t start = 0;;) {
            size_t blank = line.find(' ', start);
            std::string name;
            bad |= journalDecode(line.substr(start, blank == std::string::npos ? std::string::npos : blank - start), &name);
            words.push_back(name);
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
        if (bad || words.size() < 2) continue;
        const std::string &what = words[0], &first = words[1];
        if (what == "vc" && words.size() == 3 && !isPvcs()) {
            int sourceId = atoi(first.c_str()), kind = atoi(words[2].c_str());
            // Only a source whose rows are all gone: the commit happened.
            if (sourceId <= 0 || dbgFileCountBySourceId(sourceId) != 0 || dbCount(versions, {sourceId}) != 0) continue;
            if (access((arch.familyHomeDir + vcLocationPath(sourceId, kind)).c_str(), F_OK) == 0 &&
                deleteVCFile(sourceId, kind) != 0)
                failed = 1;
        } else if (what == "map" && words.size() == 3 && plainWord(first) && plainWord(words[2])) {
            const std::string &second = words[2];
            ReleaseRecord r = {};
            LevelRecord l = {};
            if (dbgReleaseGetByName(&r, first.c_str()) == 0 && dbgLevelGet(&l, second.c_str(), r.id) == 0) continue;
            if (removeMap(first, second) != 0) failed = 1;
        } else if (what == "dir" && words.size() == 2 && plainWord(first)) {
            ReleaseRecord r = {};
            if (dbgReleaseGetByName(&r, first.c_str()) == 0) continue;
            if (removeMapDir(first) != 0) failed = 1;
        }
    }
    free(buf);
    fclose(fp);
    if (!failed) unlink(path.c_str());
    return failed;
}

int removeArchivedObjects() {
    rm.release = arch.levelName[0] == '\0';
    rm.pathsToDrop.clear();
    std::string home = arch.familyHomeDir;
    std::vector<std::pair<std::string, std::string>> maps;  // (release, level): removed after the commit
    std::vector<std::string> mapDirs;                        // release names: likewise

    if (rm.release && listSize(arch.pathIdList) > 0) {
        say(1546);
        eachItem(arch.pathIdList, [](void *item) {
            int pathId = *static_cast<int *>(item);
            if (dbgFileCountByPathId(pathId) == 1) rm.pathsToDrop.push_back(pathId);
        });
    }

    if (listSize(arch.sourceIdList) > 0) say(1545);
    if (removeVCfilesAndVersions() != 0) return 1;
    archiveHaltPoint();

    if (listSize(arch.levelIdList) > 0) {
        say(1543);
        eachItem(arch.levelIdList, [&](void *item) {
            LevelRecord l = {};
            ReleaseRecord r = {};
            if (dbgLevelGetById(&l, *static_cast<int *>(item)) != 0) return;
            if (dbgReleaseGetById(&r, l.releaseId) == 0) maps.push_back({r.name, l.name});
            dbgLevelDelete(l.id);
            dbgInclusionDelete(l.id);
        });
    }
    archiveHaltPoint();

    if (listSize(arch.trackIdList) > 0) {
        say(1544);
        eachItem(arch.trackIdList, [](void *item) {
            int trackId = *static_cast<int *>(item);
            TrackRecord t = {};
            if (dbgTrackGetById(&t, trackId) == 0) dbgSizeDeleteByRelDef(t.releaseId, t.defectId);
            dbgTrackDelete(trackId);
            dbgApprovalDeleteForTrack(trackId);
            dbgFixDelete(trackId);
            dbgTestFreeAll(trackId);
            dbgLinkageDeleteByTrack(trackId);
            dbgChangeDeleteForTrack(trackId);
        });
    }
    archiveHaltPoint();

    // The paths, now that the archived files and changes are gone.
    for (int pathId : rm.pathsToDrop) {
        if (pathInUse(pathId) == 0) dbgPathDeleteById(pathId);
    }

    if (listSize(arch.defectFeatureIdList) > 0) {
        say(1547);
        eachItem(arch.defectFeatureIdList, [](void *item) {
            int defectId = *static_cast<int *>(item);
            if (dbgTrackExistsForDefect(defectId) != 0 || dbgVerifyExistsIncomplete(defectId) != 0) return;
            dbgHistoryDeleteForDefect(defectId);
            dbgSizeDeleteAll(defectId);
            dbgVerifyDelete(defectId);
            dbgNoteDeleteForDefect(defectId);
            dbgDefectDelete(defectId);
        });
    }
    archiveHaltPoint();

    // The releases last: while a release row is there, the archive of what
    // hangs on it can be run again.
    if (rm.release) {
        say(1542);
        eachItem(arch.releaseIdList, [&](void *item) {
            ReleaseRecord r = {};
            if (dbgReleaseGetById(&r, *static_cast<int *>(item)) != 0) return;
            dbgEnvDeleteForRelease(r.id);
            dbgApproverDeleteForRelease(r.id);
            dbgReleaseDeleteById(r.id);
            mapDirs.push_back(r.name);
        });
    }
    dbgDefectModifyReleaseId(0, 0);
    archiveHaltPoint();

    if (writeJournal(maps, mapDirs) != 0) return 1;
    say(1347);
    if (dbCommit() != 0) return say(109), 1;
    arch.removalCommitted = 1;

    // The files, now that their rows are gone for good.
    int failed = 0;
    for (const auto &m : maps) {
        archiveHaltPoint();
        if (removeMap(m.first, m.second) != 0) failed = 1;
    }
    for (const std::string &release : mapDirs) {
        archiveHaltPoint();
        if (removeMapDir(release) != 0) failed = 1;
    }
    if (removeVCfiles() != 0) failed = 1;
    if (!failed) unlink((home + "/" + journalFile).c_str());
    return failed;
}

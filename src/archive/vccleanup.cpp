// vccleanup.cpp - the deltas of an archived version-control file that
// belong to no archived version: removed from the archive's copy at once
// (file-system archive: SCCS rmdel or PVCS vdel on the copy) or listed in
// TAVOarchive.VCcleanup (device archive), which the restore reads back to
// remove them after it has put the files in place.  The family's own files
// are never changed here.
//
// TAVOarchive.VCcleanup: the two header lines of message 1465, then one line
// "<source id> : <file kind> <SID>\n" per delta to remove, source by source
// in the order the sources are archived, within a source in the order prs
// (newest first) or the revision scan below gives them.
//
// A delta is archived when an archived VERSIONS row of its source carries
// its SID exactly; a source with no archived version is left whole.  The
// commands come from TAVO_VCBIN and run through the command runner.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive.h"
#include "etc.h"
#include "medium.h"
#include "msg.h"
#include "populate.h"
#include "runner.h"
#include "vc.h"
#include "vcwords.h"

// The archived SIDs of source sourceId; *found is 0 when the source has no
// entry in sourceIdList (nothing of it is archived apart).
static std::vector<std::string> archivedSids(int sourceId, int *found) {
    std::vector<std::string> sids;
    *found = 0;
    eachItem(arch.sourceIdList, [&](void *item) {
        auto *e = static_cast<SourceEntry *>(item);
        if (*found || e->sourceId != sourceId) return;
        *found = 1;
        eachItem(e->versions, [&](void *version) {
            VersionRecord v = {};
            if (dbgVersionGetById(&v, *static_cast<int *>(version)) == 0) sids.push_back(v.SID);
        });
    });
    return sids;
}

// The versions that a file-system archive's trimmed copy of a history file
// keeps, newest first, by the copy's path; a copy not named here is the
// family's file whole.
static std::map<std::string, std::vector<std::string>> keptVersions;

// 1 when sid is one of sids.
static int isArchived(const std::vector<std::string> &sids, const std::string &sid) {
    for (const std::string &s : sids) {
        if (s == sid) return 1;
    }
    return 0;
}

// The SCCS history file of source f: the family's (device archive) or the
// archive's copy (file-system archive).
static std::string historyFile(const FileRecord *f, int kind) {
    std::string base = isDeviceArchive() ? arch.familyHomeDir : arch.fileSystemName;
    return base + vcLocationPath(f->sourceId, kind) + (isBinaryDirKind(kind) ? "/s.binary" : "");
}

// The SIDs of history file path, newest first, into *sids.  Returns 0, or 1
// after message 1471.
static int prsSids(const std::string &path, std::vector<std::string> *sids) {
    // A prs that fails without a word would leave later deltas in the copy.
    std::string cmd = vcCommandWord("prs") + " -e -d\":I:\" " + shellWord(path.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();
    if (commandFailed(status)) return say(1471, path.c_str(), commandFault(cmd, status).c_str()), 1;
    const char *p = stdOutBuf;
    while (*p) {
        const char *end = strchr(p, '\n');
        std::string line = end ? std::string(p, end) : std::string(p);
        if (!line.empty()) sids->push_back(line);
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

// Appends the clean-up line of one delta; returns 0, or 1 after 1458.
static int cleanupLine(const FileRecord *f, int kind, const std::string &sid) {
    ArchiveFile &clean = arch.files[AF_VCCLEAN];
    if (fprintf(clean.fp, "%ld : %d %s\n", static_cast<long>(f->sourceId), kind, sid.c_str()) < 0)
        return say(1458, clean.path), 1;
    return 0;
}

int genSCCSvcCleanUPfile(const FileRecord *f, int kind) {
    int found = 0;
    std::vector<std::string> archived = archivedSids(f->sourceId, &found);
    if (!found) return 0;
    std::vector<std::string> sids;
    if (prsSids(historyFile(f, kind), &sids) != 0) return 1;
    for (const std::string &sid : sids) {
        if (!isArchived(archived, sid) && cleanupLine(f, kind, sid) != 0) return 1;
    }
    return 0;
}

// Runs rmdel of sid on history file path; 0, or 1 after 1471.
static int rmdel(const std::string &path, const std::string &sid) {
    std::string cmd = vcCommandWord("rmdel") + " " + shellWord(("-r" + sid).c_str()) + " " + shellWord(path.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();
    if (commandFailed(status) || stdOutBuf[0] != '\0') return say(1471, path.c_str(), commandFault(cmd, status).c_str()), 1;
    return 0;
}

int parseSCCSvcFiles(const FileRecord *f, int kind) {
    int found = 0;
    std::vector<std::string> archived = archivedSids(f->sourceId, &found);
    if (!found) return 0;
    std::string history = historyFile(f, kind);
    std::vector<std::string> sids;
    if (prsSids(history, &sids) != 0) return 1;
    std::string loc = vcLocationPath(f->sourceId, kind);
    std::string familyDir = arch.familyHomeDir + loc, copyDir = arch.fileSystemName + loc;
    std::vector<std::string> &kept = keptVersions[history];
    kept.clear();
    for (const std::string &sid : sids) {
        if (isArchived(archived, sid)) {
            kept.push_back(sid);
            if (!isBinaryDirKind(kind)) continue;
            // The information file names the archived full copies and
            // reverse deltas of a binary directory.
            for (const std::string &p : {familyDir + "/" + sid, familyDir + "/" + sid + "d"}) {
                if (fileIsThere(p.c_str()) && infoLine("%s\n", p.c_str())) return 1;
            }
            continue;
        }
        if (!isBinaryDirKind(kind)) {
            if (rmdel(history, sid) != 0) return 1;
            continue;
        }
        std::string sidFile = copyDir + "/" + sid;
        if (sid.size() < 2 || sid.compare(sid.size() - 2, 2, ".1") != 0) {
            char previous[VC_SID_SIZE];
            snprintf(previous, sizeof previous, "%s", sid.c_str());
            vcCalcPreviousVer(previous);
            static char msg[40000];
            msg[0] = '\0';
            if (vcGetSCCSBinaryFile((copyDir + "/" + previous).c_str(), nullptr, msg) == -1) {
                fprintf(arch.out, "\n%s\n", msg);
                fflush(arch.out);
                return 1;
            }
            unlink((sidFile + "d").c_str());
        }
        unlink(sidFile.c_str());
        if (rmdel(history, sid) != 0) return 1;
    }
    return 0;
}

// 1 when text holds one of the failure words of the PVCS commands or the
// command's own name (word).
static int pvcsError(const char *text, const char *word) {
    for (const char *w : {"ERROR", "Error", "error", word}) {
        if (strstr(text, w) != nullptr) return 1;
    }
    return 0;
}

// The word of text that starts at at (up to white space).
static std::string wordAt(const std::string &text, size_t at) {
    size_t end = text.find_first_of(" \t\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Runs vlog -br on archive file path and hands every revision that the scan
// selects to handle (0 to go on).  Returns 0, or 1 after a failure.
template <typename F> static int scanRevisions(const std::string &path, F handle) {
    std::string cmd = vcCommandWord("vlog") + " -br " + shellWord(path.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();
    if (pvcsError(stdErrBuf, "vlog:")) return say(1471, path.c_str(), stdErrBuf), 1;
    if (status != 0) return say(1471, path.c_str(), commandFault(cmd, status).c_str()), 1;
    std::string text = stdOutBuf;  // the later vdel commands reuse the buffers
    for (;;) {
        size_t rev = text.find("Rev 1.");
        if (rev == std::string::npos) return 0;
        size_t one = text.find("1.", rev);
        std::string revision = wordAt(text, one);
        std::string branch = "Branches:  " + revision + ".1";
        size_t line = std::string::npos;
        for (size_t at = text.find(branch, one); at != std::string::npos; at = text.find(branch, at + 1)) line = at;
        size_t chosenOne = one, branchOne = std::string::npos;
        if (line != std::string::npos) {
            size_t next = text.find("Rev 1.", line);
            // A branch line with no revision after it: the revision itself
            // is taken, so the scan always ends.
            if (next != std::string::npos) {
                chosenOne = text.find("1.", next);
                branchOne = line + strlen("Branches:  ");
            }
        }
        std::string chosen = wordAt(text, chosenOne);
        if (handle(chosen) != 0) return 1;
        if (!chosen.empty() && chosen.back() == '0' && branchOne != std::string::npos) text.replace(branchOne, 2, "XX");
        text.replace(chosenOne, 2, "XX");
    }
}

// One revision of a device archive: listed for removal unless archived.
// Returns 0, or 1 after 1458.
static int processSID(const std::string &revision, const FileRecord *f, int kind, const std::vector<std::string> &archived) {
    if (isArchived(archived, revision)) return 0;
    return cleanupLine(f, kind, revision);
}

// One revision of a file-system archive: removed from the copy with vdel
// unless archived.  Returns 0, or 1 after 1471.
static int parseSID(const std::string &revision, const FileRecord *, int, const std::string &copy,
             const std::vector<std::string> &archived) {
    if (isArchived(archived, revision)) return 0;
    std::string cmd = vcCommandWord("vdel") + " -q -y " + shellWord(("-r" + revision).c_str()) + " " + shellWord(copy.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();
    int failed = 0;
    if (pvcsError(stdOutBuf, "vdel:")) failed = (say(1471, copy.c_str(), stdOutBuf), 1);
    if (pvcsError(stdErrBuf, "vdel:")) failed = (say(1471, copy.c_str(), stdErrBuf), 1);
    if (!failed && status != 0) failed = (say(1471, copy.c_str(), commandFault(cmd, status).c_str()), 1);
    return failed;
}

int genPVCSvcCleanUPfile(const FileRecord *f, int kind) {
    int found = 0;
    std::vector<std::string> archived = archivedSids(f->sourceId, &found);
    if (!found) return 0;
    std::string path = arch.familyHomeDir + vcLocationPath(f->sourceId, kind);
    return scanRevisions(path, [&](const std::string &r) { return processSID(r, f, kind, archived); });
}

int parsePVCSvcFiles(const FileRecord *f, int kind) {
    int found = 0;
    std::vector<std::string> archived = archivedSids(f->sourceId, &found);
    if (!found) return 0;
    std::string copy = arch.fileSystemName + vcLocationPath(f->sourceId, kind);
    return scanRevisions(copy, [&](const std::string &r) { return parseSID(r, f, kind, copy, archived); });
}

int checkCleanupFile(std::string *reason) {
    ArchiveFile &clean = arch.files[AF_VCCLEAN];
    FILE *fp = fopen(clean.path, "r");
    std::vector<CleanupDelta> deltas;
    int unread = fp == nullptr || readCleanupFile(fp, isPvcs(), CLEANUP_LINE_MAX, &deltas) != 0;
    if (fp != nullptr) fclose(fp);
    if (unread) return *reason = msgGet(1731, archiveFileNames[AF_VCCLEAN]), 1;
    for (const CleanupDelta &d : deltas) {
        int found = 0;
        std::vector<std::string> archived = archivedSids(static_cast<int>(d.sourceId), &found);
        // A source that is not archived apart is archived whole: none of
        // its deltas is listed.
        if (!found || isArchived(archived, d.sid)) return *reason = msgGet(1770, d.sid.c_str(), d.sourceId), 1;
    }
    return 0;
}

// Writes version sid of SCCS history file path into the new file out
// (binary: the full copy that the binary directory of path rebuilds).
// Returns 0; 1 when the binary directory cannot rebuild it; 2 after message
// 1471 when get failed.
static int extractVersion(const std::string &path, const std::string &sid, int binary, const std::string &out) {
    if (binary) {
        std::string dir = path.substr(0, path.rfind('/'));
        static char msg[40000];
        msg[0] = '\0';
        return vcGetSCCSBinaryFile((dir + "/" + sid).c_str(), out.c_str(), msg) == -1 ? 1 : 0;
    }
    std::string cmd = vcCommandWord("get") + " -p -k -s " + shellWord(("-r" + sid).c_str()) + " " +
                      shellWord(path.c_str()) + " >" + shellWord(out.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();
    if (commandFailed(status)) return say(1471, path.c_str(), commandFault(cmd, status).c_str()), 2;
    return 0;
}

// The bytes of file path ("" when it cannot be read, with *failed 1).
static std::string bytesOf(const std::string &path, int *failed) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) *failed = 1;
    return text.str();
}

// A new private file at the top of the destination for one extracted
// version (the destination has the room for the archive; the family home
// may not); "" on failure.
static std::string versionFile() { return privateTempFile(std::string(arch.fileSystemName) + "/" + READBACK_PREFIX); }

int checkSccsCopy(const std::string &copy, const std::string &family, const std::string &entry, std::string *reason) {
    std::vector<std::string> inCopy, expected;
    if (prsSids(copy, &inCopy) != 0) return *reason = msgGet(1769, entry.c_str()), 1;
    auto k = keptVersions.find(copy);
    if (k != keptVersions.end()) expected = k->second;
    else if (prsSids(family, &expected) != 0) return *reason = msgGet(1769, entry.c_str()), 1;
    for (const std::string &sid : expected) {
        if (!isArchived(inCopy, sid)) return *reason = msgGet(1771, entry.c_str(), sid.c_str()), 1;
    }
    for (const std::string &sid : inCopy) {
        if (!isArchived(expected, sid)) return *reason = msgGet(1771, entry.c_str(), sid.c_str()), 1;
    }
    int binary = copy.size() >= 9 && copy.compare(copy.size() - 9, 9, "/s.binary") == 0;
    for (const std::string &sid : expected) {
        for (int asBinary = 0; asBinary <= binary; asBinary++) {
            std::string mine = versionFile(), theirs = versionFile();
            int failed = mine.empty() || theirs.empty();
            if (!failed) failed = extractVersion(copy, sid, asBinary, mine);
            if (!failed) failed = extractVersion(family, sid, asBinary, theirs);
            if (!failed && bytesOf(mine, &failed) != bytesOf(theirs, &failed)) failed = 1;
            for (const std::string &p : {mine, theirs})
                if (!p.empty()) unlink(p.c_str());
            if (failed == 2) return reason->clear(), 1;
            if (failed) return *reason = msgGet(1771, entry.c_str(), sid.c_str()), 1;
        }
    }
    return 0;
}

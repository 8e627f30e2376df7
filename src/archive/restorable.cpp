// restorable.cpp - the checks that an archive is one that tavorestore
// restores whole, made before anything is removed, with the restore's own
// routines (medium.cpp): the same listing, entry checks and scan by whole
// names.
//
// A device archive is checked twice.  Before cpio writes it, its cpio list:
// every name one that the restore extracts (relative, no ".." component, no
// control character; a plain file or a directory in the family home), the
// work files that the restore needs found in it as the restore finds them,
// and the clean-up file read by the restore's own parser, none of its lines
// naming a delta of a version that the archive keeps.  After cpio, the
// device itself: where it can be read again (anything but a pipe, a socket
// or a no-rewind tape) it is read back from the medium, past the kernel's
// cache, and checked as it is read (no copy of it is made): every entry one
// that the restore takes, its entries those of the list, and every file on
// it the bytes of the family's file of its name (the list among them);
// where it cannot, the entries that cpio reports written must be the
// list's.  A file-system archive is checked in its destination as the
// restore takes it, and every file there against the family's: a copy byte
// for byte, a trimmed SCCS file version by version.
//
// Before the removal's journal and commit, every file of the archive, its
// directories and the device are synced (syncArchive): a power cut after
// the commit finds the archive on the disk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive.h"
#include "loadcheck.h"
#include "etc.h"
#include "medium.h"
#include "msg.h"
#include "runner.h"


// Reads up to n bytes of fd into buf, fewer only at the end of the file.
// Returns the count, or -1.
static ssize_t readFull(int fd, char *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t k = read(fd, buf + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    return static_cast<ssize_t>(got);
}

// 1 when path is a plain file or a directory (not followed when a link).
static int plainOrDir(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// 1 when the family's database kind writes the notes and versions files.
static int hasDataFiles() { return strcmp(arch.database, "oracle") != 0; }

// The refusal of the archive written: message 1729 with the reason.
// Returns 1.
static int refuse(const std::string &reason) {
    say(1729, reason.c_str());
    return 1;
}

// The refusal of an archive not yet written: message 1873 with the reason.
// Returns 1.
static int refuseBefore(const std::string &reason) {
    say(1873, reason.c_str(), arch.deviceName);
    return 1;
}

// The lines of file path into *lines.  Returns 0, or 1 when it cannot be
// read.
static int readLines(const std::string &path, std::vector<std::string> *lines) {
    lines->clear();
    std::ifstream in(path);
    if (!in) return 1;
    for (std::string line; std::getline(in, line);) lines->push_back(line);
    return in.bad() ? 1 : 0;
}

// The checks of a device archive's cpio list, before cpio writes it.
static int checkCpioList() {
    std::vector<std::string> lines;
    if (readLines(arch.files[AF_CPIO].path, &lines) != 0 || lines.empty())
        return refuseBefore(msgGet(1731, arch.files[AF_CPIO].path));
    for (const std::string &name : lines) {
        if (!safeEntryName(name) || !plainOrDir(std::string(arch.familyHomeDir) + "/" + name))
            return refuseBefore(msgGet(1730, name.c_str()));
    }
    std::vector<std::string> needed = requiredArchiveFiles(hasDataFiles());
    needed.push_back(archiveFileNames[AF_CPIO]);
    for (const std::string &name : needed) {
        std::string entry;
        if (findListEntry(lines, name.c_str(), &entry) != 0) return refuseBefore(msgGet(1731, name.c_str()));
    }
    std::string reason;
    if (checkCleanupFile(&reason) != 0) return refuseBefore(reason);
    return 0;
}

// 1 when the plain files a and b hold the same bytes (0 also when either
// cannot be read).
static int sameBytes(const std::string &a, const std::string &b) {
    int fa = open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    int fb = open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    int same = fa >= 0 && fb >= 0;
    std::vector<char> ba(65536), bb(65536);
    while (same) {
        ssize_t na = readFull(fa, ba.data(), ba.size()), nb = readFull(fb, bb.data(), bb.size());
        if (na < 0 || na != nb || memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) same = 0;
        if (na <= 0) break;
    }
    for (int fd : {fa, fb})
        if (fd >= 0) close(fd);
    return same;
}

int checkCopied(const std::string &from, const std::string &to) {
    if (sameBytes(from, to)) return 0;
    size_t top = strlen(arch.fileSystemName);
    std::string entry = to.compare(0, top, arch.fileSystemName) == 0 && to.size() > top + 1 ? to.substr(top + 1) : to;
    return refuse(msgGet(1769, entry.c_str()));
}

// Compares every file below directory rel of the destination ("" its top)
// with the family's file of its name: the archive's work files at the top
// are its own; a version-control history file, which the archive trims, is
// checked version by version (checkSccsCopy), a PVCS archive file is
// trimmed by vdel and left to it; a full copy that the trimming rebuilt in
// a binary directory is one of its versions; every other file is a copy,
// byte for byte.  Returns 0, or 1 after 1729.
static int compareWithFamily(const std::string &rel) {
    std::string dir = std::string(arch.fileSystemName) + (rel.empty() ? "" : "/" + rel);
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return refuse(msgGet(1769, rel.c_str()));
    std::vector<std::string> names;
    for (struct dirent *e; (e = readdir(d)) != nullptr;) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    int inVc = rel == "vc" || rel.rfind("vc/", 0) == 0;
    for (const std::string &n : names) {
        std::string r = rel.empty() ? n : rel + "/" + n, copy = dir + "/" + n;
        std::string family = std::string(arch.familyHomeDir) + "/" + r;
        struct stat st;
        if (lstat(copy.c_str(), &st) != 0) return refuse(msgGet(1769, r.c_str()));
        if (S_ISDIR(st.st_mode)) {
            if (compareWithFamily(r) != 0) return 1;
            continue;
        }
        if (rel.empty() && n.rfind("TAVOarchive.", 0) == 0) continue;
        if (inVc && isPvcs()) continue;
        if (inVc && n.rfind("s.", 0) == 0) {
            std::string reason;
            if (checkSccsCopy(copy, family, r, &reason) != 0) return reason.empty() ? 1 : refuse(reason);
            continue;
        }
        if (inVc && !fileIsThere(family.c_str()) && fileIsThere((dir + "/s.binary").c_str())) continue;
        if (!sameBytes(copy, family)) return refuse(msgGet(1769, r.c_str()));
    }
    return 0;
}

// The checks of a file-system archive's destination.
static int checkDestination() {
    std::string entry;
    int refused = checkArchiveDirectory(arch.fileSystemName, hasDataFiles(), &entry);
    if (refused != 0) return refuse(refused == 1731 ? msgGet(1731, entry.c_str()) : msgGet(1730, entry.c_str()));
    return compareWithFamily("");
}

// The data files of the archive read as the restore loads them, every
// statement accepted and none run.  Returns 0, or 1 after refuse (before
// cpio for a device archive).
static int checkDataFiles() {
    if (!hasDataFiles()) return 0;
    const struct {
        int index;
        std::vector<std::string> tables;
    } files[] = {{AF_DBDATA, populateTables()},
                 {AF_NOTES, tableNames({&tableNotes})},
                 {AF_VERSIONS, tableNames({&tableVersions})}};
    for (const auto &d : files) {
        ArchiveFile &af = arch.files[d.index];
        if (af.fp != nullptr) fflush(af.fp);
        std::string path = isDeviceArchive() ? af.path : std::string(arch.fileSystemName) + "/" + archiveFileNames[d.index];
        FILE *fp = fopen(path.c_str(), "r");
        std::string why = msgGet(1731, archiveFileNames[d.index]);
        long line = 0;
        auto none = [](const std::string &, std::string *) { return 0; };
        int refused = fp == nullptr || scanStatements(fp, d.tables, none, [](std::string *) { return 0; }, &why, &line) != 0;
        if (fp != nullptr) fclose(fp);
        if (refused) {
            std::string reason = msgGet(1772, archiveFileNames[d.index], why.c_str());
            return isDeviceArchive() ? refuseBefore(reason) : refuse(reason);
        }
    }
    return 0;
}

int checkArchiveRestorable() {
    if (checkDataFiles() != 0) return 1;
    return isDeviceArchive() ? checkCpioList() : checkDestination();
}

// Compares the entries of the medium with the list lines: the same names
// (without their leading "./"), each as often.  Returns 0, or 1 after 1729.
static int sameEntries(const std::vector<MediumEntry> &entries, const std::vector<std::string> &lines) {
    std::map<std::string, long> left;  // list lines not yet found on the medium
    for (const std::string &l : lines) left[plainEntryName(l)]++;
    for (const MediumEntry &e : entries) {
        auto it = left.find(plainEntryName(e.name));
        if (it == left.end() || it->second == 0) return refuse(msgGet(1874, e.name.c_str()));
        it->second--;
    }
    for (const std::string &l : lines) {
        if (left[plainEntryName(l)] > 0) return refuse(msgGet(1731, l.c_str()));
    }
    return 0;
}

// The checks of the medium read back from the device itself, against the
// list lines: every entry one that the restore takes and holding the bytes
// of the family's file of its name (the list itself among them, which
// guides the restore), the entries those of the list, the work files that
// the restore needs plain files.  Returns 0, or 1 after 1729 (or ends the
// run as a signal's when one came during the read).
static int checkMedium(const std::vector<std::string> &lines) {
    std::vector<MediumEntry> entries;
    std::string entry, why;
    int refused = readBackMedium(arch.deviceName, arch.familyHomeDir, &entries, &entry, &why);
    archiveHaltPoint();
    if (refused == 1) return refuse(why);
    if (refused == 1769) return refuse(msgGet(1769, entry.c_str()));
    if (refused != 0) return refuse(msgGet(1730, entry.c_str()));
    if (sameEntries(entries, lines) != 0) return 1;
    std::map<std::string, char> kinds;
    for (const MediumEntry &e : entries) kinds[plainEntryName(e.name)] = e.kind;
    std::vector<std::string> needed = requiredArchiveFiles(hasDataFiles());
    needed.push_back(archiveFileNames[AF_CPIO]);
    for (const std::string &name : needed) {
        std::string found;
        if (findListEntry(lines, name.c_str(), &found) != 0 || kinds[plainEntryName(found)] != '-')
            return refuse(msgGet(1731, name.c_str()));
    }
    return 0;
}

// The count of the lines of cpio's report (cpioReport) that name an entry
// of the list, each list line at most as often as the list holds it.
static long reportedEntries(const std::string &cpioReport, const std::vector<std::string> &lines) {
    std::map<std::string, long> left;
    for (const std::string &l : lines) left[l]++;
    long n = 0;
    std::istringstream in(cpioReport);
    for (std::string line; std::getline(in, line);) {
        auto it = left.find(line);
        if (it != left.end() && it->second > 0) it->second--, n++;
    }
    return n;
}

// The majors of the tape drivers (SCSI, IDE, OnStream) and the minor bit
// of their no-rewind devices: such a device is past what it wrote and
// cannot be read again.
static constexpr unsigned TAPE_MAJORS[] = {9, 37, 206};
static constexpr unsigned NO_REWIND_MINOR = 128;

// 1 when device st can be read again from its start: everything but a
// pipe, a socket and a no-rewind tape.
static int readAgain(const struct stat &st) {
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return 1;
    if (!S_ISCHR(st.st_mode)) return 0;
    for (unsigned m : TAPE_MAJORS) {
        if (major(st.st_rdev) == m && (minor(st.st_rdev) & NO_REWIND_MINOR) != 0) return 0;
    }
    return 1;
}

int checkDeviceWritten(const std::string &cpioReport) {
    std::vector<std::string> lines;
    if (readLines(arch.files[AF_CPIO].path, &lines) != 0) return refuse(msgGet(1731, arch.files[AF_CPIO].path));
    struct stat st;
    if (stat(arch.deviceName, &st) == 0 && readAgain(st)) return checkMedium(lines);
    long n = reportedEntries(cpioReport, lines);
    if (n != static_cast<long>(lines.size())) return refuse(msgGet(1876, n, static_cast<long>(lines.size())));
    return 0;
}

int syncArchive() {
    std::string failed;
    std::string what = isDeviceArchive() ? arch.deviceName : arch.fileSystemName;
    if (syncTree(what, &failed) != 0) return say(1878, failed.c_str(), strerror(errno)), 1;
    return 0;
}

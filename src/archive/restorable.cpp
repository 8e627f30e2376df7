// restorable.cpp - the checks that an archive is one that tavorestore
// restores whole, made before anything is removed, with the restore's own
// routines (medium.cpp): the same listing, entry checks and scan by whole
// names.
//
// A device archive is checked twice.  Before cpio writes it, its cpio list:
// every name one that the restore extracts (relative, no ".." component, no
// control character; a plain file or a directory in the family home) and
// the work files that the restore needs found in it as the restore finds
// them.  After cpio, the device itself: where it can be read again (a plain
// file or a block device) it is read back as the restore reads it (the copy
// up to cpio's trailer, the listing and its checks), and its entries must be
// those of the list, its list the one written, and every file on it the
// bytes of the family's file of its name; where it cannot (a tape, a
// pipe), the entries that cpio reports written must be the list's.  A
// file-system archive is checked in its destination as the restore takes it.
//
// Before the removal's journal and commit, every file of the archive, its
// directories and the device are synced (syncArchive): a power cut after
// the commit finds the archive on the disk.
#include <sys/stat.h>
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
#include "medium.h"
#include "msg.h"
#include "runner.h"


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
    return 0;
}

// The checks of a file-system archive's destination.
static int checkDestination() {
    std::string entry;
    int refused = checkArchiveDirectory(arch.fileSystemName, hasDataFiles(), &entry);
    if (refused == 0) return 0;
    return refuse(refused == 1731 ? msgGet(1731, entry.c_str()) : msgGet(1730, entry.c_str()));
}

int checkArchiveRestorable() { return isDeviceArchive() ? checkCpioList() : checkDestination(); }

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

// The checks of the medium read back from the device into copy, against
// the list lines.  Returns 0, or 1 after 1729.
static int checkCopy(const std::string &copy, const std::vector<std::string> &lines) {
    std::vector<MediumEntry> entries;
    std::string entry;
    std::string stem = std::string(arch.familyHomeDir) + "/" + READBACK_PREFIX;
    int refused = listMedium(copy, stem, &entries, &entry);
    if (refused == 1415) return refuse(msgGet(1871));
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
    // The list on the medium, which guides the restore, is the one written.
    std::string listEntry;
    findListEntry(lines, archiveFileNames[AF_CPIO], &listEntry);
    std::string heldName = stem + "XXXXXX";
    std::vector<char> heldPath(heldName.begin(), heldName.end());
    heldPath.push_back('\0');
    char *held = heldPath.data();
    int fd = mkstemp(held);
    if (fd < 0) return refuse(msgGet(1875));
    close(fd);
    std::string pattern = plainEntryName(listEntry);
    for (const MediumEntry &e : entries) {
        if (plainEntryName(e.name) == pattern) pattern = e.name;
    }
    int status = runShell("cpio -i --quiet --to-stdout " + shellWord(pattern.c_str()) + " <" + shellWord(copy.c_str()) +
                          " >" + shellWord(held));
    std::ifstream a(held), b(arch.files[AF_CPIO].path);
    std::stringstream ta, tb;
    ta << a.rdbuf();
    tb << b.rdbuf();
    unlink(held);
    if (commandFailed(status) || ta.str() != tb.str()) return refuse(msgGet(1875));
    // A name proves nothing of what cpio wrote under it: every file on the
    // medium must hold the bytes of the family's file.
    std::string differs, why;
    if (compareMediumWithTree(copy.c_str(), arch.familyHomeDir, &differs, &why) != 0)
        return refuse(differs.empty() ? why : msgGet(1769, differs.c_str()));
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

int checkDeviceWritten(const std::string &cpioReport) {
    std::vector<std::string> lines;
    if (readLines(arch.files[AF_CPIO].path, &lines) != 0) return refuse(msgGet(1731, arch.files[AF_CPIO].path));
    struct stat st;
    int again = stat(arch.deviceName, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    if (!again) {
        long n = reportedEntries(cpioReport, lines);
        if (n != static_cast<long>(lines.size())) return refuse(msgGet(1876, n, static_cast<long>(lines.size())));
        return 0;
    }
    std::string templ = std::string(arch.familyHomeDir) + "/" + READBACK_PREFIX + "XXXXXX";
    std::vector<char> copy(templ.begin(), templ.end());
    copy.push_back('\0');
    int fd = mkstemp(copy.data());
    if (fd < 0) return refuse(msgGet(1871));
    close(fd);
    std::string why;
    int rc = copyMediumToTrailer(arch.deviceName, copy.data(), 2 * mediumRoom(arch.familyHomeDir), &why);
    rc = rc != 0 ? refuse(why) : checkCopy(copy.data(), lines);
    unlink(copy.data());
    return rc;
}

int syncArchive() {
    std::string failed;
    std::string what = isDeviceArchive() ? arch.deviceName : arch.fileSystemName;
    if (syncTree(what, &failed) != 0) return say(1878, failed.c_str(), strerror(errno)), 1;
    return 0;
}

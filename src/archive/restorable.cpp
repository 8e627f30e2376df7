// restorable.cpp - the check that an archive is one that tavorestore takes,
// made before anything is removed: the same entry and file tests that the
// restore makes, applied to what this run wrote.
//
// A device archive is checked on its cpio list, before cpio writes it (the
// medium itself may not be readable twice): every name must be one that the
// restore extracts (relative, no ".." component, no control character; a
// plain file or a directory in the family home), and the restore's forward
// scan of the list must find the user, populate, notes, versions and
// information files in that order.  A file-system archive must hold those
// files as plain files in its destination.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive.h"
#include "msg.h"
#include "runner.h"

// The archive files that the restore cannot do without, in the order in
// which it looks for them in a device archive's list.
static constexpr ArchiveFileIndex requiredFiles[] = {AF_USERS, AF_DBDATA, AF_NOTES, AF_VERSIONS, AF_INFO};

// 1 when path is a plain file or a directory (not followed when a link).
static int plainOrDir(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

// 1 when the family's database kind writes the notes and versions files.
static int hasDataFiles() { return strcmp(arch.database, "oracle") != 0; }

// The refusal: message 1729 with the reason.  Returns 1.
static int refuse(const std::string &reason) {
    say(1729, reason.c_str());
    return 1;
}

// The checks of a device archive's cpio list.
static int checkCpioList() {
    std::vector<std::string> lines;
    std::ifstream in(arch.files[AF_CPIO].path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (in.bad() || lines.empty()) return refuse(msgGet(1731, arch.files[AF_CPIO].path));
    for (const std::string &name : lines) {
        if (!safeEntryName(name) || !plainOrDir(std::string(arch.familyHomeDir) + "/" + name))
            return refuse(msgGet(1730, name.c_str()));
    }
    size_t at = 0;
    for (ArchiveFileIndex index : requiredFiles) {
        if ((index == AF_NOTES || index == AF_VERSIONS) && !hasDataFiles()) continue;
        const char *name = archiveFileNames[index];
        while (at < lines.size() && strstr(lines[at].c_str(), name) == nullptr) at++;
        if (at == lines.size()) return refuse(msgGet(1731, name));
        at++;
    }
    return 0;
}

// The checks of a file-system archive's destination.
static int checkDestination() {
    for (ArchiveFileIndex index : requiredFiles) {
        if ((index == AF_NOTES || index == AF_VERSIONS) && !hasDataFiles()) continue;
        struct stat st;
        const char *path = arch.files[index].path;
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(msgGet(1731, path));
    }
    return 0;
}

int checkArchiveRestorable() { return isDeviceArchive() ? checkCpioList() : checkDestination(); }

// openfiles.cpp - opening the archive file set: for a device archive each
// small file is first extracted from the medium, guided by the archive's
// list of files; then the information, user and version-control
// clean-up files are opened for reading.  Each file is found in the list
// by its whole name as the archive writes it (medium.h), so a level map or a
// version file that bears such a name is never taken for it.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "medium.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"

static struct {
    std::vector<std::string> lines;  // the list file's lines
    std::string extractName;         // the name the next extraction takes
} of;

// Finds the line of the list that names file index, by whole names as the
// archive writes them (medium.h: findListEntry); sets that file's path and
// of.extractName by the line.  The line is an entry of the archive like any
// other: below the family home, or the archive is refused.  Returns 0, or 1
// after message 1419 or 1724.
static int scanCPIOListforFile(int index) {
    const char *name = restoreFileNames[index];
    of.extractName.clear();
    // Every line of the list is an entry of the archive: one that is not
    // restored refuses the archive, whichever file is looked for.
    for (const std::string &l : of.lines) {
        if (!safeEntryName(l)) return rsay(1724, rst.deviceName, l.c_str()), 1;
    }
    std::string entry;
    if (findListEntry(of.lines, name, &entry) != 0) return rsay(1419, name), 1;
    if (!safeEntryName(entry)) return rsay(1724, rst.deviceName, entry.c_str()), 1;
    std::string plain = plainEntryName(entry);
    RestoreFile &f = rst.files[index];
    if (plain.size() + strlen(rst.familyHomeDir) + 2 > sizeof f.path) return rsay(1419, name), 1;
    snprintf(f.path, sizeof f.path, "%s/%s", rst.familyHomeDir, plain.c_str());
    of.extractName = entry;
    if (plain != name) rst.workDirIsFamilyHome = 0;
    return 0;
}

// The archive files a device restore extracts, in the list's order; the
// clean-up file need not arrive.
static constexpr struct {
    int index;
    int required;
} deviceFiles[] = {{RF_USERS, 1}, {RF_DBDATA, 1}, {RF_NOTES, 1}, {RF_VERSIONS, 1}, {RF_VCCLEAN, 0}, {RF_INFO, 1}};

// Extracts the small archive files of a device restore.  Returns 0 or 1.
static int extractDeviceFiles() {
    if (checkShellDir(rst.familyHomeDir, rst.out) != 0) return 1;
    RestoreFile &list = rst.files[RF_CPIO];
    list.fp = fopen(list.path, "r");
    if (list.fp == nullptr) {
        rsay(1492, list.path);
        cleanUpRestoreAndExit();
    }
    of.lines.clear();
    static char line[RST_LINE_MAX];
    while (fgets(line, sizeof line, list.fp) != nullptr) {
        line[strcspn(line, "\n")] = '\0';
        of.lines.push_back(line);
    }
    for (const auto &d : deviceFiles) {
        if (scanCPIOListforFile(d.index) != 0) return 1;
        RestoreFile &f = rst.files[d.index];
        if (fileIsThere(f.path) && promptForOverWrite(f.path) != 0) return 1;
        rsay(1418, of.extractName.c_str(), rst.deviceName);
        int answer;
        while ((answer = promptForReady()) == 2) {
        }
        if (answer == 1) return 1;
        // Only a copy that this extraction wrote is this run's to remove.
        std::vector<std::string> wrote;
        int rc = extractFromDevice(of.extractName.c_str(), EXTRACT_NAME, &wrote);
        for (const std::string &w : wrote) f.extracted |= w == f.path;
        if (rc != 0) return 1;
        // A file that the medium does not hold is not taken from the home
        // instead: a copy left there by another run is never loaded.
        if (d.required && !f.extracted) return rsay(1493, of.extractName.c_str(), rst.deviceName), 1;
        restoreHaltPoint();
    }
    return 0;
}

int openFiles() {
    if (rstIsDevice() && extractDeviceFiles() != 0) return 1;
    static constexpr struct {
        int index, message, optional;
    } opens[] = {{RF_INFO, 1406, 0}, {RF_USERS, 1407, 0}, {RF_VCCLEAN, 1408, 1}};
    for (const auto &o : opens) {
        RestoreFile &f = rst.files[o.index];
        if (o.optional && (!fileIsThere(f.path) || (rstIsDevice() && !f.extracted))) continue;
        f.fp = fopen(f.path, "r");
        if (f.fp == nullptr) {
            rsay(o.message, f.path);
            cleanUpRestoreAndExit();
        }
    }
    return 0;
}

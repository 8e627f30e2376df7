// files.cpp - the archive file set: making and opening the archive files,
// the head of the information file TAVOarchive.info, the cpio list rule, and
// the storage estimate with the object-count section that closes the
// information file.
//
// Every archive file is made with mode 0600 (the umask can only narrow it):
// an archive holds the family's rows and is never readable by other local
// users.  The restore program reads the first seven lines of the
// information file back, so their forms stay fixed whatever the catalog says.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "archive.h"
#include "etc.h"
#include "msg.h"

// The messages of a file that cannot be made or opened, by file.
static constexpr struct {
    int index;
    int createMessage, openMessage;
} fileMessages[] = {{AF_DBDATA, 1349, 1350}, {AF_NOTES, 1512, 1513},   {AF_VERSIONS, 1512, 1513},
                    {AF_EXPORT, 1514, 1515}, {AF_INFO, 1351, 1352},    {AF_USERS, 1353, 1354},
                    {AF_PVCS, 1483, 1484},   {AF_VCCLEAN, 1355, 1356}, {AF_CPIO, 1357, 1358}};

// 1 when this run needs archive file index.
static int needed(int index) {
    switch (index) {
    case AF_NOTES:
    case AF_VERSIONS:  // the data files of the notes and versions
        return strcmp(arch.database, "oracle") != 0;
    case AF_EXPORT:
        return strcmp(arch.database, "oracle") == 0;
    case AF_PVCS:
        return isPvcs();
    case AF_VCCLEAN:
    case AF_CPIO:
        return isDeviceArchive();
    default:
        return 1;
    }
}

void createFiles() {
    // The record comes first: a run killed from here on leaves nothing that
    // the next run cannot take away.
    std::vector<std::string> paths;
    for (const auto &m : fileMessages) {
        if (needed(m.index)) paths.push_back(arch.files[m.index].path);
    }
    if (writeWorkRecord(paths) != 0) cleanUpAndExit();
    arch.createdFiles = 1;
    for (const auto &m : fileMessages) {
        if (!needed(m.index)) continue;
        ArchiveFile &f = arch.files[m.index];
        // O_EXCL: the dialogue found no such file; one that appeared since is
        // never taken over (nor deleted by the clean-up).
        f.fd = open(f.path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (f.fd < 0) {
            say(m.createMessage, f.path);
            cleanUpAndExit();
        }
        f.made = 1;
        f.fp = fdopen(f.fd, "a");
        if (f.fp == nullptr) {
            say(m.openMessage, f.path);
            cleanUpAndExit();
        }
    }
}

// Writes "%s%s\n" with message n and value to the information file; returns
// 1 when the write failed.
static int infoLine(int n, const char *value) {
    return fprintf(arch.files[AF_INFO].fp, "%s%s\n", msgGet(n), value) < 0;
}

int writeToArchiveInfoFile() {
    FILE *fp = arch.files[AF_INFO].fp;
    time_t t = time(nullptr);
    struct tm tm;
    localtime_r(&t, &tm);
    char date[64];
    snprintf(date, sizeof date, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
    int failed = 0;
    failed |= fprintf(fp, "%s %s\n", msgGet(1439), arch.familyName) < 0;
    failed |= fprintf(fp, "%s\n\n", msgGet(1440)) < 0;
    failed |= infoLine(1441, date);
    failed |= infoLine(1442, "2.1");
    failed |= infoLine(1443, arch.database);
    failed |= infoLine(1444, arch.vctype);
    std::string deleted = msgGet(arch.deleteAfterArchive ? 1456 : 1457);  // msgGet's buffer is shared
    failed |= fprintf(fp, "%s%s", msgGet(1445), deleted.c_str()) < 0;
    if (isDeviceArchive()) failed |= infoLine(1446, arch.deviceName);
    else failed |= infoLine(1447, arch.fileSystemName);
    if (arch.levelName[0] == '\0') {
        fprintf(fp, "%s\n", msgGet(1448));
        fprintf(fp, "%s", msgGet(1450));
        listRewind(arch.releaseIdList);
        while (!listEnd(arch.releaseIdList)) {
            ReleaseRecord r = {};
            dbgReleaseGetById(&r, *static_cast<int *>(listGet(arch.releaseIdList)));
            fprintf(fp, "%s ", r.name);
        }
        fprintf(fp, "\n");
    } else {
        fprintf(fp, "%s\n", msgGet(1449));
        failed |= infoLine(1451, arch.levelName);
    }
    failed |= fflush(fp) != 0;
    return failed ? 1 : 0;
}

// Adds the archive file path to the cpio list of a device archive, relative
// to the family home (the dialogue takes no working directory outside it;
// an absolute name would fail the restorable check).  Returns 0, or 1
// after 1458.
int addToCpioList(const char *path) {
    FILE *fp = arch.files[AF_CPIO].fp;
    const char *name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
    size_t home = strlen(arch.familyHomeDir);
    int rc;
    if (arch.workDirIsFamilyHome) rc = fprintf(fp, "./%s\n", name);
    else if (strncmp(path, arch.familyHomeDir, home) == 0 && path[home] == '/') rc = fprintf(fp, ".%s\n", path + home);
    else rc = fprintf(fp, "%s\n", path);
    if (rc < 0) {
        say(1458, arch.files[AF_CPIO].path);
        return 1;
    }
    return 0;
}

// The count lines of the object section: label and counter, in file order.
struct CountLine {
    const char *label;
    int ArchiveCounts::*counter;
    int bytes;  // bytes per row in the estimate
};
static constexpr CountLine countLines[] = {
    {"Releases", &ArchiveCounts::numReleases, 246},
    {"Approvers", &ArchiveCounts::numApprovers, 51},
    {"Environments", &ArchiveCounts::numEnvironments, 64},
    {"Levels", &ArchiveCounts::numLevels, 191},
    {"Inclusions", &ArchiveCounts::numInclusions, 51},
    {"Tracks", &ArchiveCounts::numTracks, 164},
    {"Approvals", &ArchiveCounts::numApprovals, 122},
    {"Fix", &ArchiveCounts::numFixes, 130},
    {"Tests", &ArchiveCounts::numTests, 135},
    {"Linkages", &ArchiveCounts::numLinkages, 51},
    {"Files", &ArchiveCounts::numFiles, 1257},
    {"Changes", &ArchiveCounts::numChanges, 93},
    {"Path", &ArchiveCounts::numPaths, 191},
    {"Versions", &ArchiveCounts::numVersions, 1176},
    {"Defects(Features)", &ArchiveCounts::numDefectsFeatures, 2577},
    {"History", &ArchiveCounts::numHistory, 87},
    {"Notes", &ArchiveCounts::numNotes, 4089},
    {"Verify", &ArchiveCounts::numVerify, 131},
    {"Sizes", &ArchiveCounts::numSizes, 179},
    {"Components", &ArchiveCounts::numComponents, 239},
    {"CompMembers", &ArchiveCounts::numCompMbrs, 67},
    {"Users", &ArchiveCounts::numUsers, 2233},
    {"Hosts", &ArchiveCounts::numHosts, 161},
    {"Authority", &ArchiveCounts::numAuthority, 65},
    {"Interest", &ArchiveCounts::numInterest, 65},
    {"Config", &ArchiveCounts::numConfig, 135},
    {"Cfgrelproc", &ArchiveCounts::numCfgRelProc, 65},
    {"Cfgcomproc", &ArchiveCounts::numCfgComProc, 65},
    {"Sequence", &ArchiveCounts::numSequence, 60},
};

int calculateStorage() {
    // The kinds whose archives carry the whole Notes and Versions tables
    // count every row of them; the others only the archived rows.
    int whole = strcmp(arch.database, "oracle") == 0 || strcmp(arch.database, "sybase") == 0 ||
                strcmp(arch.database, "morva") == 0;
    long long sum = 0;
    for (const CountLine &c : countLines) {
        int n = arch.counts.*c.counter;
        if (whole && c.counter == &ArchiveCounts::numNotes) n = arch.counts.allNotes;
        if (whole && c.counter == &ArchiveCounts::numVersions) n = arch.counts.allVersions;
        sum += static_cast<long long>(n) * c.bytes;
    }
    arch.fileSystemStore = static_cast<float>(static_cast<double>(arch.fileSystemStore) + static_cast<double>(sum));
    if (!arch.archiving) return 0;

    ArchiveFile &info = arch.files[AF_INFO];
    if (fprintf(info.fp, "\n%s\n", msgGet(1455)) < 0) return say(1458, info.path), 1;
    int rc = 0;
    for (const CountLine &c : countLines) rc = fprintf(info.fp, "%-17s= %d\n", c.label, arch.counts.*c.counter);
    if (rc < 0) return say(1458, info.path), 1;
    if (fflush(info.fp) != 0) return say(1435, arch.program, info.path), 1;
    int fd = info.fd;
    info.fd = -1;
    if (close(fd) != 0) return say(1436, arch.program, info.path), 1;
    return 0;
}

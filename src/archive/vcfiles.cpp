// vcfiles.cpp - the version-control files of an archive: the SCCS or PVCS
// archive file of every source that an archived change touched, or the
// whole directory of an SCCS-binary source (its s.binary history, full
// copies and reverse deltas), copied below <destination>/vc, named for cpio,
// or sized for the estimate; and the two helpers the whole program uses,
// fileType and initMem.
//
// A file-system archive has the deltas that belong to no archived version
// taken out of its copies (vccleanup.cpp); the family's own files are never
// changed.  The copies are 0600 in directories of 0700, whatever the kind of
// version control: the archive is read back only by the family account.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "archive.h"
#include "etc.h"
#include "msg.h"
#include "runner.h"
#include "vc.h"

static struct {
    List *processed;  // source ids handled in this step
} vcf;

void *initMem(size_t size) {
    void *block = calloc(1, size ? size : 1);
    if (block == nullptr) {
        say(1367, arch.program);
        cleanUpAndExitNoMem();
    }
    return block;
}

int fileType(const FileRecord *f) {
    static constexpr struct {
        const char *type;
        int code;
    } types[] = {{"text", VC_TEXT}, {"long", VC_LONG}, {"special", VC_SPECIAL}, {"longSp", VC_LONGSP}};
    for (const auto &t : types) {
        if (strcmp(f->type, t.type) == 0) return t.code;
    }
    return isPvcs() ? VC_PVCS_BINARY : VC_BINARY;
}

int findSourceIdInList(List *list, int sourceId) { return idListHas(list, sourceId); }

std::string vcLocationPath(int sourceId, int kind) { return std::string("/vc/") + vcLocation(sourceId, kind); }

// Makes dir and every missing parent below the destination (0700 each).
// Returns 0, or 1 after message 1374.
static int makeDirs(const std::string &dir) {
    size_t from = strlen(arch.fileSystemName) + 1;
    for (size_t at = dir.find('/', from);; at = dir.find('/', at + 1)) {
        std::string part = at == std::string::npos ? dir : dir.substr(0, at);
        if (!dirExists(part.c_str()) && archiveMkdir(part) != 0) return say(1374, arch.program, part.c_str()), 1;
        if (at == std::string::npos) return 0;
    }
}

// Copies from to to through the runner unless to exists; returns 0, or 1
// after message 1386 when the copy failed or printed anything, or after
// 1729 when the copy is missing or differs.
static int copyOne(const std::string &from, const std::string &to) {
    if (fileIsThere(to.c_str())) return 0;
    std::string cmd = "cp " + shellWord(from.c_str()) + " " + shellWord(to.c_str());
    int status = runShell(cmd);
    archiveHaltPoint();  // a copy stopped by a signal ends the run as the signal's
    if (commandFailed(status) || stdOutBuf[0] != '\0') return say(1386, arch.fileSystemName, commandFault(cmd, status).c_str()), 1;
    if (checkCopied(from, to) != 0) return 1;
    archiveFileMode(to);
    return 0;
}

int getTextOrPVCSBinaryFiles(int sourceId, int kind) {
    std::string loc = vcLocationPath(sourceId, kind);
    std::string family = arch.familyHomeDir + loc;
    if (!arch.archiving) {
        off_t size = 0;
        if (getFileSize(family.c_str(), &size) != 0) return say(1387, family.c_str()), 1;
        addToStore(size);
        return 0;
    }
    std::string copy = arch.fileSystemName + loc;
    if (makeDirs(copy.substr(0, copy.rfind('/'))) != 0) return 1;
    if (copyOne(family, copy) != 0) return 1;
    return infoLine("%s\n", family.c_str());
}

// Calls f with every entry of directory dir but "." and ".." in directory
// order until f returns non-zero.  Returns 0, f's result, or 1 after 1366.
template <typename F> static int eachEntry(const std::string &dir, F f) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return say(1366, "opendir()", dir.c_str()), 1;
    int rc = 0;
    while (rc == 0) {
        struct dirent *e = readdir(d);
        if (e == nullptr) break;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        rc = f(e->d_name);
    }
    closedir(d);
    return rc;
}

int getSCCSBinaryFiles(int sourceId, int kind) {
    std::string loc = vcLocationPath(sourceId, kind);
    std::string family = arch.familyHomeDir + loc, copy = arch.fileSystemName + loc;
    if (arch.archiving && makeDirs(copy) != 0) return 1;
    int rc = eachEntry(family, [&](const char *name) {
        std::string from = family + "/" + name;
        if (arch.archiving) return copyOne(from, copy + "/" + name);
        off_t size = 0;
        if (getFileSize(from.c_str(), &size) != 0) return say(1387, from.c_str()), 1;
        addToStore(size);
        return 0;
    });
    if (rc == 0 && arch.archiving) rc = infoLine("%s/s.binary\n", family.c_str());
    return rc;
}

int writeTextOrPVCSBinaryFilesToCPIO(int sourceId, int kind) {
    std::string loc = vcLocationPath(sourceId, kind);
    if (cpioLine(".%s\n", loc.c_str())) return 1;
    return infoLine("%s%s\n", arch.familyHomeDir, loc.c_str());
}

int writeSCCSBinaryFilesToCPIO(int sourceId, int kind) {
    std::string loc = vcLocationPath(sourceId, kind);
    std::string family = arch.familyHomeDir + loc;
    return eachEntry(family, [&](const char *name) {
        if (cpioLine(".%s/%s\n", loc.c_str(), name)) return 1;
        return infoLine("%s/%s\n", family.c_str(), name);
    });
}

// Sets the copies of source sourceId (the file, or every entry of its
// directory) to 0600.
static void copyModes(int sourceId, int kind) {
    std::string copy = arch.fileSystemName + vcLocationPath(sourceId, kind);
    if (!isBinaryDirKind(kind)) return archiveFileMode(copy);
    eachEntry(copy, [&](const char *name) {
        archiveFileMode(copy + "/" + name);
        return 0;
    });
}

// 1 when the family holds the text archive file of source id (a destroyed
// source then counts as kind 0, otherwise as an SCCS-binary directory).
static int destroyedKind(int sourceId) {
    std::string path = arch.familyHomeDir + vcLocationPath(sourceId, VC_TEXT);
    return fileIsThere(path.c_str()) ? VC_TEXT : VC_BINARY;
}

// The files of fileIdList in a file-system archive or an estimate.
static int copyOrSize() {
    std::string vcDir = std::string(arch.fileSystemName) + "/vc";
    if (arch.archiving && listSize(arch.fileIdList) > 0 && !dirExists(vcDir.c_str()) && archiveMkdir(vcDir) != 0)
        return say(1374, arch.program, vcDir.c_str()), 1;
    int failed = 0;
    eachItem(arch.fileIdList, [&](void *item) {
        if (failed) return;
        FileRecord f = {};
        if (dbgFileGetById(&f, *static_cast<int *>(item)) != 0) return;
        if (f.sourceId == 0 || findSourceIdInList(vcf.processed, f.sourceId)) return;
        int kind = fileType(&f);
        failed = isBinaryDirKind(kind) ? getSCCSBinaryFiles(f.sourceId, kind) : getTextOrPVCSBinaryFiles(f.sourceId, kind);
        if (!failed && arch.archiving) failed = isPvcs() ? parsePVCSvcFiles(&f, kind) : parseSCCSvcFiles(&f, kind);
        if (failed) return;
        // The trimming commands write their files 0444; the copy is the
        // family's alone.
        if (arch.archiving) copyModes(f.sourceId, kind);
        dot();
        appendUniqueIdToList(vcf.processed, f.sourceId);
    });
    eachItem(arch.destroyedSourceIdList, [&](void *item) {
        int sourceId = *static_cast<int *>(item);
        if (failed || sourceId == 0) return;
        int kind = destroyedKind(sourceId);
        failed = kind == VC_TEXT ? getTextOrPVCSBinaryFiles(sourceId, kind) : getSCCSBinaryFiles(sourceId, kind);
        dot();
    });
    return failed;
}

// The files of fileIdList in a device archive, with the clean-up file.
static int listForCpio() {
    int failed = 0;
    eachItem(arch.fileIdList, [&](void *item) {
        if (failed) return;
        FileRecord f = {};
        if (dbgFileGetById(&f, *static_cast<int *>(item)) != 0) return;
        if (f.sourceId == 0 || findSourceIdInList(vcf.processed, f.sourceId)) return;
        int kind = fileType(&f);
        failed = isBinaryDirKind(kind) ? writeSCCSBinaryFilesToCPIO(f.sourceId, kind)
                                       : writeTextOrPVCSBinaryFilesToCPIO(f.sourceId, kind);
        if (!failed) failed = isPvcs() ? genPVCSvcCleanUPfile(&f, kind) : genSCCSvcCleanUPfile(&f, kind);
        if (failed) return;
        dot();
        appendUniqueIdToList(vcf.processed, f.sourceId);
    });
    if (failed) return 1;
    ArchiveFile &clean = arch.files[AF_VCCLEAN];
    if (fflush(clean.fp) != 0) return say(1435, arch.program, clean.path), 1;
    int fd = clean.fd;
    clean.fd = -1;
    if (close(fd) != 0) return say(1436, arch.program, clean.path), 1;
    if (addToCpioList(clean.path) != 0) return 1;
    eachItem(arch.destroyedSourceIdList, [&](void *item) {
        int sourceId = *static_cast<int *>(item);
        if (failed || sourceId == 0) return;
        int kind = destroyedKind(sourceId);
        failed = kind == VC_TEXT ? writeTextOrPVCSBinaryFilesToCPIO(sourceId, kind)
                                 : writeSCCSBinaryFilesToCPIO(sourceId, kind);
    });
    return failed;
}

int getVCFiles() {
    say(1329);
    if (arch.archiving && infoLine("\n%s\n", msgGet(1454)) != 0) return 1;
    if (arch.archiving && isDeviceArchive()) {
        ArchiveFile &clean = arch.files[AF_VCCLEAN];
        if (fputs(msgGet(1465), clean.fp) < 0 || fflush(clean.fp) != 0) return say(1458, clean.path), 1;
    }
    vcf.processed = listNew();
    int failed = arch.archiving && isDeviceArchive() ? listForCpio() : copyOrSize();
    if (!failed) say(1333);
    freeList(&vcf.processed);
    return failed;
}

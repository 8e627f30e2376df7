// maps.cpp - the level maps and the family configuration files of an
// archive, and the small helpers that every copying step shares (lines of
// the information file and the cpio list, the storage total, one shell
// command, the modes of what lands in the archive).
//
// Three ways of running: a file-system archive copies each file below the
// destination with cp and names it in the information file; a device
// archive only names it in the cpio list (relative to the family home) and
// in the information file; an estimate adds its size to the storage total.
// Every directory that a step makes in the destination is 0700 and every
// copied file is set to 0600: an archive holds the family's data.
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "archive.h"
#include "etc.h"
#include "msg.h"
#include "runner.h"

// Writes one formatted line into archive file index; returns 0, or 1 after
// message 1458 with the file's path.
static int fileLineV(int index, const char *format, va_list ap) {
    ArchiveFile &f = arch.files[index];
    if (f.fp == nullptr || vfprintf(f.fp, format, ap) < 0 || ferror(f.fp)) {
        say(1458, f.path);
        return 1;
    }
    return 0;
}

int infoLine(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int rc = fileLineV(AF_INFO, format, ap);
    va_end(ap);
    return rc;
}

int cpioLine(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int rc = fileLineV(AF_CPIO, format, ap);
    va_end(ap);
    return rc;
}

void addToStore(off_t bytes) {
    arch.fileSystemStore = static_cast<float>(static_cast<double>(arch.fileSystemStore) + static_cast<double>(bytes));
}

int archiveMkdir(const std::string &dir) { return mkdir(dir.c_str(), 0700) == 0 && chmod(dir.c_str(), 0700) == 0 ? 0 : 1; }

// Sets a copied file to 0600; a directory copy's entries likewise.
void archiveFileMode(const std::string &path) { chmod(path.c_str(), 0600); }

int getLevelMaps() {
    say(1329);
    if (listSize(arch.levelIdList) == 0) return say(1333), 0;
    if (arch.archiving && infoLine("\n%s\n", msgGet(1452)) != 0) return 1;
    std::string home = arch.familyHomeDir, dest = arch.fileSystemName;
    if (arch.archiving && !isDeviceArchive() && archiveMkdir(dest + "/maps") != 0)
        return say(1370, arch.program, arch.fileSystemName), 1;
    int failed = 0;
    eachItem(arch.releaseIdList, [&](void *ritem) {
        if (failed) return;
        ReleaseRecord r = {};
        if (dbgReleaseGetById(&r, *static_cast<int *>(ritem)) != 0) return;
        std::string relDir = dest + "/maps/" + r.name;
        eachItem(arch.levelIdList, [&](void *litem) {
            if (failed) return;
            LevelRecord l = {};
            if (dbgLevelGetById(&l, *static_cast<int *>(litem)) != 0 || l.releaseId != r.id) {
                dot();
                return;
            }
            std::string map = home + "/maps/" + r.name + "/" + l.name;
            if (arch.archiving && isDeviceArchive()) {
                if (cpioLine("./maps/%s/%s\n", r.name, l.name) || infoLine("%s\n", map.c_str())) failed = 1;
            } else if (arch.archiving) {
                if (!dirExists(relDir.c_str()) && archiveMkdir(relDir) != 0) {
                    say(1371, arch.program, arch.fileSystemName);
                    failed = 1;
                }
                std::string copy = relDir + "/" + l.name;
                std::string cmd = "cp " + shellWord(map.c_str()) + " " + shellWord(copy.c_str());
                int status = runShell(cmd);
                archiveHaltPoint();  // a copy stopped by a signal ends the run as the signal's
                if (commandFailed(status)) {
                    say(1368, arch.program, l.name, r.name, arch.fileSystemName, commandFault(cmd, status).c_str());
                    failed = 1;
                    return;
                }
                if (checkCopied(map, copy) != 0) {
                    failed = 1;
                    return;
                }
                archiveFileMode(copy);
                if (infoLine("%s\n", map.c_str())) failed = 1;
            } else {
                off_t size = 0;
                if (getFileSize(map.c_str(), &size) != 0) {
                    say(1369, arch.program, map.c_str());
                    failed = 1;
                    return;
                }
                addToStore(size);
            }
            dot();
        });
    });
    if (!failed) say(1333);
    return failed;
}

// The load files, then the field tables and formats in configField, in the
// order they are archived: the name and whether it lies in configField.
static constexpr struct {
    const char *name;
    int configField;
} configFiles[] = {
    {"config.ld", 0},           {"authority.ld", 0},        {"interest.ld", 0},         {"cfgcomproc.ld", 0},
    {"cfgrelproc.ld", 0},       {"DefectConfigTbl", 1},     {"FeatureConfigTbl", 1},    {"UserConfigTbl", 1},
    {"FileConfigTbl", 1},       {"DefectConfigFormat", 1},  {"FeatureConfigFormat", 1}, {"UserConfigFormat", 1},
    {"FileConfigFormat", 1},
};

int copyFileToDest(const char *path, int configField) {
    dot();
    if (arch.archiving && isDeviceArchive()) return 0;
    if (arch.archiving) {
        std::string target = std::string(arch.fileSystemName) + (configField ? "/configField" : "");
        std::string cmd = "cp " + shellWord(path) + " " + shellWord(target.c_str());
        int status = runShell(cmd);
        archiveHaltPoint();
        if (commandFailed(status) || stdOutBuf[0] != '\0')
            return say(1372, arch.program, path, arch.fileSystemName, commandFault(cmd, status).c_str()), 1;
        std::string copy = target + "/" + (strrchr(path, '/') ? strrchr(path, '/') + 1 : path);
        if (checkCopied(path, copy) != 0) return 1;
        archiveFileMode(copy);
        return 0;
    }
    off_t size = 0;
    if (getFileSize(path, &size) != 0) return say(1373, path), 1;
    addToStore(size);
    return 0;
}

int getFamilyConfigFiles() {
    say(1329);
    if (arch.archiving && infoLine("\n%s\n", msgGet(1453)) != 0) return 1;
    for (const auto &c : configFiles) {
        // The archive's configField directory comes before the first field
        // file, whether or not any field file exists.
        if (c.configField && c.name == configFiles[5].name && arch.archiving && !isDeviceArchive() &&
            archiveMkdir(std::string(arch.fileSystemName) + "/configField") != 0)
            return say(1370, arch.program, arch.fileSystemName), 1;
        std::string path = std::string(arch.familyHomeDir) + (c.configField ? "/configField/" : "/") + c.name;
        if (!fileIsThere(path.c_str())) continue;
        if (copyFileToDest(path.c_str(), c.configField) != 0) return 1;
        if (!arch.archiving) continue;
        if (infoLine("%s\n", path.c_str())) return 1;
        if (isDeviceArchive() && cpioLine(c.configField ? "./configField/%s\n" : "./%s\n", c.name)) return 1;
    }
    say(1333);
    return 0;
}

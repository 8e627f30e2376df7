// files.cpp - the family-home files of an archive put into the new family:
// the level maps, the five configuration load files, the configurable-field
// files and the version-control tree.  From a file-system archive each file
// is copied with cp; from a device each group is extracted by one cpio run
// (extract.cpp) after the operator has inserted the first volume.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "etc.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"

// Makes dir with mode unless it is a directory already (a directory made
// is noted as this run's).  Returns 0 or 1.
static int makeDir(const std::string &dir, mode_t mode) {
    if (dirExists(dir.c_str())) return 0;
    if (mkdir(dir.c_str(), mode) != 0) return 1;
    noteRestoredFile(dir);
    return 0;
}

// Copies the file from to the path to with cp and judges it: 0 when cp
// succeeded (nothing on its output or error), else 1 with the text that
// reports the failure in *fault.  The copy is noted as restored only when
// cp wrote it: after a success, or when a failed cp made or changed it (a
// half-written copy goes with the clean-up); a file of the family's that
// a failed cp never opened stays.  A new copy is made under umask 077 and
// every copy is then made 0600, whatever the archive's mode.
static int copyFile(const std::string &from, const std::string &to, std::string *fault) {
    struct stat before, now;
    int there = lstat(to.c_str(), &before) == 0;
    std::string cmd = "umask 077 && cp " + shellWord(from.c_str()) + " " + shellWord(to.c_str());
    int status = runShell(cmd);
    int failed = status != 0 || stdOutBuf[0] != '\0' || stdErrBuf[0] != '\0';
    if (!failed && chmod(to.c_str(), 0600) != 0) {
        snprintf(stdErrBuf, sizeof stdErrBuf, "chmod %s: %s\n", to.c_str(), strerror(errno));
        failed = 1;
    }
    if (!failed || (lstat(to.c_str(), &now) == 0 &&
                    (!there || now.st_ino != before.st_ino || now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
                     now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)))
        noteRestoredFile(to);
    restoreHaltPoint();  // a cp stopped by a signal ends the run as the signal's, reported once
    if (failed) *fault = commandFault(cmd, status);
    return failed;
}

// Asks the operator until continue (0) or quit (1), then extracts the
// entries that what and how select (extractFromDevice).  Returns 0, or 1
// for quit or a refused archive.
static int deviceGroup(int message, const char *what, int how) {
    rsay(message, rst.deviceName);
    int answer;
    while ((answer = promptForReady()) == 2) {
    }
    if (answer == 1) return 1;
    return extractFromDevice(what, how);
}

int restoreMaps() {
    std::string home = rst.familyHomeDir;
    if (makeDir(home + "/maps", 0750) != 0) return rsay(1370, rst.program, rst.familyHomeDir), 1;
    if (rstIsDevice()) return deviceGroup(1421, "maps", EXTRACT_TREE);
    rsay(1422, rst.fileSystemName);
    std::string src = std::string(rst.fileSystemName) + "/maps";
    if (!dirExists(src.c_str())) return 0;
    DIR *maps = opendir(src.c_str());
    if (maps == nullptr) return rsay(1404, "opendir()", src.c_str()), 1;
    int failed = 0;
    for (struct dirent *rel; !failed && (rel = readdir(maps)) != nullptr;) {
        if (strcmp(rel->d_name, ".") == 0 || strcmp(rel->d_name, "..") == 0) continue;
        std::string relSrc = src + "/" + rel->d_name, relDst = home + "/maps/" + rel->d_name;
        if (makeDir(relDst, 0750) != 0) {
            rsay(1371, rst.program, rst.familyHomeDir);
            failed = 1;
            break;
        }
        DIR *levels = opendir(relSrc.c_str());
        if (levels == nullptr) {
            rsay(1404, "opendir()", relSrc.c_str());
            failed = 1;
            break;
        }
        for (struct dirent *lev; !failed && (lev = readdir(levels)) != nullptr;) {
            if (strcmp(lev->d_name, ".") == 0 || strcmp(lev->d_name, "..") == 0) continue;
            std::string from = relSrc + "/" + lev->d_name, to = relDst + "/" + lev->d_name;
            std::string fault;
            if (copyFile(from, to, &fault) != 0) {
                rsay(1368, rst.program, lev->d_name, rel->d_name, rst.familyHomeDir, fault.c_str());
                failed = 1;
            } else {
                rsay(1423, relSrc.c_str(), lev->d_name, relDst.c_str(), lev->d_name);
            }
            restoreHaltPoint();
        }
        closedir(levels);
    }
    closedir(maps);
    return failed;
}

// Copies file path into the family home (configField 0) or its configField
// directory (1).  Returns 0, or 1 after message 1372.
static int copyFileToDest(const std::string &path, int configField) {
    std::string target = rst.familyHomeDir;
    if (configField) {
        rsay(1480, path.c_str(), rst.familyHomeDir);
        target += "/configField";
    } else {
        rsay(1479, path.c_str(), rst.familyHomeDir);
    }
    const char *base = strrchr(path.c_str(), '/');
    std::string fault;
    if (copyFile(path, target + "/" + (base ? base + 1 : path.c_str()), &fault) != 0)
        return rsay(1372, rst.program, path.c_str(), rst.familyHomeDir, fault.c_str()), 1;
    return 0;
}

int restoreConfigFiles() {
    if (rstIsDevice()) {
        if (deviceGroup(1425, "configField", EXTRACT_TREE) != 0) return 1;
        return deviceGroup(1426, "", EXTRACT_LOAD_FILES);
    }
    rsay(1424, rst.fileSystemName);
    std::string fs = rst.fileSystemName;
    for (const char *f : restoreLoadFiles) {
        std::string path = fs + "/" + f;
        if (fileIsThere(path.c_str()) && copyFileToDest(path, 0) != 0) return 1;
    }
    if (makeDir(std::string(rst.familyHomeDir) + "/configField", 0750) != 0)
        return rsay(1416, rst.program, rst.familyHomeDir), 1;
    for (const char *f : {"DefectConfigTbl", "FeatureConfigTbl", "UserConfigTbl", "FileConfigTbl", "DefectConfigFormat",
                          "FeatureConfigFormat", "UserConfigFormat", "FileConfigFormat"}) {
        std::string path = fs + "/configField/" + f;
        if (fileIsThere(path.c_str()) && copyFileToDest(path, 1) != 0) return 1;
    }
    return 0;
}

// Makes dir and its missing parents with mode 0755.  Returns 0 or 1.
static int makeDirs(const std::string &dir) {
    for (size_t slash = 1; (slash = dir.find('/', slash)) != std::string::npos; slash++) {
        if (makeDir(dir.substr(0, slash), 0755) != 0) return 1;
    }
    return makeDir(dir, 0755);
}

// Copies the version-control directory src (below <file system>/vc) into
// the family home, the directories of binary files ("b." names) whole.
// Returns 0, or 1 after its message.
static int copyDirFiles(const std::string &src) {
    std::string target = std::string(rst.familyHomeDir) + src.substr(strlen(rst.fileSystemName));
    DIR *d = opendir(src.c_str());
    if (d == nullptr) return rsay(1404, "opendir()", src.c_str()), 1;
    int failed = 0;
    for (struct dirent *e; !failed && (e = readdir(d)) != nullptr;) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (makeDirs(target) != 0) {
            rsay(1374, rst.program, target.c_str());
            failed = 1;
            break;
        }
        std::string from = src + "/" + e->d_name, to = target + "/" + e->d_name;
        if (strstr(e->d_name, "b.") != nullptr && dirExists(from.c_str())) {
            failed = copyDirFiles(from);
            continue;
        }
        rsay(1481, from.c_str(), to.c_str());
        std::string fault;
        if (copyFile(from, to, &fault) != 0) rsay(1372, rst.program, from.c_str(), to.c_str(), fault.c_str()), failed = 1;
        restoreHaltPoint();
    }
    closedir(d);
    return failed;
}

int restoreVCFiles() {
    std::string vc = std::string(rst.familyHomeDir) + "/vc";
    if (makeDir(vc, 0755) != 0) return rsay(1374, rst.program, vc.c_str()), 1;
    if (rstIsDevice()) return deviceGroup(1428, "vc", EXTRACT_TREE);
    rsay(1427, rst.fileSystemName);
    std::string src = std::string(rst.fileSystemName) + "/vc";
    if (!dirExists(src.c_str())) return 0;
    for (int n = 0; n < 10000; n++) {
        char sub[16];
        snprintf(sub, sizeof sub, "/%d/%d/%d/%d", n / 1000, n / 100 % 10, n / 10 % 10, n % 10);
        std::string dir = src + sub;
        if (dirExists(dir.c_str()) && copyDirFiles(dir) != 0) return 1;
    }
    return 0;
}

// dialogue.cpp - the restore's options dialogue: where the archive lies (a
// directory of a mounted file system, or a raw device), the path of every
// file of the archive file set, and the first check that the archive can be
// read at all.  Runs before the environment checks; a refused entry ends the
// program through the clean-up path with no further message.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "answers.h"
#include "etc.h"
#include "medium.h"
#include "msg.h"
#include "restore.h"

// Sets the path of every archive file to dir/<name> (the list file only for
// a device restore).
static void setPaths(const char *dir, int withList) {
    for (int i = 0; i < RF_COUNT; i++) {
        RestoreFile &f = rst.files[i];
        if (i == RF_CPIO && !withList) f.path[0] = '\0';
        else snprintf(f.path, sizeof f.path, "%s/%s", dir, restoreFileNames[i]);
    }
}

int getRestoreOptionAndParms() {
    rst.deviceName[0] = rst.fileSystemName[0] = '\0';
    for (RestoreFile &f : rst.files) f = RestoreFile{};
    rst.connectedToDb = rst.workDirIsFamilyHome = 0;

    rsay(1403);
    std::string word;
    readWord(&word);
    if (word.size() != 1) return rsay(1307), 1;
    if (word == "1") {
        rsay(1313, rst.familyHomeDir);
        std::string name;
        readWord(&name);
        if (name.empty() || name[0] != '/' || name.find_first_of(".~$") != std::string::npos)
            return rsay(1473, name.c_str(), rst.program), 1;
        if (name.size() > RST_FS_MAX) return rsay(1363, name.c_str(), RST_FS_MAX), 1;
        snprintf(rst.fileSystemName, sizeof rst.fileSystemName, "%s", name.c_str());
        setPaths(rst.fileSystemName, 0);
        return validateRestoreFileSystem(rst.fileSystemName);
    }
    if (word == "2") {
        rsay(1314);
        std::string name;
        readWord(&name);
        if (name.size() > RST_DEVICE_MAX) return rsay(1364, name.c_str(), RST_DEVICE_MAX), 1;
        snprintf(rst.deviceName, sizeof rst.deviceName, "%s", name.c_str());
        setPaths(rst.familyHomeDir, 1);
        rst.workDirIsFamilyHome = 1;
        if (fileIsThere(rst.files[RF_CPIO].path) && promptForOverWrite(rst.files[RF_CPIO].path) != 0) return 1;
        return validateRestoreDevice(rst.deviceName);
    }
    if (word == "3") return 1;
    rsay(1307);
    return 1;
}

int validateRestoreFileSystem(const char *name) {
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISDIR(st.st_mode)) return rsay(1315, name), 1;
    for (int i : {RF_DBDATA, RF_INFO, RF_USERS}) {
        if (!fileIsThere(rst.files[i].path)) return rsay(1405, name, rst.files[i].path), 1;
    }
    // The archive's entries as tavoarchive checks them before it removes
    // anything (medium.h): plain files of one link and directories only.
    std::string entry;
    int refused = checkArchiveDirectory(name, 0, &entry);
    if (refused == 1731) return rsay(1405, name, entry.c_str()), 1;
    if (refused != 0) return rsay(refused, name, entry.c_str()), 1;
    return 0;
}

int validateRestoreDevice(const char *name) {
    if (strstr(name, "/dev/r") == nullptr && strstr(name, "/dev/nr") == nullptr) return rsay(1475, name), 1;
    rsay(1414, name);
    std::vector<std::string> wrote;
    int rc = extractFromDevice("TAVOarchive.CPIOlist", EXTRACT_NAME, &wrote);
    for (const std::string &w : wrote) rst.files[RF_CPIO].extracted |= w == rst.files[RF_CPIO].path;
    if (rc != 0) return 1;
    // Only the list that this run took from the medium guides it.
    if (!rst.files[RF_CPIO].extracted) return rsay(1415, name), 1;
    return 0;
}

int promptForOverWrite(const char *path) {
    rsay(1417, path);
    std::string word;
    readWord(&word);
    if (!word.empty() && word[0] == '1') return 0;
    if (!word.empty() && word[0] == '2') return 1;
    rsay(1307);
    return 1;
}

int promptForReady() {
    int answer = askGoOnOrQuit(rst.in, rst.out, 1491);
    return answer == GO_ENDED ? 1 : answer;  // the operator's input has ended: quit
}

// dialogue.cpp - the options dialogue of tavoarchive: estimate or archive,
// levels of a release or whole releases with their names, removal with its
// confirmation, and the destination (an empty directory of a local file
// system, or a raw device with a working directory), from which the paths of
// the archive files are built.
//
// Runs once, before any semaphore, signal handler or database connection
// exists.  It never asks twice: the first invalid answer prints its message
// and the dialogue returns 1, which ends the program through the clean-up.
// Answers are read from arch.in without any fixed limit on the input side;
// what is too long is refused by the length tests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "answers.h"
#include "archive.h"
#include "etc.h"
#include "msg.h"

// Reads one word of the operator's (answers.h).
static std::string readWord() {
    std::string word;
    readOperatorWord(arch.in, &word);
    return word;
}

// Reads a menu answer: its one character, or 0 when it is not one character
// long (end of input included).
static char readAnswer() {
    std::string word = readWord();
    return word.size() == 1 ? word[0] : 0;
}

// The number of characters of a multibyte text, -1 when it is not valid in
// the locale.
static long charCount(const char *text) {
    mbstate_t state = {};
    const char *p = text;
    size_t n = mbsrtowcs(nullptr, &p, 0, &state);
    return n == static_cast<size_t>(-1) ? -1 : static_cast<long>(n);
}

int checkLen(const char *name, int size) {
    long n = charCount(name);
    if (n < 0) n = static_cast<long>(strlen(name));
    if (n <= size - 1) return 0;
    say(1346, name, size - 1);
    return 1;
}

int validateFileSystem(const char *dir) {
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return say(1315, dir), 1;
    DIR *d = opendir(dir);
    if (d == nullptr) return say(1366, "opendir()", dir), 1;
    int empty = 1;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(d);
    if (!empty) return say(1316, dir), 1;
    return 0;
}

int validateDevice(const char *device) {
    if (strstr(device, "/dev/r") != nullptr || strstr(device, "/dev/nr") != nullptr) return 0;
    say(1475, device);
    return 1;
}

// Tests a directory name that the operator typed: no shell characters
// ('.', '~', '$') and at most 195 bytes, counted as tavorestore counts them
// (a name of multibyte characters is longer than its characters).  Returns
// 0 or 1 after the message.
static int checkDirName(const std::string &name) {
    if (name.find_first_of(".~$") != std::string::npos) return say(1473, name.c_str(), arch.program), 1;
    if (name.size() > static_cast<size_t>(ARCH_PATH_MAX)) return say(1363, name.c_str(), ARCH_PATH_MAX), 1;
    return 0;
}

// Tests a destination the way tavorestore tests the name that it is given:
// the name as typed (checkDirName), and for a relative name also its full
// name, which is what the restore must be given.  Returns 0 or 1 after the
// message.
static int checkDestinationName(const std::string &name) {
    if (checkDirName(name) != 0) return 1;
    if (!name.empty() && name[0] == '/') return 0;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return say(1473, name.c_str(), arch.program), 1;
    return checkDirName(std::string(cwd) + "/" + name);
}

// Sets the path of archive file index to dir/name.
static void setPath(int index, const char *dir) {
    snprintf(arch.files[index].path, sizeof arch.files[index].path, "%s/%s", dir, archiveFileNames[index]);
}

// Reads the release names from the rest of the answer's line into
// relNameList.  Returns 0 or 1 after the message.
static int readReleaseNames() {
    getc(arch.in);  // the character after the answer, normally its newline
    std::string line;
    int c;
    while ((c = getc(arch.in)) != EOF && c != '\n') {
        if (line.size() < 39999 * MB_LEN_MAX) line += static_cast<char>(c);
    }
    size_t start = 0;
    int names = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        if (end > start) {
            std::string name = line.substr(start, end - start);
            names++;
            if (checkLen(name.c_str(), RELEASE_NAME_LIMIT) != 0) return 1;
            int seen = 0;
            listRewind(arch.relNameList);
            while (!listEnd(arch.relNameList)) {
                if (strcmp(static_cast<char *>(listGet(arch.relNameList)), name.c_str()) == 0) seen = 1;
            }
            if (!seen) listAppend(arch.relNameList, strsave(name.c_str()));
        }
        start = end + 1;
    }
    if (names == 0) return say(1382), 1;
    return 0;
}

// The kind of archive and its names.  Returns 0 or 1.
static int askKind() {
    say(arch.archiving ? 1306 : 1305);
    switch (readAnswer()) {
    case '1': {
        say(1308);
        std::string level = readWord();
        if (checkLen(level.c_str(), LEVEL_NAME_LIMIT) != 0) return 1;
        snprintf(arch.levelName, sizeof arch.levelName, "%s", level.c_str());
        say(1309);
        std::string release = readWord();
        if (checkLen(release.c_str(), RELEASE_NAME_LIMIT) != 0) return 1;
        listAppend(arch.relNameList, strsave(release.c_str()));
        return 0;
    }
    case '2':
        say(1310);
        return readReleaseNames();
    case '3':
        arch.archiving = 0;
        return 1;
    default:
        say(1307);
        return 1;
    }
}

// The removal question and its confirmation.  Returns 0 or 1.
static int askRemoval() {
    say(1311);
    char answer = readAnswer();
    if (answer == 0) return say(1307), 1;
    if (answer == '1') return 0;
    if (answer != '2') return say(1307), 1;
    say(1520);
    arch.deleteAfterArchive = 0;
    answer = readAnswer();
    if (answer == '1') return 0;
    if (answer != '2') return say(1307), 1;
    arch.deleteAfterArchive = 1;
    return 0;
}

// A destination in a local file system.  Returns 0 or 1.
static int askFileSystem() {
    say(1313, arch.familyHomeDir);
    std::string dir = readWord();
    if (checkDestinationName(dir) != 0 || validateFileSystem(dir.c_str()) != 0) return 1;
    snprintf(arch.fileSystemName, sizeof arch.fileSystemName, "%s", dir.c_str());
    for (int i : {AF_DBDATA, AF_INFO, AF_USERS, AF_EXPORT, AF_NOTES, AF_VERSIONS}) setPath(i, arch.fileSystemName);
    setPath(AF_PVCS, arch.familyHomeDir);
    if (fileIsThere(arch.files[AF_PVCS].path) && !leftoverWorkFile(arch.files[AF_PVCS].path))
        return say(1433, arch.files[AF_PVCS].path), 1;
    return 0;
}

// Checks that the working directory dir of a device archive is the family
// home or lies below it, where the cpio list names its files relative to the
// home (the restore takes no other names).  Sets *inHome to the directory
// as the family home's path followed by the rest.  Returns 0, or 1 when dir
// lies elsewhere.
static int workDirBelowHome(const std::string &dir, std::string *inHome) {
    char realDir[PATH_MAX], realHome[PATH_MAX];
    if (realpath(dir.c_str(), realDir) == nullptr || realpath(arch.familyHomeDir, realHome) == nullptr) return 1;
    size_t n = strlen(realHome);
    if (strncmp(realDir, realHome, n) != 0 || (realDir[n] != '\0' && realDir[n] != '/')) return 1;
    *inHome = std::string(arch.familyHomeDir) + (realDir + n);
    return 0;
}

// A destination on a raw device with its working directory.  Returns 0 or 1.
static int askDevice() {
    say(1314);
    std::string device = readWord();
    // Bytes, as tavorestore counts them.
    if (device.size() > static_cast<size_t>(ARCH_DEVICE_MAX)) return say(1364, device.c_str(), ARCH_DEVICE_MAX), 1;
    if (validateDevice(device.c_str()) != 0) return 1;
    snprintf(arch.deviceName, sizeof arch.deviceName, "%s", device.c_str());
    say(1383);
    char answer = readAnswer();
    if (answer == '1') {
        snprintf(arch.workDirName, sizeof arch.workDirName, "%s", arch.familyHomeDir);
        arch.workDirIsFamilyHome = 1;
    } else if (answer == '2') {
        say(1384);
        std::string dir = readWord();
        if (checkDirName(dir) != 0) return 1;
        if (!dirExists(dir.c_str())) return say(1315, dir.c_str()), 1;
        if (workDirBelowHome(dir, &dir) != 0) return say(1728, dir.c_str(), arch.familyHomeDir), 1;
        snprintf(arch.workDirName, sizeof arch.workDirName, "%s", dir.c_str());
    } else {
        return say(1307), 1;
    }
    for (int i : {AF_DBDATA, AF_INFO, AF_USERS, AF_VCCLEAN, AF_EXPORT, AF_NOTES, AF_VERSIONS})
        setPath(i, arch.workDirName);
    setPath(AF_CPIO, arch.familyHomeDir);
    setPath(AF_PVCS, arch.familyHomeDir);
    int existing = 0;
    for (int i : {AF_DBDATA, AF_INFO, AF_USERS, AF_VCCLEAN, AF_CPIO, AF_PVCS, AF_EXPORT, AF_NOTES, AF_VERSIONS}) {
        // A work file of a killed run goes once the run holds the semaphore.
        if (fileIsThere(arch.files[i].path) && !leftoverWorkFile(arch.files[i].path)) {
            say(1433, arch.files[i].path);
            existing = 1;
        }
    }
    return existing;
}

int getArchiveOptionAndParms() {
    arch.levelName[0] = arch.deviceName[0] = arch.fileSystemName[0] = arch.workDirName[0] = '\0';
    for (ArchiveFile &f : arch.files) f.path[0] = '\0';
    arch.archiving = 1;
    arch.deleteAfterArchive = arch.connectedToDb = arch.createdFiles = arch.workDirIsFamilyHome = 0;
    arch.relNameList = listNew();

    say(1304);
    switch (readAnswer()) {
    case '1':
        arch.archiving = 0;
        break;
    case '2':
        arch.archiving = 1;
        break;
    case '3':
        arch.archiving = 0;
        return 1;
    default:
        say(1307);
        return 1;
    }
    if (askKind() != 0) return 1;
    if (arch.archiving && askRemoval() != 0) return 1;
    if (!arch.archiving) return 0;
    say(1312);
    switch (readAnswer()) {
    case '1':
        return askFileSystem();
    case '2':
        return askDevice();
    default:
        say(1307);
        return 1;
    }
}

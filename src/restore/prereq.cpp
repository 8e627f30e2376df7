// prereq.cpp - the restore's prerequisite checks: the family must be new
// (no ids handed out beyond its initial objects, empty maps and vc
// directories, no record of an unsettled archive change in vc/.intent, no
// configurable fields of its own), the archive must come
// from the same server level, database kind and version-control kind, and
// the family's first superuser must not clash with an archived login.  No
// check changes anything but a PVCS family's vc/0, made as a write test.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "configfield.h"
#include "db.h"
#include "intent.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"

int checkPrelimRestorePrereqs() {
    rsay(1329);
    UserRecord u = {};
    if (dbgUserGetById(&u, 0) != 0) return rsay(1317, rst.familyName, rst.program), 1;
    rsay(1331);
    SequenceRecord general = {};
    // A family holding objects (one made since, or one that a restore killed
    // part way left) takes no restore until it is made again: say how.
    if (dbgSequenceGetByName(&general, "general") == 0 && general.lastSerial > 3)
        return rsay(1410, rst.familyName), rsay(1467), 1;
    rsay(1331);
    if (checkDbConfig() != 0 || checkFamilyDirs() != 0) return 1;
    rsay(1333);
    return 0;
}

int checkDbConfig() {
    static constexpr struct {
        const char *table;
        const char *word;
    } objects[] = {{"configField/DefectConfigTbl", "defect"},
                   {"configField/FeatureConfigTbl", "feature"},
                   {"configField/FileConfigTbl", "file"},
                   {"configField/UserConfigTbl", "user"}};
    for (const auto &o : objects) {
        ConfigFieldSet set = {};
        readConfigFields(&set, o.table);  // below the home; a missing table has no fields
        if (set.count > 0) return rsay(1476, o.word), 1;
    }
    return 0;
}

int checkFamilyDirs() {
    int failed = 0;
    for (const char *dir : {"/maps", "/vc"}) {
        std::string path = std::string(rst.familyHomeDir) + dir;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) continue;  // made empty by the restore
        // An ls that failed tells nothing of the directory: it is not taken
        // for an empty one.
        int status = runShell("ls " + shellWord(path.c_str()));
        if (commandFailed(status)) {
            rsay(1404, "ls", path.c_str());
            failed = 1;
        } else if (stdOutBuf[0] != '\0') {
            rsay(1463, rst.familyHomeDir, dir);
            failed = 1;
        }
    }
    // A record of an unsettled change (which ls does not show) would be
    // settled over the version files that the restore puts in place.
    std::string entry;
    int why = 0;
    if (unsettledIntent(rst.familyHomeDir, &entry, &why) != 0) {
        std::string reason = msgGet(why);  // msgGet's buffer is shared
        std::string dir = std::string(rst.familyHomeDir) + "/vc/.intent";
        rsay(1785, entry.c_str(), reason.c_str(), dir.c_str());
        failed = 1;
    }
    if (rstIsPvcs()) {
        std::string path = std::string(rst.familyHomeDir) + "/vc/0";
        if (mkdir(path.c_str(), 0755) != 0) {
            rsay(1478, rst.familyHomeDir);
            failed = 1;
        }
    }
    return failed;
}

int checkRestorePrereqs() {
    int rc = checkDBAndVCAndTAVO();
    return rc != 0 ? rc : checkFirstSuperUser();
}

// Reads the next line of the information file into line without its line
// end.  Returns 0, or 1 at the end of the file.
static int infoLine(char *line, size_t size) {
    if (fgets(line, static_cast<int>(size), rst.files[RF_INFO].fp) == nullptr) return 1;
    line[strcspn(line, "\n")] = '\0';
    return 0;
}

// The first word after the first ':' of line into word (at most size - 1
// characters).  Returns 0, or 1 when the line has no ':' or the word does
// not fit.
static int wordAfterColon(const char *line, char *word, size_t size) {
    const char *p = strchr(line, ':');
    if (p == nullptr) return 1;
    p += strspn(p + 1, " \t") + 1;
    size_t n = strcspn(p, " \t");
    if (n >= size) return 1;
    memcpy(word, p, n);
    word[n] = '\0';
    return 0;
}

int checkDBAndVCAndTAVO() {
    static char line[RST_LINE_MAX];
    const char *path = rst.files[RF_INFO].path;
    rst.fromFamily[0] = '\0';
    if (infoLine(line, sizeof line) != 0) return rsay(1411, path), 1;
    const char *blank = strrchr(line, ' ');
    if (blank == nullptr || strlen(blank + 1) == 0 || strlen(blank + 1) >= sizeof rst.fromFamily)
        return rsay(1411, path), 1;
    snprintf(rst.fromFamily, sizeof rst.fromFamily, "%s", blank + 1);
    for (int n = 2; n <= 5; n++) {
        if (infoLine(line, sizeof line) != 0) return rsay(1411, path), 1;
    }
    char word[128];
    if (wordAfterColon(line, word, sizeof word) != 0) return rsay(1411, path), 1;
    if (strcmp(word, "2.1") != 0) return rsay(1466, word), 1;
    if (infoLine(line, sizeof line) != 0 || wordAfterColon(line, word, sizeof word) != 0)
        return rsay(1411, path), 1;
    if (strcmp(word, rst.database) != 0) return rsay(1412, word), 1;
    if (infoLine(line, sizeof line) != 0 || wordAfterColon(line, word, sizeof word) != 0)
        return rsay(1411, path), 1;
    int archivedPvcs = strcmp(word, "pvcs") == 0 || strcmp(word, "PVCS") == 0;
    int archivedSccs = strcmp(word, "sccs") == 0 || strcmp(word, "SCCS") == 0;
    if (rstIsPvcs() ? !archivedPvcs : !archivedSccs) return rsay(1413, word), 1;
    return 0;
}

int checkFirstSuperUser() {
    UserRecord u = {};
    dbgUserGetById(&u, 1);
    static char line[RST_LINE_MAX];
    while (fgets(line, sizeof line, rst.files[RF_USERS].fp) != nullptr) {
        line[strcspn(line, "\n")] = '\0';
        if (u.login[0] != '\0' && strcmp(line, u.login) == 0) return rsay(1434), 1;
    }
    return 0;
}

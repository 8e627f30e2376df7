// fileextract.cpp - the extraction of a read-only copy of one version of a
// file (call 50, action "FileExtract") into the file that the session sends
// on the client's next download.
//
// Runs in the worker in a read transaction, which it ends before the
// version-control command runs; it writes nothing to the database, so a
// refusal needs no rollback.
#include <cstring>
#include <string>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txfile.h"
#include "txsteps.h"
#include "vc.h"

// Extracts the current version, or the version of SID version, of a file.
int txFileExtract(const char *path, const char *fileName, const char *release, int keywords, const char *version,
                  char *fileMode, char *msgBuff) {
    const char *action = "FileExtract";
    status(action, argText(path), argText(release), nullptr);
    FileRecord file;
    ReleaseRecord rel;
    // A version from the client is looked up (and so must be a SID) before
    // the version-control layer is asked for it.
    int rc = given(version) ? fileViewGet(path, release, &file, &rel, msgBuff)
                            : fileGet(path, release, &file, &rel, msgBuff);
    if (rc != 0) return rc;
    snprintf(fileMode, FILE_MODE_SIZE, "%.4s", file.fmode);
    CompRecord comp{};
    dbgCompGetById(&comp, file.compId);
    if (fileAccess(comp.userId, comp.id, action, msgBuff) != 0) {
        return msgLoad(msgBuff, 254, path, rel.name, comp.name);
    }
    static VersionRecord row;  // its remarks make it too large for the stack
    memset(&row, 0, sizeof row);
    if (given(version)) {
        if (!vcSidIsValid(version)) return msgLoad(msgBuff, 600, version);
        if ((rc = versionGet(file.sourceId, version, &row, msgBuff)) != 0) return rc;
    } else {
        dbgVersionGetById(&row, file.nuVersionId);
    }
    if (int failed = dbCommit()) return failed;
    std::string keywordText = std::string(argText(path)) + ", " + comp.name + ", " + argText(release);
    std::string noKeywords = std::to_string(keywords);
    snprintf(nuVersionSID, sizeof nuVersionSID, "%s", row.SID);
    std::string fullPath = fullPathName;
    auto exitArgs = {fullPath.c_str(), fileName, release, noKeywords.c_str(), static_cast<const char *>(nuVersionSID),
                     static_cast<const char *>(comp.name)};
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, exitArgs, msgBuff)) != 0) return rc;
    if (vcGet(fileTypeGet(&file), file.sourceId, nuVersionSID, keywords, keywordText.c_str(), argText(fileName),
              nullptr, nullptr, msgBuff) != 0) {
        return msgLoad(msgBuff, 77, path);
    }
    audit(action, fullPath.c_str(), argText(release), nuVersionSID, nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, exitArgs, msgBuff);
    filePathMarker(&file, msgBuff);
    return 0;
}

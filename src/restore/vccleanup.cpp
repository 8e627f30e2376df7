// vccleanup.cpp - after the version-control files of a device archive are in
// the new family, the deltas of versions that were not archived are removed
// from them, as TAVOarchive.VCcleanup lists them: two header lines, then
// "<source id> : <file kind> <SID>" per delta, in an order in which the
// deltas of a source can be removed one after the other.  SCCS families use
// rmdel (and rebuild the previous full copy of a binary directory first),
// PVCS families vdel; the commands come from TAVO_VCBIN.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "msg.h"
#include "restore.h"
#include "runner.h"
#include "vc.h"
#include "vcwords.h"

// Runs rmdel of sid on history file path; 0, or 1 after message 1470.
static int rmdel(const std::string &path, const std::string &sid) {
    std::string cmd = vcCommandWord("rmdel") + " " + shellWord(("-r" + sid).c_str()) + " " + shellWord(path.c_str());
    int status = runShell(cmd);
    restoreHaltPoint();
    if (commandFailed(status) || stdOutBuf[0] != '\0') return rsay(1470, path.c_str(), commandFault(cmd, status).c_str()), 1;
    return 0;
}

// Removes delta sid of source sourceId (kind) in an SCCS family.  Returns 0
// or 1.
static int parseSCCSvcFilesOnRestore(long sourceId, int kind, const std::string &sid) {
    std::string place = std::string(rst.familyHomeDir) + "/vc/" + vcLocation(sourceId, kind);
    if (!isBinaryDirKind(kind)) return rmdel(place, sid);
    std::string sidFile = place + "/" + sid;
    if (sid.size() < 2 || sid.compare(sid.size() - 2, 2, ".1") != 0) {
        char previous[VC_SID_SIZE];
        snprintf(previous, sizeof previous, "%s", sid.c_str());
        vcCalcPreviousVer(previous);
        if (vcGetSCCSBinaryFile((place + "/" + previous).c_str(), nullptr, nullptr) == -1) return 1;
        unlink((sidFile + "d").c_str());
    }
    unlink(sidFile.c_str());
    return rmdel(place + "/s.binary", sid);
}

// Removes revision sid of source sourceId in a PVCS family.  Returns 0 or 1.
static int parsePVCSvcFilesOnRestore(long sourceId, int kind, const std::string &sid) {
    std::string archive = std::string(rst.familyHomeDir) + "/vc/" + vcLocation(sourceId, kind);
    std::string cmd = vcCommandWord("vdel") + " -q -y " + shellWord(("-r" + sid).c_str()) + " " + shellWord(archive.c_str());
    int status = runShell(cmd);
    for (const char *text : {static_cast<const char *>(stdOutBuf), static_cast<const char *>(stdErrBuf)}) {
        for (const char *w : {"ERROR", "Error", "error", "vdel:"}) {
            if (strstr(text, w) != nullptr) return rsay(1470, archive.c_str(), text), 1;
        }
    }
    if (status != 0) return rsay(1470, archive.c_str(), commandFault(cmd, status).c_str()), 1;
    return 0;
}

int cleanupVCfiles() {
    FILE *fp = rst.files[RF_VCCLEAN].fp;
    const char *path = rst.files[RF_VCCLEAN].path;
    static char line[RST_LINE_MAX];
    for (int n = 0; n < 2; n++) {
        if (fgets(line, sizeof line, fp) == nullptr) return rsay(1469, path), 1;
    }
    while (fgets(line, sizeof line, fp) != nullptr) {
        char *end = nullptr;
        long sourceId = strtol(line, &end, 10);
        char *colon = strchr(line, ':');
        char sid[VC_SID_SIZE] = "";
        int kind = -1;
        if (end == line || colon == nullptr || sscanf(colon + 1, " %d %31s", &kind, sid) != 2 || kind < 0 || sid[0] == '\0')
            return rsay(1469, path), 1;
        int rc = rstIsPvcs() ? parsePVCSvcFilesOnRestore(sourceId, kind, sid)
                             : parseSCCSvcFilesOnRestore(sourceId, kind, sid);
        if (rc != 0) return 1;
        restoreHaltPoint();
    }
    return 0;
}

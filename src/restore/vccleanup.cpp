// vccleanup.cpp - after the version-control files of a device archive are in
// the new family, the deltas of versions that were not archived are removed
// from them, as TAVOarchive.VCcleanup lists them: two header lines, then
// "<source id> : <file kind> <SID>" per delta, in an order in which the
// deltas of a source can be removed one after the other.  SCCS families use
// rmdel (and rebuild the previous full copy of a binary directory first),
// PVCS families vdel; the commands come from TAVO_VCBIN.  The file comes from
// the medium and is checked whole before anything is removed: a source id
// that is a number, a kind of the known set for the family's version
// control, a SID of the form N.N (digits only), so that no value of it
// names another file than a delta of the new family.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// 1 when text is a number of 1 to 9 digits.
static int digits(const std::string &text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

int cleanupSid(const std::string &sid) {
    size_t dot = sid.find('.');
    return dot != std::string::npos && digits(sid.substr(0, dot)) && digits(sid.substr(dot + 1));
}

int cleanupKind(int kind, int pvcs) {
    switch (kind) {
    case VC_TEXT:
    case VC_LONG:
    case VC_SPECIAL:
    case VC_LONGSP:
        return 1;
    case VC_BINARY:
        return !pvcs;
    case VC_PVCS_BINARY:
        return pvcs;
    default:
        return 0;
    }
}

int parseCleanupLine(const std::string &line, int pvcs, CleanupDelta *d) {
    // "<source id> : <kind> <SID>", exactly as the archive writes it.
    size_t colon = line.find(" : ");
    if (colon == std::string::npos || !digits(line.substr(0, colon))) return 1;
    size_t blank = line.find(' ', colon + 3);
    if (blank == std::string::npos) return 1;
    std::string kind = line.substr(colon + 3, blank - colon - 3), sid = line.substr(blank + 1);
    if (kind.size() != 1 || !digits(kind) || !cleanupSid(sid)) return 1;
    d->sourceId = strtol(line.c_str(), nullptr, 10);
    d->kind = kind[0] - '0';
    d->sid = sid;
    return d->sourceId > 0 && cleanupKind(d->kind, pvcs) ? 0 : 1;
}

int cleanupVCfiles() {
    FILE *fp = rst.files[RF_VCCLEAN].fp;
    const char *path = rst.files[RF_VCCLEAN].path;
    static char line[RST_LINE_MAX];
    for (int n = 0; n < 2; n++) {
        if (fgets(line, sizeof line, fp) == nullptr) return rsay(1469, path), 1;
    }
    // Every line is checked before the first delta goes: a value of the
    // medium reaches no path and no command unchecked.
    std::vector<CleanupDelta> deltas;
    while (fgets(line, sizeof line, fp) != nullptr) {
        size_t n = strlen(line);
        if (n == 0 || line[n - 1] != '\n') return rsay(1469, path), 1;
        line[n - 1] = '\0';
        CleanupDelta d;
        if (parseCleanupLine(line, rstIsPvcs(), &d) != 0) return rsay(1469, path), 1;
        deltas.push_back(d);
    }
    if (ferror(fp)) return rsay(1469, path), 1;
    for (const CleanupDelta &d : deltas) {
        int rc = rstIsPvcs() ? parsePVCSvcFilesOnRestore(d.sourceId, d.kind, d.sid)
                             : parseSCCSvcFilesOnRestore(d.sourceId, d.kind, d.sid);
        if (rc != 0) return 1;
        restoreHaltPoint();
    }
    return 0;
}

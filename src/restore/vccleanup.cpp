// vccleanup.cpp - after the version-control files of a device archive are in
// the new family, the deltas of versions that were not archived are removed
// from them, as TAVOarchive.VCcleanup lists them: two header lines, then
// "<source id> : <file kind> <SID>" per delta, in an order in which the
// deltas of a source can be removed one after the other.  SCCS families use
// rmdel (and rebuild the previous full copy of a binary directory first),
// PVCS families vdel; the commands come from TAVO_VCBIN.  The file comes from
// the medium and is read and checked whole (the routines that the archive
// runs on what it wrote, medium.h) before anything is loaded: a source id
// that is a number, a kind of the known set for the family's version
// control, a SID by the version layer's rule, so that no value of it names
// another file than a delta of the new family.  A line that names a version
// that the restored rows hold is refused before the first delta goes.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "medium.h"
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

static std::vector<CleanupDelta> cleanupDeltas;  // the clean-up file, read whole

// 1 when a row of the versions data file names a version whose delta a
// line of the clean-up file removes.  A file that cannot be read or scanned
// is left to its load, which reports it.
static int versionsFileKeepsADelta() {
    FILE *fp = fopen(rst.files[RF_VERSIONS].path, "r");
    if (fp == nullptr) return 0;
    const std::vector<std::string> allowed = tableNames({&tableVersions});
    int kept = 0;
    auto row = [&](const std::string &text, std::string *) {
        std::vector<std::string> columns, values;
        if (!insertedRow(text, allowed, &columns, &values)) return 0;
        std::string source, sid;
        for (size_t i = 0; i < columns.size(); i++) {
            if (columns[i] == "SOURCEID") source = values[i];
            if (columns[i] == "SID") sid = values[i];
        }
        for (const CleanupDelta &d : cleanupDeltas) {
            if (source == std::to_string(d.sourceId) && sid == d.sid) kept = 1;
        }
        return kept;
    };
    std::string why;
    long line = 0;
    scanStatements(fp, allowed, row, [](std::string *) { return 0; }, &why, &line);
    fclose(fp);
    return kept;
}

int readCleanupVCfile() {
    FILE *fp = rst.files[RF_VCCLEAN].fp;
    if (fp == nullptr) return 0;
    if (readCleanupFile(fp, rstIsPvcs(), CLEANUP_LINE_MAX, &cleanupDeltas) != 0)
        return rsay(1469, rst.files[RF_VCCLEAN].path), 1;
    // A line that names a version the restored rows hold is refused before
    // anything is loaded.
    if (!cleanupDeltas.empty() && versionsFileKeepsADelta()) return rsay(1469, rst.files[RF_VCCLEAN].path), 1;
    return 0;
}

int checkCleanupKeepsNoVersion() {
    for (const CleanupDelta &d : cleanupDeltas) {
        static VersionRecord v;  // its remarks make it too large for the stack
        if (dbgVersionGetBySid(&v, static_cast<int>(d.sourceId), d.sid.c_str()) == 0)
            return rsay(1469, rst.files[RF_VCCLEAN].path), 1;
    }
    return dbCommit() != 0 ? 1 : 0;  // a failed commit is logged by the fatal-error path
}

int cleanupVCfiles() {
    // Every line was checked before the first delta goes (readCleanupVCfile,
    // checkCleanupKeepsNoVersion): a value of the medium reaches no path
    // and no command unchecked.
    for (const CleanupDelta &d : cleanupDeltas) {
        int rc = rstIsPvcs() ? parsePVCSvcFilesOnRestore(d.sourceId, d.kind, d.sid)
                             : parseSCCSvcFilesOnRestore(d.sourceId, d.kind, d.sid);
        if (rc != 0) return 1;
        restoreHaltPoint();
    }
    return 0;
}

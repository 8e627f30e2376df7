// adjust.cpp - the two steps that make the new family fit the archived rows:
// before the load, fieldtool gives the database the configurable fields of
// every restored field table (run silently, one object at a time, through
// the command runner); after the load, the archived first superuser gets the
// user id 1 back, defects of releases that were not archived lose their
// release, and the defect and verification states move on.
#include <sys/stat.h>

#include <string>

#include "db.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"

int run_fieldtool(const char *object) {
    // The family home as the source: its own configField tables, whatever
    // the home directory is called.
    std::string cmd = shellWord((std::string(rst.tavoHome) + "/bin/fieldtool").c_str()) + " -object " +
                      shellWord(object) + " -source " + shellWord(rst.familyHomeDir) + " -s";
    int status = runShell(cmd);
    if (stdErrBuf[0] != '\0') return rsay(1468, object, stdErrBuf), 1;
    // A tool that failed without a word on its error stream (a silent run
    // that ended with its failure status) has not configured the fields
    // either.
    if (status != 0) return rsay(1468, object, stdOutBuf), 1;
    return 0;
}

int reconfigureFamily() {
    static constexpr struct {
        const char *object, *plural;
    } objects[] = {{"Defect", "Defects"}, {"Feature", "Features"}, {"User", "Users"}, {"File", "Files"}};
    if (dbCommit() != 0) return 1;  // fieldtool's own connection changes the schema
    for (const auto &o : objects) {
        std::string table = std::string(rst.familyHomeDir) + "/configField/" + o.object + "ConfigTbl";
        struct stat st;
        if (stat(table.c_str(), &st) != 0) continue;
        rsay(1511, o.plural);
        if (run_fieldtool(o.object) != 0) return 1;
        restoreHaltPoint();
    }
    return 0;
}

int finalRestoreAdjustment() {
    SequenceRecord general = {};
    int s = dbgSequenceGetByName(&general, "general") == 0 ? general.lastSerial : 0;
    // Without the archived "general" row there is no archived first
    // superuser to look for (ids 0 and 1 are the family's own).
    if (s > 1 && dbgIsArchiveSuperUser(s) != 0) {
        dbLock(TBL_SEQUENCE);
        int fresh = getNextId("general", 1);
        if (fresh < 0) return rsay(857), 857;
        if (dbCommit() != 0) return 1;
        dbgUserModifyId(1, fresh);
        dbgUserModifyId(s, 1);
        dbgHostModifyId(1, fresh);
        dbgHostModifyId(s, 1);
        if (dbCommit() != 0) return 1;
    }
    dbgDefectModifyReleaseId(0, 0);
    if (dbCommit() != 0) return 1;
    dbgDefectModifyStateToClosed("verify", "closed");
    if (dbCommit() != 0) return 1;
    dbgDefectModifyStateToVerify("working", "verify");
    dbgVerifyModifyStateToReady("notReady", "ready");
    if (dbCommit() != 0) return 1;
    return 0;
}

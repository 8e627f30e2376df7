// tavorestore.cpp - the spine of the restore program: start-up (catalog,
// account, the exclusion of the daemons and of a second restore, dialogue,
// signals, environment and database kind), the fixed order of the restore
// steps, and the one clean-up path of every failure.
//
// Run by the family administrator as the account of a new family.  Every
// message goes to standard output, every answer comes from standard input.
// Only the SQLITE kind runs on this machine: the archive's rows are loaded
// through the database layer and no outside database utility is ever run.
//
// Exclusion: the restore semaphore (ftok(home, 'n')) is made with IPC_EXCL,
// so of two restores started together only one holds it; a regular-mode
// tavod (its set 'l') refuses the start.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adminsig.h"
#include "answers.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"
#include "startup.h"

RestoreState rst;

const char *const restoreFileNames[RF_COUNT] = {
    "TAVOarchive.dbData", "TAVOarchive.info",      "TAVOarchive.users",        "TAVOarchive.VCcleanup",
    "TAVOarchive.export", "TAVOarchive.notesData", "TAVOarchive.versionsData", "TAVOarchive.CPIOlist"};

// Sets every field of rst to its start value.
void restoreStateInit() {
    rst = RestoreState();
    rst.in = stdin;
    rst.out = stdout;
    rst.program = "tavorestore";
    rst.semval = -1;
}

// Prints catalog message n with its arguments and flushes the output.
void rsay(int n, ...) {
    va_list ap;
    va_start(ap, n);
    sayOnV(rst.out, n, ap);
    va_end(ap);
}

void restoreHaltPoint() {
    if (adminHaltSignal != 0) serverRestart();
}

int rstIsPvcs() { return strcmp(rst.vctype, "pvcs") == 0 || strcmp(rst.vctype, "PVCS") == 0; }
int rstIsDevice() { return rst.fileSystemName[0] == '\0'; }

// Reads one word of the operator's (answers.h).
void readWord(std::string *word) { readOperatorWord(rst.in, word); }

// The restart routine: message 1438, then the clean-up; never returns.
// Once the family's rows are being replaced, what was committed stays, so
// the clean-up ends by telling the operator (1467) to recreate the family
// before a new try, as a failed load does.
void serverRestart() {
    rsay(1438, rst.program);
    rst.sayRecreate = rst.databaseChanged;
    cleanUpRestoreAndExit();
}

// The fatal-error path's restart routine.  While the loader runs a statement
// of the archive the error is that statement's: its text is kept and the
// call returns (the layer has rolled back), so the load fails with its
// message.  Anywhere else the run ends.
static int dbRestart() {
    if (rst.loading) {
        snprintf(rst.loadError, sizeof rst.loadError, "%s", dbca.text);
        return 1;
    }
    serverRestart();
}

// Closes the four archive files that the restore reads, when open.
static void closeArchiveFiles() {
    for (int i : {RF_INFO, RF_USERS, RF_VCCLEAN, RF_CPIO}) {
        if (rst.files[i].fp != nullptr) fclose(rst.files[i].fp);
        rst.files[i].fp = nullptr;
    }
}

// Removes the copies of the files in which that this run extracted from the
// device.
static void removeExtracted(std::initializer_list<int> which) {
    for (int i : which) {
        RestoreFile &f = rst.files[i];
        if (f.extracted && f.path[0] != '\0') unlink(f.path);
        f.extracted = 0;
    }
}

// Ends the run (the steps 3 to 8 of the clean-up): the archive files
// closed, this run's device copies removed (the populate file stays),
// message 1541, the semaphore, the database, the advice to recreate the
// family after a signal or database error that left it partly restored,
// status 1.
[[noreturn]] static void endRun() {
    closeArchiveFiles();
    removeMediumCopy();
    if (rstIsDevice())
        removeExtracted({RF_INFO, RF_USERS, RF_VCCLEAN, RF_CPIO, RF_EXPORT, RF_NOTES, RF_VERSIONS});
    rsay(1541);
    if (rst.semaphoreSet) semctl(rst.semval, 0, IPC_RMID);
    rst.semaphoreSet = 0;
    if (rst.connectedToDb) {
        rsay(1344);
        dbExit();
        rst.connectedToDb = 0;
    }
    if (rst.sayRecreate) rsay(1467);
    msgClose();
    exit(1);
}

// The family files that this run wrote, in the order it wrote them.
static std::vector<std::string> restoredFiles;

void noteRestoredFile(const std::string &path) { restoredFiles.push_back(path); }

void cleanUpRestoreAndExit() {
    rst.loading = 0;
    rsay(1539);
    // Only what this run wrote goes: a file that the family had of its own
    // (a field table, a canary) stays whatever the run did.
    static constexpr struct {
        const char *dir;
        int message;
    } dirs[] = {{"/maps/", 1359}, {"/vc/", 1362}, {"/configField/", 1361}};
    for (auto it = restoredFiles.rbegin(); it != restoredFiles.rend(); ++it) {
        for (const auto &d : dirs) {
            std::string below = std::string(rst.familyHomeDir) + d.dir;
            if (it->compare(0, below.size(), below) != 0) continue;
            runnerHalt = 0;
            std::string cmd = "rm -fr " + shellWord(it->c_str());
            int status = runShell(cmd);
            if (commandFailed(status) || stdOutBuf[0] != '\0')
                rsay(d.message, rst.program, rst.familyHomeDir, commandFault(cmd, status).c_str());
        }
    }
    restoredFiles.clear();
    endRun();
}

void cleanUpRestoreAndExitNoMem() {
    rsay(1539);
    endRun();
}

// The restore's semaphore and its refusals.
static constexpr ExclusionTexts restoreExclusion = {'n', 1396, 1399, 1398, 1397, 1395};

// Reads the environment and the database kind, and checks that they agree.
static void environment() {
    AdminEnvironment e;
    if (readAdminEnvironment(rst.program, rst.out, 1, &e) != 0) cleanUpRestoreAndExit();
    snprintf(rst.tavoHome, sizeof rst.tavoHome, "%s", e.tavoHome);
    snprintf(rst.vcBin, sizeof rst.vcBin, "%s", e.vcBin);
    snprintf(rst.database, sizeof rst.database, "%s", e.database);
    snprintf(rst.vctype, sizeof rst.vctype, "%s", e.vctype);
}

int emptyFamilyTables() {
    for (const char *t : {"AUTHORITY", "INTEREST", "CONFIG", "CFGCOMPROC", "CFGRELPROC", "SEQUENCE"}) {
        std::string stmt = std::string("DELETE FROM ") + t;
        dbExecute(stmt.c_str());
    }
    return dbCommit() != 0 ? 1 : 0;
}

// Runs the steps of the restore; returns only at the end of a complete run.
static void steps() {
    rsay(1328);
    int passMissing = oraclePassMissing();
    if (dbInit() != 0) {
        rsay(109);
        if (passMissing) rsay(1035);  // the layer logs the reason; the operator reads it here
        rsay(1409, rst.familyName);
        cleanUpRestoreAndExit();
    }
    rst.connectedToDb = 1;
    restoreHaltPoint();

    rsay(1400);
    if (checkPrelimRestorePrereqs() != 0) {
        rsay(1333);
        // What a restore that was ended part way put in the family stays
        // there: the family must be made again before a new try.
        rst.sayRecreate = rst.interruptedBefore;
        cleanUpRestoreAndExit();
    }
    if (openFiles() != 0) cleanUpRestoreAndExit();
    // The clean-up file is checked whole before anything is loaded.
    if (readCleanupVCfile() != 0) cleanUpRestoreAndExit();
    if (checkRestorePrereqs() != 0) cleanUpRestoreAndExit();
    restoreHaltPoint();

    rsay(1401);
    if (restoreConfigFiles() != 0) cleanUpRestoreAndExit();
    rsay(1510);
    if (reconfigureFamily() != 0) cleanUpRestoreAndExit();
    restoreHaltPoint();

    // The family's own access, configuration and sequence rows go only when
    // the notes and versions are in: a failed load of those keeps them.
    rst.databaseChanged = 1;
    if (import_Notes_Versions() != 0) {
        rsay(1467);
        cleanUpRestoreAndExit();
    }
    if (checkCleanupKeepsNoVersion() != 0) {
        rsay(1467);
        cleanUpRestoreAndExit();
    }
    if (emptyFamilyTables() != 0 || loadDatabase() != 0) {
        rsay(1467);
        cleanUpRestoreAndExit();
    }
    restoreHaltPoint();
    if (finalRestoreAdjustment() != 0) cleanUpRestoreAndExit();

    rsay(1344);
    dbExit();
    rst.connectedToDb = 0;
    if (rstIsDevice() && rst.workDirIsFamilyHome)
        removeExtracted({RF_DBDATA, RF_USERS, RF_INFO, RF_EXPORT, RF_NOTES, RF_VERSIONS});
    restoreHaltPoint();

    for (int (*step)() : {restoreMaps, restoreVCFiles}) {
        if (step() != 0) {
            rsay(1467);
            cleanUpRestoreAndExit();
        }
        restoreHaltPoint();
    }
    if (rst.files[RF_VCCLEAN].fp != nullptr) {
        rsay(1537);
        if (cleanupVCfiles() != 0) {
            rsay(1467);
            cleanUpRestoreAndExit();
        }
    }
    closeArchiveFiles();
    removeMediumCopy();
    if (rstIsDevice() && rst.workDirIsFamilyHome) removeExtracted({RF_INFO, RF_USERS, RF_VCCLEAN, RF_CPIO});
}

void restoreMain(int argc, char **argv) {
    setlocale(LC_ALL, "");
    msgInit();
    restoreStateInit();
    passwdInit();
    if (passwdName() == nullptr || passwdHome() == nullptr) {
        rsay(1045);
        cleanUpRestoreAndExit();
    }
    snprintf(rst.familyName, sizeof rst.familyName, "%s", passwdName());
    snprintf(rst.familyHomeDir, sizeof rst.familyHomeDir, "%s", passwdHome());
    dbProgram.serverRestart = dbRestart;

    if (takeExclusion(restoreExclusion, rst.familyHomeDir, rst.familyName, argc > 1 && strcmp(argv[1], "-F") == 0,
                      rst.out, &rst.semval, &rst.semaphoreSet) != 0)
        cleanUpRestoreAndExit();
    rst.interruptedBefore = removeLeftoverCopies();
    // The handlers come before the dialogue, so that an interrupt there
    // also leaves through the clean-up path and releases the semaphore.
    adminSigInit();
    if (getRestoreOptionAndParms() != 0) cleanUpRestoreAndExit();
    restoreHaltPoint();
    environment();
    restoreHaltPoint();

    steps();

    rsay(1402);
    if (rstIsPvcs()) rsay(1482);
    msgClose();
    if (rst.semaphoreSet) semctl(rst.semval, 0, IPC_RMID);
    exit(0);
}

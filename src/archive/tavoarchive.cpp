// tavoarchive.cpp - the spine of the archive program: start-up (catalog,
// account, dialogue, exclusion of the daemons and of a second archive,
// signals, environment and database kind) and the fixed order of the steps.
//
// Run by the family administrator as the family account.  Every message goes
// to standard output, every answer comes from standard input; every failure
// ends through cleanUpAndExit (cleanup.cpp) with exit status 1.  The family's
// database kind is read from install/mkdb below TAVO_HOME: only the SQLITE
// kind runs on this machine, and no outside database utility is ever run;
// the rows are read through the database layer.  The archive changes that
// workers killed before their commit left are settled right after the
// connection, before any version-control file is read (keeps.cpp).
//
// Exclusion: the archive semaphore set (ftok(home, 'm')) is made with
// IPC_EXCL, so of two archives started together only one can make it; the
// daemon-count set ('l') is looked up before and again after, so that a
// regular-mode tavod that registered in between is seen (its slots refuse
// regular mode while the archive set exists).
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "adminsig.h"
#include "answers.h"
#include "archive.h"
#include "etc.h"
#include "msg.h"
#include "runner.h"
#include "startup.h"

ArchiveState arch;

const char *const archiveFileNames[AF_COUNT] = {
    "TAVOarchive.dbData",     "TAVOarchive.notesData", "TAVOarchive.versionsData",
    "TAVOarchive.export",     "TAVOarchive.info",      "TAVOarchive.users",
    "TAVOarchive.PVCS_clean", "TAVOarchive.VCcleanup", "TAVOarchive.CPIOlist"};

// Sets every field of arch to its start value.
void archiveStateInit() {
    arch = ArchiveState();
    arch.in = stdin;
    arch.out = stdout;
    arch.program = "tavoarchive";
    arch.semval = -1;
    for (ArchiveFile &f : arch.files) {
        f.path[0] = '\0';
        f.fd = -1;
        f.fp = nullptr;
    }
}

// Prints catalog message n with its arguments and flushes the output.
void say(int n, ...) {
    va_list ap;
    va_start(ap, n);
    sayOnV(arch.out, n, ap);
    va_end(ap);
}

// One progress dot; a noted signal ends the run here.
void dot() {
    say(1331);
    archiveHaltPoint();
}

// Ends the run through the clean-up path once a termination signal was noted.
void archiveHaltPoint() {
    if (adminHaltSignal != 0) serverRestartArchive();
}

// The restart routine: message 1438, then the clean-up; never returns.
void serverRestartArchive() {
    say(1438, arch.program);
    cleanUpAndExit();
}

// The fatal-error path's restart routine (it rolled back before).
static int dbRestart() { serverRestartArchive(); }

int isPvcs() { return strcmp(arch.vctype, "pvcs") == 0 || strcmp(arch.vctype, "PVCS") == 0; }
int isDeviceArchive() { return arch.deviceName[0] != '\0'; }

// The archive's semaphore set and its refusals.
static constexpr ExclusionTexts archiveExclusion = {'m', 1394, 1348, 1391, 1390, 1393};

// Reads the environment and the database kind, and checks that they agree.
static void environment() {
    AdminEnvironment e;
    if (readAdminEnvironment(arch.program, arch.out, 0, &e) != 0) cleanUpAndExit();
    snprintf(arch.database, sizeof arch.database, "%s", e.database);
    snprintf(arch.vctype, sizeof arch.vctype, "%s", e.vctype);
}

// Completes the cpio list of a device archive with the information file and
// the list itself, and closes it.  Returns 0, or 1 after its messages.
static int completeCpioList() {
    ArchiveFile &cpio = arch.files[AF_CPIO];
    int failed = addToCpioList(arch.files[AF_INFO].path);
    if (fprintf(cpio.fp, "./%s\n", archiveFileNames[AF_CPIO]) < 0) {
        say(1458, archiveFileNames[AF_CPIO]);
        failed = 1;
    }
    if (fflush(cpio.fp) != 0) {
        say(1435, arch.program, cpio.path);
        failed = 1;
    }
    if (close(cpio.fd) != 0) {
        say(1436, arch.program, cpio.path);
        failed = 1;
    }
    cpio.fd = -1;  // the stream stays for the process exit; nothing writes to it
    return failed;
}

// Runs the steps of the archive or the estimate; returns only at the end of
// a complete run.
static void steps() {
    say(1328);
    int passMissing = oraclePassMissing();
    if (dbInit() != 0) {
        say(109);
        if (passMissing) say(1035);  // the layer logs the reason; the operator reads it here
        cleanUpAndExit();
    }
    arch.connectedToDb = 1;
    archiveHaltPoint();
    // The changes of workers that died are settled before any version
    // file is read, copied or removed.
    if (settleKeptChanges() != 0) cleanUpAndExit();
    // A removal that ended after its commit left files to remove.
    if (arch.archiving && finishInterruptedRemoval() != 0) cleanUpAndExit();

    say(arch.archiving ? 1330 : 1377);
    if (checkArchivePrereqs() > 0) cleanUpAndExit();
    say(1332);
    archiveHaltPoint();

    if (arch.archiving) {
        createFiles();
        if (writeToArchiveInfoFile() > 0) {
            say(1458, arch.files[AF_INFO].path);
            cleanUpAndExit();
        }
    }

    say(arch.archiving ? 1334 : 1378);
    if (generateDbPopulateFile() > 0) cleanUpAndExit();
    if (arch.archiving) {
        say(1335);
        say(1516);
        if (export_Notes_Versions() > 0) cleanUpAndExit();
        say(1517);
    }
    archiveHaltPoint();

    int fileSystem = arch.archiving && !isDeviceArchive(), device = arch.archiving && isDeviceArchive();
    say(fileSystem ? 1336 : device ? 1494 : 1379);
    if (getLevelMaps() > 0) cleanUpAndExit();
    if (fileSystem) say(1337);
    archiveHaltPoint();

    say(fileSystem ? 1338 : device ? 1495 : 1380);
    if (getFamilyConfigFiles() > 0) cleanUpAndExit();
    if (fileSystem) say(1339);
    archiveHaltPoint();

    say(fileSystem ? 1340 : device ? 1496 : 1381);
    if (getVCFiles() > 0) cleanUpAndExit();
    if (checkNoKeptChangeBegan() != 0) cleanUpAndExit();
    archiveHaltPoint();

    if (arch.archiving && isDeviceArchive() && completeCpioList() != 0) cleanUpAndExit();
    if (arch.archiving && checkArchiveRestorable() != 0) cleanUpAndExit();

    if (calculateStorage() > 0) cleanUpAndExit();
    archiveHaltPoint();
    if (arch.archiving && !isDeviceArchive()) say(1341);
    if (arch.archiving && isDeviceArchive() && runCPIO() > 0) cleanUpAndExit();
    archiveHaltPoint();

    if (arch.archiving && arch.deleteAfterArchive) {
        // Nothing is removed before the archive is on the disk.
        if (syncArchive() != 0) cleanUpAndExit();
        // The archive is complete: from here on a failure keeps it.
        arch.archiveComplete = 1;
        dropWorkRecord();
        say(1343);
        arch.deleteStarted = 1;
        if (removeArchivedObjects() > 0) {
            removalFailed();
            arch.deleteStarted = 0;
            cleanUpAndExit();
        }
    } else if (arch.archiving && isPvcs()) {
        removePvcsCleanupFile();
    }

    say(1344);
    if (!arch.archiving) say(1392, static_cast<double>(static_cast<float>(arch.fileSystemStore / 1000000.0)));
}

void archiveMain(int argc, char **argv) {
    setlocale(LC_ALL, "");
    msgInit();
    archiveStateInit();
    passwdInit();
    if (passwdName() == nullptr || passwdHome() == nullptr) {
        say(1045);
        cleanUpAndExit();
    }
    snprintf(arch.familyName, sizeof arch.familyName, "%s", passwdName());
    snprintf(arch.familyHomeDir, sizeof arch.familyHomeDir, "%s", passwdHome());
    arch.force = argc > 1 && strcmp(argv[1], "-F") == 0;
    dbProgram.serverRestart = dbRestart;

    if (getArchiveOptionAndParms() != 0) cleanUpAndExit();
    if (arch.archiving &&
        takeExclusion(archiveExclusion, arch.familyHomeDir, arch.familyName, arch.force, arch.out, &arch.semval,
                      &arch.semaphoreSet) != 0)
        cleanUpAndExit();
    arch.deleteStarted = 0;
    // What a killed run of the archive left in the way goes, now that no
    // other archive runs.
    if (arch.archiving) removeLeftoverWork();
    adminSigInit();
    environment();
    archiveHaltPoint();

    steps();

    // The work files are the archive now, or gone with the cpio step.
    dropWorkRecord();
    dbExit();
    arch.connectedToDb = 0;
    freeArchiveLists();
    if (arch.archiving) say(1345);
    msgClose();
    if (arch.semaphoreSet) semctl(arch.semval, 0, IPC_RMID);
    exit(0);
}

// tavoarchive.cpp - the spine of the archive program: start-up (catalog,
// account, dialogue, exclusion of the daemons and of a second archive,
// signals, environment and database kind) and the fixed order of the steps.
//
// Run by the family administrator as the family account.  Every message goes
// to standard output, every answer comes from standard input; every failure
// ends through cleanUpAndExit (cleanup.cpp) with exit status 1.  The family's
// database kind is read from install/mkdb below TAVO_HOME: only the SQLITE
// kind runs on this machine, and no outside database utility is ever run;
// the rows are read through the database layer.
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
#include "dbkind.h"
#include "archive.h"
#include "etc.h"
#include "msg.h"
#include "runner.h"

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
    static char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    va_list ap;
    va_start(ap, n);
    msgLoadV(text, sizeof text, n, ap);
    va_end(ap);
    fputs(text, arch.out);
    fflush(arch.out);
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

// Looks the family's semaphore set of letter up.  Returns 1 when it exists,
// 0 when it does not, -1 when the look-up failed.
static int semExists(char letter) {
    key_t key = ftok(arch.familyHomeDir, letter);
    if (key == -1) return -1;
    if (semget(key, 1, 0) >= 0) return 1;
    return errno == ENOENT ? 0 : -1;
}

// Ends the start-up with message n (1348 with the family name, 1390, 1391)
// and 1393.
[[noreturn]] static void exclusionRefused(int n) {
    if (n == 1348) say(n, arch.familyName);
    else say(n);
    say(1393);
    cleanUpAndExit();
}

// Takes the archive semaphore set (archive mode only).
static void exclusion() {
    key_t key = ftok(arch.familyHomeDir, 'm');
    if (arch.force) {
        say(1394);
        arch.semval = key == -1 ? -1 : semget(key, 1, IPC_CREAT | 0);
        if (arch.semval < 0) exclusionRefused(1390);
        arch.semaphoreSet = 1;
        return;
    }
    int rc = semExists('l');
    if (rc != 0) exclusionRefused(rc == 1 ? 1348 : 1390);
    arch.semval = key == -1 ? -1 : semget(key, 1, IPC_CREAT | IPC_EXCL | 0);
    if (arch.semval < 0) exclusionRefused(errno == EEXIST ? 1391 : 1390);
    arch.semaphoreSet = 1;
    // A regular-mode daemon that registered between the look-up and the
    // making of the set is seen now; the clean-up removes the set again.
    rc = semExists('l');
    if (rc != 0) exclusionRefused(rc == 1 ? 1348 : 1390);
}

// Reads the environment and the database kind, and checks that they agree.
static void environment() {
    char *tavoHome = env("TAVO_HOME");
    char *oracleHome = env("ORACLE_HOME"), *oraclePass = env("ORACLE_PASS"), *informix = env("INFORMIXDIR");
    char *sybase = env("SYBASE"), *sybasePass = env("SYBASE_PASS"), *kesto = env("KESTO_HOME");
    if (tavoHome == nullptr) {
        say(1523, arch.program);
        cleanUpAndExit();
    }
    char path[1024];
    snprintf(path, sizeof path, "%s/install/mkdb", tavoHome);
    if (readDatabaseKind(path, arch.database, sizeof arch.database) != 0) {
        say(1524, arch.program, path);
        cleanUpAndExit();
    }
    const char *kind = arch.database;
    int fail = 0;
    if (strcmp(kind, "sqlite") == 0) {
        // The family's database is the SQLite file of its home: no other
        // database installation may be named.
        if (oracleHome || informix || sybase || kesto) fail = 1327;
    } else if (!oracleHome && !informix && !sybase && !kesto) {
        fail = 1327;
    } else if (oracleHome && strcmp(kind, "oracle") != 0) {
        fail = 1327;
    } else if (oracleHome && !oraclePass) {
        fail = 1522;
    } else if (informix && strcmp(kind, "informix") != 0) {
        fail = 1327;
    } else if (sybase && strcmp(kind, "sybase") != 0) {
        fail = 1327;
    } else if (sybase && !sybasePass) {
        fail = 1536;
    } else if (kesto && strcmp(kind, "morva") != 0) {
        fail = 1327;
    } else {
        fail = 1047;  // a kind whose utilities this machine does not have
    }
    if (fail != 0) {
        if (fail == 1047) say(1047);
        else say(fail, arch.program);
        cleanUpAndExit();
    }
    for (char *p : {tavoHome, oracleHome, oraclePass, informix, sybase, sybasePass, kesto}) free(p);
    const char *vc = getenv("TAVO_VCTYPE");
    if (vc == nullptr ||
        (strcmp(vc, "sccs") != 0 && strcmp(vc, "SCCS") != 0 && strcmp(vc, "pvcs") != 0 && strcmp(vc, "PVCS") != 0)) {
        say(1078);
        cleanUpAndExit();
    }
    snprintf(arch.vctype, sizeof arch.vctype, "%s", vc);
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
    if (dbInit() != 0) {
        say(109);
        cleanUpAndExit();
    }
    arch.connectedToDb = 1;
    archiveHaltPoint();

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
    archiveHaltPoint();

    if (arch.archiving && isDeviceArchive() && completeCpioList() != 0) cleanUpAndExit();

    if (calculateStorage() > 0) cleanUpAndExit();
    archiveHaltPoint();
    if (arch.archiving && !isDeviceArchive()) say(1341);
    if (arch.archiving && isDeviceArchive() && runCPIO() > 0) cleanUpAndExit();
    archiveHaltPoint();

    if (arch.archiving && arch.deleteAfterArchive) {
        // The archive is complete: from here on a failure keeps it.
        arch.archiveComplete = 1;
        say(1343);
        arch.deleteStarted = 1;
        if (removeArchivedObjects() > 0) {
            say(1376);
            arch.deleteStarted = 0;
            cleanUpAndExit();
        }
        say(1347);
        dbCommit();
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
    if (arch.archiving) exclusion();
    arch.deleteStarted = 0;
    adminSigInit();
    environment();
    archiveHaltPoint();

    steps();

    dbExit();
    arch.connectedToDb = 0;
    freeArchiveLists();
    if (arch.archiving) say(1345);
    msgClose();
    if (arch.semaphoreSet) semctl(arch.semval, 0, IPC_RMID);
    exit(0);
}

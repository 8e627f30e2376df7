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

#include "adminsig.h"
#include "db.h"
#include "dbkind.h"
#include "etc.h"
#include "msg.h"
#include "restore.h"
#include "runner.h"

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
    static char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    va_list ap;
    va_start(ap, n);
    msgLoadV(text, sizeof text, n, ap);
    va_end(ap);
    fputs(text, rst.out);
    fflush(rst.out);
}

void restoreHaltPoint() {
    if (adminHaltSignal != 0) serverRestart();
}

int rstIsPvcs() { return strcmp(rst.vctype, "pvcs") == 0 || strcmp(rst.vctype, "PVCS") == 0; }
int rstIsDevice() { return rst.fileSystemName[0] == '\0'; }

// Reads a word: leading blanks, tabs and line ends skipped, then up to the
// next of them.
void readWord(std::string *word) {
    word->clear();
    int c;
    do {
        c = fgetc(rst.in);
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        *word += static_cast<char>(c);
        c = fgetc(rst.in);
    }
}

// The restart routine: message 1438, then the clean-up; never returns.
void serverRestart() {
    rsay(1438, rst.program);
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

// Ends the run (the steps 5 to 8 of the clean-up): message 1541, the
// semaphore, the database, status 1.
[[noreturn]] static void endRun() {
    rsay(1541);
    if (rst.semaphoreSet) semctl(rst.semval, 0, IPC_RMID);
    rst.semaphoreSet = 0;
    if (rst.connectedToDb) {
        rsay(1344);
        dbExit();
        rst.connectedToDb = 0;
    }
    msgClose();
    exit(1);
}

void cleanUpRestoreAndExit() {
    rst.loading = 0;
    rsay(1539);
    if (rst.files[RF_INFO].fp != nullptr) {
        static constexpr struct {
            const char *dir;
            int message;
        } dirs[] = {{"/maps", 1359}, {"/vc", 1362}, {"/configField", 1361}};
        for (const auto &d : dirs) {
            std::string cmd = "rm -fr " + shellWord((std::string(rst.familyHomeDir) + d.dir).c_str()) + "/*";
            runnerHalt = 0;
            runShell(cmd);
            if (stdOutBuf[0] != '\0') rsay(d.message, rst.program, rst.familyHomeDir, stdOutBuf);
            if (stdErrBuf[0] != '\0') rsay(d.message, rst.program, rst.familyHomeDir, stdErrBuf);
        }
    }
    closeArchiveFiles();
    if (rstIsDevice())
        removeExtracted({RF_INFO, RF_USERS, RF_VCCLEAN, RF_CPIO, RF_EXPORT, RF_NOTES, RF_VERSIONS});
    endRun();
}

void cleanUpRestoreAndExitNoMem() {
    rsay(1539);
    closeArchiveFiles();
    if (rstIsDevice())
        removeExtracted({RF_INFO, RF_USERS, RF_VCCLEAN, RF_CPIO, RF_EXPORT, RF_NOTES, RF_VERSIONS});
    endRun();
}

// Looks the family's semaphore set of letter up.  Returns 1 when it exists,
// 0 when it does not, -1 when the look-up failed.
static int semExists(char letter) {
    key_t key = ftok(rst.familyHomeDir, letter);
    if (key == -1) return -1;
    if (semget(key, 1, 0) >= 0) return 1;
    return errno == ENOENT ? 0 : -1;
}

// Ends the start-up with message n and 1395.
[[noreturn]] static void exclusionRefused(int n) {
    if (n == 1399) rsay(n, rst.familyName);
    else rsay(n);
    rsay(1395);
    cleanUpRestoreAndExit();
}

// Takes the restore semaphore; with force, without any check.
static void exclusion(int force) {
    key_t key = ftok(rst.familyHomeDir, 'n');
    if (force) {
        rsay(1396);
        rst.semval = key == -1 ? -1 : semget(key, 1, IPC_CREAT | 0);
        if (rst.semval < 0) exclusionRefused(1397);
        rst.semaphoreSet = 1;
        return;
    }
    int rc = semExists('l');
    if (rc != 0) exclusionRefused(rc == 1 ? 1399 : 1397);
    rst.semval = key == -1 ? -1 : semget(key, 1, IPC_CREAT | IPC_EXCL | 0);
    if (rst.semval < 0) exclusionRefused(errno == EEXIST ? 1398 : 1397);
    rst.semaphoreSet = 1;
    // A regular-mode daemon that registered meanwhile refuses to go on now.
    rc = semExists('l');
    if (rc != 0) exclusionRefused(rc == 1 ? 1399 : 1397);
}

// Reads the environment and the database kind, and checks that they agree.
static void environment() {
    char *tavoHome = env("TAVO_HOME");
    char *oracleHome = env("ORACLE_HOME"), *oraclePass = env("ORACLE_PASS"), *oracleDba = env("ORACLE_DBA");
    char *informix = env("INFORMIXDIR"), *sybase = env("SYBASE"), *sybasePass = env("SYBASE_PASS");
    char *kesto = env("KESTO_HOME"), *vcBin = env("TAVO_VCBIN");
    if (tavoHome == nullptr) {
        rsay(1523, rst.program);
        cleanUpRestoreAndExit();
    }
    snprintf(rst.tavoHome, sizeof rst.tavoHome, "%s", tavoHome);
    snprintf(rst.vcBin, sizeof rst.vcBin, "%s", vcBin ? vcBin : "");
    char path[1100];
    snprintf(path, sizeof path, "%s/install/mkdb", tavoHome);
    if (readDatabaseKind(path, rst.database, sizeof rst.database) != 0) {
        rsay(1524, rst.program, path);
        cleanUpRestoreAndExit();
    }
    const char *kind = rst.database;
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
    } else if (oracleHome && !oracleDba) {
        fail = 1525;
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
    for (char *p : {tavoHome, oracleHome, oraclePass, oracleDba, informix, sybase, sybasePass, kesto, vcBin}) free(p);
    if (fail != 0) {
        if (fail == 1047) rsay(1047);
        else rsay(fail, rst.program);
        cleanUpRestoreAndExit();
    }
    const char *vc = getenv("TAVO_VCTYPE");
    if (vc == nullptr ||
        (strcmp(vc, "sccs") != 0 && strcmp(vc, "SCCS") != 0 && strcmp(vc, "pvcs") != 0 && strcmp(vc, "PVCS") != 0)) {
        rsay(1078);
        cleanUpRestoreAndExit();
    }
    snprintf(rst.vctype, sizeof rst.vctype, "%s", vc);
}

void emptyFamilyTables() {
    for (const char *t : {"AUTHORITY", "INTEREST", "CONFIG", "CFGCOMPROC", "CFGRELPROC", "SEQUENCE"}) {
        std::string stmt = std::string("DELETE FROM ") + t;
        dbExecute(stmt.c_str());
    }
    dbCommit();
}

// Runs the steps of the restore; returns only at the end of a complete run.
static void steps() {
    rsay(1328);
    if (dbInit() != 0) {
        rsay(109);
        rsay(1409, rst.familyName);
        cleanUpRestoreAndExit();
    }
    rst.connectedToDb = 1;
    restoreHaltPoint();

    rsay(1400);
    if (checkPrelimRestorePrereqs() != 0) {
        rsay(1333);
        cleanUpRestoreAndExit();
    }
    if (openFiles() != 0) cleanUpRestoreAndExit();
    if (checkRestorePrereqs() != 0) cleanUpRestoreAndExit();
    restoreHaltPoint();

    rsay(1401);
    if (restoreConfigFiles() != 0) cleanUpRestoreAndExit();
    rsay(1510);
    if (reconfigureFamily() != 0) cleanUpRestoreAndExit();
    restoreHaltPoint();

    emptyFamilyTables();
    if (import_Notes_Versions() != 0) cleanUpRestoreAndExit();
    if (loadDatabase() != 0) {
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

    exclusion(argc > 1 && strcmp(argv[1], "-F") == 0);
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

// session.cpp - the process's database session: login as the family, logout,
// break, commit and rollback, the table lock, the fatal-error path, the id
// reservation from SEQUENCE and the date text.
//
// Runs in every process that serves (tavod's worker, its start-up check, the
// archive and restore programs, alertd, numconv).  May block on the
// database's write lock: a transaction waits for it without limit at its
// first statement (the busy handler sleeps in short steps until the lock is
// free or dbBreak interrupts the wait).  Errors leave through dbFatalError,
// which logs through the program's error routine, rolls back and calls the
// program's restart routine; only dbInit reports its failures to the caller.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbcore.h"
#include "etc.h"
#include "msg.h"

DbCa dbca;
DbProgram dbProgram;

static struct {
    sqlite3 *db;            // the session, NULL while none is open
    int lockFd;             // the open lock file (-1 while none), kept with the session
    int locked;             // 1 while this process holds the write lock
    pid_t owner;            // the process that opened the session
    int txn;                // 0 none, 1 a read transaction, 2 a write transaction
    bool lockOnly;          // txn 2 opened by a lock in read mode: writes are still refused
    int mode;               // DB_TX_WRITE or DB_TX_READ for the next transaction
    int passRead;           // 1 once ORACLE_PASS was found set (it is then removed)
    volatile sig_atomic_t interrupted;  // set by dbBreak, stops a lock wait
    char date[32];          // the text of the last now()
    long writeLocks;        // times takeWriteLock took the lock in this process
    std::string path;       // the file of the session
    struct stat file;       // its identity when the session opened it
} session = {nullptr, -1, 0, 0, 0, false, DB_TX_WRITE, 0, 0, {}, 0, {}, {}};

// The session, or NULL when none is open or the one open was inherited
// through fork (a forked child never uses its parent's connection).
sqlite3 *dbHandle() { return session.db && session.owner == ownPid() ? session.db : nullptr; }

// Drops a session inherited through fork without touching it: closing it
// here could disturb the parent's use of the same database.
static void abandonInherited() {
    if (session.db == nullptr || session.owner == ownPid()) return;
    dbForgetStatements(0);
    session.db = nullptr;
    session.txn = 0;
    session.locked = 0;  // the lock is the parent's, never the child's
    if (session.lockFd >= 0) close(session.lockFd);
    session.lockFd = -1;
}

// Keeps code and text (cut to 70 characters) as the last error; returns code.
int dbLayerError(int code, const char *text) {
    dbca.code = code;
    snprintf(dbca.text, sizeof dbca.text, "%s", text ? text : "");
    return code;
}

// Keeps the engine's last error of the session; returns its negative code.
int dbEngineError() {
    if (session.db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    int rc = sqlite3_extended_errcode(session.db);
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_ERROR;
    return dbLayerError(-rc, sqlite3_errmsg(session.db));
}

// Runs one statement of the layer's own (BEGIN, COMMIT, PRAGMA ...) outside
// the record machinery; returns 0 or the recorded negative code.
static int run(const char *sql) {
    abandonInherited();
    if (session.db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    char *text = nullptr;
    int rc = sqlite3_exec(session.db, sql, nullptr, nullptr, &text);
    if (rc == SQLITE_OK) return 0;
    int code = dbLayerError(-sqlite3_extended_errcode(session.db), text ? text : sqlite3_errstr(rc));
    sqlite3_free(text);
    return code;
}

// Runs one statement of the layer's own that every transaction runs (BEGIN,
// BEGIN IMMEDIATE, COMMIT) in its prepared form, kept for the session, so
// the write lock is not held while it is parsed again.  Returns 0 or the
// recorded negative code.
static int runPrepared(DbStatement &s) {
    abandonInherited();
    if (session.db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    sqlite3_stmt *st = dbPrepare(s);
    if (st == nullptr) return dbca.code;
    int rc = sqlite3_step(st);
    int code = rc == SQLITE_DONE ? 0 : dbEngineError();
    sqlite3_reset(st);
    return code;
}

static DbStatement beginRead = {"BEGIN"};
static DbStatement beginWrite = {"BEGIN IMMEDIATE"};
static DbStatement commitStatement = {"COMMIT"};

// The lock wait: sleeps a little (longer the longer it waits) and tries
// again, for ever, unless dbBreak interrupted the session.
static int busyWait(void *, int count) {
    if (session.interrupted) return 0;
    struct timespec pause = {0, count < 20 ? 50000L : count < 200 ? 250000L : 2000000L};
    nanosleep(&pause, nullptr);
    return session.interrupted ? 0 : 1;
}

// Takes the write lock of the family (waiting for it as long as it takes,
// unless dbBreak interrupts).  Returns 0 or a negative code.
static int takeWriteLock() {
    if (session.locked || session.lockFd < 0) return 0;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(session.lockFd, F_SETLKW, &lock) != 0) {
        if (errno != EINTR || session.interrupted) return dbLayerError(DB_ERR_GENERAL, errnoText(errno));
    }
    session.locked = 1;
    session.writeLocks++;
    return 0;
}

// Ends the bookkeeping of a finished transaction and gives the write lock
// back.
static void transactionEnded() {
    session.txn = 0;
    if (!session.locked) return;
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    fcntl(session.lockFd, F_SETLK, &lock);
    session.locked = 0;
}

// Saves or restores the SIGCHLD disposition around the login; a failure ends
// the process with message 110.
static void childSignal(struct sigaction *saved, bool restore) {
    int rc = restore ? sigaction(SIGCHLD, saved, nullptr) : sigaction(SIGCHLD, nullptr, saved);
    if (rc != 0) exit(error(msgGet(110, errnoText(errno), "sigaction")));
}

// Logs the login failure recorded in dbca (message 108); returns 1.
static int loginFailed() {
    char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    dbErrorMessage(text);
    error(text);
    return 1;
}

// Checks that the session just opened can write.  The engine opens the
// database, its log and its shared index read-only when it cannot open them
// for writing (a full disk, an I/O error) and says nothing until the first
// change fails; a worker that logged in so would refuse every change of its
// client.  The engine refuses a write transaction of a read-only file
// before it looks at any lock, so a BEGIN IMMEDIATE that does not wait tells
// it: a busy lock means another process writes, and the file is writable.
// The check never waits for the family's write lock (a spare logs in while
// the current worker may hold it).  Returns 0 or the recorded negative code.
static int writableCheck() {
    if (sqlite3_db_readonly(session.db, "main") != 0)
        return dbLayerError(-SQLITE_READONLY, "the database file cannot be opened for writing");
    sqlite3_busy_handler(session.db, nullptr, nullptr);
    int rc = runPrepared(beginWrite);
    if (rc == 0) rc = run("ROLLBACK");
    sqlite3_busy_handler(session.db, busyWait, nullptr);
    if (rc != 0 && ((-rc) & 0xff) == SQLITE_BUSY) return dbLayerError(0, "");  // an extended code of BUSY
    return rc;
}

// Opens the session on <home>/db/<family>.db.  The file must exist and be a
// family's database (its SEQUENCE table is read once) that this process can
// change (writableCheck).  Every connection runs in WAL mode with
// synchronous=FULL, case-sensitive LIKE, no foreign keys and the unbounded
// lock wait; its temporary storage (sorts, sub-selections, temporary
// b-trees) stays in memory, so a report's statement is held by the report's
// heap bound and never writes spill files beside the family's database.  Returns 0, or 1 after logging message 1035 (ORACLE_PASS not
// set) or 108 (the database refused the login).
int dbInitAt(const char *home, const char *family) {
    if (!session.passRead) {
        char *pass = env("ORACLE_PASS");
        if (pass == nullptr) return error(msgGet(1035));
        free(pass);
        session.passRead = 1;
        unsetenv("ORACLE_PASS");  // read once; no child sees it
    }
    abandonInherited();
    if (session.db) dbExit();
    struct sigaction saved;
    childSignal(&saved, false);
    std::string path = std::string(home) + "/db/" + family + ".db";
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        dbLayerError(-rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return loginFailed();
    }
    session.db = db;
    session.path = path;
    if (stat(path.c_str(), &session.file) != 0) session.file = {};
    session.owner = ownPid();
    session.txn = 0;
    session.interrupted = 0;
    session.lockFd = open((path + "-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (session.lockFd < 0) {
        dbLayerError(DB_ERR_GENERAL, (path + "-lock: " + errnoText(errno)).c_str());
        sqlite3_close(db);
        session.db = nullptr;
        return loginFailed();
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, busyWait, nullptr);
    if (run("PRAGMA journal_mode=WAL") || run("PRAGMA synchronous=FULL") || run("PRAGMA case_sensitive_like=ON") ||
        run("PRAGMA foreign_keys=OFF") || run("PRAGMA temp_store=MEMORY") || run("SELECT count(*) FROM SEQUENCE") || writableCheck()) {
        dbForgetStatements(1);
        sqlite3_close(db);
        session.db = nullptr;
        close(session.lockFd);
        session.lockFd = -1;
        return loginFailed();
    }
    childSignal(&saved, true);
    return 0;
}

// Forgets that ORACLE_PASS was read (for the tests of the login).
void dbForgetPassword() { session.passRead = 0; }

// Logs into the family's database as the account the program runs as: the
// family's login and home directory.  Returns 0 or 1 (message logged).
int dbInit() {
    if (passwdInit() != 0) return 1;
    return dbInitAt(passwdHome(), passwdName());
}

// Rolls back whatever is open and ends the session.  Returns 0, also when no
// session is open.
int dbExit() {
    abandonInherited();
    if (session.db == nullptr) return 0;
    dbCloseReportCursor();
    dbCloseQueryCursor();
    dbForgetStatements(1);
    sqlite3_close_v2(session.db);  // an open transaction is rolled back
    session.db = nullptr;
    transactionEnded();
    close(session.lockFd);
    session.lockFd = -1;
    return 0;
}

// 1 when the session's database file no longer bears its name (a new file
// was put in its place, or it is gone), so that a process that kept its
// session a while can log in again; 0 while it does, or with no session.
int dbFileReplaced() {
    struct stat now;
    if (dbHandle() == nullptr) return 0;
    if (stat(session.path.c_str(), &now) != 0) return 1;
    return now.st_dev != session.file.st_dev || now.st_ino != session.file.st_ino;
}

// Interrupts the database call that is running (from a signal handler):
// the running statement fails and a lock wait gives up.  Returns 0.
int dbBreak() {
    session.interrupted = 1;
    if (session.db && session.owner == getpid()) sqlite3_interrupt(session.db);
    return 0;
}

// Resets every statement that is still stepping, so that a transaction can
// end.
static void resetStatements() {
    for (sqlite3_stmt *st = sqlite3_next_stmt(session.db, nullptr); st; st = sqlite3_next_stmt(session.db, st))
        if (sqlite3_stmt_busy(st)) sqlite3_reset(st);
}

// Begins the transaction of the next statement when none is open: with the
// write lock (BEGIN IMMEDIATE) in write mode or for a lock, otherwise as a
// read transaction.  kind is DB_BEGIN_READ, DB_BEGIN_WRITE (a statement that
// changes data) or DB_BEGIN_LOCK (a locking read or a table lock).  In read
// mode a write is refused, whether it would be the transaction's first
// statement or a later one; a lock is taken only as the first statement (it
// opens the transaction with the write lock, so a locking read waits for a
// holder's commit as it must), never by upgrading a read transaction, and
// the transaction it opens still refuses writes.  Returns 0 or a negative
// code.
int dbBegin(int kind) {
    abandonInherited();
    if (session.db == nullptr) return dbLayerError(DB_ERR_NO_SESSION, "not logged on");
    if (session.txn == 2 && !sqlite3_get_autocommit(session.db)) {
        if (kind == DB_BEGIN_WRITE && session.lockOnly) {
            return dbLayerError(DB_ERR_GENERAL, "a read-only transaction cannot write or lock");
        }
        return 0;
    }
    if (session.txn == 1 && !sqlite3_get_autocommit(session.db)) {
        if (kind == DB_BEGIN_READ) return 0;
        return dbLayerError(DB_ERR_GENERAL, "a read-only transaction cannot write or lock");
    }
    if (session.txn != 0) transactionEnded();  // the engine ended it after an error
    if (kind == DB_BEGIN_WRITE && session.mode == DB_TX_READ)  // as refused later in the transaction
        return dbLayerError(DB_ERR_GENERAL, "a read-only transaction cannot write or lock");
    int wantWrite = kind != DB_BEGIN_READ || session.mode == DB_TX_WRITE;
    int rc = wantWrite ? takeWriteLock() : 0;
    if (rc == 0) rc = runPrepared(wantWrite ? beginWrite : beginRead);
    if (rc != 0) {
        transactionEnded();
        return rc;
    }
    session.txn = wantWrite ? 2 : 1;
    session.lockOnly = wantWrite && session.mode == DB_TX_READ;
    return 0;
}

// Commits the open transaction; an error takes the fatal-error path.
// Returns 0.
int dbCommit() {
    session.interrupted = 0;
    abandonInherited();
    if (session.db == nullptr || session.txn == 0) return 0;
    resetStatements();
    if (sqlite3_get_autocommit(session.db)) {
        transactionEnded();
        return 0;
    }
    if (runPrepared(commitStatement) != 0) return dbFatalError();
    transactionEnded();
    return 0;
}

// Rolls back the open transaction; an error takes the fatal-error path.
// Returns 0.
int dbRollback() {
    session.interrupted = 0;
    abandonInherited();
    if (session.db == nullptr || session.txn == 0) return 0;
    if (dbRollbackForDBFatalError() != 0) return dbFatalError();
    return 0;
}

// Rolls back without the fatal-error path and without touching dbca.
// Returns 0 when the transaction is gone, non-zero when the rollback failed.
int dbRollbackForDBFatalError() {
    abandonInherited();
    if (session.db == nullptr) return 0;
    resetStatements();
    if (sqlite3_get_autocommit(session.db)) {
        transactionEnded();
        return 0;
    }
    int rc = sqlite3_exec(session.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    transactionEnded();
    return 0;
}

// Appends message 108 with the last error's code and text to msgBuff.
// Returns 1.
int dbErrorMessage(char *msgBuff) {
    msgLoad(msgBuff, 108, dbca.code, dbca.text);
    return 1;
}

// The fatal-error path, right after the failed statement: logs message 108
// and the process's status-board line, closes the cursors, rolls back and
// calls the program's restart routine.  A failed rollback ends the process
// with message 926 (status 1); so does a program without a restart routine.
// Returns 1 when the restart routine returns.
int dbFatalError() {
    static char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    dbErrorMessage(text);
    error(text);
    const char *pid = "", *activity = "";
    if (dbProgram.statusLine) dbProgram.statusLine(&pid, &activity);
    snprintf(text, sizeof text, "%5.5s %.*s\n", pid ? pid : "", 240, activity ? activity : "");
    error(text);
    DbCa failed = dbca;
    dbCloseReportCursor();
    dbCloseQueryCursor();
    if (dbRollbackForDBFatalError() != 0) exit(error(msgGet(926)));
    dbca = failed;
    if (dbProgram.serverRestart == nullptr) exit(1);
    dbProgram.serverRestart();
    return 1;
}

// Takes the exclusive lock of the registered table index until the
// transaction ends.  The write lock of the database serves every table, so
// this makes sure the transaction holds it.  Returns 0.
int dbLock(int index) {
    if (index < 1 || index >= TABLE_COUNT) {
        dbLayerError(DB_ERR_GENERAL, "lock of an unknown table");
        return dbFatalError();
    }
    if (dbBegin(DB_BEGIN_LOCK) != 0) return dbFatalError();
    return 0;
}

// Reserves count consecutive ids of the sequence name: returns the first
// (the old LASTSERIAL + 1) and leaves LASTSERIAL at the last.  Returns -1,
// changing nothing, when the name has no row, count is below 1 or the last
// id would pass the largest 32-bit integer.  The caller holds the lock of
// Sequence (dbLock(TBL_SEQUENCE)) and commits.
static int idFailed() {
    dbFatalError();
    return -1;
}

int getNextId(const char *name, int count) {
    static DbStatement readSerial = {"SELECT LASTSERIAL FROM SEQUENCE WHERE NAME=?1"};
    static DbStatement writeSerial = {"UPDATE SEQUENCE SET LASTSERIAL=?2 WHERE NAME=?1"};
    if (count < 1 || name == nullptr || name[0] == '\0') return -1;
    if (dbBegin(DB_BEGIN_WRITE) != 0) return idFailed();
    sqlite3_stmt *st = dbPrepare(readSerial);
    if (st == nullptr || dbBindValues(st, {name}) != 0) return idFailed();
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(st);
        return -1;
    }
    if (rc != SQLITE_ROW) {
        dbEngineError();
        sqlite3_reset(st);
        return idFailed();
    }
    long long last = sqlite3_column_int64(st, 0);
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        if (rc == SQLITE_ROW) dbLayerError(DB_ERR_TOO_MANY, "exact fetch returns more than requested number of rows");
        else dbEngineError();
        return idFailed();
    }
    long long serial = last + count;
    if (serial > INT_MAX) return -1;
    if (dbChange(writeSerial, {name, static_cast<int>(serial)}) != 0) return -1;
    return static_cast<int>(last + 1);
}

// Writes the date text of t in local time into out (32 bytes); returns out.
char *dbDateText(time_t t, char *out) {
    struct tm tm;
    localtime_r(&t, &tm);
    snprintf(out, 32, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
             tm.tm_sec);
    return out;
}

// The current local date and time as "%02d/%02d/%02d %02d:%02d:%02d" with
// the years since 1900 (2000 gives 100), in a static buffer that the next
// call overwrites.
char *now() { return dbDateText(time(nullptr), session.date); }

// Sets the kind of the transactions that begin from now on; returns the
// previous one.
int dbTransactionMode(int mode) {
    int old = session.mode;
    session.mode = mode == DB_TX_READ ? DB_TX_READ : DB_TX_WRITE;
    return old;
}

// The times this process took the write lock.
long dbWriteLockCount() { return session.writeLocks; }

// Sets synchronous=FULL (full 1) or NORMAL; returns 0.
int dbSetSynchronous(int full) {
    if (run(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL") != 0) return dbFatalError();
    return 0;
}

// The transaction this process has open: 0 none, 1 read, 2 write lock.
int dbTransactionKind() {
    sqlite3 *db = dbHandle();
    if (db == nullptr || session.txn == 0 || sqlite3_get_autocommit(db)) return 0;
    return session.txn;
}

// Commits the open write transaction with a change of the database file's
// user version (PRAGMA user_version, which nothing else uses), so that
// whatever the transaction read stays what every later reader sees, also
// after a crash.  Why a read alone is not final: in WAL mode a commit is
// seen once the wal-index names its last frame; a writer killed after it
// wrote its frames but before it updated the wal-index (in the sync of the
// WAL) leaves frames that no reader sees now, but that the recovery run by
// the next first connection (once every process of the family has ended)
// replays, so a row read as absent can come back.  Why this commit mends
// it: a write transaction appends its frames right after the last frame
// that the wal-index names, over the orphaned ones; every frame's checksum
// continues the checksum of all frames before it, so the orphaned frames
// after the new commit no longer continue a valid chain and the recovery
// stops at the new commit (a WAL that starts again from its header gets new
// salts, which ends the old frames as well).  A commit that changes no page
// writes no frame at all, hence the user version, which always changes page
// 1.  synchronous=FULL syncs the WAL before the commit is seen.  A TRUNCATE
// checkpoint would also drop the orphans, but it needs every reader gone,
// which a busy family cannot promise; this needs only the write lock that
// every writer waits for.  Returns 0 or the negative code.
int dbCommitFinal() {
    abandonInherited();
    if (session.db == nullptr || session.txn != 2 || session.lockOnly || sqlite3_get_autocommit(session.db))
        return dbLayerError(DB_ERR_GENERAL, "no write transaction to make final");
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(session.db, "PRAGMA user_version", -1, &st, nullptr);
    long long version = 0;
    if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
    else rc = SQLITE_ERROR;
    sqlite3_finalize(st);
    int code = rc == SQLITE_OK ? 0 : dbEngineError();
    if (code == 0) {
        char sql[64];
        snprintf(sql, sizeof sql, "PRAGMA user_version=%lld", (version + 1) & 0x7fffffff);
        code = run(sql);
    }
    resetStatements();
    if (code == 0) code = runPrepared(commitStatement);
    if (code != 0) {
        DbCa failed = dbca;
        // A session that can neither commit nor roll back is in no state
        // to go on: the process ends as on the fatal-error path.
        if (dbRollbackForDBFatalError() != 0) exit(error(msgGet(926)));
        transactionEnded();
        dbca = failed;
        return code;
    }
    transactionEnded();
    return 0;
}

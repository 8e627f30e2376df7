// test_session.cpp - the session: login, transactions, the fatal-error path,
// the id reservation and the date text.
#include <climits>
#include <cstring>

#include "dbtest.h"
#include "msg.h"
#include "testerror.h"

// The LASTSERIAL of a sequence row, read through the layer.
static int lastSerial(const char *name) {
    SequenceRecord r{};
    static DbStatement s = {SEQUENCE_SELECT " WHERE NAME=?1"};
    EXPECT_EQ(dbRead(s, tableSequence, &r, {name}), 0);
    return r.lastSerial;
}

// The users whose area the dynamic update of the read-mode test sets.
static int countOfArea() {
    static DbStatement s = {"SELECT COUNT(*) FROM USERS WHERE AREA='x'"};
    return dbCount(s, {});
}

static void setSerial(const char *name, int value) {
    static DbStatement s = {"UPDATE SEQUENCE SET LASTSERIAL=?2 WHERE NAME=?1"};
    ASSERT_EQ(dbChange(s, {name, value}), 0);
    ASSERT_EQ(dbCommit(), 0);
}

TEST(DbLogin, PasswordUnsetOrBlankIsRefusedWith1035) {
    for (const char *value : {static_cast<const char *>(nullptr), "", "   "}) {
        if (value) setenv("ORACLE_PASS", value, 1);
        else unsetenv("ORACLE_PASS");
        dbForgetPassword();
        clearErrors();
        EXPECT_EQ(dbInitAt("/nonexistent", "fam"), 1);
        EXPECT_EQ(lastError(), msgGet(1035));
    }
}

TEST(DbLogin, MissingDatabaseIsRefusedWith108AndThePasswordLeavesTheEnvironment) {
    setenv("ORACLE_PASS", "secret", 1);
    dbForgetPassword();
    clearErrors();
    EXPECT_EQ(dbInitAt("/nonexistent", "fam"), 1);
    ASSERT_EQ(loggedErrors().size(), 1u);
    EXPECT_LT(dbca.code, 0);
    char expected[MSG_BUFF_SIZE] = "";
    dbErrorMessage(expected);
    EXPECT_EQ(lastError(), expected);
    EXPECT_EQ(getenv("ORACLE_PASS"), nullptr);  // read once, hidden from children
}

TEST_F(DbTest, SessionRunsInWalModeWithCaseSensitiveLike) {
    static DbStatement like = {"SELECT COUNT(*) FROM COMPONENTS WHERE NAME LIKE 'ROOT'"};
    static DbStatement likeLower = {"SELECT COUNT(*) FROM COMPONENTS WHERE NAME LIKE 'ro%'"};
    EXPECT_EQ(dbExists(like, {}), 0);
    EXPECT_EQ(dbExists(likeLower, {}), 1);
    sqlite3_stmt *st;
    ASSERT_EQ(sqlite3_prepare_v2(dbHandle(), "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
}

TEST_F(DbTest, RollbackAndLogoutDiscardUncommittedWork) {
    addUser(10, "ann");
    EXPECT_EQ(dbRollback(), 0);
    EXPECT_EQ(dbgUserExists("ann"), 0);
    addUser(11, "bob");
    EXPECT_EQ(dbCommit(), 0);
    addUser(12, "cyd");
    EXPECT_EQ(dbExit(), 0);
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
    EXPECT_EQ(dbgUserExists("bob"), 1);
    EXPECT_EQ(dbgUserExists("cyd"), 0);
}

TEST_F(DbTest, GetNextIdReservesRangesIn64Bits) {
    struct Case {
        int last, count, result, after;
    } cases[] = {
        {41, 3, 42, 44},
        {0, 1, 1, 1},
        {INT_MAX - 1, 1, INT_MAX, INT_MAX},
        {INT_MAX, 1, -1, INT_MAX},
        {INT_MAX - 2, 3, -1, INT_MAX - 2},
        {INT_MAX, INT_MAX, -1, INT_MAX},
        {7, 0, -1, 7},
        {7, -5, -1, 7},
    };
    for (const Case &c : cases) {
        setSerial("general", c.last);
        ASSERT_EQ(dbLock(TBL_SEQUENCE), 0);
        EXPECT_EQ(getNextId("general", c.count), c.result) << c.last << "+" << c.count;
        EXPECT_EQ(dbCommit(), 0);
        EXPECT_EQ(lastSerial("general"), c.after);
    }
    EXPECT_EQ(getNextId("nosuchname", 1), -1);
    EXPECT_EQ(restarts(), 0);
}

TEST(DbDate, YearsCountFrom1900) {
    struct tm tm{};
    tm.tm_year = 100;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_sec = 5;
    tm.tm_isdst = -1;
    char out[32];
    EXPECT_STREQ(dbDateText(mktime(&tm), out), "100/01/01 00:00:05");
    tm.tm_year = 96;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    tm.tm_isdst = -1;
    EXPECT_STREQ(dbDateText(mktime(&tm), out), "96/12/31 23:59:59");
    EXPECT_EQ(strlen(now()), 18u);
}

static void fixedStatus(const char **pid, const char **activity) {
    *pid = "1234567";
    *activity = "UserCreate ann";
}

TEST_F(DbTest, FatalErrorLogsRollsBackAndRestarts) {
    dbProgram.statusLine = fixedStatus;
    addUser(10, "ann");
    clearErrors();
    EXPECT_EQ(dbExecute("select * from NOSUCHTABLE"), 1);
    EXPECT_EQ(restarts(), 1);
    ASSERT_EQ(loggedErrors().size(), 2u);
    char expected[MSG_BUFF_SIZE] = "";
    dbErrorMessage(expected);
    EXPECT_EQ(loggedErrors()[0], expected);
    EXPECT_LT(dbca.code, 0);
    EXPECT_NE(strstr(dbca.text, "NOSUCHTABLE"), nullptr);
    EXPECT_EQ(loggedErrors()[1], "12345 UserCreate ann\n");
    EXPECT_EQ(dbgUserExists("ann"), 0);  // rolled back
}

TEST_F(DbTest, WithoutARestartRoutineTheProcessEnds) {
    dbProgram.serverRestart = nullptr;
    EXPECT_EXIT(dbExecute("select * from NOSUCHTABLE"), ::testing::ExitedWithCode(1), "");
}

TEST_F(DbTest, AReadTransactionRefusesToWrite) {
    dbTransactionMode(DB_TX_READ);
    EXPECT_EQ(dbgUserExists("fam"), 1);
    UserRecord u{};
    u.id = 10;
    strcpy(u.login, "ann");
    EXPECT_EQ(dbgUserAdd(&u), 1);
    EXPECT_EQ(restarts(), 1);
    dbTransactionMode(DB_TX_WRITE);
    EXPECT_EQ(dbgUserExists("ann"), 0);
    EXPECT_EQ(dbLock(0), 1);  // an index outside the registry
    EXPECT_EQ(restarts(), 2);
}

// Every way of writing is refused in read mode, the first statement of the
// transaction included, and leaves nothing behind.
TEST_F(DbTest, AReadTransactionRefusesAWriteAsItsFirstStatement) {
    int serial = lastSerial("general");
    ASSERT_EQ(dbCommit(), 0);
    const struct {
        const char *what;
        int (*write)();
    } cases[] = {
        {"an insert", [] {
             UserRecord u{};
             u.id = 10;
             strcpy(u.login, "ann");
             return dbgUserAdd(&u);
         }},
        {"a dynamic update", [] { return dbExecute("UPDATE USERS SET AREA='x' WHERE ID=1"); }},
        // A lock opens the transaction with the write lock (a locking read
        // must wait for a holder), yet the transaction still only reads.
        {"a write after a table lock", [] {
             if (dbLock(TBL_USERS) != 0) return 0;
             return dbExecute("UPDATE USERS SET AREA='x' WHERE ID=1");
         }},
        {"an id reservation", [] { return getNextId("general", 1) == -1 ? 1 : 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        resetRestarts();
        dbTransactionMode(DB_TX_READ);
        EXPECT_EQ(c.write(), 1);
        EXPECT_EQ(restarts(), 1);
        EXPECT_EQ(dbCommit(), 0);
        dbTransactionMode(DB_TX_WRITE);
        EXPECT_EQ(dbgUserExists("ann"), 0);
        EXPECT_EQ(countOfArea(), 0);
        EXPECT_EQ(lastSerial("general"), serial);
        EXPECT_EQ(dbCommit(), 0);
    }
}

// The engine's file layer as a disk that is full or failing leaves it: the
// files of the kinds in readOnly (SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_WAL) are
// opened read-only where read-write was asked, and the caller is told so,
// as the engine's own layer does when its read-write open fails.
static struct {
    sqlite3_vfs *engine;  // the engine's default layer
    sqlite3_vfs wrapper;  // it, but for xOpen
    int readOnly;         // the kinds opened read-only
} fallback;

// xOpen of the wrapper: the engine's, read-only for the kinds asked.
static int fallbackOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    if ((flags & fallback.readOnly) != 0 && (flags & SQLITE_OPEN_READWRITE) != 0)
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return fallback.engine->xOpen(fallback.engine, name, file, flags, outFlags);
}

// A worker that logged in on a database, or its log, that the engine could
// only open read-only would refuse every change of its client: the login
// fails instead, and the next login on a writable file goes through.
TEST_F(DbTest, ALoginThatCannotWriteIsRefused) {
    fallback.engine = sqlite3_vfs_find(nullptr);
    fallback.wrapper = *fallback.engine;
    fallback.wrapper.zName = "readonlyfallback";
    fallback.wrapper.xOpen = fallbackOpen;
    ASSERT_EQ(sqlite3_vfs_register(&fallback.wrapper, 1), SQLITE_OK);
    std::string path = family.home + "/db/" + family.name + ".db";
    // Another connection keeps the log in place, as the family's other
    // workers do.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, fallback.engine->zName), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM SEQUENCE", nullptr, nullptr, nullptr), SQLITE_OK);
    const struct {
        const char *what;
        int kinds;
    } cases[] = {{"the database file", SQLITE_OPEN_MAIN_DB}, {"its log", SQLITE_OPEN_WAL}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(dbExit(), 0);
        fallback.readOnly = c.kinds;
        clearErrors();
        EXPECT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 1);
        EXPECT_EQ(dbca.code, -SQLITE_READONLY) << lastError();
        EXPECT_EQ(dbHandle(), nullptr);
        fallback.readOnly = 0;
        ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0) << lastError();
        addUser(10, "ann");
        EXPECT_EQ(dbCommit(), 0);
        EXPECT_EQ(restarts(), 0);
        EXPECT_EQ(dbgUserExists("ann"), 1);
        ASSERT_EQ(dbExecute("DELETE FROM USERS WHERE ID=10"), 0);
        EXPECT_EQ(dbCommit(), 0);
    }
    sqlite3_close(other);
    sqlite3_vfs_register(fallback.engine, 1);
    sqlite3_vfs_unregister(&fallback.wrapper);
}

// A login while another process holds the write lock does not wait for it.
TEST_F(DbTest, ALoginDoesNotWaitForAWriter) {
    std::string path = family.home + "/db/" + family.name + ".db";
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(dbExit(), 0);
    EXPECT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0) << lastError();
    EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
}

TEST(DbNoSession, CallsWithoutASessionAnswerQuietly) {
    EXPECT_EQ(dbExit(), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(dbRollback(), 0);
    EXPECT_EQ(dbBreak(), 0);
    EXPECT_EQ(dbRollbackForDBFatalError(), 0);
}

// test_query.cpp - reports under the read-only authorizer, the row layout of
// the dynamic binding, the query cursor, dbExecute and the report file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dbtest.h"
#include "msg.h"
#include "testerror.h"

// Runs reports, the query cursor, single statements and the report file against the fixture's
// database. A report hands its rows to eachUser, which counts them and keeps their logins in the
// file-wide seen; report() clears seen and the message first, so a test must look at them before
// its next report. The binding test looks instead at the globals formatOffset and formatInt, which
// describe the row of the last report. Failures show as return codes, as the message text, or as a
// count of restarts when the fatal-error path was taken.
static struct {
    int rows;
    int stopAfter;
    std::vector<std::string> logins;
} seen;

// Counts the rows of a report of Users and keeps their logins.
static int eachUser(void *row) {
    seen.rows++;
    seen.logins.push_back(static_cast<UserRecord *>(row)->login);
    // A nonzero result ends the report. With stopAfter 0 the result is 0 for any number of rows,
    // so there is no limit.
    return seen.stopAfter && seen.rows >= seen.stopAfter;
}

static int report(int index, const char *where, char *msgBuff, const char *columns = nullptr) {
    // This clears stopAfter as well, so a limit set before calling report() has no effect.
    seen = {};
    msgBuff[0] = '\0';
    return dbReport(index, where, eachUser, msgBuff, columns);
}

TEST_F(DbTest, AReportPassesEveryRowInRecordLayout) {
    char msg[MSG_BUFF_SIZE];
    EXPECT_EQ(report(TBL_USERS, "1=1 order by id", msg), 0);
    EXPECT_EQ(seen.rows, 2);
    EXPECT_EQ(seen.logins, (std::vector<std::string>{"InheritedAccess", "fam"}));
    EXPECT_EQ(report(TBL_USERS, "login='nobody'", msg), 0);
    EXPECT_EQ(seen.rows, 0);
    seen.stopAfter = 1;
    addUser(10, "ann");
    // The limit needs a direct call of dbReport, since report() would clear it. Three users exist
    // by now, but the callback answers 1 on the first row; a report stopped this way still returns
    // 0 and leaves no message.
    seen = {0, 1, {}};
    EXPECT_EQ(dbReport(TBL_USERS, "1=1", eachUser, msg, nullptr), 0);
    EXPECT_EQ(seen.rows, 1);
    EXPECT_STREQ(msg, "");
}

TEST_F(DbTest, ABadOrWritingClauseGives108AndChangesNothing) {
    // Each clause is refused with 108 and return code 1: none of them is one
    // clause that only reads the view's rows.
    const char *clauses[] = {
        "nosuchcolumn=1",
        "1=1; delete from Users",
        "1=1; drop table Users",
        "id in (select id from nosuchtable)",
        "1=1) union select * from Users where (1=1",  // reads, but is not one where clause
        "1=(select count(*) from pragma_table_info('USERS'))",
        "1=1; attach database '/tmp/x.db' as x",
    };
    for (const char *where : clauses) {
        char msg[MSG_BUFF_SIZE];
        clearErrors();
        seen = {};
        int rc = report(TBL_USERS, where, msg);
        EXPECT_EQ(rc, 1) << where;
        EXPECT_EQ(seen.rows, 0) << where;
        char expected[MSG_BUFF_SIZE] = "";
        // dbErrorMessage gets only the buffer, so it words the failure from the state the report
        // just left. Another database call in between could change that state.
        dbErrorMessage(expected);
        EXPECT_STREQ(msg, expected) << where;
        EXPECT_LT(dbca.code, 0) << where;
    }
    EXPECT_EQ(restarts(), 0);  // the worker goes on
    char msg[MSG_BUFF_SIZE];
    // Both seed rows are still there, so the delete and the drop in the refused clauses never ran.
    EXPECT_EQ(report(TBL_USERS, "1=1", msg), 0);
    EXPECT_EQ(seen.rows, 2);
    EXPECT_NE(report(TBL_USERS, "nosuchcolumn=1", msg), 0);
    EXPECT_EQ(report(TBL_USERS, "1=1; delete from Users", msg), 1);
    EXPECT_EQ(dbgUserExists("fam"), 1);
}

// The binding test reads the row through the globals, so the callback has nothing to do but let
// the report go on.
static int noRow(void *) { return 0; }

TEST_F(DbTest, TheBindingAlignsNumbersAndFillsTheSlots) {
    ASSERT_EQ(dbExecute("insert into FILES (ID, FMODE, BASENAME) values (5, '0644', 'a.c')"), 0);
    char msg[MSG_BUFF_SIZE] = "";
    ASSERT_EQ(dbReport(TBL_FILES, "1=1", noRow, msg, "fmode, id, baseName"), 0);
    // Slots count from 1 in the order of the column list, not of the table. FMODE takes bytes 0 to
    // 5, the number is moved up to 8 and takes 4 bytes, so baseName starts at 12.
    EXPECT_EQ(formatOffset[2] - formatOffset[1], 8);  // FMODE holds 6 bytes; the number starts at 8
    EXPECT_EQ(formatOffset[3] - formatOffset[2], 4);
    EXPECT_STREQ(formatOffset[1], "0644");
    EXPECT_STREQ(formatOffset[3], "a.c");
    // Slots behind the last column point to an empty string, so they can be read like the others
    // even though this report has three columns.
    EXPECT_STREQ(formatOffset[4], "");
    EXPECT_STREQ(formatOffset[50], "");
    // Only number columns are listed here, each with its slot number and the place of its value in
    // the row.
    ASSERT_EQ(formatInt.count, 1);
    EXPECT_EQ(formatInt.pair[0].column, 2);
    EXPECT_EQ(*formatInt.pair[0].address, 5);
    EXPECT_EQ(dbReport(TBL_FILES, "1=1", noRow, msg,
                       "id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,"
                       "id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id,id"),
              1);  // 51 columns
}

TEST_F(DbTest, TheQueryCursorReadsTheNotificationJoin) {
    ASSERT_EQ(dbExecute("insert into NOTIFICATION values (2, 1, 'defect')"), 0);
    NotifyFastViewRecord r{};
    // The clause names the aliases m and i, so it is applied inside the view's join and not to
    // finished columns.
    ASSERT_EQ(dbGetInit(TBL_NOTIFYFASTVIEW, "m.childId=2 and i.action='DefectOpen'", &r), 0);
    ASSERT_EQ(dbGetNext(), 0);
    EXPECT_EQ(r.id, 1);
    EXPECT_STREQ(r.address, "fam@host.example");
    EXPECT_EQ(r.childId, 2);
    EXPECT_STREQ(r.action, "DefectOpen");
    EXPECT_EQ(dbGetNext(), DB_NOT_FOUND);
    EXPECT_EQ(dbGetEnd(), 0);
}

TEST_F(DbTest, ANullColumnNeverKeepsTheLastRowsValue) {
    // Read by descending id, user 1 with a name comes before user 0 without one. Both rows go into
    // the same buffer, so a NULL that was skipped would leave "Family Admin" in the second.
    ASSERT_EQ(dbgUserModifyName(1, now(), "Family Admin"), 0);
    char buf[sizeof(UserRecord) + sizeof(ConfigFieldValues)] = {};
    auto *u = reinterpret_cast<UserRecord *>(buf);
    ASSERT_EQ(dbGetInit(TBL_USERS, "1=1 order by id desc", buf), 0);
    ASSERT_EQ(dbGetNext(), 0);
    EXPECT_STREQ(u->name, "Family Admin");
    ASSERT_EQ(dbGetNext(), 0);
    EXPECT_EQ(u->id, 0);
    EXPECT_STREQ(u->name, "");
    dbGetEnd();
    // The answer 2 says that more than one row matched; the buffer then holds the second row, here
    // user 0.
    EXPECT_EQ(dbGetUnique(TBL_USERS, "1=1 order by id desc", buf), 2);
    EXPECT_STREQ(u->login, "InheritedAccess");
    EXPECT_STREQ(u->name, "");
}

TEST_F(DbTest, TheQueryCursorSeesTheRowsAsOfItsOpen) {
    UserRecord r{};
    ASSERT_EQ(dbGetInit(TBL_USERS, "1=1", &r), 0);
    int rows = 0;
    while (dbGetNext() == 0) {
        rows++;
        // Rows 1 and 2 add the users 101 and 102 during the scan; the count of 2 below shows that
        // the open cursor did not meet them.
        addUser(100 + rows, ("u" + std::to_string(rows)).c_str());
    }
    EXPECT_EQ(rows, 2);
    dbGetEnd();
    clearErrors();
    ASSERT_EQ(dbGetInit(TBL_USERS, "1=1", &r), 0);
    ASSERT_EQ(dbGetInit(TBL_USERS, "id=1", &r), 0);  // left open: noted, then replaced
    EXPECT_EQ(lastError(), msgGet(110, "sdp not released", "query"));
    ASSERT_EQ(dbGetNext(), 0);
    EXPECT_EQ(r.id, 1);
    dbCloseQueryCursor();
    EXPECT_EQ(dbGetNext(), DB_NOT_FOUND);
}

TEST_F(DbTest, DbExecuteRunsExactlyOneStatement) {
    EXPECT_EQ(dbExecute("update USERS set AREA='x' where ID=1"), 0);
    EXPECT_EQ(dbExecute("lock table Sequence in exclusive mode"), 0);
    EXPECT_EQ(restarts(), 0);
    // The text is refused as a whole through the fatal-error path, so the delete behind the
    // semicolon does not run.
    EXPECT_EQ(dbExecute("update USERS set AREA='y' where ID=1; delete from USERS"), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbgUserExists("fam"), 1);
}

static std::string namedFile;
// Keeps a copy of the path, which stays good whatever happens to the caller's buffer.
static void nameFile(const char *path) { namedFile = path; }

TEST_F(DbTest, TheReportFileIsPrivateAndNamedForTheDownload) {
    dbProgram.reportFile = nameFile;
    FILE *fp = nullptr;
    ASSERT_EQ(querySetup(&fp), 0);
    ASSERT_NE(fp, nullptr);
    struct stat st;
    ASSERT_EQ(stat(namedFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fputs("row\n", fp);
    static char completeMsg[MSG_BUFF_SIZE];
    completeMsg[0] = '\0';
    EXPECT_EQ(queryComplete(fp, completeMsg), 0);
    EXPECT_STREQ(completeMsg, "");
    // A completed report leaves its file in place, so the test removes it; an aborted one, below,
    // removes the file itself.
    EXPECT_EQ(access(namedFile.c_str(), F_OK), 0);
    unlink(namedFile.c_str());
    ASSERT_EQ(querySetup(&fp), 0);
    EXPECT_EQ(queryAbort(fp), 0);
    EXPECT_NE(access(namedFile.c_str(), F_OK), 0);

    setenv("TMPDIR", "/nonexistent/dir", 1);
    clearErrors();
    EXPECT_EQ(querySetup(&fp), 1);
    // The message shows the name pattern with its X's still unfilled: process 4711 would report
    // /nonexistent/dir/tavoq4711.XXXXXX.
    std::string tried = "/nonexistent/dir/tavoq" + std::to_string(getpid()) + ".XXXXXX";
    EXPECT_EQ(lastError(), msgGet(203, tried.c_str()));
    // The environment belongs to the whole process, so a TMPDIR left set would reach the tests
    // that run after this one.
    unsetenv("TMPDIR");
}

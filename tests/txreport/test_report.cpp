// test_report.cpp - the report transaction in the test process: names and
// forms chosen through the report table, the exact text of each form with
// its header and trailer, the help listing and the server test, and the
// where clauses that the database layer refuses, interrupts or fails in the
// middle of a report.
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "dbcore.h"
#include "needs.h"
#include "exits.h"
#include "netstate.h"
#include "report.h"
#include "session.h"
#include "transactions.h"
#include "txtest.h"

namespace {

class Report : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        ASSERT_EQ(dbExecute("INSERT INTO AUTHORITY (NAME, ACTION) VALUES ('tgroup', 'a1'), ('tgroup', 'a2')"), 0);
        EXPECT_EQ(dbCommit(), 0);
        catchView();
    }

    // Runs a report; its streamed text is in shown.
    int report(const char *view, const char *where, int form) {
        int rc = run([&](char *m) { return txReport(view, where, form, m); });
        shown = viewText();
        return rc;
    }

    std::string shown;
};

// Every line of text, without their newlines.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

TEST_F(Report, NamesAndFormsAreChosenThroughTheReportTable) {
    const struct {
        const char *view, *where;
        int form, rc;
    } cases[] = {
        {"ReleaseView", "1=1", 1, 0},
        {"releasev", "1=1", 1, 0},
        {"RELEASEVIEW", "1=1", 0, 0},
        {"release", "1=1", 1, 251},       // begins "releases" and "releaseview"
        {"nosuchview", "1=1", 1, 251},
        {"", "1=1", 1, 251},
        {"accesstable", "1=1", 1, 399},   // only for sub-selections
        {"releaseview", "name = 'x'", 3, 258},
        {"releaseview", "1=1", 7, 258},
        {"releaseview", "1=1", -1, 258},
        {"bcompview", "1=1", 0, 258},     // raw only
        {"trackview", "1=1", 3, 569},     // long needs a selective clause
        {"trackview", nullptr, 3, 569},
        {"compview", "1=1", 3, 569},
        {"compview", "name = 'root'", 3, 0},
        {"users", "login = 'fam'", 3, 0},
        {"config", "type = 'leveltype'", 2, 0},
        {"cfgcomproc", "1=1", 0, 0},
    };
    for (const auto &c : cases) {
        int rc = report(c.view, c.where, c.form);
        EXPECT_EQ(rc, c.rc) << c.view << " " << c.form;
        if (c.rc != 0) {
            EXPECT_EQ(std::string(msg), text(c.rc)) << c.view;
            EXPECT_EQ(shown, "") << c.view;  // a refusal sends no text
        } else {
            EXPECT_EQ(std::string(msg), "") << c.view;
        }
    }
}

TEST_F(Report, EachFormFramesTheRowsAsTheClientParsesThem) {
    const char *where = "name = 'tgroup' order by action";
    const std::string trailer2 = text(633, 2), trailer0 = text(633, 0);
    ASSERT_EQ(trailer2, "\n2 records selected\n");
    const struct {
        const char *where;
        int form, verbose;
        std::string text;
    } cases[] = {
        {where, 1, 0, "tgroup|a1\ntgroup|a2\n"},
        {"name = 'nobody'", 1, 0, ""},
        {where, 1, 1, "tgroup|a1\ntgroup|a2\n" + trailer2},
        {where, 0, 0, "\nname      tgroup\naction    a1\n\n\nname      tgroup\naction    a2\n\n" + trailer2},
        {where, 2, 0,
         std::string(msgFormat(690)) + "tgroup                          a1             \n"
                                       "tgroup                          a2             \n" + trailer2},
        {"name = 'nobody'", 2, 0, std::string(msgFormat(690)) + trailer0},  // an empty table shows its header
        {"name = 'nobody'", 0, 0, trailer0},
    };
    for (const auto &c : cases) {
        verboseFlag = c.verbose;
        EXPECT_EQ(report("authority", c.where, c.form), 0) << msg;
        EXPECT_EQ(shown, c.text) << c.form << " " << c.where;
    }
    verboseFlag = 0;
    // A raw line holds the fields of the view's raw form, in its order.
    ASSERT_EQ(report("releaseview", "1=1", 1), 0);
    ASSERT_EQ(report("compview", "name = 'root'", 1), 0);
    ASSERT_EQ(lines(shown).size(), 1u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '|'), 12);
    EXPECT_EQ(shown.substr(0, 5), "root|");
    // The trees' raw entry has no trailer even on a verbose connection.
    verboseFlag = 1;
    ASSERT_EQ(report("bcompview", "name = 'root'", 1), 0);
    EXPECT_EQ(shown.find("records selected"), std::string::npos);
    verboseFlag = 0;
}

TEST_F(Report, TheReportRunsItsExitsAndWritesItsAuditLine) {
    recordExit("Report", USER_EXIT_CHECKED);
    recordExit("Report", USER_EXIT_COMMITTED);
    ASSERT_EQ(report("interest", "1=1", 2), 0) << msg;
    EXPECT_EQ(exitArgs("Report", USER_EXIT_CHECKED), (std::vector<std::string>{"interest", "1=1", "2", "fam", "0"}));
    EXPECT_EQ(exitArgs("Report", USER_EXIT_COMMITTED), (std::vector<std::string>{"interest", "1=1", "2", "fam", "0"}));
    EXPECT_EQ(auditLines().back(), "Report,SUCCESS,interest,1=1");
    EXPECT_EQ(shown.substr(0, strlen(msgFormat(713))), msgFormat(713));
}

TEST_F(Report, TheHelpListsTheReportableNamesTwoToALine) {
    ASSERT_EQ(run([](char *m) { return txReportHelp(m); }), 0);
    std::string help = viewText();
    std::vector<std::string> names;
    std::vector<std::string> all = lines(help);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.front(), "");  // message 634 first
    for (size_t i = 1; i < all.size(); i++) {
        const std::string &line = all[i];
        if (line.empty()) continue;
        ASSERT_GE(line.size(), 31u) << line;
        EXPECT_EQ(line[29], ' ') << line;
        std::string first = line.substr(0, 30), second = line.substr(30);
        first.erase(first.find_last_not_of(' ') + 1);
        names.push_back(first);
        names.push_back(second);
    }
    EXPECT_EQ(names.size(), 32u);
    auto listed = [&](const std::string &n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    for (const char *n : {"LevelView", "CompView", "DefectView", "FeatureView", "TrackView", "Users"}) {
        EXPECT_TRUE(listed(std::string(n) + " (long)")) << n;
        EXPECT_FALSE(listed(n)) << n;
    }
    for (const char *n : {"AccessView", "Authority", "Interest", "ReleaseView", "Cfgcomproc", "FileView"})
        EXPECT_TRUE(listed(n)) << n;
    EXPECT_FALSE(listed("BchangeView"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "CompView (long)"), 1);  // not entry 67 again
    // An even count: the last line ends with its pair, then one newline.
    EXPECT_EQ(help.substr(help.size() - 12), "Cfgcomproc\n\n");
    EXPECT_EQ(auditLines().back(), "Report,SUCCESS,help,none");
}

TEST_F(Report, TheServerTestAnswersWithMessageOne) {
    size_t audits = auditLines().size();
    ASSERT_EQ(run([](char *m) { return txReportTest(m); }), 0);
    EXPECT_EQ(std::string(msg), text(1));
    EXPECT_EQ(auditLines().size(), audits + 1);
    EXPECT_EQ(auditLines().back(), "Report,SUCCESS,test,none");
}

TEST_F(Report, ClausesThatDoMoreThanReadAreRefusedWith108AndChangeNothing) {
    const std::string longClause = "name = 'tgroup'" + std::string(5000, ' ');
    const char *clauses[] = {
        "1=1; delete from users",
        "1=1; insert into authority values ('x', 'y')",
        "1=1; pragma writable_schema = 1",
        "1=1; attach database '/tmp/report.db' as x",
        "load_extension('/tmp/x.so') is null",
        "randomblob(1000) is not null",
        "sqlite_version() <> ''",
        "name in (select name from pragma_table_list)",
        "nosuchcolumn = 1",
        longClause.c_str(),
    };
    int users = countRows("SELECT COUNT(*) FROM USERS"), authority = countRows("SELECT COUNT(*) FROM AUTHORITY");
    for (const char *where : clauses) {
        msg[0] = '\0';
        EXPECT_EQ(report("authority", where, 1), 1) << where;
        EXPECT_EQ(std::string(msg).substr(0, 9), "0010-061 ") << where;
        EXPECT_EQ(shown, "") << where;
    }
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM USERS"), users);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM AUTHORITY"), authority);
    // The functions of ordinary selections pass, sub-selections too.
    EXPECT_EQ(report("authority",
                     "upper(name) = 'TGROUP' and length(action) = 2 and name like 'tg%' and "
                     "name in (select name from authority where action = 'a2') order by action",
                     1),
              0)
        << msg;
    EXPECT_EQ(shown, "tgroup|a1\ntgroup|a2\n");
}

TEST_F(Report, AnErrorInTheMiddleKeepsTheRowsSentThenFails) {
    // The second row's condition overflows: the first row has gone out.
    ASSERT_EQ(report("authority",
                     "name = 'tgroup' and (case when action = 'a2' then abs(-9223372036854775807 - 1) else 1 end) = 1",
                     1),
              1);
    EXPECT_EQ(shown, "tgroup|a1\n");
    EXPECT_EQ(std::string(msg).substr(0, 9), "0010-061 ");
    EXPECT_NE(std::string(msg).find("overflow"), std::string::npos) << msg;
    EXPECT_EQ(restarts(), 0);
}

TEST_F(Report, AClauseWithoutEndIsStoppedAtTheTimeLimitAndTheWorkerGoesOn) {
    long before = dbSetReportTimeLimit(300);
    auto start = std::chrono::steady_clock::now();
    int rc = report("authority",
                    "name in (with recursive c(x) as (select 1 union all select x + 1 from c) "
                    "select 'n' || x from c where x < 0)",
                    1);
    auto took = std::chrono::steady_clock::now() - start;
    dbSetReportTimeLimit(before);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(std::string(msg), text(108, DB_ERR_TIME_LIMIT, "the report ran past its time limit"));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(restarts(), 0);
    EXPECT_EQ(report("authority", "name = 'tgroup' order by action", 1), 0) << msg;
    EXPECT_EQ(shown, "tgroup|a1\ntgroup|a2\n");
}

// Clauses that build more than one report may hold: nested replace() and
// || would grow a 100 MB text per row (the length limit); max() of a
// hundred texts of 1 MB each, every one under the length limit, would hold
// 100 MB at once (the heap limit).  The engine stops at the report's
// bounds with 108 and the worker goes on with its limits back.
TEST_F(Report, AClauseThatBuildsHugeValuesIsRefusedAtTheReportsBounds) {
    std::string grow = "'xxxxxxxxxx'";
    for (int i = 0; i < 7; i++) grow = "replace(" + grow + ", 'x', 'xxxxx' || 'xxxxx')";
    std::string mb = "'xxxxxxxxxx'", many = "v || 0";
    for (int j = 0; j < 5; j++) mb = "replace(" + mb + ", 'x', 'xxxxx' || 'xxxxx')";
    for (int i = 1; i < 100; i++) many += ", v || " + std::to_string(i);
    many = "(with t(v) as (select " + mb + ") select length(max(" + many + ")) from t) > 0";
    const std::string tooLong = "the report would build more than a report may hold",
                      tooMuch = "the report needs more than its TAVO_REPORT_MEMORY of 64 MB";
    for (const auto &[clause, why] : {std::pair{"length(" + grow + ") > 0", tooLong}, std::pair{many, tooMuch}}) {
        SCOPED_TRACE(clause.substr(0, 40));
        int rc = report("authority", ("name = 'tgroup' and " + clause).c_str(), 1);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(shown, "");
        EXPECT_EQ(std::string(msg), text(108, DB_ERR_REPORT_SIZE, why.c_str()));
        EXPECT_EQ(restarts(), 0);
        EXPECT_EQ(sqlite3_limit(dbHandle(), SQLITE_LIMIT_LENGTH, -1), 1000000000);
        EXPECT_EQ(sqlite3_hard_heap_limit64(-1), 0);
        EXPECT_EQ(report("authority", "name = 'tgroup' and length(replace('xx', 'x', 'xx')) = 4 order by action", 1),
                  0)
            << msg;
        EXPECT_EQ(shown, "tgroup|a1\ntgroup|a2\n");
    }
}

// The bounds hold while the report's rows are read: the length limit and a
// heap limit above what the engine held.
TEST_F(Report, TheBoundsHoldWhileTheRowsAreRead) {
    static struct {
        int length;
        long long heap;
    } seen;
    seen = {};
    int rc = dbReport(TBL_AUTHORITY, "name = 'tgroup'",
                      [](void *) {
                          seen.length = sqlite3_limit(dbHandle(), SQLITE_LIMIT_LENGTH, -1);
                          seen.heap = sqlite3_hard_heap_limit64(-1);
                          return 0;
                      },
                      msg, nullptr);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(rc, 0) << msg;
    EXPECT_EQ(seen.length, DB_REPORT_LENGTH_MAX);
    const long long bound = static_cast<long long>(DB_REPORT_MEMORY_MB_DEFAULT) << 20;
    EXPECT_GT(seen.heap, bound);
    EXPECT_LT(seen.heap, 2 * bound + sqlite3_memory_used());
}

// The report's memory is TAVO_REPORT_MEMORY megabytes: a sort of 16 MB of
// rows fails at 8 and runs at 64, and the failure names the setting and
// the bound that held; a value the start would refuse leaves the default.
TEST_F(Report, TheReportsMemoryIsTheSettingAndItsRefusalNamesIt) {
    const std::string sorted = "name = 'tgroup' and action in (with recursive c(x) as (select 1 union all select x + 1"
                               " from c where x < 16000) select 'a' || (x % 3) from c order by"
                               " replace(replace('xxxxxxxxxx', 'x', 'xxxxxxxxxx'), 'x', 'xxxxxxxxxx') || x)";
    struct Case {
        const char *value;  // TAVO_REPORT_MEMORY, NULL for unset
        int rc;
        const char *mb;     // the bound the refusal names
    } cases[] = {{"8", 1, "8"}, {"64", 0, ""}, {nullptr, 0, ""}, {"8x", 0, ""}, {"0", 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) setenv("TAVO_REPORT_MEMORY", c.value, 1);
        else unsetenv("TAVO_REPORT_MEMORY");
        int rc = report("authority", sorted.c_str(), 1);
        unsetenv("TAVO_REPORT_MEMORY");
        EXPECT_EQ(rc, c.rc) << msg;
        if (c.rc != 0) {
            EXPECT_EQ(std::string(msg), text(108, DB_ERR_REPORT_SIZE,
                                             (std::string("the report needs more than its TAVO_REPORT_MEMORY of ") +
                                              c.mb + " MB").c_str()));
        } else {
            EXPECT_EQ(shown, "tgroup|a1\ntgroup|a2\n");
        }
        EXPECT_EQ(restarts(), 0);
    }
}

// Writes 256 kB into dir again and again, as another user of the file
// system would, until the pipe from the parent closes; then writes back
// how many writes failed and the least room the file system had left (kB).
void smallDiskWriter(const std::string &dir, int quit, int answer) {
    fcntl(quit, F_SETFL, O_NONBLOCK);
    std::string file = dir + "/writer";
    static char block[4096];
    memset(block, 'w', sizeof block);
    long failed = 0, leastKb = -1;
    char c;
    do {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int i = 0; fd >= 0 && i < 64; i++) {
            if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) failed++;
            struct statvfs fs;
            if (statvfs(dir.c_str(), &fs) == 0) {
                long kb = static_cast<long>(fs.f_bavail * fs.f_frsize / 1024);
                if (leastKb < 0 || kb < leastKb) leastKb = kb;
            }
        }
        if (fd < 0) failed++;
        else close(fd);
    } while (read(quit, &c, 1) < 0 && errno == EAGAIN);
    unlink(file.c_str());
    std::string said = std::to_string(failed) + " " + std::to_string(leastKb);
    if (write(answer, said.data(), said.size()) < 0) _exit(1);
    _exit(0);
}

// A short clause whose sub-selection would hold gigabytes: the engine keeps
// it in memory under the report's heap bound, so it is refused with the
// bound's message and writes nothing to the temporary directory, here a
// small file system that another writer shares and never finds full.
TEST_F(Report, ASpillingClauseIsBoundedInMemoryAndLeavesTheDiskAlone) {
    if (getuid() != 0) TEST_CANNOT_RUN("a tmpfs of its own needs root");
    char dirName[] = "/tmp/tavo-spill-XXXXXX";
    ASSERT_NE(mkdtemp(dirName), nullptr);
    std::string dir = dirName;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dirName, "tmpfs", 0, "size=8m") != 0) {
        rmdir(dirName);
        TEST_CANNOT_RUN("no private mount namespace or tmpfs");
    }
    char *savedTemp = sqlite3_temp_directory;
    sqlite3_temp_directory = sqlite3_mprintf("%s", dirName);
    int quit[2], answer[2];
    ASSERT_EQ(pipe(quit), 0);
    ASSERT_EQ(pipe(answer), 0);
    fflush(nullptr);
    pid_t writer = fork();
    if (writer == 0) {
        close(quit[1]);
        close(answer[0]);
        smallDiskWriter(dir, quit[0], answer[1]);
    }
    close(quit[0]);
    close(answer[1]);
    const std::string clause =
        "name in (with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000) "
        "select replace(replace('xxxxxxxxxx', 'x', 'xxxxxxxxxx'), 'x', 'xxxx') || x from c) or action in "
        "(select upper(name) from authority)";
    int rc = report("authority", clause.c_str(), 1);
    close(quit[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(answer[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(answer[0]);
    waitpid(writer, nullptr, 0);
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = savedTemp;
    umount2(dirName, MNT_DETACH);
    rmdir(dirName);

    EXPECT_EQ(rc, 1);
    EXPECT_EQ(std::string(msg), text(108, DB_ERR_REPORT_SIZE, "the report needs more than its TAVO_REPORT_MEMORY of 64 MB"));
    long failed = -1, leastKb = -1;
    ASSERT_EQ(sscanf(said.c_str(), "%ld %ld", &failed, &leastKb), 2) << said;
    EXPECT_EQ(failed, 0) << "writes of the other user that failed";
    EXPECT_GT(leastKb, 8 * 1024 - 1024) << "kB left at the fullest";
    EXPECT_EQ(restarts(), 0);
    EXPECT_EQ(report("authority", "name = 'tgroup' order by action", 1), 0) << msg;
    EXPECT_EQ(shown, "tgroup|a1\ntgroup|a2\n");
}

// Row callbacks that look at the whole row buffer.
struct {
    size_t dirty;  // bytes of the buffer past the row's record that were not zero
} seenRows;

int poisonRow(void *row) {
    memset(row, 0xab, DB_ROW_SIZE);
    return 0;
}

int checkAuthorityRow(void *row) {
    const unsigned char *bytes = static_cast<const unsigned char *>(row);
    for (size_t i = sizeof(AuthorityRecord); i < DB_ROW_SIZE; i++) seenRows.dirty += bytes[i] != 0;
    return 0;
}

TEST_F(Report, NoByteOfAnEarlierReadShowsInARow) {
    ASSERT_EQ(dbReport(TBL_COMPVIEW, "1=1", poisonRow, msg, nullptr), 0);
    seenRows.dirty = 0;
    ASSERT_EQ(dbReport(TBL_AUTHORITY, "name = 'tgroup'", checkAuthorityRow, msg, nullptr), 0);
    EXPECT_EQ(seenRows.dirty, 0u);
    EXPECT_EQ(dbCommit(), 0);
    // The blocks of a list span the registry's row, past the columns read.
    ASSERT_EQ(dbExecute("INSERT INTO NOTES (DEFECTID, USERID, ACTION, ADDDATE, REMARKS) VALUES"
                        " (1, 1, 'note', '2020', replace(hex(zeroblob(4000)), '0', 'x'))"),
              0);
    List *notes = listNew(), *users = listNew();
    dbGetList(TBL_NOTES, "1=1", notes);
    dbGetList(TBL_USERS, "1=1", users);
    ASSERT_EQ(listSize(users), 2);
    ASSERT_GT(static_cast<size_t>(getTableSize(TBL_USERS)), sizeof(UserRecord));
    size_t dirty = 0;
    listRewind(users);
    while (!listEnd(users)) {
        const unsigned char *bytes = static_cast<const unsigned char *>(listGet(users));
        for (size_t i = sizeof(UserRecord); i < static_cast<size_t>(getTableSize(TBL_USERS)); i++)
            dirty += bytes[i] != 0;
    }
    EXPECT_EQ(dirty, 0u);
    listFree(notes, free);
    listFree(users, free);
    EXPECT_EQ(dbCommit(), 0);
}

// The resident memory of the process in kB.
long residentKb() {
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(Report, ALargeReportStreamsInFlatMemory) {
    // 60,000 rows of about 150 bytes: 9 MB of text, read by a client
    // thread while the report runs.
    ASSERT_EQ(dbExecute("INSERT INTO COMPONENTS (ID, NAME, USERID, DESCRIPTION, PROCESS) "
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60000) "
                        "SELECT 1000 + x, 'c' || x, 1, replace(hex(zeroblob(60)), '0', 'd'), 'none' FROM c"),
              0);
    EXPECT_EQ(dbCommit(), 0);
    long before = residentKb(), highest = before;
    long long bytes = 0, rows = 0;
    std::thread client([&] {
        char buf[65536];
        for (ssize_t n; (n = read(viewFd, buf, sizeof buf)) != 0;) {
            if (n < 0) {
                if (errno != EAGAIN && errno != EINTR) break;
                usleep(1000);
                continue;
            }
            bytes += n;
            for (ssize_t i = 0; i < n; i++) rows += buf[i] == '\n';
            highest = std::max(highest, residentKb());
        }
    });
    int rc = run([](char *m) { return txReport("compview", "id > 1000", 1, m); });
    shutdown(netState.netFd, SHUT_WR);
    client.join();
    EXPECT_EQ(rc, 0) << msg;
    EXPECT_EQ(rows, 60000);
    EXPECT_GT(bytes, 8000000);
    EXPECT_LT(highest - before, 4096) << "kB more while the report ran";
}

}  // namespace

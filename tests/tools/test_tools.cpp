// ageclear and pathmend as a family administrator runs them: their command
// lines, messages on standard output and exit statuses, run as the family
// account on a real family database in the test sandbox; neither writes to
// the system log.  Also pathmend's location rule by table.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "family.h"
#include "msg.h"
#include "sandbox.h"
#include "tools.h"

namespace {

// Runs the real ageclear and pathmend programs as the family account and compares their exact
// output, exit status and effect on the database. One family is made for the whole suite and
// shared by its tests, so each test replaces the rows it needs and puts back what it renames. run
// builds an env command line around the tool, and sql prepares tables before a run and reads them
// back after it. The PathLocation test at the end needs no family and calls pathLocation directly.
class Tools : public ::testing::Test {
  protected:
    static TestFamily family;
    static std::string skip;
    static void SetUpTestSuite() {
        std::string why;
        // A sandbox that cannot make a family leaves its reason in skip, and SetUp then skips
        // every test with that text instead of failing it.
        if (familyMake(&family, &why) != 0) skip = why;
    }
    static void TearDownTestSuite() {
        // The name decides, not skip: a family whose making failed after it got its name is still
        // removed.
        if (!family.name.empty()) familyRemove(&family);
    }
    void SetUp() override {
        if (!skip.empty()) GTEST_SKIP() << skip;
        // The result is dropped on purpose: noLog later expects a call of the same function to
        // return nothing.
        sandboxLogLines();
    }

    // Runs the tool as the family with env before it; its output in *out.
    static int run(const std::string &tool, const std::vector<std::string> &args, std::string *out,
                   const std::vector<std::string> &env = {"DEFAULT"}) {
        // TZ=UTC keeps the tool's day boundaries equal to those of serverDate and workingDays,
        // which use gmtime_r.
        std::vector<std::string> argv = {"/usr/bin/env", "TZ=UTC"};
        // The single word DEFAULT stands for a complete, working environment. Any other list is
        // passed on as it is, so a case can leave a variable out to provoke the refusal for it.
        if (env.size() == 1 && env[0] == "DEFAULT") {
            argv.push_back("TAVO_FAMILY=" + family.name + "@localhost@" + std::to_string(family.port));
            argv.push_back("ORACLE_PASS=unused");
        } else {
            argv.insert(argv.end(), env.begin(), env.end());
        }
        // The program must follow all the assignments, because env takes the first word without an
        // equals sign as the command to run.
        argv.push_back(reachable(std::string(TOOLS_DIR) + "/" + tool));
        argv.insert(argv.end(), args.begin(), args.end());
        return familyRun(family, argv, out);
    }
    static std::string sql(const std::string &statement) {
        std::string out;
        // This has to be EXPECT, since ASSERT cannot be used in a function that returns a value.
        // After a failed statement the test goes on with whatever output came back.
        EXPECT_EQ(familySql(family, statement, &out), 0) << out;
        return out;
    }
    static void noLog() { EXPECT_TRUE(sandboxLogLines().empty()); }
};
TestFamily Tools::family;
std::string Tools::skip;

TEST_F(Tools, CommandLinesThatAreRefused) {
    // The table is built inside the test because family.name is known only after the suite's
    // set-up. An unset and an empty TAVO_FAMILY get the same answer, 951, and the week argument is
    // case-sensitive: Workweek is refused with 950.
    const struct {
        const char *tool;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string out;
    } cases[] = {
        {"ageclear", {}, {"DEFAULT"}, msgGet(949)},
        {"ageclear", {"fullweek", "workweek"}, {"DEFAULT"}, msgGet(949)},
        {"ageclear", {"Workweek"}, {"DEFAULT"}, msgGet(950)},
        {"ageclear", {"fullweek"}, {"ORACLE_PASS=x"}, msgGet(951)},
        {"ageclear", {"fullweek"}, {"TAVO_FAMILY=", "ORACLE_PASS=x"}, msgGet(951)},
        {"ageclear", {"fullweek"}, {"TAVO_FAMILY=" + family.name}, msgGet(1035)},
        {"ageclear", {"fullweek"}, {"TAVO_FAMILY=" + family.name, "ORACLE_PASS=" + std::string(21, 'p')},
         msgGet(108, -1, "the password is too long")},
        {"ageclear", {"fullweek"}, {"TAVO_FAMILY=" + std::string(129, 'a') + "@h", "ORACLE_PASS=x"},
         msgGet(108, -1, "the family's login is too long")},
        {"pathmend", {"a"}, {"DEFAULT"}, msgGet(913)},
        {"pathmend", {"a", "b", "c"}, {"DEFAULT"}, msgGet(913)},
        {"pathmend", {"a", "b"}, {"ORACLE_PASS=x"}, msgGet(915)},
        {"pathmend", {"a", "b"}, {"TAVO_FAMILY=" + std::string(21, 'a'), "ORACLE_PASS=x"},
         msgGet(108, -1, "the family's login is too long")},
        {"pathmend", {"a", "b"}, {"TAVO_FAMILY=nosuchfamily@h@1", "ORACLE_PASS=x"},
         msgGet(108, -1, "no account of the family's login")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + (c.args.empty() ? "" : c.args[0]));
        std::string out;
        EXPECT_EQ(run(c.tool, c.args, &out, c.env), 1);
        EXPECT_EQ(out, c.out);
    }
    noLog();
}

// The date text the server writes for t (UTC).
std::string serverDate(time_t t) {
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[32];
    // The year is printed as tm_year holds it, counted from 1900, so 2026 becomes 126; the month
    // is shifted from 0-11 to 1-12.
    snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
             tm.tm_min, tm.tm_sec);
    return text;
}

// The working days from the day after base's weekday, counted one by one.
int workingDays(time_t base, int days) {
    int n = 0;
    // Starting at 1 leaves the base day out and takes the last day in. From a Saturday with days 2
    // it looks at Sunday and Monday and returns 1.
    for (int k = 1; k <= days; k++) {
        time_t t = base + k * 86400;
        struct tm tm;
        gmtime_r(&t, &tm);
        if (tm.tm_wday >= 1 && tm.tm_wday <= 5) n++;
    }
    return n;
}

TEST_F(Tools, AgeclearRecomputesTheAgeOfActiveRowsOnly) {
    const time_t now = time(nullptr);
    const struct {
        int id;
        const char *state;
        int daysAgo;  // -1: an add date without its parts
    } rows[] = {
        {1, "open", 0}, {2, "working", 10}, {3, "design", 30}, {4, "size", 3}, {5, "review", 400},
        {6, "verify", 10}, {7, "closed", 10}, {8, "canceled", 10}, {9, "returned", 10}, {10, "open", -1},
    };
    std::string insert;
    for (const auto &r : rows) {
        // The age 77 in the insert below is a marker: a row that ageclear leaves alone still shows
        // it after both runs.
        std::string date = r.daysAgo < 0 ? "garbage" : serverDate(now - r.daysAgo * 86400);
        insert += "INSERT INTO DEFECTS (ID, TYPE, NAME, STATE, ADDDATE, AGE) VALUES (" + std::to_string(r.id) +
                  ",'defect','d" + std::to_string(r.id) + "','" + r.state + "','" + date + "',77);";
    }
    sql("DELETE FROM DEFECTS;" + insert);
    // Both runs work on the same rows, so the workweek run must also overwrite the ages that the
    // fullweek run stored.
    for (AgeType type : {AGE_FULLWEEK, AGE_WORKWEEK}) {
        SCOPED_TRACE(type == AGE_FULLWEEK ? "fullweek" : "workweek");
        std::string out;
        EXPECT_EQ(run("ageclear", {type == AGE_FULLWEEK ? "fullweek" : "workweek"}, &out), 0);
        EXPECT_EQ(out, "");
        for (const auto &r : rows) {
            SCOPED_TRACE(r.id);
            std::string age = sql("SELECT AGE FROM DEFECTS WHERE ID=" + std::to_string(r.id) + ";");
            // Rows 6 to 9 are in states that ageclear passes over; row 10 is open, but its add
            // date cannot be read, so it keeps its age too.
            bool active = r.id <= 5;
            int days = r.daysAgo + 1;  // the base time is the day before the add date
            // Row 4, added 3 days ago, has days 4: fullweek expects 4, and workweek counts the
            // Mondays to Fridays among the 4 days ending today.
            int expected = !active ? 77 : type == AGE_FULLWEEK ? days : workingDays(now - days * 86400, days);
            EXPECT_EQ(age, std::to_string(expected) + "\n");
        }
    }
    noLog();
}

TEST_F(Tools, ADatabaseErrorEndsAgeclearWithMessage108) {
    sql("ALTER TABLE DEFECTS RENAME TO DEFECTS_AWAY;");
    std::string out;
    int status = run("ageclear", {"fullweek"}, &out);
    // The table gets its name back before anything is checked, because the tests share this
    // database.
    sql("ALTER TABLE DEFECTS_AWAY RENAME TO DEFECTS;");
    EXPECT_EQ(status, 1);
    // Only the start of the message is fixed; the error number and the text after it come from the
    // database, which must at least name the table.
    EXPECT_EQ(out.rfind("0010-061 Database error, -", 0), 0u) << out;
    EXPECT_NE(out.find("DEFECTS"), std::string::npos) << out;
    noLog();
}

TEST_F(Tools, PathmendPrintsWhereTheVersionFileLies) {
    // Only ids from 100 up are cleared from PATH and RELEASES, so rows with lower ids stay in
    // place.
    sql("DELETE FROM FILES; DELETE FROM PATH WHERE ID>=100; DELETE FROM RELEASES WHERE ID>=100;"
        "INSERT INTO RELEASES (ID, NAME, COMPID) VALUES (100,'r1',2),(101,'r2',2);"
        "INSERT INTO PATH VALUES (100,'src/a.c'),(101,'bin/b.o'),(102,'doc/odd'),(103,'only/r2');"
        "INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, TYPE, RELEASEID) VALUES"
        " (1,1234567,100,100,'text',100),(2,12345,101,101,'binary',100),(3,9,102,102,'weird',100),"
        " (4,7,103,103,'text',101);");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> vcType;
        std::string out;
    } cases[] = {
        {{"src/a.c", "r1"}, {}, msgGet(917, "src/a.c", "r1", "s.567", "$HOME/vc/1/2/3/4")},
        {{"bin/b.o", "r1"}, {}, msgGet(916, "bin/b.o", "r1", "$HOME/vc/0/1/2/3/b.45")},
        {{"bin/b.o", "r1"}, {"TAVO_VCTYPE=sccs"}, msgGet(916, "bin/b.o", "r1", "$HOME/vc/0/1/2/3/b.45")},
        {{"bin/b.o", "r1"}, {"TAVO_VCTYPE=PVCS"}, msgGet(917, "bin/b.o", "r1", "s.45", "$HOME/vc/0/1/2/3")},
        {{"doc/odd", "r1"}, {}, msgGet(918, "doc/odd", "r1")},
        {{"only/r2", "r1"}, {}, msgGet(914)},
        {{"src/a.c", "nosuch"}, {}, msgGet(914)},
        {{std::string(300, 'p'), "r1"}, {}, msgGet(914)},
        {{"src/a.c", std::string(40, 'r')}, {}, msgGet(914)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0].substr(0, 20) + " " + c.args[1].substr(0, 20));
        // The environment is spelled out here, not left to DEFAULT, so that a case can add
        // TAVO_VCTYPE to it.
        std::vector<std::string> env = {"TAVO_FAMILY=" + family.name, "ORACLE_PASS=unused"};
        env.insert(env.end(), c.vcType.begin(), c.vcType.end());
        std::string out;
        // The status is 0 even for message 914: a file that is not found, or a name that is too
        // long to exist, is an answer and not a failure.
        EXPECT_EQ(run("pathmend", c.args, &out, env), 0);
        EXPECT_EQ(out, c.out);
    }
    noLog();
}

TEST(PathLocation, TheDigitsTheTypeAndTheFamilysVersionControlKind) {
    // Ids are padded to six digits; the first four become directories and the rest ends the file
    // name. So 7 is 000007, giving 0/0/0/0 and 07, while 1234567 gives 1/2/3/4 and 567. Message
    // 917 has file and directory apart, 916 has the whole path in dir and an empty file, and 918
    // leaves both empty. Only pvcs or PVCS moves a binary file to the s. form; long and longSp
    // stay with b. regardless.
    const struct {
        long id;
        const char *type;
        const char *vcType;
        int message;
        const char *file;
        const char *dir;
    } cases[] = {
        {12345, "text", nullptr, 917, "s.45", "$HOME/vc/0/1/2/3"},
        {1234567, "text", nullptr, 917, "s.567", "$HOME/vc/1/2/3/4"},
        {7, "special", nullptr, 917, "s.07", "$HOME/vc/0/0/0/0"},
        {12345, "binary", nullptr, 916, "", "$HOME/vc/0/1/2/3/b.45"},
        {12345, "binary", "pvcs", 917, "s.45", "$HOME/vc/0/1/2/3"},
        {12345, "binary", "Pvcs", 916, "", "$HOME/vc/0/1/2/3/b.45"},
        {12345, "long", nullptr, 916, "", "$HOME/vc/0/1/2/3/b.45"},
        {12345, "longSp", "PVCS", 916, "", "$HOME/vc/0/1/2/3/b.45"},
        {12345, "Text", nullptr, 918, "", ""},
        {12345, "", nullptr, 918, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.type << " " << (c.vcType ? c.vcType : "unset"));
        // Fresh strings for each case keep an earlier result from being taken for this one's.
        std::string file, dir;
        EXPECT_EQ(pathLocation(c.id, c.type, c.vcType, &file, &dir), c.message);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(dir, c.dir);
    }
}

}  // namespace

// test_reportcmd.cpp - the Report command run from a shell against a running
// tavod, as the graphical client and a user run it: raw lists read by
// position, the table and stanza forms with their trailers, the help
// listing and the server test, the refusals of the server and of the
// command line, and the access list that the Access command shows through
// the report.
#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "family.h"
#include "msg.h"
#include "sandbox.h"
#include "shellfixture.h"

namespace {

using ReportShell = ShellFixture;

// The lines of text, without their newlines.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

TEST_F(ReportShell, RawListsHoldOneRecordPerLineInTheFormsOrder) {
    Shell r = sh("Report -raw -view Authority -where \"name = 'viewer' order by action\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> rows = lines(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(r.out.back(), '\n');
    for (const std::string &row : rows) {
        EXPECT_EQ(row.rfind("viewer|", 0), 0u) << row;
        EXPECT_EQ(row.find('|', 7), std::string::npos) << row;
    }
    // The verbose connection adds the trailer and nothing else.
    Shell v = sh("Report -raw -view Authority -where \"name = 'viewer' order by action\" -verbose");
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out, r.out + msgGet(633, static_cast<int>(rows.size())));
    // The graphical client's choices command: an abbreviated flag, a pipe.
    Shell c = sh("Report -vi config    -raw -where \"type = 'leveltype'\"  | sort");
    ASSERT_EQ(c.status, 0) << c.err;
    for (const std::string &row : lines(c.out)) EXPECT_EQ(row.rfind("leveltype|", 0), 0u) << row;
    EXPECT_FALSE(c.out.empty());
    // A release's raw line: exactly one line of fifteen fields.
    ASSERT_EQ(sh("Release -create r1 -component root -process none").status, 0);
    Shell rel = sh("Report -raw -view releaseview -where \"name = 'r1'\"");
    ASSERT_EQ(rel.status, 0) << rel.err;
    ASSERT_EQ(lines(rel.out).size(), 1u) << rel.out;
    EXPECT_EQ(std::count(rel.out.begin(), rel.out.end(), '|'), 14);
    EXPECT_EQ(rel.out.rfind("r1|root|none|", 0), 0u) << rel.out;
    EXPECT_EQ(sh("Report -raw -view releaseview -where \"name = 'nothing'\"").out, "");
}

TEST_F(ReportShell, TableAndStanzaFormsFrameTheirRows) {
    Shell t = sh("Report -table -view interest -where \"name = 'nobody'\"");
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, std::string(msgFormat(713)) + msgGet(633, 0));
    Shell s = sh("Report -view compview -where \"name = 'root'\"");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out.rfind("\nname             root\n", 0), 0u) << s.out;
    EXPECT_EQ(s.out.substr(s.out.size() - 20), "\n1 records selected\n");
    Shell l = sh("Report -long -view users -where \"login = 'root'\"");
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("root"), std::string::npos);
}

TEST_F(ReportShell, HelpAndTestAnswer) {
    Shell h = sh("Report -help");
    ASSERT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.err, "");
    EXPECT_NE(h.out.find("TrackView (long)"), std::string::npos) << h.out;
    EXPECT_EQ(h.out.find("BchangeView"), std::string::npos);
    EXPECT_EQ(lines(h.out).size(), 18u) << h.out;  // a blank line, sixteen pairs, the end
    Shell t = sh("Report -test");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, msgFormat(1));
}

TEST_F(ReportShell, RefusalsGoToStandardErrorAndCountAsFailures) {
    const struct {
        std::string line;
        int status;
        std::string err;  // the beginning of standard error
    } cases[] = {
        {"Report -raw -view authority -where \"1=1; delete from users\"", 1, "0010-061 "},
        {"Report -raw -view authority -where \"load_extension('x') is null\"", 1, "0010-061 "},
        {"Report -view release", 1, msgFormat(251)},
        {"Report -view accesstable", 1, msgFormat(399)},
        {"Report -long -view trackview", 1, msgFormat(569)},
        {"Report -raw -table -view authority", 1, msgGet(118, "-table")},
        {"Report -help -where 1=1", 1, msgGet(118, "-where")},
        {"Report -help -test", 1, msgFormat(119)},
        {"Report -raw -view authority -where \"" + std::string(5000, ' ') + "1=1\"", 1, "0010-"},
    };
    for (const auto &c : cases) {
        Shell r = sh(c.line);
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.line << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.line;
    }
    // Nothing was removed.
    EXPECT_NE(sh("Report -raw -view users -where \"login = 'root'\"").out, "");
}

TEST_F(ReportShell, AccessShowsAComponentsAccessListThroughTheReport) {
    ASSERT_EQ(sh("User -create alice -address alice@example.com").status, 0);
    ASSERT_EQ(sh("Component -create top -parent root -process none").status, 0);
    ASSERT_EQ(sh("Access -create -component top -login alice -authority developer").status, 0);
    Shell r = sh("Access -view -component top");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("compName       top\nuserLogin      alice\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("authority      developer\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 20), "\n1 records selected\n") << r.out;
    // A name with a quote stays inside its literal.
    Shell q = sh("Access -view -component \"x' or '1'='1\"");
    EXPECT_EQ(q.out, msgGet(633, 0)) << q.err;
}

// A family whose users have one configurable field, TEAM, in place before
// tavod starts (its start-up reads the fields).
class ConfigShell : public ShellFixture {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n";
        if (sandboxEnter(&why, files) != 0) GTEST_SKIP() << why;
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
        ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
        ASSERT_EQ(familySql(family, "ALTER TABLE USERS ADD COLUMN TEAM VARCHAR2(31);"), 0);
        ASSERT_EQ(familyRun(family, {"/bin/sh", "-c", "umask 077; mkdir -p \"$HOME/configField\" && printf "
                                     "'yes|TEAM|team|Team:|Team|yes|no|\\n' > \"$HOME/configField/UserConfigTbl\""}),
                  0);
        TavodStart run;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run), 0);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        address = family.name + "@127.0.0.1@" + std::to_string(family.port);
    }
};

TEST_F(ConfigShell, RawConfigInfoGivesSevenFieldsPerLine) {
    Shell r = sh("User -raw -configInfo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), '|'), 6) << rows[0];
    EXPECT_EQ(rows[0].rfind("Team:|Team|team|TEAM|yes|", 0), 0u) << rows[0];
    // The field takes a value and the users' report shows the user.
    EXPECT_EQ(sh("User -create carol -address carol@example.com -team blue").status, 0);
    EXPECT_NE(sh("Report -raw -view users -where \"team = 'blue'\"").out.find("carol"), std::string::npos);
}

// A client that dies in the middle of a long report: the worker stops at
// the first write that fails, logs it once and serves the next client.
TEST_F(ReportShell, AClientKilledMidReportStopsItAtTheFirstFailedWrite) {
    ASSERT_EQ(familySql(family, "INSERT INTO COMPONENTS (ID, NAME, USERID, DESCRIPTION, PROCESS) "
                                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60000) "
                                "SELECT 1000 + x, 'c' || x, 1, replace(hex(zeroblob(60)), '0', 'd'), 'none' FROM c;"),
              0);
    sandboxLogLines();
    Shell r = sh("Report -raw -view compview -where \"id > 1000\" | head -c 100 >/dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_NE(sandboxWaitLog("write() function", 20000), "") << "the failed write is logged";
    // The family's one slot serves the next client only once the killed
    // client's worker has ended: had it run on, failing at every buffer it
    // fills, its log lines would be there by then.
    Shell next = sh("Report -raw -view compview -where \"name = 'root'\"");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out.rfind("root|", 0), 0u) << next.out;
    int more = 0;
    for (const std::string &line : sandboxLogLines()) more += line.find("write() function") != std::string::npos;
    EXPECT_EQ(more, 0) << "logged once";
}

}  // namespace

// The track view and check: the stanza, the long form with its five
// sections (an empty one shows " none.", a long change path its tail), the
// process form, the forms that send nothing, the refusals; the check of a
// track against a committed level with its couplings and prerequisites in
// the report file.
#include <clocale>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>

#include "db.h"
#include "etc.h"
#include "needs.h"
#include "netstate.h"
#include "trackfixture.h"

namespace {

// Checks what the track view sends and what the track check writes, down to the exact text. View
// output is caught by the fixture, while the check, and a view with isFileReport set, write to a
// report file whose path reaches the tests through the keepReport hook. SetUp installs that hook,
// report reads the file named last, and TearDown deletes those named during the test. Tracks and
// their related rows are placed by SQL, so expected texts can be built from known values.
std::string lastReport;               // the report file querySetup named last
std::vector<std::string> madeReports;  // every one named since the test began
// A plain function, because dbProgram.reportFile takes a function pointer; that is why the paths
// are kept in variables outside the fixture.
void keepReport(const char *path) {
    lastReport = path;
    madeReports.push_back(path);
}

class TrackViews : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        dbProgram.reportFile = keepReport;
        // The variable outlives the fixture object, so without this a test could read the path of
        // the test before it.
        lastReport.clear();
    }
    void TearDown() override {
        dbProgram.reportFile = nullptr;
        // The result is ignored: a report that failed has already left no file, and unlink then
        // merely returns an error.
        for (const std::string &path : madeReports) unlink(path.c_str());
        madeReports.clear();
        TrackTest::TearDown();
    }
    // The two dates differ by a day and the target is fixed at L9, so that a stanza with swapped
    // or missing fields does not match. The owner is user 1003, carl.
    int put(int id, const char *release, int item, const char *state) {
        sql("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, TARGET, ADDDATE, LASTUPDATE) VALUES (" +
            std::to_string(id) + ", " + std::to_string(rel(release).id) + ", " + std::to_string(item) +
            ", 1003, '" + state + "', 'L9', '126/01/01 00:00:00', '126/01/02 00:00:00')");
        return id;
    }
    // Form 0 is the stanza, 3 the long form and 4 the process form; 1 and 2 send nothing.
    int view(const char *release, const char *item, int form) {
        return run([&](char *m) { return txTrackView(release, item, form, m); });
    }
    int check(const char *release, const char *item, const char *level) {
        return run([&](char *m) { return txTrackCheck(release, item, level, m); });
    }
    // A file that cannot be opened reads as an empty string, so comparing with the expected text
    // also catches a missing report.
    std::string report() {
        std::ifstream in(lastReport);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Repeats the values put writes, so the two must be changed together.
    std::string stanza(const char *release, const char *name, const char *abstract, const char *state) {
        return text(797, release, "d", name, "defect", "", abstract, state, "L9", "", "126/01/01 00:00:00",
                    "126/01/02 00:00:00", "carl", "", "");
    }
};

TEST_F(TrackViews, TheFormsOfTheView) {
    put(7000, "rApp", 5001, "fix");
    sql("INSERT INTO APPROVALS (TRACKID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES"
        " (7000, 1000, 'accept', '126/01/01', '126/01/02')");
    sql("INSERT INTO TESTS (TRACKID, ENVNAME, USERID, STATE, ADDDATE, LASTUPDATE) VALUES"
        " (7000, 'e1', 1002, 'notReady', '126/01/01', '126/01/01')");
    // The path is 4 + 60 + 7 = 71 characters long. The long form shows the last 55, which are 48
    // of the p's and "/tail.c".
    std::string longPath = "src/" + std::string(60, 'p') + "/tail.c";
    sql("INSERT INTO PATH (ID, NAME) VALUES (1, '" + longPath + "')");
    sql("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (1, 0, 1, '1.4')");
    sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES (1, 7000, 1, 1, 0, 'delta')");
    sql("INSERT INTO FIX (TRACKID, USERID, COMPID, STATE, ADDDATE, LASTUPDATE) VALUES (7000, 1001, " +
        std::to_string(lib) + ", 'active', '126/01/01', '126/01/02')");
    catchView();
    actAs("carl");  // the track's owner
    EXPECT_EQ(view("rApp", "d1", 0), 0) << msg;
    std::string s = stanza("rApp", "d1", "the d1!abstract", "fix");
    EXPECT_EQ(viewText(), s);
    // Every row sits under its header, in a multibyte locale as in C.
    std::string expected = s;
    // A section with rows is its title, its column header, the rows and the closing message 634.
    expected += text(642) + text(723) +
                text(767, "alice", "", "accept", "126/01/01", "126/01/02") + text(634);
    expected += text(649) + text(711) + text(755, "lib", "active", "bob", "126/01/01", "126/01/02") + text(634);
    expected += text(655) + text(721) + text(765, "e1", "notReady", "126/01/01", "126/01/01", "tina") + text(634);
    // The empty section has message 636 right after its title, with no column header and no
    // closing 634.
    expected += text(643) + text(636);
    expected += text(644) + text(725) + text(769, "delta", "1.4", longPath.substr(longPath.size() - 55).c_str()) +
                text(634);
    // Width handling may differ between byte and multibyte locales, so the same text is demanded
    // in both. A system without the locale gets a null pointer from setlocale and the test stops
    // here.
    for (const char *locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(setlocale(LC_CTYPE, locale), nullptr);
        EXPECT_EQ(view("rApp", "d1", 3), 0) << msg;
        EXPECT_EQ(viewText(), expected) << locale;
    }
    // The locale belongs to the whole process and would carry over into later tests.
    setlocale(LC_CTYPE, "C");
    EXPECT_EQ(view("rApp", "d1", 1), 0) << msg;
    EXPECT_EQ(view("rApp", "d1", 2), 0) << msg;
    // Reading the text also empties it, so this one check covers both calls above.
    EXPECT_EQ(viewText(), "") << "the raw and table forms belong to the report";
    EXPECT_EQ(view("rApp", "d1", 4), 0) << msg;
    std::string process = viewText();
    EXPECT_NE(process.find("track 7000 release rApp"), std::string::npos) << process;
    EXPECT_NE(process.find("Approval Subprocess is yes."), std::string::npos) << process;
    EXPECT_NE(process.find("Fix-record Subprocess is no."), std::string::npos) << process;
    EXPECT_EQ(auditLines().back(), "TrackView,SUCCESS,d1,rApp");
    // Refusals.
    actAs("dave");
    EXPECT_EQ(view("rApp", "d1", 0), 561);
    EXPECT_EQ(msg, text(287, "TrackView") + text(561));
    // The user has no authority either, yet a missing track is reported as 145: the track is
    // looked up first.
    EXPECT_EQ(view("rApp", "d2", 0), 145);
    EXPECT_EQ(viewText(), "");
}

TEST_F(TrackViews, TheCheckListsCouplingsAndPrerequisites) {
    int r = rel("rTrk").id;
    std::string rs = std::to_string(r);
    put(7100, "rTrk", 5001, "fix");
    put(7101, "rTrk", 5003, "fix");
    put(7102, "rTrk", 5004, "fix");
    // Level open has no commit date and done has one; a check accepts only the committed level as
    // its base.
    sql("INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, STATE, COMMITDATE) VALUES"
        " (1, 'open', " + rs + ", 1, 'working', NULL), (2, 'done', " + rs + ", 1, 'complete', '126/01/01 00:00:00')");
    actAs("carl");
    EXPECT_EQ(check("rTrk", "d1", "nosuch"), 33);
    EXPECT_EQ(msg, text(33, "nosuch", "rTrk"));
    EXPECT_EQ(check("rTrk", "d1", "open"), 1141);
    EXPECT_EQ(msg, text(1141, "open", "rTrk"));
    EXPECT_EQ(check("rTrk", "d1", "done"), 0) << msg;
    // With no coupling or prerequisite the report is not empty but holds the single message 574.
    EXPECT_EQ(report(), text(574, "defect", "d1", "rTrk"));
    // d3 comes first on the file; f1 is coupled with d1.
    sql("INSERT INTO PATH (ID, NAME) VALUES (1, 'lib/a.c')");
    sql("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (1, 0, 1, '1.1'), (2, 1, 1, '1.2')");
    // Committed version 0 with pending version 2 means that nothing of this file is committed yet,
    // so the change by d3 still counts as outstanding.
    sql("INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, RELEASEID) VALUES"
        " (1, 1, 1, 1, 0, 2, " + rs + ")");
    // The create by d3 is version 1 and the delta by d1 is version 2, built on it. That makes d3 a
    // prerequisite of d1.
    sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES"
        " (1, 7101, 1, 1, 0, 'create'), (1, 7100, 1, 2, 0, 'delta')");
    sql("INSERT INTO LINKAGES (TRACKID, GROUPID) VALUES (7100, 7100), (7102, 7100)");
    EXPECT_EQ(check("rTrk", "d1", "done"), 0) << msg;
    std::string got = report();
    // Searched for and not compared whole, so the order of the two findings is left open.
    EXPECT_NE(got.find(text(575, "feature", "f1", "defect", "d1")), std::string::npos) << got;
    EXPECT_NE(got.find(text(576, "defect", "d3", "defect", "d1", "lib/a.c")), std::string::npos) << got;
    EXPECT_EQ(auditLines().back(), "TrackCheck,SUCCESS,d1,rTrk,done");
    // No level named: the same uncommitted findings, with no base level.
    for (const char *none : {"", static_cast<const char *>(nullptr)}) {
        // An empty name and a null pointer both mean that no level was given.
        EXPECT_EQ(check("rTrk", "d1", none), 0) << msg;
        EXPECT_EQ(report(), got);
    }
    actAs("dave");
    EXPECT_EQ(check("rTrk", "d1", "done"), 453);
    EXPECT_EQ(msg, text(287, "TrackCheck") + text(453, "rTrk", "defect", "d1"));
}

// A check or a view into a report file that cannot be written whole (a
// full temporary directory) fails with the report file's message and
// leaves no file: what the check found is never lost behind a success.
TEST_F(TrackViews, AReportThatCannotBeWrittenFailsAndLeavesNoFile) {
    std::string rs = std::to_string(rel("rTrk").id);
    put(7100, "rTrk", 5001, "fix");
    sql("INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, STATE, COMMITDATE) VALUES"
        " (2, 'done', " + rs + ", 1, 'complete', '126/01/01 00:00:00')");
    actAs("carl");
    FullTempDir full;
    // Where the full directory cannot be set up, the test reports why instead of failing.
    if (!full.ready) TEST_CANNOT_RUN(full.why);
    EXPECT_EQ(check("rTrk", "d1", "done"), 1905);
    // The hook is told the path even though the write fails, so the message can be compared with
    // the exact file name.
    EXPECT_EQ(msg, text(1905, lastReport.c_str(), errnoText(ENOSPC)));
    EXPECT_EQ(full.entries(), std::vector<std::string>{});
    // The audit must not record a success for a check whose report was lost.
    for (const std::string &line : auditLines()) EXPECT_NE(line, "TrackCheck,SUCCESS,d1,rTrk,done");
    // Sends the view to a report file. The flag is global, so it is put back straight after the
    // call, before the results are checked.
    netState.isFileReport = 1;
    int rc = view("rTrk", "d1", 0);
    netState.isFileReport = 0;
    EXPECT_EQ(rc, 1905);
    // By now lastReport names the file of the view, not that of the check above.
    EXPECT_EQ(msg, text(1905, lastReport.c_str(), errnoText(ENOSPC)));
    EXPECT_EQ(full.entries(), std::vector<std::string>{});
}

}  // namespace

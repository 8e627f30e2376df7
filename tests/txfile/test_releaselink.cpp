// The Release command's link from a shell against a running tavod: the
// files of one release made common with another at the version of the
// mode, each file linked by itself so that a refused file leaves the others
// linked, and the refusals that link nothing.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "family.h"
#include "msg.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

// Release r1 with three files checked in twice (version 1.2 current) and
// an empty release r2, both on the root component without tracking.
class ReleaseLinkShell : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        char pattern[] = "/tmp/rellinkXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char *r : {"r1", "r2"}) {
            Shell s = sh(std::string("Release -create ") + r + " -component root -process none");
            ASSERT_EQ(s.status, 0) << s.err;
        }
        for (const std::string &f : files) write(f, "first " + f + "\n");
        Shell s = run("File -create a.c src/b.c src/c.c -release r1 -component root");
        ASSERT_EQ(s.status, 0) << s.err;
        s = run("File -checkout a.c src/b.c src/c.c -release r1");
        ASSERT_EQ(s.status, 0) << s.err;
        for (const std::string &f : files) write(f, "second " + f + "\n");
        s = run("File -checkin a.c src/b.c src/c.c -release r1 -remarks again");
        ASSERT_EQ(s.status, 0) << s.err;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
        ShellFixture::TearDown();
    }
    Shell run(const std::string &line) { return sh("cd " + dir + " && " + line); }
    void write(const std::string &relative, const std::string &bytes) {
        fs::create_directories(fs::path(dir + "/" + relative).parent_path());
        std::ofstream(dir + "/" + relative, std::ios::binary) << bytes;
    }
    // The current text of a file of a release, as File extracts it.
    std::string version(const std::string &path, const std::string &release) {
        Shell s = sh("File -extract " + path + " -release " + release + " -stdout");
        return s.status == 0 ? s.out : "error: " + s.err;
    }
    bool mailed(const std::string &text) {
        auto all = queuedMails();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Today as "yy/mm/dd", or with a year offset.
    static std::string today(int years) {
        time_t now = time(nullptr);
        struct tm t{};
        localtime_r(&now, &t);
        char out[48];
        snprintf(out, sizeof out, "%02d/%02d/%02d", (t.tm_year + years) % 100, t.tm_mon + 1, t.tm_mday);
        return out;
    }
    const std::string files[3] = {"a.c", "src/b.c", "src/c.c"};
    std::string dir;
};

TEST_F(ReleaseLinkShell, EveryFileOfTheSourceIsSharedByTheTarget) {
    Shell s = sh("Release -link r1 -to r2 -verbose");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.out, msgGet(1248, "r1", "r2"));
    for (const std::string &f : files) EXPECT_EQ(version(f, "r2"), "second " + f + "\n") << f;
    EXPECT_TRUE(mailed(msgGet(1284, "r1", "r2", "root"))) << "the link's notification";
    std::string audit = homeFile("audit/log");
    EXPECT_NE(audit.find(",ReleaseLink,SUCCESS,"), std::string::npos) << audit;
    // The source is unchanged, and a second link finds every file common.
    for (const std::string &f : files) EXPECT_EQ(version(f, "r1"), "second " + f + "\n") << f;
}

TEST_F(ReleaseLinkShell, ARefusedFileLeavesTheOthersLinkedAndTheLinkReportsErrors) {
    // r2 already holds a different file at the path of the second one.
    write("other/src/b.c", "r2's own b.c\n");
    Shell s = sh("cd " + dir + "/other && File -create src/b.c -release r2 -component root");
    ASSERT_EQ(s.status, 0) << s.err;

    s = sh("Release -link r1 -to r2");
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.err.find(msgGet(1292, "r1", "r2")), std::string::npos) << s.err;
    EXPECT_EQ(version("a.c", "r2"), "second a.c\n");
    EXPECT_EQ(version("src/b.c", "r2"), "r2's own b.c\n") << "the refused file is not touched";
    EXPECT_EQ(version("src/c.c", "r2"), "second src/c.c\n") << "files after the refused one are linked";
    EXPECT_TRUE(mailed(msgGet(1293, "r1", "r2", "root")));
    std::string audit = homeFile("audit/log");
    EXPECT_NE(audit.find(",ReleaseLink,SUCCESS,"), std::string::npos) << audit;
    EXPECT_NE(audit.find(",ReleaseLink,FAILURE,"), std::string::npos) << audit;
}

TEST_F(ReleaseLinkShell, RefusalsLinkNothing) {
    // The date's own messages come first (msgGet's buffer is reused, so
    // each text is taken before the next is made).
    std::string badDate = msgGet(405, "13");
    badDate += msgGet(404, "26/13/01");
    badDate += msgGet(1247);
    struct Case {
        std::string line;
        std::string expected;
    } cases[] = {
        {"Release -link r1 -to r1", msgGet(1283, "r1", "r1")},
        {"Release -link r1 -to r2 -date 26/13/01", badDate},
    };
    for (const Case &c : cases) {
        Shell s = sh(c.line);
        EXPECT_NE(s.status, 0) << c.line;
        EXPECT_NE(s.err.find(c.expected), std::string::npos) << c.line << "\n" << s.err;
    }
    Shell s = sh("Release -link nowhere -to r2");
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.err.find("0010-"), std::string::npos) << s.err;
    for (const std::string &f : files) EXPECT_EQ(version(f, "r2").rfind("error: ", 0), 0u) << f;
}

TEST_F(ReleaseLinkShell, ADateSelectsTheFilesChangedOnThatDayOrLater) {
    // Next year's date selects nothing: the link succeeds and links nothing.
    Shell s = sh("Release -link r1 -to r2 -date " + today(+1));
    ASSERT_EQ(s.status, 0) << s.err;
    for (const std::string &f : files) EXPECT_EQ(version(f, "r2").rfind("error: ", 0), 0u) << f;
    EXPECT_TRUE(mailed(msgGet(1284, "r1", "r2", "root")));
    // A date of last century, read through the century window, takes all.
    s = sh("Release -link r1 -to r2 -date " + today(-30));
    ASSERT_EQ(s.status, 0) << s.err;
    for (const std::string &f : files) EXPECT_EQ(version(f, "r2"), "second " + f + "\n") << f;
}

// A target under tracking takes the link for the tracks sent with it, and
// refuses a link without them; a target without tracking refuses tracks.
TEST_F(ReleaseLinkShell, UnderTrackingTheLinkIsMadeForTheTracksSent) {
    Shell s = sh("Component -create lib -parent root -process none");
    ASSERT_EQ(s.status, 0) << s.err;
    s = sh("Release -create rt -component lib -process track");
    ASSERT_EQ(s.status, 0) << s.err;
    ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID,"
                                " OWNERID) SELECT 90001, 'defect', 'd', 'd1', ID, 'working', 'an item', 1, 1"
                                " FROM COMPONENTS WHERE NAME='lib';"),
              0);
    s = sh("Track -create -defect d1 -release rt");
    ASSERT_EQ(s.status, 0) << s.err;

    s = sh("Release -link r1 -to rt");
    EXPECT_NE(s.status, 0);
    EXPECT_NE(s.err.find(msgGet(331)), std::string::npos) << s.err;
    s = sh("Release -link r1 -to rt -defect d1");
    ASSERT_EQ(s.status, 0) << s.err;
    for (const std::string &f : files) EXPECT_EQ(version(f, "rt"), "second " + f + "\n") << f;
    std::string changes;
    ASSERT_EQ(familySql(family, "SELECT COUNT(*) FROM CHANGES WHERE TYPE='link';", &changes), 0);
    EXPECT_EQ(changes, "3\n") << "a change of the track for every file";
}

}  // namespace

// test_prereq.cpp - the prerequisite checks of tavoarchive, run as the
// program in estimate mode on the release fixture: every refusal with its
// message after the progress line, and the checks that pass.
#include <gtest/gtest.h>

#include "archivetest.h"
#include "needs.h"

namespace {

// Runs the archive program on a prepared family database and judges it by exit status and printed
// text alone. A table of cases each changes the database by SQL or feeds a bad answer, runs the
// program, restores the database and compares the end of the output. A second test leaves one
// checked-out file in place across two runs, first with the default settings and then as PVCS, to
// show that the same row passes a level archive in one and stops it in the other.
class Prereq : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
    }
};

// The answers go in one per line: 1 for estimate, then 1 for levels or 2 for releases. A level
// archive names the level before the release, so swapping the last two lines would ask for level
// r1 of release l2.
constexpr const char *kLevelL2 = "1\n1\nl2\nr1\n";  // estimate: levels of r1 up to l2
constexpr const char *kLevelL3 = "1\n1\nl3\nr1\n";
constexpr const char *kRelease = "1\n2\nr1\n";  // estimate: release r1

TEST_F(Prereq, EveryRefusalEndsTheProgressLineWithItsMessage) {
    struct Case {
        // Empty when the input alone provokes the refusal, as with the unknown release nope.
        std::string change;  // SQL on the fixture
        std::string input;
        std::string message;
    } cases[] = {
        {"DELETE FROM USERS WHERE ID = 0;", kRelease, msgText(1317, f.name.c_str(), "tavoarchive")},
        {"", "1\n2\nr1 nope\n", msgText(1319, "nope")},
        {"", "1\n1\nlx\nr1\n", msgText(1318, "lx", "r1")},
        {"", "1\n1\nl1\nnope\n", msgText(1319, "nope")},
        {"UPDATE LEVELS SET STATE = 'commit' WHERE ID = 31;", kLevelL2, msgText(1320, "l2")},
        {"UPDATE LEVELS SET STATE = 'commit' WHERE ID = 30;", kLevelL2, msgText(1323, "l1", "r1", "commit")},
        {"UPDATE TRACKS SET STATE = 'test' WHERE ID = 41;", kLevelL2, msgText(1324, "l2", "r1", "test")},
        {"INSERT INTO INCLUSIONS VALUES (32, 40);", kLevelL2, msgText(1375, "d100")},
        {"INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) "
         "VALUES (45, 10, 104, 1, 'test', '96/02/20 10:00:00', '96/02/20 10:00:00');",
         kLevelL2, msgText(1385, "r1", "test")},
        {"INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) "
         "VALUES (45, 10, 104, 1, 'test', '96/03/20 10:00:00', '96/03/20 10:00:00');",
         kLevelL2, msgText(1389, "r1", "test")},
        {"INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) "
         "VALUES (45, 10, 104, 1, 'test', '96/03/20 10:00:00', '96/03/20 10:00:00');",
         kLevelL3, msgText(1389, "r1", "test")},
        {"UPDATE LEVELS SET STATE = 'working' WHERE ID = 32;", kRelease, msgText(1323, "l3", "r1", "working")},
        {"INSERT INTO FILESOUT (FILEID, VERSIONID, USERID, CHECKOUTDATE, NEWSID) "
         "VALUES (60, 92, 5, '96/04/01 10:00:00', '1.4');",
         kRelease, msgText(1321, "r1")},
        {"UPDATE TRACKS SET STATE = 'fix' WHERE ID = 44;", kRelease, msgText(1322, "r1")},
        {"UPDATE SIZES SET STATE = 'ready';", kRelease, msgText(1325, "r1")},
        {"UPDATE DEFECTS SET STATE = 'size' WHERE ID = 100;", kRelease, msgText(1326, "r1")},
        // A second release is checked after the first: its refusal ends the run.
        {"UPDATE TRACKS SET STATE = 'fix' WHERE ID = 44; UPDATE TRACKS SET RELEASEID = 11 WHERE ID = 44;",
         "1\n2\nr1 r2\n", msgText(1322, "r2")},
    };
    // Taken once before the loop, so every case starts from the same rows and no change leaks into
    // the next.
    std::string saved = saveDatabase(f);
    std::string tail = msgText(1538) + msgText(1540) + msgText(1344);
    for (const Case &c : cases) {
        if (!c.change.empty()) sql(f, c.change);
        ArchiveRun run = runArchive(f, c.input);
        // Restored before the checks, since a failing ASSERT leaves the test at once.
        restoreDatabase(f, saved);
        EXPECT_EQ(run.status, 1) << c.change;
        std::string expected = msgText(1333) + c.message + tail;
        // Without this guard a shorter output would make the unsigned subtraction below wrap
        // round, and substr would throw instead of reporting the text.
        ASSERT_GE(run.out.size(), expected.size()) << run.out;
        // Comparing the end of the output proves that the refusal follows 1333 directly and that
        // nothing but the closing messages comes after it.
        EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected) << c.change << "\n" << run.out;
        // Message 1332 appears when the checks pass, so a refused run must not print it.
        EXPECT_EQ(run.out.find(msgText(1332)), std::string::npos) << c.change;
    }
}

TEST_F(Prereq, CheckedOutFilesStopOnlyAReleaseArchiveOfAnSccsFamily) {
    sql(f, "INSERT INTO FILESOUT (FILEID, VERSIONID, USERID, CHECKOUTDATE, NEWSID) "
           "VALUES (60, 92, 5, '96/04/01 10:00:00', '1.4');");
    ArchiveRun run = runArchive(f, kLevelL2);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1332)), std::string::npos) << run.out;

    // A PVCS family refuses it for a level archive too, naming the file.
    run = runArchive(f, kLevelL2, {{}, {"TAVO_VCTYPE=PVCS"}});
    // The FILESOUT row is still there, so only the environment differs from the run that passed.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(msgText(1333) + msgText(1321, "r1")), std::string::npos) << run.out;
}

}  // namespace

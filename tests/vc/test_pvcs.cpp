// The PVCS forms of the commands, run against a stand-in of our own that
// records its argument vector (no PVCS is installed; a family only runs
// SCCS), and the reading of PVCS lock rows.
#include "vcfixture.h"

using namespace vctest;

namespace {

class Pvcs : public VcHome {
  protected:
    // Owned by the fixture: made after the base SetUp and deleted before the base TearDown.
    PvcsStandIn *pvcs = nullptr;
    std::string a;
    void SetUp() override {
        VcHome::SetUp();
        pvcs = new PvcsStandIn;
        // A fixed value, because it shows up in the expected options: /opt/tavo gives
        // -c/opt/tavo/bin/PVCS.binary.
        setenv("TAVO_HOME", "/opt/tavo", 1);
        // Only the path of the archive of source 42; a test that needs a file there writes it
        // itself.
        a = archive(42);
    }
    void TearDown() override {
        delete pvcs;
        unsetenv("TAVO_HOME");
        VcHome::TearDown();
    }
    // Sets the rows that the code under test reads back through vsql.
    void locks(const std::string &rows) { writeFile(pvcs->locks, rows); }
    // One string per run since SetUp, oldest first: the program, then each argument in brackets,
    // so that an argument with spaces in it still shows as one.
    std::vector<std::string> runs() { return pvcs->runs(); }
};

// The type picks the -c option: none for VC_TEXT, PVCS.binary for VC_PVCS_BINARY and PVCS.text for
// VC_SPECIAL.
TEST_F(Pvcs, CreateFormsFollowTheFileType) {
    std::string in0 = upload("text\n");
    ASSERT_EQ(vcCreate(VC_TEXT, 42, in0.c_str(), msg), 0) << msg;
    EXPECT_TRUE(dirExists((home + "/vc/0/0/0/0").c_str()));
    std::string in2 = upload("bin");
    ASSERT_EQ(vcCreate(VC_PVCS_BINARY, 43, in2.c_str(), msg), 0) << msg;
    // An empty file is valid input and still leads to a put.
    std::string in6 = upload("");
    ASSERT_EQ(vcCreate(VC_SPECIAL, 44, in6.c_str(), msg), 0) << msg;
    EXPECT_FALSE(exists(in6)) << "the session directory goes";
    std::vector<std::string> r = runs();
    // ASSERT rather than EXPECT, since the lines below index r and would read past its end if a
    // run were missing.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], "put [-t] [-q] [-r1.1] [" + a + "(" + in0 + ")]");
    EXPECT_EQ(r[1], "put [-t] [-q] [-c/opt/tavo/bin/PVCS.binary] [-r1.1] [" + archive(43) + "(" + in2 + ")]");
    EXPECT_EQ(r[2], "put [-t] [-q] [-c/opt/tavo/bin/PVCS.text] [-r1.1] [" + archive(44) + "(" + in6 + ")]");
}

TEST_F(Pvcs, GetUnlockAndRemoveForms) {
    std::string out = path("out");
    // The 1 asks for no keyword expansion and becomes a bare -K; the 0 below joins the
    // identification to -KW as a single argument, commas and spaces included.
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.2", 1, "", out.c_str(), "", "", msg), 0) << msg;
    EXPECT_EQ(vcGet(VC_SPECIAL, 42, "1.2", 0, "src/a.c, comp, rel", out.c_str(), "", "", msg), 0) << msg;
    EXPECT_EQ(vcUnGet(VC_TEXT, 42, "1.3", msg), 0);
    EXPECT_EQ(vcUnPut(VC_TEXT, 42, "1.3", msg), 0);
    std::vector<std::string> r = runs();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], "get [-p] [-q] [-r1.2] [-K] [" + a + "]");
    EXPECT_EQ(r[1], "get [-p] [-q] [-r1.2] [-KWsrc/a.c, comp, rel] [" + a + "]");
    EXPECT_EQ(r[2], "vcs [-u1.3] [-y] [" + a + "]");
    EXPECT_EQ(r[3], "vdel [-q] [-y] [-r1.3] [" + a + "]");

    setenv("PVCS_STANDIN_FAIL", "vdel", 1);
    // A command's output is added to what msg already holds, so it has to be empty for the exact
    // comparison below.
    msg[0] = '\0';
    EXPECT_EQ(vcUnPut(VC_TEXT, 42, "1.3", msg), 1);
    EXPECT_STREQ(msg, "vdel: stand-in failure\n") << "the command's own output";
}

TEST_F(Pvcs, CheckOutReadsTheNewSidFromTheLockRows) {
    // The SolvCVOther row also has 1.1 but comes first and offers 9.9; getting 1.2 shows that rows
    // of other tables are passed over.
    locks("-- lock table\n"
          "INSERT INTO SolvCVOther VALUES ('x', '1.1', '9.9');\n"
          "INSERT INTO SolvCVLoks VALUES ('arch', '1.1', '1.2');\n");
    char sid[VC_SID_SIZE] = "";
    std::string out = path("out");
    EXPECT_EQ(vcGetEdit(VC_TEXT, 42, "1.1", out.c_str(), sid, 0, msg), 0) << msg;
    EXPECT_STREQ(sid, "1.2");
    std::vector<std::string> r = runs();
    ASSERT_EQ(r.size(), 2u);
    // The get with -l takes the lock, and only then can vsql find the row that holds the new SID.
    EXPECT_EQ(r[0], "get [-l] [-p] [-k] [-y] [-r1.1] [" + a + "]");
    EXPECT_EQ(r[1], "vsql [-k250] [" + a + "]");

    EXPECT_EQ(vcGetEdit(VC_TEXT, 42, "2.1", out.c_str(), sid, 0, msg), 613) << "no lock row for 2.1";
    EXPECT_TRUE(msgEndsWith(613, a.c_str()));

    std::string longSid = "1.1." + std::string(44, '1');  // 48 characters
    // The get has already locked the revision when the new SID turns out to be unusable, so the
    // failing call must undo its own lock, naming the SID in full.
    locks("INSERT INTO SolvCVLoks VALUES ('arch', '1.1', '" + longSid + "');\n");
    strcpy(msg, "earlier text");
    EXPECT_EQ(vcGetEdit(VC_TEXT, 42, "1.1", out.c_str(), sid, 0, msg), 965);
    EXPECT_EQ(std::string(msg), msgGet(965)) << "965 stands alone";
    r = runs();
    EXPECT_EQ(r.back(), "vcs [-u" + longSid + "] [-y] [" + a + "]") << "the lock is released again";
}

// A SID matches a row when the row's value begins with it: 1.1 finds the row of 1.10 and yields
// 1.11. An empty SID makes the function look for the given lock among the new SIDs instead, and an
// empty lock then matches at once.
TEST_F(Pvcs, LockRowsMatchByTheirBeginnings) {
    locks("INSERT INTO SolvCVLoks VALUES ('a', '1.10', '1.11');\n"
          "INSERT INTO SolvCVLoks VALUES ('a', '1.3', '1.4');\n");
    const struct {
        const char *sid;
        const char *lockIn;
        int found;
        const char *lockOut;
    } cases[] = {
        {"1.3", "", 1, "1.4"},  {"1.1", "", 1, "1.11"}, {"2.1", "", 0, ""},
        {"", "1.4", 1, "1.4"},  {"", "", 1, ""},        {"", "3.1", 0, "3.1"},
    };
    for (const auto &c : cases) {
        char lock[VC_SID_SIZE];
        strcpy(lock, c.lockIn);
        EXPECT_EQ(pvcsVerifyLock(a.c_str(), c.sid, lock, msg), c.found) << c.sid << "/" << c.lockIn;
        // With a SID, lock is an output and is checked only when a row was found; without one it
        // is an input that must come back unchanged, found or not.
        if (c.sid[0]) {
            if (c.found) {
                EXPECT_STREQ(lock, c.lockOut);
            }
        } else {
            EXPECT_STREQ(lock, c.lockOut);
        }
    }
    setenv("PVCS_STANDIN_FAIL", "vsql", 1);
    char lock[VC_SID_SIZE] = "";
    msg[0] = '\0';
    // A failing vsql gives 613, which is neither 0 nor 1, so a caller must not take every nonzero
    // result for a lock that was found.
    EXPECT_EQ(pvcsVerifyLock(a.c_str(), "1.3", lock, msg), 613);
    EXPECT_EQ(std::string(msg), std::string("vsql: stand-in failure\n") + msgGet(613, a.c_str()));
}

TEST_F(Pvcs, LockIsThereOnlyAsks) {
    locks("INSERT INTO SolvCVLoks VALUES ('a', '1.3', '1.4');\n");
    EXPECT_EQ(vcLockIsThere(VC_TEXT, 42, "1.4", "pvcs", msg), 1);
    EXPECT_EQ(vcLockIsThere(VC_TEXT, 42, "1.5", "PVCS", msg), 0);
    EXPECT_EQ(vcLockIsThere(VC_TEXT, 42, "1.4", nullptr, msg), 1) << "anything but sccs is PVCS";
    // A vcs run here would mean that the question itself had changed the archive.
    for (const auto &r : runs()) EXPECT_EQ(r.substr(0, 4), "vsql") << "no lock is released";
}

TEST_F(Pvcs, CheckInIsUnverifiedAndAFailureIsKeptWithoutARestore) {
    mkdir((home + "/vc").c_str(), 0755);
    makePath((home + "/vc/0/0/0/0").c_str(), 0755);
    // The content is arbitrary; the recovery copy is compared with it below.
    writeFile(a, "pvcs archive");
    std::string work = upload("new\n");
    ASSERT_EQ(vcPut(VC_TEXT, 42, "1.3", work.c_str(), msg), 0) << msg;
    std::vector<std::string> r = runs();
    // The single run is the put: no vsql asks for the lock beforehand.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], "put [-m] [-q] [-n] [-f] [-r1.3] [" + a + "(42)]") << "the work file in T, by name";

    setenv("PVCS_STANDIN_FAIL", "put", 1);
    msg[0] = '\0';
    clearErrors();
    work = upload("new\n");
    // Read before vcPut because the error directory is named after its last component: /tmp/x1
    // would give /var/tmp/error.x1.
    std::string t = vcSession.getTmpDirName();
    EXPECT_EQ(vcPut(VC_TEXT, 42, "1.3", work.c_str(), msg), 1);
    std::string errorDir = "/var/tmp/error." + t.substr(t.rfind('/') + 1);
    std::string copy = errorDir + "/42.recovery";
    EXPECT_EQ(std::string(msg), std::string("put: stand-in failure\n") + msgGet(1126, a.c_str(), copy.c_str()));
    EXPECT_TRUE(logged(1126, a.c_str(), copy.c_str()));
    EXPECT_EQ(readFile(copy), "pvcs archive");
    // The p. file is the lock list of SCCS, so there is none to keep here.
    EXPECT_FALSE(exists(errorDir + "/p.42.recovery"));
    EXPECT_EQ(readFile(errorDir + "/42"), "new\n");
    EXPECT_EQ(readFile(copy + ".error"), std::string(msg) + "\n");
    // The two are the successful put and the failing one; a restore would add a third.
    EXPECT_EQ(runs().size(), 2u) << "no restore is tried";
}

TEST_F(Pvcs, ArchiveDirectoriesAreMadeInAChildAndAFailedForkEndsTheWorker) {
    std::string input = upload("text\n");
    ASSERT_EQ(vcCreate(VC_TEXT, 1234567, input.c_str(), msg), 0) << msg;
    EXPECT_TRUE(dirExists((home + "/vc/1/2/3/4").c_str()));
    EXPECT_EQ(*vcSession.gc_pid, 0);
    // A new upload, since a successful create removes the session directory of the first one.
    input = upload("text\n");
    // The block runs in a child process, so the replaced fork never reaches the other tests. The
    // _exit(0) is reached only if vcCreate returns, and then the expected code 1 is missed.
    EXPECT_EXIT(
        {
            osEnv.fork = [] {
                errno = EAGAIN;
                return static_cast<pid_t>(-1);
            };
            vcCreate(VC_TEXT, 7654321, input.c_str(), msg);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Pvcs, NoLongFilesUnderPvcs) {
    std::string file = path("wide");
    writeFile(file, std::string(2000, 'w') + "\n");
    // Starts at a value that is no type, so the check below proves that vcFileType has set it.
    int type = -1;
    EXPECT_EQ(vcFileType(file.c_str(), &type, "wide", msg), 0);
    EXPECT_EQ(type, VC_TEXT);
}

}  // namespace

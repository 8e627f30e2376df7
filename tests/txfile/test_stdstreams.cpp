// The programs' standard descriptors against a running tavod: a program
// started with descriptor 0, 1 or 2 closed never lets its server
// connection take that number (a copy to a closed standard output fails
// with a message instead of going into the socket), and a listing whose
// standard output takes less than the whole text (/dev/full, a full file
// system) ends with a message and a failing status.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "etc.h"
#include "msg.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

// A release r1 with the text file a.txt in it, in a scratch directory.
class StdStreams : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        char pattern[] = "/tmp/stdstreamsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(sh("Release -create r1 -component root -process none").status, 0);
        for (int i = 0; i < 200; i++) text += "line " + std::to_string(i) + " of a.txt\n";
        std::ofstream(dir + "/a.txt") << text;
        Shell r = run("File -create a.txt -release r1 -component root");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void TearDown() override {
        if (!dir.empty()) {
            umount2((dir + "/small").c_str(), MNT_DETACH);
            fs::remove_all(dir);
        }
        ShellFixture::TearDown();
    }
    // Runs the command line in the scratch directory.
    Shell run(const std::string &line) { return sh("cd " + dir + " && " + line); }
    std::string dir, text;
};

// The listing programs: each writes its text to standard output.
const char *const listings[] = {
    "Report -view fileView",
    "File -view a.txt -release r1 -long",
    "File -resolve a.txt -release r1",
    "Release -view r1",
    "Component -view root -long",
    "User -view root",
};

// True when err tells of output that did not reach standard output whole.
bool toldOutputFailed(const std::string &err) {
    return err.find("0011-294") != std::string::npos || err.find("0011-295") != std::string::npos;
}

TEST_F(StdStreams, AProgramWithAClosedStandardDescriptorNeverWritesIntoItsConnection) {
    for (const char *line : listings) {
        std::string l = line;
        Shell whole = run(l);
        ASSERT_EQ(whole.status, 0) << l << ": " << whole.err;
        ASSERT_FALSE(whole.out.empty()) << l;
        Shell r = run(l + " <&-");
        EXPECT_EQ(r.status, 0) << l << " with 0 closed: " << r.err;
        EXPECT_EQ(r.out, whole.out) << l << " with 0 closed";
        r = run(l + " 2>&-");
        EXPECT_EQ(r.status, 0) << l << " with 2 closed";
        EXPECT_EQ(r.out, whole.out) << l << " with 2 closed";
        r = run(l + " >&-");
        EXPECT_NE(r.status, 0) << l << " with 1 closed";
        EXPECT_TRUE(toldOutputFailed(r.err)) << l << " with 1 closed: " << r.err;
    }
    // A copy to a closed standard output is not sent into the socket: it
    // fails with a message, and the check-out of one is taken back.
    Shell r = run("File -extract a.txt -release r1 -stdout >&-");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(1897)), std::string::npos) << r.err;
    r = run("File -checkout a.txt -release r1 -stdout >&-");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(1897)), std::string::npos) << r.err;
    r = run("File -lock a.txt -release r1");
    EXPECT_EQ(r.status, 0) << "the failed check-out was taken back: " << r.err;
    ASSERT_EQ(run("File -unlock a.txt -release r1").status, 0);
    // An error text with standard error closed goes nowhere: the program
    // still ends by its own status, not by a signal of a broken socket.
    r = run("File -view nosuch.txt -release r1 2>&-");
    EXPECT_EQ(r.status, 1);
    r = run("File -extract a.txt -release r1 -stdout");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text) << "the server is still in step";
}

TEST_F(StdStreams, AListingThatStandardOutputCannotTakeWholeFails) {
    // A file system of a few pages, filled to its last byte.
    std::string small = dir + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    ASSERT_EQ(mount("tavotest", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0700"), 0)
        << strerror(errno);
    {
        std::ofstream filler(small + "/filler");
        std::string block(1024, 'x');
        for (int i = 0; i < 64 && filler; i++) filler << block << std::flush;
    }
    std::string full = msgGet(1913, strerror(ENOSPC));
    for (const char *line : listings) {
        std::string l = line;
        Shell r = run(l + " > /dev/full");
        EXPECT_NE(r.status, 0) << l << " into /dev/full";
        EXPECT_TRUE(toldOutputFailed(r.err)) << l << " into /dev/full: " << r.err;
        r = run(l + " > small/out");
        EXPECT_NE(r.status, 0) << l << " into a full file system";
        EXPECT_TRUE(toldOutputFailed(r.err)) << l << " into a full file system: " << r.err;
    }
    // The text that the last flush could not write carries the reason.
    Shell r = run("Release -view r1 > /dev/full");
    EXPECT_NE(r.err.find(full), std::string::npos) << r.err;
}

// Tools whose wrong command line ends with a message and a status of their
// own, whatever standard descriptors they start with.
const struct {
    const char *line;
    int status;
} usageErrors[] = {
    {"ageclear", 1},    {"numconv", 1},     {"fieldtool", 1},   {"alertd", 1},
    {"tavoarchive", 1}, {"tavorestore", 1}, {"sclean", 2},      {"toolbusd -x", 2},
};

TEST_F(StdStreams, AFailingStatusIsKeptWhateverTheStandardDescriptors) {
    for (const auto &u : usageErrors) {
        std::string l = u.line;
        for (const char *redirect : {"", " 2>/dev/full", " >/dev/full", " <&-", " >&-", " 2>&-", " <&- >&- 2>&-"}) {
            Shell r = run(l + redirect);
            EXPECT_EQ(r.status, u.status) << l << redirect << ": " << r.err;
        }
    }
}

// Run in a child: a program that writes only to standard error, which is
// /dev/full, and ends either through stdEnd or by exit with the status.
int endWithFullError(bool byExit, int status) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/full", "w", stderr)) _exit(99);
        stdStart();
        fputs("a message\n", stderr);
        if (byExit) exit(status);
        _exit(stdEnd(status));
    }
    int got = 0;
    waitpid(pid, &got, 0);
    return WIFEXITED(got) ? WEXITSTATUS(got) : -1;
}

TEST(StdStreamsEnd, AMessageThatStandardErrorCannotTakeFailsTheProgram) {
    const struct {
        bool byExit;
        int status, expected;
    } cases[] = {
        {false, 0, 1}, {true, 0, 1}, {false, 3, 3}, {true, 3, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(endWithFullError(c.byExit, c.status), c.expected) << "by exit " << c.byExit << ", status " << c.status;
}

// The same with a family whose user exit refuses every unlock.
class StdStreamsNoUnlock : public StdStreams {
  protected:
    void beforeTavod() override {
        std::string bin = family.home + "/bin";
        fs::create_directories(bin);
        ASSERT_EQ(chown(bin.c_str(), family.uid, family.gid), 0);
        std::string program = bin + "/nounlock";
        std::ofstream(program) << "#!/bin/sh\necho the family keeps its check-outs\nexit 1\n";
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        ASSERT_EQ(chown(program.c_str(), family.uid, family.gid), 0);
        std::string exits = family.home + "/config/userExits";
        std::ofstream(exits) << "FileUnlock 1 nounlock\n";
        ASSERT_EQ(chown(exits.c_str(), family.uid, family.gid), 0);
    }
};

// A check-out whose copy cannot be written is taken back; where the server
// refuses that, the user is told that the file stays checked out with no
// copy, and how to go on.
TEST_F(StdStreamsNoUnlock, ACheckOutThatCannotBeTakenBackIsTold) {
    Shell r = run("File -checkout a.txt -release r1 -stdout > /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(msgGet(1897)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the family keeps its check-outs"), std::string::npos) << "the server's refusal: " << r.err;
    EXPECT_NE(r.err.find(msgGet(1915, "a.txt", "r1")), std::string::npos) << r.err;
    r = run("File -lock a.txt -release r1");
    EXPECT_NE(r.status, 0) << "what the message says holds: the file stays checked out";
}

}  // namespace

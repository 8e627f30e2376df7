// Action names, the user-exit file, running user exits and the other child
// runners of the worker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "testerror.h"

namespace {

// Checks how user-exit lines are loaded into a table, how the named programs are run, and how the
// shell, copy and wait helpers report, using real files and real child processes. ExitFile tests
// write a userExits file into a scratch directory, load it, then look at the global configExits
// table and the logged errors. RunExit tests point HOME at a scratch directory with scripts in
// bin/ and compare the return code with the text left in the buffer. The table, the error log,
// osEnv and HOME are shared by the whole process, so tests clear or restore what they depend on.
struct Scratch {
    std::string path;
    Scratch() {
        // mkdtemp overwrites the six X in place, so the template must be a writable array and not
        // a string literal.
        char t[] = "/tmp/exitstestXXXXXX";
        path = mkdtemp(t);
    }
    ~Scratch() { (void)!system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string &n) const { return path + "/" + n; }
};

TEST(Actions, TableAndLookups) {
    EXPECT_STREQ(actionIndexName(0), "LevelCreate");
    EXPECT_STREQ(actionIndexName(45), "FileRecreaForce");
    EXPECT_STREQ(actionIndexName(119), "Report");
    EXPECT_STREQ(actionIndexName(136), "ReleaseLink");
    EXPECT_EQ(actionIndexName(137), nullptr);
    EXPECT_EQ(actionIndexName(-1), nullptr);
    for (int i = 0; i < ACTION_COUNT; i++) {
        EXPECT_LE(strlen(actionNames[i]), 15u);
        // If two entries had the same name, the lookup could return only one of their indexes and
        // the other entry would fail here.
        EXPECT_EQ(actionNameIndex(actionNames[i]), i) << actionNames[i];  // also: no duplicates
    }
    // The lookup is case sensitive: "TrackCreate" is a name of the table, this spelling is not.
    EXPECT_EQ(actionNameIndex("trackcreate"), -1);
}

class ExitFile : public ::testing::Test {
  protected:
    Scratch dir;
    // Replaces the file and loads it. The temporary stream is closed at the end of its statement,
    // so the text is on disk before userExitLoad() opens it. The log is cleared first so that
    // lastError() can only come from this load.
    int load(const std::string &text) {
        std::ofstream(dir / "userExits") << text;
        clearErrors();
        return userExitLoad((dir / "userExits").c_str());
    }
    // Counts the used cells of the whole table, so that a program stored under a wrong action or
    // exit number is noticed too.
    static int filled() {
        int n = 0;
        for (auto &row : configExits)
            for (char *cell : row) n += cell != nullptr;
        return n;
    }
};

TEST_F(ExitFile, CommentsAndBlankLinesLeaveTheTableEmpty) {
    ASSERT_EQ(load("# only comments\n\n   \n\t\n  # indented comment\n"), 0);
    EXPECT_EQ(filled(), 0);
}

TEST_F(ExitFile, ProgramLinesEndAtAHashAndLaterLinesWin) {
    // The hash cuts the line but the blank before it stays, hence "checkTrack -strict " with its
    // trailing blank. The "2x" line neither fails the load nor fills a third cell, and the last
    // DefectOpen line decides the text of exit 2.
    ASSERT_EQ(load("TrackCreate 0 checkTrack -strict # keep it tidy\n"
                   "DefectOpen\t2x\t  first\n"
                   "DefectOpen 2 second one\n"),
              0);
    EXPECT_STREQ(configExits[actionNameIndex("TrackCreate")][0], "checkTrack -strict ");
    EXPECT_STREQ(configExits[actionNameIndex("DefectOpen")][2], "second one");
    EXPECT_EQ(filled(), 2);
    // A load starts from an empty table: the two programs of the previous load are gone although
    // this file names none.
    ASSERT_EQ(load("# reload clears\n"), 0);
    EXPECT_EQ(filled(), 0);
}

TEST_F(ExitFile, FaultsStopTheLoadWithTheirMessage) {
    const struct { const char *text; int msg; } cases[] = {
        {"trackcreate 0 prog\n", 621},
        {"TrackCreate 4 prog\n", 622},
        {"TrackCreate abc prog\n", 623},
        {"TrackCreate\n", 628},
        {"TrackCreate 1\n", 629},
        {"TrackCreate 1 # only a comment\n", 629},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(load(c.text), 1) << c.text;
        char first[16];
        // Only the first eight characters of the unformatted message are compared, since the rest
        // may hold arguments that this table does not list. rfind(first, 0) == 0 tests for a
        // prefix.
        snprintf(first, sizeof first, "%.8s", msgFormat(c.msg));
        EXPECT_EQ(lastError().rfind(first, 0), 0u) << c.text << " logged " << lastError();
    }
    clearErrors();
    EXPECT_EQ(userExitLoad((dir / "none").c_str()), 1);
    EXPECT_EQ(lastError(), msgGet(626, (dir / "none").c_str()));
}

TEST_F(ExitFile, AProgramOutsideTheBinDirectoryIsAFaultyLine) {
    // "a..b" is refused as well, so two dots anywhere in the program name are enough, not just a
    // parent directory. The message names the program without its "-x".
    const char *names[] = {"../evil", "/bin/sh", "sub/prog", "a..b", ".."};
    for (const char *name : names) {
        EXPECT_EQ(load(std::string("TrackCreate 0 ") + name + " -x\n"), 1) << name;
        EXPECT_EQ(lastError(), msgGet(624, name)) << name;
        EXPECT_EQ(filled(), 0) << name;
    }
    // Slashes in the fixed arguments are the program's business.
    ASSERT_EQ(load("TrackCreate 0 check ../notes /tmp\n"), 0);
    EXPECT_STREQ(configExits[actionNameIndex("TrackCreate")][0], "check ../notes /tmp");
}

TEST_F(ExitFile, LinesAreJudgedWholeHoweverLong) {
    // 2082 characters before the newline is the longest line.
    std::string longest = "TrackCreate 0 prog";
    // "TrackCreate 0 prog" has 18 characters, so 2082 - 18 - 1 = 2063 blanks and the final x give
    // exactly 2082.
    longest += std::string(2082 - longest.size() - 1, ' ') + "x";
    ASSERT_EQ(longest.size(), 2082u);
    const std::string tail = "DefectOpen 1 evil\n";
    const struct { const char *what; std::string text; int rc; } cases[] = {
        {"the longest line", longest + "\n", 0},
        {"the longest line without a newline", longest, 0},
        {"one character more", "TrackCreate 0 prog" + std::string(2065, ' ') + "y\n", 1},
        {"a tail that reads like an exit", "TrackCreate 0 prog" + std::string(2100, ' ') + tail, 1},
        {"a long comment", "  # " + std::string(5000, '#') + tail, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(load(c.text), c.rc) << c.what;
        if (c.rc != 0) EXPECT_EQ(lastError(), msgGet(1003)) << c.what;
        // If the rest of an overlong line were taken as a new line, "DefectOpen 1 evil" would show
        // up in this cell.
        EXPECT_EQ(configExits[actionNameIndex("DefectOpen")][1], nullptr) << c.what;
        // One cell is expected only for a successful load whose text starts with the T of
        // TrackCreate; the long comment succeeds too but fills nothing.
        EXPECT_EQ(filled(), c.rc == 0 && c.text[0] == 'T' ? 1 : 0) << c.what;
    }
}

// A user-exit file that is no regular file, or larger than any such file,
// is never read: a fifo that nobody writes does not hold the start-up, a
// link to an endless device does not fill it.  The load fails with the
// reason, as for a missing file.  Each load runs in a child with a time and
// a memory bound, so that a load that waits or fills its memory fails the
// case.
TEST_F(ExitFile, AFileThatIsNoRegularFileOrHugeIsRefusedAtOnce) {
    const std::string path = dir / "userExits";
    const struct {
        const char *what;
        int kind;  // 0 a fifo, 1 a link to /dev/zero, 2 a directory, 3 2 MB of comment lines
    } cases[] = {{"a fifo", 0}, {"an endless device", 1}, {"a directory", 2}, {"a huge file", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        (void)!system(("rm -rf '" + path + "'").c_str());
        if (c.kind == 0) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else if (c.kind == 1) {
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        } else if (c.kind == 2) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else {
            // Each line has 1003 characters, well below the longest line allowed, so only the size
            // of the file can be the reason for refusing it.
            std::string comments;
            while (comments.size() < (2u << 20)) comments += "# " + std::string(1000, 'c') + "\n";
            std::ofstream(path) << comments;
        }
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t pid = fork();
        if (pid == 0) {
            // A load stuck on the fifo is ended by SIGALRM, which the parent sees as a child that
            // did not exit normally.
            alarm(10);
            struct rlimit room = {size_t{1} << 30, size_t{1} << 30};
            setrlimit(RLIMIT_AS, &room);
            clearErrors();
            // A braced list is evaluated from left to right, so the load has run before the second
            // element looks at the log. That element is 1 only for exactly one logged text holding
            // both the message number and the path.
            int answer[2] = {userExitLoad(path.c_str()),
                             loggedErrors().size() == 1 && lastError().find("0011-249") != std::string::npos &&
                                 lastError().find(path) != std::string::npos};
            (void)!write(report[1], answer, sizeof answer);
            // Leaving with _exit() keeps the child from running the rest of the test and from
            // deleting the parent's scratch directory.
            _exit(0);
        }
        // The parent must give up its own write end first, or read() would wait forever when the
        // child dies without an answer.
        close(report[1]);
        int answer[2] = {-1, -1};
        ssize_t got = read(report[0], answer, sizeof answer);
        close(report[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "the load held or filled its child: " << status;
        if (got != static_cast<ssize_t>(sizeof answer)) {
            ADD_FAILURE() << "no answer";
            continue;
        }
        EXPECT_EQ(answer[0], 1) << "the load fails";
        EXPECT_EQ(answer[1], 1) << "once, with its reason";
    }
    (void)!system(("rm -rf '" + path + "'").c_str());
}

class RunExit : public ::testing::Test {
  protected:
    Scratch home;
    // The 32 bytes past MSG_BUFF_SIZE are a guard area, filled with 0x7f in SetUp(), that shows a
    // write beyond the buffer.
    char buf[MSG_BUFF_SIZE + 32];
    void SetUp() override {
        mkdir((home / "bin").c_str(), 0755);
        setenv("HOME", home.path.c_str(), 1);
        memset(buf, 0, sizeof buf);
        memset(buf + MSG_BUFF_SIZE, 0x7f, 32);
    }
    // The stream is closed before the script is run, as exec can fail on a file still open for
    // writing. chmod() sets the mode exactly, whatever the umask.
    void script(const std::string &name, const std::string &body, mode_t mode = 0755) {
        std::string p = home / ("bin/" + name);
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        chmod(p.c_str(), mode);
    }
};

TEST_F(RunExit, OutputComesBackAndArgumentsFollowTheFixedOnes) {
    script("echoArgs", "printf '%s|' \"$@\"; echo; echo ok >&2");
    // The configured line is split at blanks, two in a row counting as one, while the caller's
    // arguments arrive unsplit: "rel 1" stays one, the empty one is kept and the quote needs no
    // escaping. Standard error ends up in the buffer too.
    EXPECT_EQ(userExit(buf, "echoArgs -strict  two", "rel 1", "", "it's", nullptr), 0);
    EXPECT_EQ(std::string(buf), "-strict|two|rel 1||it's|\nok\n");
    EXPECT_EQ(gc_pid, 0);
}

TEST_F(RunExit, ExitCodesAndSignalsBecomeMessages) {
    script("three", "exit 3");
    script("minusOne", "exit 255");
    script("killed", "kill -9 $$");
    // An exit code other than 0 gives 875 and a signal gives 876 with its number. The code is
    // shown signed, so exit 255 appears as -1.
    const struct { const char *prog; int rc; int code; } cases[] = {
        {"three", 875, 3}, {"minusOne", 875, -1}, {"killed", 876, 9}};
    for (const auto &c : cases) {
        // userExit() appends to the text already in the buffer, so each case has to start with an
        // empty one.
        buf[0] = '\0';
        EXPECT_EQ(userExit(buf, c.prog, nullptr), c.rc) << c.prog;
        EXPECT_EQ(std::string(buf), std::string(msgGet(c.rc, c.prog, c.code))) << c.prog;
    }
}

TEST_F(RunExit, TheCheckedProgramMustBeThereExecutableAndOurs) {
    script("plain", "exit 0", 0644);
    std::string missing = home / "bin/absent", plain = home / "bin/plain";
    EXPECT_EQ(userExit(buf, "absent", nullptr), 624);
    EXPECT_EQ(userExit(buf, "plain", nullptr), 625);
    std::string expected = msgGet(624, missing.c_str());
    expected += msgGet(625, plain.c_str());
    EXPECT_EQ(std::string(buf), expected);
    // Only root can give a file to another owner, so the ownership check is tried only then.
    if (getuid() == 0) {
        script("foreign", "exit 0");
        ASSERT_EQ(chown((home / "bin/foreign").c_str(), 65534, 65534), 0);
        EXPECT_EQ(userExit(buf, "foreign", nullptr), 1139);
    }
    clearErrors();
    // A line without a program name is reported through error() with message 620.
    EXPECT_EQ(userExit(buf, "   ", nullptr), 1);
    EXPECT_EQ(lastError(), msgGet(620));
}

TEST_F(RunExit, OnlyProgramsOfTheBinDirectoryRun) {
    // A program next to bin/ and one in a folder below it: neither runs.
    std::string mark = home / "ran";
    std::ofstream(home / "evil") << "#!/bin/sh\ntouch '" << mark << "'\n";
    chmod((home / "evil").c_str(), 0755);
    mkdir((home / "bin/sub").c_str(), 0755);
    script("sub/prog", "touch '" + mark + "'");
    for (const char *line : {"../evil", "sub/prog -x", "..", "/bin/true"}) {
        buf[0] = '\0';
        // The message names the program alone: "sub/prog -x" becomes "sub/prog". Without a blank,
        // find() returns npos and substr() keeps the whole line.
        std::string name = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_EQ(userExit(buf, line, nullptr), 624) << line;
        EXPECT_EQ(std::string(buf), msgGet(624, name.c_str())) << line;
    }
    EXPECT_FALSE(fileIsThere(mark.c_str()));
}

TEST_F(RunExit, TalkativeProgramIsCutAtTheBufferEnd) {
    script("talk", "yes x | head -c 50000; exit 4");
    // Text already present counts towards the limit: these 7 characters stay, and the output gets
    // what is left up to the terminator at MSG_BUFF_SIZE - 1. The failing exit is still reported
    // although the buffer is full.
    strcpy(buf, "before\n");
    EXPECT_EQ(userExit(buf, "talk", nullptr), 875);
    EXPECT_EQ(strlen(buf), MSG_BUFF_SIZE - 1);
    EXPECT_EQ(std::string(buf, 7), "before\n");
    for (int i = 0; i < 32; i++) ASSERT_EQ(buf[MSG_BUFF_SIZE + i], 0x7f);
}

TEST_F(RunExit, WarningChatterUpToTheLastMarkerIsDropped) {
    // Everything from the WARNING line through the second "(ge18)" goes, including "more" between
    // the two markers.
    script("chatter", "echo head; echo 'WARNING: x'; echo '(ge18)'; echo more; echo '(ge18)'; echo tail");
    EXPECT_EQ(userExit(buf, "chatter", nullptr), 0);
    EXPECT_EQ(std::string(buf), "head\ntail\n");
}

// Stands in for osEnv.fork and fails as the system call would, with errno set.
pid_t failingFork() {
    errno = EAGAIN;
    return -1;
}

TEST(Runners, SystemRunAndCopy) {
    EXPECT_EQ(tavoSystem("exit 2"), 2);
    EXPECT_EQ(tavoSystem("true"), 0);
    EXPECT_EQ(tavoSystem(nullptr), 1);
    EXPECT_EQ(run("exit 5"), 5);
    OsEnv saved = osEnv;
    osEnv.fork = failingFork;
    clearErrors();
    EXPECT_EQ(run("true"), 1);
    EXPECT_NE(lastError().find("system()"), std::string::npos);
    // Must come before anything else that forks through osEnv, as the replacement would make it
    // fail.
    osEnv = saved;

    Scratch d;
    // Blanks, quotes, a semicolon and $(x) in the names show that cpFile() passes them on
    // literally, without a shell acting on them.
    std::string from = d / "a b;'c", to = d / "copy $(x)";
    std::ofstream(from) << "data";
    EXPECT_EQ(cpFile(from.c_str(), to.c_str()), 0);
    EXPECT_TRUE(fileIsThere(to.c_str()));
    clearErrors();
    EXPECT_EQ(cpFile((d / "none").c_str(), to.c_str()), 1);
    EXPECT_NE(lastError().find("cp()"), std::string::npos);

    pid_t pid = fork();
    if (pid == 0) _exit(7);
    EXPECT_EQ(mywait(pid), 7);
    // A child killed outright is no success: the archive it was making is
    // not there.
    pid = fork();
    if (pid == 0) raise(SIGKILL);
    // The signal is added to 128 as shells do, here 128 + 9 = 137, so it cannot be mistaken for
    // exit code 0.
    EXPECT_EQ(mywait(pid), 128 + SIGKILL);
}

TEST(Runners, EffectiveLoginFallsBackToOurOwnIds) {
    gid_t gid;
    uid_t uid;
    GetEffectiveLogin("root", &gid, &uid);
    EXPECT_EQ(uid, 0u);
    // An unknown login is no error: both ids are set to the real ones of this process.
    GetEffectiveLogin("no-such-login-here", &gid, &uid);
    EXPECT_EQ(uid, getuid());
    EXPECT_EQ(gid, getgid());
}

}  // namespace

// The temporaries named by their maker's pid (tempfile.cpp): their names,
// modes, and the sweep that removes a dead process's without touching what
// another process or account holds or where a link leads.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "etc.h"

namespace fs = std::filesystem;

namespace {

// The id of a process that has ended and been reaped.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A scratch directory of the test, removed at its end.
class TempFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char t[] = "/tmp/temptestXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        tempOwnerSet(0);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string touch(const std::string &name, uid_t owner = getuid()) {
        std::string p = dir + "/" + name;
        std::ofstream(p) << "x\n";
        EXPECT_EQ(lchown(p.c_str(), owner, owner), 0);
        return p;
    }
    std::string dir;
};

TEST(TempNames, TheOwnerIsReadBackOnlyFromTheNamesTempMakeGives) {
    struct Case {
        const char *name;
        const char *start;
        pid_t owner;
    } cases[] = {
        {"tavo1234.aB3xY9", "tavo", 1234},   {"tavoq77.abcdef", "tavo", 77},     {"tavokw5.ZZZZZZ", "tavo", 5},
        {"t.42.a1b2c3", "t.", 42},           {".tavo9.qwerty", ".tavo", 9},      {"tavoXXXXXX", "tavo", 0},
        {"tavoAb12cd", "tavo", 0},           {"tavo1234.abcde", "tavo", 0},      {"tavo1234.abcdefg", "tavo", 0},
        {"tavo1234abcdef", "tavo", 0},       {"tavo0.abcdef", "tavo", 0},        {"tavo12.ab-def", "tavo", 0},
        {"other1234.abcdef", "tavo", 0},     {"tavodb1234.ab/def", "tavo", 0},   {"tavo99999999999.abcdef", "tavo", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(tempNameOwner(c.name, c.start), c.owner) << c.name;
}

TEST_F(TempFiles, AFileOrDirectoryIsNewPrivateAndCarriesItsOwnersPid) {
    char path[256];
    int fd = tempMake(path, sizeof path, dir.c_str(), "tavoq", TEMP_FILE);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_EQ(tempNameOwner(fs::path(path).filename().c_str(), "tavo"), getpid());
    tempOwnerSet(4321);  // a child of worker 4321 names its temporaries after it
    ASSERT_EQ(tempMake(path, sizeof path, (dir + "/").c_str(), "tavo", TEMP_DIR), 0);
    ASSERT_EQ(lstat(path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::string(path).rfind(dir + "/tavo4321.", 0), 0u) << path;
    char small[16];
    EXPECT_EQ(tempMake(small, sizeof small, dir.c_str(), "tavo", TEMP_FILE), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// The sweep of one pid takes its files and directories (what they hold,
// and a link itself, not where it leads), nothing of another pid, of
// another account or of another name.
TEST_F(TempFiles, TheSweepOfAPidTakesItsOwnAndNothingElse) {
    pid_t dead = deadPid();
    std::string d = std::to_string(dead);
    std::string target = dir + "/target";
    fs::create_directories(target);
    touch("target/precious");
    std::string gone[] = {touch("tavo" + d + ".aaaaaa"), dir + "/tavoq" + d + ".bbbbbb", dir + "/tavo" + d + ".cccccc"};
    fs::create_directories(gone[1] + "/deep/er");
    touch("tavoq" + d + ".bbbbbb/deep/er/file");
    ASSERT_EQ(symlink(target.c_str(), gone[2].c_str()), 0);
    std::string kept[] = {touch("tavo" + std::to_string(getpid()) + ".dddddd"), touch("tavo" + d + ".eeeeee", 65534),
                          touch("tavox" + d), touch("other" + d + ".ffffff"), target + "/precious"};
    EXPECT_EQ(tempSweepDir(dir.c_str(), "tavo", dead, getuid()), 3);
    for (const std::string &p : gone) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
    for (const std::string &p : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
}

// The sweep of start (owner 0) takes what carries the pid of a process
// that no longer lives, and leaves what a live process of the account made.
TEST_F(TempFiles, TheSweepOfTheStartTakesOnlyTheDeadsOwn) {
    std::string dead = touch("t." + std::to_string(deadPid()) + ".aaaaaa");
    std::string live = touch("t." + std::to_string(getpid()) + ".bbbbbb");
    EXPECT_EQ(tempSweepDir(dir.c_str(), "t.", 0, getuid()), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
}

// A register of temporaries over the test's own directories: TMPDIR (swept
// under "tavo") and a queue (under "t."), with a third directory that no
// sweep looks into; the register is the one tempMake records in.
class Registered : public TempFiles {
  protected:
    void SetUp() override {
        TempFiles::SetUp();
        const char *t = getenv("TMPDIR");
        savedTmpdir = t ? t : "";
        hadTmpdir = t != nullptr;
        tmp = dir + "/tmp", queue = dir + "/queue", other = dir + "/other";
        for (const std::string &d : {tmp, queue, other}) fs::create_directories(d);
        setenv("TMPDIR", tmp.c_str(), 1);
        reg = tempRegisterMake();
        ASSERT_NE(reg, nullptr);
        tempRegisterUse(reg);
        owner = deadPid();
        tempOwnerSet(owner);
    }
    void TearDown() override {
        tempRegisterFree(reg);
        EXPECT_EQ(tempRegisterInUse(), nullptr);
        if (hadTmpdir) setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else unsetenv("TMPDIR");
        TempFiles::TearDown();
    }
    // A temporary made by tempMake below d with prefix; its path.
    std::string make(const std::string &d, const char *prefix, int kind = TEMP_FILE) {
        char path[PATH_MAX];
        int fd = tempMake(path, sizeof path, d.c_str(), prefix, kind);
        EXPECT_GE(fd, 0) << path;
        if (kind == TEMP_FILE && fd >= 0) close(fd);
        return path;
    }
    int sweep() { return tempSweepRegistered(reg, owner, getuid(), queue.c_str()); }
    static bool there(const std::string &p) { return fs::exists(fs::symlink_status(p)); }
    std::string savedTmpdir, tmp, queue, other;
    bool hadTmpdir = false;
    TempRegister *reg = nullptr;
    pid_t owner = 0;
};

// The end of a session removes by name what its processes made, a forked
// child's too, by the rules of the whole sweep: what another account took
// over stays, a link goes itself and not where it leads, a name outside
// the swept directories stays; and it reads no directory: a leftover of
// the same pid that the register never saw stays.
TEST_F(Registered, TheSessionsOwnGoByNameAndNothingElse) {
    std::string target = other + "/target";
    fs::create_directories(target);
    std::ofstream(target + "/precious") << "x\n";
    std::vector<std::string> gone = {make(tmp, "tavo"), make(tmp, "tavox", TEMP_DIR), make(queue, "t.")};
    std::ofstream(gone[1] + "/inside") << "x\n";
    pid_t child = fork();
    if (child == 0) {
        char path[512];
        int fd = tempMake(path, sizeof path, tmp.c_str(), "tavoq", TEMP_FILE);
        _exit(fd >= 0 ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    std::string linked = make(tmp, "tavokw");
    ASSERT_EQ(unlink(linked.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
    gone.push_back(linked);
    std::string taken = make(tmp, "tavovsql");
    ASSERT_EQ(lchown(taken.c_str(), 65534, 65534), 0);
    std::string unswept = make(other, "tavo"), queueTavo = make(queue, "tavo");
    std::string unseen = touch("tmp/tavo" + std::to_string(owner) + ".Unseen");
    std::string removed = make(tmp, "tavo");  // removed by its maker: nothing to do
    ASSERT_EQ(unlink(removed.c_str()), 0);

    std::vector<std::string> childs;
    for (const auto &e : fs::directory_iterator(tmp))
        if (e.path().filename().string().rfind("tavoq", 0) == 0) childs.push_back(e.path());
    ASSERT_EQ(childs.size(), 1u);
    gone.push_back(childs[0]);
    EXPECT_EQ(sweep(), static_cast<int>(gone.size()));
    for (const std::string &p : gone) EXPECT_FALSE(there(p)) << p;
    for (const std::string &p : {taken, unswept, queueTavo, unseen, target + "/precious"}) EXPECT_TRUE(there(p)) << p;
    // Another pid's session is none of it.
    std::string again = make(tmp, "tavo");
    EXPECT_EQ(tempSweepRegistered(reg, owner + 1, getuid(), queue.c_str()), 0);
    EXPECT_TRUE(there(again));
}

// Where the register cannot vouch for the session, nothing is removed and
// the caller is told to sweep whole: no register, a path too long for an
// entry, more live temporaries than it holds.  Entries whose temporaries
// are gone are used again, so a long session of many calls stays vouched
// for.
TEST_F(Registered, ARegisterThatCannotVouchSendsTheCallerToTheWholeSweep) {
    EXPECT_EQ(tempSweepRegistered(nullptr, owner, getuid(), queue.c_str()), -1);
    for (int i = 0; i < 300; i++) {  // a long session: each call's temporary removed in turn
        std::string p = make(tmp, "tavo", i % 2 ? TEMP_DIR : TEMP_FILE);
        ASSERT_EQ(remove(p.c_str()), 0);
    }
    std::string kept = make(tmp, "tavo");
    EXPECT_EQ(sweep(), 1);
    EXPECT_FALSE(there(kept));

    std::vector<std::string> live;
    for (int i = 0; i < 64; i++) live.push_back(make(tmp, "tavo"));
    EXPECT_EQ(sweep(), 64) << "a full register still vouches";
    for (int i = 0; i < 64; i++) live[i] = make(tmp, "tavo");
    std::string over = make(tmp, "tavo");  // the 65th live one
    EXPECT_EQ(sweep(), -1);
    for (const std::string &p : live) EXPECT_TRUE(there(p)) << p;
    EXPECT_TRUE(there(over));
    tempRegisterFree(reg);

    reg = tempRegisterMake();
    tempRegisterUse(reg);
    std::string deep = tmp + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(200, 'f') +
                       "/" + std::string(200, 'g') + "/" + std::string(200, 'h');
    fs::create_directories(deep);
    make(deep, "tavo");
    EXPECT_EQ(sweep(), -1) << "a path longer than an entry";
}

// Only what a sweep would take is recorded: the temporaries that writers
// make beside their outputs (in a client's target tree, perhaps a mount)
// and names of no sweep's start take no entry.  Many of them alive at once
// leave the register vouching, and a session's later temporaries and its
// end never look at those paths.
TEST_F(Registered, NamesNoSweepTakesAreNotRecorded) {
    std::string target = other + "/target";
    fs::create_directories(target);
    struct Case {
        const char *prefix;
        const char *in;  // "tmp" or "target"
    } cases[] = {{".tavo", "target"}, {".tavo", "tmp"}, {"b", "tmp"}, {"x.", "target"}};
    for (const Case &c : cases) {
        tempRegisterFree(reg);  // each case a session of its own
        reg = tempRegisterMake();
        tempRegisterUse(reg);
        const std::string d = std::string(c.in) == "tmp" ? tmp : target;
        std::vector<std::string> beside;
        for (int i = 0; i < 65; i++) beside.push_back(make(d, c.prefix));
        std::string own = make(tmp, "tavo");
        EXPECT_EQ(sweep(), 1) << c.prefix << " in " << c.in;
        EXPECT_FALSE(there(own)) << c.prefix << " in " << c.in;
        for (const std::string &p : beside) {
            EXPECT_TRUE(there(p)) << p;
            remove(p.c_str());
        }
    }
}

// A process killed at any instruction of its tempMake leaves either
// nothing, or an entry in making (the end sweeps whole), or the name
// recorded (the end removes it): never a temporary that the register
// vouches for without knowing it.  The child is stepped one instruction at
// a time from the start of its tempMake to its end and killed after k of
// them, for k over the whole way.
TEST_F(Registered, AKillAtAnyPointOfTheMakingLeavesNothingTheRegisterDoesNotKnow) {
    // A child stopped before its tempMake; it stops again after it.
    auto start = [&]() {
        pid_t pid = fork();
        if (pid == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            raise(SIGSTOP);
            char path[512];
            tempMake(path, sizeof path, tmp.c_str(), "tavo", TEMP_FILE);
            raise(SIGSTOP);
            _exit(0);
        }
        int status;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSTOPPED(status));
        return pid;
    };
    // Steps pid up to limit instructions or to its second stop; the steps made.
    auto step = [](pid_t pid, long limit) {
        long n = 0;
        for (; n < limit; n++) {
            int status;
            if (ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr) != 0) break;
            if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGTRAP) break;
        }
        return n;
    };
    auto end = [](pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    };
    pid_t whole = start();
    const long steps = step(whole, 1000000);
    end(whole);
    ASSERT_GT(steps, 10);
    for (const auto &e : fs::directory_iterator(tmp)) fs::remove_all(e.path());
    const long stride = steps / 60 + 1;  // every point of the end, where the name is recorded
    int unknown = 0, vouched = 0, refused = 0;
    for (long k = 0; k <= steps; k += k + 150 >= steps ? 1 : stride) {
        tempRegisterFree(reg);
        reg = tempRegisterMake();
        tempRegisterUse(reg);
        pid_t child = start();
        step(child, k);
        end(child);
        int swept = sweep();  // the name carries the session's pid, the child's too
        (swept < 0 ? refused : vouched)++;
        for (const auto &e : fs::directory_iterator(tmp)) {
            if (swept >= 0) unknown++, ADD_FAILURE() << "after " << k << " of " << steps << ": " << e.path();
            fs::remove_all(e.path());
        }
    }
    EXPECT_EQ(unknown, 0);
    EXPECT_GT(refused, 0) << "some kills fall between the claim and the record";
    EXPECT_GT(vouched, 0);
}

}  // namespace

// The register counts the session's replacements of whole files to their
// end, in the worker and its forked children: one that ended, well or not,
// leaves it able to say that no replacement's temporary is left; one whose
// process was killed in the middle (its temporary beside the file) does
// not, and neither does no register at all.
TEST_F(Registered, AReplacementKilledInTheMiddleIsNeverVouchedFor) {
    EXPECT_EQ(tempRegisterNoReplacementLeft(nullptr), 0);
    EXPECT_EQ(tempRegisterNoReplacementLeft(reg), 1);
    std::string map = other + "/L1", live = other + "/.L1.Live01.tmp";
    std::ofstream(live) << "a live writer's";
    int holding = open(live.c_str(), O_RDONLY | O_CLOEXEC);  // a live writer holds its temporary locked
    ASSERT_EQ(flock(holding, LOCK_EX), 0);
    // The temporaries beside the map but the live writer's.
    auto leftTemps = [&] {
        int n = 0;
        for (const auto &e : fs::directory_iterator(other)) {
            std::string name = e.path().filename().string();
            n += name.rfind(".L1.", 0) == 0 && e.path() != live;
        }
        return n;
    };
    struct Case {
        const char *what;
        bool killed;     // the writer dies in its write
        bool fails;      // the write fails (ENOSPC)
        int vouched;     // what the register says after
        bool tempLeft;   // a temporary of the writer stays beside the file
    } cases[] = {
        {"ended well", false, false, 1, false},
        {"failed", false, true, 1, false},
        {"killed in its write", true, false, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tempRegisterFree(reg);
        reg = tempRegisterMake();
        tempRegisterUse(reg);
        pid_t child = fork();
        if (child == 0) {
            if (c.killed) osEnv.write = [](int, const void *, size_t) -> ssize_t { _exit(9); };
            if (c.fails) osEnv.write = [](int, const void *, size_t) -> ssize_t { return errno = ENOSPC, -1; };
            _exit(fileReplace(map.c_str(), "text\n", 5, 0644) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WEXITSTATUS(status), c.killed ? 9 : c.fails ? 1 : 0);
        EXPECT_EQ(tempRegisterNoReplacementLeft(reg), c.vouched);
        EXPECT_EQ(leftTemps(), c.tempLeft ? 1 : 0);
        // What the killed writer left goes by the look for dead writers.
        fileReplaceLeftovers(other.c_str(), 0);
        EXPECT_EQ(leftTemps(), 0);
        EXPECT_TRUE(there(live));
    }
    close(holding);
    remove(map.c_str());
    remove(live.c_str());
}

// A kill at any instruction of a replacement leaves no temporary of it
// beside the file unless the register counts the replacement as under way:
// the child is stepped one instruction at a time through its fileReplace
// (one that ends well, one whose write fails, one whose rename fails) and
// at every stop, where a kill would leave the files as they are, the
// temporary's presence is held against the count.
TEST_F(Registered, AtEveryInstructionOfAReplacementItsTemporaryIsCounted) {
    std::string map = other + "/L2";
    struct Case {
        const char *what;
        int fails;         // 0 none, 1 the write (ENOSPC), 2 the rename (EXDEV)
        const char *text;  // the file's text after
    } cases[] = {
        {"ended well", 0, "new\n"},
        {"its write failed", 1, "old\n"},
        {"its rename failed", 2, "old\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tempRegisterFree(reg);
        reg = tempRegisterMake();
        tempRegisterUse(reg);
        std::ofstream(map, std::ios::trunc) << "old\n";
        pid_t child = fork();
        if (child == 0) {
            if (c.fails == 1) osEnv.write = [](int, const void *, size_t) -> ssize_t { return errno = ENOSPC, -1; };
            if (c.fails == 2) osEnv.rename = [](const char *, const char *) -> int { return errno = EXDEV, -1; };
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            raise(SIGSTOP);
            int rc = fileReplace(map.c_str(), "new\n", 4, 0644);
            raise(SIGSTOP);
            _exit(rc == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        // The child's temporary, under whatever random name it has.
        std::string temp = other + "/.L2.*.tmp";
        auto tempThere = [&] {
            DIR *d = opendir(other.c_str());
            bool found = false;
            while (struct dirent *e = d ? readdir(d) : nullptr) found = found || strncmp(e->d_name, ".L2.", 4) == 0;
            if (d) closedir(d);
            return found;
        };
        long steps = 0, withTemp = 0, uncounted = 0;
        bool ended = false;
        for (;;) {
            bool left = tempThere();
            withTemp += left ? 1 : 0;
            if (left && tempRegisterNoReplacementLeft(reg) == 1 && uncounted++ == 0)
                ADD_FAILURE() << "a kill after " << steps << " instructions leaves " << temp << " uncounted";
            if (ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr) != 0) break;
            if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
            if (WSTOPSIG(status) != SIGTRAP) {
                ended = WSTOPSIG(status) == SIGSTOP;  // back from fileReplace
                break;
            }
            steps++;
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(ended) << "stepped " << steps;
        EXPECT_GT(withTemp, 0) << "the temporary was never seen";
        EXPECT_EQ(uncounted, 0);
        EXPECT_FALSE(tempThere());
        EXPECT_EQ(tempRegisterNoReplacementLeft(reg), 1);
        std::ifstream in(map);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, c.text);
    }
    remove(map.c_str());
}

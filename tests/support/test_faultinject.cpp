// test_faultinject.cpp - the fault injector (faultinject.h): a small program
// (faultprobe) run under the preloaded library shows what each kind counts,
// that the nth call fails with the errno and the next one succeeds, that a
// kill before a call leaves its change undone and a kill after leaves it
// done, that the count is shared with a forked and executed child, what a
// stdio stream that fails at its flush leaves, and that writes to sockets,
// pipes and devices never count; one real run of tavod with the library
// shows the points of the CSSC commands that its worker runs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faultinject.h"
#include "family.h"
#include "shellfixture.h"

namespace fs = std::filesystem;

namespace {

// What a run of the probe did: its exit status (128 plus the signal that
// ended it) and what it printed.
struct Probe {
    int status = -1;
    std::string out;
};

// The text of a file ("<none>" when it is not there, "<dir>" for a
// directory).
std::string fileText(const std::string &path) {
    if (fs::is_directory(path)) return "<dir>";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Splits text into its lines.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The second word of each line of a log: the kinds of its points.
std::vector<std::string> kindsOf(const std::string &log) {
    std::vector<std::string> kinds;
    for (const std::string &l : lines(log)) {
        std::istringstream words(l);
        std::string n, kind;
        words >> n >> kind;
        kinds.push_back(kind);
    }
    return kinds;
}

// A scratch directory with a control file, and the probe run there.
class FaultInjector : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/faultXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ctl = dir + "/control";
        ASSERT_EQ(faultControlMake(ctl, getuid(), getgid()), 0);
        ASSERT_TRUE(fs::exists(faultLibrary())) << faultLibrary();
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the probe in the scratch directory with steps, the library
    // loaded with the control file control (ctl when empty); meanwhile,
    // when given, runs once the probe has printed "ready ok".
    Probe probe(const std::vector<std::string> &steps, const std::string &control = "",
                const std::function<void()> &meanwhile = nullptr) {
        std::vector<std::string> env = faultEnvironment(control.empty() ? ctl : control);
        env.push_back("PATH=/usr/bin:/bin");
        std::vector<char *> argv = {const_cast<char *>(FAULT_PROBE)}, envp;
        for (const std::string &s : steps) argv.push_back(const_cast<char *>(s.c_str()));
        argv.push_back(nullptr);
        for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        Probe r;
        char buf[4096];
        bool acted = !meanwhile;
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
            r.out.append(buf, static_cast<size_t>(n));
            if (!acted && r.out.find("ready ok\n") != std::string::npos) {
                meanwhile();
                acted = true;
            }
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        lastPid = pid;
        return r;
    }
    // Writes a file of the scratch directory.
    void put(const std::string &name, const std::string &text) { std::ofstream(dir + "/" + name) << text; }
    std::string at(const std::string &name) { return fileText(dir + "/" + name); }

    std::string dir, ctl;
    pid_t lastPid = 0;
};

// One step of each kind, and a few that no kind counts (a read-only open
// and its close, writes to a socket, a pipe and /dev/null), and the sync of
// a directory.
const std::vector<std::string> kEveryKind = {
    "open", "a", "write", "x", "pwrite", "y", "writev", "z", "fsync", "fdatasync", "range", "trunc", "1",
    "close", "ropen", "a", "close", "rename", "a", "b", "link", "b", "c", "unlink", "c", "mkdir", "d",
    "rmdir", "d", "fopen", "e", "w", "fputs", "hi", "fclose", "socket", "s", "pipe", "p", "null", "n",
    "dirsync", "."};

TEST_F(FaultInjector, EachKindCountsItsOwnCallsAndNothingElse) {
    struct Case {
        int kinds;
        long long count;
    } cases[] = {
        {FK_WRITE, 4},   // write, pwrite, writev, the flush at fclose
        {FK_SYNC, 4},    // fsync, fdatasync, sync_file_range, the directory's fsync
        {FK_RENAME, 1},  {FK_LINK, 1},
        {FK_UNLINK, 2},  // unlink, rmdir
        {FK_OPEN, 3},    // open, fopen "w", the open of /dev/null for writing
        {FK_TRUNCATE, 1},
        {FK_CLOSE, 2},   // of a after writing and fclose; not after the read-only open
        {FK_MKDIR, 1},   {FK_ALL, 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kinds);
        fs::remove_all(dir + "/b");
        ASSERT_EQ(faultArm(ctl, {c.kinds, 0, FA_COUNT}), 0);
        Probe p = probe(kEveryKind);
        ASSERT_EQ(p.status, 0) << p.out;
        for (const std::string &l : lines(p.out)) EXPECT_TRUE(l.ends_with(" ok")) << l;
        FaultShot s = faultRead(ctl);
        EXPECT_FALSE(s.fired);
        EXPECT_EQ(s.total, c.count) << faultLog(ctl, 1, 100);
    }
    // The log names every point of the last run in its order.
    std::vector<std::string> order = {"open", "write",  "write",  "write", "sync",   "sync",
                                      "sync", "truncate", "close", "rename", "link",  "unlink",
                                      "mkdir", "unlink", "open",   "write", "close", "open", "sync"};
    std::string log = faultLog(ctl, 1, 100);
    EXPECT_EQ(kindsOf(log), order) << log;
    EXPECT_NE(log.find("1 open pid " + std::to_string(lastPid) + " faultprobe " + dir + "/a\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("rename pid " + std::to_string(lastPid) + " faultprobe " + dir + "/a -> " + dir + "/b\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("2 write pid " + std::to_string(lastPid) + " faultprobe fd:3 " + dir + "/a\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(faultLog(ctl, 17, 17), "17 close pid " + std::to_string(lastPid) + " faultprobe fd:3 " + dir + "/e\n");
}

TEST_F(FaultInjector, TheNthCallFailsWithTheErrnoAndTheNextOneSucceeds) {
    struct Case {
        const char *name;
        int kinds;
        long long nth;
        int err;
        std::vector<std::string> steps;
        std::string out;          // what the probe prints
        std::string file, text;   // a file and its text afterwards
        const char *what;         // the end of the fired call's what
    } cases[] = {
        {"write", FK_WRITE, 2, ENOSPC, {"open", "a", "write", "one", "write", "two", "write", "three"},
         "open ok\nwrite ok\nwrite ENOSPC\nwrite ok\n", "a", "old\nonethree", "/a"},
        {"open", FK_OPEN, 2, EMFILE, {"open", "a", "write", "1", "open", "b", "write", "2", "open", "b", "write", "3"},
         "open ok\nwrite ok\nopen EMFILE\nwrite EBADF\nopen ok\nwrite ok\n", "b", "3", "/b"},
        {"rename", FK_RENAME, 1, EIO, {"rename", "a", "b", "rename", "a", "c"},
         "rename EIO\nrename ok\n", "c", "old\n", "/a -> "},
        {"link", FK_LINK, 1, EROFS, {"link", "a", "b", "link", "a", "c"}, "link EROFS\nlink ok\n", "b", "<none>", "/b"},
        {"unlink", FK_UNLINK, 1, EACCES, {"unlink", "a", "unlink", "a"}, "unlink EACCES\nunlink ok\n", "a", "<none>",
         "/a"},
        {"mkdir", FK_MKDIR, 1, ENOSPC, {"mkdir", "d", "mkdir", "d"}, "mkdir ENOSPC\nmkdir ok\n", "d", "<dir>", "/d"},
        {"fsync", FK_SYNC, 1, EIO, {"open", "a", "fsync", "fsync"}, "open ok\nfsync EIO\nfsync ok\n", "a", "old\n",
         "/a"},
        {"truncate", FK_TRUNCATE, 1, EFBIG, {"open", "a", "trunc", "1", "trunc", "2"},
         "open ok\ntrunc EFBIG\ntrunc ok\n", "a", "ol", "/a"},
        // A failing close still closes its descriptor, as the kernel does.
        {"close", FK_CLOSE, 1, EIO, {"open", "a", "close", "write", "x", "open", "b", "write", "new", "close"},
         "open ok\nclose EIO\nwrite EBADF\nopen ok\nwrite ok\nclose ok\n", "b", "new", "fd:3 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *f : {"a", "b", "c"}) fs::remove(dir + "/" + f);
        fs::remove_all(dir + "/d");
        put("a", "old\n");
        ASSERT_EQ(faultArm(ctl, {c.kinds, c.nth, FA_FAIL, c.err}), 0);
        Probe p = probe(c.steps);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(at(c.file), c.text);
        FaultShot s = faultRead(ctl);
        EXPECT_TRUE(s.fired);
        EXPECT_EQ(s.count, c.nth);
        EXPECT_EQ(s.kind, c.kinds);
        EXPECT_EQ(s.pid, lastPid);
        EXPECT_EQ(s.program, "faultprobe");
        EXPECT_NE(s.what.find(c.what), std::string::npos) << s.what;
        EXPECT_GT(s.total, c.nth) << "counting goes on after the point fired";
    }
}

// A plan's second point acts thenNth points after the first, in the same
// arming: a failure then another, or a failure then a kill (what follows a
// fault meets one of its own).
TEST_F(FaultInjector, ASecondPointActsTheNamedNumberOfPointsAfterTheFirst) {
    const struct {
        const char *name;
        FaultAction then;
        int status;
        const char *out, *text;
    } cases[] = {
        {"fail then fail", FA_FAIL, 0, "open ok\nwrite ENOSPC\nwrite ok\nwrite ENOSPC\nwrite ok\n", "old\ntwofour"},
        {"fail then kill", FA_KILL_BEFORE, 137, "open ok\nwrite ENOSPC\nwrite ok\n", "old\ntwo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put("a", "old\n");
        FaultPlan plan{FK_WRITE, 1, FA_FAIL, ENOSPC};
        plan.thenNth = 2;
        plan.thenAction = c.then;
        ASSERT_EQ(faultArm(ctl, plan), 0);
        Probe p = probe({"open", "a", "write", "one", "write", "two", "write", "three", "write", "four"});
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(at("a"), c.text);
        FaultShot s = faultRead(ctl);
        EXPECT_TRUE(s.fired);
        EXPECT_EQ(s.count, 1);
        EXPECT_TRUE(s.thenFired);
        EXPECT_EQ(s.thenCount, 3);
        EXPECT_NE(s.thenWhat.find("/a"), std::string::npos) << s.thenWhat;
    }
}

TEST_F(FaultInjector, AKillBeforeLeavesTheChangeUndoneAndAKillAfterLeavesItDone) {
    struct Case {
        const char *name;
        int kinds;
        std::vector<std::string> steps;  // the last step is the one killed
        std::string file;
        std::string before, after;  // its text after a kill before, after
    } cases[] = {
        {"write", FK_WRITE, {"open", "a", "write", "new"}, "a", "old\n", "old\nnew"},
        {"open", FK_OPEN, {"open", "b"}, "b", "<none>", ""},
        {"rename", FK_RENAME, {"rename", "a", "b"}, "b", "<none>", "old\n"},
        {"link", FK_LINK, {"link", "a", "b"}, "b", "<none>", "old\n"},
        {"unlink", FK_UNLINK, {"unlink", "a"}, "a", "old\n", "<none>"},
        {"truncate", FK_TRUNCATE, {"open", "a", "trunc", "1"}, "a", "old\n", "o"},
        {"mkdir", FK_MKDIR, {"mkdir", "d"}, "d", "<none>", "<dir>"},
        {"stdio", FK_WRITE, {"fopen", "e", "w", "fputs", "text", "fclose"}, "e", "", "text"},
    };
    for (const Case &c : cases) {
        for (FaultAction action : {FA_KILL_BEFORE, FA_KILL_AFTER}) {
            SCOPED_TRACE(std::string(c.name) + (action == FA_KILL_BEFORE ? " before" : " after"));
            for (const char *f : {"a", "b", "e"}) fs::remove(dir + "/" + f);
            fs::remove_all(dir + "/d");
            put("a", "old\n");
            ASSERT_EQ(faultArm(ctl, {c.kinds, 1, action}), 0);
            Probe p = probe(c.steps);
            EXPECT_EQ(p.status, 128 + SIGKILL) << p.out;
            EXPECT_EQ(at(c.file), action == FA_KILL_BEFORE ? c.before : c.after);
            FaultShot s = faultRead(ctl);
            EXPECT_TRUE(s.fired);
            EXPECT_EQ(s.pid, lastPid);
            EXPECT_EQ(s.total, 1);
        }
    }
}

TEST_F(FaultInjector, TheCountIsSharedWithAForkedAndExecutedChild) {
    std::vector<std::string> steps = {"open", "a", "write", "1", "close", "spawn", "open", "b", "write", "2", "close"};
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 0, FA_COUNT}), 0);
    Probe p = probe(steps);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(faultRead(ctl).total, 6);
    std::vector<std::string> log = lines(faultLog(ctl, 1, 6));
    ASSERT_EQ(log.size(), 6u);
    std::string parent = " pid " + std::to_string(lastPid) + " ";
    for (int i = 0; i < 6; i++) EXPECT_EQ(log[i].find(parent) != std::string::npos, i < 3) << log[i];

    // The fifth point is the child's write: it fails there, and nowhere else.
    fs::remove(dir + "/a");
    fs::remove(dir + "/b");
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 5, FA_FAIL, EIO}), 0);
    p = probe(steps);
    EXPECT_EQ(p.out, "open ok\nwrite ok\nclose ok\nopen ok\nwrite EIO\nclose ok\nspawn 0\n");
    FaultShot s = faultRead(ctl);
    EXPECT_TRUE(s.fired);
    EXPECT_EQ(s.count, 5);
    EXPECT_NE(s.pid, lastPid);
    EXPECT_EQ(s.what, "fd:3 " + dir + "/b");
    EXPECT_EQ(at("a"), "1");
    EXPECT_EQ(at("b"), "");
}

// A control file made again while a process of the run has it mapped (a
// tavod that runs from one run to the next) is the one that process counts
// in.
TEST_F(FaultInjector, AControlFileMadeAgainReachesTheProcessesThatMappedIt) {
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 0, FA_COUNT}), 0);
    Probe p = probe({"ready", "await", "go", "open", "a", "write", "x", "close"}, "", [&] {
        EXPECT_EQ(faultControlMake(ctl, getuid(), getgid()), 0);
        EXPECT_EQ(faultArm(ctl, {FK_WRITE, 1, FA_FAIL, EIO}), 0);
        put("go", "");
    });
    EXPECT_EQ(p.out, "ready ok\nawait ok\nopen ok\nwrite EIO\nclose ok\n");
    EXPECT_TRUE(faultRead(ctl).fired);
}

TEST_F(FaultInjector, AStdioStreamWritesAtItsFlushAndAFailingFlushLeavesACutFileAndEOF) {
    // 100000 bytes through a stream are one write point, at fclose.
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 0, FA_COUNT}), 0);
    Probe p = probe({"fopen", "e", "w", "fill", "100000", "fclose"});
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(kindsOf(faultLog(ctl, 1, 10)), (std::vector<std::string>{"open", "write", "close"}));

    struct Case {
        const char *name;
        std::vector<std::string> steps;
        std::string out;
        uintmax_t size;  // the file's size afterwards
    } cases[] = {
        {"fclose", {"fopen", "e", "w", "fill", "10000", "fclose"}, "fopen ok\nfill ok\nfclose ENOSPC\n", 5000},
        // Appended to a file of 100 bytes: the first half of what was buffered
        // is there; the stream goes on.
        {"fflush", {"fopen", "e", "a", "fill", "1000", "fflush", "fputs", "z", "fclose"},
         "fopen ok\nfill ok\nfflush ENOSPC\nfputs ok\nfclose ok\n", 601},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("e", std::string(100, 'o'));
        ASSERT_EQ(faultArm(ctl, {FK_WRITE, 1, FA_FAIL, ENOSPC}), 0);
        p = probe(c.steps);
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(fs::file_size(dir + "/e"), c.size);
        EXPECT_TRUE(faultRead(ctl).fired);
    }
}

TEST_F(FaultInjector, WritesToSocketsPipesAndDevicesNeverCount) {
    ASSERT_EQ(faultArm(ctl, {FK_WRITE | FK_CLOSE | FK_SYNC | FK_TRUNCATE, 1, FA_FAIL, EIO}), 0);
    Probe p = probe({"socket", "to a socket", "pipe", "to a pipe", "null", "to /dev/null"});
    EXPECT_EQ(p.out, "socket ok\npipe ok\nnull ok\n");
    EXPECT_FALSE(faultRead(ctl).fired);
    EXPECT_EQ(faultRead(ctl).total, 0);
}

TEST_F(FaultInjector, AProgramWithoutAValidControlFileRunsUntouched) {
    put("garbage", std::string(2 << 20, 'g'));
    put("short", "TAVAFLT1");
    struct Case {
        const char *name;
        std::string control;
    } cases[] = {{"missing", dir + "/none"}, {"garbage", dir + "/garbage"}, {"short", dir + "/short"},
                 {"disarmed", ctl}, {"directory", dir}};
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 1, FA_KILL_BEFORE}), 0);
    ASSERT_EQ(faultDisarm(ctl), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir + "/a");
        Probe p = probe({"open", "a", "write", "x", "close", "fopen", "e", "w", "fputs", "y", "fclose"}, c.control);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.out, "open ok\nwrite ok\nclose ok\nfopen ok\nfputs ok\nfclose ok\n");
        EXPECT_EQ(at("a"), "x");
        EXPECT_EQ(at("e"), "y");
    }
    EXPECT_EQ(faultRead(ctl).total, 0);
    EXPECT_EQ(fileText(dir + "/garbage"), std::string(2 << 20, 'g'));
}

TEST(FaultKinds, EveryKindHasItsName) {
    std::set<std::string> names;
    for (int kind = 1; kind < FK_ALL; kind <<= 1) names.insert(faultKindName(kind));
    EXPECT_EQ(names, (std::set<std::string>{"write", "sync", "rename", "link", "unlink", "open", "truncate", "close",
                                            "mkdir"}));
    EXPECT_STREQ(faultKindName(FK_ALL), "?");
}

// --- A real run -----------------------------------------------------------

// A family served by a tavod that runs with the library, and a scratch
// directory of the test's files.
class FaultRun : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        char pattern[] = "/tmp/faultrunXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ctl = family.scratch + "/fault.control";
        ASSERT_EQ(faultControlMake(ctl, family.uid, family.gid), 0);
        ASSERT_EQ(tavodStop(family), 0);
        TavodOptions options;
        options.env = faultEnvironment(ctl);
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(sh("Release -create r1 -component root -process none").status, 0);
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
        ShellFixture::TearDown();
    }
    Shell run(const std::string &line) { return sh("cd " + dir + " && " + line); }
    void put(const std::string &name, const std::string &text) { std::ofstream(dir + "/" + name) << text; }

    std::string dir, ctl;
};

// The programs that the points of a log came from.
std::set<std::string> programsOf(const std::string &log) {
    std::set<std::string> programs;
    for (const std::string &l : lines(log)) {
        std::istringstream words(l);
        std::string n, kind, pid, number, program;
        words >> n >> kind >> pid >> number >> program;
        programs.insert(program);
    }
    return programs;
}

// The number of the first point of program and kind in a log, 0 when none.
long long firstPoint(const std::string &log, const std::string &program, const std::string &kind) {
    for (const std::string &l : lines(log)) {
        std::istringstream words(l);
        long long n = 0;
        std::string k, pid, number, p;
        words >> n >> k >> pid >> number >> p;
        if (k == kind && p == program) return n;
    }
    return 0;
}

// tavod hands the library and its control file on to its worker and to the
// CSSC commands the worker runs: a creation, a check-out and a check-in
// count points of tavod, admin, get and delta, delta's replacement of the
// archive among them; and the same point of the next check-in, failed,
// fails that check-in inside delta and leaves the file checked out.
TEST_F(FaultRun, ThePointsOfACheckInIncludeThoseOfDelta) {
    put("a.c", "one\n");
    // Armed while the slot's worker waits for its client: a worker that
    // starts up opens the database, points that a run would not see again.
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 0, FA_COUNT}), 0);
    Shell s = run("File -create a.c -release r1 -component root");
    ASSERT_EQ(s.status, 0) << s.err;
    ASSERT_EQ(run("File -checkout a.c -release r1").status, 0);
    std::string log = faultLog(ctl, 1, 4096);
    std::set<std::string> programs = programsOf(log);
    for (const char *p : {"tavod", "admin", "get"}) EXPECT_TRUE(programs.count(p)) << p << "\n" << log;

    auto checkIn = [&](const std::string &text) {
        put("a.c", text);
        return run("File -checkin a.c -release r1 -remarks r");
    };
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultQuiet(ctl), 0) << "the check-out's worker still writes";
    ASSERT_EQ(faultArm(ctl, {FK_ALL, 0, FA_COUNT}), 0);
    s = checkIn("two\n");
    ASSERT_EQ(s.status, 0) << s.err;
    log = faultLog(ctl, 1, 4096);
    long long total = faultRead(ctl).total;
    EXPECT_GT(total, 0);
    EXPECT_LE(total, 4096) << "the whole check-in is in the log";
    long long rename = firstPoint(log, "delta", "rename");
    ASSERT_GT(rename, 0) << log;
    EXPECT_NE(log.find(" delta " + family.home + "/vc/"), std::string::npos) << log;
    EXPECT_GT(firstPoint(log, "delta", "write"), 0) << log;
    EXPECT_GT(firstPoint(log, "tavod", "write"), 0) << "the worker's own writes (its database)\n" << log;

    ASSERT_EQ(run("File -checkout a.c -release r1").status, 0);
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultQuiet(ctl), 0) << "the check-out's worker still writes";
    ASSERT_EQ(faultArm(ctl, {FK_ALL, rename, FA_FAIL, EIO}), 0);
    s = checkIn("three\n");
    FaultShot shot = faultRead(ctl);
    ASSERT_TRUE(shot.fired);
    EXPECT_EQ(shot.program, "delta");
    EXPECT_EQ(shot.kind, FK_RENAME);
    EXPECT_NE(shot.what.find(family.home + "/vc/"), std::string::npos) << shot.what;
    EXPECT_NE(s.status, 0) << s.out;
    ASSERT_EQ(faultDisarm(ctl), 0);
    s = run("File -checkin a.c -release r1 -remarks again");
    EXPECT_EQ(s.status, 0) << "the file stayed checked out: " << s.err;
}

}  // namespace

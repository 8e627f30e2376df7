// Locks and outputs of the version-control layer: a z. lock left by a dead
// command, the time limit of a command, two check-ins of one archive at once,
// the wait of the checksum's get, and the writers that must never change a
// file they did not make (a device, a link's target, an existing file).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>

#include <fstream>
#include <functional>

#include "needs.h"
#include "svlog.h"
#include "vcfixture.h"
#include "vcint.h"

using namespace vctest;

namespace {

// Seconds since an arbitrary start.
double now() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs body in a child process that is killed after limit seconds.  Returns
// the child's exit code, or -1 when it had to be killed (it hung).
int inChild(const std::function<int()> &body, int limit) {
    pid_t pid = fork();
    if (pid == 0) _exit(body() & 0xff);
    double end = now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The id of a process that has ended and been reaped.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A directory of stand-in commands: every word links to CSSC except the
// scripts given.
std::string standIns(const std::string &dir, const std::vector<std::pair<std::string, std::string>> &scripts) {
    mkdir(dir.c_str(), 0755);
    for (const char *word : {"get", "delta", "admin", "unget", "rmdel"}) {
        std::string target = std::string(kCssc) + "/" + word;
        if (symlink(target.c_str(), (dir + "/" + word).c_str()) != 0) ADD_FAILURE();
    }
    for (const auto &[word, text] : scripts) {
        unlink((dir + "/" + word).c_str());
        writeFile(dir + "/" + word, "#!/bin/sh\n" + text);
        chmod((dir + "/" + word).c_str(), 0755);
    }
    return dir;
}

}  // namespace

// --- A lock left by a dead command, and the time limit --------------------

class StaleLock : public VcHome {
  protected:
    std::string zFile;
    void SetUp() override {
        VcHome::SetUp();
        ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
        zFile = home + "/vc/0/0/0/0/z.42";
        unsetenv("TAVO_VCTIMEOUT");
    }
    void TearDown() override {
        unsetenv("TAVO_VCTIMEOUT");
        VcHome::TearDown();
    }
};

TEST_F(StaleLock, ALockOfADeadCommandIsRemovedBeforeTheNextCommand) {
    // As a command killed with its worker leaves it: its pid, no newline.
    writeFile(zFile, std::to_string(deadPid()));
    std::string sid;
    int rc = inChild([&] {
        std::string got = checkout(VC_TEXT, 42, "1.1", &sid);
        return got == "one\n" && sid == "1.2" ? 0 : 1;
    }, 30);
    EXPECT_EQ(rc, 0) << "the check-out must neither hang nor fail";
    EXPECT_FALSE(exists(zFile));
}

// A z. lock that no command of the server holds, whatever it says, never
// stops the archive: empty (a command killed as it began), a foreign text,
// the pid of a live process (a pid used again after a reboot).  The
// check-out goes through at once, well within the limit, and the lock goes.
TEST_F(StaleLock, ALockThatNoServerCommandHoldsIsRemovedWhateverItNames) {
    pid_t holder = fork();
    if (holder == 0) {
        pause();
        _exit(0);
    }
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {{"empty", ""}, {"foreign", "held by hand\n"}, {"live pid", std::to_string(holder)}};
    setenv("TAVO_VCTIMEOUT", "20", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(zFile, c.text);
        double start = now();
        std::string sid;
        int rc = inChild([&] {
            int r = 0;
            std::string got = checkout(VC_TEXT, 42, "1.1", &sid, &r);
            if (r != 0 || got != "one\n" || sid != "1.2") return 1;
            char scratch[MSG_BUFF_SIZE] = "";
            return vcUnGet(VC_TEXT, 42, "1.2", scratch) == 0 ? 0 : 2;
        }, 30);
        EXPECT_EQ(rc, 0) << "the check-out goes through";
        EXPECT_LT(now() - start, 10.0) << "no wait for the limit";
        EXPECT_FALSE(exists(zFile));
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

// A z. entry of any other kind that no command of the server holds is
// removed as well, and the check-out goes through at once: a directory
// with contents (a file, a directory, and links out of it), a symbolic link
// to a file or to a directory elsewhere, a fifo and a socket.  What a link
// points at stays as it was: nothing is followed.
TEST_F(StaleLock, ALockOfAnyKindIsRemovedWithoutFollowingALink) {
    std::string outside = path("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    writeFile(outside + "/precious", "keep me\n");
    std::string outsideDir = outside + "/dir";
    ASSERT_EQ(mkdir(outsideDir.c_str(), 0755), 0);
    writeFile(outsideDir + "/inner", "keep me too\n");
    auto directory = [&] {
        if (mkdir(zFile.c_str(), 0755) != 0 || mkdir((zFile + "/sub").c_str(), 0700) != 0) return false;
        writeFile(zFile + "/sub/file", "held\n");
        writeFile(zFile + "/42", "");
        return symlink((outside + "/precious").c_str(), (zFile + "/sub/link").c_str()) == 0 &&
               symlink(outsideDir.c_str(), (zFile + "/dirlink").c_str()) == 0;
    };
    auto socketAt = [&] {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", zFile.c_str());
        bool made = fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) == 0;
        if (fd >= 0) close(fd);
        return made;
    };
    struct Case {
        const char *name;
        std::function<bool()> make;
    } cases[] = {
        {"directory with contents", directory},
        {"link to a file", [&] { return symlink((outside + "/precious").c_str(), zFile.c_str()) == 0; }},
        {"link to a directory", [&] { return symlink(outsideDir.c_str(), zFile.c_str()) == 0; }},
        {"dangling link", [&] { return symlink(path("nowhere").c_str(), zFile.c_str()) == 0; }},
        {"fifo", [&] { return mkfifo(zFile.c_str(), 0644) == 0; }},
        {"socket", socketAt},
    };
    setenv("TAVO_VCTIMEOUT", "20", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make()) << strerror(errno);
        double start = now();
        int rc = inChild([&] {
            int r = 0;
            std::string sid;
            std::string got = checkout(VC_TEXT, 42, "1.1", &sid, &r);
            if (r != 0 || got != "one\n" || sid != "1.2") return 1;
            char scratch[MSG_BUFF_SIZE] = "";
            return vcUnGet(VC_TEXT, 42, "1.2", scratch) == 0 ? 0 : 2;
        }, 30);
        EXPECT_EQ(rc, 0) << "the check-out goes through";
        EXPECT_LT(now() - start, 10.0) << "no wait for the limit";
        struct stat st;
        EXPECT_NE(lstat(zFile.c_str(), &st), 0) << "the lock is gone";
        EXPECT_EQ(readFile(outside + "/precious"), "keep me\n");
        EXPECT_EQ(readFile(outsideDir + "/inner"), "keep me too\n");
        if (lstat(zFile.c_str(), &st) == 0) removeTree(zFile);
    }
}

// What stands where the lock files of an archive are expected (the
// directory's ".lock.", shared by every command in it, and the archive's
// own ".lock.42") never holds a command: a fifo, a directory or a link
// there, and the check-out goes through or is refused at once, the link's
// target unchanged.
TEST_F(StaleLock, ALockFileOfAnyKindNeverHoldsACommand) {
    const std::string dir = home + "/vc/0/0/0/0";
    const std::string outside = path("outside");
    writeFile(outside, "keep me\n");
    struct Case {
        const char *name;
        const char *file;
        int kind;  // 0 fifo, 1 directory, 2 link to a file outside
    } cases[] = {
        {"the directory's lock a fifo", ".lock.", 0},
        {"the directory's lock a directory", ".lock.", 1},
        {"the directory's lock a link", ".lock.", 2},
        {"the archive's lock a fifo", ".lock.42", 0},
        {"the archive's lock a directory", ".lock.42", 1},
        {"the archive's lock a link", ".lock.42", 2},
    };
    setenv("TAVO_VCTIMEOUT", "20", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string at = dir + "/" + c.file;
        removeTree(at);
        bool made = c.kind == 0   ? mkfifo(at.c_str(), 0644) == 0
                    : c.kind == 1 ? mkdir(at.c_str(), 0755) == 0
                                  : symlink(outside.c_str(), at.c_str()) == 0;
        ASSERT_TRUE(made) << strerror(errno);
        double start = now();
        int rc = inChild([&] {
            int r = 0;
            std::string sid;
            std::string got = checkout(VC_TEXT, 42, "1.1", &sid, &r);
            if (r != 0) return 3;  // refused
            if (got != "one\n") return 1;
            char scratch[MSG_BUFF_SIZE] = "";
            return vcUnGet(VC_TEXT, 42, sid.c_str(), scratch) == 0 ? 0 : 2;
        }, 30);
        EXPECT_TRUE(rc == 0 || rc == 3) << "the check-out goes through or is refused (" << rc << ")";
        EXPECT_LT(now() - start, 10.0) << "no wait";
        EXPECT_EQ(readFile(outside), "keep me\n");
        removeTree(at);
    }
}

// A z. entry that cannot be removed (here a directory that is a mount
// point) refuses the command at once: SCCS would wait for it the whole time
// limit, and the caller's database transaction with it.
TEST_F(StaleLock, ALockThatCannotBeRemovedRefusesTheCommandAtOnce) {
    setenv("TAVO_VCTIMEOUT", "20", 1);
    double start = now();
    int rc = inChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 5;
        if (mkdir(zFile.c_str(), 0755) != 0 || mount("tmpfs", zFile.c_str(), "tmpfs", 0, "size=64k") != 0) return 6;
        int r = 0;
        std::string sid;
        checkout(VC_TEXT, 42, "1.1", &sid, &r);
        return r != 0 ? 0 : 1;
    }, 30);
    EXPECT_EQ(rc, 0) << "refused (5, 6: the mount could not be made)";
    EXPECT_LT(now() - start, 10.0) << "no wait for the limit";
    rmdir(zFile.c_str());
}

// A command of the worker ends with the worker, even when the worker is
// killed outright while it waits: the command never changes the archive
// alone afterwards.
TEST_F(StaleLock, ACommandEndsWithItsWorkerKilledOutright) {
    std::string pidFile = path("cmd.pid");
    std::string go = path("go");
    // A get -e that gives its pid and holds until go appears, then runs.
    std::string bin = standIns(path("bin"), {{"get", "echo $$ > " + pidFile + ".new; mv " + pidFile + ".new " +
                                                         pidFile + "\nwhile [ ! -f " + go +
                                                         " ]; do sleep 0.05; done\nexec " + kCssc + "/get \"$@\"\n"}});
    setenv("TAVO_VCBIN", bin.c_str(), 1);
    pid_t worker = fork();
    if (worker == 0) {
        char sid[VC_SID_SIZE] = "";
        vcGetEdit(VC_TEXT, 42, "1.1", "/dev/null", sid, 1, msg);
        _exit(0);
    }
    pid_t command = 0;
    for (int i = 0; i < 400 && command == 0; i++) {
        std::ifstream in(pidFile);
        if (!(in >> command)) command = 0;
        usleep(10000);
    }
    ASSERT_GT(command, 0) << "the command never started";
    kill(worker, SIGKILL);
    waitpid(worker, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; i++) {
        gone = kill(command, 0) != 0 && errno == ESRCH;
        if (!gone) usleep(10000);
    }
    writeFile(go, "");
    usleep(300000);  // a command that outlived its worker runs now
    EXPECT_TRUE(gone) << "the command outlived its worker";
    if (!gone) kill(command, SIGKILL);
    EXPECT_FALSE(exists(home + "/vc/0/0/0/0/p.42")) << "the archive was changed after its worker died";
}

TEST_F(StaleLock, ACommandOverItsLimitIsKilledAndItsOwnLockRemoved) {
    // A get that takes the lock as CSSC does and then never ends.
    std::string bin = standIns(path("bin"), {{"get", "for a; do last=$a; done\n"
                                                     "d=$(dirname \"$last\"); b=$(basename \"$last\")\n"
                                                     "printf %s $$ > \"$d/z.${b#s.}\"\n"
                                                     "exec sleep 60\n"}});
    setenv("TAVO_VCBIN", bin.c_str(), 1);
    setenv("TAVO_VCTIMEOUT", "1", 1);
    char sid[VC_SID_SIZE] = "";
    double start = now();
    int rc = vcGetEdit(VC_TEXT, 42, "1.1", "/dev/null", sid, 1, msg);
    EXPECT_LT(now() - start, 10.0);
    EXPECT_EQ(rc, 613);
    EXPECT_TRUE(msgHas(1687, "get", archive(42).c_str(), "1"));
    EXPECT_TRUE(logged(1687, "get", archive(42).c_str(), "1"));
    EXPECT_FALSE(exists(zFile));
    EXPECT_EQ(*vcSession.gc_pid, 0);
}

TEST(VcTimeLimit, ReadsTheSettingAndFallsBackToTheDefault) {
    struct Case {
        const char *value;  // nullptr: unset
        int limit;
        bool logged;
    } cases[] = {
        {nullptr, VC_TIMEOUT_DEFAULT, false}, {"5", 5, false},   {" 30 ", 30, false},
        {"0", VC_TIMEOUT_DEFAULT, true},      {"-3", VC_TIMEOUT_DEFAULT, true},
        {"5s", VC_TIMEOUT_DEFAULT, true},     {"x", VC_TIMEOUT_DEFAULT, true},
    };
    for (const Case &c : cases) {
        if (c.value)
            setenv("TAVO_VCTIMEOUT", c.value, 1);
        else
            unsetenv("TAVO_VCTIMEOUT");
        clearErrors();
        EXPECT_EQ(vcTimeLimit(), c.limit) << (c.value ? c.value : "unset");
        EXPECT_EQ(!loggedErrors().empty(), c.logged) << (c.value ? c.value : "unset");
    }
    unsetenv("TAVO_VCTIMEOUT");
}

// --- The archive of a command and the names of its files ------------------

TEST(VcArchiveNaming, OneFunctionNamesACommandsArchiveAndItsFiles) {
    struct Case {
        std::vector<const char *> argv;
        const char *archive;  // nullptr: none
    } cases[] = {
        {{"delta", "-y", "-r1.2", "/h/vc/0/0/0/0/s.42"}, "/h/vc/0/0/0/0/s.42"},
        {{"get", "-p", "/h/vc/0/0/0/0/s.42", "-k"}, "/h/vc/0/0/0/0/s.42"},
        {{"put", "-t", "-q", "-r1.1", "/h/vc/0/0/0/0/s.42(upload)"}, "/h/vc/0/0/0/0/s.42"},
        {{"admin", "-z"}, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv = c.argv;
        argv.push_back(nullptr);
        char out[VC_PATH_SIZE];
        const char *got = vcCommandArchive(argv.data(), out);
        if (c.archive == nullptr)
            EXPECT_EQ(got, nullptr) << argv[0];
        else
            EXPECT_STREQ(got, c.archive) << argv[0];
    }
    VcArchiveNames n;
    ASSERT_EQ(vcArchiveNames("/h/vc/0/0/0/0/s.42", &n), 0);
    EXPECT_STREQ(n.lockFile, "/h/vc/0/0/0/0/p.42");
    EXPECT_STREQ(n.zLock, "/h/vc/0/0/0/0/z.42");
    EXPECT_STREQ(n.newFile, "/h/vc/0/0/0/0/x.42");
    EXPECT_FALSE(n.guardIsDir);
    ASSERT_EQ(vcArchiveNames("/h/vc/0/0/0/0/b.43/s.binary", &n), 0);
    EXPECT_STREQ(n.lockFile, "/h/vc/0/0/0/0/b.43/p.binary");
    EXPECT_STREQ(n.guard, "/h/vc/0/0/0/0/b.43") << "the binary directory's own lock";
    EXPECT_TRUE(n.guardIsDir);
    EXPECT_EQ(vcArchiveNames("/h/vc/0/0/0/0/p.42", &n), 1);
    EXPECT_STREQ(n.zLock, "");
}

TEST_F(VcHome, AKilledCommandsLockIsFoundWhereverItsArchiveStands) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
    // A command that takes the archive's lock as CSSC does and is killed;
    // its archive is not its last argument.
    std::string script = path("zlock");
    writeFile(script, "#!/bin/sh\nd=$(dirname \"$1\"); b=$(basename \"$1\")\n"
                      "printf %s $$ > \"$d/z.${b#s.}\"; kill -9 $$\n");
    chmod(script.c_str(), 0755);
    std::string a = archive(42);
    const char *const argv[] = {"zlock", a.c_str(), "-q", nullptr};
    char output[VC_TOOL_OUTPUT_SIZE] = "";
    EXPECT_EQ(vcRun(-1, script.c_str(), argv, output), 128 + SIGKILL);
    EXPECT_FALSE(exists(home + "/vc/0/0/0/0/z.42"));
}

// What CSSC leaves beside an archive when it dies or a removal of its own
// fails (q. the new lock file, d. delta's comparison copy, x. the new
// archive, z. its lock, an nfslck file through which it locks) goes before
// the next command on the archive, of a text archive and of the binary
// store's s.binary alike: a q. left would fail every later check-out and
// delta ("Can't create temporary file"), for good.  An nfslck file that a
// live process holds open (a command taking its lock right now) stays.
TEST_F(VcHome, WhatADeadCommandLeftBesideTheArchiveGoesBeforeTheNext) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
    ASSERT_EQ(create(VC_BINARY, 43, "first"), 0) << msg;
    struct Case {
        int type;
        long id;
        const char *stem;  // what follows the prefix
        std::string text;  // what the check-out gives
    } cases[] = {{VC_TEXT, 42, "42", "one\n"}, {VC_BINARY, 43, "binary", "first"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stem);
        std::string a = archive(c.id, c.type);
        std::string dir = c.type == VC_BINARY ? a : a.substr(0, a.rfind('/'));
        std::vector<std::string> left;
        for (const char *prefix : {"q.", "d.", "x.", "z."}) left.push_back(dir + "/" + prefix + c.stem);
        left.push_back(dir + "/nfslck0");
        left.push_back(dir + "/.tavo" + std::to_string(deadPid()) + ".aBc123");  // a killed worker's output
        for (const std::string &f : left) writeFile(f, "");
        std::string writing = dir + "/.tavo" + std::to_string(getpid()) + ".dEf456";  // a live one's
        writeFile(writing, "");
        std::string held = dir + "/nfslck7";
        writeFile(held, "");
        int holderPipe[2];
        ASSERT_EQ(pipe(holderPipe), 0);
        pid_t holder = fork();
        if (holder == 0) {
            int fd = open(held.c_str(), O_RDONLY);
            char go = fd >= 0 ? 1 : 0;
            if (write(holderPipe[1], &go, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        close(holderPipe[1]);
        char ready = 0;
        ASSERT_EQ(read(holderPipe[0], &ready, 1), 1);
        close(holderPipe[0]);
        ASSERT_EQ(ready, 1);

        std::string sid;
        int rc = inChild([&] {
            int r = 0;
            std::string got = checkout(c.type, c.id, "1.1", &sid, &r);
            if (r != 0 || got != c.text) return 1;
            char scratch[MSG_BUFF_SIZE] = "";
            return vcUnGet(c.type, c.id, sid.c_str(), scratch) == 0 ? 0 : 2;
        }, 30);
        EXPECT_EQ(rc, 0) << "the check-out and its undoing go through";
        for (const std::string &f : left) EXPECT_FALSE(exists(f)) << f;
        EXPECT_TRUE(exists(held)) << "an nfslck file held open is a live command's";
        EXPECT_TRUE(exists(writing)) << "the output file of a live worker";
        unlink(writing.c_str());
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        unlink(held.c_str());
    }
}

// A command that dies (or fails) after making its temporaries leaves none
// once vcRun returns: they go while the archive's lock is still held.
TEST_F(VcHome, ACommandKilledAfterMakingItsTemporariesLeavesNone) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
    struct Case {
        const char *name;
        const char *end;  // how the stand-in ends
        int rc;
    } cases[] = {{"killed", "kill -9 $$", 128 + SIGKILL}, {"failing", "exit 1", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = path(std::string("leaver-") + c.name);
        writeFile(script, std::string("#!/bin/sh\nfor a; do :; done; d=$(dirname \"$a\"); b=$(basename \"$a\"); n=${b#s.}\n"
                                      "printf %s $$ > \"$d/z.$n\"; : > \"$d/q.$n\"; : > \"$d/d.$n\"; "
                                      ": > \"$d/x.$n\"; : > \"$d/nfslck3\"\n") +
                              c.end + "\n");
        chmod(script.c_str(), 0755);
        std::string a = archive(42);
        const char *const argv[] = {"delta", "-yx", a.c_str(), nullptr};
        char output[VC_TOOL_OUTPUT_SIZE] = "";
        EXPECT_EQ(vcRun(-1, script.c_str(), argv, output), c.rc);
        for (const char *name : {"z.42", "q.42", "d.42", "x.42", "nfslck3"})
            EXPECT_FALSE(exists(home + "/vc/0/0/0/0/" + name)) << name;
        EXPECT_TRUE(exists(a)) << "the archive itself stays";
    }
}

// --- Two check-ins of one archive at once ----------------------------------

TEST_F(VcHome, AFailingCheckInNeverUndoesAnotherThatSucceededMeanwhile) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
    std::string sidA, sidB;
    checkout(VC_TEXT, 42, "1.1", &sidA);
    checkout(VC_TEXT, 42, "1.1", &sidB);  // joint edit: a branch delta
    ASSERT_EQ(sidA, "1.2");
    ASSERT_EQ(sidB, "1.1.1.1");
    std::string lockFile = home + "/vc/0/0/0/0/p.42";

    // B's delta runs slowly and fails: its restore comes after A's check-in
    // would have been done, were the two not kept apart.
    std::string mark = path("delta.started");
    std::string bin = standIns(path("bin"), {{"delta", "touch \"$MARK\"; sleep 2\n"
                                                       "echo 'delta: stand-in failure' >&2; exit 1\n"}});
    pid_t b = fork();
    if (b == 0) {
        setenv("TAVO_VCBIN", bin.c_str(), 1);
        setenv("MARK", mark.c_str(), 1);
        int rc = checkin(VC_TEXT, 42, sidB, "branch\n");
        _exit(rc == 1 && msgEndsWith(162) ? 0 : 1);
    }
    for (int i = 0; i < 500 && !exists(mark); i++) usleep(10000);
    ASSERT_TRUE(exists(mark)) << "B's delta never started";
    pid_t a = fork();
    if (a == 0) _exit(checkin(VC_TEXT, 42, sidA, "two\n") == 0 ? 0 : 1);
    int statusA = 0, statusB = 0;
    waitpid(a, &statusA, 0);
    waitpid(b, &statusB, 0);
    EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << "B fails and restores";
    EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << "A succeeds";
    int rc = 0;
    EXPECT_EQ(version(VC_TEXT, 42, "1.2", &rc), "two\n");
    EXPECT_EQ(rc, 0) << msg;
    std::string locks = readFile(lockFile);
    EXPECT_NE(locks.find("1.1 1.1.1.1"), std::string::npos) << locks;
    EXPECT_EQ(locks.find("1.1 1.2"), std::string::npos) << "A's lock was used: " << locks;
}

// --- The wait of the checksum's get ----------------------------------------

TEST_F(VcHome, AChecksumCountsOnlyWhenItsGetIsKnownToHaveSucceeded) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
    std::string bin = standIns(path("bin"), {{"get", "echo text; kill -9 $$\n"}});
    struct Case {
        const char *what;
        bool ignoreChld;
        const char *vcbin;
        const char *sid;
    } cases[] = {
        {"a get that fails", false, kCssc, "1.9"},
        {"a get that fails, SIGCHLD ignored", true, kCssc, "1.9"},
        {"a good get, SIGCHLD ignored (its end is unknown)", true, kCssc, "1.1"},
        {"a killed get", false, bin.c_str(), "1.1"},
    };
    for (const Case &c : cases) {
        setenv("TAVO_VCBIN", c.vcbin, 1);
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        if (c.ignoreChld) sigaction(SIGCHLD, &ignore, &old);
        char sum[CHECKSUM_SIZE] = "";
        int rc = getSCCSCheckSum(archive(42).c_str(), c.sid, sum);
        if (c.ignoreChld) sigaction(SIGCHLD, &old, nullptr);
        EXPECT_EQ(rc, 1) << c.what;
    }
    setenv("TAVO_VCBIN", kCssc, 1);
    char sum[CHECKSUM_SIZE] = "", want[CHECKSUM_SIZE] = "";
    writeFile(path("one"), "one\n");
    ASSERT_EQ(getCheckSum(path("one").c_str(), want), 0);
    EXPECT_EQ(getSCCSCheckSum(archive(42).c_str(), "1.1", sum), 0);
    EXPECT_STREQ(sum, want);
}

// --- Writers never change a file they did not make -------------------------

namespace {

// What a test compares of a file before and after a writer ran.
struct Seen {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    dev_t rdev = 0;
    std::string contents;  // regular files only
    bool operator==(const Seen &o) const {
        return present == o.present && dev == o.dev && ino == o.ino && mode == o.mode && uid == o.uid &&
               gid == o.gid && rdev == o.rdev && contents == o.contents;
    }
};

Seen look(const std::string &path) {
    Seen s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return s;
    s.present = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.mode = st.st_mode;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
    s.rdev = st.st_rdev;
    if (S_ISREG(st.st_mode)) s.contents = readFile(path);
    return s;
}

}  // namespace

class Writers : public VcHome {
  protected:
    std::string outs;
    void SetUp() override {
        VcHome::SetUp();
        if (getuid() != 0) TEST_CANNOT_RUN("the owners and devices need root");
        outs = path("outs");
        mkdir(outs.c_str(), 0755);
    }

    // The three outputs a writer is given in turn: a character device like
    // the machine's null device, an existing file of another mode and owner,
    // and a symbolic link to such a file.  keep names what must stay as it
    // is: the device and the link themselves, the link's target, and the
    // existing file's own inode (a second name of it, as a writer may put a
    // new file in its place).
    struct Output {
        std::string path;
        std::vector<std::string> keep;
    };
    std::vector<Output> outputs(const std::string &tag) {
        std::string dir = outs + "/" + tag;
        mkdir(dir.c_str(), 0755);
        std::vector<Output> list;
        std::string dev = dir + "/null";
        if (mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            chmod(dev.c_str(), 0666);
            list.push_back({dev, {dev}});
        } else {
            ADD_FAILURE() << "mknod: " << strerror(errno);
        }
        std::string other = dir + "/other";
        writeFile(other, "someone else's\n");
        chmod(other.c_str(), 0440);
        (void)!chown(other.c_str(), 1, 1);
        link(other.c_str(), (dir + "/other.keep").c_str());
        list.push_back({other, {dir + "/other.keep"}});
        std::string target = dir + "/target";
        writeFile(target, "the link's target\n");
        chmod(target.c_str(), 0600);
        (void)!chown(target.c_str(), 2, 2);
        std::string lnk = dir + "/link";
        (void)!symlink(target.c_str(), lnk.c_str());
        list.push_back({lnk, {lnk, target}});
        return list;
    }

    // Runs writer on each output and checks that what it must keep is kept.
    void check(const std::string &tag, const std::function<void(const std::string &)> &writer) {
        for (const Output &o : outputs(tag)) {
            std::vector<Seen> before;
            for (const auto &k : o.keep) before.push_back(look(k));
            writer(o.path);
            for (size_t i = 0; i < o.keep.size(); i++)
                EXPECT_TRUE(look(o.keep[i]) == before[i]) << tag << " changed " << o.keep[i];
            msg[0] = '\0';
        }
    }
};

TEST_F(Writers, NoWriterChangesAFileItDidNotMake) {
    ASSERT_EQ(create(VC_TEXT, 42, "text %W%\n"), 0) << msg;
    ASSERT_EQ(create(VC_BINARY, 43, randomBytes(5000, 1)), 0) << msg;
    std::string sid;
    checkout(VC_BINARY, 43, "1.1", &sid);
    ASSERT_EQ(checkin(VC_BINARY, 43, sid, randomBytes(5000, 1).replace(100, 10, "0123456789")), 0) << msg;
    std::string from = path("from");
    writeFile(from, "copied\n");
    std::string newer = path("newer"), older = path("older"), delta = path("delta");
    writeFile(newer, randomBytes(3000, 2));
    writeFile(older, randomBytes(3000, 2).replace(10, 4, "abcd"));
    ASSERT_EQ(bindiff(newer.c_str(), older.c_str(), delta.c_str(), msg), 0) << msg;

    char newSid[VC_SID_SIZE];
    auto unlock = [&](int type, long id) {
        if (newSid[0]) vcUnGet(type, id, newSid, msg);
        newSid[0] = '\0';
    };
    check("vcCopy", [&](const std::string &out) { vcCopy(from.c_str(), out.c_str()); });
    check("vcCpFile", [&](const std::string &out) { vcCpFile(from.c_str(), out.c_str()); });
    check("extract", [&](const std::string &out) { vcGet(VC_TEXT, 42, "1.1", 1, "", out.c_str(), "", "", msg); });
    check("extractKw", [&](const std::string &out) {
        vcGet(VC_TEXT, 42, "1.1", 0, "id", out.c_str(), "", "", msg);
    });
    check("checkout", [&](const std::string &out) {
        newSid[0] = '\0';
        vcGetEdit(VC_TEXT, 42, "1.1", out.c_str(), newSid, 0, msg);
        unlock(VC_TEXT, 42);
    });
    check("binaryGet", [&](const std::string &out) {
        vcGet(VC_BINARY, 43, "1.1", 1, "", out.c_str(), "", "", msg);
    });
    check("binaryCheckout", [&](const std::string &out) {
        newSid[0] = '\0';
        vcGetEdit(VC_BINARY, 43, "1.2", out.c_str(), newSid, 0, msg);
        unlock(VC_BINARY, 43);
    });
    check("replaceWString", [&](const std::string &out) {
        replaceWString(archive(42).c_str(), out.c_str(), "id", msg);
    });
    check("bindiff", [&](const std::string &out) { bindiff(newer.c_str(), older.c_str(), out.c_str(), msg); });
    check("binmerge", [&](const std::string &out) { binmerge(newer.c_str(), out.c_str(), delta.c_str()); });
    check("auditOpen", [&](const std::string &out) {
        FILE *fp = nullptr;
        int fd = -1;
        if (auditOpen(out.c_str(), &fp, &fd) == 0 && fp) fclose(fp);
    });
    // A regular output is still written: the writers put a new file there.
    std::string fresh = outs + "/vcCopy/other";
    EXPECT_EQ(readFile(fresh), "copied\n");
    EXPECT_EQ(modeOf(fresh), 0644u);
    EXPECT_EQ(readFile(outs + "/extract/other"), "text %W%\n");
}

TEST_F(Writers, ALockOnlyCheckOutWritesNowhere) {
    ASSERT_EQ(create(VC_TEXT, 42, "one\n"), 0) << msg;
    ASSERT_EQ(create(VC_BINARY, 43, randomBytes(100, 1)), 0) << msg;
    // The machine's null device is replaced, in a private mount namespace
    // only, by a device of this test whose mode shows any change.
    std::string dev = path("null");
    ASSERT_EQ(mknod(dev.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0) << strerror(errno);
    Seen before = look(dev);
    std::string out = path("lock.out");
    int rc = inChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dev.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) != 0)
            return 77;
        char sid[VC_SID_SIZE] = "";
        int r = vcGetEdit(VC_TEXT, 42, "1.1", "/dev/null", sid, 1, msg);
        char sid2[VC_SID_SIZE] = "";
        int r2 = vcGetEdit(VC_BINARY, 43, "1.1", "/dev/null", sid2, 1, msg);
        writeFile(out, std::string(sid) + " " + sid2 + "\n" + msg);
        return r == 0 && r2 == 0 ? 0 : 1;
    }, 30);
    if (rc == 77) TEST_CANNOT_RUN("no private mount namespace");
    EXPECT_EQ(rc, 0) << readFile(out);
    EXPECT_EQ(readFile(out).substr(0, 8), "1.2 1.2\n");
    EXPECT_TRUE(look(dev) == before);
    EXPECT_TRUE(exists(home + "/vc/0/0/0/0/p.42"));
}

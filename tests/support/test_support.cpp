// test_support.cpp - tests of the test support itself: the checked signal
// sending, the check of /dev/null, what a test does when the machine lacks
// what it needs, and where the family fixture's programs lie.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "accounts.h"
#include "family.h"
#include "listing.h"
#include "needs.h"
#include "sandbox.h"
#include "sendsignal.h"

namespace {

volatile sig_atomic_t received;

void countSignal(int) { received = received + 1; }

// A child of the test that waits in its own process group until a signal
// ends it.  Returns its pid.
pid_t sleeper() {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (;;) pause();
    }
    setpgid(pid, pid);
    return pid;
}

// Waits for child pid; returns the signal that ended it, 0 when it exited
// with status 0, 1000 + its status for any other exit, -1 when it is no
// child.
int endedBy(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return WEXITSTATUS(status) == 0 ? 0 : 1000 + WEXITSTATUS(status);
}

TEST(SendSignal, NoPidAtOrBelowOneIsEverSignalled) {
    // kill(0, ...) would reach this process and its group (ctest's run);
    // kill(-1, ...) every process there is.
    struct sigaction count = {}, old;
    count.sa_handler = countSignal;
    sigaction(SIGUSR1, &count, &old);
    received = 0;
    for (pid_t pid : {0, 1, -1, -getpgrp()}) {
        SCOPED_TRACE(pid);
        errno = 0;
        EXPECT_EQ(signalOwned(pid, geteuid(), SIGUSR1), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(signalGroupOwned(pid, geteuid(), SIGUSR1), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(received, 0);
    sigaction(SIGUSR1, &old, nullptr);
}

TEST(SendSignal, OnlyAProcessOfTheExpectedOwnerIsSignalled) {
    pid_t child = sleeper();
    errno = 0;
    EXPECT_EQ(signalOwned(child, geteuid() + 4711, SIGTERM), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(signalGroupOwned(child, geteuid() + 4711, SIGTERM), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(kill(child, 0), 0) << "still running";
    EXPECT_EQ(signalOwned(child, geteuid(), SIGTERM), 0);
    EXPECT_EQ(endedBy(child), SIGTERM);
    errno = 0;
    EXPECT_EQ(signalOwned(child, geteuid(), SIGTERM), -1) << "gone";
    EXPECT_EQ(errno, ESRCH);
}

TEST(SendSignal, AGroupIsSignalledWhenAllItsMembersAreTheOwnersEvenWithoutItsLeader) {
    // The member stays below the test, as a family's detached processes do
    // below the family fixture.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t leader = fork();
    if (leader == 0) {
        setpgid(0, 0);
        if (fork() == 0) {
            close(ready[0]);
            for (;;) pause();  // the member, left in the leader's group
        }
        _exit(0);
    }
    close(ready[1]);
    EXPECT_EQ(endedBy(leader), 0);
    // The member holds the pipe's write end until it ends.
    EXPECT_EQ(signalGroupOwned(leader, geteuid() + 4711, SIGTERM), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(signalGroupOwned(leader, geteuid(), SIGTERM), 0);
    char c;
    EXPECT_EQ(read(ready[0], &c, 1), 0) << "the member ended";
    close(ready[0]);
}

TEST(SendSignal, AProcessTheCallerDidNotStartIsNeverSignalled) {
    // The caller's sibling: of the same owner, but not the caller's.
    pid_t sibling = sleeper();
    pid_t caller = fork();
    if (caller == 0) {
        errno = 0;
        bool refused = signalOwned(sibling, geteuid(), SIGTERM) == -1 && errno == EPERM;
        refused = refused && signalGroupOwned(sibling, geteuid(), SIGTERM) == -1 && errno == EPERM;
        _exit(refused ? 0 : 1);
    }
    EXPECT_EQ(endedBy(caller), 0) << "the caller could signal its sibling or its group";
    int status;
    EXPECT_EQ(waitpid(sibling, &status, WNOHANG), 0) << "the sibling still runs";
    EXPECT_EQ(signalOwned(sibling, geteuid(), SIGTERM), 0);
    EXPECT_EQ(endedBy(sibling), SIGTERM);
}

TEST(FamilyCleanUp, NothingOfTheAccountThatTheTestDidNotStartIsEnded) {
    // Another family on the machine (a container with account files of its
    // own) may run as the uid that useradd gave the test's family: a
    // process of that uid that the cleaning process did not start must
    // survive its stop and its removal of the family.
    TestFamily f;
    std::string why;
    if (familyMake(&f, &why) != 0) TEST_CANNOT_RUN(why);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    if (other == 0) {
        close(ready[0]);
        setpgid(0, 0);
        if (setgroups(1, &f.gid) != 0 || setgid(f.gid) != 0 || setuid(f.uid) != 0) _exit(99);
        close(ready[1]);
        for (;;) pause();
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 0);
    close(ready[0]);
    // Each guard on its own: the cleaner neither counts the other process
    // as the family's nor may it signal it.
    pid_t cleaner = fork();
    if (cleaner == 0) {
        if (!familyProcesses(f).empty()) _exit(1);
        errno = 0;
        if (signalOwned(other, f.uid, SIGKILL) != -1 || errno != EPERM) _exit(2);
        if (signalGroupOwned(other, f.uid, SIGKILL) != -1 || errno != EPERM) _exit(3);
        if (tavodStop(f, 500) != 0) _exit(4);
        familyRemove(&f);
        _exit(0);
    }
    int ended = endedBy(cleaner);
    EXPECT_NE(ended, 1001) << "the cleaner saw the other process as the family's";
    EXPECT_NE(ended, 1002) << "the cleaner could signal the other process";
    EXPECT_EQ(ended, 0);
    int status;
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the other process was ended";
    ASSERT_EQ(signalOwned(other, f.uid, SIGKILL), 0);
    EXPECT_EQ(endedBy(other), SIGKILL);
    f.name.clear();  // the cleaner removed it
}

// The lines of an account file that hold the machine's own accounts and
// groups (id field below 1000, or, for the shadow file, a name that the
// password file gives such an id), sorted; *malformed counts the lines
// without fields fields and *twice the names that stand on two lines.
std::vector<std::string> accountLines(const std::string &path, size_t fields, const std::set<std::string> &systemNames,
                                      int *malformed, int *twice) {
    std::ifstream in(path);
    std::vector<std::string> kept;
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (static_cast<size_t>(std::count(line.begin(), line.end(), ':')) + 1 != fields) {
            ++*malformed;
            continue;
        }
        std::string name = line.substr(0, line.find(':'));
        if (!names.insert(name).second) ++*twice;
        bool system = fields == 9 ? systemNames.count(name) != 0 : [&] {
            size_t a = line.find(':'), b = line.find(':', a + 1), c = line.find(':', b + 1);
            return atol(line.substr(b + 1, c - b - 1).c_str()) < 1000;
        }();
        if (system) kept.push_back(line);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The names of the password file's accounts with a uid below 1000.
std::set<std::string> systemAccounts() {
    std::set<std::string> names;
    setpwent();
    while (struct passwd *pw = getpwent())
        if (pw->pw_uid < 1000) names.insert(pw->pw_name);
    endpwent();
    return names;
}

TEST(FamilyAccounts, NoLockOfTheFixtureIsHeldWhileMkfamilyAndRmfamilyRun) {
    // mkfamily builds a database and a home and rmfamily removes them: under
    // load that takes long, and a lock held around them keeps every other
    // test of the machine waiting.  A stand-in install tree runs the real
    // scripts only when the test process (their parent) holds no lock of
    // the fixture's lock file (the kernel's table of locks; other tests'
    // sweeps may hold it for a moment).
    std::string why;
    if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
    std::string home = sandboxDir() + "/lockprobe";
    ASSERT_TRUE(std::filesystem::create_directories(home + "/install"));
    std::filesystem::create_directories(home + "/bin");
    for (const char *script : {"mkfamily", "rmfamily"}) {
        std::ofstream(home + "/install/" + script)
            << "#!/bin/sh\nino=$(stat -c %i /run/tavo-test-accounts.lock 2>/dev/null) &&\n"
               "awk -v pid=$PPID -v ino=\":$ino\" '$2 == \"FLOCK\" && $5 == pid && substr($6, length($6) - "
               "length(ino) + 1) == ino { held = 1 } END { exit !held }' /proc/locks && { echo held; exit 97; }\nexec "
            << TAVO_INSTALL_DIR << "/" << script << " \"$@\"\n";
        chmod((home + "/install/" + script).c_str(), 0755);
    }
    std::ofstream(home + "/bin/sclean") << "#!/bin/sh\nexit 0\n";
    chmod((home + "/bin/sclean").c_str(), 0755);
    TestFamily f;
    FamilyOptions options;
    options.tavoHome = home;
    int made = familyMake(&f, &why, options);
    EXPECT_EQ(made, 0) << why;
    std::string name = f.name;
    if (made == 0) familyRemove(&f);
    EXPECT_EQ(getpwnam(name.c_str()), nullptr) << "rmfamily did not run";
    std::filesystem::remove_all(home);
}

TEST(FamilyAccounts, ManyProcessesMakeAndRemoveAccountsAtOnceAndLeaveTheAccountFilesWhole) {
    // A test process killed with its family made leaves a stale account;
    // then many processes make and remove families at once.  Every one of
    // them gets an account of its own, the stale one is swept, and the
    // account files keep every line of the machine's accounts, well formed.
    std::string why;
    if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
    std::set<std::string> system = systemAccounts();
    int malformed = 0, twice = 0;
    std::vector<std::string> passwdBefore = accountLines("/etc/passwd", 7, system, &malformed, &twice);
    std::vector<std::string> groupBefore = accountLines("/etc/group", 4, system, &malformed, &twice);
    std::vector<std::string> shadowBefore = accountLines("/etc/shadow", 9, system, &malformed, &twice);
    ASSERT_EQ(malformed + twice, 0) << "the account files were not whole before the test";

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t killed = fork();
    if (killed == 0) {
        close(ready[0]);
        TestFamily f;
        std::string childWhy;
        if (familyMake(&f, &childWhy) != 0) _exit(1);
        // A family a test names itself (as the archive sweep names the
        // family it restores into) is swept as well.
        TestFamily named;
        FamilyOptions options;
        options.name = f.name.substr(0, f.name.size() - 1) + "rb";
        if (familyMake(&named, &childWhy, options) != 0) _exit(1);
        if (write(ready[1], f.name.c_str(), f.name.size()) < 0) _exit(1);
        close(ready[1]);
        for (;;) pause();
    }
    close(ready[1]);
    char stale[64] = {0};
    ssize_t n = read(ready[0], stale, sizeof stale - 1);
    close(ready[0]);
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_GT(n, 0) << "the first process made no family";
    ASSERT_NE(getpwnam(stale), nullptr);

    // In the first round every process holds its account until all have
    // made theirs: a sweep or a make that took another's account shows then.
    constexpr int kProcesses = 12, kRounds = 2;
    int made[2], go[2];
    ASSERT_EQ(pipe(made), 0);
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            close(made[0]);
            close(go[1]);
            for (int round = 0; round < kRounds; round++) {
                TestFamily f;
                std::string childWhy;
                int rc = familyMake(&f, &childWhy);
                if (round == 0) {
                    char c = 'm', ignored;
                    (void)!write(made[1], &c, 1);
                    close(made[1]);
                    (void)!read(go[0], &ignored, 1);
                    close(go[0]);
                }
                if (rc != 0) {
                    fprintf(stderr, "familyMake: %s\n", childWhy.c_str());
                    _exit(1);
                }
                struct passwd *pw = getpwnam(f.name.c_str());
                if (pw == nullptr || pw->pw_uid != f.uid || f.home != pw->pw_dir) _exit(2);
                std::string name = f.name;
                familyRemove(&f);
                if (getpwnam(name.c_str()) != nullptr) _exit(3);
            }
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    close(made[1]);
    close(go[0]);
    char c;
    for (int i = 0; i < kProcesses && read(made[0], &c, 1) == 1; i++) {
    }
    close(made[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << pid << ": status " << status;
        for (char letter = 'a'; letter < 'a' + kRounds; letter++) {
            std::string name = "tvf" + std::to_string(pid) + letter;
            EXPECT_EQ(getpwnam(name.c_str()), nullptr) << name << " is left";
        }
    }
    EXPECT_EQ(getpwnam(stale), nullptr) << "the stale account " << stale << " was not swept";
    std::string staleNamed = std::string(stale, strlen(stale) - 1) + "rb";
    EXPECT_EQ(getpwnam(staleNamed.c_str()), nullptr) << "the stale account " << staleNamed << " was not swept";
    EXPECT_EQ(accountLines("/etc/passwd", 7, system, &malformed, &twice), passwdBefore);
    EXPECT_EQ(accountLines("/etc/group", 4, system, &malformed, &twice), groupBefore);
    EXPECT_EQ(accountLines("/etc/shadow", 9, system, &malformed, &twice), shadowBefore);
    EXPECT_EQ(malformed, 0);
    EXPECT_EQ(twice, 0);
}

// The processes that run as uid with LOGNAME=name in their environment
// (the environment the family fixture gives every program of a family).
static std::vector<pid_t> accountProcesses(uid_t uid, const std::string &name) {
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st;
        if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
        std::ifstream in(entry.path() / "environ");
        std::string var;
        while (std::getline(in, var, '\0')) {
            if (var == "LOGNAME=" + name) found.push_back(static_cast<pid_t>(atol(pid.c_str())));
        }
    }
    return found;
}

TEST(FamilyAccounts, TheSweepEndsWhatAKilledTestLeftRunningAsItsAccount) {
    // A test killed while its tavod runs: the daemon and its slots lose
    // their parent and run on, and a worker's directory stays in /var/tmp.
    // The sweep that removes the stale account ends them and removes it
    // too, else they would run as, or belong to, the next account given the
    // uid.
    std::string why;
    if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t killed = fork();
    if (killed == 0) {
        close(ready[0]);
        TestFamily f;
        std::string childWhy;
        TavodStart run;
        if (familyMake(&f, &childWhy) != 0 || tavodStart(f, {f.name, "2"}, &run) != 0 ||
            tavodWaitReady(f, 2, 60000) != 0)
            _exit(1);
        // What a worker killed outright leaves: a transfer directory.
        std::string left = "/var/tmp/tavo" + f.name + ".left";
        if (mkdir(left.c_str(), 0700) != 0 || chown(left.c_str(), f.uid, f.gid) != 0) _exit(1);
        std::string made = f.name + " " + std::to_string(f.uid);
        if (write(ready[1], made.c_str(), made.size()) < 0) _exit(1);
        close(ready[1]);
        for (;;) pause();
    }
    close(ready[1]);
    char made[64] = {0};
    ssize_t n = read(ready[0], made, sizeof made - 1);
    close(ready[0]);
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_GT(n, 0) << "the killed process made no family with a running tavod";
    std::string stale(made, strchr(made, ' '));
    uid_t uid = static_cast<uid_t>(atol(strchr(made, ' ') + 1));
    EXPECT_FALSE(accountProcesses(uid, stale).empty()) << "no process of " << stale << " outlived its test";

    TestFamily next;
    ASSERT_EQ(familyMake(&next, &why), 0) << why;  // sweeps the stale account
    familyRemove(&next);
    EXPECT_EQ(getpwnam(stale.c_str()), nullptr) << "the stale account " << stale << " was not swept";
    bool ended = waitFor(20000, [&] { return accountProcesses(uid, stale).empty(); });
    EXPECT_TRUE(ended) << accountProcesses(uid, stale).size() << " processes of " << stale << " still run";
    std::string left = "/var/tmp/tavo" + stale + ".left";
    EXPECT_FALSE(std::filesystem::exists(left)) << left << " of the stale account is left";
    // This test's own leftovers when the sweep did not end them.
    for (pid_t pid : accountProcesses(uid, stale)) kill(pid, SIGKILL);
    std::filesystem::remove_all(left);
}

TEST(DevNull, TheMachinesIsTheNullDevice) {
    std::string why;
    EXPECT_EQ(devNullCheck(&why), 0) << why;
}

TEST(DevNull, AnythingElseInItsPlaceIsNamed) {
    if (geteuid() != 0) TEST_CANNOT_RUN("needs root for a private mount namespace");
    // In a child's own mount namespace, a file of the wrong kind is bound
    // over /dev/null; the machine's stays as it is.
    struct Case {
        bool device;
        mode_t mode;
        const char *said;
    } cases[] = {{false, 0666, "regular file"}, {true, 0600, "mode 0600"}, {true, 0660, "mode 0660"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        char file[] = "/tmp/devnullXXXXXX";
        int fd = mkstemp(file);
        ASSERT_GE(fd, 0);
        close(fd);
        if (c.device) {
            unlink(file);
            ASSERT_EQ(mknod(file, S_IFCHR | c.mode, makedev(1, 3)), 0);
        }
        ASSERT_EQ(chmod(file, c.mode), 0);
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipefd[0]);
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(file, "/dev/null", nullptr, MS_BIND, nullptr) != 0)
                _exit(2);
            std::string why;
            int rc = devNullCheck(&why);
            (void)!write(pipefd[1], why.data(), why.size());
            _exit(rc == 0 ? 0 : 1);
        }
        close(pipefd[1]);
        std::string said;
        char buf[512];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
        close(pipefd[0]);
        int status;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        unlink(file);
        if (WEXITSTATUS(status) == 2) TEST_CANNOT_RUN("no private mount namespace");
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the check took a file for /dev/null";
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    std::string why;
    EXPECT_EQ(devNullCheck(&why), 0) << why;
}

// Makes the files of names (a name with a slash lies in a directory, made
// as needed) below dir in that order, each holding its own name.
void makeFiles(const std::string &dir, const std::vector<std::string> &names) {
    for (const std::string &n : names) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + n).parent_path());
        std::ofstream(dir + "/" + n) << n;
    }
}

TEST(Listing, TheSameFilesListAlikeWhateverOrderTheyWereMadeIn) {
    // On tmpfs a directory lists its newest entry first: trees made in
    // opposite orders there list apart unless the listing sorts.
    std::string base = "/dev/shm/listingXXXXXX";
    if (!mkdtemp(base.data())) TEST_CANNOT_RUN("no /dev/shm");
    const std::vector<std::string> order = {"b", "a", "d/z", "d/.lock.y", "d/e/x", "c"};
    makeFiles(base + "/one", order);
    makeFiles(base + "/two", std::vector<std::string>(order.rbegin(), order.rend()));
    std::string one = listing::tree(base + "/one"), two = listing::tree(base + "/two");
    EXPECT_EQ(one.substr(0, one.find('\n')), base + "/one/a");
    std::string twoAsOne = two;  // the same content under the other name
    for (size_t at; (at = twoAsOne.find(base + "/two/")) != std::string::npos;)
        twoAsOne.replace(at, base.size() + 5, base + "/one/");
    EXPECT_EQ(twoAsOne, one);
    EXPECT_EQ(listing::names(base + "/two/d"), (std::vector<std::string>{".lock.y", "e", "z"}));
    auto noLocks = [](const std::string &rel) { return rel.find("/.lock.") == std::string::npos; };
    std::map<std::string, std::string> kept = listing::files(base + "/two", noLocks);
    std::vector<std::string> paths;
    for (const auto &[path, bytes] : kept) {
        paths.push_back(path);
        EXPECT_EQ(bytes, path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "b", "c", "d/e/x", "d/z"}));
    EXPECT_TRUE(listing::names(base + "/missing").empty());
    EXPECT_EQ(listing::tree(base + "/missing"), "");
    std::filesystem::remove_all(base);
}

// Ends the calling function as a test that cannot run.
void cannotRun() { TEST_CANNOT_RUN("no sandbox here"); }

TEST(Needs, ATestThatCannotRunFailsUnlessTheRunAllowsSkipping) {
    const char *saved = getenv("TAVO_TEST_ALLOW_SKIP");
    std::string keep = saved ? saved : "";
    struct Case {
        const char *value;  // nullptr: unset
        testing::TestPartResult::Type result;
    } cases[] = {{nullptr, testing::TestPartResult::kFatalFailure},
                 {"0", testing::TestPartResult::kFatalFailure},
                 {"yes", testing::TestPartResult::kFatalFailure},
                 {"1", testing::TestPartResult::kSkip}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) setenv("TAVO_TEST_ALLOW_SKIP", c.value, 1);
        else unsetenv("TAVO_TEST_ALLOW_SKIP");
        testing::TestPartResultArray results;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            cannotRun();
        }
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.result);
        std::string said = results.GetTestPartResult(0).message();
        EXPECT_NE(said.find("no sandbox here"), std::string::npos) << said;
        if (c.result == testing::TestPartResult::kFatalFailure) {
            EXPECT_NE(said.find("TAVO_TEST_ALLOW_SKIP=1"), std::string::npos) << said;
        }
    }
    if (saved) setenv("TAVO_TEST_ALLOW_SKIP", keep.c_str(), 1);
    else unsetenv("TAVO_TEST_ALLOW_SKIP");
}

TEST(ProgramsOfAnotherAccount, ACopyLiesWhereEveryAccountRunsIt) {
    struct passwd *pw = getpwnam("nobody");
    if (geteuid() != 0 || pw == nullptr) TEST_CANNOT_RUN("needs root and the account nobody");
    std::string copy = reachableCopy("/bin/true");
    ASSERT_FALSE(copy.empty());
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(99);
        execl(copy.c_str(), copy.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    removeCopy(copy);
    EXPECT_NE(access(copy.substr(0, copy.rfind('/')).c_str(), F_OK), 0) << "the directory went with the copy";
}

TEST(ProgramsOfAnotherAccount, TheFamilyRunsTheBuildsProgramsFromTheSandbox) {
    // The build may lie below a directory closed to other accounts (root's
    // 0700 home): the family's programs must not depend on where it lies.
    TestFamily f;
    std::string why;
    if (familyMake(&f, &why) != 0) TEST_CANNOT_RUN(why);
    for (const std::string &program : {f.tavod, f.testBin + "/tavod-test"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(program.rfind(sandboxDir() + "/", 0), 0u) << "in the sandbox";
        EXPECT_EQ(familyRun(f, {"/usr/bin/test", "-x", program}), 0) << "the family can run it";
    }
    familyRemove(&f);
}

}  // namespace


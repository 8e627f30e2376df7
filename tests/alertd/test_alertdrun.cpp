// The alertd program as a family runs it: it detaches, mails what the queue
// holds in its first pass, ends on SIGTERM with message 326, refuses to run
// without its database; and end to end behind a real tavod, where a
// Release transaction queues the notification that alertd then mails.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mailcapture.h"
#include "msg.h"
#include "sandbox.h"

namespace {

// The family's alertd process, or -1 when none runs.
pid_t alertdPid(const TestFamily &f) {
    for (const FamilyProcess &p : familyProcesses(f)) {
        if (p.state == 'Z') continue;
        char exe[PATH_MAX] = "";
        ssize_t n = readlink(("/proc/" + std::to_string(p.pid) + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<size_t>(n)) == reachable(ALERTD_PROGRAM)) return p.pid;
    }
    return -1;
}

// Starts alertd as the family with the database password set (or not).
int startAlertd(const TestFamily &f, bool password = true) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    if (password) argv.push_back("ORACLE_PASS=unused");
    argv.push_back(reachable(ALERTD_PROGRAM));
    return familyRun(f, argv);
}

bool queueEmpty(const TestFamily &f) {
    for (const std::string &n : queueNames(f))
        if (n != "messages" && n != "alertd.lock" && n != "refused") return false;
    std::string msgs = f.home + "/queue/messages";
    return system(("test -z \"$(ls -A '" + msgs + "')\"").c_str()) == 0;
}

class AlertdRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n";
        if (sandboxEnter(&why, files) != 0) GTEST_SKIP() << why;
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
        ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
        mailDir = sandboxDir() + "/mail";
        ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
        mailRuns(mailDir);
        sandboxLogLines();
    }
    void TearDown() override {
        if (!family.name.empty()) familyRemove(&family);
    }
    TestFamily family;
    std::string mailDir;
};

TEST_F(AlertdRun, DetachesMailsTheQueueAndEndsOnSigterm) {
    ASSERT_EQ(familySql(family, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x');"), 0);
    queueNotification(family, "first", "U 10\nU 1\nR root@localhost\n", "Subject: hello\n\nbody\n");
    EXPECT_EQ(startAlertd(family), 0);  // the starting process returns at once
    pid_t pid = -1;
    ASSERT_TRUE(waitFor(10000, [&] { return (pid = alertdPid(family)) > 0; }));
    ASSERT_TRUE(waitFor(10000, [&] { return queueEmpty(family); }));
    std::vector<MailRun> runs = mailRuns(mailDir);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
    EXPECT_EQ(runs[0].input, "Subject: hello\n\nbody\n");

    // Detached: its own session, its standard streams on /dev/null.
    EXPECT_EQ(getsid(pid), pid);
    for (int fd = 0; fd < 3; fd++) {
        char target[PATH_MAX] = "";
        ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), target,
                             sizeof target - 1);
        EXPECT_EQ(std::string(target, n > 0 ? static_cast<size_t>(n) : 0), "/dev/null") << fd;
    }

    ASSERT_EQ(signalOwned(pid, family.uid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(pid, 10000, &status), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(sandboxWaitLog(logText(family, 326), 5000), "");
}

// An alertd started by a parent that ignores the death of its children
// (a disposition that an exec keeps) still learns how each run ended: the
// notification is mailed once and settled, never handed over again at
// every pass as a run whose end was lost.
TEST_F(AlertdRun, AnAlertdStartedWithChildDeathsIgnoredMailsEachNotificationOnce) {
    ASSERT_EQ(familySql(family, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x');"), 0);
    queueNotification(family, "first", "U 10\n", "Subject: hello\n\nbody\n");
    EXPECT_EQ(familyRun(family, {"/bin/bash", "-c", "trap '' CHLD; exec /usr/bin/env ORACLE_PASS=unused \"$0\"",
                                 reachable(ALERTD_PROGRAM)}),
              0);
    pid_t pid = -1;
    ASSERT_TRUE(waitFor(10000, [&] { return (pid = alertdPid(family)) > 0; }));
    EXPECT_TRUE(waitFor(10000, [&] { return queueEmpty(family); })) << "mailed and settled";
    EXPECT_EQ(mailRuns(mailDir).size(), 1u) << "handed over once";
    ASSERT_EQ(signalOwned(pid, family.uid, SIGTERM), 0);
    int status = 0;
    EXPECT_EQ(familyWaitExit(pid, 10000, &status), 0);
}

TEST_F(AlertdRun, WithoutItsDatabaseItLogsAndEnds) {
    EXPECT_EQ(startAlertd(family, false), 0);
    EXPECT_NE(sandboxWaitLog(logText(family, 109), 5000), "");
    EXPECT_TRUE(familyEnded(family, 5000));
}

TEST_F(AlertdRun, AReleaseCreatedBehindTavodIsMailedToItsSubscribers) {
    // ann subscribes to the release creations of the root component; the
    // superuser root, who acts, owns the component and the release and is
    // struck from the recipients.
    ASSERT_EQ(familySql(family,
                        "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x');"
                        "INSERT INTO INTEREST VALUES ('releases','ReleaseCreate');"
                        "INSERT INTO NOTIFICATION VALUES (2,10,'releases');"
                        "UPDATE SEQUENCE SET LASTSERIAL=10 WHERE NAME='general';"),
              0);
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run), 0);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    std::string command = std::string("PATH=") + RELEASE_DIR + ":/usr/bin:/bin TAVO_FAMILY=" + family.name +
                          "@127.0.0.1@" + std::to_string(family.port) +
                          " Release -create r1 -component root -process none </dev/null >/dev/null 2>&1";
    ASSERT_EQ(system(command.c_str()), 0);
    ASSERT_TRUE(waitFor(5000, [&] { return !queueEmpty(family); }));

    EXPECT_EQ(startAlertd(family), 0);
    ASSERT_TRUE(waitFor(10000, [&] { return queueEmpty(family) && !mailRuns(mailDir, false).empty(); }));
    std::vector<MailRun> runs = mailRuns(mailDir);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
    EXPECT_EQ(runs[0].input, msgGet(534, "r1", "root", "root"));
    EXPECT_EQ(runs[0].input.rfind("Subject:", 0), 0u);
    EXPECT_EQ(tavodStop(family), 0);
}

TEST_F(AlertdRun, ASecondAlertdOfTheFamilyIsRefusedAndEachNotificationIsMailedOnce) {
    ASSERT_EQ(familySql(family, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x');"), 0);
    for (int i = 0; i < 20; i++) queueNotification(family, std::to_string(i), "U 10\n", "Subject: n\n\nbody\n");
    EXPECT_EQ(startAlertd(family), 0);
    // The first start returns once its daemon holds the lock, so the second
    // one is refused where it is started: its message on standard error
    // and a status that says so.
    std::string lock = family.home + "/queue/alertd.lock";
    std::string said;
    EXPECT_EQ(familyRun(family, {"/usr/bin/env", "ORACLE_PASS=unused", reachable(ALERTD_PROGRAM)}, &said), 1);
    EXPECT_EQ(said, msgGet(1736, lock.c_str()));
    EXPECT_NE(sandboxWaitLog(logText(family, 1736, lock.c_str()), 10000), "");
    ASSERT_TRUE(waitFor(10000, [&] { return queueEmpty(family); }));
    std::vector<FamilyProcess> running;
    EXPECT_TRUE(waitFor(5000, [&] {
        running.clear();
        for (const FamilyProcess &p : familyProcesses(family))
            if (p.state != 'Z') running.push_back(p);
        return running.size() == 1u;
    })) << running.size() << " alertd processes run";
    EXPECT_EQ(mailRuns(mailDir).size(), 20u);
    for (const FamilyProcess &p : running) signalOwned(p.pid, family.uid, SIGTERM);
}

TEST_F(AlertdRun, SigtermDuringAHungMailRunEndsItAtOnceAndKeepsTheNotification) {
    ASSERT_EQ(familySql(family, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x');"), 0);
    std::string started = mailDir + "/started";
    {
        std::ofstream("/usr/lib/sendmail", std::ios::trunc) << "#!/bin/sh\ntouch '" << started << "'\nexec sleep 300\n";
    }
    mailCaptureMode(0755);
    std::string messagePath;
    std::string control = queueNotification(family, "hung", "U 10\n", "Subject: hung\n\nbody\n", &messagePath);
    EXPECT_EQ(startAlertd(family), 0);
    pid_t pid = -1;
    ASSERT_TRUE(waitFor(10000, [&] { return (pid = alertdPid(family)) > 0 && access(started.c_str(), F_OK) == 0; }));
    ASSERT_EQ(signalOwned(pid, family.uid, SIGTERM), 0);
    int status = 0;
    EXPECT_EQ(familyWaitExit(pid, 2500, &status), 0) << "alertd waited for the hung run";
    EXPECT_NE(sandboxWaitLog(logText(family, 326), 5000), "");
    EXPECT_TRUE(familyEnded(family, 5000)) << "the hung run is left";
    EXPECT_EQ(access(control.c_str(), F_OK), 0);
    EXPECT_EQ(access(messagePath.c_str(), F_OK), 0);

    // The next start mails it once.
    std::string why;
    ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
    unlink(started.c_str());
    EXPECT_EQ(startAlertd(family), 0);
    ASSERT_TRUE(waitFor(10000, [&] { return queueEmpty(family); }));
    EXPECT_EQ(mailRuns(mailDir).size(), 1u);
    pid = alertdPid(family);
    if (pid > 0) signalOwned(pid, family.uid, SIGTERM);
}

TEST_F(AlertdRun, AlertdKilledDuringOrAfterARunMailsEachNotificationOnce) {
    ASSERT_EQ(familySql(family, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x');"), 0);
    std::string started = mailDir + "/started";
    const std::string record = "n=$(date +%s%N).$$\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + mailDir + "'/run.$n.args\n"
                               "cat > '" + mailDir + "'/run.$n.in\n";
    // The mail program runs below a watcher, the child of alertd.
    const std::string stopAlertd = "read -r _ _ _ alertd _ < /proc/$PPID/stat\nkill -STOP $alertd\n";
    const struct {
        const char *what;
        std::string program;  // the mail program, a script; the test kills alertd once it has started
        bool setUserId;       // else the compiled stand-in, set-user-id to another account
        bool handedOver;      // alertd is killed after sendmail took the mail (stopped by the program till then)
    } cases[] = {
        // The run dies with alertd and never completes behind it; the next
        // alertd mails the notification.
        {"killed during the run", "#!/bin/sh\ntouch '" + started + "'\nsleep 3\n" + record, false, false},
        // The same with a set-user-id mail program, which the kernel lets
        // outlive its parent.
        {"killed during the run of a set-user-id program", "", true, false},
        // sendmail took the mail; alertd and its watcher die before alertd
        // settles the file: the next alertd removes it, mailing no more.
        {"killed with its watcher after the hand-over", "#!/bin/sh\n" + record + stopAlertd + "touch '" + started + "'\nexit 0\n",
         false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setUserId) {
            // A copy of the stand-in owned by nobody, mode 04755: it runs as
            // nobody with the family as its real user.
            unlink("/usr/lib/sendmail");
            ASSERT_EQ(system(("cp '" + reachable(MAIL_STANDIN) + "' /usr/lib/sendmail").c_str()), 0);
            std::ofstream("/usr/lib/sendmail.standin", std::ios::trunc) << mailDir << "\n3\n";
            ASSERT_EQ(chown("/usr/lib/sendmail", 65534, 65534), 0);
            mailCaptureMode(04755);
        } else {
            std::ofstream("/usr/lib/sendmail", std::ios::trunc) << c.program;
            mailCaptureMode(0755);
        }
        std::string messagePath;
        std::string control = queueNotification(family, "k", "U 10\n", "Subject: k\n\nbody\n", &messagePath);
        std::string mark = family.home + "/queue/p.k";
        EXPECT_EQ(startAlertd(family), 0);
        ASSERT_TRUE(waitFor(10000, [&] { return access(started.c_str(), F_OK) == 0; }));
        pid_t pid = alertdPid(family);
        if (c.handedOver) {
            // The watcher's record that sendmail took it, then both die.
            ASSERT_TRUE(waitFor(10000, [&] {
                std::ifstream in(mark);
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                return text.find("\nH\n") != std::string::npos;
            }));
            for (const FamilyProcess &p : familyProcesses(family))
                if (p.pid != pid) signalOwned(p.pid, family.uid, SIGKILL);
        }
        if (pid > 0) signalOwned(pid, family.uid, SIGKILL);
        EXPECT_TRUE(familyEnded(family, 5000));
        sleep(4);  // past the end of a run left alive
        EXPECT_EQ(mailRuns(mailDir, false).size(), c.handedOver ? 1u : 0u) << "the run outlived alertd";
        EXPECT_NE(access(control.c_str(), F_OK), 0);
        EXPECT_EQ(access(mark.c_str(), F_OK), 0) << "the notification is not marked as being mailed";

        // The next alertd mails what was not handed over, once, and sets
        // nothing aside.
        std::string why;
        unlink("/usr/lib/sendmail");
        ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
        unlink(started.c_str());
        EXPECT_EQ(startAlertd(family), 0);
        EXPECT_TRUE(waitFor(10000, [&] { return queueEmpty(family); }));
        EXPECT_EQ(mailRuns(mailDir).size(), 1u) << "mailed twice, or never";
        EXPECT_NE(access((family.home + "/queue/refused/p.k").c_str(), F_OK), 0) << "set aside";
        pid = alertdPid(family);
        if (pid > 0) signalOwned(pid, family.uid, SIGTERM);
        EXPECT_TRUE(familyEnded(family, 5000));
        (void)!system(("rm -rf '" + family.home + "/queue/refused'").c_str());
    }
}
}  // namespace

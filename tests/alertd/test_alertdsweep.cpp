// alertd under the fault injector: every point of a pass that changes the
// disk (the lock file, the renames that mark and settle a notification,
// the set-aside folder, the removals) failed in turn, and the daemon
// killed just before and just after each.  After each run a sound alertd
// takes what is left, and every notification has been mailed at most once
// and is either gone (mailed) or set aside whole; none stays half-handled.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "faultinject.h"
#include "mailcapture.h"
#include "msg.h"
#include "sandbox.h"

namespace {

const std::string kOk = "Subject: ok\n\nto ann\n", kRefused = "Subject: refused\n\nto bob\n";

std::string readAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class AlertdSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = "127.0.0.1 localhost\n";
        if (sandboxEnter(&why, files) != 0) GTEST_SKIP() << why;
        ASSERT_EQ(familyMake(&family, &why), 0) << why;
        mailDir = sandboxDir() + "/mail";
        ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
        // The mail program leaves the injector first, so that only alertd's
        // points are counted; it takes bob's mail and then refuses it for
        // good (67).
        std::ofstream("/usr/lib/sendmail", std::ios::trunc)
            << "#!/bin/sh\n"
               "[ -n \"$LD_PRELOAD\" ] && exec /usr/bin/env -u LD_PRELOAD -u TAVO_FAULT_CONTROL /bin/sh \"$0\" \"$@\"\n"
               "n=$(date +%s%N).$$\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
               "cat > '" << mailDir << "'/run.$n.in\n"
               "[ \"$1 $2 $3\" = '-oi -odq bob@x' ] && exit 67\nexit 0\n";
        mailCaptureMode(0755);
        ASSERT_EQ(familySql(family, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x'),(11,'bob','bob@x');"),
                  0);
        control = family.scratch + "/fault";
        ASSERT_EQ(faultControlMake(control, family.uid, family.gid), 0);
    }
    void TearDown() override {
        if (!family.name.empty()) familyRemove(&family);
    }

    // The family's alertd process, or -1.
    pid_t alertdPid() {
        for (const FamilyProcess &p : familyProcesses(family)) {
            if (p.state == 'Z') continue;
            char exe[PATH_MAX] = "";
            ssize_t n = readlink(("/proc/" + std::to_string(p.pid) + "/exe").c_str(), exe, sizeof exe - 1);
            if (n > 0 && std::string(exe, static_cast<size_t>(n)) == reachable(ALERTD_PROGRAM)) return p.pid;
        }
        return -1;
    }
    // 1 when alertd waits between two passes (in pselect6) or is gone.
    bool idle() {
        pid_t pid = alertdPid();
        if (pid < 0) return true;
        std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
        long number = -1;
        f >> number;
        return number == 270;  // pselect6 on x86-64
    }
    // Starts alertd (under the injector when faulted), waits for the end of
    // its first pass and ends it.  Returns the starting process's status.
    int runAlertd(bool faulted) {
        std::vector<std::string> argv = {"/usr/bin/env", "ORACLE_PASS=unused"};
        if (faulted)
            for (const std::string &e : faultEnvironment(control)) argv.push_back(e);
        argv.push_back(reachable(ALERTD_PROGRAM));
        int status = familyRun(family, argv);
        EXPECT_TRUE(waitFor(20000, [&] { return idle(); }));
        pid_t pid = alertdPid();
        if (pid > 0) signalOwned(pid, family.uid, SIGTERM);
        EXPECT_TRUE(familyEnded(family, 10000));
        return status;
    }
    void queueBoth() {
        (void)!system(("rm -rf '" + family.home + "/queue/refused' '" + family.home + "'/queue/messages/* '" +
                       family.home + "'/queue/[ipt].*")
                          .c_str());
        mailRuns(mailDir);
        okControl = queueNotification(family, "ok", "U 10\n", kOk);
        refusedControl = queueNotification(family, "no", "U 11\n", kRefused);
    }
    // Checks the queue after a faulted run and the sound one after it.
    void check(const std::string &what) {
        SCOPED_TRACE(what);
        std::map<std::string, int> mails;
        for (const MailRun &r : mailRuns(mailDir))
            for (size_t i = 2; i < r.argv.size(); i++) mails[r.argv[i]]++;
        EXPECT_LE(mails["ann@x"], 1) << "mailed twice";
        EXPECT_LE(mails["bob@x"], 1) << "mailed twice";
        std::string queue = family.home + "/queue/", refused = queue + "refused/";
        for (const std::string &n : queueNames(family))
            EXPECT_TRUE(n == "messages" || n == "refused" || n == "alertd.lock") << n << " left in the queue";
        EXPECT_TRUE(system(("test -z \"$(ls -A '" + queue + "messages')\"").c_str()) == 0) << "a message left";
        // Each notification not mailed is set aside whole: its control
        // file's lines and its message as they were.
        const struct {
            const char *address, *tag, *lines;
            const std::string *message;
        } notes[] = {{"ann@x", "ok", "U 10\n", &kOk}, {"bob@x", "no", "U 11\n", &kRefused}};
        for (const auto &n : notes) {
            bool aside = false;
            for (const char *prefix : {"i.", "p."}) {
                std::string c = refused + prefix + n.tag;
                if (access(c.c_str(), F_OK) != 0) continue;
                aside = true;
                EXPECT_EQ(readAll(c).rfind(n.lines, 0), 0u) << c;
                // A mailed one may have lost its message before its mark.
                if (mails[n.address] == 0 || access((c + ".message").c_str(), F_OK) == 0)
                    EXPECT_EQ(readAll(c + ".message"), *n.message) << c;
            }
            if (std::string(n.tag) == "no") EXPECT_TRUE(aside) << "a refused notification went";
            else EXPECT_TRUE(aside || mails[n.address] == 1) << "lost: neither mailed nor set aside";
        }
    }
    TestFamily family;
    std::string mailDir, control, okControl, refusedControl;
};

TEST_F(AlertdSweep, EveryPointFailedOrKilledLeavesEachNotificationMailedOnceOrSetAsideWhole) {
    queueBoth();
    ASSERT_EQ(faultArm(control, {FK_ALL, 0, FA_COUNT}), 0);
    ASSERT_EQ(runAlertd(true), 0);
    long long points = faultRead(control).total;
    ASSERT_GT(points, 3);
    faultDisarm(control);
    check("the sound run");
    std::vector<MailRun> none = mailRuns(mailDir);
    for (FaultAction action : {FA_FAIL, FA_KILL_BEFORE, FA_KILL_AFTER}) {
        for (long long n = 1; n <= points; n++) {
            std::string what = "action " + std::to_string(action) + " at point " + std::to_string(n);
            queueBoth();
            ASSERT_EQ(faultArm(control, {FK_ALL, n, action, ENOSPC}), 0);
            int status = runAlertd(true);
            FaultShot shot = faultRead(control);
            faultDisarm(control);
            what += " (" + std::string(faultKindName(shot.kind)) + " " + shot.what + " in " + shot.program + ")";
            // The start says whether a daemon runs: 0 only when it does.
            bool lockFailed = shot.fired && shot.what.find("alertd.lock") != std::string::npos;
            if (lockFailed) EXPECT_NE(status, 0) << what;
            EXPECT_EQ(runAlertd(false), 0) << what;
            check(what);
        }
    }
}

// The addresses that the control file text says were in hand when their
// run ended unsettled: S lines not taken back by a K line, up to an L line
// or the end of the file.
std::set<std::string> inHand(const std::string &text) {
    std::set<std::string> hand;
    std::vector<std::string> pending;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("S ", 0) == 0) pending.push_back(line.substr(2));
        if (line == "K") pending.clear();
        if (line == "L") {
            hand.insert(pending.begin(), pending.end());
            pending.clear();
        }
    }
    hand.insert(pending.begin(), pending.end());
    return hand;
}

// A notification kept for the next pass (bob's, refused for now until the
// test allows it) and one of two runs, the second refused for now as well:
// with every point failed or killed in turn, and two sound alertd after it,
// no address is mailed twice and none is lost that no run had in hand.
// Only a failure to record a run (logged, 1838 or 1831) may set aside
// addresses that were never handed over.
TEST_F(AlertdSweep, AKeptAndASplitNotificationLoseNoAddressThatWasNeverInHand) {
    ASSERT_EQ(familySql(family, "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i+1 FROM n WHERE i<5999) "
                                "INSERT INTO USERS (ID, LOGIN, ADDRESS) SELECT i, 'u'||i, 'u'||i||'@x' FROM n;"),
              0);
    std::string later = mailDir + "/later";
    std::ofstream("/usr/lib/sendmail", std::ios::trunc)
        << "#!/bin/sh\n"
           "[ -n \"$LD_PRELOAD\" ] && exec /usr/bin/env -u LD_PRELOAD -u TAVO_FAULT_CONTROL /bin/sh \"$0\" \"$@\"\n"
           "if [ ! -e '" << later << "' ]; then for a in \"$@\"; do [ \"$a\" = bob@x -o \"$a\" = u5999@x ] && exit 75; done; fi\n"
           "n=$(date +%s%N).$$\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
           "cat > '" << mailDir << "'/run.$n.in\n"
           "exit 0\n";
    mailCaptureMode(0755);
    std::string lines;
    std::vector<std::string> all = {"ann@x", "bob@x"};
    for (int i = 1000; i < 6000; i++) {
        lines += "U " + std::to_string(i) + "\n";
        all.push_back("u" + std::to_string(i) + "@x");
    }
    std::string queue = family.home + "/queue/", refused = queue + "refused/";
    auto queueAll = [&] {
        (void)!system(("rm -rf '" + refused + "' '" + queue + "'messages/* '" + queue + "'[ipt].*").c_str());
        mailRuns(mailDir);
        unlink(later.c_str());
        queueNotification(family, "ok", "U 10\n", kOk);
        queueNotification(family, "tmp", "U 11\n", kRefused);
        queueNotification(family, "split", lines, kOk);
    };
    queueAll();
    ASSERT_EQ(faultArm(control, {FK_ALL, 0, FA_COUNT}), 0);
    ASSERT_EQ(runAlertd(true), 0);
    long long points = faultRead(control).total;
    faultDisarm(control);
    ASSERT_GT(points, 8);
    for (FaultAction action : {FA_FAIL, FA_KILL_BEFORE, FA_KILL_AFTER}) {
        for (long long n = 1; n <= points; n++) {
            queueAll();
            sandboxLogLines();
            std::string what = "action " + std::to_string(action) + " at point " + std::to_string(n);
            ASSERT_EQ(faultArm(control, {FK_ALL, n, action, ENOSPC}), 0);
            runAlertd(true);
            FaultShot shot = faultRead(control);
            faultDisarm(control);
            what += " (" + std::string(faultKindName(shot.kind)) + " " + shot.what + ")";
            SCOPED_TRACE(what);
            std::ofstream(later) << "";
            runAlertd(false);
            runAlertd(false);
            std::map<std::string, int> mails;
            for (const MailRun &r : mailRuns(mailDir))
                for (size_t i = 2; i < r.argv.size(); i++) mails[r.argv[i]]++;
            for (const std::string &q : queueNames(family))
                EXPECT_TRUE(q == "messages" || q == "refused" || q == "alertd.lock") << q << " left in the queue";
            std::set<std::string> excused;
            for (const char *name : {"i.ok", "p.ok", "i.tmp", "p.tmp", "i.split", "p.split"}) {
                std::set<std::string> hand = inHand(readAll(refused + name));
                excused.insert(hand.begin(), hand.end());
            }
            // A run that could not be recorded sets its notification aside
            // whole, logged.
            bool unrecorded = false;
            for (const std::string &line : sandboxLogLines())
                unrecorded = unrecorded || line.find("0011-236") != std::string::npos ||
                             (line.find("0011-229") != std::string::npos && line.find("p.split") != std::string::npos);
            int lost = 0, twice = 0;
            for (const std::string &a : all) {
                if (mails[a] > 1) twice++;
                bool split = a[0] == 'u';
                if (mails[a] == 0 && !excused.count(a) && !(split && unrecorded && action == FA_FAIL)) lost++;
            }
            EXPECT_EQ(twice, 0) << "mailed twice";
            EXPECT_EQ(lost, 0) << "lost though never in hand";
        }
    }
}

}  // namespace

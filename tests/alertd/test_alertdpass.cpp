// alertd's pass over a real family's queue, run in process as the family
// account (a forked child of the test): recipients from USERS and the
// notification lists, struck addresses, the sendmail runs as the capture
// program records them, the files that stay and those that go, and the
// faults that must lose no notification.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "alertd.h"
#include "db.h"
#include "etc.h"
#include "mailcapture.h"
#include "msg.h"
#include "sandbox.h"

namespace {

const std::string kMessage = "Subject: Release r1 created\n\nThe release r1 was created.\n";
const std::string kLong = std::string(140, 'l') + "@example.com";  // a line far past 79 characters

class AlertdPass : public ::testing::Test {
  protected:
    static TestFamily family;
    static std::string mailDir;
    static std::string skip;

    static void SetUpTestSuite() {
        std::string why;
        if (familyMake(&family, &why) != 0) {
            skip = why;
            return;
        }
        mailDir = sandboxDir() + "/mail";
        if (mailCaptureInstall(mailDir, &why) != 0) {
            skip = why;
            return;
        }
        // ann and bob on the notification lists of c20 and of root (its
        // parent) for the actions of the interest group "alertdtest".
        std::string sql =
            "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x'),(11,'bob','bob@x'),"
            "(12,'dash','-oQ/tmp/evil'),(13,'star','*star@x'),(14,'none',NULL),(15,'long','" + kLong + "');"
            "INSERT INTO INTEREST VALUES ('alertdtest','ReleaseCreate'),('alertdtest','ReleaseModify');"
            "INSERT INTO COMPONENTS (ID, NAME, USERID) VALUES (20,'c20',1);"
            "INSERT INTO COMPMEMBERS VALUES (2,20,1,1),(20,20,0,1);"
            "INSERT INTO NOTIFICATION VALUES (2,11,'alertdtest'),(20,10,'alertdtest');";
        std::string out;
        if (familySql(family, sql, &out) != 0) skip = "seed rows: " + out;
    }
    static void TearDownTestSuite() {
        if (!family.name.empty()) familyRemove(&family);
    }
    void SetUp() override {
        if (!skip.empty()) GTEST_SKIP() << skip;
        mailRuns(mailDir);
        sandboxLogLines();
    }
    void TearDown() override {
        for (const std::string &n : queueNames(family))
            if (n != "messages") unlink((family.home + "/queue/" + n).c_str());
        (void)!system(("rm -f '" + family.home + "'/queue/messages/*").c_str());
        (void)!system(("rm -rf '" + family.home + "'/queue/refused").c_str());
    }

    // Runs body as the family in a child that has alertd's database session
    // and queue open; returns body's result, or -1 when the child failed.
    static int asAlertd(const std::function<int()> &body) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(family.gid) != 0 || setuid(family.uid) != 0) _exit(101);
            passwdSet(family.name.c_str(), family.home.c_str());
            setenv("ORACLE_PASS", "unused", 1);
            dbProgram.serverRestart = alertdRestart;
            dbTransactionMode(DB_TX_READ);
            if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0) _exit(102);
            if (alertdOpenQueue() != 0) _exit(103);
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static int pass() { return asAlertd([] { return alertdPass(); }); }
    // Adds the users 1000 to 5999, each u<id>@x, and sets lines to the
    // recipient lines of all of them; 0 or the statement's failure.
    static int fiveThousandUsers(std::string *lines) {
        lines->clear();
        for (int i = 1000; i < 6000; i++) *lines += "U " + std::to_string(i) + "\n";
        return familySql(family, "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i+1 FROM n WHERE i<5999) "
                                 "INSERT INTO USERS (ID, LOGIN, ADDRESS) SELECT i, 'u'||i, 'u'||i||'@x' FROM n;");
    }

    // 1 when the log has received a line holding text since the last look.
    static bool logged(const std::string &text) { return !sandboxWaitLog(text, 2000).empty(); }
};
TestFamily AlertdPass::family;
std::string AlertdPass::mailDir;
std::string AlertdPass::skip;

// The addresses of each run after "-oi -odq".
std::vector<std::vector<std::string>> addresses(const std::vector<MailRun> &runs) {
    std::vector<std::vector<std::string>> out;
    for (const MailRun &r : runs) {
        EXPECT_GE(r.argv.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(r.argv.begin(), r.argv.begin() + std::min<size_t>(2, r.argv.size())),
                  (std::vector<std::string>{"-oi", "-odq"}));
        out.emplace_back(r.argv.size() > 2 ? r.argv.begin() + 2 : r.argv.end(), r.argv.end());
    }
    return out;
}

TEST_F(AlertdPass, RecipientsAreGatheredStruckAndMailedOnce) {
    using Runs = std::vector<std::vector<std::string>>;
    const struct {
        const char *what;
        std::string lines;
        Runs expected;
    } cases[] = {
        {"a user", "U 10\n", {{"ann@x"}}},
        {"the subscribers of every parent, each address once", "U 10\nC 20 ReleaseCreate\nU 11\n",
         {{"ann@x", "bob@x"}}},
        {"subscribers of the root only", "C 2 ReleaseModify\n", {{"bob@x"}}},
        {"an action outside the interest group", "C 20 ReleaseDelete\n", {}},
        {"an R line strikes what came before it", "U 10\nC 20 ReleaseCreate\nR ann@x\n", {{"bob@x"}}},
        {"an R line does not strike what comes after it", "R ann@x\nU 10\n", {{"ann@x"}}},
        {"the only recipient struck", "U 10\nR ann@x\n", {}},
        {"addresses that are empty, marked or look like options", "U 12\nU 13\nU 14\nU 99\nU 10\n", {{"ann@x"}}},
        {"a long address struck by a long line", "U 15\nR " + kLong + "\n", {}},
        {"a long address", "U 15\n", {{kLong}}},
        {"an unknown action is never put into the query", "C 20 x'or'1'='1\nC 20 Release'||'Create\n", {}},
        {"numbers that are no 32-bit ids", "U ann\nU 10x\nU 4294967306\nC 4294967316 ReleaseCreate\n", {}},
        {"lines of other letters", "X U 10\nu 10\n\nU 10\n", {{"ann@x"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string messagePath;
        std::string control = queueNotification(family, "case", c.lines, kMessage, &messagePath);
        EXPECT_EQ(pass(), 0);
        std::vector<MailRun> runs = mailRuns(mailDir);
        EXPECT_EQ(addresses(runs), c.expected);
        for (const MailRun &r : runs) EXPECT_EQ(r.input, kMessage);
        EXPECT_NE(access(control.c_str(), F_OK), 0) << "control file left";
        EXPECT_NE(access(messagePath.c_str(), F_OK), 0) << "message file left";
    }
}

TEST_F(AlertdPass, OnlyControlFilesAreTakenUp) {
    // A file still being written, a file of another name and the messages
    // directory stay as they are.
    std::string messagePath;
    queueNotification(family, "x", "U 10\n", kMessage, &messagePath);
    std::string queue = family.home + "/queue/";
    ASSERT_EQ(rename((queue + "i.x").c_str(), (queue + "t.x").c_str()), 0);
    queueNotification(family, "y", "U 10\n", kMessage);
    ASSERT_EQ(rename((queue + "i.y").c_str(), (queue + "xi.y").c_str()), 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(mailRuns(mailDir).empty());
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages", "t.x", "xi.y"}));
    EXPECT_EQ(access(messagePath.c_str(), F_OK), 0);
}

TEST_F(AlertdPass, AMessagePathOutsideTheMessagesDirectoryIsNeitherMailedNorRemoved) {
    std::string outside = family.home + "/queue/keep";
    std::string nested = family.home + "/queue/messages/../keep";
    for (const std::string &m : {"M " + outside, "M " + nested, std::string("M /etc/hostname"), std::string("")}) {
        SCOPED_TRACE(m);
        std::string text = "not a message\n";
        FILE *fp = fopen(outside.c_str(), "w");
        fputs(text.c_str(), fp);
        fclose(fp);
        std::string messagePath;
        std::string control = queueNotification(family, "bad", "U 10\n", kMessage, &messagePath, &m);
        EXPECT_EQ(pass(), 0);
        EXPECT_TRUE(mailRuns(mailDir).empty());
        EXPECT_NE(access(control.c_str(), F_OK), 0) << "a control file that can never be mailed stays";
        EXPECT_EQ(access(outside.c_str(), F_OK), 0);
        EXPECT_EQ(access("/etc/hostname", F_OK), 0);
        unlink(messagePath.c_str());
        unlink(outside.c_str());
    }
}

TEST_F(AlertdPass, AControlFileThatCannotBeOpenedStaysForEveryPass) {
    std::string locked = queueNotification(family, "locked", "U 10\n", kMessage);
    ASSERT_EQ(chown(locked.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0600), 0);
    std::string open = queueNotification(family, "open", "U 11\n", kMessage);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(addresses(mailRuns(mailDir)), (std::vector<std::vector<std::string>>{{"bob@x"}}));
    EXPECT_NE(access(open.c_str(), F_OK), 0);
    EXPECT_EQ(asAlertd([] { return processFile("i.locked"); }), 1);
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(mailRuns(mailDir).empty());
    EXPECT_EQ(access(locked.c_str(), F_OK), 0);
}

pid_t failingFork() {
    errno = EAGAIN;
    return -1;
}

TEST_F(AlertdPass, ANotificationWhoseMailCannotBeHandedOverStays) {
    const struct {
        const char *what;
        std::function<int()> run;
        std::string log;
        bool noExec;  // /usr/lib/sendmail cannot be executed during the pass
    } cases[] = {
        {"no process for sendmail",
         [] {
             osEnv.fork = failingFork;
             return alertdPass();
         },
         flatText(msgGet(110, errnoText(EAGAIN), "fork")), false},
        {"sendmail cannot be executed", [] { return alertdPass(); },
         flatText(msgGet(110, errnoText(EACCES), "exec")), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string messagePath;
        std::string control = queueNotification(family, "keep", "U 10\n", kMessage, &messagePath);
        if (c.noExec) mailCaptureMode(0644);
        EXPECT_EQ(asAlertd(c.run), 0);
        mailCaptureMode(0755);
        EXPECT_TRUE(mailRuns(mailDir).empty());
        EXPECT_TRUE(logged(c.log));
        EXPECT_EQ(access(control.c_str(), F_OK), 0);
        EXPECT_EQ(access(messagePath.c_str(), F_OK), 0);
        // The next pass mails it.
        EXPECT_EQ(pass(), 0);
        EXPECT_EQ(addresses(mailRuns(mailDir)), (std::vector<std::vector<std::string>>{{"ann@x"}}));
        EXPECT_NE(access(control.c_str(), F_OK), 0);
        EXPECT_NE(access(messagePath.c_str(), F_OK), 0);
    }
}

TEST_F(AlertdPass, ADatabaseErrorKeepsTheFileAndEndsThePass) {
    std::string control = queueNotification(family, "dberr", "U 10\n", kMessage);
    ASSERT_EQ(familySql(family, "ALTER TABLE USERS RENAME TO USERS_AWAY;"), 0);
    int rc = pass();
    ASSERT_EQ(familySql(family, "ALTER TABLE USERS_AWAY RENAME TO USERS;"), 0);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(logged(flatText(msgGet(325))));
    EXPECT_TRUE(mailRuns(mailDir).empty());
    EXPECT_EQ(access(control.c_str(), F_OK), 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(addresses(mailRuns(mailDir)), (std::vector<std::vector<std::string>>{{"ann@x"}}));
}

TEST_F(AlertdPass, FiveThousandRecipientsGoInTwoRunsWithinTheArgumentLimit) {
    std::string lines;
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    queueNotification(family, "many", lines, kMessage);
    EXPECT_EQ(pass(), 0);
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
    std::vector<MailRun> runs = mailRuns(mailDir);
    std::vector<std::vector<std::string>> got = addresses(runs);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 4092u);  // 4096 slots: "sendmail -oi -odq" and the end
    EXPECT_EQ(got[1].size(), 908u);
    EXPECT_EQ(got[0].front(), "u1000@x");
    EXPECT_EQ(got[1].front(), "u5092@x");
    EXPECT_EQ(got[1].back(), "u5999@x");
    for (const MailRun &r : runs) EXPECT_EQ(r.input, kMessage);
}

TEST_F(AlertdPass, AFailedLaterRunLeavesEveryAddressMailedOnce) {
    std::string lines;
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    std::string control = queueNotification(family, "many", lines, kMessage);
    // A mail program that takes the first run and fails the one holding
    // u5999@x; every pass is a new alertd process, as after a restart.
    std::ofstream("/usr/lib/sendmail", std::ios::trunc)
        << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = u5999@x ] && exit 75; done\n"
           "n=$(date +%s%N).$$\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
           "cat > '" << mailDir << "'/run.$n.in\n";
    for (int i = 0; i < 3; i++) EXPECT_EQ(pass(), 0);
    std::vector<std::vector<std::string>> got = addresses(mailRuns(mailDir));
    ASSERT_EQ(got.size(), 1u) << "the first run was mailed again";
    EXPECT_EQ(got[0].size(), 4092u);
    EXPECT_EQ(got[0].front(), "u1000@x");
    EXPECT_EQ(access(control.c_str(), F_OK), 0);
    // With a sound mail program only the addresses left go out.
    std::string why;
    ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
    EXPECT_EQ(pass(), 0);
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
    got = addresses(mailRuns(mailDir));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 908u);
    EXPECT_EQ(got[0].front(), "u5092@x");
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));

    // A record cut short by a crash strikes nothing, and a control file
    // that alertd cannot write is still mailed.
    control = queueNotification(family, "cut", "U 10\n", kMessage);
    std::ofstream(control, std::ios::app) << "R ann@x";
    std::string readOnly = queueNotification(family, "ro", "U 11\n", kMessage);
    ASSERT_EQ(chmod(readOnly.c_str(), 0400), 0);
    EXPECT_EQ(pass(), 0);
    got = addresses(mailRuns(mailDir));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"ann@x"}, {"bob@x"}}));
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
}

// A run that sendmail refused for good is recorded as refused: a later run
// that fails for now is tried again alone, and once it passes the
// notification is set aside, not removed.
TEST_F(AlertdPass, ARunRefusedForGoodIsNeverMailedAgainWhileALaterOneIsRetried) {
    std::string lines;
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    std::string messagePath;
    std::string control = queueNotification(family, "mixed", lines, kMessage, &messagePath);
    std::string later = mailDir + "/later";
    // The first run (u1000@x) is taken in part and refused for the rest
    // (67); the second (u5999@x) fails for now (75) until the file later
    // is there.
    std::ofstream("/usr/lib/sendmail", std::ios::trunc)
        << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = u5999@x ] && [ ! -e '" << later << "' ] && exit 75; done\n"
           "n=$(date +%s%N).$$\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
           "cat > '" << mailDir << "'/run.$n.in\n"
           "for a in \"$@\"; do [ \"$a\" = u1000@x ] && exit 67; done\nexit 0\n";
    for (int i = 0; i < 2; i++) EXPECT_EQ(pass(), 0);
    std::vector<std::vector<std::string>> got = addresses(mailRuns(mailDir));
    ASSERT_EQ(got.size(), 1u) << "the refused run was mailed again";
    EXPECT_EQ(got[0].front(), "u1000@x");
    EXPECT_EQ(access(control.c_str(), F_OK), 0);
    std::ofstream(later) << "";
    for (int i = 0; i < 2; i++) EXPECT_EQ(pass(), 0);
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
    unlink(later.c_str());
    got = addresses(mailRuns(mailDir));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 908u);
    EXPECT_EQ(got[0].front(), "u5092@x");
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages", "refused"}));
    EXPECT_EQ(access((family.home + "/queue/refused/p.mixed").c_str(), F_OK), 0);
    EXPECT_EQ(access((family.home + "/queue/refused/p.mixed.message").c_str(), F_OK), 0);
}

// A record cut short by a crash, then a run recorded after it: the cut
// line is cut off, not ended, so the part of an address that it names
// ("u5999" of "u5999@x") strikes no recipient whose address it is.
TEST_F(AlertdPass, ARecordCutShortStrikesNobodyWhenALaterRunIsRecorded) {
    ASSERT_EQ(familySql(family,
                        "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i+1 FROM n WHERE i<5999) "
                        "INSERT INTO USERS (ID, LOGIN, ADDRESS) SELECT i, 'u'||i, 'u'||i||'@x' FROM n; "
                        "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (6000, 'short', 'u5999');"),
              0);
    std::string lines;
    for (int i = 1000; i <= 6000; i++) lines += "U " + std::to_string(i) + "\n";
    std::string control = queueNotification(family, "cutrun", lines, kMessage);
    std::ofstream(control, std::ios::app) << "R u5999";
    std::ofstream("/usr/lib/sendmail", std::ios::trunc)
        << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = u5999@x ] && exit 75; done\n"
           "n=$(date +%s%N).$$\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
           "cat > '" << mailDir << "'/run.$n.in\n";
    EXPECT_EQ(pass(), 0);
    std::string why;
    ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
    EXPECT_EQ(pass(), 0);
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 6000;");
    std::vector<std::vector<std::string>> got = addresses(mailRuns(mailDir));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size() + got[1].size(), 5001u) << "every address once, the short one included";
    bool shortOne = false;
    for (const auto &run : got)
        for (const std::string &a : run) shortOne = shortOne || a == "u5999";
    EXPECT_TRUE(shortOne) << "the cut record struck u5999";
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
}

}  // namespace

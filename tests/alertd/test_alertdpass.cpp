// alertd's pass over a real family's queue, run in process as the family
// account (a forked child of the test): recipients from USERS and the
// notification lists, struck addresses, the sendmail runs as the capture
// program records them, the files that stay and those that go, and the
// faults that must lose no notification.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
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
    // Where a line of the log holds a MessageId of alertd's own messages
    // (1830 to 1849), npos when none.
    static size_t alertdIdAt(const std::string &line) {
        size_t first = std::string::npos;
        for (int n = 1830; n <= 1849; n++) {
            std::string text = msgdefault[n - 1];  // the text itself, its arguments not filled
            size_t id = text.find("0011-");
            if (id == std::string::npos) continue;
            size_t at = line.find(text.substr(id, 8));
            if (at < first) first = at;
        }
        return first;
    }
    // The log's lines since the last look once n of them hold a MessageId
    // of alertd's, or after two seconds; each from its MessageId on, without
    // its trailing blanks.
    static std::vector<std::string> logLines(int n) {
        std::vector<std::string> lines;
        for (int waited = 0; waited < 2000; waited += 50) {
            for (std::string line : sandboxLogLines()) {
                size_t at = alertdIdAt(line);
                if (at == std::string::npos) continue;
                lines.push_back(line.substr(at));
            }
            if (static_cast<int>(lines.size()) >= n) break;
            usleep(50000);
        }
        usleep(200000);
        for (std::string line : sandboxLogLines())
            if (alertdIdAt(line) != std::string::npos) lines.push_back(line.substr(alertdIdAt(line)));
        for (std::string &line : lines)
            while (!line.empty() && line.back() == ' ') line.pop_back();
        return lines;
    }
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

// A file of another user is none of the server's notifications: set aside
// unopened.  One of the family that alertd cannot write is never mailed
// (its runs could not be recorded) and stays, logged once per alertd, until
// it can be written.
TEST_F(AlertdPass, AControlFileOfAnotherUserIsSetAsideOneThatCannotBeWrittenStays) {
    std::string lines;
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    std::string foreign = queueNotification(family, "locked", "U 10\n", kMessage);
    ASSERT_EQ(chown(foreign.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(foreign.c_str(), 0600), 0);
    std::string readOnly = queueNotification(family, "ro", lines, kMessage);
    ASSERT_EQ(chmod(readOnly.c_str(), 0400), 0);
    std::string open = queueNotification(family, "open", "U 11\n", kMessage);
    // Three passes of one alertd: each message once.
    EXPECT_EQ(asAlertd([] {
                  for (int i = 0; i < 3; i++) alertdPass();
                  return processFile("i.ro");
              }),
              1);
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
    EXPECT_EQ(addresses(mailRuns(mailDir)), (std::vector<std::vector<std::string>>{{"bob@x"}}));
    EXPECT_NE(access(open.c_str(), F_OK), 0);
    std::string refused = family.home + "/queue/refused";
    auto trimmed = [](std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    std::string foreignLine =
        trimmed(flatText(msgGet(1840, foreign.c_str(), 0, static_cast<int>(family.uid), refused.c_str())));
    std::string readOnlyLine = trimmed(flatText(msgGet(1837, readOnly.c_str(), errnoText(EACCES))));
    std::vector<std::string> log = logLines(2);
    EXPECT_EQ(std::count(log.begin(), log.end(), foreignLine), 1) << foreignLine;
    EXPECT_EQ(std::count(log.begin(), log.end(), readOnlyLine), 1) << readOnlyLine;
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"i.ro", "messages", "refused"}));
    EXPECT_EQ(access((refused + "/i.locked").c_str(), F_OK), 0);
    // Once it can be written it is mailed.
    ASSERT_EQ(chmod(readOnly.c_str(), 0600), 0);
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    EXPECT_EQ(pass(), 0);
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
    std::vector<std::vector<std::string>> got = addresses(mailRuns(mailDir));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size() + got[1].size(), 5000u);
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages", "refused"}));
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

    // A record cut short by a crash strikes nothing.
    control = queueNotification(family, "cut", "U 10\n", kMessage);
    std::ofstream(control, std::ios::app) << "R ann@x";
    EXPECT_EQ(pass(), 0);
    got = addresses(mailRuns(mailDir));
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"ann@x"}}));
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

// A mail program at the sendmail path that runs first (a shell line, with
// the arguments in "$@") and then records its run like the capture program.
void mailProgramFirst(const std::string &mailDir, const std::string &first) {
    std::ofstream("/usr/lib/sendmail", std::ios::trunc)
        << "#!/bin/sh\n" << first << "\nn=$(date +%s%N).$$\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
        << "cat > '" << mailDir << "'/run.$n.in\n";
    chmod("/usr/lib/sendmail", 0755);
}

// What the fsync seam of the tests saw at each call, in the alertd child:
// the file, the sendmail runs recorded by then and the file's last line
// (for a regular file).  The call numbered syncFailAt (from 1) fails with
// EIO; syncHook runs before each call with its number.
struct SyncSeen {
    std::string file;
    size_t runs;
    std::string last;
};
std::vector<SyncSeen> syncs;
int syncFailAt = 0;
std::string syncMailDir;
std::function<void(int)> syncHook;

int recordingFsync(int fd) {
    char target[4096] = "";
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    SyncSeen seen{std::string(target, n > 0 ? static_cast<size_t>(n) : 0), mailRuns(syncMailDir, false).size(), ""};
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        std::string text(static_cast<size_t>(st.st_size), '\0');
        ssize_t got = pread(fd, text.data(), text.size(), 0);
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        seen.last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    }
    syncs.push_back(seen);
    if (syncHook) syncHook(static_cast<int>(syncs.size()));
    if (static_cast<int>(syncs.size()) == syncFailAt) return errno = EIO, -1;
    return fsync(fd);
}

// Runs one pass in the alertd child with the recording seam, failing the
// sync failAt, and hands back what the seam saw.
std::vector<SyncSeen> recordedPass(const std::function<int(const std::function<int()> &)> &asAlertd,
                                   const std::string &mailDir, int failAt, int *rc) {
    std::string out = mailDir + "/syncs";
    unlink(out.c_str());
    *rc = asAlertd([&] {
        syncs.clear();
        syncFailAt = failAt;
        syncMailDir = mailDir;
        osEnv.fsync = recordingFsync;
        int r = alertdPass();
        std::ofstream f(out);
        for (const SyncSeen &s : syncs) f << s.file << "\t" << s.runs << "\t" << s.last << "\n";
        return r;
    });
    std::vector<SyncSeen> seen;
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);) {
        std::istringstream fields(line);
        SyncSeen s;
        std::string runs;
        std::getline(fields, s.file, '\t');
        std::getline(fields, runs, '\t');
        std::getline(fields, s.last);
        s.runs = static_cast<size_t>(atol(runs.c_str()));
        seen.push_back(s);
    }
    unlink(out.c_str());
    return seen;
}

// Each step of a notification of two runs is durable before the next one
// starts: the mark before the first record, each run's S lines before it
// starts, the first run's R lines before the second's S lines.  A sync that
// fails starts nothing that it should have preceded, and the next pass
// mails each address at most once: a taken run that cannot be recorded
// sets the notification aside (logged with its name), one whose record
// cannot be made before it never starts and is mailed later.
TEST_F(AlertdPass, EachRecordIsDurableBeforeTheStepItGuardsAndAFailedOneMailsNobodyTwice) {
    std::string lines;
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    std::string queue = family.home + "/queue", mark = queue + "/p.many", refused = queue + "/refused";
    auto asChild = [](const std::function<int()> &body) { return asAlertd(body); };
    queueNotification(family, "many", lines, kMessage);
    int rc = -1;
    std::vector<SyncSeen> seen = recordedPass(asChild, mailDir, 0, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(mailRuns(mailDir).size(), 2u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].file, queue);
    EXPECT_EQ(seen[0].runs, 0u);
    const struct {
        size_t runs;
        const char *last;
    } records[] = {{0, "S u5091@x"}, {1, "R u5091@x"}, {1, "S u5999@x"}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i + 1].file, mark);
        EXPECT_EQ(seen[i + 1].runs, records[i].runs);
        EXPECT_EQ(seen[i + 1].last, records[i].last);
    }

    const struct {
        int failAt;
        size_t first, later;  // the runs of the failing pass and of the next one
        bool aside;           // the notification is set aside (1838)
    } cases[] = {{1, 0, 2, false}, {2, 0, 2, false}, {3, 1, 0, true}, {4, 1, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failAt);
        (void)!system(("rm -rf '" + refused + "'").c_str());
        queueNotification(family, "many", lines, kMessage);
        recordedPass(asChild, mailDir, c.failAt, &rc);
        std::map<std::string, int> mails;
        std::vector<MailRun> runs = mailRuns(mailDir);
        EXPECT_EQ(runs.size(), c.first);
        EXPECT_EQ(pass(), 0);
        std::vector<MailRun> later = mailRuns(mailDir);
        EXPECT_EQ(later.size(), c.later);
        runs.insert(runs.end(), later.begin(), later.end());
        for (const auto &run : addresses(runs))
            for (const std::string &a : run) mails[a]++;
        for (const auto &m : mails) EXPECT_EQ(m.second, 1) << m.first;
        EXPECT_EQ(mails.size(), c.aside ? 4092u : 5000u);
        std::string line = flatText(msgGet(1838, mark.c_str(), 4092, refused.c_str()));
        EXPECT_EQ(logged(line), c.aside) << line;
        EXPECT_EQ(queueNames(family), c.aside ? (std::vector<std::string>{"messages", "refused"})
                                              : (std::vector<std::string>{"messages"}));
        if (c.aside) EXPECT_EQ(access((refused + "/p.many").c_str(), F_OK), 0);
    }
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
}

// A claim is only good for the file still in the queue under its name:
// one that another alertd mailed and removed between the opening and the
// lock, its name taken by a new notification since, is not mailed again,
// and the new one is left for the next pass.
std::string nextControl;  // the new notification put in place by removingFlock

int removingFlock(int fd, int operation) {
    char target[4096] = "";
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)).find("/queue/i.") != std::string::npos)
        rename(nextControl.c_str(), std::string(target, static_cast<size_t>(n)).c_str());
    return ::flock(fd, operation);
}

TEST_F(AlertdPass, AControlFileHandledByAnotherAlertdBeforeItsLockIsNotMailed) {
    std::string messagePath, nextMessage;
    std::string control = queueNotification(family, "raced", "U 10\n", kMessage, &messagePath);
    queueNotification(family, "next", "U 11\n", kMessage, &nextMessage);
    nextControl = family.home + "/queue/next";
    ASSERT_EQ(rename((family.home + "/queue/i.next").c_str(), nextControl.c_str()), 0);
    EXPECT_EQ(asAlertd([] {
                  osEnv.flock = removingFlock;
                  return processFile("i.raced");
              }),
              0);
    EXPECT_TRUE(mailRuns(mailDir).empty()) << "mailed after another alertd had handled it";
    EXPECT_EQ(access(control.c_str(), F_OK), 0) << "the new notification went";
    unlink(messagePath.c_str());  // the other alertd's to remove
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(addresses(mailRuns(mailDir)), (std::vector<std::vector<std::string>>{{"bob@x"}}));
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
}

// The message that is handed over is the file that was checked: one put in
// its place (a symbolic link, another file) after the check is not mailed,
// and the notification stays for the next pass.
TEST_F(AlertdPass, AMessageReplacedAfterItsCheckIsNotMailed) {
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "a symbolic link" : "another file");
        std::string messagePath;
        std::string control = queueNotification(family, "swap", "U 10\n", kMessage, &messagePath);
        std::string other = family.home + "/queue/other";
        auto asChild = [](const std::function<int()> &body) { return asAlertd(body); };
        int rc = -1;
        std::string out = mailDir + "/swapped";
        rc = asChild([&] {
            syncHook = [&](int n) {
                // The run's S lines: the message has been checked.
                if (n != 2) return;
                std::ofstream(other) << kMessage;
                if (link) {
                    rename(messagePath.c_str(), other.c_str());
                    symlink(other.c_str(), messagePath.c_str());
                } else {
                    rename(other.c_str(), messagePath.c_str());
                }
            };
            osEnv.fsync = recordingFsync;
            syncMailDir = mailDir;
            return alertdPass();
        });
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(mailRuns(mailDir).empty()) << "the file put in its place was mailed";
        EXPECT_TRUE(logged(link ? flatText(msgGet(110, errnoText(ELOOP), "open"))
                                : flatText(msgGet(1841, messagePath.c_str()))));
        EXPECT_EQ(access(control.c_str(), F_OK), 0) << "the notification did not stay";
        TearDown();
    }
}

// An alertd killed during one run of a notification of two: its watcher
// ends the run before sendmail took it and records so, and the next pass
// mails every address that no run handed over, once, setting nothing aside.
TEST_F(AlertdPass, AnAlertdKilledDuringARunLeavesTheAddressesNotHandedOverToTheNext) {
    std::string lines;
    ASSERT_EQ(fiveThousandUsers(&lines), 0);
    std::string queue = family.home + "/queue", refused = queue + "/refused";
    const struct {
        const char *killedIn;  // an address of the run during which alertd is killed
        size_t later;          // the addresses mailed by the next pass
        const char *from;      // the first of them
    } cases[] = {
        {"u1000@x", 5000, "u1000@x"},
        {"u5999@x", 908, "u5092@x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.killedIn);
        (void)!system(("rm -rf '" + refused + "'").c_str());
        std::string messagePath;
        queueNotification(family, "split", lines, kMessage, &messagePath);
        // The mail program runs below a watcher, the child of alertd; it
        // would take the mail long after alertd is gone.
        mailProgramFirst(mailDir, std::string("for a in \"$@\"; do [ \"$a\" = ") + c.killedIn +
                                      " ] && { read -r _ _ _ alertd _ < /proc/$PPID/stat; kill -KILL $alertd;"
                                      " sleep 30; exit 0; }; done");
        EXPECT_EQ(pass(), -1);
        // The killed alertd's watcher records the run as not handed over
        // ('K') once it has ended sendmail: the next pass comes after that,
        // as it would after a restart.
        const std::string controlFile = queue + "/p.split";
        EXPECT_TRUE(waitFor(30000, [&] {
            std::ifstream in(controlFile);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.size() >= 2 && text.compare(text.size() - 2, 2, "K\n") == 0;
        })) << "the watcher recorded no end of the killed run";
        std::vector<std::vector<std::string>> first = addresses(mailRuns(mailDir));
        std::string why;
        ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
        EXPECT_EQ(pass(), 0);
        std::vector<std::vector<std::string>> later = addresses(mailRuns(mailDir));
        size_t count = 0;
        for (const auto &run : later) count += run.size();
        EXPECT_EQ(count, c.later);
        if (!later.empty()) {
            EXPECT_EQ(later[0].front(), c.from);
        }
        EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
        EXPECT_NE(access((refused + "/p.split").c_str(), F_OK), 0) << "set aside";
        // A third pass mails nothing more.
        EXPECT_EQ(pass(), 0);
        EXPECT_TRUE(mailRuns(mailDir).empty());
    }
    familySql(family, "DELETE FROM USERS WHERE ID BETWEEN 1000 AND 5999;");
}

// A run that failed for now is recorded before its mark is taken back, so
// a mark that cannot be taken back is mailed on by the next pass, not set
// aside as one that may have been handed over.
TEST_F(AlertdPass, AKeptRunWhoseMarkStaysIsMailedByTheNextPass) {
    std::string queue = family.home + "/queue";
    std::string messagePath;
    std::string control = queueNotification(family, "kept", "U 10\n", kMessage, &messagePath);
    mailProgramFirst(mailDir, "exit 75");
    auto asChild = [](const std::function<int()> &body) { return asAlertd(body); };
    int rc = asChild([&] {
        // After the K line's sync: a directory takes the name back.
        syncHook = [&](int n) {
            if (n == 3) mkdir(control.c_str(), 0700);
        };
        osEnv.fsync = recordingFsync;
        syncMailDir = mailDir;
        return alertdPass();
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(access((queue + "/p.kept").c_str(), F_OK), 0) << "the mark was taken back";
    std::string why;
    ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(addresses(mailRuns(mailDir)), (std::vector<std::vector<std::string>>{{"ann@x"}}));
    EXPECT_NE(access(messagePath.c_str(), F_OK), 0);
    EXPECT_EQ(access((queue + "/p.kept").c_str(), F_OK), -1);
    EXPECT_FALSE(logged(flatText(msgGet(1831, (queue + "/p.kept").c_str(), (queue + "/refused").c_str()))));
    rmdir(control.c_str());
    (void)!system(("rm -rf '" + queue + "/refused'").c_str());
}

// A folder of refused notifications that cannot be had is logged once for
// as long as it fails so, however many passes meet it, and again once it
// failed anew after it worked.
TEST_F(AlertdPass, AnUnusableRefusedFolderIsLoggedOncePerStateNotAtEveryPass) {
    std::string queue = family.home + "/queue", refused = queue + "/refused";
    (void)!system(("rm -rf '" + refused + "'").c_str());
    const std::string none;  // no M line: each is set aside
    queueNotification(family, "a", "U 10\n", kMessage, nullptr, &none);
    queueNotification(family, "b", "U 10\n", kMessage, nullptr, &none);
    std::ofstream(refused) << "no folder\n";
    ASSERT_EQ(chown(refused.c_str(), family.uid, family.gid), 0);
    sandboxLogLines();
    std::string third = queue + "/i.c";
    EXPECT_EQ(asAlertd([&] {
                  for (int i = 0; i < 3; i++) alertdPass();
                  // Usable again: both go; then unusable anew for a third.
                  if (unlink(refused.c_str()) != 0) return 1;
                  alertdPass();
                  if (rename(refused.c_str(), (refused + ".old").c_str()) != 0) return 2;
                  std::ofstream(refused) << "no folder\n";
                  std::ofstream(third) << "U 10\n";
                  for (int i = 0; i < 3; i++) alertdPass();
                  return 0;
              }),
              0);
    // The log's entries may come in after the child ended: they are
    // gathered until the two that are due have come, with a bound.
    int told = 0;
    for (int waited = 0; waited < 100 && told < 2; waited++) {
        if (waited > 0) usleep(50 * 1000);
        for (const std::string &line : sandboxLogLines()) told += line.find("0011-232") != std::string::npos;
    }
    for (const std::string &line : sandboxLogLines()) told += line.find("0011-232") != std::string::npos;
    EXPECT_EQ(told, 2);
    EXPECT_EQ(access((refused + ".old/i.a").c_str(), F_OK), 0);
    EXPECT_EQ(access((refused + ".old/i.b").c_str(), F_OK), 0);
    EXPECT_EQ(access(third.c_str(), F_OK), 0) << "kept while it cannot be set aside";
    (void)!system(("rm -rf '" + refused + "' '" + refused + ".old' '" + third + "'").c_str());
}

}  // namespace

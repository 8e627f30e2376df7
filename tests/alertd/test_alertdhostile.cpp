// alertd's pass when what it is handed is hostile: a mail program that
// fails, is killed, hangs or is missing; message files that are empty,
// cut short, binary or huge; control files of garbage; and addresses in
// USERS that would make sendmail read an option or mail a second address.
// Run in process as the family account, as in test_alertdpass.cpp, with a
// mail program of the test's own at the sendmail path.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "alertd.h"
#include "db.h"
#include "etc.h"
#include "mailcapture.h"
#include "msg.h"
#include "sandbox.h"

namespace {

const std::string kMessage = "Subject: Level l1 committed\n\nThe level l1 was committed.\n";
// A message holding this text makes the mail program misbehave.
const std::string kTrigger = "Subject: trigger\n\nmisbehave\n";

class AlertdHostile : public ::testing::Test {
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
        std::string sql =
            "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES (10,'ann','ann@x'),"
            "(20,'nl','x@y' || char(10) || 'Bcc: z@evil'),(21,'cr','x@y' || char(13) || char(10) || 'Cc: z@evil'),"
            "(22,'comma','x@y,z@evil'),(23,'blank','x@y z@evil'),(24,'tab','x@y' || char(9) || 'z@evil'),"
            "(25,'opt','-oQ/tmp/evil'),(26,'opt2','-Cevil.cf'),(27,'nul','x@y' || char(1) || 'z@evil');";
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
        std::string why;
        mailCaptureInstall(mailDir, &why);
        for (const std::string &n : queueNames(family))
            if (n != "messages") unlink((family.home + "/queue/" + n).c_str());
        (void)!system(("rm -f '" + family.home + "'/queue/messages/*").c_str());
        (void)!system(("rm -rf '" + family.home + "'/queue/refused").c_str());
        mailRuns(mailDir);
    }

    // Puts a mail program at the sendmail path that records its run like
    // the capture program, after doing misbehave when its input holds
    // "misbehave".
    static void mailProgram(const std::string &misbehave) {
        std::ofstream("/usr/lib/sendmail", std::ios::trunc)
            << "#!/bin/sh\n"
               "n=$(date +%s%N).$$\n"
               "cat > '" << mailDir << "'/in.$n\n"
               "if grep -q misbehave '" << mailDir << "'/in.$n; then rm -f '" << mailDir << "'/in.$n; "
            << misbehave << "\nfi\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << mailDir << "'/run.$n.args\n"
               "mv '" << mailDir << "'/in.$n '" << mailDir << "'/run.$n.in\n";
        chmod("/usr/lib/sendmail", 0755);
    }

    // Runs one pass as the family with alertd's session and queue open and
    // mail runs cut after timeout seconds; returns the pass's result, or -1.
    static int pass(unsigned timeout = 0) {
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
            alertd.mailTimeout = timeout;
            _exit(alertdPass());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }
};
TestFamily AlertdHostile::family;
std::string AlertdHostile::mailDir;
std::string AlertdHostile::skip;

TEST_F(AlertdHostile, AFailingStuckOrMissingMailProgramNeitherLosesNorStopsTheQueue) {
    const struct {
        const char *what;
        std::string misbehave;  // "" for no mail program at all
        bool kept;              // the misbehaving notification stays for the next pass
        bool otherMailed;       // the other notification is mailed in the same pass
        std::string log;        // "status" for message 1735 of the run's status, "signal" for 1750 of SIGKILL
    } cases[] = {
        // Only status 0 says that sendmail took the mail.
        {"exits with status 75", "exit 75", true, true, "status"},
        {"exits with status 1", "exit 1", true, true, "status"},
        {"is killed by a signal", "kill -KILL $$", true, true, "signal"},
        {"never ends", "sleep 300 & wait", true, true, flatText(msgGet(110, errnoText(ETIME), "waitpid"))},
        {"is missing", "", true, false, flatText(msgGet(110, errnoText(ENOENT), "exec"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string badMessage, goodMessage;
        std::string bad = queueNotification(family, "a", "U 10\n", kTrigger, &badMessage);
        std::string good = queueNotification(family, "b", "U 10\n", kMessage, &goodMessage);
        if (c.misbehave.empty()) unlink("/usr/lib/sendmail");
        else mailProgram(c.misbehave);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(pass(2), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        std::vector<MailRun> runs = mailRuns(mailDir);
        if (c.otherMailed) {
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
            EXPECT_EQ(runs[0].input, kMessage);
        } else {
            EXPECT_TRUE(runs.empty());
        }
        EXPECT_EQ(exists(good), !c.otherMailed);
        EXPECT_EQ(exists(goodMessage), !c.otherMailed);
        EXPECT_EQ(exists(bad), c.kept);
        EXPECT_EQ(exists(badMessage), c.kept);
        if (c.log == "status" || c.log == "signal") {
            int status = atoi(c.misbehave.c_str() + 5);
            std::string line =
                c.log == "status" ? flatText(msgGet(1735, "/usr/lib/sendmail", status, badMessage.c_str()))
                                  : flatText(msgGet(1750, "/usr/lib/sendmail", SIGKILL, strsignal(SIGKILL),
                                                    badMessage.c_str()));
            EXPECT_FALSE(sandboxWaitLog(line, 20000).empty()) << line;
            EXPECT_EQ(sandboxWaitLog(line, 200), "") << "logged once";
        } else if (!c.log.empty()) {
            EXPECT_FALSE(sandboxWaitLog(c.log, 20000).empty());
        }
        // A sound mail program takes what stayed in the next pass.
        std::string why;
        ASSERT_EQ(mailCaptureInstall(mailDir, &why), 0) << why;
        EXPECT_EQ(pass(), 0);
        size_t left = (c.kept ? 1u : 0u) + (c.otherMailed ? 0u : 1u);
        EXPECT_EQ(mailRuns(mailDir).size(), left);
        EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
        TearDown();
    }
}

TEST_F(AlertdHostile, AMessageIsHandedOverAsItIsWhateverItHolds) {
    std::string binary;
    for (int i = 0; i < 512; i++) binary += static_cast<char>(i % 256);
    std::string huge;
    while (huge.size() < (8u << 20)) huge += "line of a huge notification " + std::to_string(huge.size()) + "\n";
    const struct {
        const char *what;
        std::string message;
    } cases[] = {
        {"empty", ""},
        {"cut in its header", "Subj"},
        {"binary, with NUL bytes", binary},
        {"a header with an injected recipient", "Subject: x\nBcc: z@evil\n\nbody\n"},
        {"8 MB", huge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string messagePath;
        std::string control = queueNotification(family, "m", "U 10\n", c.message, &messagePath);
        EXPECT_EQ(pass(), 0);
        std::vector<MailRun> runs = mailRuns(mailDir);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
        EXPECT_TRUE(runs[0].input == c.message) << runs[0].input.size() << " bytes of " << c.message.size();
        EXPECT_FALSE(exists(control));
        EXPECT_FALSE(exists(messagePath));
    }
}

TEST_F(AlertdHostile, AnAddressIsMailedOnlyWhenItIsOnePlainAddress) {
    // Every one of these would have sendmail read an option or a second
    // address; ann's plain address among them is still mailed.
    std::string lines;
    for (int id = 20; id <= 27; id++) lines += "U " + std::to_string(id) + "\n";
    queueNotification(family, "inject", lines + "U 10\n", kMessage);
    EXPECT_EQ(pass(), 0);
    std::vector<MailRun> runs = mailRuns(mailDir);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
    // With none left no run starts at all, and the notification is done.
    queueNotification(family, "only", lines, kMessage);
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(mailRuns(mailDir).empty());
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
}

TEST_F(AlertdHostile, AControlFileOfGarbageMailsNothingAndRemovesOnlyItsOwnFiles) {
    std::string binary;
    for (int i = 0; i < 300; i++) binary += static_cast<char>((i * 37) % 256);
    const std::string none;
    const struct {
        const char *what;
        std::string lines;
        const std::string *mLine;  // nullptr: the usual M line last
        bool messageRemoved;
    } cases[] = {
        {"empty", "", &none, false},
        {"binary", binary + "\n", nullptr, true},
        {"one line of a megabyte", std::string(1 << 20, 'U') + "\n", nullptr, true},
        {"a user id with a NUL in it", std::string("U \0", 3) + "10\n", nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string messagePath;
        std::string control = queueNotification(family, "g", c.lines, kMessage, &messagePath, c.mLine);
        EXPECT_EQ(pass(), 0);
        EXPECT_TRUE(mailRuns(mailDir).empty());
        EXPECT_FALSE(exists(control));
        EXPECT_EQ(exists(messagePath), !c.messageRemoved);
        unlink(messagePath.c_str());
    }
}

TEST_F(AlertdHostile, ALineOfASingleDotDoesNotEndTheMessage) {
    // sendmail without -i (-oi) takes a line of "." for the end of its input.
    const std::string message = "Subject: x\n\nremarks:\n.\nafter the dot\n";
    queueNotification(family, "dot", "U 10\n", message);
    EXPECT_EQ(pass(), 0);
    std::vector<MailRun> runs = mailRuns(mailDir);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
    EXPECT_EQ(runs[0].input, message);
}

TEST_F(AlertdHostile, ARefusedControlFileTakesItsMessageFilesWithIt) {
    std::string messages = family.home + "/queue/messages/";
    std::string outside = family.home + "/queue/outside";
    const struct {
        const char *what;
        std::string mLines;  // the control file's M lines (its message file is mg)
        bool mailed;         // mg is mailed
        bool mgGone, linkGone, secondGone;
    } cases[] = {
        {"a doubled slash", "M " + family.home + "/queue/messages//mg", false, true, false, false},
        {"a dot component", "M " + family.home + "/queue/./messages/mg", false, true, false, false},
        {"a symbolic link for a message", "M " + messages + "link", false, false, true, false},
        {"an earlier M line", "M " + messages + "second\nM " + messages + "mg", true, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(outside) << "not a message\n";
        ASSERT_EQ(symlink(outside.c_str(), (messages + "link").c_str()), 0);
        std::ofstream(messages + "second") << kMessage;
        std::string messagePath;
        std::string control = queueNotification(family, "g", "U 10\n", kMessage, &messagePath, &c.mLines);
        EXPECT_EQ(pass(), 0);
        EXPECT_EQ(mailRuns(mailDir).size(), c.mailed ? 1u : 0u);
        EXPECT_FALSE(exists(control));
        struct stat st;
        EXPECT_EQ(lstat(messagePath.c_str(), &st) != 0, c.mgGone);
        EXPECT_EQ(lstat((messages + "link").c_str(), &st) != 0, c.linkGone);
        EXPECT_EQ(lstat((messages + "second").c_str(), &st) != 0, c.secondGone);
        EXPECT_TRUE(exists(outside)) << "a file outside the messages directory went";
        TearDown();
        unlink(outside.c_str());
    }
    // A control file that is a symbolic link is no notification: the link
    // goes, its target stays.
    std::ofstream(outside) << "U 10\n";
    ASSERT_EQ(symlink(outside.c_str(), (family.home + "/queue/i.link").c_str()), 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(mailRuns(mailDir).empty());
    EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages", "outside"}));
    unlink(outside.c_str());
}

TEST_F(AlertdHostile, AControlFileClaimedByAnotherAlertdIsLeftToIt) {
    std::string messagePath;
    std::string control = queueNotification(family, "held", "U 10\n", kMessage, &messagePath);
    int fd = open(control.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(mailRuns(mailDir).empty()) << "mailed while another alertd held it";
    EXPECT_TRUE(exists(control));
    EXPECT_TRUE(exists(messagePath));
    close(fd);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(mailRuns(mailDir).size(), 1u);
    EXPECT_FALSE(exists(control));
}

// A mail program that records its run and then ends with the status held
// in the file status of the capture directory (0 when there is none).
void recordingMailProgram(const std::string &dir) {
    std::ofstream("/usr/lib/sendmail", std::ios::trunc)
        << "#!/bin/sh\nn=$(date +%s%N).$$\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir << "'/run.$n.args\n"
           "cat > '" << dir << "'/run.$n.in\n"
           "exit $(cat '" << dir << "'/status 2>/dev/null || echo 0)\n";
    chmod("/usr/lib/sendmail", 0755);
}

// Sets the file mtime of path to hours back.
void age(const std::string &path, int hours) {
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= hours * 3600;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST_F(AlertdHostile, APermanentStatusIsLoggedOnceAndSetAsideATemporaryOneIsTriedAtEveryPass) {
    // sendmail took the mail (for some of the addresses at least) and then
    // ended with the status: over three passes a permanent status mails
    // once, a temporary one at every pass until it passes.
    const struct {
        int status;
        bool permanent;
    } cases[] = {
        {64, true}, {65, true}, {66, true}, {67, true}, {68, true}, {69, true}, {70, true}, {76, true},
        {77, true}, {78, true}, {75, false}, {71, false}, {74, false}, {1, false}, {2, false},
    };
    std::string refused = family.home + "/queue/refused/";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        recordingMailProgram(mailDir);
        std::ofstream(mailDir + "/status") << c.status << "\n";
        std::string messagePath;
        std::string control = queueNotification(family, "s", "U 10\n", kMessage, &messagePath);
        for (int i = 0; i < 3; i++) EXPECT_EQ(pass(), 0);
        std::vector<MailRun> runs = mailRuns(mailDir);
        EXPECT_EQ(runs.size(), c.permanent ? 1u : 3u);
        for (const MailRun &r : runs) EXPECT_EQ(r.argv, (std::vector<std::string>{"-oi", "-odq", "ann@x"}));
        std::string line = flatText(msgGet(1830, "/usr/lib/sendmail", c.status, messagePath.c_str(),
                                           (family.home + "/queue/refused").c_str()));
        if (c.permanent) {
            EXPECT_FALSE(sandboxWaitLog(line, 20000).empty()) << line;
            EXPECT_EQ(sandboxWaitLog(line, 200), "") << "logged once";
            EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages", "refused"}));
            EXPECT_FALSE(exists(messagePath));
            std::ifstream kept(refused + "p.s.message");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), kMessage);
            EXPECT_TRUE(exists(refused + "p.s"));
        } else {
            EXPECT_TRUE(exists(control));
            EXPECT_TRUE(exists(messagePath));
            // Once sendmail takes it the notification goes.
            unlink((mailDir + "/status").c_str());
            EXPECT_EQ(pass(), 0);
            EXPECT_EQ(mailRuns(mailDir).size(), 1u);
            EXPECT_EQ(queueNames(family), (std::vector<std::string>{"messages"}));
        }
        unlink((mailDir + "/status").c_str());
        TearDown();
    }
}

TEST_F(AlertdHostile, NothingStaysInTheQueueThatNoControlFileNames) {
    std::string queue = family.home + "/queue/", refused = queue + "refused/";
    const std::string none;
    // A control file cut short before its M line: set aside at once; its
    // message, which nothing names any more, once it is stale.
    std::string cutMessage;
    std::string cut = queueNotification(family, "cut", "U 10\n", kMessage, &cutMessage, &none);
    // A control file that its writer left unfinished an hour ago, with its
    // message; one being written now.
    std::string oldMessage, newMessage;
    queueNotification(family, "old", "U 10\n", kMessage, &oldMessage);
    ASSERT_EQ(rename((queue + "i.old").c_str(), (queue + "t.old").c_str()), 0);
    queueNotification(family, "new", "U 10\n", kMessage, &newMessage);
    ASSERT_EQ(rename((queue + "i.new").c_str(), (queue + "t.new").c_str()), 0);
    age(queue + "t.old", 2);
    age(oldMessage, 2);
    // A stale message of a notification that stays in the queue.
    std::string keptMessage;
    std::string kept = queueNotification(family, "kept", "U 10\n", kTrigger, &keptMessage);
    age(keptMessage, 2);
    mailProgram("exit 75");

    EXPECT_EQ(pass(), 0);
    EXPECT_TRUE(mailRuns(mailDir).empty());
    EXPECT_FALSE(exists(cut));
    EXPECT_TRUE(exists(refused + "i.cut"));
    EXPECT_TRUE(exists(cutMessage)) << "a fresh message that nothing names may be its writer's still";
    EXPECT_TRUE(exists(refused + "t.old"));
    EXPECT_TRUE(exists(refused + "t.old.message"));
    EXPECT_FALSE(exists(oldMessage));
    EXPECT_TRUE(exists(queue + "t.new"));
    EXPECT_TRUE(exists(newMessage));
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(exists(keptMessage));

    age(cutMessage, 2);
    EXPECT_EQ(pass(), 0);
    EXPECT_FALSE(exists(cutMessage));
    std::string name = cutMessage.substr(cutMessage.rfind('/') + 1);
    EXPECT_TRUE(exists(refused + "message." + name));
    EXPECT_TRUE(exists(keptMessage)) << "the message of a notification in the queue";
    EXPECT_TRUE(exists(newMessage));
    EXPECT_TRUE(mailRuns(mailDir).empty());
}

// Entries of the queue named like its files that are no regular files (a
// fifo, a directory) are no notifications: set aside as they are, without
// being opened, each logged once; a fifo or directory of a file being
// written does not keep the sweep from setting aside a stale message.
TEST_F(AlertdHostile, QueueEntriesThatAreNoRegularFilesAreSetAsideOnce) {
    std::string queue = family.home + "/queue/", refused = queue + "refused";
    const struct {
        const char *name;
        bool fifo;
    } entries[] = {{"i.fifo", true}, {"p.fifo", true}, {"t.fifo", true},
                   {"i.dir", false}, {"p.dir", false}, {"t.dir", false}};
    for (const auto &e : entries) {
        std::string path = queue + e.name;
        ASSERT_EQ(e.fifo ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0) << e.name;
        ASSERT_EQ(chown(path.c_str(), family.uid, family.gid), 0);
    }
    std::string staleMessage = queue + "messages/mlost";
    std::ofstream(staleMessage) << kMessage;
    ASSERT_EQ(chown(staleMessage.c_str(), family.uid, family.gid), 0);
    age(staleMessage, 2);
    std::string good = queueNotification(family, "good", "U 10\n", kMessage);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(mailRuns(mailDir).size(), 1u);
    EXPECT_FALSE(exists(good));
    // Each logged once over both passes.
    std::vector<std::string> said;
    for (int waited = 0; waited < 30000 && said.size() < 6; waited += 50) {
        for (const std::string &line : sandboxLogLines())
            if (line.find("0011-237") != std::string::npos) said.push_back(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const std::string &line : sandboxLogLines())
        if (line.find("0011-237") != std::string::npos) said.push_back(line);
    for (const auto &e : entries) {
        SCOPED_TRACE(e.name);
        struct stat st;
        ASSERT_EQ(lstat((refused + "/" + e.name).c_str(), &st), 0) << "not set aside";
        EXPECT_TRUE(e.fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        EXPECT_FALSE(exists(queue + e.name));
        std::string line = flatText(msgGet(1839, (queue + e.name).c_str(), refused.c_str()));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        EXPECT_EQ(std::count_if(said.begin(), said.end(), [&](const std::string &l) { return l.find(line) != std::string::npos; }), 1)
            << line;
    }
    EXPECT_EQ(said.size(), 6u);
    EXPECT_FALSE(exists(staleMessage)) << "the sweep left a stale message";
    EXPECT_TRUE(exists(refused + "/message.mlost"));
    (void)!system(("rm -rf '" + refused + "'").c_str());
}

}  // namespace

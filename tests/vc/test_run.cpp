// The tool runner and the SCCS commands: captured output, exit codes and
// signals, the lock a killed command leaves, extraction with and without
// keywords, the new SID of a check-out and the SID arithmetic.
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "vcfixture.h"
#include "sendsignal.h"

using namespace vctest;

namespace {

// Runs "/bin/sh -c script" through vcRun into output.
int runShell(const std::string &script, char *output, int outFd = -1) {
    // The first element, "sh", is the name under which errors are logged, while the program
    // started is /bin/sh. With outFd at -1, standard output is captured together with standard
    // error.
    const char *const argv[] = {"sh", "-c", script.c_str(), nullptr};
    return vcRun(outFd, "/bin/sh", argv, output);
}

// Lets a test prove that no child was even attempted; a test that relies on it sets it to 0 first.
int failedForks = 0;
// Put into osEnv.fork, it fails as the system call does, with errno set, since the logged text is
// made from errno.
pid_t failingFork() {
    failedForks++;
    errno = EAGAIN;
    return -1;
}

TEST_F(VcHome, RunCapturesAtMost3999CharactersAndDrainsTheRest) {
    char output[VC_TOOL_OUTPUT_SIZE] = "";
    // Far more than a pipe holds: the command must not block on a full pipe.
    EXPECT_EQ(runShell("head -c 200000 /dev/zero | tr '\\0' e >&2; exit 0", output), 0);
    EXPECT_EQ(strlen(output), 3999u);
    EXPECT_EQ(std::string(output), std::string(3999, 'e'));
    EXPECT_EQ(*vcSession.gc_pid, 0);

    // Output is appended and the limit counts what was there before: 3 characters kept and 3996 of
    // the 5000 added make 3999 again.
    strcpy(output, "abc");
    EXPECT_EQ(runShell("head -c 5000 /dev/zero | tr '\\0' f >&2", output), 0);
    EXPECT_EQ(std::string(output), "abc" + std::string(3996, 'f'));
}

// The block dropped runs from "WARNING:" through the end of the line with the last "(ge18)" after
// it. Text before it on the same line stays, and without both marks in that order nothing is
// dropped.
TEST_F(VcHome, RunDropsTheWarningBlock) {
    const struct {
        const char *said;
        const char *kept;
    } cases[] = {
        {"WARNING: the thing (ge18)\n1.3\nnew delta 1.4\n", "1.3\nnew delta 1.4\n"},
        {"no warning here (ge18)\n1.3\n", "no warning here (ge18)\n1.3\n"},
        {"x (ge18)\nWARNING: later\n", "x (ge18)\nWARNING: later\n"},
        {"WARNING: a\nb (ge18)\nc\nd (ge18)\ne\n", "e\n"},
        {"before WARNING: a (ge18)\nafter\n", "before after\n"},
    };
    for (const auto &c : cases) {
        // The prefix shows that text from before the call survives the removal.
        char output[VC_TOOL_OUTPUT_SIZE] = "kept:";
        // The text goes through a file so that the shell never has to quote it.
        writeFile(path("said"), c.said);
        EXPECT_EQ(runShell("cat '" + path("said") + "' >&2", output), 0);
        EXPECT_EQ(std::string(output), std::string("kept:") + c.kept) << c.said;
    }
}

TEST_F(VcHome, RunReportsExitCodesSignalsAndOutputs) {
    char output[VC_TOOL_OUTPUT_SIZE] = "";
    EXPECT_EQ(runShell("exit 3", output), 3);
    // The shell kills itself, and the result is 128 + 9 = 137, the shells' own convention for a
    // death by signal.
    EXPECT_EQ(runShell("kill -9 $$", output), 128 + 9) << "a signal is a failure";
    EXPECT_TRUE(logged(110, "signal 9", "sh"));

    std::string out = path("stdout");
    // With a descriptor given, standard output goes to the file and only standard error is
    // captured.
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    output[0] = '\0';
    EXPECT_EQ(runShell("echo out; echo err >&2", output, fd), 0);
    close(fd);
    EXPECT_EQ(readFile(out), "out\n");
    EXPECT_EQ(std::string(output), "err\n");
    output[0] = '\0';
    // The cat would wait for input if it inherited a terminal; from /dev/null it reads the end at
    // once.
    EXPECT_EQ(runShell("echo out; echo err >&2; cat", output), 0) << "standard input is /dev/null";
    EXPECT_EQ(std::string(output), "out\nerr\n");

    const char *const argv[] = {"nothing", nullptr};
    // A program that can't be started gives 1, as a failed fork does, so the number alone doesn't
    // tell this from a command that exits with 1.
    EXPECT_EQ(vcRun(-1, "/nonexistent/program", argv, output), 1);
}

TEST_F(VcHome, RunKeepsTheChildInGcPidWhileItRuns) {
    char output[VC_TOOL_OUTPUT_SIZE] = "";
    std::atomic<int> seen{0};
    std::atomic<bool> done{false};
    // vcRun blocks its caller until the command ends, so a second thread has to look at gc_pid
    // meanwhile. The 0.3 seconds of sleep leave room for many looks at 2 ms each.
    std::thread watch([&] {
        while (!done) {
            if (*vcSession.gc_pid) seen = *vcSession.gc_pid;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(runShell("echo $$ >&2; sleep 0.3", output), 0);
    done = true;
    watch.join();
    // The shell prints its own process id, so equality shows that gc_pid names the command itself
    // and not some process in between.
    EXPECT_EQ(seen.load(), atoi(output));
    EXPECT_EQ(*vcSession.gc_pid, 0);
}

TEST_F(VcHome, RunFailsCleanlyWhenNoChildCanStart) {
    OsEnv saved = osEnv;
    osEnv.fork = failingFork;
    char output[VC_TOOL_OUTPUT_SIZE] = "";
    EXPECT_EQ(runShell("exit 0", output), 1);
    // Restored before the checks, so that whatever follows can fork again.
    osEnv = saved;
    EXPECT_TRUE(logged(110, "Resource temporarily unavailable", "fork"));
    EXPECT_EQ(*vcSession.gc_pid, 0);
}

// A text archive big enough that its delta runs long enough to be killed.
class KilledCommand : public VcHome {
  protected:
    // In SCCS the p. file lists the check-outs, and the z. file exists while a command is changing
    // the archive. The z. file is the one that a killed command would leave behind.
    std::string archivePath, lockFile, zFile;
    void SetUp() override {
        VcHome::SetUp();
        ASSERT_EQ(create(VC_TEXT, 42, textVersion(400000, 0)), 0) << msg;
        archivePath = archive(42);
        lockFile = home + "/vc/0/0/0/0/p.42";
        zFile = home + "/vc/0/0/0/0/z.42";
        std::string sid;
        // Makes the p. entry for 1.2, which the delta below completes and the later unget removes.
        checkout(VC_TEXT, 42, "1.1", &sid);
        ASSERT_EQ(sid, "1.2");
    }

    // Runs the delta of a much changed version while killer acts once the
    // command holds its lock file.  Returns vcRun's result.
    int deltaKilledBy(const std::function<void(pid_t)> &killer) {
        std::string s;
        for (int i = 0; i < 400000; i++) s += (i % 2 ? "odd " : "even ") + std::to_string(i) + "\n";
        std::string work = upload(s, "42");  // delta reads the work file from the current directory
        // The -1 matches neither the 0 that skips a test nor the expected 137, so a failed chdir
        // shows up as a failure.
        if (chdir(work.substr(0, work.rfind('/')).c_str()) != 0) return -1;
        std::atomic<bool> done{false};
        std::thread watch([&] {
            while (!done) {
                pid_t pid = *vcSession.gc_pid;
                // The process id alone is not enough: a command killed before it has its z. file
                // would leave nothing to clean up, and the test would prove nothing.
                if (pid && exists(zFile)) {
                    killer(pid);
                    // Acts once and leaves; the id must not be signalled again after the command
                    // is gone.
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        char program[VC_PATH_SIZE];
        vcProgram("delta", program);
        const char *const argv[] = {"delta", "-y", "-r1.2", archivePath.c_str(), nullptr};
        char output[VC_TOOL_OUTPUT_SIZE] = "";
        int rc = vcRun(-1, program, argv, output);
        // Ends the watcher when the command finished before it could be caught; without this the
        // join would never return.
        done = true;
        watch.join();
        return rc;
    }

    // The lock is usable again: an unget finishes at once.
    void expectArchiveUsable() {
        EXPECT_FALSE(exists(zFile));
        // A left lock would make unget wait for ever: a watchdog ends it.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            // 500 steps of 10 ms give unget about 5 seconds; after that its process is killed, so
            // the test fails instead of hanging.
            for (int i = 0; i < 500 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done) signalOwned(*vcSession.gc_pid, geteuid(), SIGKILL);
        });
        EXPECT_EQ(vcUnGet(VC_TEXT, 42, "1.2", msg), 0) << msg;
        done = true;
        watchdog.join();
        // The killed delta must not have harmed the version already stored.
        EXPECT_EQ(version(VC_TEXT, 42, "1.1"), textVersion(400000, 0));
    }
};

TEST_F(KilledCommand, ASignalToTheCommandLeavesNoLockBehind) {
    // The signal goes straight to the process and not through vcKillChild, so removing the z. file
    // is left to vcRun.
    int rc = deltaKilledBy([](pid_t pid) { signalOwned(pid, geteuid(), SIGKILL); });
    // A fast machine may finish the delta first; then there was no kill to examine, which is no
    // failure.
    if (rc == 0) GTEST_SKIP() << "the delta ended before it could be killed";
    EXPECT_EQ(rc, 128 + SIGKILL);
    expectArchiveUsable();
}

TEST_F(KilledCommand, TheWorkersKillRemovesTheLockItself) {
    std::atomic<bool> removedByKiller{false};
    int rc = deltaKilledBy([&](pid_t pid) {
        EXPECT_EQ(vcKillChild(), pid);
        // Looked at right after vcKillChild, inside the killer, because a check made after vcRun
        // returned could not tell which of the two had removed the file.
        removedByKiller = !exists(zFile);
    });
    if (rc == 0) GTEST_SKIP() << "the delta ended before it could be killed";
    EXPECT_TRUE(removedByKiller.load());
    EXPECT_EQ(rc, 128 + SIGKILL);
    expectArchiveUsable();
}

TEST_F(VcHome, KillWithoutAChildDoesNothing) { EXPECT_EQ(vcKillChild(), 0); }

TEST_F(VcHome, CheckOutFindsTheNewSidAfterTheGotOne) {
    // A stand-in get that says what SCCS says, with a warning first.
    std::string bin = path("bin");
    mkdir(bin.c_str(), 0755);
    writeFile(bin + "/get", "#!/bin/sh\nprintf 'WARNING: x (ge18)\\n1.3\\nnew delta 1.4\\n12 lines\\n' >&2\n");
    chmod((bin + "/get").c_str(), 0755);
    // The directory in which the commands are looked up, so the script runs in place of the real
    // get.
    setenv("TAVO_VCBIN", bin.c_str(), 1);
    char sid[VC_SID_SIZE] = "";
    EXPECT_EQ(vcGetFileForEdit("/any/s.x", "1.3", "/dev/null", sid, msg), 0);
    EXPECT_STREQ(sid, "1.4");
    EXPECT_STREQ(msg, "") << "quiet unless verbose";
    // The command itself succeeds here, so the 613 comes only from reading its output.
    EXPECT_EQ(vcGetFileForEdit("/any/s.x", "2.1", "/dev/null", sid, msg), 613) << "no line names 2.1";
    EXPECT_TRUE(msgEndsWith(613, "/any/s.x"));
}

TEST_F(VcHome, ExtractionRefusesADirectoryBeforeAnyCommand) {
    // Has to come before the fork is replaced, since creating the archive runs commands.
    ASSERT_EQ(create(VC_TEXT, 42, "a\n"), 0);
    OsEnv saved = osEnv;
    osEnv.fork = failingFork;
    failedForks = 0;
    std::string dir = path("adir");
    mkdir(dir.c_str(), 0755);
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 1, "", dir.c_str(), "", "", msg), 867);
    osEnv = saved;
    // Zero attempts show that the directory was refused by looking at the path, not by a command
    // that failed.
    EXPECT_EQ(failedForks, 0);
    EXPECT_TRUE(msgEndsWith(867, dir.c_str()));
}

TEST_F(VcHome, ExtractionOverwritesAReadOnlyFileAndNamesTheClientsPath) {
    ASSERT_EQ(create(VC_TEXT, 42, "new text\n"), 0);
    std::string out = path("readonly");
    writeFile(out, "old");
    chmod(out.c_str(), 0444);
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 1, "", out.c_str(), "", "", msg), 0) << msg;
    EXPECT_EQ(readFile(out), "new text\n");
    EXPECT_EQ(modeOf(out), 0644u) << "writable by the owner only";

    // With a client given, the first component gives way to the client's own path:
    // /nonexistent/mnt/sub/x.c is reported as /home/u/src/mnt/sub/x.c. Without one, the path is
    // reported as it stands, with 612 instead of 877.
    const char *missing = "/nonexistent/mnt/sub/x.c";
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 1, "", missing, "client", "/home/u/src", msg), 877);
    EXPECT_TRUE(msgEndsWith(877, "/home/u/src/mnt/sub/x.c", "client", "/home/u/src"));
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 1, "", missing, "", "", msg), 612);
    EXPECT_TRUE(msgEndsWith(612, missing));
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.9", 1, "", out.c_str(), "", "", msg), 613) << "no such version";
}

TEST_F(VcHome, KeywordsExpandWithTheGivenIdentification) {
    // The last line ends in an extra %, which belongs to no keyword and must survive the
    // expansion.
    ASSERT_EQ(create(VC_TEXT, 42, "id %W%\nsid %I%\nboth %W%%\n"), 0) << msg;
    std::string out = path("kw");
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 1, "", out.c_str(), "", "", msg), 0);
    EXPECT_EQ(readFile(out), "id %W%\nsid %I%\nboth %W%%\n") << "without keywords";
    // The given text takes the place of %W% only; %I% still becomes the SID, 1.1.
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 0, "src/a.c, comp, rel", out.c_str(), "", "", msg), 0) << msg;
    EXPECT_EQ(readFile(out), "id src/a.c, comp, rel\nsid 1.1\nboth src/a.c, comp, rel%\n");
    EXPECT_STREQ(msg, "");
    EXPECT_EQ(readFile(archive(42)).find("src/a.c"), std::string::npos) << "the archive is untouched";

    // An empty text makes no copy: admin -z fails (110) and the archive's
    // own keywords expand.
    EXPECT_EQ(vcGet(VC_TEXT, 42, "1.1", 0, "", out.c_str(), "", "", msg), 0);
    EXPECT_EQ(readFile(out), "id @(#)42\t1.1\nsid 1.1\nboth @(#)42\t1.1%\n");
    std::string format = msgFormat(110);
    // Only the part of message 110 before its first placeholder is fixed, so only that part is
    // compared. The get above returned 0 all the same: text in msg is not by itself a sign of
    // failure.
    std::string before = format.substr(0, format.find('%'));
    EXPECT_EQ(std::string(msg).substr(0, before.size()), before) << msg;
}

TEST_F(VcHome, ReplaceWStringReplacesEveryMarker) {
    std::string in = path("in"), out = path("out");
    // The last marker ends the file without a newline, and none may be added.
    writeFile(in, "%W% and %W%%\nnone\n%W%");
    EXPECT_EQ(replaceWString(in.c_str(), out.c_str(), "L1", msg), 0);
    EXPECT_EQ(readFile(out), "L1 and L1%\nnone\nL1");
    // Removes the earlier result; otherwise the check that no copy is made would find the old one.
    unlink(out.c_str());
    EXPECT_EQ(replaceWString(in.c_str(), out.c_str(), "", msg), 0);
    EXPECT_FALSE(exists(out)) << "an empty text makes no copy";
    EXPECT_EQ(replaceWString(path("missing").c_str(), out.c_str(), "L1", msg), 612);
    EXPECT_TRUE(msgEndsWith(612, path("missing").c_str()));
    std::string longLine(5000, 'a');
    // The marker starts at offset 5000 of a line of 10003 characters, so a reader that takes lines
    // in short fixed pieces could miss it or cut it in two.
    writeFile(in, longLine + "%W%" + longLine + "\n");
    EXPECT_EQ(replaceWString(in.c_str(), out.c_str(), "L1", msg), 0);
    EXPECT_EQ(readFile(out), longLine + "L1" + longLine + "\n") << "lines of any length";
}

// The last part counts as a whole number, not as a decimal fraction: after 1.9 comes 1.10, and
// 2.99 goes to 2.100, not to 3.0.
TEST(VcSidArithmetic, StepsTheLastNumber) {
    const struct {
        const char *sid, *previous, *next;
    } cases[] = {{"1.5", "1.4", "1.6"}, {"1.10", "1.9", "1.11"}, {"2.99", "2.98", "2.100"},
                 {"1.2.3.9", "1.2.3.8", "1.2.3.10"}};
    for (const auto &c : cases) {
        // Both functions change their argument in place, hence two copies. The result can be a
        // character longer than the input, so the buffer needs room beyond the string.
        char a[VC_SID_SIZE], b[VC_SID_SIZE];
        strcpy(a, c.sid);
        strcpy(b, c.sid);
        vcCalcPreviousVer(a);
        vcCalcNextVer(b);
        EXPECT_STREQ(a, c.previous);
        EXPECT_STREQ(b, c.next);
    }
}

TEST(VcOptions, BuildersPrefixTheirValues) {
    EXPECT_STREQ(vcSID("1.4"), "-r1.4");
    // An unlock names the SID with -u where other commands use -r, matching the vcs form in the
    // PVCS tests.
    EXPECT_STREQ(vcUnlockSid("1.4"), "-u1.4");
    EXPECT_STREQ(vcKWFlag("a b"), "-KWa b");
    EXPECT_STREQ(vcWFlag("x"), "-wx");
}

TEST_F(VcHome, LinkReportsAFailedSymlink) {
    std::string to = path("link");
    EXPECT_EQ(vcLink("/target", to.c_str()), 0);
    // The name now exists, and symlink does not replace it; vcLink returns a plain 1 and leaves
    // the details to the log.
    EXPECT_EQ(vcLink("/target", to.c_str()), 1);
    EXPECT_TRUE(logged(417, "/target", to.c_str()));
}

TEST_F(VcHome, UnknownKindIsRefusedByEveryCommand) {
    // Neither of the two known kinds; each command must refuse it itself, as there is no common
    // entry point that does.
    setenv("TAVO_VCTYPE", "rcs", 1);
    std::string out = path("o");
    char sid[VC_SID_SIZE];
    // The archive named here does not exist, yet the result is 912 and not an error about the
    // file, so the kind is judged first.
    EXPECT_EQ(vcExtractFile("/a/s.x", "1.1", 1, "", out.c_str(), "", "", msg), 912);
    EXPECT_EQ(vcGetFileForEdit("/a/s.x", "1.1", out.c_str(), sid, msg), 912);
    EXPECT_EQ(vcInitializeFile("/a/s.x", nullptr, 0, msg), 912);
    EXPECT_EQ(vcCreateFile("/a/s.x", out.c_str(), msg), 912);
    EXPECT_EQ(vcReleaseFileLock("/a/s.x", "1.2", msg), 912);
    EXPECT_EQ(vcRemoveFileDelta("/a/s.x", "1.2", msg), 912);
    EXPECT_TRUE(msgEndsWith(912, "rcs"));
}

}  // namespace

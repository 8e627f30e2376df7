// test_runner.cpp - the command runner with real child programs: the two
// streams collected apart, end of file on standard input, the exact buffer
// limits, a command that overflows killed and reaped, the exit status, and
// a stop asked for by a signal handler; and a program run without a shell
// on files of its own.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "archivetest.h"
#include "msg.h"
#include "runner.h"

namespace {

// Runs cmd through the runner with the program-wide buffers; returns the
// exit status.
int run(const char *cmd) {
    stdOutBuf[0] = stdErrBuf[0] = '\0';
    return send_command(cmd, stdOutBuf, sizeof stdOutBuf, stdErrBuf, sizeof stdErrBuf);
}

// 1 when process pid still exists (a zombie included).
bool exists(pid_t pid) { return kill(pid, 0) == 0; }

TEST(Runner, CollectsBothStreamsApartAndGivesTheExitStatus) {
    struct Case {
        const char *cmd;
        int status;
        const char *out;
        const char *err;
    } cases[] = {
        {"true", 0, "", ""},
        {"exit 3", 3, "", ""},  // silent failure: only the status tells
        {"echo out; echo err >&2; echo more", 0, "out\nmore\n", "err\n"},
        {"cat; echo end", 0, "end\n", ""},  // standard input is at its end at once
        {"kill -9 $$", -1, "", ""},
        {"echo a; sleep 1; echo b >&2; echo c", 0, "a\nc\n", "b\n"},  // across an idle second
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.cmd), c.status) << c.cmd;
        EXPECT_STREQ(stdOutBuf, c.out) << c.cmd;
        EXPECT_STREQ(stdErrBuf, c.err) << c.cmd;
    }
    // No command line: nothing runs, the child exits 1.
    EXPECT_EQ(send_command(nullptr, stdOutBuf, sizeof stdOutBuf, stdErrBuf, sizeof stdErrBuf), 1);
    EXPECT_STREQ(stdOutBuf, "");
    EXPECT_STREQ(stdErrBuf, "");
}

TEST(Runner, BufferLimitsAreExactAndAnOverflowKillsTheCommand) {
    EXPECT_EQ(run("head -c 61439 /dev/zero | tr '\\0' x"), 0);
    EXPECT_EQ(strlen(stdOutBuf), 61439u);
    EXPECT_EQ(run("head -c 16383 /dev/zero | tr '\\0' y >&2"), 0);
    EXPECT_EQ(strlen(stdErrBuf), 16383u);

    const char *big = "head -c 61440 /dev/zero | tr '\\0' x";
    EXPECT_EQ(run(big), -1);
    EXPECT_STREQ(stdOutBuf, "");
    EXPECT_EQ(std::string(stdErrBuf), msgText(1669, big));
    const char *bigErr = "head -c 16384 /dev/zero | tr '\\0' y >&2";
    EXPECT_EQ(run(bigErr), -1);
    EXPECT_EQ(std::string(stdErrBuf), msgText(1670, bigErr));

    // A command that would write for ever is killed with its children and
    // reaped before the call returns.
    auto start = std::chrono::steady_clock::now();
    const char *endless = "yes";
    EXPECT_EQ(run(endless), -1);
    EXPECT_EQ(std::string(stdErrBuf), msgText(1669, endless));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(exists(gc_pid));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left to reap
}

TEST(Runner, AHaltNotedByASignalHandlerStopsTheCommand) {
    struct sigaction sa = {}, old;
    sa.sa_handler = [](int) { runnerHalt = 1; };
    sigaction(SIGALRM, &sa, &old);
    alarm(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("sleep 30"), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(exists(gc_pid));
    runnerHalt = 0;
    sigaction(SIGALRM, &old, nullptr);
}

TEST(Runner, TheTerminalEntryPointOnlyWaits) {
    stdErrBuf[0] = '\0';
    EXPECT_EQ(send_command_no_pipes("exit 4", stdErrBuf), 4);
    EXPECT_STREQ(stdErrBuf, "");
    strcpy(stdErrBuf, "kept");
    EXPECT_EQ(send_command_no_pipes("true", stdErrBuf), 0);
    EXPECT_STREQ(stdErrBuf, "kept");
}

}  // namespace

namespace {

// The text of file path ("" when it cannot be read).
std::string textOf(const std::string &path) {
    FILE *fp = fopen(path.c_str(), "r");
    if (fp == nullptr) return "";
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;) text.append(buf, n);
    fclose(fp);
    return text;
}

TEST(Runner, AProgramWithFilesReadsAndWritesThemItselfAndIsJudgedByItsOwnStatus) {
    char dir[] = "/tmp/tavorunXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir, in = d + "/in", out = d + "/out";
    FILE *fp = fopen(in.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fputs("one\ntwo\n", fp);
    fclose(fp);
    const struct {
        std::vector<std::string> argv;
        const char *input;
        int status;
        const char *out;
        std::string err;  // the start of what is kept of its standard error
    } cases[] = {
        // The program reads the file and writes the other in the directory
        // it is given; its standard error is kept.
        {{"sh", "-c", "cat; pwd >&2"}, "in", 0, "one\ntwo\n", d + "\n"},
        {{"sh", "-c", "head -n 1; exit 4"}, "in", 4, "one\n", ""},
        {{"sh", "-c", "kill -9 $$"}, "in", -1, "", ""},
        {{"tavo-no-such-program"}, "in", 127, "", "tavoarchive or tavorestore error has occurred"},
        {{"true"}, "missing", -2, nullptr, d + "/missing: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argv.back());
        unlink(out.c_str());
        std::string err;
        int status = runWithFiles(c.argv, dir, (d + "/" + c.input).c_str(), out.c_str(), nullptr, &err);
        EXPECT_EQ(status, c.status);
        if (c.out != nullptr) {
            EXPECT_EQ(textOf(out), c.out);
            struct stat st;
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        EXPECT_EQ(err.compare(0, c.err.size(), c.err), 0) << err;
    }
    system(("rm -rf '" + d + "'").c_str());
}

}  // namespace

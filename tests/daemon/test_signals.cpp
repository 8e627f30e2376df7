// The signal handling, the ends of a session and the family's semaphores,
// driven in forked processes of the test inside the sandbox (its own IPC
// objects and system log).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "etc.h"
#include "exits.h"
#include "family.h"
#include "msg.h"
#include "needs.h"
#include "netstate.h"
#include "netsv.h"
#include "pksv.h"
#include "rawclient.h"
#include "sandbox.h"
#include "svproc.h"

namespace {

constexpr const char *kName = "famsig";

class Signals : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        home = sandboxDir() + "/sighome" + std::to_string(counter++);
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        passwdSet(kName, home.c_str());
        family_uid = getuid();
        sandboxLogLines();
    }

    // The log line of message n, as the error routine writes it.
    static std::string line(int n, ...) {
        static char text[MSG_BUFF_SIZE];
        text[0] = '\0';
        va_list ap;
        va_start(ap, n);
        msgLoadV(text, sizeof text, n, ap);
        va_end(ap);
        return std::string(kName) + ":  " + flatText(text);
    }

    // Runs body in a forked child and returns its exit status (128 + the
    // signal when one ended it, -1 after 10 seconds).
    template <typename F>
    static int inChild(F body, pid_t *pid = nullptr) {
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            body();
            _exit(0);
        }
        if (pid) *pid = child;
        int status;
        if (familyWaitExit(child, 10000, &status) != 0) {
            signalOwned(child, geteuid(), SIGKILL);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string home;
    static int counter;
};
int Signals::counter;

TEST_F(Signals, AKilledChildIsReportedBeforeTheRestart) {
    pid_t grandchild = 0;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int status = inChild([&] {
        sigInit();
        serverRole = SERVER_WORKER;
        pid_t g = fork();
        if (g == 0) {
            pause();
            _exit(0);
        }
        (void)!write(fds[1], &g, sizeof g);
        gc_pid = g;  // the worker waits for this child
        raise(SIGHUP);
        if (sigRestartRequested() == SIGHUP) serverRestart();
        _exit(3);
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    EXPECT_FALSE(sandboxWaitLog(line(1679, static_cast<int>(grandchild)), 3000).empty());
    EXPECT_FALSE(sandboxWaitLog(line(598), 3000).empty()) << "598 follows 1679";
    int gs;
    ASSERT_EQ(familyWaitExit(grandchild, 5000, &gs), 0);
    EXPECT_TRUE(WIFSIGNALED(gs) && WTERMSIG(gs) == SIGKILL);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Signals, AHaltThatArrivesDuringARestartWins) {
    int status = inChild([] {
        sigInit();
        serverRole = SERVER_WORKER;
        sigBlock();
        raise(SIGTERM);   // held back: waits while the session is given up
        serverRestart();  // as the database's fatal-error path calls it
    });
    EXPECT_EQ(status, gcAbnormalExitCode);
    EXPECT_FALSE(sandboxWaitLog(line(598), 3000).empty());
    EXPECT_FALSE(sandboxWaitLog(line(354, SIGTERM), 3000).empty());
}

TEST_F(Signals, EverySignalOfTheHandlersEndsTheWaitForAClient) {
    const struct {
        int signal;
        int exitCode;  // 40 restart noted, 50 halt noted
    } cases[] = {{SIGHUP, 40}, {SIGURG, 40}, {SIGALRM, 40}, {SIGTERM, 50}};
    ASSERT_EQ(CreateSemAccept(), 0);
    int listenFd, port;
    ASSERT_EQ(rawListen(&listenFd, &port), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signal);
        fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            sigInit();
            serverRole = SERVER_WORKER;
            int rc = sigAccept(listenFd);
            if (rc != -1) _exit(2);
            if (sigHaltRequested() == SIGTERM) _exit(50);
            _exit(sigRestartRequested() == c.signal ? 40 : 1);
        }
        ASSERT_TRUE(waitFor(5000, [&] { return waitsForClient(child) == 1; }));
        ASSERT_EQ(signalOwned(child, geteuid(), c.signal), 0);
        int status;
        ASSERT_EQ(familyWaitExit(child, 5000, &status), 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    close(listenFd);
}

TEST_F(Signals, ARestartEndsAReadThatWaitsForTheClient) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    pid_t child;
    fflush(nullptr);
    child = fork();
    if (child == 0) {
        close(sv[1]);
        netState.netFd = sv[0];
        netState.watchDogTimeOut = 0;
        sigInit();
        serverRole = SERVER_WORKER;
        char type;
        int length;
        int rc = pkSvGetHeader(&type, &length);
        _exit(rc == 1 && sigRestartRequested() == SIGHUP ? 40 : 1);
    }
    ASSERT_TRUE(waitFor(5000, [&] {
        FILE *f = fopen(("/proc/" + std::to_string(child) + "/syscall").c_str(), "r");
        long call = -1;
        if (f) {
            if (fscanf(f, "%ld", &call) != 1) call = -1;
            fclose(f);
        }
        return call == SYS_read || call == SYS_poll || call == SYS_ppoll;
    })) << "the child waits for its client's bytes";
    ASSERT_EQ(signalOwned(child, geteuid(), SIGHUP), 0);
    int status;
    ASSERT_EQ(familyWaitExit(child, 5000, &status), 0) << "the read ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 40);
    close(sv[0]);
    close(sv[1]);
}

// A restart or a halt during a user exit kills the exit with what it started
// (its process group) and ends the wait for its output at once, even while
// a process that left the group still holds the pipe.
TEST_F(Signals, ARestartOrHaltEndsAUserExitAndWhatItStarted) {
    ASSERT_EQ(mkdir((home + "/bin").c_str(), 0755), 0);
    const std::string started = home + "/started";
    const struct {
        const char *what;
        const char *start;  // the shell command that leaves a process behind
        int signal;
        bool startedDies;
    } cases[] = {
        {"restart", "sleep 60 &", SIGHUP, true},
        {"halt", "sleep 60 &", SIGTERM, true},
        {"a process that left the group", "setsid sleep 60 &", SIGHUP, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(started.c_str());
        std::string script = home + "/bin/slow";
        FILE *f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "#!/bin/sh\n%s\necho $! > '%s.new'; mv '%s.new' '%s'\nexec sleep 60\n", c.start, started.c_str(),
                started.c_str(), started.c_str());
        fclose(f);
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);

        fflush(nullptr);
        pid_t worker = fork();
        if (worker == 0) {
            setenv("HOME", home.c_str(), 1);
            sigInit();
            serverRole = SERVER_WORKER;
            static char buf[MSG_BUFF_SIZE];
            int rc = userExit(buf, "slow", nullptr);
            bool noted = sigRestartRequested() == c.signal || sigHaltRequested() == c.signal;
            _exit(rc == 876 && noted ? 40 : 1);
        }
        ASSERT_TRUE(waitFor(5000, [&] { return fileIsThere(started.c_str()) != 0; }));
        FILE *p = fopen(started.c_str(), "r");
        ASSERT_NE(p, nullptr);
        int left = 0;
        EXPECT_EQ(fscanf(p, "%d", &left), 1);
        fclose(p);
        ASSERT_GT(left, 0);

        ASSERT_EQ(kill(worker, c.signal), 0);
        int status = 0;
        bool ended = familyWaitExit(worker, 3000, &status) == 0;
        EXPECT_TRUE(ended) << "the worker still waits for the exit";
        if (ended) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 40) << status;
        }
        int ls;
        EXPECT_EQ(familyWaitExit(left, 2000, &ls) != -1, c.startedDies);
        kill(left, SIGKILL);
        familyWaitExit(left, 2000, &ls);
        if (!ended) {
            kill(worker, SIGKILL);
            familyWaitExit(worker, 2000, &status);
        }
    }
}

// Registers in the daemon count, reports on ready, then waits for a byte on
// go before it leaves (a byte 'k': ends without leaving).
[[noreturn]] void countedProcess(int ready, int go) {
    char ok = daemonCountRegister() == 0 ? 'y' : 'n';
    (void)!write(ready, &ok, 1);
    char what = 0;
    (void)!read(go, &what, 1);
    if (what == 'w') {
        // A worker forked from a counted slot does not lower the count.
        pid_t worker = fork();
        if (worker == 0) {
            daemonCountLower();
            _exit(0);
        }
        waitpid(worker, nullptr, 0);
        (void)!write(ready, &ok, 1);
        (void)!read(go, &what, 1);
    }
    if (what != 'k') daemonCountLower();
    _exit(0);
}

TEST_F(Signals, TheDaemonCountFollowsTheLiveSlots) {
    int ready[2], goA[2], goB[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(goA), 0);
    ASSERT_EQ(pipe(goB), 0);
    EXPECT_EQ(daemonCountValue(), -1);
    fflush(nullptr);
    pid_t a = fork();
    if (a == 0) countedProcess(ready[1], goA[0]);
    pid_t b = fork();
    if (b == 0) countedProcess(ready[1], goB[0]);
    char ok[2];
    ASSERT_EQ(read(ready[0], ok, 1), 1);
    ASSERT_EQ(read(ready[0], ok + 1, 1), 1);
    EXPECT_EQ(ok[0], 'y');
    EXPECT_EQ(ok[1], 'y');
    EXPECT_EQ(daemonCountValue(), 2);

    // The worker of a counted process leaves the count alone.
    ASSERT_EQ(write(goB[1], "w", 1), 1);
    ASSERT_EQ(read(ready[0], ok, 1), 1);
    EXPECT_EQ(daemonCountValue(), 2);

    // A slot killed without leaving is taken off by the kernel.
    ASSERT_EQ(signalOwned(a, geteuid(), SIGKILL), 0);
    ASSERT_EQ(familyWaitExit(a, 5000, nullptr), 0);
    EXPECT_EQ(daemonCountValue(), 1);

    // The last one to leave removes the set; the next slot makes a new one.
    ASSERT_EQ(write(goB[1], "x", 1), 1);
    ASSERT_EQ(familyWaitExit(b, 5000, nullptr), 0);
    EXPECT_EQ(daemonCountValue(), -1);
    EXPECT_EQ(inChild([] { _exit(daemonCountRegister() == 0 && daemonCountValue() == 1 ? 0 : 1); }), 0);
    EXPECT_EQ(daemonCountValue(), 0) << "the kernel took the ended process off; the set stays at 0";
    for (int *p : {ready, goA, goB}) {
        close(p[0]);
        close(p[1]);
    }
}

TEST_F(Signals, TheArchiveAndRestoreSemaphoresKeepRegularSlotsOut) {
    EXPECT_EQ(archiveRestoreCheck(), 0);
    const struct {
        char letter;
        int status;
    } cases[] = {{'m', 106}, {'n', 105}};
    for (const auto &c : cases) {
        int id = semget(familySemKey(c.letter), 1, IPC_CREAT | 0600);
        ASSERT_GE(id, 0);
        sandboxLogLines();
        EXPECT_EQ(archiveRestoreCheck(), c.status);
        EXPECT_FALSE(sandboxWaitLog(line(1265), 2000).empty());
        semctl(id, 0, IPC_RMID);
    }
    EXPECT_EQ(archiveRestoreCheck(), 0);
}

}  // namespace

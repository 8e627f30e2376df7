// bench_stubs - figures of the request stub frame over loopback, a worker
// (a forked child with its own database session on a scratch family) and a
// raw client exchanging one call at a time:
//   a minimal changing call: one string argument, a transaction that updates
//   one row, the frame's commit, the return code and end of text;
//   the same call with a before-exit configured (the fork and exec of a
//   program that exits 0 at once, a copy of true in $HOME/bin);
//   a call whose transaction refuses: the rollback and the failure audit
//   line;
//   the changing call again with the worker's socket as the listener's
//   accept leaves it (Nagle on): the reply's last packet then waits for the
//   client's delayed acknowledgement.
// Usage: bench_stubs [calls]   (default 2000)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db.h"
#include "exits.h"
#include "netstate.h"
#include "rawclient.h"
#include "session.h"
#include "stubs.h"
#include "svlog.h"

using Clock = std::chrono::steady_clock;

static struct {
    std::string dir;   // the scratch directory
    std::string home;  // the family's home, also the exits' $HOME
    const char *family = "bench";
} bench;

// Runs argv with fork and exec, its output to /dev/null.  Returns its exit
// status, or -1.
static int run(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The benchmark's changing transaction: the area of the superuser becomes
// the argument.
static int changeArea(StubRequest &r) { return dbgUserModifyArea(1, now(), r.s(0)); }
// A transaction that refuses after its change.
static int refuse(StubRequest &r) {
    dbgUserModifyArea(1, now(), r.s(0));
    return msgLoad(msgBuff, 7, "bench");
}
constexpr StubSpec changing = {
    .transaction = "txAccessCreate", .shape = STUB_CHANGING, .action = "AccessCreate", .wire = "S", .run = changeArea};
constexpr StubSpec refusing = {
    .transaction = "txAccessDelete", .shape = STUB_CHANGING, .action = "AccessDelete", .wire = "S", .run = refuse};
static int changingStub(int version) { return svFrame(changing, version); }
static int refusingStub(int version) { return svFrame(refusing, version); }

// The worker: serves one connection on listenFd until the client's kill.
[[noreturn]] static void worker(int listenFd, const char *beforeExit, bool noDelay) {
    netState.addressLen = sizeof netState.address;
    netState.netFd = accept(listenFd, reinterpret_cast<sockaddr *>(&netState.address), &netState.addressLen);
    if (netState.netFd < 0 || dbInitAt(bench.home.c_str(), bench.family) != 0) _exit(1);
    int on = 1;  // small replies at once, as the client sends its packets
    if (noDelay) setsockopt(netState.netFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string audit = bench.home + "/audit/log";
    auditOpen(audit.c_str(), &auditFp, &auditFd);
    niCalls[0] = changingStub;
    niCalls[1] = refusingStub;
    if (beforeExit) {
        configExits[actionNameIndex("AccessCreate")][USER_EXIT_BEFORE] = strdup(beforeExit);
    }
    snprintf(effectiveUser.login, sizeof effectiveUser.login, "%s", bench.family);
    sessionMarkStarted(netState.netFd);
    while (rqDispatch() == 0) {
    }
    dbExit();
    _exit(0);
}

// Runs calls of call number call in one session; prints the rate.
static void measure(const char *what, int call, int calls, const char *beforeExit, bool noDelay = true) {
    int listenFd, port;
    if (rawListen(&listenFd, &port) != 0) return;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) worker(listenFd, beforeExit, noDelay);
    close(listenFd);
    RawClient c;
    if (rawConnect(&c, "127.0.0.1", port) != 0) return;
    int failed = 0;
    auto oneCall = [&](int i) {
        RawReply r;
        std::string area = "area" + std::to_string(i % 100);
        if (rawCall(&c, call, 2100) != 'A' || rawSendString(&c, area.c_str()) != 0 || rawReadReply(&c, 0, &r) != 0) {
            failed++;
        }
    };
    for (int i = 0; i < 20; i++) oneCall(i);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; i++) oneCall(i);
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    rawKill(&c);
    waitpid(pid, nullptr, 0);
    printf("%-44s %8.0f calls/s  (%d calls in %.3f s%s)\n", what, calls / t, calls, t, failed ? ", FAILED" : "");
}

int main(int argc, char **argv) {
    int calls = argc > 1 ? atoi(argv[1]) : 2000;
    if (calls < 1) calls = 1;
    signal(SIGPIPE, SIG_IGN);
    char dir[] = "/tmp/tavobenchXXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    bench.dir = dir;
    bench.home = bench.dir + "/home";
    if (run({std::string(TAVO_INSTALL_DIR) + "/mkfamily", "-home", bench.home, "-services", bench.dir + "/services",
             "-host", "bench.example", bench.family}) != 0) {
        fprintf(stderr, "bench_stubs: mkfamily failed\n");
        return 1;
    }
    setenv("ORACLE_PASS", "bench", 1);
    setenv("HOME", bench.home.c_str(), 1);
    mkdir((bench.home + "/bin").c_str(), 0755);
    std::filesystem::copy_file("/bin/true", bench.home + "/bin/ok");
    chmod((bench.home + "/bin/ok").c_str(), 0755);

    measure("changing call (update, commit)", 0, calls, nullptr);
    measure("changing call with a before-exit", 0, calls, "ok");
    measure("refused call (rollback, failure audit line)", 1, calls, nullptr);
    measure("changing call, worker socket with Nagle", 0, calls / 20 + 1, nullptr, false);

    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

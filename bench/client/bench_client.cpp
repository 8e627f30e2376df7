// bench_client - round trips of "Release -view" against a family's server:
//   from the shell: one run of the Release program per view, each a process
//   start, connection, session start, the view call and its reply, and the
//   same through /bin/sh -c (the way the graphical client runs commands);
//   in a loop: the same view call repeated over one connection after one
//   session start, through the client's own request stub.
//
// The figure of record needs a running tavod: give its family address (as
// -family takes it, "family[@host[@port]]") and a release that exists there.
// With -standin in place of the family, a scripted stand-in server on
// loopback answers instead; that measures the client side alone.
//
// Usage: bench_client family release [views]   (views default 200)
//        bench_client -standin [views]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "netcl.h"
#include "standin.h"
#include "txcl.h"

using Clock = std::chrono::steady_clock;

static struct {
    std::string family;   // the family address
    std::string release;  // the release viewed
    int views;            // views per figure
} bench;

// Seconds between two instants.
static double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The text quoted for the shell: in single quotes, each ' written as '\''.
static std::string shellQuote(const std::string &text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs argv with standard output on /dev/null.  Returns its exit status, or
// -1 when it did not exit.
static int runQuiet(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Prints one figure: views per second and milliseconds per view.
static void figure(const char *what, int views, double s) {
    printf("%-44s %8.1f views/s  %7.3f ms/view\n", what, views / s, 1000.0 * s / views);
}

// Views the release with one Release program per view, directly and through
// the shell.  Returns 0, or 1 when a run failed.
static int fromTheShell() {
    std::vector<std::string> direct = {RELEASE_BIN, "-view", bench.release, "-family", bench.family};
    std::string line = "exec " + shellQuote(RELEASE_BIN) + " -view " + shellQuote(bench.release) + " -family " +
                       shellQuote(bench.family);
    std::vector<std::string> shell = {"/bin/sh", "-c", line};
    for (auto *args : {&direct, &shell}) {
        auto start = Clock::now();
        for (int i = 0; i < bench.views; i++) {
            int status = runQuiet(*args);
            if (status != 0) {
                fprintf(stderr, "bench_client: Release ended with status %d\n", status);
                return 1;
            }
        }
        figure(args == &direct ? "Release -view, one process per view" : "Release -view through /bin/sh -c",
               bench.views, seconds(start, Clock::now()));
    }
    return 0;
}

// Views the release over one connection.  Returns 0, or 1 on a failure.
static int inALoop() {
    static char msg[MSG_BUFF_SIZE];
    std::string address = bench.family;
    if (netConnect(address.data()) != 0) return 1;
    if (txInit(nullptr, passwdName(), 0, msg) != 0) {
        fputs(msg, stderr);
        netDisconnect();
        return 1;
    }
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    int failed = 0;
    auto start = Clock::now();
    for (int i = 0; i < bench.views && failed == 0; i++) failed = txReleaseView(bench.release.c_str(), 0, msg);
    double s = seconds(start, Clock::now());
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    netDisconnect();
    if (failed != 0) {
        fprintf(stderr, "bench_client: the view failed: %s", msg);
        return 1;
    }
    figure("txReleaseView in a loop on one connection", bench.views, s);
    return 0;
}

int main(int argc, char **argv) {
    msgInit();
    bool standin = argc >= 2 && strcmp(argv[1], "-standin") == 0;
    if (argc < (standin ? 2 : 3)) {
        fprintf(stderr, "usage: bench_client family release [views]\n       bench_client -standin [views]\n");
        return 2;
    }
    const char *views = argc > (standin ? 2 : 3) ? argv[standin ? 2 : 3] : nullptr;
    bench.views = views ? atoi(views) : 200;
    if (bench.views < 1) bench.views = 1;

    StandIn server;
    if (standin) {
        server.connections = 2 * bench.views + 1;
        server.script[85] = {standinReply(0, "", "Release r1\n  component: root\n")};
        if (standinStart(&server) != 0) {
            fprintf(stderr, "bench_client: the stand-in server did not start\n");
            return 1;
        }
        bench.family = standinAddress(server);
        bench.release = "r1";
        printf("against the stand-in server at %s (client side only)\n", bench.family.c_str());
    } else {
        bench.family = argv[1];
        bench.release = argv[2];
        printf("against family %s, release %s\n", bench.family.c_str(), bench.release.c_str());
    }
    int rc = fromTheShell();
    if (rc == 0) rc = inALoop();
    if (standin) standinFinish(&server);
    return rc;
}

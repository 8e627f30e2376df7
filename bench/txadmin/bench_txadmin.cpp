// bench_txadmin.cpp - figures of the administration transactions, run in
// this process on a throw-away family made by the family-creation script
// (each transaction with its status line, checks, commits and notification
// files, as a worker runs it, without the wire):
//   - component creations per second (ids, tree rows, two commits each);
//   - access grants and removals per second by a user who is no superuser
//     (the whole authority test and the hand-on check of every action);
//   - release creations with approver and environment, and deletions, per
//     second;
//   - the long view of a component with every created component below it;
//   - configuration values resolved per second.
//
// Usage: bench_txadmin [scale]   (scale multiplies the counts, default 1)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "configlookup.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"

static double seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs argv with fork and exec; returns the exit status or -1.
static int run(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static struct {
    std::string dir, home;
    const char *family = "bench";
    char msg[MSG_BUFF_SIZE];
} bench;

// Ends a transaction as the request frame does; exits on a refusal.
static void expectOk(int rc, const char *what) {
    if (rc != 0) {
        dbRollback();
        fprintf(stderr, "bench_txadmin: %s refused (%d): %s", what, rc, bench.msg);
        exit(1);
    }
    dbCommit();
}

// The acting user of the session.
static void actAs(const char *login) {
    memset(&effectiveUser, 0, sizeof effectiveUser);
    if (dbgUserGetByLogin(&effectiveUser, login) != 0) exit(1);
    dbCommit();
}

// Removes the queued notifications (they would pile up in the queue).
static void emptyQueue() {
    std::error_code ignored;
    for (const auto &e : std::filesystem::directory_iterator(bench.home + "/queue", ignored)) {
        if (e.is_regular_file()) std::filesystem::remove(e.path(), ignored);
    }
    for (const auto &e : std::filesystem::directory_iterator(bench.home + "/queue/messages", ignored)) {
        std::filesystem::remove(e.path(), ignored);
    }
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    char dir[] = "/tmp/tavobenchXXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    bench.dir = dir;
    bench.home = bench.dir + "/home";
    std::string install = TAVO_INSTALL_DIR;
    if (run({install + "/mkfamily", "-home", bench.home, "-services", bench.dir + "/services", "-host", "host.example",
             bench.family}) != 0) {
        return 1;
    }
    setenv("ORACLE_PASS", "bench", 1);
    passwdSet(bench.family, bench.home.c_str());
    if (dbInitAt(bench.home.c_str(), bench.family) != 0) return 1;
    netState.isFileReport = 1;  // views are made in full, and sent nowhere
    netState.isNetReport = 0;
    actAs(bench.family);

    // Component creations: a tree of fan-out 8 below the root.
    const int comps = 400 * scale;
    std::vector<std::string> names = {"root"};
    double t0 = seconds();
    for (int i = 0; i < comps; i++) {
        std::string name = "c" + std::to_string(i);
        const std::string &parent = names[static_cast<size_t>(i / 8)];
        expectOk(txCompCreate(name.c_str(), parent.c_str(), nullptr, "full", "benchmark component", bench.msg),
                 "txCompCreate");
        names.push_back(name);
        if (i % 100 == 99) emptyQueue();
    }
    double t1 = seconds();
    printf("component creations:            %8.0f per second (%d below a tree of fan-out 8)\n", comps / (t1 - t0),
           comps);

    // Access grants and removals by a user who holds "all" on the root.
    UserRecord u{};
    u.id = 900000;
    strcpy(u.login, "granter");
    strcpy(u.superUser, "no");
    strcpy(u.address, "granter@host.example");
    strcpy(u.addDate, now());
    strcpy(u.lastUpdate, u.addDate);
    dbgUserAdd(&u);
    u.id = 900001;
    strcpy(u.login, "grantee");
    dbgUserAdd(&u);
    dbCommit();
    expectOk(txAccessCreate("granter", "root", "all", bench.msg), "txAccessCreate");
    actAs("granter");
    const int grants = 200 * scale;
    t0 = seconds();
    for (int i = 0; i < grants; i++) {
        std::string comp = "c" + std::to_string(i % comps);
        expectOk(txAccessCreate("grantee", comp.c_str(), "developer", bench.msg), "txAccessCreate");
        expectOk(txAccessDelete("grantee", comp.c_str(), "developer", bench.msg), "txAccessDelete");
        if (i % 100 == 99) emptyQueue();
    }
    t1 = seconds();
    printf("access grant and removal pairs: %8.0f per second (inherited authority, %d pairs)\n", grants / (t1 - t0),
           grants);
    actAs(bench.family);

    // Releases of the full process, with an approver and an environment.
    const int releases = 200 * scale;
    t0 = seconds();
    for (int i = 0; i < releases; i++) {
        std::string name = "r" + std::to_string(i);
        expectOk(
            txReleaseCreate(name.c_str(), "c1", "full", "linux", "grantee", "granter", "benchmark", nullptr, bench.msg),
            "txReleaseCreate");
        if (i % 100 == 99) emptyQueue();
    }
    t1 = seconds();
    for (int i = 0; i < releases; i++) {
        std::string name = "r" + std::to_string(i);
        expectOk(txReleaseDelete(name.c_str(), bench.msg), "txReleaseDelete");
        if (i % 100 == 99) emptyQueue();
    }
    double t2 = seconds();
    printf("release creations:              %8.0f per second (full process, approver and environment)\n",
           releases / (t1 - t0));
    printf("release deletions:              %8.0f per second\n", releases / (t2 - t1));

    // The long view of the root: every component below it, one line each.
    const int views = 5 * scale;
    t0 = seconds();
    for (int i = 0; i < views; i++) expectOk(txCompView("root", 3, bench.msg), "txCompView");
    t1 = seconds();
    printf("long view of the root:          %8.1f ms each (%d components below it)\n", (t1 - t0) * 1000 / views, comps);

    // Configuration values.
    const int values = 20000 * scale;
    char name[CONFIG_NAME_SIZE];
    t0 = seconds();
    for (int i = 0; i < values; i++) {
        if (configResolve("leveltype", i % 2 ? "prod" : "test", name, bench.msg) != 0) return 1;
    }
    dbCommit();
    t1 = seconds();
    printf("configuration values resolved:  %8.0f per second (exact and unique beginnings)\n", values / (t1 - t0));

    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

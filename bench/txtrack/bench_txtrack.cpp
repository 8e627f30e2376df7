// bench_txtrack.cpp - figures of the track transactions, run in this
// process on a throw-away family made by the family-creation script (each
// transaction with its status line, checks, id commit, records, commit and
// notification files, as a worker runs it, without the wire):
//   - track creations per second on a release of the full process with 20
//     approvers and 10 environments (one track row, 20 approval records,
//     10 test records and 21 notifications each);
//   - approval answers per second, the last of each track moving it into
//     fix.
//
// Usage: bench_txtrack [scale]   (scale multiplies the counts, default 1)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"

constexpr int APPROVERS = 20;
constexpr int ENVIRONMENTS = 10;

// The monotonic clock in seconds.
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
    char kind[KIND_WORD_SIZE];
} bench;

// Ends a transaction as the request frame does; exits on a refusal.
static void expectOk(int rc, const char *what) {
    if (rc != 0) {
        dbRollback();
        fprintf(stderr, "bench_txtrack: %s refused (%d): %s", what, rc, bench.msg);
        exit(1);
    }
    dbCommit();
    bench.msg[0] = '\0';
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

// The login of approver i.
static std::string approver(int i) { return "appr" + std::to_string(i); }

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
    netState.isFileReport = 0;
    netState.isNetReport = 0;
    actAs(bench.family);

    // The approvers (the testers are the same users) and the release.
    for (int i = 0; i < APPROVERS; i++) {
        UserRecord u{};
        u.id = 900000 + i;
        snprintf(u.login, sizeof u.login, "%s", approver(i).c_str());
        strcpy(u.superUser, "no");
        snprintf(u.address, sizeof u.address, "%s@host.example", u.login);
        strcpy(u.addDate, now());
        strcpy(u.lastUpdate, u.addDate);
        dbgUserAdd(&u);
    }
    dbCommit();
    expectOk(txCompCreate("lib", "root", nullptr, "none", "benchmark component", bench.msg), "txCompCreate");
    expectOk(txReleaseCreate("r1", "lib", "full", "env0", approver(0).c_str(), approver(0).c_str(), "benchmark",
                             nullptr, bench.msg),
             "txReleaseCreate");
    for (int i = 1; i < APPROVERS; i++) expectOk(txApproverCreate(approver(i).c_str(), "r1", bench.msg), "approver");
    for (int i = 1; i < ENVIRONMENTS; i++) {
        std::string env = "env" + std::to_string(i);
        expectOk(txEnvCreate(env.c_str(), "r1", approver(i).c_str(), bench.msg), "txEnvCreate");
    }

    // The defects, put in as rows.
    const int tracks = 200 * scale;
    CompRecord comp{};
    if (dbgCompGetByName(&comp, "lib") != 0) return 1;
    int compId = comp.id;
    for (int i = 0; i < tracks; i++) {
        DefectRecord d{};
        d.id = 800000 + i;
        strcpy(d.type, "defect");
        strcpy(d.prefix, "d");
        snprintf(d.name, sizeof d.name, "b%d", i);
        d.compId = compId;
        strcpy(d.state, "working");
        strcpy(d.abstract, "benchmark defect");
        strcpy(d.addDate, now());
        strcpy(d.lastUpdate, d.addDate);
        d.originId = 1;
        d.ownerId = 1;
        dbgDefectAdd(&d);
    }
    dbCommit();

    double t0 = seconds();
    for (int i = 0; i < tracks; i++) {
        std::string name = "b" + std::to_string(i);
        expectOk(txTrackCreate("r1", name.c_str(), nullptr, nullptr, bench.kind, bench.msg), "txTrackCreate");
        if (i % 20 == 19) emptyQueue();
    }
    double t1 = seconds();
    printf("track creations:                %8.0f per second (%d approvers, %d environments, %d tracks)\n",
           tracks / (t1 - t0), APPROVERS, ENVIRONMENTS, tracks);

    // Every approver accepts every track; the last answer moves it to fix.
    const int answered = tracks < 50 ? tracks : 50;
    t0 = seconds();
    for (int a = 0; a < APPROVERS; a++) {
        actAs(approver(a).c_str());
        for (int i = 0; i < answered; i++) {
            std::string name = "b" + std::to_string(i);
            expectOk(txApprovalChangeState("r1", name.c_str(), approver(a).c_str(), "accept", bench.msg),
                     "txApprovalChangeState");
        }
        emptyQueue();
    }
    t1 = seconds();
    printf("approval answers:               %8.0f per second (%d tracks into fix after %d answers each)\n",
           answered * APPROVERS / (t1 - t0), answered, APPROVERS);

    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

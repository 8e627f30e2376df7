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

#include "benchtx.h"
#include "benchutil.h"
#include "configlookup.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    if (benchTxFamily("bench", true) != 0) return 1;

    // Component creations: a tree of fan-out 8 below the root.
    const int comps = 400 * scale;
    std::vector<std::string> names = {"root"};
    double t0 = benchSeconds();
    for (int i = 0; i < comps; i++) {
        std::string name = "c" + std::to_string(i);
        const std::string &parent = names[static_cast<size_t>(i / 8)];
        benchTxOk(txCompCreate(name.c_str(), parent.c_str(), nullptr, "full", "benchmark component", benchTx.msg),
                 "txCompCreate");
        names.push_back(name);
        if (i % 100 == 99) benchEmptyQueue();
    }
    double t1 = benchSeconds();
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
    if (dbCommit() != 0) exit(1);
    benchTxOk(txAccessCreate("granter", "root", "all", benchTx.msg), "txAccessCreate");
    benchActAs("granter");
    const int grants = 200 * scale;
    t0 = benchSeconds();
    for (int i = 0; i < grants; i++) {
        std::string comp = "c" + std::to_string(i % comps);
        benchTxOk(txAccessCreate("grantee", comp.c_str(), "developer", benchTx.msg), "txAccessCreate");
        benchTxOk(txAccessDelete("grantee", comp.c_str(), "developer", benchTx.msg), "txAccessDelete");
        if (i % 100 == 99) benchEmptyQueue();
    }
    t1 = benchSeconds();
    printf("access grant and removal pairs: %8.0f per second (inherited authority, %d pairs)\n", grants / (t1 - t0),
           grants);
    benchActAs(benchTx.family);

    // Releases of the full process, with an approver and an environment.
    const int releases = 200 * scale;
    t0 = benchSeconds();
    for (int i = 0; i < releases; i++) {
        std::string name = "r" + std::to_string(i);
        benchTxOk(
            txReleaseCreate(name.c_str(), "c1", "full", "linux", "grantee", "granter", "benchmark", nullptr, benchTx.msg),
            "txReleaseCreate");
        if (i % 100 == 99) benchEmptyQueue();
    }
    t1 = benchSeconds();
    for (int i = 0; i < releases; i++) {
        std::string name = "r" + std::to_string(i);
        benchTxOk(txReleaseDelete(name.c_str(), benchTx.msg), "txReleaseDelete");
        if (i % 100 == 99) benchEmptyQueue();
    }
    double t2 = benchSeconds();
    printf("release creations:              %8.0f per second (full process, approver and environment)\n",
           releases / (t1 - t0));
    printf("release deletions:              %8.0f per second\n", releases / (t2 - t1));

    // The long view of the root: every component below it, one line each.
    const int views = 5 * scale;
    t0 = benchSeconds();
    for (int i = 0; i < views; i++) benchTxOk(txCompView("root", 3, benchTx.msg), "txCompView");
    t1 = benchSeconds();
    printf("long view of the root:          %8.1f ms each (%d components below it)\n", (t1 - t0) * 1000 / views, comps);

    // Configuration values.
    const int values = 20000 * scale;
    char name[CONFIG_NAME_SIZE];
    t0 = benchSeconds();
    for (int i = 0; i < values; i++) {
        if (configResolve("leveltype", i % 2 ? "prod" : "test", name, benchTx.msg) != 0) return 1;
    }
    if (dbCommit() != 0) exit(1);
    t1 = benchSeconds();
    printf("configuration values resolved:  %8.0f per second (exact and unique beginnings)\n", values / (t1 - t0));

    dbExit();
    return 0;
}

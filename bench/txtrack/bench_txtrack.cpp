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

#include "benchtx.h"
#include "benchutil.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"

constexpr int APPROVERS = 20;
constexpr int ENVIRONMENTS = 10;

// The kind word that a track creation hands back.
static char kind[KIND_WORD_SIZE];

// The login of approver i.
static std::string approver(int i) { return "appr" + std::to_string(i); }

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    if (benchTxFamily("bench", false) != 0) return 1;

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
    if (dbCommit() != 0) exit(1);
    benchTxOk(txCompCreate("lib", "root", nullptr, "none", "benchmark component", benchTx.msg), "txCompCreate");
    benchTxOk(txReleaseCreate("r1", "lib", "full", "env0", approver(0).c_str(), approver(0).c_str(), "benchmark",
                             nullptr, benchTx.msg),
             "txReleaseCreate");
    for (int i = 1; i < APPROVERS; i++) benchTxOk(txApproverCreate(approver(i).c_str(), "r1", benchTx.msg), "approver");
    for (int i = 1; i < ENVIRONMENTS; i++) {
        std::string env = "env" + std::to_string(i);
        benchTxOk(txEnvCreate(env.c_str(), "r1", approver(i).c_str(), benchTx.msg), "txEnvCreate");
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
    if (dbCommit() != 0) exit(1);

    double t0 = benchSeconds();
    for (int i = 0; i < tracks; i++) {
        std::string name = "b" + std::to_string(i);
        benchTxOk(txTrackCreate("r1", name.c_str(), nullptr, nullptr, kind, benchTx.msg), "txTrackCreate");
        if (i % 20 == 19) benchEmptyQueue();
    }
    double t1 = benchSeconds();
    printf("track creations:                %8.0f per second (%d approvers, %d environments, %d tracks)\n",
           tracks / (t1 - t0), APPROVERS, ENVIRONMENTS, tracks);

    // Every approver accepts every track; the last answer moves it to fix.
    const int answered = tracks < 50 ? tracks : 50;
    t0 = benchSeconds();
    for (int a = 0; a < APPROVERS; a++) {
        benchActAs(approver(a).c_str());
        for (int i = 0; i < answered; i++) {
            std::string name = "b" + std::to_string(i);
            benchTxOk(txApprovalChangeState("r1", name.c_str(), approver(a).c_str(), "accept", benchTx.msg),
                     "txApprovalChangeState");
        }
        benchEmptyQueue();
    }
    t1 = benchSeconds();
    printf("approval answers:               %8.0f per second (%d tracks into fix after %d answers each)\n",
           answered * APPROVERS / (t1 - t0), answered, APPROVERS);

    dbExit();
    return 0;
}

// bench_recrelease.cpp - figures of the release-workflow records on a
// throw-away family made by the family-creation script:
//   - traversal rows per second over the 20,000 tracks of one release
//     (dbgTrackGetByRelease, the archive program's walk; the committed-
//     without-a-level selection; the track view of one defect's tracks
//     beside them);
//   - creating one track's records in a release with 50 approvers and 50
//     test environments the way the track transactions do it (read the two
//     lists, add the track, one approval and one test record per member,
//     commit): inserts per second, each track one transaction.
//
// Usage: bench_recrelease [scale]   (scale multiplies the work, default 1)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchutil.h"
#include "db.h"
#include "list.h"

static struct {
    std::string dir, home;
    const char *family = "bench";
} bench;

#define SET(field, text) snprintf(field, sizeof field, "%s", text)

static void addRelease(int id, const char *name) {
    ReleaseRecord r{};
    r.id = id;
    SET(r.name, name);
    r.compId = 2;
    SET(r.binding, "yes");
    r.userId = 1;
    SET(r.addDate, now());
    SET(r.lastUpdate, r.addDate);
    SET(r.process, "full");
    for (char *flag : {r.track, r.approve, r.fix, r.lvl, r.test}) snprintf(flag, RELEASES_TRACK_SIZE, "%s", "yes");
    dbgReleaseAdd(&r);
}

// Walks one traversal to its end; returns the rows it delivered.
template <typename Step>
static int traverse(Step step) {
    int rows = 0;
    step(0);
    while (step(1) == 0) rows++;
    return rows;
}

static void traversals(int scale) {
    constexpr int tracks = 20000, others = 10000, release = 100;
    addRelease(release, "big");
    for (int r = 1; r <= 7; r++) addRelease(release + r, ("other" + std::to_string(r)).c_str());
    // The release's 20,000 tracks, a third in "test", the rest "complete",
    // their last changes spread over 28 days; then 10,000 tracks of seven
    // other releases for the first 10,000 defects, which so have two tracks.
    for (int i = 0; i < tracks + others; i++) {
        TrackRecord t{};
        t.id = 1000 + i;
        t.releaseId = i < tracks ? release : release + 1 + i % 7;
        t.defectId = 500000 + (i < tracks ? i : i - tracks);
        t.userId = 1;
        SET(t.state, i % 3 ? "complete" : "test");
        SET(t.addDate, "124/01/01 10:00:00");
        snprintf(t.lastUpdate, sizeof t.lastUpdate, "124/01/%02d 10:00:00", 1 + i % 28);
        dbgTrackAdd(&t);
    }
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_READ);
    int passes = 5 * scale;
    TrackRecord r;
    long seen = 0;
    double start = benchSeconds();
    for (int p = 0; p < passes; p++)
        seen += traverse([&](int mode) { return dbgTrackGetByRelease(mode, &r, release); });
    double t = benchSeconds() - start;
    printf("dbgTrackGetByRelease:                %9.0f rows/s  (%ld rows in %d passes, %.3f s)\n", seen / t, seen,
           passes, t);
    seen = 0;
    start = benchSeconds();
    for (int p = 0; p < passes; p++)
        seen += traverse(
            [&](int mode) { return dbgTrackGetByReleaseCommittedNoLevel(mode, &r, release, "124/01/15 10:00:00"); });
    t = benchSeconds() - start;
    printf("dbgTrackGetByReleaseCommittedNoLevel: %8.0f rows/s  (%ld rows in %d passes, %.3f s)\n", seen / t, seen,
           passes, t);
    TrackViewRecord v;
    int walks = 2000 * scale;
    seen = 0;
    start = benchSeconds();
    for (int i = 0; i < walks; i++)
        seen += traverse([&](int mode) { return dbgTrackviewGet(mode, &v, 500000 + i % 10000); });
    t = benchSeconds() - start;
    printf("dbgTrackviewGet of one defect:       %9.0f traversals/s  (%d traversals, %ld rows)\n", walks / t, walks,
           seen);
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_WRITE);
}

static void trackRecords(int scale) {
    constexpr int members = 50, release = 200;
    addRelease(release, "wide");
    for (int i = 0; i < members; i++) {
        UserRecord u{};
        u.id = 300 + i;
        snprintf(u.login, sizeof u.login, "tester%d", i);
        SET(u.superUser, "no");
        SET(u.addDate, now());
        dbgUserAdd(&u);
        ApproverRecord a{release, u.id};
        dbgApproverAdd(&a);
        EnvRecord e{};
        snprintf(e.name, sizeof e.name, "env%02d", i);
        e.releaseId = release;
        e.userId = u.id;
        dbgEnvAdd(&e);
    }
    if (dbCommit() != 0) exit(1);
    int newTracks = 100 * scale;
    long inserts = 0;
    double start = benchSeconds();
    for (int k = 0; k < newTracks; k++) {
        char date[26];
        SET(date, now());
        TrackRecord t{};
        t.id = 700000 + k;
        t.releaseId = release;
        t.defectId = 800000 + k;
        t.userId = 1;
        SET(t.state, "approve");
        SET(t.addDate, date);
        SET(t.lastUpdate, date);
        dbgTrackAdd(&t);
        inserts++;
        List *approvers = listNew();
        dbgApproverviewGet(approvers, release);
        listRewind(approvers);
        while (!listEnd(approvers)) {
            auto *a = static_cast<ApproverViewRecord *>(listGet(approvers));
            ApprovalRecord p{};
            p.trackId = t.id;
            p.userId = a->userId;
            SET(p.state, "ready");
            SET(p.addDate, date);
            SET(p.lastUpdate, date);
            dbgApprovalAdd(&p);
            inserts++;
        }
        listFree(approvers, free);
        List *envs = listNew();
        dbgEnvGet(envs, release);
        listRewind(envs);
        while (!listEnd(envs)) {
            auto *e = static_cast<EnvRecord *>(listGet(envs));
            TestRecord x{};
            x.trackId = t.id;
            SET(x.envName, e->name);
            x.userId = e->userId;
            SET(x.state, "notReady");
            SET(x.addDate, date);
            SET(x.lastUpdate, date);
            dbgTestAdd(&x);
            inserts++;
        }
        listFree(envs, free);
        if (dbCommit() != 0) exit(1);
    }
    double t = benchSeconds() - start;
    int approvals = dbgApprovalDone(700000), tests = dbgTestExistsIncomplete(700000);
    if (dbCommit() != 0) exit(1);
    printf("new track, %d approvers, %d envs:    %9.0f inserts/s  (%d transactions of %ld inserts, %.1f tracks/s%s)\n",
           members, members, inserts / t, newTracks, inserts / newTracks, newTracks / t,
           approvals == 1 && tests == 1 ? "" : "; RECORDS MISSING");
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    traversals(scale);
    trackRecords(scale);
    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

// bench_db.cpp - figures of the database layer on a throw-away family made
// by the family-creation script:
//   - getNextId reservations per second with 8 contending processes (and a
//     check that all ranges are disjoint and contiguous);
//   - keyed single-row reads per second;
//   - add-and-commit transactions per second with synchronous FULL and NORMAL;
//   - dbReport rows per second over a 100,000-row view, beside the sqlite3
//     command running the same SELECT into /dev/null.
//
// Usage: bench_db [scale]   (scale multiplies the work, default 1)
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "benchutil.h"
#include "db.h"
#include "msg.h"

// Times four kinds of database work in a fixed order, printing one figure or more for each. main
// makes the family, and its directory and home are kept in the one shared struct, from which login
// opens the database. The reservation run closes the connection, lets forked workers open their
// own, and logs in again for the steps that follow. The later steps share that connection, so each
// puts the transaction mode or synchronous setting back before it returns.
static struct {
    std::string dir, home;
    const char *family = "bench";
} bench;

static void login() {
    if (dbInitAt(bench.home.c_str(), bench.family) != 0) exit(1);
}

static void reservations(int scale) {
    constexpr int workers = 8, count = 5;
    int rounds = 500 * scale;
    int out[2];
    if (pipe(out) != 0) exit(1);
    // An SQLite connection must not be carried across fork, so it is closed here; each worker
    // opens its own and the parent logs in again at the end.
    dbExit();
    double start = benchSeconds();
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; w++) {
        // A worker that leaves through exit flushes its copy of the stdio buffers, so pending
        // output would otherwise appear twice.
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            login();
            for (int i = 0; i < rounds; i++) {
                dbLock(TBL_SEQUENCE);
                int id = getNextId("general", count);
                if (dbCommit() != 0) exit(1);
                // A write this small to a pipe is atomic, so ids from different workers cannot
                // mix.
                if (write(out[1], &id, sizeof id) != sizeof id) _exit(1);
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    // The read loop ends only when no write end is open, so the parent's copy has to go first.
    close(out[1]);
    std::set<int> ids;
    bool disjoint = true;
    int id;
    // Draining comes before waitpid, since workers would block on a full pipe. Each id read stands
    // for count ids, and a repeated one clears disjoint.
    while (read(out[0], &id, sizeof id) == sizeof id)
        for (int k = 0; k < count; k++) disjoint = ids.insert(id + k).second && disjoint;
    close(out[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    double t = benchSeconds() - start;
    int total = workers * rounds;
    // At scale 1, 4000 reservations of 5 must give 20000 distinct ids spanning exactly 20000. The
    // size test comes first, so an empty set is never dereferenced.
    bool contiguous = disjoint && ids.size() == static_cast<size_t>(total * count) &&
                      *ids.rbegin() - *ids.begin() + 1 == total * count;
    printf("getNextId, %d processes:     %9.0f reservations/s  (%d reservations of %d ids; %s)\n", workers,
           total / t, total, count, contiguous ? "disjoint and contiguous" : "RANGES OVERLAP OR HAVE GAPS");
    login();
}

static void keyedReads(int scale) {
    constexpr int users = 1000;
    for (int i = 0; i < users; i++) {
        UserRecord u{};
        u.id = 1000 + i;
        snprintf(u.login, sizeof u.login, "user%d", i);
        strcpy(u.superUser, "no");
        strcpy(u.addDate, now());
        dbgUserAdd(&u);
    }
    if (dbCommit() != 0) exit(1);
    int reads = 100000 * scale;
    dbTransactionMode(DB_TX_READ);
    double start = benchSeconds();
    long found = 0;
    // Ids cycle through 1000 to 1999, the users just committed, so found should equal reads.
    for (int i = 0; i < reads; i++) {
        UserRecord u;
        found += dbgUserGetById(&u, 1000 + i % users) == 0;
    }
    double t = benchSeconds() - start;
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_WRITE);
    printf("keyed single-row reads:      %9.0f reads/s  (%ld of %d found)\n", reads / t, found, reads);
}

static void addAndCommit(int scale, int full) {
    dbSetSynchronous(full);
    int transactions = (full ? 300 : 3000) * scale;
    // Static, so names go on across calls: at scale 1 the FULL run ends at h100299 and the NORMAL
    // run starts at h100300.
    static int next = 100000;
    double start = benchSeconds();
    for (int i = 0; i < transactions; i++) {
        HostRecord h{};
        h.userId = 1;
        snprintf(h.name, sizeof h.name, "h%d.example", next++);
        strcpy(h.login, "bench");
        dbgHostAdd(&h);
        if (dbCommit() != 0) exit(1);
    }
    double t = benchSeconds() - start;
    printf("add and commit, %-6s       %9.0f transactions/s  (%d)\n", full ? "FULL:" : "NORMAL:", transactions / t,
           transactions);
    dbSetSynchronous(1);
}

static int rowsSeen;
static int countRow(void *) {
    rowsSeen++;
    return 0;
}

static void reportRows() {
    // 1000 defects in 100 releases: 100,000 tracks, read through TrackView.
    dbExecute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
              "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID, OWNERID, AGE, RELEASEID) "
              "SELECT 10000 + i, 'defect', 'd', 'n' || i, 2, 'open', 'abstract of defect ' || i, 1, 1, 0, 0 FROM n");
    dbExecute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
              "INSERT INTO RELEASES (ID, NAME, COMPID, USERID, RELSIZE) SELECT 20000 + i, 'r' || i, 2, 1, 0 FROM n");
    // Defect 10001 with release 20001 gives track 100101, and defect 11000 with release 20100
    // gives 200100. Release offsets 1 to 100 fill one step of 100, so ids never collide.
    dbExecute("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) "
              "SELECT 100000 + (d.ID - 10000) * 100 + (r.ID - 20000), r.ID, d.ID, 1, 'fix', '126/01/01 00:00:00', "
              "'126/01/01 00:00:00' FROM DEFECTS d, RELEASES r WHERE d.ID > 10000 AND r.ID > 20000");
    // The sqlite3 process below sees only committed rows.
    if (dbCommit() != 0) exit(1);
    char msg[MSG_BUFF_SIZE] = "";
    dbTransactionMode(DB_TX_READ);
    rowsSeen = 0;
    double start = benchSeconds();
    int rc = dbReport(TBL_TRACKVIEW, "1=1", countRow, msg, nullptr);
    double t = benchSeconds() - start;
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_WRITE);
    std::string db = bench.home + "/db/" + bench.family + ".db";
    start = benchSeconds();
    // This time includes starting the process and opening the database, which dbReport's does not.
    int status = benchRun({"sqlite3", db, "select * from TrackView where 1=1"}, "/dev/null");
    double s = benchSeconds() - start;
    printf("dbReport over TrackView:     %9.0f rows/s  (%d rows in %.3f s%s)\n", rowsSeen / t, rowsSeen, t,
           rc ? ", FAILED" : "");
    printf("sqlite3 command, same query: %9.0f rows/s  (%.3f s%s); dbReport / sqlite3 time ratio %.2f\n", rowsSeen / s,
           s, status ? ", FAILED" : "", t / s);
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    // atoi gives 0 for text that is not a number, which also becomes 1.
    if (scale < 1) scale = 1;
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    reservations(scale);
    keyedReads(scale);
    addAndCommit(scale, 1);
    addAndCommit(scale, 0);
    reportRows();
    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

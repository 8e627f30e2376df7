// bench_commit.cpp - figures of the commit without a level, run in this
// process on a throw-away family made by the family-creation script: a
// track of a release with tracking alone, 1,000 changed files (a delta of
// each to its next version), moved to integrate, which commits every
// change into its file and completes the track in one transaction, as a
// worker runs it, without the wire.
//
// Usage: bench_commit [scale]   (scale multiplies the tracks, default 1;
// every track has 1,000 files of its own)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "benchtx.h"
#include "benchutil.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "session.h"
#include "transactions.h"

constexpr int FILES = 1000;

// Runs one statement of the set-up; ends the program when it fails.
static void exec(const std::string &statement) {
    if (dbExecute(statement.c_str()) != 0) {
        fprintf(stderr, "bench_commit: %s failed\n", statement.c_str());
        exit(1);
    }
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    const int tracks = 3 * scale;
    if (benchTxFamily("bench", false) != 0) return 1;
    benchTxOk(txCompCreate("lib", "root", nullptr, "none", "benchmark component", benchTx.msg), "txCompCreate");
    benchTxOk(txReleaseCreate("r1", "lib", "track", nullptr, nullptr, nullptr, "benchmark", nullptr, benchTx.msg),
              "txReleaseCreate");
    ReleaseRecord rel{};
    CompRecord comp{};
    if (dbgReleaseGetByName(&rel, "r1") != 0 || dbgCompGetByName(&comp, "lib") != 0) return 1;
    std::string rs = std::to_string(rel.id);

    // Each track: its defect, its row in fix and 1,000 files, each with a
    // committed version and the track's pending delta.
    for (int t = 0; t < tracks; t++) {
        int defect = 800000 + t, track = 700000 + t;
        exec("INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID, OWNERID, ADDDATE,"
             " LASTUPDATE) VALUES (" + std::to_string(defect) + ", 'defect', 'd', 'b" + std::to_string(t) + "', " +
             std::to_string(comp.id) + ", 'working', 'benchmark defect', 1, 1, '126/01/01 00:00:00',"
             " '126/01/01 00:00:00')");
        exec("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES (" +
             std::to_string(track) + ", " + rs + ", " + std::to_string(defect) +
             ", 1, 'fix', '126/01/01 00:00:00', '126/01/01 00:00:00')");
        for (int f = 0; f < FILES; f++) {
            int id = t * FILES + f + 1;
            std::string is = std::to_string(id), v1 = std::to_string(2 * id), v2 = std::to_string(2 * id + 1);
            exec("INSERT INTO PATH (ID, NAME) VALUES (" + is + ", 'src/t" + std::to_string(t) + "/file" +
                 std::to_string(f) + ".c')");
            exec("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (" + v1 + ", 0, " + is + ", '1.1'), (" +
                 v2 + ", " + v1 + ", " + is + ", '1.2')");
            exec("INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE,"
                 " RELEASEID) VALUES (" + is + ", " + is + ", " + is + ", " + is + ", " + v1 + ", " + v2 +
                 ", '125/01/01 00:00:00', '125/01/01 00:00:00', " + rs + ")");
            exec("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES (" + is + ", " +
                 std::to_string(track) + ", " + is + ", " + v2 + ", 0, 'delta')");
        }
    }
    if (dbCommit() != 0) exit(1);

    char kind[KIND_WORD_SIZE];
    double total = 0;
    for (int t = 0; t < tracks; t++) {
        std::string name = "b" + std::to_string(t);
        double t0 = benchSeconds();
        benchTxOk(txTrackChangeState("r1", name.c_str(), "integrate", kind, benchTx.msg), "txTrackChangeState");
        total += benchSeconds() - t0;
        benchEmptyQueue();
    }
    int committed = 0;
    FileRecord file{};
    if (dbgFileGetById(&file, 1) == 0 && file.versionId == 3) committed = 1;
    if (dbCommit() != 0) exit(1);
    if (!committed) {
        fprintf(stderr, "bench_commit: the first file was not committed\n");
        return 1;
    }
    printf("commit without a level:         %8.0f changes per second (%d tracks of %d changed files,"
           " %.3f s per track)\n",
           tracks * FILES / total, tracks, FILES, total / tracks);
    dbExit();
    return 0;
}

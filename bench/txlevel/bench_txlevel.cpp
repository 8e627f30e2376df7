// bench_txlevel.cpp - figures of the level commit and the level maps, run
// in this process on a throw-away family made by the family-creation
// script (each transaction with its status line, checks, level check,
// commit and notification files, as a worker runs it, without the wire):
//   - the long and the short level check of a level of 50 tracks that
//     changed 5,000 files of a release of 20,000 committed files;
//   - the commit of that level (the level check that
//     TAVO_LEVEL_COMMIT_SHORT_CHECK selects, the tracks, the change and
//     file commits and the map of 20,000 lines, in one database
//     transaction);
//   - map lines read per second, the whole map and its changed lines.
//
// The files, versions and changes are put in as rows: the version-control
// archives play no part in a commit.
//
// Usage: [TAVO_LEVEL_COMMIT_SHORT_CHECK=YES] bench_txlevel [scale]
//        (scale multiplies the counts, default 1)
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
#include "txlevel.h"

constexpr int TRACKS = 50;

// Runs one statement; ends the program when it fails.
static void exec(const std::string &statement) {
    if (dbExecute(statement.c_str()) != 0) {
        fprintf(stderr, "bench_txlevel: statement failed: %.200s\n", statement.c_str());
        exit(1);
    }
}

// Reads the map whole or by its changed lines; returns the lines per second.
static double readMap(const char *deltaOnly, int *lines) {
    double t0 = benchSeconds();
    List *list = listNew();
    *lines = mapGetList("L1", "r1", deltaOnly, list);
    if (dbCommit() != 0) exit(1);
    double t1 = benchSeconds();
    listFree(list, free);
    if (*lines < 0) {
        fprintf(stderr, "bench_txlevel: the map cannot be read (%d)\n", *lines);
        exit(1);
    }
    return *lines / (t1 - t0);
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    const int files = 20000 * scale, changed = 5000 * scale;
    if (benchTxFamily("bench", false) != 0) return 1;
    benchTxOk(txCompCreate("lib", "root", nullptr, "none", "benchmark component", benchTx.msg), "txCompCreate");
    benchTxOk(txReleaseCreate("r1", "lib", "trackLevel", nullptr, nullptr, nullptr, "benchmark", nullptr, benchTx.msg),
              "txReleaseCreate");
    ReleaseRecord rel{};
    CompRecord comp{};
    if (dbgReleaseGetByName(&rel, "r1") != 0 || dbgCompGetByName(&comp, "lib") != 0) return 1;
    std::string r = std::to_string(rel.id);

    // The release's files: file i at path i with committed version i; the
    // changed ones have a new version 1,000,000 + i made by track i % 50.
    for (int i = 1; i <= files; i++) {
        std::string id = std::to_string(i);
        exec("INSERT INTO PATH (ID, NAME) VALUES (" + id + ", 'src/dir" + std::to_string(i % 100) + "/file" + id +
             ".c')");
        exec("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (" + id + ", 0, " + id + ", '1.1')");
        bool isChanged = i <= changed;
        std::string nu = isChanged ? std::to_string(1000000 + i) : id;
        if (isChanged) {
            exec("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (" + nu + ", " + id + ", " + id +
                 ", '1.2')");
        }
        exec("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE,"
             " RELEASEID) VALUES (" + id + ", " + std::to_string(comp.id) + ", " + id + ", " + id + ", " + id + ", " +
             id + ", " + nu + ", '125/01/01 00:00:00', '125/01/01 00:00:00', " + r + ")");
    }
    for (int t = 0; t < TRACKS; t++) {
        std::string item = std::to_string(800000 + t), track = std::to_string(700000 + t);
        exec("INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID, OWNERID) VALUES (" +
             item + ", 'defect', 'd', 'b" + std::to_string(t) + "', " + std::to_string(comp.id) +
             ", 'working', 'benchmark defect', 1, 1)");
        exec("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES (" + track +
             ", " + r + ", " + item + ", 1, 'integrate', '126/01/01 00:00:00', '126/01/01 00:00:00')");
    }
    for (int i = 1; i <= changed; i++) {
        exec("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) VALUES (" +
             std::to_string(i) + ", " + std::to_string(700000 + i % TRACKS) + ", " + std::to_string(i) + ", " +
             std::to_string(1000000 + i) + ", 0, 'delta', 1)");
    }
    if (dbCommit() != 0) exit(1);
    benchTxOk(txLevelCreate("L1", "r1", nullptr, benchTx.msg), "txLevelCreate");
    for (int t = 0; t < TRACKS; t++) {
        char kind[KIND_WORD_SIZE];
        std::string name = "b" + std::to_string(t);
        benchTxOk(txMemberCreate("L1", "r1", name.c_str(), kind, benchTx.msg), "txMemberCreate");
    }
    benchEmptyQueue();

    // The two level checks alone, then the commit once, with the check that
    // TAVO_LEVEL_COMMIT_SHORT_CHECK selects (the long one by default).
    for (int longFlag : {1, 0}) {
        double t0 = benchSeconds();
        benchTxOk(txLevelCheck("L1", "r1", longFlag, benchTx.msg), "txLevelCheck");
        double t1 = benchSeconds();
        printf("level check, %s:               %8.2f seconds (%d members, %d changed files)\n",
               longFlag ? "long " : "short", t1 - t0, TRACKS, changed);
    }
    const char *shortCheck = getenv("TAVO_LEVEL_COMMIT_SHORT_CHECK");
    bool isShort = shortCheck != nullptr && (strcmp(shortCheck, "YES") == 0 || strcmp(shortCheck, "yes") == 0);
    double t0 = benchSeconds();
    benchTxOk(txLevelCommit("L1", "r1", benchTx.msg), "txLevelCommit");
    double t1 = benchSeconds();
    benchEmptyQueue();
    printf("level commit, %s check:        %8.2f seconds (%d tracks, %d changed files, %d files)\n",
           isShort ? "short" : "long ", t1 - t0, TRACKS, changed, files);
    int lines;
    double rate = readMap("no", &lines);
    printf("map lines read, whole map:      %8.0f per second (%d lines)\n", rate, lines);
    rate = readMap("yes", &lines);
    printf("map lines read, changed lines:  %8.0f per second (%d of %d lines)\n", rate, lines, files);
    dbExit();
    return 0;
}

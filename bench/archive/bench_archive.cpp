// bench_archive.cpp - figures of the archive program's populate walk on a
// throw-away family made by the family-creation script: one release of
// 10,000 complete tracks in 10 levels, 100,000 changes on 20,000 files and
// 20,000 defects, archived whole (rows written per second into the populate
// file) and estimated (seconds for the same walk without writing).
//
// Usage: bench_archive [scale]   (scale divides the family, default 1)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive.h"
#include "benchutil.h"
#include "etc.h"

// Fills the release with the rows, in one transaction.
static void fill(int tracks, int changesPerTrack, int files, int defects) {
    auto run = [](const std::string &s) { dbExecute(s.c_str()); };
    std::string seq = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    run("INSERT INTO RELEASES (ID, NAME, COMPID, USERID, ADDDATE, LASTUPDATE, PROCESS) "
        "VALUES (10, 'r1', 2, 1, '96/01/01 10:00:00', '96/01/01 10:00:00', 'none')");
    run("INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, ADDDATE, COMMITDATE, LASTUPDATE, STATE) " + seq +
        "10) SELECT 100 + i, 'l' || i, 10, 1, '96/01/01 10:00:00', printf('96/02/%02d 10:00:00', i), "
        "'96/02/20 10:00:00', 'complete' FROM n");
    run("INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, LASTUPDATE, ADDDATE, ORIGINID, "
        "OWNERID, AGE, RELEASEID) " +
        seq + std::to_string(defects) +
        ") SELECT 1000000 + i, 'defect', 'd', 'd' || i, 2, 'closed', 'the abstract of defect ' || i, "
        "'96/01/01 10:00:00', '96/01/01 10:00:00', 1, 1, 0, 10 FROM n");
    run("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ACTUAL, ADDDATE, LASTUPDATE) " + seq +
        std::to_string(tracks) +
        ") SELECT 2000000 + i, 10, 1000000 + i, 1, 'complete', 'l' || (1 + i % 10), '96/01/01 10:00:00', "
        "'96/02/20 10:00:00' FROM n");
    run("INSERT INTO INCLUSIONS (LEVELID, TRACKID) SELECT 101 + (ID % 10), ID FROM TRACKS");
    run("INSERT INTO PATH (ID, NAME) " + seq + std::to_string(files) +
        ") SELECT 3000000 + i, 'src/f' || i || '.c' FROM n");
    run("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, REMARKS, CHANGEDATE, SID, VERSIZE) " + seq +
        std::to_string(tracks * changesPerTrack) + ") SELECT 4000000 + i, CASE WHEN i > " + std::to_string(files) +
        " THEN 4000000 + i - " + std::to_string(files) + " ELSE 0 END, 5000000 + (i - 1) % " + std::to_string(files) +
        ", 1, 'remarks', '96/01/01 10:00:00', '1.' || i, 100 FROM n");
    run("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, "
        "LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) " +
        seq + std::to_string(files) +
        ") SELECT 6000000 + i, 2, 5000000 + i - 1, 3000000 + i, 3000000 + i, 0, 0, '96/01/01 10:00:00', "
        "'96/01/01 10:00:00', '96/01/01 10:00:00', 'f' || i || '.c', 'text', 10, '644' FROM n");
    run("UPDATE FILES SET VERSIONID = (SELECT MAX(ID) FROM VERSIONS v WHERE v.SOURCEID = FILES.SOURCEID), "
        "NUVERSIONID = (SELECT MAX(ID) FROM VERSIONS v WHERE v.SOURCEID = FILES.SOURCEID)");
    run("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) "
        "SELECT 3000000 + 1 + (v.ID - 4000001) % " +
        std::to_string(files) + ", 2000000 + 1 + (v.ID - 4000001) % " + std::to_string(tracks) +
        ", 6000000 + 1 + (v.ID - 4000001) % " + std::to_string(files) + ", v.ID, 0, 'delta', 1 FROM VERSIONS v");
    run("UPDATE SEQUENCE SET LASTSERIAL = 7000000 WHERE NAME = 'general'");
    dbCommit();
}

// One run of the walk after the checks; returns its seconds.
static double walk(const std::string &home, int archiving) {
    archiveStateInit();
    arch.out = fopen("/dev/null", "w");
    snprintf(arch.familyHomeDir, sizeof arch.familyHomeDir, "%s", home.c_str());
    snprintf(arch.familyName, sizeof arch.familyName, "bench");
    snprintf(arch.database, sizeof arch.database, "sqlite");
    snprintf(arch.vctype, sizeof arch.vctype, "sccs");
    arch.relNameList = listNew();
    listAppend(arch.relNameList, strsave("r1"));
    arch.archiving = archiving;
    std::string dest = home + (archiving ? "/dest" : "/none");
    mkdir(dest.c_str(), 0700);
    snprintf(arch.fileSystemName, sizeof arch.fileSystemName, "%s", dest.c_str());
    for (int i : {AF_DBDATA, AF_INFO, AF_USERS, AF_NOTES, AF_VERSIONS})
        snprintf(arch.files[i].path, sizeof arch.files[i].path, "%s/%s", dest.c_str(), archiveFileNames[i]);
    if (checkArchivePrereqs() != 0) exit(1);
    if (archiving) createFiles();
    double start = benchSeconds();
    if (generateDbPopulateFile() != 0) exit(1);
    return benchSeconds() - start;
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    std::string dir, home;
    if (benchFamily("bench", &dir, &home) != 0) return 1;
    passwdSet("bench", home.c_str());
    int tracks = 10000 / scale, files = 20000 / scale, defects = 20000 / scale;
    double start = benchSeconds();
    fill(tracks, 10, files, defects);
    printf("family: %d tracks, %d changes, %d files, %d defects (made in %.1f s)\n", tracks, tracks * 10, files,
           defects, benchSeconds() - start);
    double estimate = walk(home, 0);
    printf("estimate walk: %.2f s\n", estimate);
    double seconds = walk(home, 1);
    const ArchiveCounts &c = arch.counts;
    long rows = c.numReleases + c.numLevels + c.numInclusions + c.numTracks + c.numChanges + c.numFiles + c.numPaths +
                c.numDefectsFeatures + c.numComponents + c.numUsers + c.numHosts + c.numSequence + c.numAuthority +
                c.numInterest + c.numConfig + c.numCfgRelProc + c.numCfgComProc;
    printf("archive walk: %ld rows written in %.2f s, %.0f rows/s\n", rows, seconds, rows / seconds);
    dbExit();
    return 0;
}

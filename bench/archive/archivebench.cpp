// archivebench.cpp - the release and the walk state of the archive and
// restore benchmarks (see archivebench.h).
#include "archivebench.h"

#include <sys/stat.h>

#include <cstdio>

#include "archive.h"
#include "etc.h"

// Builds a made-up release with recursive SQL inserts, then points the global archive state at it
// so that the archive's own walk can run without a dialogue. The rows carry no lookups between
// tables: each id is a fixed base plus a counter, and the links are worked out from the same
// counter. The two functions share the release name r1, which the first inserts and the second
// lists for archiving.
void archiveBenchRelease(int tracks, int changesPerTrack, int files, int defects) {
    auto run = [](const std::string &s) { dbExecute(s.c_str()); };
    // Left open after "i < ": each statement appends its bound and the closing parenthesis. The
    // first row comes before the test, so even a bound of 0 yields one row.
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
    // Agrees with ACTUAL because the track base is a multiple of 10: track 2000007 has ACTUAL l8
    // and joins level 108, which is l8.
    run("INSERT INTO INCLUSIONS (LEVELID, TRACKID) SELECT 101 + (ID % 10), ID FROM TRACKS");
    run("INSERT INTO PATH (ID, NAME) " + seq + std::to_string(files) +
        ") SELECT 3000000 + i, 'src/f' || i || '.c' FROM n");
    // Versions go round the sources in turn, each following the one a full round earlier. With
    // 20000 files, version 4020001 follows 4000001, both of source 5000000.
    run("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, REMARKS, CHANGEDATE, SID, VERSIZE) " + seq +
        std::to_string(tracks * changesPerTrack) + ") SELECT 4000000 + i, CASE WHEN i > " + std::to_string(files) +
        " THEN 4000000 + i - " + std::to_string(files) + " ELSE 0 END, 5000000 + (i - 1) % " + std::to_string(files) +
        ", 1, 'remarks', '96/01/01 10:00:00', '1.' || i, 100 FROM n");
    run("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, "
        "LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) " +
        seq + std::to_string(files) +
        ") SELECT 6000000 + i, 2, 5000000 + i - 1, 3000000 + i, 3000000 + i, 0, 0, '96/01/01 10:00:00', "
        "'96/01/01 10:00:00', '96/01/01 10:00:00', 'f' || i || '.c', 'text', 10, '644' FROM n");
    // The files were inserted with version 0; the highest id of a source is its latest version.
    run("UPDATE FILES SET VERSIONID = (SELECT MAX(ID) FROM VERSIONS v WHERE v.SOURCEID = FILES.SOURCEID), "
        "NUVERSIONID = (SELECT MAX(ID) FROM VERSIONS v WHERE v.SOURCEID = FILES.SOURCEID)");
    // The same remainder picks path and file, so both match the version's source. With 10000
    // tracks and 20000 files, versions 4000001 and 4010001 belong to track 2000001 but to files
    // 6000001 and 6010001.
    run("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) "
        "SELECT 3000000 + 1 + (v.ID - 4000001) % " +
        std::to_string(files) + ", 2000000 + 1 + (v.ID - 4000001) % " + std::to_string(tracks) +
        ", 6000000 + 1 + (v.ID - 4000001) % " + std::to_string(files) + ", v.ID, 0, 'delta', 1 FROM VERSIONS v");
    // Lies above the ids given out here while each count stays below a million.
    run("UPDATE SEQUENCE SET LASTSERIAL = 7000000 WHERE NAME = 'general'");
    if (dbCommit() != 0) exit(1);
}

// The reset comes first, as the later lines fill in the fields it would otherwise clear.
void archiveBenchState(const std::string &home, const char *family, int archiving, const std::string &dest) {
    archiveStateInit();
    arch.out = fopen("/dev/null", "w");
    snprintf(arch.familyHomeDir, sizeof arch.familyHomeDir, "%s", home.c_str());
    snprintf(arch.familyName, sizeof arch.familyName, "%s", family);
    snprintf(arch.database, sizeof arch.database, "sqlite");
    snprintf(arch.vctype, sizeof arch.vctype, "sccs");
    arch.relNameList = listNew();
    listAppend(arch.relNameList, strsave("r1"));
    arch.archiving = archiving;
    mkdir(dest.c_str(), 0700);
    snprintf(arch.fileSystemName, sizeof arch.fileSystemName, "%s", dest.c_str());
    for (int i : {AF_DBDATA, AF_INFO, AF_USERS, AF_NOTES, AF_VERSIONS})
        snprintf(arch.files[i].path, sizeof arch.files[i].path, "%s/%s", dest.c_str(), archiveFileNames[i]);
}

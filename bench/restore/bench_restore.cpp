// bench_restore.cpp - figures of the restore's database load on throw-away
// families made by the family-creation script:
//   - rows loaded per second from a populate file of 50 MB (PATH and DEFECTS
//     rows in the archive's statement form, a commit point every 1,000 rows);
//   - the database round trip: the archive's populate walk over a release of
//     10,000 tracks, 100,000 changes, 20,000 files and 20,000 defects (the
//     archive benchmark's family) into a directory, then the load of the
//     populate, notes and versions files into a fresh family.
//
// Usage: bench_restore [scale]   (scale divides both, default 1)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive.h"
#include "archivebench.h"
#include "benchutil.h"
#include "db.h"
#include "etc.h"
#include "restore.h"

// Writes a populate file of about bytes bytes to path; returns its rows.
static long writePopulate(const std::string &path, long bytes) {
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr) exit(1);
    long rows = 0;
    for (long id = 1000000; ftell(fp) < bytes; id++) {
        fprintf(fp, "INSERT INTO PATH (ID, NAME)\n  VALUES (%ld, 'src/dir%ld/file%ld.c');\n", id, id % 97, id);
        fprintf(fp,
                "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, LASTUPDATE, ADDDATE, ORIGINID, "
                "OWNERID, AGE, RELEASEID)\n  VALUES (%ld, 'defect', 'd', 'd%ld', 2, 'closed', 'the abstract of "
                "defect %ld, which is it''s own', '96/01/01 10:00:00', '96/01/01 10:00:00', 1, 1, 0, 0);\n",
                id, id, id);
        rows += 2;
        if (rows % 1000 == 0) fputs("\n", fp);
    }
    fclose(fp);
    return rows;
}

// Loads file path into the database of the session; returns its seconds.
static double load(const std::string &path, const std::vector<std::string> &tables) {
    FILE *fp = fopen(path.c_str(), "r");
    if (fp == nullptr) return 0;
    std::string why;
    long line = 0;
    double start = benchSeconds();
    if (loadStatements(fp, tables, &why, &line) != 0) {
        fprintf(stderr, "load of %s failed at line %ld: %s\n", path.c_str(), line, why.c_str());
        exit(1);
    }
    fclose(fp);
    return benchSeconds() - start;
}

// The archive's populate walk of release r1 into dest; returns its seconds.
static double archiveWalk(const std::string &home, const std::string &dest) {
    archiveBenchState(home, "benchsrc", 1, dest);
    double start = benchSeconds();
    if (checkArchivePrereqs() != 0) exit(1);
    createFiles();
    if (generateDbPopulateFile() != 0 || export_Notes_Versions() != 0) exit(1);
    for (int i : {AF_DBDATA, AF_NOTES, AF_VERSIONS}) fflush(arch.files[i].fp);
    return benchSeconds() - start;
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    restoreStateInit();
    rst.out = fopen("/dev/null", "w");

    // Rows per second from a 50 MB populate file.
    std::string dir, home;
    if (benchFamily("benchload", &dir, &home) != 0) return 1;
    passwdSet("benchload", home.c_str());
    std::string file = dir + "/TAVOarchive.dbData";
    long rows = writePopulate(file, 50L * 1024 * 1024 / scale);
    double seconds = load(file, populateTables());
    printf("load: %ld rows (%.1f MB) in %.2f s, %.0f rows/s\n", rows, benchFileSize(file) / 1048576.0, seconds,
           rows / seconds);
    dbExit();

    // The database round trip.
    std::string srcDir, srcHome;  // the directories stay to the end, removed together
    if (benchFamily("benchsrc", &srcDir, &srcHome) != 0) return 1;
    passwdSet("benchsrc", srcHome.c_str());
    archiveBenchRelease(10000 / scale, 10, 20000 / scale, 20000 / scale);
    std::string dest = srcDir + "/dest";
    double walk = archiveWalk(srcHome, dest);
    dbExit();
    std::string dstDir, dstHome;
    if (benchFamily("benchdst", &dstDir, &dstHome) != 0) return 1;
    passwdSet("benchdst", dstHome.c_str());
    emptyFamilyTables();
    double loaded = load(dest + "/TAVOarchive.notesData", {"NOTES"}) +
                    load(dest + "/TAVOarchive.versionsData", {"VERSIONS"}) +
                    load(dest + "/TAVOarchive.dbData", populateTables());
    printf("round trip: archive walk %.2f s, load %.2f s, %.2f s in all (%.1f MB of statements)\n", walk, loaded,
           walk + loaded,
           (benchFileSize(dest + "/TAVOarchive.dbData") + benchFileSize(dest + "/TAVOarchive.versionsData")) /
               1048576.0);
    dbExit();
    for (const std::string &d : {dir, srcDir, dstDir}) benchRun({"rm", "-rf", d});
    return 0;
}

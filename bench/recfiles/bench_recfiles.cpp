// bench_recfiles.cpp - figures of the file, version and change units on a
// throw-away family made by the family-creation script:
//   - FILEVIEW rows per second for a release of 50,000 files, through the
//     traversal of all rows and through the list of the extraction;
//   - a level commit of 5,000 changes of 50 tracks: the changes gathered
//     through CHANGEEXTRACTVIEW and committed into their file rows change by
//     change, the tracks stamped with the level, one commit (statements per
//     second);
//   - dbgVersionCleanUp over 500,000 versions of which a fifth are reached
//     by nothing, with the indexes on CHANGES.VERSIONID and FILES.SOURCEID;
//     first of all, on the empty family, the clean-up of 5,000 versions
//     with and without the CHANGES index, to show what the index saves.
//
// Usage: bench_recfiles [scale]   (scale multiplies the sizes, default 1)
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

static struct {
    std::string dir, home;
    const char *family = "benchfiles";
    int nextId = 1000;  // ids handed out by the bench itself
} bench;

// A file row of release releaseId at path and version, committed or waiting
// for the commit of its creation.
static void addFile(int id, int sourceId, int releaseId, int pathId, int versionId, bool committed) {
    FileRecord f{};
    f.id = id;
    f.compId = 2;
    f.sourceId = sourceId;
    f.pathId = f.nuPathId = pathId;
    f.versionId = committed ? versionId : 0;
    f.nuVersionId = versionId;
    strcpy(f.nuAddDate, "126/01/01 00:00:00");
    if (committed) strcpy(f.addDate, f.nuAddDate);
    strcpy(f.lastUpdate, f.nuAddDate);
    snprintf(f.baseName, sizeof f.baseName, "file%d.c", id);
    strcpy(f.type, "text");
    f.releaseId = releaseId;
    strcpy(f.fmode, "644");
    dbgFileAdd(&f);
}

static void addPathAndVersion(int pathId, int versionId, int sourceId) {
    PathRecord p{};
    p.id = pathId;
    snprintf(p.name, sizeof p.name, "src/module%d/file%d.c", pathId % 100, pathId);
    dbgPathAdd(&p);
    static VersionRecord v;
    v = VersionRecord{};
    v.id = versionId;
    v.sourceId = sourceId;
    v.userId = 1;
    strcpy(v.remarks, "created by the benchmark");
    strcpy(v.changeDate, "126/01/01 00:00:00");
    strcpy(v.SID, "1.1");
    dbgVersionAdd(&v);
}

static void fileView(int scale) {
    int files = 50000 * scale, releaseId = 500;
    dbExecute("INSERT INTO RELEASES (ID, NAME, COMPID, BINDING, USERID, RELSIZE) VALUES (500, 'big', 2, 'yes', 1, 0)");
    for (int i = 0; i < files; i++) {
        int id = bench.nextId++;
        addPathAndVersion(id, id, id);
        addFile(id, id, releaseId, id, id, true);
    }
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_READ);
    double start = benchSeconds();
    static FileViewRecord r;
    int rows = 0;
    while (dbgFileviewGetAllByRelease(1, &r, releaseId) == 0) rows++;
    double t = benchSeconds() - start;
    printf("FILEVIEW traversal:          %9.0f rows/s  (%d rows of a %d-file release in %.3f s)\n", rows / t, rows,
           files, t);
    start = benchSeconds();
    List *list = listNew();
    dbgFileviewExtractAll(list, releaseId);
    t = benchSeconds() - start;
    rows = listSize(list);
    listFree(list, free);
    printf("FILEVIEW extraction list:    %9.0f rows/s  (%d blocks in %.3f s)\n", rows / t, rows, t);
    if (dbCommit() != 0) exit(1);
    dbTransactionMode(DB_TX_WRITE);
}

static void levelCommit(int scale) {
    int changes = 5000 * scale, tracks = 50, releaseId = 501;
    dbExecute("INSERT INTO RELEASES (ID, NAME, COMPID, BINDING, USERID, RELSIZE) VALUES (501, 'lvl', 2, 'yes', 1, 0)");
    char sql[256];
    for (int t = 0; t < tracks; t++) {
        snprintf(sql, sizeof sql, "INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE) VALUES (%d, %d, %d, 1, 'integrate')",
                 900000 + t, releaseId, 900000 + t);
        dbExecute(sql);
    }
    for (int i = 0; i < changes; i++) {
        int id = bench.nextId++;
        addPathAndVersion(id, id, id);
        addFile(id, id, releaseId, id, id, false);
        ChangeRecord c{};
        c.pathId = id;
        c.trackId = 900000 + i % tracks;
        c.fileId = id;
        c.versionId = id;
        strcpy(c.type, "create");
        c.userId = 1;
        dbgChangeAdd(&c);
    }
    if (dbCommit() != 0) exit(1);
    long statements = 0;
    double start = benchSeconds();
    const char *commitTime = now();
    for (int t = 0; t < tracks; t++) {
        ChangeExtractViewRecord c{};
        dbgChangeextractviewGet(0, &c, 900000 + t);
        statements++;
        while (dbgChangeextractviewGet(1, &c, 900000 + t) == 0) {
            dbgFileCommit(c.fileId, commitTime, c.versionId);
            if (strcmp(c.type, "create") == 0) dbgFileCommitCreate(c.fileId);
            statements += 2;
        }
        dbgChangeCommit(900000 + t, 77);
        statements++;
    }
    if (dbCommit() != 0) exit(1);
    double t = benchSeconds() - start;
    snprintf(sql, sizeof sql, "SELECT COUNT(*) FROM FILES WHERE RELEASEID=%d AND ADDDATE IS NOT NULL AND VERSIONID=NUVERSIONID",
             releaseId);
    static DbStatement check = {strdup(sql)};
    int committed = dbCount(check, {});
    printf("level commit:                %9.0f statements/s  (%d changes of %d tracks in %.3f s; %d files committed)\n",
           statements / t, changes, tracks, t, committed);
}

// Fills VERSIONS with versions of sources, each fifth one reached by nothing,
// the others kept by a file row of their source or by a change; returns the
// number of versions that the clean-up must remove.
static int fillVersions(int count, int firstId) {
    int removable = 0;
    static VersionRecord v;
    for (int i = 0; i < count; i++) {
        int id = firstId + i, source = firstId + i / 5;  // five versions per source
        v = VersionRecord{};
        v.id = id;
        v.previousId = i % 5 ? id - 1 : 0;
        v.sourceId = source;
        v.userId = 1;
        strcpy(v.changeDate, "126/01/01 00:00:00");
        snprintf(v.SID, sizeof v.SID, "1.%d", i % 5 + 1);
        dbgVersionAdd(&v);
        int kind = (i / 5) % 5;  // by source: 0 unreached, 1 a change on each version, else a file row
        if (kind == 0) removable++;
        if (kind == 1) {
            ChangeRecord c{};
            c.pathId = 1;
            c.trackId = 1;
            c.fileId = source;
            c.versionId = id;
            strcpy(c.type, "delta");
            dbgChangeAdd(&c);
        }
        if (kind >= 2 && i % 5 == 0) addFile(id, source, 600 + i % 1000, 1, id, true);
    }
    if (dbCommit() != 0) exit(1);
    return removable;
}

// Adds count versions from firstId and times one clean-up, which examines
// every row of VERSIONS; prints the line.
static void timeCleanUp(const char *label, int count, int firstId) {
    int removable = fillVersions(count, firstId);
    int before = dbgVersionCountAll(0);
    double start = benchSeconds();
    dbgVersionCleanUp();
    if (dbCommit() != 0) exit(1);
    double t = benchSeconds() - start;
    int removed = before - dbgVersionCountAll(0);
    printf("%-28s %9.0f versions/s  (%d versions, %d removed in %.3f s%s)\n", label, before / t, before, removed, t,
           removed == removable ? "" : ", WRONG COUNT REMOVED");
}

// What the index on CHANGES.VERSIONID saves, on a small family: without it
// every version scans all changes.
static void cleanUpWithoutIndex() {
    timeCleanUp("version clean-up, 5,000:", 5000, 10000000);
    dbExecute("DROP INDEX CHANGES_I4");
    timeCleanUp("  the same without the index:", 5000, 20000000);
    dbExecute("CREATE INDEX CHANGES_I4 ON CHANGES (VERSIONID)");
    if (dbCommit() != 0) exit(1);
}

static void versionCleanUp(int scale) {
    timeCleanUp("version clean-up, 500,000:", 500000 * scale, 30000000);
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    cleanUpWithoutIndex();
    fileView(scale);
    levelCommit(scale);
    versionCleanUp(scale);
    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

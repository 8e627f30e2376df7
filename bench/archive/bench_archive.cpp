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
#include "archivebench.h"
#include "benchutil.h"
#include "etc.h"

// One run of the walk after the checks; returns its seconds.
static double walk(const std::string &home, int archiving) {
    archiveBenchState(home, "bench", archiving, home + (archiving ? "/dest" : "/none"));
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
    archiveBenchRelease(tracks, 10, files, defects);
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

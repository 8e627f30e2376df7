// requisite.h - what a track needs along: the requisite closure of one track
// (the tracks coupled with it and the tracks whose changes of the same files
// came before, followed transitively), and the two checks of a level for the
// tracks its members need but that are not in it.
//
// One closure and one level-check cursor of each kind at a time per process;
// nothing here is re-entrant.  Database errors take the fatal-error path.
#pragma once

// One finding of the closure: required track is needed by needing track,
// through the file of path id (0 for a coupling).
struct RequisiteEntry {
    int requiredTrackId;
    int neededTrackId;  // the needing track
    int pathId;
};
static_assert(sizeof(RequisiteEntry) == 12);

// One track a level lacks, as the level check prints it (message 631).
struct LevelCheckRecord {
    char kind[16];         // "prerequisite" or "coupling"
    char trackType[8];     // the track's DEFECTTYPE: "defect" or "feature"
    char trackName[32];    // DEFECTNAME
    char releaseName[32];  // RELEASENAME
};
static_assert(sizeof(LevelCheckRecord) == 88);

// Builds the closure of startTrackId.  With a committed-check level (its id
// and its commit date baseDate), changes committed in levels after baseDate
// count as prerequisites; with level 0 (baseDate NULL) only uncommitted ones
// do.  Returns the number of findings (0 when there are none).
int reqInit(int startTrackId, int levelId, const char *baseDate);
// Copies the next entry into *entry and returns its required track id; 0 at
// the end (entry untouched).
int reqNext(RequisiteEntry *entry);
// Frees the closure; returns 0.
int reqEnd();

// Missing prerequisites of a level: opens the cursor (0), then Next with the
// track id it returned last (0 at first) gives each missing track once with
// record filled, 0 at the end; End closes it (0).
int dbsLevelCheckPreqInit(int levelId, LevelCheckRecord *record);
int dbsLevelCheckPreqNext(int previousTrackId);
int dbsLevelCheckPreqEnd();

// Missing coupled tracks of a level, the same way.
int dbsLevelCheckLinkageInit(int levelId, LevelCheckRecord *record);
int dbsLevelCheckLinkageNext();
int dbsLevelCheckLinkageEnd();

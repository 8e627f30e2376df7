// inclusion.cpp - the record unit of INCLUSIONS: add, the deletes of a
// level's inclusions and of one pair, the existence tests and the count by
// track, the test whether a level has members, and a level's inclusions as a
// list and as a traversal (separate cursors, so the list may be read while
// the traversal is open).
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path.
#include "db.h"

// Add: the pair from the record; 0.
int dbgInclusionAdd(InclusionRecord *inclusionRecord) { return dbAdd(tableInclusions, inclusionRecord); }

// Deletes every inclusion of the level; 0.
int dbgInclusionDelete(int levelId) {
    static DbStatement s = {"DELETE FROM INCLUSIONS WHERE LEVELID=?1"};
    return dbChange(s, {levelId});
}

// Deletes the one pair; the track's inclusions in other levels stay; 0.
int dbgInclusionDeleteForTrack(int levelId, int trackId) {
    static DbStatement s = {"DELETE FROM INCLUSIONS WHERE LEVELID=?1 AND TRACKID=?2"};
    return dbChange(s, {levelId, trackId});
}

// 1 when the track is included in some level.
int dbgInclusionExistsForTrack(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM INCLUSIONS WHERE TRACKID=?1"};
    return dbExists(s, {trackId});
}

// 1 when the track is included in the level, else 0.
int dbgInclusionExists(int levelId, int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM INCLUSIONS WHERE LEVELID=?1 AND TRACKID=?2"};
    return dbExists(s, {levelId, trackId});
}

// The level's inclusions, one block per row: 0, or 1 when none (list
// unchanged).
int dbgInclusionGet(List *list, int levelId) {
    static DbStatement s = {INCLUSIONS_SELECT " WHERE LEVELID=?1"};
    return dbList(s, tableInclusions, list, {levelId});
}

// 1 when some track is included in the level.
int dbgLevelHasMembers(int levelId) {
    static DbStatement s = {"SELECT COUNT(*) FROM INCLUSIONS WHERE LEVELID=?1"};
    return dbExists(s, {levelId});
}

// Cursor over the level's inclusions (inclusionC2_open).
int dbgInclusionGetAllForLevel(int mode, InclusionRecord *inclusionRecord, int levelId) {
    static DbCursor inclusionC2 = {{INCLUSIONS_SELECT " WHERE LEVELID=?1"}};
    return dbScan(inclusionC2, mode, tableInclusions, inclusionRecord, {levelId});
}

// The number of levels the track is included in.
int dbgInclusionCountForTrackId(int trackId) {
    static DbStatement s = {"SELECT COUNT(*) FROM INCLUSIONS WHERE TRACKID=?1"};
    return dbCount(s, {trackId});
}

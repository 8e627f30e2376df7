// track.cpp - the record unit of TRACKS: add and delete, the reads by id and
// by defect and release (one of them with the row lock), the existence
// tests by defect and by release over the state sets of the workflow, the
// changes of owner, target and state, the commit, the five traversals of a
// release's tracks (each with its own cursor), the list of the tracks not
// yet in test and the id range check of the daemon's start-up.
//
// Runs in the worker, the start-up check and the archive program, inside
// the caller's transaction (nothing here commits).  dbgTrackGetLock and
// every write wait for the family's write lock, which then lasts until the
// caller commits or rolls back.  Every database error takes the fatal-error
// path.  Dates are compared as texts; an empty text is NULL and equals
// nothing.
#include "db.h"

// Add: the nine columns from the record; texts cleaned; an empty target or
// actual is stored as NULL; 0.
int dbgTrackAdd(TrackRecord *trackRecord) { return dbAdd(tableTracks, trackRecord); }

// Removes the track's row (a cancelled track, or the archive program); 0.
int dbgTrackDelete(int id) {
    static DbStatement s = {"DELETE FROM TRACKS WHERE ID=?1"};
    return dbChange(s, {id});
}

// Get by id: 0 read, 1 none (record untouched).
int dbgTrackGetById(TrackRecord *trackRecord, int id) {
    static DbStatement s = {TRACKS_SELECT " WHERE ID=?1"};
    return dbRead(s, tableTracks, trackRecord, {id});
}

// Get the track of a defect or feature in a release: 0 read, 1 none.
int dbgTrackGet(TrackRecord *trackRecord, int defectId, int releaseId) {
    static DbStatement s = {TRACKS_SELECT " WHERE DEFECTID=?1 AND RELEASEID=?2"};
    return dbRead(s, tableTracks, trackRecord, {defectId, releaseId});
}

// As dbgTrackGet, holding the row until the transaction ends: 0 read, 1 none.
int dbgTrackGetLock(TrackRecord *trackRecord, int defectId, int releaseId) {
    static DbStatement s = {TRACKS_SELECT " WHERE DEFECTID=?1 AND RELEASEID=?2"};
    return dbReadLock(s, tableTracks, trackRecord, {defectId, releaseId});
}

// 1 when the defect or feature has a track in the release, else 0.
int dbgTrackExists(int defectId, int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE DEFECTID=?1 AND RELEASEID=?2"};
    return dbExists(s, {defectId, releaseId});
}

// 1 when the defect or feature has a track in any release, else 0.
int dbgTrackExistsForDefect(int defectId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE DEFECTID=?1"};
    return dbExists(s, {defectId});
}

// 1 when a track of the release is not complete.
int dbgTrackExistsActiveForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE RELEASEID=?1 AND STATE!='complete'"};
    return dbExists(s, {releaseId});
}

// 1 when a track of the release waits for its approvals.
int dbgTrackExistsApproveForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE RELEASEID=?1 AND STATE IN ('approve')"};
    return dbExists(s, {releaseId});
}

// 1 when a track of the release is in "fix" or "integrate".
int dbgTrackExistsFixIntegrateForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE RELEASEID=?1 AND STATE IN ('fix','integrate')"};
    return dbExists(s, {releaseId});
}

// 1 when a track of the release is in "integrate".
int dbgTrackExistsIntegrateForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE RELEASEID=?1 AND STATE IN ('integrate')"};
    return dbExists(s, {releaseId});
}

// 1 when a track of the release is in "test".
int dbgTrackExistsTestForRelease(int releaseId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE RELEASEID=?1 AND STATE IN ('test')"};
    return dbExists(s, {releaseId});
}

// 1 when a track of the defect or feature is not complete.
int dbgTrackExistsActiveForDefect(int defectId) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE DEFECTID=?1 AND STATE!='complete'"};
    return dbExists(s, {defectId});
}

// Gives the track the owner userId; 0.
int dbgTrackModifyOwner(int id, const char *lastUpdate, int userId) {
    static DbStatement s = {"UPDATE TRACKS SET LASTUPDATE=?2,USERID=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, userId});
}

// Sets the track's target (an empty text stores NULL); 0.
int dbgTrackModifyTarget(int id, const char *lastUpdate, const char *target) {
    static DbStatement s = {"UPDATE TRACKS SET LASTUPDATE=?2,TARGET=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, target});
}

// Writes the track's state word; 0.
int dbgTrackModifyState(int id, const char *lastUpdate, const char *state) {
    static DbStatement s = {"UPDATE TRACKS SET LASTUPDATE=?2,STATE=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, state});
}

// Commits the track: state "commit" and the committing level's name as
// actual (an empty actual, a commit without a level, leaves it NULL); 0.
int dbgTrackCommit(int id, const char *lastUpdate, const char *actual) {
    static DbStatement s = {"UPDATE TRACKS SET LASTUPDATE=?2,ACTUAL=?3,STATE='commit' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, actual});
}

// Clears the track's target; 0.
int dbgTrackModifyTargetNull(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE TRACKS SET LASTUPDATE=?2,TARGET=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// Cursor over the release's tracks committed in the level named actual
// (trackC1_open); an empty name finds none.
int dbgTrackGetByLevel(int mode, TrackRecord *trackRecord, int releaseId, const char *actual) {
    static DbCursor trackC1 = {{TRACKS_SELECT " WHERE RELEASEID=?1 AND ACTUAL=?2"}};
    return dbScan(trackC1, mode, tableTracks, trackRecord, {releaseId, actual});
}

// Cursor over every track of the release (trackC2_open).
int dbgTrackGetByRelease(int mode, TrackRecord *trackRecord, int releaseId) {
    static DbCursor trackC2 = {{TRACKS_SELECT " WHERE RELEASEID=?1"}};
    return dbScan(trackC2, mode, tableTracks, trackRecord, {releaseId});
}

// Cursor over the release's tracks past commit without a level whose last
// change is strictly before lastUpdate (trackC3_open).
int dbgTrackGetByReleaseCommittedNoLevel(int mode, TrackRecord *trackRecord, int releaseId, const char *lastUpdate) {
    static DbCursor trackC3 = {
        {TRACKS_SELECT " WHERE RELEASEID=?1 AND LASTUPDATE<?2 AND ACTUAL IS NULL AND STATE IN ('test','complete')"}};
    return dbScan(trackC3, mode, tableTracks, trackRecord, {releaseId, lastUpdate});
}

// The same tracks with their last change strictly after lastUpdate
// (trackC4_open); a track changed exactly at lastUpdate is in neither.
int dbgTrackGetByReleaseCommittedNoLevelHold(int mode, TrackRecord *trackRecord, int releaseId,
                                             const char *lastUpdate) {
    static DbCursor trackC4 = {
        {TRACKS_SELECT " WHERE RELEASEID=?1 AND LASTUPDATE>?2 AND ACTUAL IS NULL AND STATE IN ('test','complete')"}};
    return dbScan(trackC4, mode, tableTracks, trackRecord, {releaseId, lastUpdate});
}

// Cursor over the release's tracks past commit without a level
// (trackC5_open).
int dbgTrackGetByReleaseActualIsNull(int mode, TrackRecord *trackRecord, int releaseId) {
    static DbCursor trackC5 = {
        {TRACKS_SELECT " WHERE RELEASEID=?1 AND ACTUAL IS NULL AND STATE IN ('test','complete')"}};
    return dbScan(trackC5, mode, tableTracks, trackRecord, {releaseId});
}

// The release's tracks not yet in test, one block per row: 0, or 1 when
// none (list unchanged).
int dbgTrackGetNotReadyTestByRelease(List *list, int releaseId) {
    static DbStatement s = {TRACKS_SELECT " WHERE RELEASEID=?1 AND STATE IN ('approve','fix','integrate','commit')"};
    return dbList(s, tableTracks, list, {releaseId});
}

// The number of tracks whose id is above id.
int dbgTrackCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM TRACKS WHERE ID>?1"};
    return dbCount(s, {id});
}

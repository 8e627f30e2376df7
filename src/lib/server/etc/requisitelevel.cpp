// requisitelevel.cpp - the two checks of a level for tracks that its members
// need but that are not in it: uncommitted prerequisite changes of tracks
// outside the level, and tracks outside the level in a coupling group of a
// member.  Each is one fixed statement with the level id bound, read as a
// cursor; the track found is described from TRACKVIEW.
//
// Runs in the worker, inside the level commit's or level check's
// transaction; blocks only on the database.  A database error takes the
// fatal-error path.  Each cursor is process-wide, one of each at a time.
#include <cstdio>
#include <cstring>

#include "db.h"
#include "requisite.h"

namespace {

// The one-column row of both cursors.
struct TrackIdRow {
    int trackId;
};
const DbColumn trackIdColumns[] = {{"TRACKID", "trackId", DB_INT, 4, 0, 0}};
const DbTable trackIdRow = {"TRACKID", "TrackId", "TrackIdRow", trackIdColumns, 1, sizeof(TrackIdRow), 1, 0,
                            nullptr, nullptr, nullptr, nullptr, nullptr, 0};

}  // namespace

static struct {
    DbCursor preq{{"SELECT TRACKID FROM CHANGES X WHERE LEVELID=0 AND NOT EXISTS(SELECT LEVELID FROM INCLUSIONS "
                   "WHERE LEVELID=?1 AND TRACKID=X.TRACKID)AND NOT EXISTS(SELECT ID FROM TRACKS WHERE X.TRACKID=ID "
                   "AND(STATE='complete' OR STATE='commit' OR STATE='test'))AND FILEID IN(SELECT FILEID FROM CHANGES "
                   "WHERE TRACKID IN(SELECT TRACKID FROM INCLUSIONS WHERE LEVELID=?1))AND((VERSIONID<(SELECT "
                   "MAX(VERSIONID)FROM CHANGES WHERE FILEID=X.FILEID AND TRACKID IN(SELECT TRACKID FROM INCLUSIONS "
                   "WHERE LEVELID=?1)))OR(VERSIONID=(SELECT MAX(VERSIONID)FROM CHANGES WHERE FILEID=X.FILEID AND "
                   "TRACKID IN(SELECT TRACKID FROM INCLUSIONS WHERE LEVELID=?1))AND(TYPE!='rename' OR(TYPE='rename' "
                   "AND EXISTS(SELECT VERSIONID FROM CHANGES WHERE TYPE='rename' AND FILEID=X.FILEID AND TRACKID "
                   "IN(SELECT TRACKID FROM INCLUSIONS WHERE LEVELID=?1))))))ORDER BY X.TRACKID"}};
    DbCursor linkage{{"SELECT TRACKID FROM LINKAGES WHERE TRACKID NOT IN(SELECT TRACKID FROM INCLUSIONS WHERE "
                      "LEVELID=?1)AND TRACKID IN(SELECT TRACKID FROM LINKAGES WHERE GROUPID IN(SELECT DISTINCT "
                      "GROUPID FROM LINKAGES WHERE TRACKID IN(SELECT TRACKID FROM INCLUSIONS WHERE LEVELID=?1)))"}};
    LevelCheckRecord *preqRecord;
    LevelCheckRecord *linkageRecord;
} check;

// Fills record with kind and the track's type, name and release name.
static void describe(LevelCheckRecord *record, const char *kind, int trackId) {
    static TrackViewRecord track;
    track = TrackViewRecord{};
    dbgTrackviewGetById(&track, trackId);
    snprintf(record->kind, sizeof record->kind, "%s", kind);
    snprintf(record->trackType, sizeof record->trackType, "%s", track.defectType);
    snprintf(record->trackName, sizeof record->trackName, "%s", track.defectName);
    snprintf(record->releaseName, sizeof record->releaseName, "%s", track.releaseName);
}

// Opens the prerequisite cursor of levelId; Next fills record.  Returns 0.
int dbsLevelCheckPreqInit(int levelId, LevelCheckRecord *record) {
    TrackIdRow row;
    dbScan(check.preq, 2, trackIdRow, &row, {});
    check.preqRecord = record;
    dbScan(check.preq, 0, trackIdRow, &row, {levelId});
    return 0;
}

// The next missing prerequisite track after previousTrackId (rows come
// ordered by track, one per change), record filled; 0 at the end.
int dbsLevelCheckPreqNext(int previousTrackId) {
    TrackIdRow row{};
    do {
        if (dbScan(check.preq, 1, trackIdRow, &row, {}) != 0) return 0;
    } while (row.trackId == previousTrackId);
    describe(check.preqRecord, "prerequisite", row.trackId);
    return row.trackId;
}

// Closes the prerequisite cursor; returns 0.
int dbsLevelCheckPreqEnd() {
    TrackIdRow row;
    dbScan(check.preq, 2, trackIdRow, &row, {});
    return 0;
}

// Opens the coupling cursor of levelId; Next fills record.  Returns 0.
int dbsLevelCheckLinkageInit(int levelId, LevelCheckRecord *record) {
    TrackIdRow row;
    dbScan(check.linkage, 2, trackIdRow, &row, {});
    check.linkageRecord = record;
    dbScan(check.linkage, 0, trackIdRow, &row, {levelId});
    return 0;
}

// The next missing coupled track with record cleared and filled; 0 at the
// end.
int dbsLevelCheckLinkageNext() {
    TrackIdRow row{};
    if (dbScan(check.linkage, 1, trackIdRow, &row, {}) != 0) return 0;
    memset(check.linkageRecord, 0, sizeof *check.linkageRecord);
    describe(check.linkageRecord, "coupling", row.trackId);
    return row.trackId;
}

// Closes the coupling cursor; returns 0.
int dbsLevelCheckLinkageEnd() {
    TrackIdRow row;
    dbScan(check.linkage, 2, trackIdRow, &row, {});
    return 0;
}

// changeview.cpp - the record unit of CHANGEVIEW: a file's history by
// version (a list), a track's changes (a cursor, open flag
// changeviewC2.open) and the changes of a track at one version of a file.
//
// The view joins TRACKS, DEFECTS, RELEASES, PATH, VERSIONS and LEVELS with
// LEFT JOINs: every change shows, and what a missing partner would name is
// empty; a change that no level has built (LEVELID 0) has an empty level
// name.  Runs in the worker, inside the caller's transaction; it only reads.
// Every database error takes the fatal-error path.
#include "db.h"

// The file's history by version id ascending: 0, or 1 when none.
int dbgChangeviewGetByFile(List *list, int fileId) {
    static DbStatement s = {CHANGEVIEW_SELECT " WHERE FILEID=?1 ORDER BY VERSIONID"};
    return dbList(s, tableChangeView, list, {fileId});
}

// Cursor over the track's changes, in the database's order.
int dbgChangeviewGetByTrack(int mode, ChangeViewRecord *changeViewRecord, int trackId) {
    static DbCursor changeviewC2 = {{CHANGEVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(changeviewC2, mode, tableChangeView, changeViewRecord, {trackId});
}

// The track's changes of the file's version: 0, or 1 when none.
int dbgChangeviewGetByFileAndTrack(List *list, int trackId, int fileId, int versionId) {
    static DbStatement s = {CHANGEVIEW_SELECT " WHERE TRACKID=?1 AND FILEID=?2 AND VERSIONID=?3"};
    return dbList(s, tableChangeView, list, {trackId, fileId, versionId});
}

// changeextr.cpp - the record unit of CHANGEEXTRACTVIEW: the traversal of a
// track's changes with their path names, source ids and SIDs (open flag
// changeextrC1.open), which the level commit and the commit of a track
// outside a level walk once per track.
//
// The view joins PATH, FILES and VERSIONS with LEFT JOINs: a change whose
// path, file or version row is missing still shows, with an empty name or
// SID and source id 0.  Runs in the worker, inside the caller's
// transaction; it only reads.  Every database error takes the fatal-error
// path.
#include "db.h"

// Cursor over the track's changes, in the database's order.
int dbgChangeextractviewGet(int mode, ChangeExtractViewRecord *changeExtractViewRecord, int trackId) {
    static DbCursor changeextrC1 = {{CHANGEEXTRACTVIEW_SELECT " WHERE TRACKID=?1"}};
    return dbScan(changeextrC1, mode, tableChangeExtractView, changeExtractViewRecord, {trackId});
}

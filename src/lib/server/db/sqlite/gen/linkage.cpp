// linkage.cpp - the record unit of LINKAGES: add, the deletes of a track's
// row and of a whole group, the read of a track's row, the list of a
// group's rows, the merge of one group into another and the traversal of a
// track's rows for the archive program.
//
// Runs in the worker and the archive program, inside the caller's
// transaction (nothing here commits); a write waits for the family's write
// lock.  Every database error takes the fatal-error path.
#include "db.h"

// Add: the pair from the record; 0.
int dbgLinkageAdd(LinkageRecord *linkageRecord) { return dbAdd(tableLinkages, linkageRecord); }

// Deletes the track's row; 0.
int dbgLinkageDeleteByTrack(int trackId) {
    static DbStatement s = {"DELETE FROM LINKAGES WHERE TRACKID=?1"};
    return dbChange(s, {trackId});
}

// Deletes every row of the group; 0.
int dbgLinkageDeleteByGroup(int groupId) {
    static DbStatement s = {"DELETE FROM LINKAGES WHERE GROUPID=?1"};
    return dbChange(s, {groupId});
}

// Get the track's row: 0 read, 1 when the track is in no group (record
// untouched).
int dbgLinkageGetByTrack(LinkageRecord *linkageRecord, int trackId) {
    static DbStatement s = {LINKAGES_SELECT " WHERE TRACKID=?1"};
    return dbRead(s, tableLinkages, linkageRecord, {trackId});
}

// The group's rows, one block per row: 0, or 1 when none (list unchanged).
int dbgLinkageGetByGroup(List *list, int groupId) {
    static DbStatement s = {LINKAGES_SELECT " WHERE GROUPID=?1"};
    return dbList(s, tableLinkages, list, {groupId});
}

// Moves every row of group groupId into group mergeid, which ends group
// groupId; 0.
int dbgLinkageMerge(int groupId, int mergeid) {
    static DbStatement s = {"UPDATE LINKAGES SET GROUPID=?2 WHERE GROUPID=?1"};
    return dbChange(s, {groupId, mergeid});
}

// Cursor over the track's rows (linkageC2_open).
int dbgLinkageGetListForTrack(int mode, LinkageRecord *linkageRecord, int trackId) {
    static DbCursor linkageC2 = {{LINKAGES_SELECT " WHERE TRACKID=?1"}};
    return dbScan(linkageC2, mode, tableLinkages, linkageRecord, {trackId});
}

// fileview.cpp - the record unit of FILEVIEW: the read of a file row by id,
// the test for a pending path in a release, the other rows common with a
// file row (a list, and a cursor: open flag fileviewC2.open), the three
// extraction selections of a release (changed since a date, committed, all),
// the traversal of a release's committed rows (fileviewC3.open) and of all
// its rows (fileviewC7.open), and the row whose path collides with a path
// as a file and a directory.
//
// The view is FILES with LEFT JOINs to COMPONENTS, VERSIONS (twice), PATH
// (twice) and RELEASES: a row waiting for its commit (committed version 0,
// no committed add date) or one whose partner row is missing still shows,
// with the missing names and SIDs empty.  The statements name only the 23
// columns of FileViewRecord, so the configurable-field values behind a
// caller's buffer stay as they were.
//
// Runs in the worker (file, track and release transactions) and the archive
// program, inside the caller's transaction; it only reads.  Every database
// error takes the fatal-error path.  No statement orders its rows.
#include "db.h"

// Get by id, dropped rows included: 0 read, 1 none (record untouched).
int dbgFileviewGetById(FileViewRecord *fileViewRecord, int id) {
    static DbStatement s = {FILEVIEW_SELECT " WHERE ID=?1"};
    return dbRead(s, tableFileView, fileViewRecord, {id});
}

// 1 when a row of the release, dropped ones included, has the pending path,
// else 0.
int dbgFileviewExists(int releaseId, int nuPathId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILEVIEW WHERE RELEASEID=?1 AND NUPATHID=?2"};
    return dbExists(s, {releaseId, nuPathId});
}

// The condition of the common rows of file row id: the other rows at its
// pending version that are neither dropped nor pending a drop.
#define OTHER_COMMON " WHERE NUVERSIONID=?1 AND ID!=?2 AND DROPDATE IS NULL AND NUDROPDATE IS NULL"

// The common rows as list blocks: 0, or 1 when none (the list as it was).
int dbgFileviewGetOtherCommon(List *list, int nuVersionId, int id) {
    static DbStatement s = {FILEVIEW_SELECT OTHER_COMMON};
    return dbList(s, tableFileView, list, {nuVersionId, id});
}

// The same rows one per fetch into the caller's record.
int dbgFileviewGetOtherCommonSequentially(int mode, FileViewRecord *fileViewRecord, int nuVersionId, int id) {
    static DbCursor fileviewC2 = {{FILEVIEW_SELECT OTHER_COMMON}};
    return dbScan(fileviewC2, mode, tableFileView, fileViewRecord, {nuVersionId, id});
}

// Cursor over the release's committed rows: created for good and not
// dropped for good (a pending drop does not exclude a row, a pending
// creation does).
int dbgFileviewGetByRelease(int mode, FileViewRecord *fileViewRecord, int releaseId) {
    static DbCursor fileviewC3 = {{FILEVIEW_SELECT " WHERE RELEASEID=?1 AND DROPDATE IS NULL AND ADDDATE IS NOT NULL"}};
    return dbScan(fileviewC3, mode, tableFileView, fileViewRecord, {releaseId});
}

// The release's rows changed after date (compared as text; a row changed at
// the date itself is left out) that are neither dropped nor pending a drop:
// 0, or 1 when none.
int dbgFileviewExtractSinceDate(List *list, int releaseId, const char *date) {
    static DbStatement s = {FILEVIEW_SELECT
                            " WHERE RELEASEID=?1 AND LASTUPDATE>?2 AND DROPDATE IS NULL AND NUDROPDATE IS NULL"};
    return dbList(s, tableFileView, list, {releaseId, date});
}

// The release's committed rows (as dbgFileviewGetByRelease): 0, or 1 when
// none.
int dbgFileviewExtractCommitted(List *list, int releaseId) {
    static DbStatement s = {FILEVIEW_SELECT " WHERE RELEASEID=?1 AND DROPDATE IS NULL AND ADDDATE IS NOT NULL"};
    return dbList(s, tableFileView, list, {releaseId});
}

// The release's rows that are neither dropped nor pending a drop (a pending
// creation does not exclude a row): 0, or 1 when none.
int dbgFileviewExtractAll(List *list, int releaseId) {
    static DbStatement s = {FILEVIEW_SELECT " WHERE RELEASEID=?1 AND DROPDATE IS NULL AND NUDROPDATE IS NULL"};
    return dbList(s, tableFileView, list, {releaseId});
}

// Cursor over every row of the release, dropped ones included (the archive
// program).
int dbgFileviewGetAllByRelease(int mode, FileViewRecord *fileViewRecord, int releaseId) {
    static DbCursor fileviewC7 = {{FILEVIEW_SELECT " WHERE RELEASEID=?1"}};
    return dbScan(fileviewC7, mode, tableFileView, fileViewRecord, {releaseId});
}

// The first row of the release other than id, live in its committed or in
// its pending state (only a row dropped in both is gone: a pending delete
// or re-create may still be undone or committed), whose committed or
// pending path is a directory of path or lies below path: 0 read, 1 none
// (record untouched).
int dbgFileviewGetPathCollision(FileViewRecord *fileViewRecord, int releaseId, int id, const char *path) {
    // The candidates are found by the path's name, never by the release:
    // the PATH rows of its directories (each leading part of it that ends
    // before a '/', split off by the recursive part) and of the names below
    // it (the range from path || '/' up to path || '0', '0' being the byte
    // after '/'), then the rows of the release at those paths by the two
    // path indexes.  The cost follows the path's depth and the names below
    // it, not the size of the release.
    static DbStatement s = {FILEVIEW_SELECT
                            " WHERE ID = ("
                            "WITH RECURSIVE lead(rest, head) AS (SELECT ?3, '' UNION ALL "
                            "SELECT substr(rest, instr(rest, '/') + 1), head || substr(rest, 1, instr(rest, '/')) "
                            "FROM lead WHERE instr(rest, '/') > 0), "
                            "near(ID) AS (SELECT ID FROM PATH WHERE NAME IN "
                            "(SELECT substr(head, 1, length(head) - 1) FROM lead WHERE head != '') "
                            "UNION SELECT ID FROM PATH WHERE NAME >= ?3 || '/' AND NAME < ?3 || '0') "
                            "SELECT f.ID FROM near CROSS JOIN FILES f ON f.NUPATHID = near.ID "
                            "WHERE f.RELEASEID=?1 AND f.ID!=?2 AND (f.DROPDATE IS NULL OR f.NUDROPDATE IS NULL) "
                            "UNION ALL "
                            "SELECT f.ID FROM near CROSS JOIN FILES f ON f.PATHID = near.ID "
                            "WHERE +f.RELEASEID=?1 AND f.ID!=?2 AND (f.DROPDATE IS NULL OR f.NUDROPDATE IS NULL) "
                            "LIMIT 1)"};
    return dbRead(s, tableFileView, fileViewRecord, {releaseId, id, path});
}

// filesout.cpp - the record unit of FILESOUT: the add at check-out, the
// delete at check-in or unlock, the read of a file's check-out, the tests by
// version and by file and version, and the traversal of every check-out of
// the family (open flag filesoutC1.open).
//
// Runs in the worker (file transactions) and the archive program, inside
// the caller's transaction.  Every database error takes the fatal-error
// path.  A file has at most one row (a unique key of the schema; the
// check-out refuses a file that has one).
#include "db.h"

// Add: the five columns; the date and the SID cleaned; 0.
int dbgFilesoutAdd(FilesOutRecord *filesOutRecord) { return dbAdd(tableFilesOut, filesOutRecord); }

// Removes the file's check-out, whatever its version; 0.
int dbgFilesoutDelete(int fileId) {
    static DbStatement s = {"DELETE FROM FILESOUT WHERE FILEID=?1"};
    return dbChange(s, {fileId});
}

// The file's check-out: 0 read, 1 when the file is not checked out (record
// untouched).
int dbgFilesoutGet(FilesOutRecord *filesOutRecord, int fileId) {
    static DbStatement s = {FILESOUT_SELECT " WHERE FILEID=?1"};
    return dbRead(s, tableFilesOut, filesOutRecord, {fileId});
}

// An existence test despite its name: 1 when some file row is checked out at
// the version, else 0.
int dbgFilesoutGetByVersion(int versionId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILESOUT WHERE VERSIONID=?1"};
    return dbExists(s, {versionId});
}

// 1 when the file is checked out at the version, else 0.
int dbgFilesoutExists(int fileId, int versionId) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILESOUT WHERE FILEID=?1 AND VERSIONID=?2"};
    return dbExists(s, {fileId, versionId});
}

// Cursor over every check-out of the family (no key).
int dbgFilesoutGetAll(int mode, FilesOutRecord *filesOutRecord) {
    static DbCursor filesoutC1 = {{FILESOUT_SELECT}};
    return dbScan(filesoutC1, mode, tableFilesOut, filesOutRecord, {});
}

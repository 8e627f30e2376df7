// filesoutview.cpp - the record unit of FILESOUTVIEW: the traversal of the
// check-outs of a version (open flag filesoutviewC1.open), for the long
// display of a file, and the test for a checked-out file in a release, for
// the archive program.
//
// The view joins its partners with LEFT JOINs: a check-out whose file, path,
// release or user row is missing still shows, with those names empty.
// Runs in the worker and the archive program, inside the caller's
// transaction; it only reads.  Every database error takes the fatal-error
// path.
#include "db.h"

// Cursor over the check-outs at the version, through any file row.
int dbgFilesoutviewGetByVersionId(int mode, FilesOutViewRecord *filesOutViewRecord, int versionId) {
    static DbCursor filesoutviewC1 = {{FILESOUTVIEW_SELECT " WHERE VERSIONID=?1"}};
    return dbScan(filesoutviewC1, mode, tableFilesOutView, filesOutViewRecord, {versionId});
}

// 1 when some file of the release named releaseName is checked out, else 0.
int dbgFilesoutviewExistsForRelease(const char *releaseName) {
    static DbStatement s = {"SELECT COUNT(*) FROM FILESOUTVIEW WHERE RELEASENAME=?1"};
    return dbExists(s, {releaseName});
}

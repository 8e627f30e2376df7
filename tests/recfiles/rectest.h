// rectest.h - what the tests of the file, version, change and user
// reference units share on top of the database fixture: rows of the other
// tables written by plain statements of the test's own, counts of fixed
// statements, ready-made records and the copying of list blocks.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "dbtest.h"

// The fixtures of the units' tests: a fresh family and a session on it.
class FileTest : public DbTest {};
class FilePendingTest : public DbTest {};
class PathTest : public DbTest {};
class VersionTest : public DbTest {};
class FilesoutTest : public DbTest {};
class ChangeTest : public DbTest {};
class UserRefTest : public DbTest {};

// Runs one statement of the test's own (an INSERT into a table whose unit
// is not under test, an UPDATE that sets up a state); 0 or the fatal path.
int sql(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The count of a SELECT COUNT(*) statement of the test's own.
int countOf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The single text or integer a statement selects ("" for NULL, or when no
// row), read through a one-column row.
std::string textOf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// -1 for NULL or when there is no row.
int intOf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Copies the record at the start of every block of the list, in list order,
// and frees the list with its blocks.
template <typename Record>
std::vector<Record> takeList(List *list) {
    std::vector<Record> rows;
    listRewind(list);
    while (!listEnd(list)) rows.push_back(*static_cast<Record *>(listGet(list)));
    listFree(list, free);
    return rows;
}

// Walks a Cursor operation from mode 0 to the end (mode 1 until it returns
// 1), clearing the record before each fetch; returns the rows in order.
template <typename Record, typename Scan>
std::vector<Record> walk(Scan scan) {
    std::vector<Record> rows;
    Record r{};
    EXPECT_EQ(scan(0, &r), 0);
    for (;;) {
        r = Record{};
        if (scan(1, &r) != 0) break;
        rows.push_back(r);
    }
    EXPECT_EQ(scan(2, &r), 1);
    return rows;
}

// Dates of the tests, in the form of now() and in increasing order.
extern const char *const DATE1;  // "96/01/02 03:04:05"
extern const char *const DATE2;
extern const char *const DATE3;

// An active file row (committed and pending values equal): component 2, type
// "text", mode "644", both paths pathId, both versions versionId, both add
// dates and the last update DATE1.  Not yet added.
FileRecord fileRow(int id, int sourceId, int releaseId, int pathId, int versionId, const char *baseName);
// The same row waiting for the commit of its creation: committed version 0,
// no committed add date.
FileRecord pendingFileRow(int id, int sourceId, int releaseId, int pathId, int versionId, const char *baseName);
// Adds a PATH row through the unit.
void addPath(int id, const char *name);
// Adds a VERSIONS row through the unit (sourceId, SID, predecessor).
void addVersion(int id, int sourceId, const char *SID, int previousId = 0);
// A RELEASES row of the test's own (binding "yes").
void addRelease(int id, const char *name, int userId = 1);
// A TRACKS row of the test's own in state.
void addTrack(int id, int releaseId, const char *state, int userId = 1);
// A CHANGES row through the unit.
void addChange(int pathId, int trackId, int fileId, int versionId, const char *type, int levelId = 0,
               int userId = 1);

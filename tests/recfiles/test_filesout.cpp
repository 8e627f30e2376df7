// test_filesout.cpp - the FILESOUT and FILESOUTVIEW units: the check-out
// row's add, read and delete, the tests by version and by file, the
// traversal of all check-outs, and the view's names for the long display
// and the archive program's test of a release.
#include <algorithm>
#include <cstring>

#include "rectest.h"

namespace {

// Exercises the check-out rows of FILESOUT and the view that joins names to them. Tests build rows
// with checkOut(), which dates them DATE2, add them and read them back by file, by version, by
// traversal or through the view. Traversals follow one protocol: mode 0 opens, mode 1 fetches and
// opens the cursor itself if need be, and mode 2 closes it. Reads and fetches return 0 for a row
// and 1 for none, while the tests for existence return 1 for yes and 0 for no.
FilesOutRecord checkOut(int fileId, int versionId, int userId, const char *newSID) {
    FilesOutRecord o{};
    o.fileId = fileId;
    o.versionId = versionId;
    o.userId = userId;
    // Bounded by the size of the field, so a longer text would be cut and still terminated.
    snprintf(o.checkOutDate, sizeof o.checkOutDate, "%s", DATE2);
    snprintf(o.newSID, sizeof o.newSID, "%s", newSID);
    return o;
}

}  // namespace

TEST_F(FilesoutTest, AddGetAndDelete) {
    FilesOutRecord o = checkOut(10, 30, 1, "1.2|b\tc");
    // The line break here and the '|' and tab in newSID are characters the add has to replace
    // before it stores them.
    strcpy(o.checkOutDate, "96/02/03\n04:05:06");
    ASSERT_EQ(dbgFilesoutAdd(&o), 0);
    FilesOutRecord r;
    // Filled with 'x' so that a field the read leaves unset or unterminated cannot pass for a
    // correct one.
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgFilesoutGet(&r, 10), 0);
    EXPECT_EQ(r.fileId, 10);
    EXPECT_EQ(r.versionId, 30);
    EXPECT_EQ(r.userId, 1);
    EXPECT_STREQ(r.checkOutDate, "96/02/03 04:05:06");
    EXPECT_STREQ(r.newSID, "1.2!b c");

    FilesOutRecord none{}, before{};
    EXPECT_EQ(dbgFilesoutGet(&none, 11), 1);  // not checked out: the record stays zero
    EXPECT_EQ(memcmp(&none, &before, sizeof none), 0);

    EXPECT_EQ(dbgFilesoutDelete(11), 0);  // nothing to remove
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILESOUT"), 1);
    EXPECT_EQ(dbgFilesoutDelete(10), 0);
    EXPECT_EQ(dbgFilesoutGet(&r, 10), 1);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(FilesoutTest, AFileHasAtMostOneCheckOut) {
    FilesOutRecord o = checkOut(10, 30, 1, "1.2");
    ASSERT_EQ(dbgFilesoutAdd(&o), 0);
    // Committed before the add that must fail, so the first row does not depend on what the
    // restart does with open work.
    ASSERT_EQ(dbCommit(), 0);
    // Another version of the same file: the file alone is the key, not the pair of file and
    // version.
    FilesOutRecord again = checkOut(10, 31, 1, "1.3");
    EXPECT_EQ(dbgFilesoutAdd(&again), 1);
    EXPECT_EQ(restarts(), 1);
    FilesOutRecord r{};
    ASSERT_EQ(dbgFilesoutGet(&r, 10), 0);
    EXPECT_EQ(r.versionId, 30);
}

TEST_F(FilesoutTest, TestsByVersionAndByFile) {
    // File rows 10 and 20 of two releases share version 30; only 20 is
    // checked out.
    FilesOutRecord o = checkOut(20, 30, 1, "1.2");
    ASSERT_EQ(dbgFilesoutAdd(&o), 0);
    // Asks about the version whatever the file, so it answers yes for file 10 as well, which is
    // not checked out; dbgFilesoutExists() needs both ids to match.
    EXPECT_EQ(dbgFilesoutGetByVersion(30), 1);
    EXPECT_EQ(dbgFilesoutGetByVersion(31), 0);
    EXPECT_EQ(dbgFilesoutExists(20, 30), 1);
    EXPECT_EQ(dbgFilesoutExists(10, 30), 0);
    EXPECT_EQ(dbgFilesoutExists(20, 31), 0);
}

TEST_F(FilesoutTest, TraversalOfEveryCheckOut) {
    FilesOutRecord r{};
    EXPECT_EQ(dbgFilesoutGetAll(1, &r), 1);  // no check-outs: the first fetch ends it
    // Closing returns 1 both here, after the end, and below with rows still unread, so the 1 is
    // not a failure.
    EXPECT_EQ(dbgFilesoutGetAll(2, &r), 1);
    for (int i = 0; i < 3; i++) {
        FilesOutRecord o = checkOut(10 + i, 30 + i, 1, "1.2");
        ASSERT_EQ(dbgFilesoutAdd(&o), 0);
    }
    auto rows = walk<FilesOutRecord>([](int m, FilesOutRecord *o) { return dbgFilesoutGetAll(m, o); });
    std::vector<int> files;
    for (const FilesOutRecord &o : rows) files.push_back(o.fileId);
    // Sorted because the test does not rely on the order of the traversal.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<int>{10, 11, 12}));

    // Left early and closed with mode 2; a new traversal starts at the first row.
    ASSERT_EQ(dbgFilesoutGetAll(1, &r), 0);
    EXPECT_EQ(dbgFilesoutGetAll(2, &r), 1);
    int n = 0;
    while (dbgFilesoutGetAll(1, &r) == 0) n++;
    // Going on from the row after the one already fetched would give 2.
    EXPECT_EQ(n, 3);
}

TEST_F(FilesoutTest, ViewShowsPathReleaseAndHolder) {
    addUser(10, "ann");
    ASSERT_EQ(sql("UPDATE USERS SET NAME='Ann Smith',AREA='tools' WHERE ID=10"), 0);
    addRelease(100, "r1");
    addRelease(101, "r2");
    addPath(40, "src/a.c");
    addPath(41, "src/renamed.c");
    FileRecord a = fileRow(20, 5, 100, 40, 30, "a.c");
    a.nuPathId = 41;  // the view names the pending path
    FileRecord b = fileRow(21, 5, 101, 40, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&a), 0);
    ASSERT_EQ(dbgFileAdd(&b), 0);
    FilesOutRecord o1 = checkOut(20, 30, 10, "1.2");
    FilesOutRecord o2 = checkOut(21, 30, 1, "1.2");
    // Version 31 keeps this row out of the query for version 30.
    FilesOutRecord o3 = checkOut(22, 31, 99, "1.5");  // no such file or user
    for (FilesOutRecord *o : {&o1, &o2, &o3}) ASSERT_EQ(dbgFilesoutAdd(o), 0);

    auto rows = walk<FilesOutViewRecord>(
        [](int m, FilesOutViewRecord *v) { return dbgFilesoutviewGetByVersionId(m, v, 30); });
    ASSERT_EQ(rows.size(), 2u);
    // Puts file 20 at index 0 and file 21 at index 1, which the checks below count on.
    std::sort(rows.begin(), rows.end(), [](const auto &x, const auto &y) { return x.fileId < y.fileId; });
    EXPECT_EQ(rows[0].fileId, 20);
    EXPECT_EQ(rows[0].versionId, 30);
    EXPECT_EQ(rows[0].userId, 10);
    EXPECT_STREQ(rows[0].checkOutDate, DATE2);
    EXPECT_STREQ(rows[0].newSID, "1.2");
    EXPECT_STREQ(rows[0].fileNuPath, "src/renamed.c");
    EXPECT_STREQ(rows[0].releaseName, "r1");
    EXPECT_STREQ(rows[0].userLogin, "ann");
    EXPECT_STREQ(rows[0].userName, "Ann Smith");
    EXPECT_STREQ(rows[0].userArea, "tools");
    EXPECT_STREQ(rows[1].fileNuPath, "src/a.c");
    EXPECT_STREQ(rows[1].releaseName, "r2");

    rows = walk<FilesOutViewRecord>(
        [](int m, FilesOutViewRecord *v) { return dbgFilesoutviewGetByVersionId(m, v, 31); });
    ASSERT_EQ(rows.size(), 1u);  // shown, though its file and user are missing
    EXPECT_STREQ(rows[0].fileNuPath, "");
    EXPECT_STREQ(rows[0].releaseName, "");
    EXPECT_STREQ(rows[0].userLogin, "");

    EXPECT_EQ(dbgFilesoutviewExistsForRelease("r1"), 1);
    EXPECT_EQ(dbgFilesoutviewExistsForRelease("r2"), 1);
    ASSERT_EQ(dbgFilesoutDelete(21), 0);
    // The file row 21 still exists in r2; only its check-out is gone.
    EXPECT_EQ(dbgFilesoutviewExistsForRelease("r2"), 0);
    EXPECT_EQ(dbgFilesoutviewExistsForRelease("R1"), 0);
    // Row 22 shows an empty release name in the view, yet an empty name asked for must not find
    // it.
    EXPECT_EQ(dbgFilesoutviewExistsForRelease(""), 0);
}

TEST_F(FilesoutTest, TheTwoCursorsDoNotDisturbEachOther) {
    for (int i = 0; i < 3; i++) {
        FilesOutRecord o = checkOut(10 + i, 30, 1, "1.2");
        ASSERT_EQ(dbgFilesoutAdd(&o), 0);
    }
    FilesOutRecord r{};
    FilesOutViewRecord v{};
    int outer = 0;
    ASSERT_EQ(dbgFilesoutGetAll(0, &r), 0);
    while (dbgFilesoutGetAll(1, &r) == 0) {
        outer++;
        int inner = 0;
        while (dbgFilesoutviewGetByVersionId(1, &v, 30) == 0) inner++;
        // After its end the inner cursor opens afresh at the next fetch, so each outer row sees
        // all 3 check-outs of version 30.
        EXPECT_EQ(inner, 3);
    }
    // The outer cursor has kept its place: closed or moved by the inner one, it would not count
    // exactly 3.
    EXPECT_EQ(outer, 3);
}

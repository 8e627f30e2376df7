// test_file.cpp - the FILES unit's adds, reads, tests, counts and deletes:
// the null rule and cleaning of the add, the unique key of source and
// release, reads by pending path, which rows each test and count takes,
// the list reads and the locking read.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "rectest.h"

// Writes a row with several empty texts, checks in the table that they became NULL, and reads it
// back to see them as empty strings again. The base name shows the cleaning: a bar becomes an
// exclamation mark, a tab and a newline become blanks.
TEST_F(FileTest, AddStoresEmptyTextsAsNullAndCleansTexts) {
    FileRecord f = pendingFileRow(10, 5, 100, 20, 30, "a|b\tc\nd");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE ID=10 AND ADDDATE IS NULL AND DROPDATE IS NULL"
                      " AND NUDROPDATE IS NULL AND USERLOGIN IS NULL AND VERSIONID=0"),
              1);
    FileRecord r;
    // Filled with a visible character so that a field the read failed to set shows up; a NULL
    // column must overwrite it with an empty string.
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.id, 10);
    EXPECT_EQ(r.compId, 2);
    EXPECT_EQ(r.sourceId, 5);
    EXPECT_EQ(r.pathId, 20);
    EXPECT_EQ(r.nuPathId, 20);
    EXPECT_EQ(r.versionId, 0);
    EXPECT_EQ(r.nuVersionId, 30);
    EXPECT_STREQ(r.addDate, "");
    EXPECT_STREQ(r.nuAddDate, DATE1);
    EXPECT_STREQ(r.dropDate, "");
    EXPECT_STREQ(r.nuDropDate, "");
    EXPECT_STREQ(r.lastUpdate, DATE1);
    EXPECT_STREQ(r.baseName, "a!b c d");
    EXPECT_STREQ(r.type, "text");
    EXPECT_EQ(r.releaseId, 100);
    EXPECT_STREQ(r.userLogin, "");
    EXPECT_STREQ(r.fmode, "644");
    EXPECT_EQ(restarts(), 0);
}

// Each read misses by one value, such as release 101 instead of 100, and has to return 1 without
// touching the record. The byte pattern makes even a field that was merely cleared visible.
TEST_F(FileTest, ReadsOfMissingRowsLeaveTheRecordAsItWas) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    FileRecord r, before;
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgFileGetById(&r, 11), 1);
    EXPECT_EQ(dbgFileGetByIdLock(&r, 11), 1);
    EXPECT_EQ(dbgFileGetByPathAndRelease(&r, 20, 101), 1);
    EXPECT_EQ(dbgFileGetBySourceIdAndRelease(&r, 6, 100), 1);
    EXPECT_EQ(dbgFileGetByNameAndRelease(&r, 100, "b.c"), 1);
    // An empty name is an ordinary miss, not a request for any file.
    EXPECT_EQ(dbgFileGetByNameAndRelease(&r, 100, ""), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
}

// A caller may keep field values directly behind the record. The two marked texts would change if
// a read wrote past the end of FileRecord.
TEST_F(FileTest, ReadsFillOnlyTheRecordOfAFileBuffer) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    struct {
        FileRecord record;
        ConfigFieldValues values;
    } buffer;
    memset(&buffer, 0, sizeof buffer);
    strcpy(buffer.values.value[0], "kept");
    strcpy(buffer.values.value[19], "kept too");
    ASSERT_EQ(dbgFileGetById(&buffer.record, 10), 0);
    ASSERT_EQ(dbgFileGetByIdLock(&buffer.record, 10), 0);
    EXPECT_STREQ(buffer.record.baseName, "a.c");
    EXPECT_STREQ(buffer.values.value[0], "kept");
    EXPECT_STREQ(buffer.values.value[19], "kept too");
}

TEST_F(FileTest, ASecondRowOfOneSourceInOneReleaseIsRefused) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    FileRecord other = fileRow(11, 5, 101, 20, 30, "a.c");  // the same source in another release
    ASSERT_EQ(dbgFileAdd(&other), 0);
    // Commits both rows so that the refused add below cannot take them along; the count of 2
    // afterwards relies on it.
    ASSERT_EQ(dbCommit(), 0);

    // Id, path and name are all new; it is source 5 together with release 100 that collides with
    // row 10.
    FileRecord twin = fileRow(12, 5, 100, 21, 30, "b.c");
    EXPECT_EQ(dbgFileAdd(&twin), 1);
    EXPECT_EQ(restarts(), 1);  // the unique key ends in the fatal-error path
    // The failed insert leaves its negative code in dbca for the caller.
    EXPECT_LT(dbca.code, 0);
    EXPECT_EQ(dbgFileCountBySourceId(5), 2);
    FileRecord r{};
    EXPECT_EQ(dbgFileGetById(&r, 12), 1);
    ASSERT_EQ(dbgFileGetBySourceIdAndRelease(&r, 5, 100), 0);
    EXPECT_EQ(r.id, 10);
}

// The row has committed path 20 and pending path 21. The read by path compares the pending one, so
// the old path stops finding the file before the rename is committed.
TEST_F(FileTest, IsFoundUnderItsPendingPathOnly) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    f.nuPathId = 21;  // a rename that waits for its commit
    ASSERT_EQ(dbgFileAdd(&f), 0);
    FileRecord r{};
    EXPECT_EQ(dbgFileGetByPathAndRelease(&r, 20, 100), 1);
    ASSERT_EQ(dbgFileGetByPathAndRelease(&r, 21, 100), 0);
    EXPECT_EQ(r.id, 10);
    EXPECT_EQ(dbgFileGetByPathAndRelease(&r, 21, 101), 1);
}

// A path counts as taken if a row of the release has it as committed or as pending path, even when
// that row is dropped. The three files cover a deletion that is done, a rename that waits and a
// deletion that waits.
TEST_F(FileTest, PathIsTakenByAnyRowOfTheRelease) {
    FileRecord dropped = fileRow(10, 5, 100, 20, 30, "a.c");
    strcpy(dropped.dropDate, DATE2);
    strcpy(dropped.nuDropDate, DATE2);
    FileRecord renamed = fileRow(11, 6, 100, 21, 31, "b.c");
    renamed.nuPathId = 22;
    FileRecord pendingDrop = fileRow(12, 7, 100, 24, 32, "c.c");
    strcpy(pendingDrop.nuDropDate, DATE2);
    ASSERT_EQ(dbgFileAdd(&dropped), 0);
    ASSERT_EQ(dbgFileAdd(&renamed), 0);
    ASSERT_EQ(dbgFileAdd(&pendingDrop), 0);
    struct {
        int releaseId, pathId, taken;
    } cases[] = {
        {100, 20, 1},  // the path of a deleted file
        {100, 24, 1},  // and of a file whose deletion is pending
        {100, 21, 1},  // a path that a file has only as committed path
        {100, 22, 1},  // and only as pending path
        {100, 23, 0},
        {101, 20, 0},  // another release
    };
    for (const auto &c : cases)
        EXPECT_EQ(dbgFileExistsForPath(c.releaseId, c.pathId, c.pathId), c.taken) << c.releaseId << " " << c.pathId;
    // The two path arguments are compared separately: no row has committed path 23, but file 11
    // has pending path 22, and one match is enough.
    EXPECT_EQ(dbgFileExistsForPath(100, 23, 22), 1);  // either column
}

TEST_F(FileTest, APendingDeletionStillCountsForReleaseAndComponent) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    // Differs from the component 2 that fileRow sets, so the last check shows that the answer
    // depends on the component asked for.
    f.compId = 7;
    ASSERT_EQ(dbgFileAdd(&f), 0);
    EXPECT_EQ(dbgFileExistsForRelease(100), 1);
    EXPECT_EQ(dbgFileExistsInComp(7), 1);
    // Sets the pending drop date alone, so the file still counts for its release and component.
    ASSERT_EQ(dbgFileDrop(10, DATE2, DATE2), 0);  // deletion pending
    EXPECT_EQ(dbgFileExistsForRelease(100), 1);
    EXPECT_EQ(dbgFileExistsInComp(7), 1);
    // Makes the pending drop date the committed one; from here on the row is gone for both tests
    // although it is still in the table.
    ASSERT_EQ(dbgFileCommitDelete(10), 0);
    EXPECT_EQ(dbgFileExistsForRelease(100), 0);
    EXPECT_EQ(dbgFileExistsInComp(7), 0);
    EXPECT_EQ(dbgFileExistsForRelease(101), 0);
    EXPECT_EQ(dbgFileExistsInComp(2), 0);
}

TEST_F(FileTest, DroppedRowsAreLeftOutOfTheLiveCountsButNotOfTheCommonRows) {
    // Four rows of one source at pending version 30 in four releases: active,
    // deletion pending, deleted, and one whose deletion was committed alone.
    FileRecord active = fileRow(10, 5, 100, 20, 30, "a.c");
    FileRecord pendingDrop = fileRow(11, 5, 101, 20, 30, "a.c");
    strcpy(pendingDrop.nuDropDate, DATE2);
    FileRecord dropped = fileRow(12, 5, 102, 20, 30, "a.c");
    strcpy(dropped.dropDate, DATE2);
    strcpy(dropped.nuDropDate, DATE2);
    FileRecord droppedOnly = fileRow(13, 5, 103, 20, 30, "a.c");
    strcpy(droppedOnly.dropDate, DATE2);
    for (FileRecord *f : {&active, &pendingDrop, &dropped, &droppedOnly}) ASSERT_EQ(dbgFileAdd(f), 0);

    // Of the four rows on path 20 just the active one counts; a pending, a complete and a
    // committed-only deletion each exclude a row.
    EXPECT_EQ(dbgFileCountByPathId(20), 1);
    EXPECT_EQ(dbgFileCountByPathId(21), 0);
    for (int release : {100, 101, 102, 103}) {
        List *list = listNew();
        // The return code the read must give: 0 for the release with the active row, 1 where the
        // file is dropped in some way.
        int expected = release == 100 ? 0 : 1;
        EXPECT_EQ(dbgFilesGetByBaseName(list, "a.c", release), expected) << release;
        auto rows = takeList<FileRecord>(list);
        EXPECT_EQ(rows.size(), release == 100 ? 1u : 0u);
    }

    List *list = listNew();
    ASSERT_EQ(dbgFileGetCommon(list, 30), 0);
    auto rows = takeList<FileRecord>(list);
    std::vector<int> ids;
    for (const FileRecord &r : rows) ids.push_back(r.id);
    // Sorted because the read's order is not part of the test.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12, 13}));  // the file's own row and the dropped ones too

    list = listNew();
    // Needs both drop dates empty: row 11 fails on the pending one, row 13 on the committed one
    // and row 12 on both.
    ASSERT_EQ(dbgFileGetCommonNonDropped(list, 30), 0);
    rows = takeList<FileRecord>(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 10);
    EXPECT_STREQ(rows[0].baseName, "a.c");

    list = listNew();
    EXPECT_EQ(dbgFileGetCommon(list, 31), 1);
    EXPECT_EQ(listSize(list), 0);
    listFree(list, free);
}

// Sets up three rows by committed and pending version: file 10 has 30 and 31, file 11 has 31 and
// 31, file 12 has 40 and 40. Files 10 and 11 share source 5 in two releases.
TEST_F(FileTest, VersionAndSourceTests) {
    FileRecord a = fileRow(10, 5, 100, 20, 30, "a.c");
    a.nuVersionId = 31;  // a check-in waiting for its commit
    FileRecord b = fileRow(11, 5, 101, 20, 31, "a.c");  // linked into release 101 at 31
    FileRecord c = fileRow(12, 6, 100, 21, 40, "c.c");
    for (FileRecord *f : {&a, &b, &c}) ASSERT_EQ(dbgFileAdd(f), 0);

    EXPECT_EQ(dbgFileExistsForVersion(30, 30), 1);  // committed version only
    EXPECT_EQ(dbgFileExistsForVersion(31, 31), 1);
    EXPECT_EQ(dbgFileExistsForVersion(32, 32), 0);
    EXPECT_EQ(dbgFileExistsForVersion(32, 40), 1);  // the second argument is the pending version
    // The other way round, the first argument matches the committed version 40 of file 12.
    EXPECT_EQ(dbgFileExistsForVersion(40, 32), 1);

    // Asks whether a file other than the given one has the version pending. File 10 has 31 pending
    // itself, but the answer comes from file 11.
    EXPECT_EQ(dbgFileExistsForFileIdAndVersion(31, 10), 1);  // row 11 shares it
    EXPECT_EQ(dbgFileExistsForFileIdAndVersion(40, 12), 0);  // only the row itself
    EXPECT_EQ(dbgFileExistsForFileIdAndVersion(30, 10), 0);  // 30 is nobody's pending version

    EXPECT_EQ(dbgFileExistsBySourceIdReleaseId(5, 100), 1);
    EXPECT_EQ(dbgFileExistsBySourceIdReleaseId(5, 102), 0);
    EXPECT_EQ(dbgFileExistsBySourceIdReleaseId(6, 101), 0);
    EXPECT_EQ(dbgFileCountBySourceId(5), 2);
    EXPECT_EQ(dbgFileCountBySourceId(7), 0);
    FileRecord r{};
    ASSERT_EQ(dbgFileGetBySourceIdAndRelease(&r, 5, 101), 0);
    EXPECT_EQ(r.id, 11);
}

// With ids 10 and 12 and sources 5 and 7, a value equal to the limit is not counted. Limit 10
// finds id 12 alone; limit 7 finds both ids but no source; limit 4 is below everything and finds
// two of each.
TEST_F(FileTest, InvalidIdCountsTakeOnlyGreaterValues) {
    FileRecord a = fileRow(10, 5, 100, 20, 30, "a.c");
    FileRecord b = fileRow(12, 7, 100, 21, 31, "b.c");
    ASSERT_EQ(dbgFileAdd(&a), 0);
    ASSERT_EQ(dbgFileAdd(&b), 0);
    struct {
        int limit, ids, sources;
    } cases[] = {{12, 0, 0}, {11, 1, 0}, {10, 1, 0}, {9, 2, 0}, {7, 2, 0}, {6, 2, 1}, {5, 2, 1}, {4, 2, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(dbgFileCountInvalidId(c.limit), c.ids) << c.limit;
        EXPECT_EQ(dbgFileCountInvalidSourceId(c.limit), c.sources) << c.limit;
    }
}

TEST_F(FileTest, BaseNameReadsAndCounts) {
    FileRecord a = fileRow(10, 5, 100, 20, 30, "x.c");
    FileRecord b = fileRow(11, 6, 100, 21, 31, "x.c");  // the same base name under another path
    FileRecord c = fileRow(12, 7, 100, 22, 32, "y.c");
    for (FileRecord *f : {&a, &b, &c}) ASSERT_EQ(dbgFileAdd(f), 0);
    // The failing read at the end of the test takes the fatal-error path, and the rows must be
    // committed by then to be counted after it.
    ASSERT_EQ(dbCommit(), 0);
    EXPECT_EQ(dbgFileCountByNameAndRelease(100, "x.c"), 2);
    EXPECT_EQ(dbgFileCountByNameAndRelease(100, "y.c"), 1);
    EXPECT_EQ(dbgFileCountByNameAndRelease(101, "y.c"), 0);
    EXPECT_EQ(dbgFileCountByNameAndRelease(100, ""), 0);
    FileRecord r{};
    ASSERT_EQ(dbgFileGetByNameAndRelease(&r, 100, "y.c"), 0);
    EXPECT_EQ(r.id, 12);

    List *list = listNew();
    // The list read accepts the two rows of one name that the single-row read below refuses.
    ASSERT_EQ(dbgFilesGetByBaseName(list, "x.c", 100), 0);
    EXPECT_EQ(takeList<FileRecord>(list).size(), 2u);

    // Two rows of one base name: a single-row read of them is a failure.
    EXPECT_EQ(dbgFileGetByNameAndRelease(&r, 100, "x.c"), 1);
    // Tells this 1 apart from the plain miss, which returns the same value without raising the
    // count.
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbgFileCountByNameAndRelease(100, "x.c"), 2);  // committed rows stay
}

// Release 100 has an active file, one whose creation is pending and a deleted one, and all three
// are wanted. File 13 lies in release 101 and must stay out.
TEST_F(FileTest, ListOfAReleaseAppendsEveryRowBehindTheListsItems) {
    FileRecord a = fileRow(10, 5, 100, 20, 30, "a.c");
    FileRecord b = pendingFileRow(11, 6, 100, 21, 31, "b.c");
    FileRecord c = fileRow(12, 7, 100, 22, 32, "c.c");
    strcpy(c.dropDate, DATE2);
    strcpy(c.nuDropDate, DATE2);
    FileRecord d = fileRow(13, 8, 101, 23, 33, "d.c");
    for (FileRecord *f : {&a, &b, &c, &d}) ASSERT_EQ(dbgFileAdd(f), 0);

    List *list = listNew();
    // On the heap, because listFree releases it together with the records.
    char *first = strdup("the caller's item");
    listAppend(list, first);
    ASSERT_EQ(dbgFileGetListForRelease(list, 100), 0);
    // The caller's item and the three rows of release 100.
    ASSERT_EQ(listSize(list), 4);
    listRewind(list);
    // Takes the text off the front, so the loop below meets file records alone.
    EXPECT_EQ(listGet(list), first);
    std::vector<int> ids;
    while (!listEnd(list)) ids.push_back(static_cast<FileRecord *>(listGet(list))->id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12}));
    // A release without rows returns 1 and leaves the list at its four items.
    EXPECT_EQ(dbgFileGetListForRelease(list, 102), 1);
    EXPECT_EQ(listSize(list), 4);
    listFree(list, free);
}

TEST_F(FileTest, DeletesRemoveOnlyTheirRows) {
    FileRecord a = fileRow(10, 5, 100, 20, 30, "a.c");
    FileRecord b = fileRow(11, 5, 101, 20, 30, "a.c");
    FileRecord c = fileRow(12, 6, 100, 21, 31, "c.c");
    for (FileRecord *f : {&a, &b, &c}) ASSERT_EQ(dbgFileAdd(f), 0);
    // Deleting nothing succeeds, as does the next call, where source 5 exists but not in release
    // 102.
    EXPECT_EQ(dbgFileDeleteById(99), 0);
    EXPECT_EQ(dbgFileDeleteBySourceIdAndReleaseId(5, 102), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES"), 3);
    EXPECT_EQ(dbgFileDeleteBySourceIdAndReleaseId(5, 101), 0);
    // Row 11 is gone, while row 10 of the same source in release 100 remains.
    EXPECT_EQ(dbgFileCountBySourceId(5), 1);
    EXPECT_EQ(dbgFileDeleteById(12), 0);
    FileRecord r{};
    EXPECT_EQ(dbgFileGetById(&r, 12), 1);
    EXPECT_EQ(dbgFileGetById(&r, 10), 0);
}

// Uses the monotonic clock, so a change of the system time cannot distort the measured wait.
static double seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A child process locks the row, signals through a pipe, waits, changes the mode and commits. The
// parent asks for the same lock meanwhile, and has to be held up until that commit and then read
// the changed row.
TEST_F(FileTest, LockingReadHoldsTheRowUntilTheTransactionEnds) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    // The child works in a session of its own and can see the row only once it is committed.
    ASSERT_EQ(dbCommit(), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Closes the session before the fork, so that parent and child do not share one connection;
    // each opens its own afterwards.
    dbExit();
    // Empties the output buffers, which the child would otherwise inherit with unwritten text in
    // them.
    fflush(nullptr);
    pid_t holder = fork();
    if (holder == 0) {
        FileRecord r{};
        // Leaves with _exit so that the child does not run the exit handlers of the test program
        // it was copied from; the parent reads the status.
        if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0 || dbgFileGetByIdLock(&r, 10) != 0) _exit(1);
        // Sent after the lock is held, so the parent cannot get to the row first.
        if (write(ready[1], "x", 1) != 1) _exit(1);
        // Holds the lock for 0.4 seconds. The parent expects to wait at least 0.25, which leaves
        // 0.15 for opening its session after the signal.
        usleep(400000);
        dbgFileUpdateMode(10, DATE2, "600");
        // The result of the commit becomes the exit status, so a failed commit shows in the
        // parent.
        _exit(dbCommit());
    }
    char c;
    // Blocks until the child has reported its lock.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
    // Taken after the session is open, so the measured time covers the locking read alone.
    double start = seconds();
    FileRecord r{};
    ASSERT_EQ(dbgFileGetByIdLock(&r, 10), 0);  // waits for the holder's commit
    EXPECT_GE(seconds() - start, 0.25);
    EXPECT_STREQ(r.fmode, "600");  // and sees its change
    int status = 0;
    // Collects the child, whose status 0 means that its session, lock, signal and commit all
    // succeeded.
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(FileTest, ConfigurableColumnsBehindTheRowAreLeftToTheCore) {
    // A file object with two configurable fields, as the field tool leaves it.
    for (const char *column : {"CF1", "CF2"})
        ASSERT_EQ(sql("ALTER TABLE FILES ADD COLUMN %s %s", column, dbConfigColumnType), 0);
    char text[DB_STATEMENT_SIZE];
    // Builds the view's statement with the two extra columns named; the old view has to be dropped
    // before it can run.
    ASSERT_EQ(dbViewStatement(tableFileView, "CF1,CF2", text, sizeof text), 0);
    ASSERT_EQ(sql("DROP VIEW FILEVIEW"), 0);
    // Executed directly and not through sql(), which would treat the text as a format.
    ASSERT_EQ(dbExecute(text), 0);

    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    // Gives CF2 a value and leaves CF1 NULL; the rename that follows must not disturb either.
    ASSERT_EQ(dbModify(TBL_FILES, "CF2='second'", "ID=10"), 0);
    ASSERT_EQ(dbgFileRename(10, DATE2, "b.c", 21), 0);
    ASSERT_EQ(dbgFileCommitRename(10), 0);

    struct {
        FileViewRecord record;
        ConfigFieldValues values;
    } view;
    memset(&view, 0, sizeof view);
    // A mark in the space behind the record. The unit's read has to leave it, and must not deliver
    // the stored CF2 into the next slot either.
    strcpy(view.values.value[0], "mine");
    ASSERT_EQ(dbgFileviewGetById(&view.record, 10), 0);
    EXPECT_STREQ(view.record.baseName, "b.c");
    EXPECT_STREQ(view.values.value[0], "mine");
    EXPECT_STREQ(view.values.value[1], "");

    // The core's generic read of the rebuilt view and of the table delivers
    // the same record, the configurable columns behind it.
    memset(&view, 0, sizeof view);
    // This read gets the whole structure, because it delivers the configurable columns behind the
    // record and needs the room for them.
    ASSERT_EQ(dbGet(TBL_FILEVIEW, "ID=10", &view), 0);
    EXPECT_EQ(view.record.pathId, 21);
    EXPECT_STREQ(view.record.baseName, "b.c");
    // The test adds no RELEASES row for release 100, so the view has no name to show.
    EXPECT_STREQ(view.record.releaseName, "");
    struct {
        FileRecord record;
        ConfigFieldValues values;
    } file;
    memset(&file, 0, sizeof file);
    ASSERT_EQ(dbGet(TBL_FILES, "ID=10", &file), 0);
    EXPECT_EQ(file.record.nuPathId, 21);
    EXPECT_STREQ(file.record.fmode, "644");
    // Looks at the columns through the rebuilt view: the value set before the rename is still
    // there, and CF1 was never filled.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILEVIEW WHERE ID=10 AND CF2='second' AND CF1 IS NULL"), 1);
    EXPECT_EQ(restarts(), 0);
}

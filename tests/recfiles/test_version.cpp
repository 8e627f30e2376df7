// test_version.cpp - the VERSIONS unit: remarks stored as given beside the
// cleaned SID and date, reads by id and by source and SID, successors and
// their reset, the counts and the clean-up of versions nothing reaches.
#include <cstring>
#include <string>

#include "rectest.h"

namespace {

// A zeroed record as the creating callers fill it.
VersionRecord &versionRow(int id, int previousId, int sourceId, const char *SID, const char *remarks) {
    static VersionRecord v;
    v = VersionRecord{};
    v.id = id;
    v.previousId = previousId;
    v.sourceId = sourceId;
    v.userId = 1;
    snprintf(v.remarks, sizeof v.remarks, "%s", remarks);
    snprintf(v.changeDate, sizeof v.changeDate, "%s", DATE1);
    snprintf(v.SID, sizeof v.SID, "%s", SID);
    v.verSize = 4096;
    return v;
}

}  // namespace

TEST_F(VersionTest, AddStoresRemarksAsGivenAndCleansSidAndDate) {
    VersionRecord &v = versionRow(10, 0, 5, "1.1|x\ty", "first line|one\n\tsecond line\n");
    strcpy(v.changeDate, "96/01/02\t03:04:05");
    ASSERT_EQ(dbgVersionAdd(&v), 0);
    static VersionRecord r;
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgVersionGetById(&r, 10), 0);
    EXPECT_EQ(r.id, 10);
    EXPECT_EQ(r.previousId, 0);
    EXPECT_EQ(r.sourceId, 5);
    EXPECT_EQ(r.userId, 1);
    EXPECT_EQ(r.rawLines, 0);
    EXPECT_EQ(r.codeLines, 0);
    EXPECT_EQ(r.commentLines, 0);
    EXPECT_STREQ(r.remarks, "first line|one\n\tsecond line\n");
    EXPECT_STREQ(r.changeDate, "96/01/02 03:04:05");
    EXPECT_STREQ(r.SID, "1.1!x y");
    EXPECT_EQ(r.verSize, 4096);
}

TEST_F(VersionTest, RemarksHoldUpTo31999Characters) {
    std::string remarks;
    while (remarks.size() < 31999) remarks += "line of remarks with 'quotes' and |bars|\n";
    remarks.resize(31999);
    VersionRecord &v = versionRow(10, 0, 5, "1.1", remarks.c_str());
    ASSERT_EQ(dbgVersionAdd(&v), 0);
    static VersionRecord r;
    ASSERT_EQ(dbgVersionGetById(&r, 10), 0);
    EXPECT_EQ(std::string(r.remarks), remarks);
    ASSERT_EQ(dbCommit(), 0);

    VersionRecord &full = versionRow(11, 10, 5, "1.2", "");
    memset(full.remarks, 'r', sizeof full.remarks);  // no room for the terminator
    EXPECT_EQ(dbgVersionAdd(&full), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbgVersionCountAll(0), 1);
}

TEST_F(VersionTest, ReadsBySourceAndSid) {
    addVersion(10, 5, "1.1");
    addVersion(11, 5, "1.2", 10);
    addVersion(12, 6, "1.3");
    static VersionRecord r, before;
    ASSERT_EQ(dbgVersionGetBySid(&r, 5, "1.2"), 0);
    EXPECT_EQ(r.id, 11);
    EXPECT_EQ(r.previousId, 10);
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgVersionGetBySid(&r, 5, "1.3"), 1);  // only under another source
    EXPECT_EQ(dbgVersionGetBySid(&r, 6, "1.1"), 1);
    EXPECT_EQ(dbgVersionGetBySid(&r, 5, ""), 1);
    EXPECT_EQ(dbgVersionGetById(&r, 13), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);

    ASSERT_EQ(dbCommit(), 0);
    VersionRecord &twin = versionRow(13, 11, 5, "1.2", "");  // a second 1.2 of source 5
    EXPECT_EQ(dbgVersionAdd(&twin), 1);
    EXPECT_EQ(restarts(), 1);
}

TEST_F(VersionTest, SuccessorsAndTheirReset) {
    addVersion(10, 5, "1.1");
    addVersion(11, 5, "1.2", 10);
    addVersion(12, 5, "1.1.1.1", 10);  // a branch from 1.1
    addVersion(13, 6, "1.1", 10);      // another source naming 10 (after a migration)
    addVersion(14, 5, "1.3", 11);
    EXPECT_EQ(dbgVersionExistsPreviousId(10), 1);
    EXPECT_EQ(dbgVersionExistsPreviousId(14), 0);
    ASSERT_EQ(dbgVersionResetPreviousId(10), 0);
    EXPECT_EQ(dbgVersionExistsPreviousId(10), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM VERSIONS WHERE PREVIOUSID=0"), 4);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM VERSIONS WHERE ID=14 AND PREVIOUSID=11"), 1);
    static VersionRecord r;
    ASSERT_EQ(dbgVersionGetById(&r, 13), 0);  // every other column as it was
    EXPECT_EQ(r.sourceId, 6);
    EXPECT_STREQ(r.SID, "1.1");
    EXPECT_STREQ(r.remarks, "version 1.1");
    EXPECT_EQ(dbgVersionResetPreviousId(99), 0);
}

TEST_F(VersionTest, CountsAndDeletes) {
    addVersion(0, 0, "0.0");  // the row with id 0 that an archive may bring
    addVersion(10, 5, "1.1");
    addVersion(11, 5, "1.2", 10);
    addVersion(12, 6, "1.1");
    EXPECT_EQ(dbgVersionCountAll(0), 4);
    EXPECT_EQ(dbgVersionCountAll(11), 2);
    EXPECT_EQ(dbgVersionCountInvalidId(0), 3);
    EXPECT_EQ(dbgVersionCountInvalidId(11), 1);
    EXPECT_EQ(dbgVersionCountInvalidId(12), 0);
    EXPECT_EQ(dbgVersionDeleteById(99), 0);
    EXPECT_EQ(dbgVersionDeleteBySourceId(7), 0);
    EXPECT_EQ(dbgVersionCountAll(0), 4);
    EXPECT_EQ(dbgVersionDeleteBySourceId(5), 0);
    EXPECT_EQ(dbgVersionCountAll(0), 2);
    EXPECT_EQ(dbgVersionDeleteById(0), 0);
    EXPECT_EQ(dbgVersionCountAll(0), 1);
}

TEST_F(VersionTest, CleanUpRemovesWhatNothingReaches) {
    addVersion(0, 0, "0.0");       // id 0: always stays
    addVersion(10, 5, "1.1");      // source 5 has a file row: stays
    addVersion(11, 5, "1.2", 10);  // also stays, though nothing names it
    addVersion(20, 6, "1.1");      // no file of source 6, but a change names it: stays
    addVersion(21, 6, "1.2", 20);  // no file, no change: removed
    addVersion(30, 7, "1.1");      // removed
    FileRecord f = fileRow(100, 5, 1000, 1, 10, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    addChange(1, 500, 99, 20, "delta");
    ASSERT_EQ(dbgVersionCleanUp(), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM VERSIONS WHERE ID IN (0,10,11,20)"), 4);
    EXPECT_EQ(dbgVersionCountAll(0), 4);
    ASSERT_EQ(dbgVersionCleanUp(), 0);  // nothing more to do
    EXPECT_EQ(dbgVersionCountAll(0), 4);
}

TEST_F(VersionTest, CleanUpKeepsAnUnreachedRowWithIdZero) {
    addVersion(0, 0, "0.0");
    ASSERT_EQ(dbgVersionCleanUp(), 0);
    EXPECT_EQ(dbgVersionCountAll(0), 1);
}

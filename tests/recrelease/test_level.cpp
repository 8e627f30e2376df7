// test_level.cpp - levels and their view: add and the reads, the commit date
// and the selections that it drives (not committed, committed in date
// order, committed strictly before a date), the states that count as not
// completed, the changes of owner, state, name and type, and the id range
// check.
#include <algorithm>
#include <cstring>

#include "rectest.h"

// The ids of the levels a traversal delivers, in delivery order.
static std::vector<int> levelIds(const Traversal &t) {
    // walk hands back the delivered records as strings of raw bytes, so each one is read as a
    // LevelRecord again and just its id is kept.
    std::vector<int> ids;
    for (const std::string &r : walk(t, sizeof(LevelRecord))) ids.push_back(as<LevelRecord>(r).id);
    return ids;
}

// Returns the ids in ascending order, so expected lists are written by id and say nothing about
// the order of delivery.
static std::vector<int> committedBefore(int release, const char *date) {
    std::vector<int> ids = levelIds([release, date](int mode, void *l) {
        return dbgLevelGetByRelAndDate(mode, static_cast<LevelRecord *>(l), release, date);
    });
    std::sort(ids.begin(), ids.end());  // the order is not defined
    return ids;
}

// Unlike committedBefore this does not sort, because the order of delivery is itself what the
// callers check.
static std::vector<int> committedInOrder(int release) {
    return levelIds([release](int mode, void *l) {
        return dbgLevelCommittedGetByRel(mode, static_cast<LevelRecord *>(l), release);
    });
}

// Two levels named L1, 50 in release 20 and 51 in release 21, force the reads by name to honour
// the release as well. A read that ignored it could return level 50 and fail the comparison.
TEST_F(RecTest, ALevelReadsBackAsAddedAndThroughItsView) {
    addUser(10, "ann");
    addRelease(20, "r1");
    addRelease(21, "r2");
    LevelRecord l = addLevel(50, "L1", 20);
    l.id = 51;
    l.releaseId = 21;  // the same name in another release
    l.userId = 10;
    l.levelSize = 7;
    ASSERT_EQ(dbgLevelAdd(&l), 0);
    // The empty commit date of both records is stored as NULL, which is what marks a level as not
    // committed.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LEVELS WHERE COMMITDATE IS NULL"), 2);

    // The plain read, the locking read and the read by id must deliver the same bytes. The record
    // starts zeroed because memcmp also compares what lies behind the end of a text.
    for (int lock = 0; lock < 3; lock++) {
        LevelRecord r{};
        int rc = lock == 0   ? dbgLevelGet(&r, "L1", 21)
                 : lock == 1 ? dbgLevelGetLock(&r, "L1", 21)
                             : dbgLevelGetById(&r, 51);
        ASSERT_EQ(rc, 0) << lock;
        EXPECT_EQ(memcmp(&r, &l, sizeof r), 0) << lock;
    }
    EXPECT_EQ(dbgLevelExists("L1", 20), 1);
    EXPECT_EQ(dbgLevelExists("L1", 22), 0);
    EXPECT_EQ(dbgLevelExists("", 20), 0);

    LevelViewRecord v;
    // The filler makes a column that the read failed to set show up, even where an empty text is
    // expected.
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgLevelviewGet(&v, "L1", "r2"), 0);
    EXPECT_EQ(v.id, 51);
    EXPECT_STREQ(v.name, "L1");
    EXPECT_EQ(v.releaseId, 21);
    EXPECT_EQ(v.userId, 10);
    EXPECT_STREQ(v.addDate, D1);
    EXPECT_STREQ(v.commitDate, "");
    EXPECT_STREQ(v.lastUpdate, D1);
    EXPECT_STREQ(v.state, "working");
    EXPECT_STREQ(v.type, "regular");
    EXPECT_STREQ(v.releaseName, "r2");
    EXPECT_STREQ(v.userLogin, "ann");
    EXPECT_STREQ(v.userName, "");
    EXPECT_STREQ(v.userArea, "");

    LevelRecord r, before;
    // A read that finds nothing returns 1 and must not touch the caller's record. The byte
    // pattern, compared after four misses, proves that.
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgLevelGet(&r, "L2", 20), 1);
    EXPECT_EQ(dbgLevelGet(&r, "", 20), 1);  // an empty name finds nothing
    EXPECT_EQ(dbgLevelGetLock(&r, "L1", 22), 1);
    EXPECT_EQ(dbgLevelGetById(&r, 52), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    // Here v still holds level 51 from the successful read, and that content has to survive the
    // three misses.
    LevelViewRecord vbefore = v;
    EXPECT_EQ(dbgLevelviewGet(&v, "L2", "r2"), 1);
    EXPECT_EQ(dbgLevelviewGet(&v, "L1", "r3"), 1);
    EXPECT_EQ(dbgLevelviewGet(&v, "", "r2"), 1);
    EXPECT_EQ(memcmp(&v, &vbefore, sizeof v), 0);
    // A miss and a refused add both return 1, but a miss does not count as a restart.
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, TheCommitDateMovesALevelIntoTheCommittedSelections) {
    addRelease(20, "r1");
    addLevel(50, "L1", 20, "integrate");
    // Gives 1 as long as the release has a level without a commit date. After the commit below the
    // same call gives 0, although level 50 still exists.
    EXPECT_EQ(dbgLevelExistsForRelease(20), 1);
    EXPECT_EQ(dbgLevelCommittedCountByRel(20), 0);
    EXPECT_EQ(committedInOrder(20), std::vector<int>{});
    // A comparison with a NULL date is not true in SQL, so an uncommitted level stays out however
    // late the bound is.
    for (const char *bound : {D1, D4, "999/12/31 23:59:59"}) EXPECT_EQ(committedBefore(20, bound), std::vector<int>{});

    ASSERT_EQ(dbgLevelCommit(50, D3), 0);
    EXPECT_EQ(dbgLevelExistsForRelease(20), 0);
    EXPECT_EQ(dbgLevelCommittedCountByRel(20), 1);
    EXPECT_EQ(committedInOrder(20), std::vector<int>{50});
    LevelRecord r{};
    ASSERT_EQ(dbgLevelGetById(&r, 50), 0);
    EXPECT_STREQ(r.commitDate, D3);
    EXPECT_STREQ(r.lastUpdate, D1);  // the commit leaves LASTUPDATE alone
    EXPECT_STREQ(r.state, "integrate");
    // There is no level 99. An update that meets no row still returns 0, so the return code does
    // not tell whether a level was committed.
    EXPECT_EQ(dbgLevelCommit(99, D3), 0);
    EXPECT_EQ(dbgLevelCommittedCountByRel(21), 0);
}

// The ids run against the dates on purpose: 53 has D1, 50 has D2, 51 and 52 share D3, and 55 has
// D4. An order by id or by insertion would therefore fail.
TEST_F(RecTest, CommittedBeforeADateIsStrictAndInDateOrder) {
    addRelease(20, "r1");
    addRelease(21, "r2");
    addLevel(50, "L1", 20, "complete", D2);
    addLevel(51, "L2", 20, "commit", D3);
    addLevel(52, "L3", 20, "commit", D3);  // committed in the same second
    addLevel(53, "L4", 20, "complete", D1);
    addLevel(54, "L5", 20, "working");  // not committed
    addLevel(55, "L6", 20, "commit", D4);
    addLevel(56, "L1", 21, "complete", D1);  // another release

    EXPECT_EQ(committedBefore(20, D3), (std::vector<int>{50, 53}));  // neither L2 nor L3
    EXPECT_EQ(committedBefore(20, D2), std::vector<int>{53});
    EXPECT_EQ(committedBefore(20, D1), std::vector<int>{});
    // Level 55 is committed exactly at D4 and is left out by the strict comparison; level 54 is
    // missing because it has no date.
    EXPECT_EQ(committedBefore(20, D4), (std::vector<int>{50, 51, 52, 53}));
    EXPECT_EQ(committedBefore(20, ""), std::vector<int>{});  // an empty bound is NULL

    std::vector<int> order = committedInOrder(20);
    // Five of the seven levels qualify: 54 has no date and 56 belongs to release 21. The size must
    // be certain before the elements are indexed.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[0], 53);
    EXPECT_EQ(order[1], 50);
    EXPECT_EQ(std::min(order[2], order[3]), 51);  // equal dates in either order
    EXPECT_EQ(std::max(order[2], order[3]), 52);
    EXPECT_EQ(order[4], 55);
    EXPECT_EQ(dbgLevelCommittedCountByRel(20), 5);
    EXPECT_EQ(dbgLevelExistsForRelease(20), 1);  // L5
    EXPECT_EQ(dbgLevelExistsForRelease(21), 0);

    // The selection by release alone also delivers the uncommitted level 54. Sorting keeps the
    // check independent of the order.
    std::vector<int> all =
        levelIds([](int mode, void *l) { return dbgLevelGetByRel(mode, static_cast<LevelRecord *>(l), 20); });
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{50, 51, 52, 53, 54, 55}));
}

TEST_F(RecTest, OnlyIntegrateAndCommitCountAsNotCompleted) {
    const struct {
        const char *state;
        int counts;
    } cases[] = {{"working", 0}, {"integrate", 1}, {"commit", 1}, {"complete", 0}};
    int n = 0;
    for (const auto &c : cases) {
        // Each state gets a release and a level of its own, from 100 and 200 upwards, so one case
        // cannot influence the answer of the next.
        int release = 100 + n;
        addRelease(release, ("r" + std::to_string(release)).c_str());
        addLevel(200 + n, "L", release, c.state);
        n++;
        EXPECT_EQ(dbgLevelNotCompletedExistsForRelease(release), c.counts) << c.state;
    }
    addRelease(120, "mixed");
    addLevel(220, "a", 120, "working");
    addLevel(221, "b", 120, "complete");
    // Two levels in uncounted states do not add up to a hit; at least one must be in integrate or
    // commit.
    EXPECT_EQ(dbgLevelNotCompletedExistsForRelease(120), 0);
}

TEST_F(RecTest, TheChangesOfALevel) {
    addRelease(20, "r1");
    addLevel(50, "L1", 20);
    // A second level that is not changed. It is read at the end to show that the updates touch
    // just the row of the given id.
    addLevel(51, "L2", 20);
    LevelRecord r{};
    ASSERT_EQ(dbgLevelAssign(50, D2, 10), 0);
    ASSERT_EQ(dbgLevelGetById(&r, 50), 0);
    EXPECT_EQ(r.userId, 10);
    EXPECT_STREQ(r.lastUpdate, D2);
    ASSERT_EQ(dbgLevelSetState(50, D3, "integrate"), 0);
    ASSERT_EQ(dbgLevelGetById(&r, 50), 0);
    EXPECT_STREQ(r.state, "integrate");
    EXPECT_STREQ(r.lastUpdate, D3);
    ASSERT_EQ(dbgLevelSetType(50, D4, "a|b"), 0);
    ASSERT_EQ(dbgLevelGetById(&r, 50), 0);
    EXPECT_STREQ(r.type, "a|b");
    EXPECT_STREQ(r.lastUpdate, D4);
    // The date goes back from D4 to D1, and D1 is what gets stored: LASTUPDATE takes the caller's
    // value without comparing it to the old one.
    ASSERT_EQ(dbgLevelSetName(50, D1, "L9"), 0);
    EXPECT_EQ(dbgLevelExists("L1", 20), 0);
    ASSERT_EQ(dbgLevelGet(&r, "L9", 20), 0);
    EXPECT_EQ(r.id, 50);
    EXPECT_STREQ(r.lastUpdate, D1);
    EXPECT_STREQ(r.commitDate, "");
    EXPECT_EQ(r.levelSize, 0);
    ASSERT_EQ(dbgLevelGetById(&r, 51), 0);
    EXPECT_STREQ(r.state, "working");
    // The five calls run while the list is built, before the first check. Id 99 has no row, so
    // they change nothing and still return 0, and the row count stays at 2.
    for (int rc : {dbgLevelAssign(99, D2, 1), dbgLevelSetState(99, D2, "x"), dbgLevelSetName(99, D2, "x"),
                   dbgLevelSetType(99, D2, "x"), dbgLevelDelete(99)})
        EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LEVELS"), 2);
    ASSERT_EQ(dbgLevelDelete(51), 0);
    EXPECT_EQ(dbgLevelExists("L2", 20), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, ASecondLevelOfTheSameNameInAReleaseIsRefusedByTheKey) {
    addRelease(20, "r1");
    addLevel(50, "L1", 20);
    // Level 50 is committed first, so it stays stored even if the refused add ends with the open
    // transaction being undone.
    ASSERT_EQ(dbCommit(), 0);
    LevelRecord l{};
    // The id is new, so the collision comes from the name together with the release; the first
    // test shows the same name accepted in another release.
    l.id = 51;
    strcpy(l.name, "L1");
    l.releaseId = 20;
    EXPECT_EQ(dbgLevelAdd(&l), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LEVELS WHERE NAME='L1'"), 1);
}

TEST_F(RecTest, TheIdCheckOfLevels) {
    addRelease(20, "r1");
    // The check counts ids greater than its argument, and an empty table gives 0. With levels 50
    // and 57, the limit 57 gives 0, 56 gives 1 and 49 gives 2.
    EXPECT_EQ(dbgLevelCountInvalidId(0), 0);
    addLevel(50, "L1", 20);
    addLevel(57, "L2", 20);
    EXPECT_EQ(dbgLevelCountInvalidId(57), 0);
    EXPECT_EQ(dbgLevelCountInvalidId(56), 1);
    EXPECT_EQ(dbgLevelCountInvalidId(49), 2);
}

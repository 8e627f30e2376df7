// test_inclusion.cpp - inclusions and their view: add, the existence tests
// and counts by level and by track, the deletes of a pair and of a level's
// inclusions, the list and the traversal of a level's inclusions, the view's
// list by level and its two independent traversals by track, and the unique
// pair.
#include <algorithm>
#include <cstring>

#include "rectest.h"

// Checks which tracks belong to which levels, starting each test from the same three pairs, and
// reads them as tests, counts, lists and traversals. The base SetUp must run first, because it
// prepares the session that the add helpers use. The asymmetry of the rows matters: track 30 is in
// two levels and level 50 has two tracks, so a mix-up of level and track changes a result. The
// traversal tests interleave reads to show that open cursors do not disturb each other.
class InclusionTest : public RecTest {
  protected:
    // Release r1 (20) with levels L1 (50) and L2 (51), an empty level L3
    // (52), and tracks 30 (defect 40, owner ann) and 31 (feature 41): track
    // 30 in L1 and L2, track 31 in L1.
    void SetUp() override {
        RecTest::SetUp();
        addUser(10, "ann");
        addDefect(40, "d40");
        addDefect(41, "f41", "feature");
        addRelease(20, "r1");
        TrackRecord t = addTrack(30, 20, 40);
        (void)t;
        // addTrack() makes user 1 the owner, so track 30 is handed to ann afterwards; track 31
        // keeps user 1, which lets the view test tell the owners apart.
        ASSERT_EQ(dbgTrackModifyOwner(30, D1, 10), 0);
        addTrack(31, 20, 41);
        addLevel(50, "L1", 20);
        addLevel(51, "L2", 20);
        addLevel(52, "L3", 20);
        for (auto [level, track] : {std::pair{50, 30}, {51, 30}, {50, 31}}) {
            InclusionRecord i{level, track};
            ASSERT_EQ(dbgInclusionAdd(&i), 0);
        }
    }
};

TEST_F(InclusionTest, TheTestsAndCountsByLevelAndByTrack) {
    EXPECT_EQ(dbgInclusionExists(50, 30), 1);
    EXPECT_EQ(dbgInclusionExists(30, 50), 0);  // level first, track second
    EXPECT_EQ(dbgInclusionExists(52, 30), 0);
    EXPECT_EQ(dbgInclusionExistsForTrack(30), 1);
    // Track 30 counts 2 for levels 50 and 51, while track 31 counts 1 for level 50.
    EXPECT_EQ(dbgInclusionCountForTrackId(30), 2);
    EXPECT_EQ(dbgInclusionCountForTrackId(31), 1);
    EXPECT_EQ(dbgInclusionCountForTrackId(32), 0);
    EXPECT_EQ(dbgInclusionExistsForTrack(32), 0);
    // The level's own test for members must agree with the inclusions stored here.
    EXPECT_EQ(dbgLevelHasMembers(50), 1);
    EXPECT_EQ(dbgLevelHasMembers(52), 0);
}

TEST_F(InclusionTest, DeletingAPairLeavesTheTracksOtherLevels) {
    // Despite its name the call takes a level too, and removes just that pair: track 30 stays in
    // level 51.
    ASSERT_EQ(dbgInclusionDeleteForTrack(50, 30), 0);
    EXPECT_EQ(dbgInclusionExists(50, 30), 0);
    EXPECT_EQ(dbgInclusionExists(51, 30), 1);
    EXPECT_EQ(dbgInclusionExists(50, 31), 1);
    EXPECT_EQ(dbgInclusionExistsForTrack(30), 1);
    EXPECT_EQ(dbgInclusionCountForTrackId(30), 1);
    ASSERT_EQ(dbgInclusionDeleteForTrack(50, 30), 0);  // no longer there
    ASSERT_EQ(dbgInclusionDelete(52), 0);              // a level without inclusions
    // Three pairs less the deleted one; the two calls that matched nothing removed nothing.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM INCLUSIONS"), 2);
    // Takes the last pair of level 50, the one with track 31, and leaves only track 30 in level
    // 51.
    ASSERT_EQ(dbgInclusionDelete(50), 0);
    EXPECT_EQ(dbgLevelHasMembers(50), 0);
    EXPECT_EQ(dbgInclusionExistsForTrack(31), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM INCLUSIONS"), 1);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(InclusionTest, TheListsOfALevelAppendBehindWhatTheListHeld) {
    List *list = listNew();
    listAppend(list, space(DB_ROW_SIZE));
    // Both list reads return 1 for the empty level and add nothing behind the placeholder.
    EXPECT_EQ(dbgInclusionGet(list, 52), 1);
    EXPECT_EQ(dbgInclusionviewGet(list, 52), 1);
    EXPECT_EQ(listSize(list), 1);
    ASSERT_EQ(dbgInclusionGet(list, 50), 0);
    std::vector<std::string> got = listed(list, sizeof(InclusionRecord));
    ASSERT_EQ(got.size(), 3u);
    // Entry 0 is the placeholder, so the two inclusions are entries 1 and 2, in either order.
    std::vector<int> tracks = {as<InclusionRecord>(got[1]).trackId, as<InclusionRecord>(got[2]).trackId};
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (std::vector<int>{30, 31}));
    EXPECT_EQ(as<InclusionRecord>(got[1]).levelId, 50);
    freeList(list);

    list = listNew();
    ASSERT_EQ(dbgInclusionviewGet(list, 50), 0);
    got = listed(list, sizeof(InclusionViewRecord));
    ASSERT_EQ(got.size(), 2u);
    for (const std::string &g : got) {
        const InclusionViewRecord &v = as<InclusionViewRecord>(g);
        EXPECT_EQ(v.levelId, 50);
        EXPECT_STREQ(v.levelName, "L1");
        EXPECT_STREQ(v.releaseName, "r1");
        // The rows may come in either order, so the track id decides which owner and defect to
        // expect.
        if (v.trackId == 30) {
            EXPECT_STREQ(v.trackUserLogin, "ann");
            EXPECT_STREQ(v.defectPrefix, "d");
            EXPECT_STREQ(v.defectName, "d40");
            EXPECT_STREQ(v.defectReference, "ref-d40");
            EXPECT_STREQ(v.defectAbstract, "abstract of d40");
            EXPECT_STREQ(v.defectType, "defect");
        } else {
            EXPECT_EQ(v.trackId, 31);
            EXPECT_STRNE(v.trackUserLogin, "ann");
            EXPECT_STREQ(v.defectName, "f41");
            EXPECT_STREQ(v.defectType, "feature");
        }
        EXPECT_STREQ(v.trackUserName, "");
        EXPECT_STREQ(v.trackUserArea, "");
    }
    freeList(list);
}

TEST_F(InclusionTest, AListReadInsideTheLevelTraversalLeavesItsPosition) {
    InclusionRecord r{};
    ASSERT_EQ(dbgInclusionGetAllForLevel(0, &r, 50), 0);
    ASSERT_EQ(dbgInclusionGetAllForLevel(1, &r, 50), 0);
    // Remembered because the order is open: whichever track comes first, the next fetch must
    // deliver the other one.
    int first = r.trackId;
    List *list = listNew();
    ASSERT_EQ(dbgInclusionGet(list, 50), 0);  // the same statement, its own cursor
    EXPECT_EQ(listSize(list), 2);
    freeList(list);
    ASSERT_EQ(dbgInclusionGetAllForLevel(1, &r, 50), 0);
    // Had the list read moved this traversal, the fetch would have repeated a track or found the
    // end.
    EXPECT_NE(r.trackId, first);
    EXPECT_EQ(r.levelId, 50);
    // Level 50 has two tracks, so the third fetch reports the end.
    EXPECT_EQ(dbgInclusionGetAllForLevel(1, &r, 50), 1);
}

TEST_F(InclusionTest, TheTwoViewTraversalsByTrackAreIndependent) {
    // Runs one of the two operations from start to end for track 30 and returns its level names
    // sorted.
    auto levelNames = [](int (*op)(int, InclusionViewRecord *, int)) {
        std::vector<std::string> names;
        for (const std::string &g :
             walk([op](int mode, void *r) { return op(mode, static_cast<InclusionViewRecord *>(r), 30); },
                  sizeof(InclusionViewRecord)))
            names.push_back(as<InclusionViewRecord>(g).levelName);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> both = {"L1", "L2"};
    EXPECT_EQ(levelNames(dbgInclusionviewGetForTrack), both);
    EXPECT_EQ(levelNames(dbgInclusionviewListForTrack), both);

    // Each one open while the other runs whole, both ways round.
    for (int outerIsGet = 0; outerIsGet < 2; outerIsGet++) {
        // The two operations have the same signature, so the roles can be swapped: the first round
        // keeps the List traversal open, the second the Get traversal.
        auto *outer = outerIsGet ? dbgInclusionviewGetForTrack : dbgInclusionviewListForTrack;
        auto *inner = outerIsGet ? dbgInclusionviewListForTrack : dbgInclusionviewGetForTrack;
        InclusionViewRecord r{};
        std::vector<std::string> seen;
        ASSERT_EQ(outer(0, &r, 30), 0);
        ASSERT_EQ(outer(1, &r, 30), 0);
        seen.push_back(r.levelName);
        // The inner traversal opens, delivers both levels and reaches its end while the outer one
        // stands on its first row.
        EXPECT_EQ(levelNames(inner), both);
        ASSERT_EQ(outer(1, &r, 30), 0);
        seen.push_back(r.levelName);
        // The outer traversal ends after exactly two rows, so it was neither restarted nor cut
        // short by the inner one.
        EXPECT_EQ(outer(1, &r, 30), 1);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, both);
    }
}

TEST_F(InclusionTest, ASecondInclusionOfTheSamePairIsRefusedByTheKey) {
    // Commits the rows made in SetUp, so that both inclusions of track 30 can still be counted
    // after the restart.
    ASSERT_EQ(dbCommit(), 0);
    InclusionRecord again{50, 30};
    EXPECT_EQ(dbgInclusionAdd(&again), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(dbgInclusionCountForTrackId(30), 2);
}

// test_linkage.cpp - linkage groups: the operations driven the way the
// linkage transactions drive them (founding a group, joining it, merging two
// groups, removing members down to dissolution), the merge in place, the
// read and the traversal of a track's row, and one row per track.
#include <algorithm>
#include <cstring>
#include <map>

#include "rectest.h"

// Links track p with track s as the linkage transactions do.
static void link(int p, int s) {
    LinkageRecord lp{}, ls{};
    int pIn = dbgLinkageGetByTrack(&lp, p) == 0, sIn = dbgLinkageGetByTrack(&ls, s) == 0;
    if (!pIn && !sIn) {
        LinkageRecord a{p, p}, b{s, p};
        ASSERT_EQ(dbgLinkageAdd(&a), 0);
        ASSERT_EQ(dbgLinkageAdd(&b), 0);
    } else if (pIn && !sIn) {
        LinkageRecord b{s, lp.groupId};
        ASSERT_EQ(dbgLinkageAdd(&b), 0);
    } else if (!pIn && sIn) {
        LinkageRecord a{p, ls.groupId};
        ASSERT_EQ(dbgLinkageAdd(&a), 0);
    } else {
        ASSERT_EQ(dbgLinkageMerge(ls.groupId, lp.groupId), 0);
    }
}

// Removes track t from its group as the linkage transactions do.
static void unlink(int t) {
    LinkageRecord lt{};
    ASSERT_EQ(dbgLinkageGetByTrack(&lt, t), 0);
    int g = lt.groupId;
    ASSERT_EQ(dbgLinkageDeleteByTrack(t), 0);
    List *list = listNew();
    dbgLinkageGetByGroup(list, g);
    std::vector<std::string> left = listed(list, sizeof(LinkageRecord));
    freeList(list);
    if (left.size() == 1) {
        ASSERT_EQ(dbgLinkageDeleteByGroup(g), 0);
    } else if (left.size() > 1 && t == g) {
        ASSERT_EQ(dbgLinkageMerge(g, as<LinkageRecord>(left[0]).trackId), 0);
    }
}

// Every row of LINKAGES as track -> group.
static std::map<int, int> groups() {
    std::map<int, int> out;
    for (int track = 1; track <= 20; track++) {
        LinkageRecord r{};
        if (dbgLinkageGetByTrack(&r, track) == 0) {
            EXPECT_EQ(r.trackId, track);
            out[track] = r.groupId;
        }
    }
    return out;
}

TEST_F(RecTest, LinkingFoundsJoinsAndMergesGroups) {
    link(1, 2);
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 1}, {2, 1}}));  // the first track names the group
    link(3, 1);                                                 // only the second is grouped
    link(1, 4);                                                 // only the first is grouped
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    link(2, 4);  // already in the same group
    EXPECT_EQ(groups().size(), 4u);
    link(5, 6);
    link(5, 7);
    link(2, 6);  // group 5 joins group 1 and is gone
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
    List *list = listNew();
    EXPECT_EQ(dbgLinkageGetByGroup(list, 5), 1);
    EXPECT_EQ(listSize(list), 0);
    EXPECT_EQ(dbgLinkageGetByGroup(list, 1), 0);
    EXPECT_EQ(listSize(list), 7);
    freeList(list);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, RemovingMembersRenamesAndDissolvesGroups) {
    link(1, 2);
    link(1, 3);
    unlink(3);  // not the naming member: the others stay as they were
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 1}, {2, 1}}));
    unlink(2);  // one of two: the group is dissolved
    EXPECT_EQ(groups(), (std::map<int, int>{}));

    link(1, 2);
    link(1, 3);
    unlink(1);  // the naming member of three: the first listed row names the group
    std::map<int, int> g = groups();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[2], g[3]);
    EXPECT_TRUE(g[2] == 2 || g[2] == 3);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LINKAGES WHERE GROUPID=1"), 0);
}

TEST_F(RecTest, TheMergeRewritesTheGroupInPlace) {
    link(1, 2);
    link(3, 4);
    ASSERT_EQ(dbgLinkageMerge(1, 1), 0);  // equal ids
    ASSERT_EQ(dbgLinkageMerge(9, 3), 0);  // a group without rows
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 3}, {4, 3}}));
    ASSERT_EQ(dbgLinkageMerge(1, 3), 0);  // the giving group first, the receiving one second
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 3}, {2, 3}, {3, 3}, {4, 3}}));
    ASSERT_EQ(dbgLinkageDeleteByGroup(3), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM LINKAGES"), 0);
    EXPECT_EQ(dbgLinkageDeleteByGroup(3), 0);
    EXPECT_EQ(dbgLinkageDeleteByTrack(1), 0);
}

TEST_F(RecTest, ATracksRowReadAndWalked) {
    link(1, 2);
    LinkageRecord r{}, before;
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgLinkageGetByTrack(&r, 3), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    auto walkTrack = [](int track) {
        return walk(
            [track](int mode, void *l) {
                return dbgLinkageGetListForTrack(mode, static_cast<LinkageRecord *>(l), track);
            },
            sizeof(LinkageRecord));
    };
    EXPECT_TRUE(walkTrack(3).empty());
    std::vector<std::string> got = walkTrack(2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(as<LinkageRecord>(got[0]).trackId, 2);
    EXPECT_EQ(as<LinkageRecord>(got[0]).groupId, 1);
}

TEST_F(RecTest, ASecondRowForATrackIsRefusedByTheKey) {
    link(1, 2);
    ASSERT_EQ(dbCommit(), 0);
    LinkageRecord again{2, 2};
    EXPECT_EQ(dbgLinkageAdd(&again), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(groups(), (std::map<int, int>{{1, 1}, {2, 1}}));
}

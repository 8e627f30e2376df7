// test_comptree.cpp - the component tree in closed form: the access
// operations of COMPMEMBERS, the rows that creation, link and unlink leave
// (a diamond with descendants among them), the refusals that keep the tree
// a tree, and a long random run checked against a model that counts paths.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "recadmin.h"

// The closed form that a set of components and direct links should have:
// for every pair and length the number of paths of that length.
struct TreeModel {
    std::set<int> nodes = {COMP_ROOT_ID};
    std::set<std::pair<int, int>> links;  // (parent, child)

    std::vector<TreeRow> rows() const {
        std::vector<TreeRow> out;
        for (int p : nodes) {
            std::map<int, long long> paths = {{p, 1}};  // paths of the current length ending at a node
            for (int rank = 0; !paths.empty(); rank++) {
                std::map<int, long long> next;
                for (auto [node, n] : paths) {
                    out.emplace_back(p, node, rank, static_cast<int>(n));
                    for (auto [from, to] : links)
                        if (from == node) next[to] += n;
                }
                paths = next;
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool below(int parent, int child) const {  // child is parent or under it
        if (parent == child) return true;
        for (auto [from, to] : links)
            if (from == parent && below(to, child)) return true;
        return false;
    }
    int parents(int child) const {
        int n = 0;
        for (auto l : links) n += l.second == child;
        return n;
    }
    bool hasChildren(int parent) const {
        for (auto l : links)
            if (l.first == parent) return true;
        return false;
    }
};

TEST_F(RecAdminTest, TreeRowsOfTheAccessOperations) {
    CompMemberRecord m{10, 11, 1, 1};
    ASSERT_EQ(dbgCompmemberAdd(&m), 0);
    m = {10, 10, 0, 1};
    ASSERT_EQ(dbgCompmemberAdd(&m), 0);
    m = {2, 11, 2, 3};
    ASSERT_EQ(dbgCompmemberAdd(&m), 0);

    EXPECT_EQ(dbgCompmemberExists(10, 11, 1), 1);
    EXPECT_EQ(dbgCompmemberExists(10, 11, 2), 0);
    EXPECT_EQ(dbgCompmemberExistsForChild(10, 10), 1);  // the own row
    EXPECT_EQ(dbgCompmemberExistsForChild(11, 10), 0);
    EXPECT_EQ(dbgCompmemberExistsRank1Child(10, 11), 1);
    EXPECT_EQ(dbgCompmemberExistsRank1Child(2, 11), 0);
    // Only rank 1 rows are direct parents: the rank 2 row of the root is none.
    EXPECT_EQ(dbgCompmemberExistsOtherParent(11, 10), 0);
    EXPECT_EQ(dbgCompmemberExistsOtherParent(11, 9), 1);
    EXPECT_EQ(dbgCompmemberExistsAnyChildren(10), 1);
    EXPECT_EQ(dbgCompmemberExistsAnyChildren(11), 0);
    EXPECT_EQ(dbgCompmemberExistsAnyChildren(COMP_ROOT_ID), 1);

    CompMemberRecord r, before;
    memset(&r, 0x33, sizeof r);
    before = r;
    EXPECT_EQ(dbgCompmemberGetMultiRef(&r, 10, 11, 1), 1);  // REFERENCE exactly 1
    EXPECT_EQ(dbgCompmemberGet(&r, 10, 11, 2), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    ASSERT_EQ(dbgCompmemberGetMultiRef(&r, 2, 11, 2), 0);
    EXPECT_EQ(r.reference, 3);
    ASSERT_EQ(dbgCompmemberSetRef(10, 11, 1, 2), 0);
    ASSERT_EQ(dbgCompmemberGet(&r, 10, 11, 1), 0);
    EXPECT_EQ(r.reference, 2);
    EXPECT_EQ(dbgCompmemberSetRef(10, 12, 1, 5), 0);  // no row: still 0

    List *list = listNew();
    EXPECT_EQ(dbgCompmemberGetChildrenRank1(list, 10), 0);
    EXPECT_EQ(treeRowsOf(list), (std::vector<TreeRow>{{10, 11, 1, 2}}));
    list = listNew();
    EXPECT_EQ(dbgCompmemberGetChildren(list, 10), 0);
    EXPECT_EQ(treeRowsOf(list), (std::vector<TreeRow>{{10, 10, 0, 1}, {10, 11, 1, 2}}));
    list = listNew();
    EXPECT_EQ(dbgCompmemberGetParents(list, 11), 0);
    EXPECT_EQ(treeRowsOf(list), (std::vector<TreeRow>{{2, 11, 2, 3}, {10, 11, 1, 2}}));
    list = listNew();
    EXPECT_EQ(dbgCompmemberGetChildrenRank1(list, 11), 1);
    EXPECT_EQ(listSize(list), 0);
    listFree(list, free);

    // DeleteAll takes the rows where the component is the child, not those
    // where it is the ancestor.
    ASSERT_EQ(dbgCompmemberDeleteAll(10), 0);
    EXPECT_EQ(dbgCompmemberExists(10, 10, 0), 0);
    EXPECT_EQ(dbgCompmemberExists(10, 11, 1), 1);
    ASSERT_EQ(dbgCompmemberDelete(10, 11, 1), 0);
    EXPECT_EQ(dbgCompmemberExists(10, 11, 1), 0);
    EXPECT_EQ(dbgCompmemberDelete(10, 11, 1), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecAdminTest, TheTwoAncestorCursorsRunInsideEachOther) {
    makeComp(10, "a", COMP_ROOT_ID);
    makeComp(11, "b", 10);
    makeComp(12, "c", 11);
    // c's rows: (12,12,0) (11,12,1) (10,12,2) (2,12,3); each ancestor's own
    // rows are walked with the second cursor inside the first.
    // Every loop is bounded: a cursor that never reports its end fails the
    // test instead of running on.
    constexpr int kMaxRows = 50;
    CompMemberRecord outer{}, inner{};
    std::vector<TreeRow> seen;
    int walks = 0;
    ASSERT_EQ(dbgCompmemberGetAllParents(0, &outer, 12), 0);
    while (seen.size() < kMaxRows && dbgCompmemberGetAllParents(1, &outer, 12) == 0) {
        seen.emplace_back(outer.parentId, outer.childId, outer.rank, outer.reference);
        int n = 0;
        while (n < kMaxRows && dbgCompmemberGetAllParents2(1, &inner, outer.parentId) == 0) n++;
        ASSERT_LT(n, kMaxRows) << "the inner cursor never ended";
        EXPECT_EQ(dbgCompmemberGetAllParents2(2, &inner, outer.parentId), 1);
        walks += n;
    }
    ASSERT_LT(seen.size(), static_cast<size_t>(kMaxRows)) << "the outer cursor never ended";
    EXPECT_EQ(dbgCompmemberGetAllParents(2, &outer, 12), 1);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<TreeRow>{{2, 12, 3, 1}, {10, 12, 2, 1}, {11, 12, 1, 1}, {12, 12, 0, 1}}));
    EXPECT_EQ(walks, 4 + 3 + 2 + 1);

    // A mode 0 call on an open cursor closes it; the next mode 1 starts over.
    ASSERT_EQ(dbgCompmemberGetAllParents(1, &outer, 12), 0);
    EXPECT_EQ(dbgCompmemberGetAllParents(0, &outer, 12), 1);
    int rows = 0;
    while (rows < kMaxRows && dbgCompmemberGetAllParents(1, &outer, 12) == 0) rows++;
    EXPECT_EQ(rows, 4);
}

TEST_F(RecAdminTest, CreationAndASecondParentGiveTheRowsOfEveryPath) {
    makeComp(10, "a1", COMP_ROOT_ID);
    makeComp(11, "p", 10);
    std::vector<TreeRow> before = treeRows();
    makeComp(12, "x", 11);
    List *list = listNew();
    ASSERT_EQ(dbgCompmemberGetParents(list, 12), 0);
    EXPECT_EQ(treeRowsOf(list), (std::vector<TreeRow>{{2, 12, 3, 1}, {10, 12, 2, 1}, {11, 12, 1, 1}, {12, 12, 0, 1}}));

    // A second parent p2 under the same a1: (a1, x, 2) now has two paths.
    makeComp(13, "p2", 10);
    std::vector<TreeRow> withOneParent = treeRows();
    ASSERT_EQ(compTreeLink(13, 12), COMPTREE_DONE);
    CompMemberRecord r{};
    ASSERT_EQ(dbgCompmemberGet(&r, 13, 12, 1), 0);
    EXPECT_EQ(r.reference, 1);
    ASSERT_EQ(dbgCompmemberGet(&r, 10, 12, 2), 0);
    EXPECT_EQ(r.reference, 2);
    ASSERT_EQ(dbgCompmemberGet(&r, COMP_ROOT_ID, 12, 3), 0);
    EXPECT_EQ(r.reference, 2);
    // Unlinking takes exactly that back.
    ASSERT_EQ(compTreeUnlink(13, 12), COMPTREE_DONE);
    EXPECT_EQ(treeRows(), withOneParent);
    EXPECT_EQ(compTreeStatements(), 2 + 2 + 3 * 2);  // tests, lists, 3 x 1 pairs of get and change

    ASSERT_EQ(compTreeUnlink(11, 12), COMPTREE_LAST_PARENT);
    ASSERT_EQ(compTreeRemove(13), COMPTREE_DONE);
    ASSERT_EQ(compTreeRemove(12), COMPTREE_DONE);
    EXPECT_EQ(treeRows(), before);
}

TEST_F(RecAdminTest, ADiamondWithDescendantsKeepsEveryNeededRow) {
    // root - a - b - d - e
    //         \- c -/
    makeComp(10, "a", COMP_ROOT_ID);
    makeComp(11, "b", 10);
    makeComp(12, "c", 10);
    makeComp(13, "d", 11);
    ASSERT_EQ(compTreeLink(12, 13), COMPTREE_DONE);
    makeComp(14, "e", 13);  // created under d after d has two parents
    CompMemberRecord r{};
    ASSERT_EQ(dbgCompmemberGet(&r, 10, 14, 3), 0);
    EXPECT_EQ(r.reference, 2);  // a-b-d-e and a-c-d-e

    // Cutting d from b leaves a-c-d-e: a and the root still reach e.
    ASSERT_EQ(compTreeUnlink(11, 13), COMPTREE_DONE);
    ASSERT_EQ(dbgCompmemberGet(&r, 10, 14, 3), 0);
    EXPECT_EQ(r.reference, 1);
    ASSERT_EQ(dbgCompmemberGet(&r, COMP_ROOT_ID, 14, 4), 0);
    EXPECT_EQ(r.reference, 1);
    EXPECT_EQ(dbgCompmemberExistsForChild(11, 14), 0);
    EXPECT_EQ(dbgCompmemberExistsForChild(12, 14), 1);

    TreeModel model;
    model.nodes.insert({10, 11, 12, 13, 14});
    model.links = {{COMP_ROOT_ID, 10}, {10, 11}, {10, 12}, {12, 13}, {13, 14}};
    EXPECT_EQ(treeRows(), model.rows());

    // Linking back and cutting the other side leaves the mirror image.
    ASSERT_EQ(compTreeLink(11, 13), COMPTREE_DONE);
    ASSERT_EQ(compTreeUnlink(12, 13), COMPTREE_DONE);
    model.links = {{COMP_ROOT_ID, 10}, {10, 11}, {10, 12}, {11, 13}, {13, 14}};
    EXPECT_EQ(treeRows(), model.rows());
}

TEST_F(RecAdminTest, RefusedTreeChangesChangeNothing) {
    makeComp(10, "a", COMP_ROOT_ID);
    makeComp(11, "b", 10);
    makeComp(12, "c", 11);
    addComp(13, "loose");
    std::vector<TreeRow> rows = treeRows();
    struct {
        int result;
        int (*call)(int, int);
        int parent, child;
    } cases[] = {
        {COMPTREE_CYCLE, compTreeLink, 12, 12},  // under itself
        {COMPTREE_CYCLE, compTreeLink, 12, 10},  // under its own descendant
        {COMPTREE_LINKED, compTreeLink, 11, 12},
        {COMPTREE_ROOT, compTreeLink, 10, COMP_ROOT_ID},
        {COMPTREE_ABSENT, compTreeLink, 13, 12},  // the parent is not in the tree
        {COMPTREE_ABSENT, compTreeLink, 10, 13},  // nor the child
        {COMPTREE_NOT_LINKED, compTreeUnlink, 10, 12},
        {COMPTREE_LAST_PARENT, compTreeUnlink, 11, 12},
        {COMPTREE_ROOT, compTreeUnlink, 10, COMP_ROOT_ID},
        {COMPTREE_PRESENT, compTreeCreate, 10, 12},
        {COMPTREE_ABSENT, compTreeCreate, 99, 13},
        {COMPTREE_ROOT, compTreeCreate, 10, COMP_ROOT_ID},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(c.parent, c.child), c.result) << c.parent << " " << c.child;
        EXPECT_EQ(treeRows(), rows) << c.parent << " " << c.child;
    }
    EXPECT_EQ(compTreeRemove(11), COMPTREE_HAS_CHILDREN);
    EXPECT_EQ(compTreeRemove(COMP_ROOT_ID), COMPTREE_ROOT);
    EXPECT_EQ(treeRows(), rows);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecAdminTest, CountsThatWouldOverflowAreRefused) {
    ASSERT_EQ(compTreeAddRow(10, 10, 0, 1), 0);
    ASSERT_EQ(compTreeAddRow(10, 11, 1, 2147483647), 0);
    EXPECT_EQ(compTreeAddRow(10, 11, 1, 1), COMPTREE_TOO_MANY_PATHS);
    ASSERT_EQ(compTreeDropRow(10, 11, 1, 2147483646), 0);
    CompMemberRecord r{};
    ASSERT_EQ(dbgCompmemberGet(&r, 10, 11, 1), 0);
    EXPECT_EQ(r.reference, 1);
    ASSERT_EQ(compTreeDropRow(10, 11, 1, 1), 0);
    EXPECT_EQ(dbgCompmemberExists(10, 11, 1), 0);
    EXPECT_EQ(compTreeDropRow(10, 11, 1, 1), 0);  // nothing left to take
}

// Random creations, links, unlinks and removals; after each the table must
// equal the model's closed form, and every refusal must be the model's.
TEST_F(RecAdminTest, ARandomRunMatchesThePathCounts) {
    TreeModel model;
    std::mt19937 random(20240607);
    auto pick = [&](void) {
        auto it = model.nodes.begin();
        std::advance(it, static_cast<long>(random() % model.nodes.size()));
        return *it;
    };
    int nextId = 10, done = 0;
    for (int step = 0; step < 400; step++) {
        int what = static_cast<int>(random() % 10);
        int expected, got;
        if (what < 2 || model.nodes.size() < 4) {
            if (model.nodes.size() >= 14) continue;
            int parent = pick(), child = nextId++;
            addComp(child, ("c" + std::to_string(child)).c_str());
            got = compTreeCreate(parent, child);
            expected = COMPTREE_DONE;
            if (got == expected) {
                model.nodes.insert(child);
                model.links.insert({parent, child});
            }
        } else if (what < 6) {
            int parent = pick(), child = pick();
            expected = child == COMP_ROOT_ID                  ? COMPTREE_ROOT
                       : model.links.count({parent, child})   ? COMPTREE_LINKED
                       : model.below(child, parent)           ? COMPTREE_CYCLE
                                                              : COMPTREE_DONE;
            got = compTreeLink(parent, child);
            if (got == COMPTREE_DONE) model.links.insert({parent, child});
        } else if (what < 9) {
            int parent = pick(), child = pick();
            expected = child == COMP_ROOT_ID                 ? COMPTREE_ROOT
                       : !model.links.count({parent, child}) ? COMPTREE_NOT_LINKED
                       : model.parents(child) == 1           ? COMPTREE_LAST_PARENT
                                                             : COMPTREE_DONE;
            got = compTreeUnlink(parent, child);
            if (got == COMPTREE_DONE) model.links.erase({parent, child});
        } else {
            int child = pick();
            expected = child == COMP_ROOT_ID       ? COMPTREE_ROOT
                       : model.hasChildren(child) ? COMPTREE_HAS_CHILDREN
                                                  : COMPTREE_DONE;
            got = compTreeRemove(child);
            if (got == COMPTREE_DONE) {
                model.nodes.erase(child);
                for (auto it = model.links.begin(); it != model.links.end();)
                    it = it->second == child ? model.links.erase(it) : std::next(it);
            }
        }
        ASSERT_EQ(got, expected) << "step " << step;
        done += got == COMPTREE_DONE;
        ASSERT_EQ(treeRows(), model.rows()) << "step " << step;
    }
    EXPECT_GT(done, 60);
    EXPECT_EQ(restarts(), 0);
}

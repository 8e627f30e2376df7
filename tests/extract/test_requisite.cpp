// The requisite closure of a track and the two checks of a level, on a real
// family made by the family-creation script.
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "dbtest.h"
#include "msg.h"
#include "requisite.h"

namespace {

#define SET(field, text) snprintf(field, sizeof field, "%s", text)

using Entry = std::tuple<int, int, int>;  // required, needing, path

class Requisite : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        ReleaseRecord r{};
        r.id = 10;
        SET(r.name, "r1");
        r.compId = 2;
        r.userId = 1;
        SET(r.addDate, "124/01/01 00:00:00");
        SET(r.lastUpdate, r.addDate);
        ASSERT_EQ(dbAdd(tableReleases, &r), 0);
    }
    void TearDown() override {
        reqEnd();
        DbTest::TearDown();
    }

    // A track of release r1 for a defect of its own ("d<id>").
    void track(int id, const char *state = "fix", const char *type = "defect") {
        DefectRecord d{};
        d.id = id;
        SET(d.type, type);
        std::string name = "d" + std::to_string(id);
        SET(d.name, name.c_str());
        d.compId = 2;
        SET(d.state, "working");
        SET(d.addDate, "124/01/01 00:00:00");
        SET(d.lastUpdate, d.addDate);
        ASSERT_EQ(dbAdd(tableDefects, &d), 0);
        TrackRecord t{};
        t.id = id;
        t.releaseId = 10;
        t.defectId = id;
        t.userId = 1;
        SET(t.state, state);
        SET(t.addDate, "124/01/01 00:00:00");
        SET(t.lastUpdate, t.addDate);
        ASSERT_EQ(dbgTrackAdd(&t), 0);
    }
    void couple(int group, std::initializer_list<int> tracks) {
        for (int t : tracks) {
            LinkageRecord l{t, group};
            ASSERT_EQ(dbgLinkageAdd(&l), 0);
        }
    }
    void change(int pathId, int trackId, int fileId, int versionId, const char *type = "delta", int levelId = 0) {
        ChangeRecord c{};
        c.pathId = pathId;
        c.trackId = trackId;
        c.fileId = fileId;
        c.versionId = versionId;
        c.levelId = levelId;
        SET(c.type, type);
        c.userId = 1;
        ASSERT_EQ(dbgChangeAdd(&c), 0);
    }
    void level(int id, const char *commitDate, const char *state = "complete") {
        LevelRecord l{};
        l.id = id;
        std::string name = "l" + std::to_string(id);
        SET(l.name, name.c_str());
        l.releaseId = 10;
        l.userId = 1;
        SET(l.addDate, "96/01/01 00:00:00");
        SET(l.commitDate, commitDate);
        SET(l.lastUpdate, l.addDate);
        SET(l.state, state);
        SET(l.type, "regular");
        ASSERT_EQ(dbgLevelAdd(&l), 0);
    }
    void include(int levelId, int trackId) {
        InclusionRecord i{levelId, trackId};
        ASSERT_EQ(dbgInclusionAdd(&i), 0);
    }

    // The closure's entries in order, and its count in *count.
    std::vector<Entry> closure(int start, int levelId = 0, const char *base = nullptr, int *count = nullptr) {
        int n = reqInit(start, levelId, base);
        if (count) *count = n;
        std::vector<Entry> out;
        RequisiteEntry e;
        while (int required = reqNext(&e)) {
            EXPECT_EQ(required, e.requiredTrackId);
            out.emplace_back(e.requiredTrackId, e.neededTrackId, e.pathId);
        }
        reqEnd();
        return out;
    }
    static std::set<Entry> asSet(const std::vector<Entry> &v) { return {v.begin(), v.end()}; }
};

TEST_F(Requisite, CoupledTracksWithoutPrerequisites) {
    for (int t : {1, 2, 3, 4}) track(t);
    couple(100, {1, 2, 3});
    couple(200, {4});
    int count = -1;
    std::vector<Entry> got = closure(1, 0, nullptr, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(asSet(got), (std::set<Entry>{{2, 1, 0}, {3, 1, 0}}));
    EXPECT_TRUE(closure(4).empty());  // alone in its group
    EXPECT_EQ(restarts(), 0);
}

TEST_F(Requisite, UncommittedEarlierChangesOfOpenTracks) {
    for (int t : {1, 2, 3, 5}) track(t);
    track(4, "complete");
    change(7, 1, 50, 20);  // the start track's change of file 50
    change(7, 2, 50, 10);  // an earlier change by an open track
    change(7, 4, 50, 11);  // ... by a complete track: no prerequisite
    change(7, 3, 50, 30);  // a later change: no prerequisite
    change(8, 5, 51, 1);   // another file
    int count = -1;
    EXPECT_EQ(closure(1, 0, nullptr, &count), (std::vector<Entry>{{2, 1, 7}}));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(restarts(), 0);
}

// At the same version, renames count only for a rename.
TEST_F(Requisite, SameVersionRenames) {
    for (int t : {1, 2, 3, 4, 5, 6}) track(t);
    change(7, 1, 50, 20, "delta");
    change(7, 2, 50, 20, "rename");
    change(7, 3, 50, 20, "link");
    // 3's link is needed by 1's delta and the other way round; 2's rename by
    // neither.
    EXPECT_EQ(asSet(closure(1)), (std::set<Entry>{{3, 1, 7}, {1, 3, 7}}));
    change(8, 4, 60, 5, "rename");
    change(8, 5, 60, 5, "rename");
    change(8, 6, 60, 5, "delta");
    // A rename needs the other changes of its version, renames included.
    EXPECT_EQ(asSet(closure(4)), (std::set<Entry>{{5, 4, 8}, {6, 4, 8}, {4, 5, 8}, {6, 5, 8}}));
}

TEST_F(Requisite, OneTrackThroughTwoFilesAndDuplicatesOnce) {
    for (int t : {1, 2, 3}) track(t);
    change(7, 2, 50, 10);
    change(8, 2, 51, 11);
    change(7, 1, 50, 20);
    change(8, 1, 51, 21);
    // Two files that share one path id give one entry.
    change(9, 3, 52, 1);
    change(9, 3, 53, 2);
    change(9, 1, 52, 5);
    change(9, 1, 53, 6);
    int count = -1;
    std::vector<Entry> got = closure(1, 0, nullptr, &count);
    EXPECT_EQ(asSet(got), (std::set<Entry>{{2, 1, 7}, {2, 1, 8}, {3, 1, 9}}));
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(count, 4);  // every prerequisite change found
}

TEST_F(Requisite, PrerequisitesFollowedWithTheirCouplings) {
    for (int t : {1, 2, 3, 4, 5}) track(t);
    change(7, 3, 50, 5);
    change(7, 2, 50, 10);
    change(7, 1, 50, 20);
    couple(300, {2, 4});  // the prerequisite's partner comes along in the next pass
    couple(400, {1, 5});
    int count = -1;
    std::vector<Entry> got = closure(1, 0, nullptr, &count);
    // Pass by pass: couplings, then prerequisites, in the order found.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], Entry(5, 1, 0));
    EXPECT_EQ(asSet({got[1], got[2]}), (std::set<Entry>{{2, 1, 7}, {3, 1, 7}}));
    EXPECT_EQ(asSet({got.begin() + 3, got.end()}), (std::set<Entry>{{4, 2, 0}, {3, 2, 7}}));
    EXPECT_EQ(count, 5);
}

TEST_F(Requisite, StartTrackCanBeRequiredByItsPartner) {
    for (int t : {1, 2, 3}) track(t);
    change(7, 1, 50, 5);
    change(7, 2, 50, 10);  // 2 needs 1 ...
    change(7, 3, 50, 1);   // ... and 3, which is coupled with 2
    couple(500, {3, 2});
    std::set<Entry> got = asSet(closure(3));
    EXPECT_TRUE(got.count({2, 3, 0}));
    EXPECT_TRUE(got.count({3, 2, 7}));  // the start track needed by its partner
    EXPECT_TRUE(got.count({1, 2, 7}));
}

// A track check against a committed level: changes committed in later levels
// are prerequisites, those of that level and earlier are not.  The dates
// cross the year 2000 (stored years since 1900: 99, then 100).
TEST_F(Requisite, CommittedPrerequisitesAfterTheBaseLevel) {
    for (int t : {1, 2, 3}) track(t, "complete");
    track(4);
    level(31, "99/12/31 10:00:00");
    level(32, "100/01/02 10:00:00");
    change(7, 2, 50, 10, "delta", 32);  // committed after the base level
    change(7, 3, 50, 8, "delta", 31);   // committed in the base level
    change(7, 4, 50, 20);               // the checked track, uncommitted
    EXPECT_TRUE(closure(4).empty());    // without a level only uncommitted changes count
    EXPECT_EQ(closure(4, 31, "99/12/31 10:00:00"), (std::vector<Entry>{{2, 4, 7}}));
    // A pending link of the file hides committed prerequisites.
    track(5);
    change(9, 5, 50, 15, "link");
    std::set<Entry> got = asSet(closure(4, 31, "99/12/31 10:00:00"));
    EXPECT_EQ(got, (std::set<Entry>{{5, 4, 9}}));
}

TEST_F(Requisite, CommittedChangeAgainstTheLevelsUpToItsOwn) {
    for (int t : {1, 2, 3, 4, 6}) track(t, "complete");
    level(41, "124/01/01 10:00:00");  // base
    level(42, "124/02/01 10:00:00");
    level(43, "124/03/01 10:00:00");  // the checked change's level
    level(44, "124/04/01 10:00:00");  // after it
    change(7, 2, 50, 10, "delta", 42);
    change(7, 4, 50, 30, "delta", 44);
    change(7, 1, 50, 20, "delta", 43);
    EXPECT_EQ(closure(1, 41, "124/01/01 10:00:00"), (std::vector<Entry>{{2, 1, 7}}));
    // A link of the file into a level between them moves the base date: only
    // what was committed from that link on counts.
    level(45, "124/02/15 10:00:00");
    change(7, 6, 50, 12, "link", 45);
    EXPECT_EQ(closure(1, 41, "124/01/01 10:00:00"), (std::vector<Entry>{{6, 1, 7}}));
}

TEST_F(Requisite, NextAfterTheEndLeavesTheRecord) {
    track(1);
    EXPECT_EQ(reqInit(1, 0, nullptr), 0);
    RequisiteEntry e = {7, 8, 9};
    EXPECT_EQ(reqNext(&e), 0);
    EXPECT_EQ(e.requiredTrackId, 7);
    EXPECT_EQ(e.pathId, 9);
    EXPECT_EQ(reqEnd(), 0);
    EXPECT_EQ(reqEnd(), 0);
    EXPECT_EQ(reqNext(&e), 0);
}

TEST_F(Requisite, LevelWithoutMembersLacksNothing) {
    level(60, "", "working");
    LevelCheckRecord r;
    EXPECT_EQ(dbsLevelCheckPreqInit(60, &r), 0);
    EXPECT_EQ(dbsLevelCheckPreqNext(0), 0);
    EXPECT_EQ(dbsLevelCheckPreqEnd(), 0);
    EXPECT_EQ(dbsLevelCheckLinkageInit(60, &r), 0);
    EXPECT_EQ(dbsLevelCheckLinkageNext(), 0);
    EXPECT_EQ(dbsLevelCheckLinkageEnd(), 0);
}

TEST_F(Requisite, LevelMissesPrerequisiteTracksOnce) {
    track(1);
    track(2, "fix", "feature");
    track(3, "commit");
    track(4, "test");
    track(5, "integrate");
    level(61, "", "working");
    include(61, 1);
    change(7, 1, 50, 20);
    change(7, 2, 50, 10);  // two qualifying changes of one track outside
    change(7, 2, 50, 12);
    change(7, 3, 50, 11);  // states commit and test do not count
    change(7, 4, 50, 13);
    change(7, 5, 50, 25);  // a later version does not count
    LevelCheckRecord r;
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbsLevelCheckPreqInit(61, &r), 0);
    int got = dbsLevelCheckPreqNext(0);
    EXPECT_EQ(got, 2);
    EXPECT_STREQ(r.kind, "prerequisite");
    EXPECT_STREQ(r.trackType, "feature");
    EXPECT_STREQ(r.trackName, "d2");
    EXPECT_STREQ(r.releaseName, "r1");
    EXPECT_EQ(dbsLevelCheckPreqNext(got), 0);
    EXPECT_EQ(dbsLevelCheckPreqEnd(), 0);
    EXPECT_EQ(std::string(msgGet(631, r.kind, r.trackType, r.trackName, r.releaseName)),
              std::string(msgGet(631, "prerequisite", "feature", "d2", "r1")));
    EXPECT_EQ(restarts(), 0);
}

TEST_F(Requisite, LevelMissesCoupledTracks) {
    for (int t : {1, 2, 3, 4, 5}) track(t);
    level(62, "", "working");
    include(62, 1);
    include(62, 4);
    couple(700, {1, 3, 4});
    couple(800, {2, 5});  // no member in this group
    LevelCheckRecord r;
    ASSERT_EQ(dbsLevelCheckLinkageInit(62, &r), 0);
    EXPECT_EQ(dbsLevelCheckLinkageNext(), 3);
    EXPECT_STREQ(r.kind, "coupling");
    EXPECT_STREQ(r.trackName, "d3");
    EXPECT_EQ(dbsLevelCheckLinkageNext(), 0);
    EXPECT_EQ(dbsLevelCheckLinkageEnd(), 0);
    // Re-opened, the cursor starts again.
    ASSERT_EQ(dbsLevelCheckLinkageInit(62, &r), 0);
    EXPECT_EQ(dbsLevelCheckLinkageNext(), 3);
    EXPECT_EQ(dbsLevelCheckLinkageEnd(), 0);
}

}  // namespace

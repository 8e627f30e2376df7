// test_traversal.cpp - the cursor protocol and the list reads of every unit
// of the release workflow, driven from one table: modes 0, 1 and 2 on open
// and closed cursors, a restart by a second mode 0, a new traversal after
// the end, all traversals open and interleaved at once with the list reads
// run in their midst, the rows as of the open, and the null rule inside a
// traversal.
#include <algorithm>
#include <cstring>

#include "rectest.h"

// One Cursor operation with the keys of the fixture and the rows it yields.
struct CursorCase {
    const char *name;
    Traversal run;
    size_t size;  // bytes of its record type
    size_t rows;
};

// One List operation with keys that find rows and keys that find none.
struct ListCase {
    const char *name;
    std::function<int(List *list, bool found)> run;
    size_t rows;
};

// clang-format off
#define CURSOR(op, Record, rowCount, ...) \
    CursorCase{#op, [](int mode, void *r) { return op(mode, static_cast<Record *>(r), __VA_ARGS__); }, \
               sizeof(Record), rowCount}
// clang-format on

static const std::vector<CursorCase> &cursorCases() {
    static const std::vector<CursorCase> cases = {
        CURSOR(dbgTrackGetByLevel, TrackRecord, 2, 20, "L1"),
        CURSOR(dbgTrackGetByRelease, TrackRecord, 6, 20),
        CURSOR(dbgTrackGetByReleaseCommittedNoLevel, TrackRecord, 2, 20, D2),
        CURSOR(dbgTrackGetByReleaseCommittedNoLevelHold, TrackRecord, 2, 20, D2),
        CURSOR(dbgTrackGetByReleaseActualIsNull, TrackRecord, 4, 20),
        CURSOR(dbgTrackviewGet, TrackViewRecord, 2, 40),
        CURSOR(dbgLevelGetByRelAndDate, LevelRecord, 2, 20, D4),
        CURSOR(dbgLevelGetByRel, LevelRecord, 3, 20),
        CURSOR(dbgLevelCommittedGetByRel, LevelRecord, 2, 20),
        CURSOR(dbgInclusionGetAllForLevel, InclusionRecord, 2, 50),
        CURSOR(dbgInclusionviewGetForTrack, InclusionViewRecord, 2, 32),
        CURSOR(dbgInclusionviewListForTrack, InclusionViewRecord, 2, 32),
        CURSOR(dbgLinkageGetListForTrack, LinkageRecord, 1, 31),
        CURSOR(dbgApproverGetForRelease, ApproverRecord, 2, 20),
        CURSOR(dbgApprovalGetSequenceForTrack, ApprovalRecord, 2, 30),
        CURSOR(dbgApprovalviewGet, ApprovalViewRecord, 2, 30),
        CURSOR(dbgFixGetListForTrack, FixRecord, 2, 30),
        CURSOR(dbgFixviewGetForTrack, FixViewRecord, 2, 30),
        CURSOR(dbgEnvGetAllForRelease, EnvRecord, 2, 20),
        CURSOR(dbgTestGetListForTrack, TestRecord, 2, 30),
        CURSOR(dbgTestviewGet, TestViewRecord, 2, 30),
    };
    return cases;
}

static const std::vector<ListCase> &listCases() {
    static const std::vector<ListCase> cases = {
        {"dbgTrackGetNotReadyTestByRelease",
         [](List *l, bool f) { return dbgTrackGetNotReadyTestByRelease(l, f ? 21 : 20); }, 1},
        {"dbgInclusionGet", [](List *l, bool f) { return dbgInclusionGet(l, f ? 50 : 52); }, 2},
        {"dbgInclusionviewGet", [](List *l, bool f) { return dbgInclusionviewGet(l, f ? 50 : 52); }, 2},
        {"dbgLinkageGetByGroup", [](List *l, bool f) { return dbgLinkageGetByGroup(l, f ? 30 : 31); }, 2},
        {"dbgApproverviewGet", [](List *l, bool f) { return dbgApproverviewGet(l, f ? 20 : 21); }, 2},
        {"dbgApprovalGetForTrack", [](List *l, bool f) { return dbgApprovalGetForTrack(l, f ? 30 : 31); }, 2},
        {"dbgFixGetState", [](List *l, bool f) { return dbgFixGetState(l, 30, f ? "active" : "complete"); }, 2},
        {"dbgEnvGet", [](List *l, bool f) { return dbgEnvGet(l, f ? 20 : 21); }, 2},
        {"dbgTestGetForTrack", [](List *l, bool f) { return dbgTestGetForTrack(l, f ? 30 : 31); }, 2},
        {"dbgTestviewGetList", [](List *l, bool f) { return dbgTestviewGetList(l, f ? 30 : 31); }, 2},
    };
    return cases;
}

class TraversalTest : public RecTest {
  protected:
    // Release r1 (20): tracks 30 and 31 past commit without a level before
    // D2, 34 and 35 after it, 32 and 33 committed in level L1; track 36 of
    // defect 40 in release r2 (21), in "fix".  Levels L1 (50, committed at
    // D2), L2 (51, at D3) and L3 (52, working); L1 holds 32 and 33, L2
    // holds 32.  Tracks 30 and 31 are linked; release 20 has two approvers
    // and two environments; track 30 has two approval, fix and test records.
    void SetUp() override {
        RecTest::SetUp();
        addUser(10, "ann");
        addUser(11, "bob");
        addComp(3, "kernel");
        addComp(4, "lib");
        for (int d = 40; d <= 45; d++) addDefect(d, ("d" + std::to_string(d)).c_str());
        addRelease(20, "r1");
        addRelease(21, "r2");
        addTrack(30, 20, 40, "complete", D1);
        addTrack(31, 20, 41, "test", D1);
        addTrack(32, 20, 42, "complete", D4, "L1");
        addTrack(33, 20, 43, "complete", D4, "L1");
        addTrack(34, 20, 44, "test", D4);
        addTrack(35, 20, 45, "complete", D4);
        addTrack(36, 21, 40, "fix", D1);
        addLevel(50, "L1", 20, "complete", D2);
        addLevel(51, "L2", 20, "commit", D3);
        addLevel(52, "L3", 20);
        for (auto [level, track] : {std::pair{50, 32}, {50, 33}, {51, 32}}) {
            InclusionRecord i{level, track};
            ASSERT_EQ(dbgInclusionAdd(&i), 0);
        }
        for (int t : {30, 31}) {
            LinkageRecord l{t, 30};
            ASSERT_EQ(dbgLinkageAdd(&l), 0);
        }
        for (int user : {10, 11}) {
            ApproverRecord a{20, user};
            ASSERT_EQ(dbgApproverAdd(&a), 0);
            ApprovalRecord p{30, user, "ready", "", ""};
            strcpy(p.addDate, D1);
            ASSERT_EQ(dbgApprovalAdd(&p), 0);
            EnvRecord e{"", 20, user};
            strcpy(e.name, user == 10 ? "linux" : "solaris");
            ASSERT_EQ(dbgEnvAdd(&e), 0);
            TestRecord t{30, "", user, "ready", "", ""};
            strcpy(t.envName, e.name);
            ASSERT_EQ(dbgTestAdd(&t), 0);
            FixRecord f{30, user, user - 7, "active", "", ""};
            ASSERT_EQ(dbgFixAdd(&f), 0);
        }
        ASSERT_EQ(dbCommit(), 0);
    }
};

TEST_F(TraversalTest, EveryTraversalFollowsTheCursorProtocol) {
    // Mode 2 on a closed cursor asks nothing of the database: it answers 1
    // even without a session.
    dbExit();
    char record[DB_ROW_SIZE];
    for (const CursorCase &c : cursorCases()) EXPECT_EQ(c.run(2, record), 1) << c.name;
    ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);

    for (const CursorCase &c : cursorCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> all = walk(c.run, c.size);
        ASSERT_EQ(all.size(), c.rows);

        // The call that finds no further row closes the cursor and leaves
        // the record as it was; mode 2 after it has nothing to close.
        ASSERT_EQ(c.run(0, record), 0);
        for (size_t i = 0; i < c.rows; i++) ASSERT_EQ(c.run(1, record), 0);
        memset(record, 0xAB, sizeof record);
        std::string before(record, c.size);
        EXPECT_EQ(c.run(1, record), 1);
        EXPECT_EQ(std::string(record, c.size), before);
        EXPECT_EQ(c.run(2, record), 1);

        // A mode 1 call on the closed cursor starts a traversal from the
        // first row; a mode 2 call ends it early.
        memset(record, 0, sizeof record);
        ASSERT_EQ(c.run(1, record), 0);
        EXPECT_EQ(std::string(record, c.size), all[0]);
        EXPECT_EQ(c.run(2, record), 1);
        EXPECT_EQ(c.run(2, record), 1);

        // A second mode 0 inside a traversal closes it; the next mode 1
        // opens again and starts from the first row.
        ASSERT_EQ(c.run(0, record), 0);
        ASSERT_EQ(c.run(1, record), 0);
        EXPECT_EQ(c.run(0, record), 1);
        memset(record, 0, sizeof record);
        ASSERT_EQ(c.run(1, record), 0);
        EXPECT_EQ(std::string(record, c.size), all[0]);
        size_t more = 0;
        while (c.run(1, record) == 0) more++;
        EXPECT_EQ(more, c.rows - 1);
        EXPECT_EQ(c.run(2, record), 1);
    }
    EXPECT_EQ(restarts(), 0);
}

TEST_F(TraversalTest, AllTraversalsInterleavedStayIndependent) {
    const std::vector<CursorCase> &cases = cursorCases();
    std::vector<std::vector<std::string>> alone, together(cases.size());
    for (const CursorCase &c : cases) alone.push_back(walk(c.run, c.size));
    char record[DB_ROW_SIZE];
    for (const CursorCase &c : cases) ASSERT_EQ(c.run(0, record), 0) << c.name;
    std::vector<bool> done(cases.size(), false);
    for (int round = 0; std::find(done.begin(), done.end(), false) != done.end(); round++) {
        for (size_t i = 0; i < cases.size(); i++) {
            if (done[i]) continue;
            memset(record, 0, sizeof record);
            if (cases[i].run(1, record) != 0) {
                done[i] = true;
            } else {
                together[i].emplace_back(record, cases[i].size);
            }
        }
        if (round == 1) {
            // The list reads run their own cursors inside the traversals.
            for (const ListCase &l : listCases()) {
                List *list = listNew();
                EXPECT_EQ(l.run(list, true), 0) << l.name;
                EXPECT_EQ(static_cast<size_t>(listSize(list)), l.rows) << l.name;
                freeList(list);
            }
        }
    }
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(together[i], alone[i]) << cases[i].name;
    EXPECT_EQ(restarts(), 0);
}

TEST_F(TraversalTest, EveryListAppendsItsRowsOrLeavesTheListAlone) {
    for (const ListCase &l : listCases()) {
        SCOPED_TRACE(l.name);
        List *list = listNew();
        void *held = space(DB_ROW_SIZE);
        listAppend(list, held);
        EXPECT_EQ(l.run(list, false), 1);
        EXPECT_EQ(listSize(list), 1);
        EXPECT_EQ(l.run(list, true), 0);
        EXPECT_EQ(static_cast<size_t>(listSize(list)), 1 + l.rows);
        listRewind(list);
        EXPECT_EQ(listGet(list), held);  // the rows follow what the list held
        freeList(list);
    }
}

TEST_F(TraversalTest, ATraversalDeliversTheRowsAsOfItsOpen) {
    TrackRecord r{};
    ASSERT_EQ(dbgTrackGetByRelease(0, &r, 20), 0);
    ASSERT_EQ(dbgTrackGetByRelease(1, &r, 20), 0);
    for (int id = 30; id <= 35; id++) ASSERT_EQ(dbgTrackDelete(id), 0);
    int more = 0;
    while (dbgTrackGetByRelease(1, &r, 20) == 0) more++;
    EXPECT_EQ(more, 5);
    EXPECT_EQ(walk([](int mode, void *t) { return dbgTrackGetByRelease(mode, static_cast<TrackRecord *>(t), 20); },
                   sizeof(TrackRecord))
                  .size(),
              0u);
}

TEST_F(TraversalTest, ANullColumnReadsEmptyAfterARowThatHadAValue) {
    // One record through the whole traversal, never cleared: the tracks of
    // level L1 have an actual, the others none, and targets alternate.
    ASSERT_EQ(dbgTrackModifyTarget(32, D4, "june"), 0);
    ASSERT_EQ(dbgTrackModifyTarget(34, D4, "july"), 0);
    TrackRecord r;
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgTrackGetByRelease(0, &r, 20), 0);
    int seen = 0;
    while (dbgTrackGetByRelease(1, &r, 20) == 0) {
        seen++;
        TrackRecord fresh{};
        ASSERT_EQ(dbgTrackGetById(&fresh, r.id), 0);
        EXPECT_STREQ(r.actual, fresh.actual) << r.id;
        EXPECT_STREQ(r.target, fresh.target) << r.id;
    }
    EXPECT_EQ(seen, 6);
}

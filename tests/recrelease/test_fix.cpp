// test_fix.cpp - fix records and their view: add and the reads, the tests
// for records not complete and complete, the change of one record's state,
// of all a track's records in one state and of the owner, the deletes, the
// list by state, the traversals, the release check by name, and the unique
// pair of track and component.
#include <algorithm>
#include <cstring>

#include "rectest.h"

// Checks fix records, each tying a track to a component with a state and an owner, from their add
// through state changes, reassignment and deletes to the joined view. The helper below stores one
// record dated D1, so a later date shows that a call touched the row. Reads that find nothing must
// return 1 and leave the caller's buffer alone, while changes that match nothing return 0. The
// last two tests include reads or adds that are refused and count as restarts.
static FixRecord fix(int track, int comp, const char *state, int user = 10) {
    FixRecord f{};
    f.trackId = track;
    f.userId = user;
    f.compId = comp;
    snprintf(f.state, sizeof f.state, "%s", state);
    snprintf(f.addDate, sizeof f.addDate, "%s", D1);
    snprintf(f.lastUpdate, sizeof f.lastUpdate, "%s", D1);
    EXPECT_EQ(dbgFixAdd(&f), 0);
    return f;
}

// Sorted because the tests do not rely on the order in which records are delivered.
static std::vector<int> comps(const std::vector<std::string> &records) {
    std::vector<int> out;
    for (const std::string &r : records) out.push_back(as<FixRecord>(r).compId);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(RecTest, AFixRecordReadsBackAndLeavesMissingOnesAlone) {
    FixRecord added = fix(30, 3, "notReady");
    FixRecord r{};
    ASSERT_EQ(dbgFixGet(&r, 30, 3), 0);
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);
    EXPECT_EQ(dbgFixExists(30, 3), 1);
    EXPECT_EQ(dbgFixExists(3, 30), 0);  // track first, component second
    FixRecord before;
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgFixGet(&r, 30, 4), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    FixViewRecord v, vbefore;
    // Filled with a pattern so that a write by either failing view read below would show in the
    // comparison.
    memset(&v, 0xAB, sizeof v);
    vbefore = v;
    EXPECT_EQ(dbgFixviewGetForTrackAndComp(&v, 30, 4), 1);
    EXPECT_EQ(dbgFixviewGet(&v, 4), 1);
    EXPECT_EQ(memcmp(&v, &vbefore, sizeof v), 0);
    List *list = listNew();
    // The placeholder must still be the only entry after a list read that finds no records in the
    // state.
    listAppend(list, space(DB_ROW_SIZE));
    EXPECT_EQ(dbgFixGetState(list, 30, "ready"), 1);
    EXPECT_EQ(listSize(list), 1);
    freeList(list);
}

// The two completion tests for a track with fix records in these states.
struct FixDoneCase {
    std::vector<const char *> states;
    // The two tests are not opposites: a track with one complete and one active record answers 1
    // to both, and a track without records answers 0 to both.
    int notDone, complete;
};

TEST_F(RecTest, TheFixesOfATrackAreDoneWhenAllAreComplete) {
    const FixDoneCase cases[] = {
        {{}, 0, 0},
        {{"complete"}, 0, 1},
        {{"complete", "complete"}, 0, 1},
        {{"complete", "active"}, 1, 1},
        {{"notReady"}, 1, 0},
        {{"ready", "active"}, 1, 0},
        {{""}, 0, 0},  // a NULL state counts for neither test
    };
    int track = 100;
    for (const FixDoneCase &c : cases) {
        int comp = 3;
        // Components count up from 3, keeping the pair of track and component unique. The case
        // complete, active becomes track 103 with components 3 and 4.
        for (const char *state : c.states) fix(track, comp++, state);
        EXPECT_EQ(dbgFixExistsNotDone(track), c.notDone) << track;
        EXPECT_EQ(dbgFixExistsComplete(track), c.complete) << track;
        track++;
    }
}

TEST_F(RecTest, FixStateChangesAssignmentsAndDeletes) {
    fix(30, 3, "notReady");
    fix(30, 4, "notReady");
    fix(30, 5, "active");
    fix(31, 3, "notReady");
    List *list = listNew();
    ASSERT_EQ(dbgFixGetState(list, 30, "notReady"), 0);
    EXPECT_EQ(comps(listed(list, sizeof(FixRecord))), (std::vector<int>{3, 4}));
    freeList(list);

    // Works on all the track's records in the current state: components 3 and 4 change, component
    // 5 is active and stays, and track 31 is not touched.
    ASSERT_EQ(dbgFixChangeState(30, "notReady", D2, "ready"), 0);  // current word, date, new word
    FixRecord r{};
    for (int comp : {3, 4}) {
        ASSERT_EQ(dbgFixGet(&r, 30, comp), 0);
        EXPECT_STREQ(r.state, "ready");
        EXPECT_STREQ(r.lastUpdate, D2);
    }
    ASSERT_EQ(dbgFixGet(&r, 30, 5), 0);
    EXPECT_STREQ(r.state, "active");
    EXPECT_STREQ(r.lastUpdate, D1);
    ASSERT_EQ(dbgFixGet(&r, 31, 3), 0);
    EXPECT_STREQ(r.state, "notReady");
    ASSERT_EQ(dbgFixChangeState(30, "notReady", D3, "ready"), 0);  // none left in the word
    ASSERT_EQ(dbgFixGet(&r, 30, 3), 0);
    // Still D2, so the second call did not date records that already had the new state.
    EXPECT_STREQ(r.lastUpdate, D2);

    // Goes by the component and takes no current state, so component 3 moves on from "ready" while
    // component 4 stays.
    ASSERT_EQ(dbgFixUpdate(30, 3, D3, "complete"), 0);
    ASSERT_EQ(dbgFixGet(&r, 30, 3), 0);
    EXPECT_STREQ(r.state, "complete");
    EXPECT_STREQ(r.lastUpdate, D3);
    ASSERT_EQ(dbgFixGet(&r, 30, 4), 0);
    EXPECT_STREQ(r.state, "ready");

    ASSERT_EQ(dbgFixAssign(30, 4, D4, 11), 0);
    ASSERT_EQ(dbgFixGet(&r, 30, 4), 0);
    EXPECT_EQ(r.userId, 11);
    // Reassigning a fix changes owner and date but keeps the state, whereas reassigning an
    // approval is given a new state.
    EXPECT_STREQ(r.state, "ready");
    EXPECT_STREQ(r.lastUpdate, D4);
    EXPECT_STREQ(r.addDate, D1);

    // Component 9 has no record in track 30, and track 32 has none at all; each call still returns
    // 0.
    for (int rc : {dbgFixUpdate(30, 9, D2, "active"), dbgFixAssign(30, 9, D2, 12), dbgFixDeleteForComp(30, 9),
                   dbgFixChangeState(32, "ready", D2, "active")})
        EXPECT_EQ(rc, 0);
    // Components 3, 4 and 5 of track 30 and component 3 of track 31 are all still there.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FIX"), 4);
    ASSERT_EQ(dbgFixDeleteForComp(30, 5), 0);
    EXPECT_EQ(dbgFixExists(30, 5), 0);
    // Removes the two records left in track 30, whatever their states.
    ASSERT_EQ(dbgFixDelete(30), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FIX WHERE TRACKID=30"), 0);
    EXPECT_EQ(dbgFixExists(31, 3), 1);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, FixRecordsThroughTheirView) {
    addUser(10, "ann");
    addComp(3, "kernel");
    addComp(4, "lib");
    addDefect(40, "d40");
    addRelease(20, "r1");
    addRelease(21, "r2");
    addTrack(30, 20, 40);
    addTrack(31, 21, 40);
    fix(30, 3, "complete");
    fix(30, 4, "active");
    // Component 4 now has records in two tracks, which the single-row read at the end of this test
    // depends on.
    fix(31, 4, "complete");

    FixViewRecord v;
    // Filled with text so that the empty user name and area checked below must have been written
    // by the read.
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgFixviewGetForTrackAndComp(&v, 30, 4), 0);
    EXPECT_EQ(v.trackId, 30);
    EXPECT_EQ(v.userId, 10);
    EXPECT_EQ(v.compId, 4);
    EXPECT_STREQ(v.state, "active");
    EXPECT_STREQ(v.addDate, D1);
    EXPECT_STREQ(v.lastUpdate, D1);
    EXPECT_STREQ(v.releaseName, "r1");
    EXPECT_STREQ(v.defectPrefix, "d");
    EXPECT_STREQ(v.defectName, "d40");
    EXPECT_STREQ(v.defectAbstract, "abstract of d40");
    EXPECT_STREQ(v.defectReference, "ref-d40");
    EXPECT_STREQ(v.defectType, "defect");
    EXPECT_STREQ(v.compName, "lib");
    EXPECT_STREQ(v.userLogin, "ann");
    EXPECT_STREQ(v.userName, "");
    EXPECT_STREQ(v.userArea, "");

    std::vector<std::string> names;
    for (const std::string &g :
         walk([](int mode, void *x) { return dbgFixviewGetForTrack(mode, static_cast<FixViewRecord *>(x), 30); },
              sizeof(FixViewRecord)))
        names.push_back(as<FixViewRecord>(g).compName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kernel", "lib"}));
    // The plain records of the track must name the same two components as the view did.
    EXPECT_EQ(comps(walk([](int mode, void *x) { return dbgFixGetListForTrack(mode, static_cast<FixRecord *>(x), 30); },
                         sizeof(FixRecord))),
              (std::vector<int>{3, 4}));

    EXPECT_EQ(dbgFixRecordExistsForRelease("r1"), 1);  // the active record of component 4
    EXPECT_EQ(dbgFixRecordExistsForRelease("r2"), 0);  // complete only
    EXPECT_EQ(dbgFixRecordExistsForRelease("r3"), 0);
    // Once its last unfinished record is complete, release r1 answers 0 like r2.
    ASSERT_EQ(dbgFixUpdate(30, 4, D2, "complete"), 0);
    EXPECT_EQ(dbgFixRecordExistsForRelease("r1"), 0);

    ASSERT_EQ(dbgFixviewGet(&v, 3), 0);  // component 3 has one record
    EXPECT_EQ(v.trackId, 30);
    EXPECT_STREQ(v.compName, "kernel");
    EXPECT_EQ(restarts(), 0);
    // This read goes by component alone. Component 4 matches tracks 30 and 31, so it fails with an
    // error and a restart, not just with a result of 1 for no row.
    EXPECT_EQ(dbgFixviewGet(&v, 4), 1);  // records in two tracks: a single-row read of two rows
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, DB_ERR_TOO_MANY);
}

TEST_F(RecTest, ASecondFixRecordOfATrackForAComponentIsRefusedByTheKey) {
    fix(30, 3, "ready");
    // The first record is committed so that it can be counted after the refused add.
    ASSERT_EQ(dbCommit(), 0);
    FixRecord twice{};
    twice.trackId = 30;
    // Only the pair repeats; the state and owner differ from the stored record, so the key covers
    // just track and component.
    twice.compId = 3;
    EXPECT_EQ(dbgFixAdd(&twice), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FIX"), 1);
}

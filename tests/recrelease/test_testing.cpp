// test_testing.cpp - test environments and test records with their view:
// the environment list of a release, the test records of a track with the
// test for records without a result, activation, the changes of state and
// of tester, the deletes by state, the release-wide tests by name, the lists
// and traversals, and the unique key that refuses a second record of a
// tester for the same track and environment.
#include <algorithm>
#include <cstring>

#include "rectest.h"

// Adds an environment and returns the record as it was passed in. The stored name can differ,
// because the add cleans it, so the returned record suits a comparison by bytes only for names
// that cleaning leaves alone.
static EnvRecord env(const char *name, int release, int user) {
    EnvRecord e{};
    snprintf(e.name, sizeof e.name, "%s", name);
    e.releaseId = release;
    e.userId = user;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a record.
    EXPECT_EQ(dbgEnvAdd(&e), 0);
    return e;
}

// Adds one test record, with the date used for both ADDDATE and LASTUPDATE. A later change of
// LASTUPDATE can then be told apart from the untouched ADDDATE.
static TestRecord test(int track, const char *envName, int user, const char *state, const char *date = D1) {
    TestRecord t{};
    t.trackId = track;
    snprintf(t.envName, sizeof t.envName, "%s", envName);
    t.userId = user;
    snprintf(t.state, sizeof t.state, "%s", state);
    snprintf(t.addDate, sizeof t.addDate, "%s", date);
    snprintf(t.lastUpdate, sizeof t.lastUpdate, "%s", date);
    EXPECT_EQ(dbgTestAdd(&t), 0);
    return t;
}

// The states of a track's records, sorted.
static std::vector<std::string> states(int track) {
    // The return code is not checked: a track without records simply gives an empty result. The
    // list is released only after the states have been copied out of it.
    List *list = listNew();
    dbgTestGetForTrack(list, track);
    std::vector<std::string> out;
    for (const std::string &g : listed(list, sizeof(TestRecord))) out.push_back(as<TestRecord>(g).state);
    freeList(list);
    // Expected lists must follow the byte order of the text: notReady, then ready, then reject.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(RecTest, TheEnvironmentListOfARelease) {
    addRelease(20, "r1");
    addRelease(21, "r2");
    EXPECT_EQ(dbgAnyEnvExists(20), 0);
    EXPECT_EQ(dbgEnvCountInRelease(20), 0);
    List *list = listNew();
    // An entry put in beforehand shows that dbgEnvGet appends to the caller's list. The miss
    // leaves one entry, and the later hit with two environments makes three.
    listAppend(list, space(DB_ROW_SIZE));
    EXPECT_EQ(dbgEnvGet(list, 20), 1);
    EXPECT_EQ(listSize(list), 1);

    EnvRecord added = env("linux", 20, 10);
    env("a|b\tc\nd", 20, 11);  // the name is cleaned on add
    env("linux", 21, 12);
    EXPECT_EQ(dbgEnvExists(20, "linux"), 1);
    EXPECT_EQ(dbgEnvExists(20, "a!b c d"), 1);
    // The argument of the lookup is not cleaned, so the raw text that was passed to the add does
    // not find the row stored under the cleaned name.
    EXPECT_EQ(dbgEnvExists(20, "a|b\tc\nd"), 0);
    EXPECT_EQ(dbgEnvExists(20, ""), 0);
    EXPECT_EQ(dbgEnvExists(22, "linux"), 0);
    EXPECT_EQ(dbgAnyEnvExists(20), 1);
    EXPECT_EQ(dbgEnvCountInRelease(20), 2);

    ASSERT_EQ(dbgEnvGet(list, 20), 0);
    std::vector<std::string> got = listed(list, sizeof(EnvRecord));
    freeList(list);
    ASSERT_EQ(got.size(), 3u);
    // Starts at 1 to skip the entry put in beforehand. The two rows are told apart by their
    // tester, so their order does not matter.
    for (size_t i = 1; i < got.size(); i++) {
        const EnvRecord &e = as<EnvRecord>(got[i]);
        EXPECT_EQ(e.releaseId, 20);
        if (e.userId == 10) {
            EXPECT_EQ(memcmp(&e, &added, sizeof e), 0);
        } else {
            EXPECT_STREQ(e.name, "a!b c d");
        }
    }
    std::vector<std::string> walked =
        walk([](int mode, void *x) { return dbgEnvGetAllForRelease(mode, static_cast<EnvRecord *>(x), 20); },
             sizeof(EnvRecord));
    EXPECT_EQ(walked.size(), 2u);

    ASSERT_EQ(dbgEnvModify(20, "linux", 13), 0);  // release, name, then the new tester
    // Release 20 has no solaris environment. The change and the delete return 0 all the same, and
    // the total of 3 below shows that no row was added or lost.
    ASSERT_EQ(dbgEnvModify(20, "solaris", 13), 0);
    ASSERT_EQ(dbgEnvDelete(20, "solaris"), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ENVIRONMENTS WHERE NAME='linux' AND RELEASEID=20 AND USERID=13"), 1);
    // The environment of the same name in release 21 keeps tester 12, so the change is bound to
    // the release as well as the name.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ENVIRONMENTS WHERE NAME='linux' AND RELEASEID=21 AND USERID=12"), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ENVIRONMENTS"), 3);
    ASSERT_EQ(dbgEnvDelete(20, "linux"), 0);
    EXPECT_EQ(dbgEnvExists(20, "linux"), 0);
    EXPECT_EQ(dbgEnvExists(21, "linux"), 1);
    // The environment with the cleaned name is still left in release 20 at this point, and this
    // removes it; release 21 keeps its own.
    ASSERT_EQ(dbgEnvDeleteForRelease(20), 0);
    EXPECT_EQ(dbgAnyEnvExists(20), 0);
    EXPECT_EQ(dbgEnvCountInRelease(21), 1);
    // Makes the remaining row of release 21 permanent before an add that is meant to fail.
    ASSERT_EQ(dbCommit(), 0);

    EnvRecord twice{};
    strcpy(twice.name, "linux");
    // The tester stays 0 while the stored row has 12. The add is refused nevertheless, so a
    // different tester does not make the environment a new one.
    twice.releaseId = 21;
    EXPECT_EQ(dbgEnvAdd(&twice), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(dbgEnvCountInRelease(21), 1);
}

TEST_F(RecTest, ATestRecordReadsBackAndLeavesMissingOnesAlone) {
    TestRecord added = test(30, "linux", 10, "notReady");
    // The second name is stored as x!y z, with the bar and the tab replaced, and is looked up in
    // that form below.
    test(30, "x|y\tz", 10, "notReady");
    TestRecord r{};
    ASSERT_EQ(dbgTestGet(&r, 30, "linux", 10), 0);
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);
    EXPECT_EQ(dbgTestExistsForEnv(30, "x!y z"), 1);  // the environment name is cleaned on add
    EXPECT_EQ(dbgTestExists(30), 1);
    EXPECT_EQ(dbgTestExists(31), 0);
    EXPECT_EQ(dbgTestExistsForEnv(30, "linux"), 1);
    EXPECT_EQ(dbgTestExistsForEnv(30, "solaris"), 0);
    EXPECT_EQ(dbgTestExistsForEnv(30, ""), 0);
    EXPECT_EQ(dbgTestExistsForUser(30, "linux", 10), 1);
    EXPECT_EQ(dbgTestExistsForUser(30, "linux", 11), 0);

    TestRecord before;
    memset(&r, 0xAB, sizeof r);
    before = r;
    // Each of the three misses changes one part of the key, in turn the environment, the tester
    // and the track, so a read that ignored a part would find the linux record.
    EXPECT_EQ(dbgTestGet(&r, 30, "solaris", 10), 1);
    EXPECT_EQ(dbgTestGet(&r, 30, "linux", 11), 1);
    EXPECT_EQ(dbgTestGet(&r, 31, "linux", 10), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    // None of these six calls meets a row: there is no solaris record, no linux record of tester
    // 11 and nothing for track 31. They return 0, and the read that follows shows the linux record
    // unchanged.
    for (int rc : {dbgTestSetState(30, "solaris", 10, D2, "accept"), dbgTestAssign(30, "linux", 11, D2, 12),
                   dbgTestActivate(31, D2), dbgTestFreeAll(31), dbgTestFreeActive(31), dbgTestDeleteNotReady(31)})
        EXPECT_EQ(rc, 0);
    r = TestRecord{};
    ASSERT_EQ(dbgTestGet(&r, 30, "linux", 10), 0);
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);
    List *list = listNew();
    // Without records both list reads return 1 and append nothing.
    EXPECT_EQ(dbgTestGetForTrack(list, 31), 1);
    EXPECT_EQ(dbgTestviewGetList(list, 31), 1);
    EXPECT_EQ(listSize(list), 0);
    freeList(list);
}

// Whether a track with test records in these states has one without result.
struct IncompleteCase {
    std::vector<const char *> states;
    // The answer expected from dbgTestExistsIncomplete, 1 or 0.
    int incomplete;
};

TEST_F(RecTest, TestsWithoutAResultAreReadyAndNotReadyRecords) {
    const IncompleteCase cases[] = {
        {{}, 0},
        {{"accept", "reject", "abstain"}, 0},
        {{"reject", "reject"}, 0},
        {{"notReady"}, 1},
        {{"ready"}, 1},
        {{"accept", "ready"}, 1},
        {{""}, 0},  // a NULL state is not counted
    };
    // The cases use tracks 100 to 106, one each, so records of earlier cases do not count in later
    // ones.
    int track = 100;
    for (const IncompleteCase &c : cases) {
        int user = 10;
        // The tester goes up with each record because track, environment and tester together must
        // be unique. The case with two rejects becomes testers 10 and 11 in linux.
        for (const char *state : c.states) test(track, "linux", user++, state);
        EXPECT_EQ(dbgTestExistsIncomplete(track), c.incomplete) << track;
        track++;
    }
}

TEST_F(RecTest, TestStateChangesActivationAndDeletesByState) {
    test(30, "linux", 10, "notReady");
    test(30, "solaris", 11, "ready");
    test(30, "hpux", 12, "reject");
    // The same environment and tester on another track; the changes to track 30 must leave it at
    // notReady.
    test(31, "linux", 10, "notReady");

    ASSERT_EQ(dbgTestSetState(30, "solaris", 11, D2, "accept"), 0);
    TestRecord r{};
    ASSERT_EQ(dbgTestGet(&r, 30, "solaris", 11), 0);
    EXPECT_STREQ(r.state, "accept");
    EXPECT_STREQ(r.lastUpdate, D2);
    EXPECT_STREQ(r.addDate, D1);

    ASSERT_EQ(dbgTestAssign(30, "solaris", 11, D3, 13), 0);  // keeps state, environment and ADDDATE
    EXPECT_EQ(dbgTestExistsForUser(30, "solaris", 11), 0);
    ASSERT_EQ(dbgTestGet(&r, 30, "solaris", 13), 0);
    EXPECT_STREQ(r.state, "accept");
    EXPECT_STREQ(r.lastUpdate, D3);
    EXPECT_STREQ(r.addDate, D1);

    ASSERT_EQ(dbgTestActivate(30, D4), 0);  // every record, results included
    EXPECT_EQ(states(30), (std::vector<std::string>{"ready", "ready", "ready"}));
    ASSERT_EQ(dbgTestGet(&r, 30, "solaris", 13), 0);
    EXPECT_STREQ(r.lastUpdate, D4);
    EXPECT_EQ(states(31), std::vector<std::string>{"notReady"});

    // The activation has overwritten the results, so the mix is set up again: hpux has a result,
    // linux is notReady, and solaris stays ready under tester 13.
    ASSERT_EQ(dbgTestSetState(30, "hpux", 12, D4, "reject"), 0);
    ASSERT_EQ(dbgTestSetState(30, "linux", 10, D4, "notReady"), 0);
    // Removes the linux record alone; ready and reject remain.
    ASSERT_EQ(dbgTestDeleteNotReady(30), 0);
    EXPECT_EQ(states(30), (std::vector<std::string>{"ready", "reject"}));
    // The add succeeds because the delete has freed the key of the linux record. Track 30 now
    // holds ready, notReady and reject for the next delete to choose from.
    test(30, "linux", 10, "notReady");
    ASSERT_EQ(dbgTestFreeActive(30), 0);  // ready and notReady go, the result stays
    EXPECT_EQ(states(30), std::vector<std::string>{"reject"});
    EXPECT_EQ(states(31), std::vector<std::string>{"notReady"});
    ASSERT_EQ(dbgTestFreeAll(30), 0);
    EXPECT_EQ(dbgTestExists(30), 0);
    EXPECT_EQ(dbgTestExists(31), 1);
    EXPECT_EQ(restarts(), 0);
}

// The test records carry no release. It is reached by name through the track, which is why
// releases and tracks are added first.
TEST_F(RecTest, TheReleaseWideTestsReadTheStateThroughTheView) {
    addRelease(20, "r1");
    addRelease(21, "r2");
    addTrack(30, 20, 40);
    addTrack(31, 20, 41);
    addTrack(32, 21, 40);
    test(30, "linux", 10, "notReady");
    test(31, "linux", 10, "accept");
    test(32, "linux", 10, "ready");
    EXPECT_EQ(dbgTestRecordExistsReadyForRelease("r1"), 0);  // notReady only
    // The notReady record of track 30 makes this 1; the accept of track 31 does not count, as the
    // end of the test shows.
    EXPECT_EQ(dbgTestRecordExistsForRelease("r1"), 1);
    EXPECT_EQ(dbgTestRecordExistsReadyForRelease("r2"), 1);
    EXPECT_EQ(dbgTestRecordExistsForRelease("r2"), 1);
    EXPECT_EQ(dbgTestRecordExistsForRelease("r3"), 0);
    EXPECT_EQ(dbgTestRecordExistsForRelease(""), 0);
    ASSERT_EQ(dbgTestDeleteNotReady(30), 0);
    // Release r1 still has the accept record of track 31, yet the answer is 0: the test looks for
    // records without a result, not for any record.
    EXPECT_EQ(dbgTestRecordExistsForRelease("r1"), 0);
}

TEST_F(RecTest, TestRecordsOfATrackAsListTraversalAndView) {
    addUser(10, "ann");
    addUser(11, "bob");
    addDefect(40, "f40", "feature");
    addRelease(20, "r1");
    addTrack(30, 20, 40);
    TestRecord a = test(30, "linux", 10, "ready", D1);
    test(30, "solaris", 11, "notReady", D2);
    // A record of another track, which must not turn up in the two rows expected from the reads of
    // track 30.
    test(31, "linux", 10, "ready");

    std::vector<std::string> walked =
        walk([](int mode, void *x) { return dbgTestGetListForTrack(mode, static_cast<TestRecord *>(x), 30); },
             sizeof(TestRecord));
    ASSERT_EQ(walked.size(), 2u);
    // The order of delivery is left open, so the record to compare is picked by its tester.
    for (const std::string &g : walked)
        if (as<TestRecord>(g).userId == 10) {
            EXPECT_EQ(memcmp(g.data(), &a, sizeof a), 0);
        }
    EXPECT_EQ(states(30), (std::vector<std::string>{"notReady", "ready"}));

    // The view is read twice, once by traversal and once into a list, and both results go through
    // the same checks below.
    std::vector<std::string> fromCursor =
        walk([](int mode, void *x) { return dbgTestviewGet(mode, static_cast<TestViewRecord *>(x), 30); },
             sizeof(TestViewRecord));
    List *list = listNew();
    ASSERT_EQ(dbgTestviewGetList(list, 30), 0);
    std::vector<std::string> fromList = listed(list, sizeof(TestViewRecord));
    freeList(list);
    ASSERT_EQ(fromCursor.size(), 2u);
    ASSERT_EQ(fromList.size(), 2u);
    for (const std::vector<std::string> *set : {&fromCursor, &fromList}) {
        for (const std::string &g : *set) {
            const TestViewRecord &v = as<TestViewRecord>(g);
            // Chooses between the two sets of expected values: tester 10 has linux, ready and D1,
            // tester 11 has solaris, notReady and D2.
            bool ann = v.userId == 10;
            EXPECT_EQ(v.trackId, 30);
            EXPECT_STREQ(v.envName, ann ? "linux" : "solaris");
            EXPECT_STREQ(v.state, ann ? "ready" : "notReady");
            EXPECT_STREQ(v.addDate, ann ? D1 : D2);
            EXPECT_STREQ(v.lastUpdate, ann ? D1 : D2);
            EXPECT_STREQ(v.defectPrefix, "f");
            EXPECT_STREQ(v.defectName, "f40");
            EXPECT_STREQ(v.defectReference, "ref-f40");
            EXPECT_STREQ(v.defectAbstract, "abstract of f40");
            EXPECT_STREQ(v.defectType, "feature");
            EXPECT_STREQ(v.userLogin, ann ? "ann" : "bob");
            EXPECT_STREQ(v.userName, "");
            EXPECT_STREQ(v.userArea, "");
            EXPECT_STREQ(v.releaseName, "r1");
        }
    }
}

TEST_F(RecTest, AssigningATestToATesterWhoHasOneIsRefused) {
    test(30, "linux", 10, "ready");
    test(30, "linux", 11, "ready");
    test(30, "solaris", 12, "ready");
    ASSERT_EQ(dbCommit(), 0);
    // Tester 11 already has a linux record, but the key includes the environment, so taking over
    // solaris is accepted.
    ASSERT_EQ(dbgTestAssign(30, "solaris", 12, D2, 11), 0);  // 11 has none in this environment
    // Committed separately so that the accepted change is still visible after the refusal that
    // follows.
    ASSERT_EQ(dbCommit(), 0);
    // An update can break the unique key just as an add can: it would make a second row of track
    // 30, linux and tester 11. The call returns 1, and both linux records remain with their
    // testers.
    EXPECT_EQ(dbgTestAssign(30, "linux", 10, D3, 11), 1);  // 11 has one in linux
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TESTS WHERE TRACKID=30 AND ENVNAME='linux' AND USERID=11"), 1);
    EXPECT_EQ(dbgTestExistsForUser(30, "linux", 10), 1);
    EXPECT_EQ(dbgTestExistsForUser(30, "solaris", 11), 1);
    // State and dates are left empty; repeating the track, environment and tester of a stored
    // record is enough for the refusal.
    TestRecord twice{};
    twice.trackId = 30;
    strcpy(twice.envName, "linux");
    twice.userId = 10;
    EXPECT_EQ(dbgTestAdd(&twice), 1);
    // The count runs on within the test, so the refused add brings it from 1 to 2. The three
    // original records are still the whole table.
    EXPECT_EQ(restarts(), 2);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TESTS"), 3);
}

// test_track.cpp - tracks and their view: add and the reads, the state sets
// of the existence tests, the changes of owner, target and state, the
// commit with and without a level, the selections of tracks committed
// without a level around a date, the locking read against a second process,
// the unique pair of defect and release and the id range check.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "rectest.h"

// The ids of the tracks a traversal delivers, in delivery order.
static std::vector<int> trackIds(const Traversal &t) {
    // walk hands back each delivered record as raw bytes of the size given here, so
    // as<TrackRecord> must name the same type as the sizeof.
    std::vector<int> ids;
    for (const std::string &r : walk(t, sizeof(TrackRecord))) ids.push_back(as<TrackRecord>(r).id);
    return ids;
}

// Note the two key orders: addTrack takes id, release, defect, while the reads by pair take the
// defect first, so track 30 of release 20 and defect 40 is read with (40, 20).
TEST_F(RecTest, ATrackReadsBackAsAddedWithItsEmptyTextsNull) {
    addRelease(20, "r1");
    TrackRecord added = addTrack(30, 20, 40, "approve", D1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TRACKS WHERE ID=30 AND TARGET IS NULL AND ACTUAL IS NULL"), 1);
    // Runs the plain, the locking and the by-id read against the same row. Each starts from a
    // zeroed record because memcmp compares the whole struct, including the bytes behind the end
    // of each text.
    for (int lock = 0; lock < 3; lock++) {
        TrackRecord r{};
        int rc = lock == 0   ? dbgTrackGet(&r, 40, 20)
                 : lock == 1 ? dbgTrackGetLock(&r, 40, 20)
                             : dbgTrackGetById(&r, 30);
        ASSERT_EQ(rc, 0) << lock;
        EXPECT_EQ(memcmp(&r, &added, sizeof r), 0) << lock;
    }
    EXPECT_EQ(dbgTrackExists(40, 20), 1);
    EXPECT_EQ(dbgTrackExists(20, 40), 0);  // defect first, release second
    EXPECT_EQ(dbgTrackExistsForDefect(40), 1);

    TrackRecord r, before;
    // The 0xAB pattern makes a stray write visible: a read that finds nothing answers 1 and must
    // leave the caller's record as it was, byte for byte.
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgTrackGet(&r, 41, 20), 1);
    // Both numbers exist, but as release and defect swapped, so this has to miss.
    EXPECT_EQ(dbgTrackGet(&r, 20, 40), 1);
    EXPECT_EQ(dbgTrackGetLock(&r, 41, 20), 1);
    EXPECT_EQ(dbgTrackGetById(&r, 31), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(dbgTrackExists(41, 20), 0);
    EXPECT_EQ(dbgTrackExistsForDefect(41), 0);
    // A read that finds no row is an ordinary answer and counts as no restart, unlike the refused
    // insert of a duplicate pair further down, which counts one.
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, TheTrackViewJoinsDefectReleaseAndOwner) {
    addUser(10, "ann");
    addDefect(40, "d40");
    addDefect(41, "f41", "feature");
    addRelease(20, "r1");
    addRelease(21, "r2");
    // The record returned for track 30 serves as the template for 31: same defect, state and
    // dates, but another release, an owner that exists as a user, and a target. Defect 40 thus has
    // one track with a target and one without.
    TrackRecord t = addTrack(30, 20, 40);
    t.id = 31;
    t.releaseId = 21;
    t.userId = 10;
    strcpy(t.target, "june");
    ASSERT_EQ(dbgTrackAdd(&t), 0);
    // A track of another defect in release r1; the traversal for defect 40 has to leave it out,
    // hence the two rows expected there.
    addTrack(32, 20, 41);

    TrackViewRecord v;
    // Filled with 'x' and no terminator, so the empty texts expected below pass only if the read
    // writes them.
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgTrackviewGetById(&v, 31), 0);
    EXPECT_EQ(v.id, 31);
    EXPECT_EQ(v.releaseId, 21);
    EXPECT_EQ(v.defectId, 40);
    EXPECT_EQ(v.userId, 10);
    EXPECT_STREQ(v.state, "approve");
    EXPECT_STREQ(v.target, "june");
    EXPECT_STREQ(v.actual, "");
    EXPECT_STREQ(v.addDate, D1);
    EXPECT_STREQ(v.lastUpdate, D1);
    EXPECT_STREQ(v.defectPrefix, "d");
    EXPECT_STREQ(v.defectName, "d40");
    EXPECT_STREQ(v.defectReference, "ref-d40");
    EXPECT_STREQ(v.defectAbstract, "abstract of d40");
    EXPECT_STREQ(v.defectType, "defect");
    EXPECT_STREQ(v.releaseName, "r2");
    EXPECT_STREQ(v.userLogin, "ann");
    EXPECT_STREQ(v.userName, "");
    EXPECT_STREQ(v.userArea, "");
    TrackViewRecord before = v;
    EXPECT_EQ(dbgTrackviewGetById(&v, 33), 1);
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);

    // The tracks of defect 40 in both releases; the target of the one read
    // first does not linger in the other.
    std::vector<std::string> got =
        walk([](int mode, void *r) { return dbgTrackviewGet(mode, static_cast<TrackViewRecord *>(r), 40); },
             sizeof(TrackViewRecord));
    ASSERT_EQ(got.size(), 2u);
    std::vector<std::string> names;
    for (const std::string &g : got) {
        const TrackViewRecord &row = as<TrackViewRecord>(g);
        names.push_back(row.releaseName);
        EXPECT_STREQ(row.target, row.id == 31 ? "june" : "");
    }
    // The traversal's order is not part of what is tested, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"r1", "r2"}));
}

// Which existence tests and lists count a track in each state word.
struct TrackStateCase {
    const char *state;
    // Each flag is the expected answer of one existence test. notReadyTest is also the number of
    // rows the list read appends, 0 or 1.
    int active, approve, fixIntegrate, integrate, test, notReadyTest;
};
// The sets overlap: "integrate" counts for both the fix-integrate and the integrate test, while
// "fix" counts for the first alone. "test" is still active but has left the not-ready list, and
// "complete" is in no set.
constexpr TrackStateCase trackStateCases[] = {
    {"approve", 1, 1, 0, 0, 0, 1}, {"fix", 1, 0, 1, 0, 0, 1},  {"integrate", 1, 0, 1, 1, 0, 1},
    {"commit", 1, 0, 0, 0, 0, 1},  {"test", 1, 0, 0, 0, 1, 0}, {"complete", 0, 0, 0, 0, 0, 0},
};

TEST_F(RecTest, TheStateSetsOfTheTrackTests) {
    int n = 0;
    for (const TrackStateCase &c : trackStateCases) {
        // Every case gets a release, track and defect of its own, so tracks of earlier cases
        // cannot answer for it. The third case, "integrate", uses release 102, track 202 and
        // defect 302.
        int release = 100 + n, track = 200 + n, defect = 300 + n;
        n++;
        addRelease(release, ("r" + std::to_string(release)).c_str());
        addTrack(track, release, defect, c.state);
        SCOPED_TRACE(c.state);
        EXPECT_EQ(dbgTrackExistsActiveForRelease(release), c.active);
        EXPECT_EQ(dbgTrackExistsActiveForDefect(defect), c.active);
        EXPECT_EQ(dbgTrackExistsApproveForRelease(release), c.approve);
        EXPECT_EQ(dbgTrackExistsFixIntegrateForRelease(release), c.fixIntegrate);
        EXPECT_EQ(dbgTrackExistsIntegrateForRelease(release), c.integrate);
        EXPECT_EQ(dbgTrackExistsTestForRelease(release), c.test);
        List *list = listNew();
        listAppend(list, space(DB_ROW_SIZE));  // what the caller's list held before
        // The list read answers 0 when it appended rows and 1 when it found none. The entry
        // already in the list stays first, so the track found is at index 1.
        EXPECT_EQ(dbgTrackGetNotReadyTestByRelease(list, release), c.notReadyTest ? 0 : 1);
        EXPECT_EQ(listSize(list), 1 + c.notReadyTest);
        if (c.notReadyTest) {
            std::vector<std::string> got = listed(list, sizeof(TrackRecord));
            EXPECT_EQ(as<TrackRecord>(got[1]).id, track);
        }
        freeList(list);
    }
    EXPECT_EQ(dbgTrackExistsActiveForRelease(999), 0);
}

// Each change must also store the date it is given as lastUpdate. Successive calls pass different
// dates, so a stale one shows, and the last goes back to D1: the date is taken as passed, not kept
// at the latest.
TEST_F(RecTest, TheChangesOfOwnerTargetAndState) {
    addRelease(20, "r1");
    addTrack(30, 20, 40);
    // Track 31 is never changed and is read at the end to show that the updates touch the named id
    // alone.
    addTrack(31, 20, 41);
    TrackRecord r{};
    ASSERT_EQ(dbgTrackModifyOwner(30, D2, 10), 0);
    ASSERT_EQ(dbgTrackGetById(&r, 30), 0);
    EXPECT_EQ(r.userId, 10);
    EXPECT_STREQ(r.lastUpdate, D2);
    ASSERT_EQ(dbgTrackModifyTarget(30, D3, "a|b"), 0);
    ASSERT_EQ(dbgTrackGetById(&r, 30), 0);
    EXPECT_STREQ(r.target, "a|b");  // an update stores texts unchanged
    EXPECT_STREQ(r.lastUpdate, D3);
    ASSERT_EQ(dbgTrackModifyTargetNull(30, D4), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TRACKS WHERE ID=30 AND TARGET IS NULL"), 1);
    // Overwrites the "a|b" read earlier, so the empty target below must come from reading the
    // NULL.
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgTrackGetById(&r, 30), 0);
    EXPECT_STREQ(r.target, "");
    EXPECT_STREQ(r.lastUpdate, D4);
    ASSERT_EQ(dbgTrackModifyState(30, D1, "fix"), 0);
    ASSERT_EQ(dbgTrackGetById(&r, 30), 0);
    EXPECT_STREQ(r.state, "fix");
    EXPECT_STREQ(r.lastUpdate, D1);
    // The other track and a missing id are untouched.
    ASSERT_EQ(dbgTrackGetById(&r, 31), 0);
    EXPECT_EQ(r.userId, 1);
    EXPECT_STREQ(r.state, "approve");
    // An update, commit or delete of an id that does not exist answers 0, not 1 as a read does. A
    // caller cannot tell from the result that no row was hit.
    for (int rc :
         {dbgTrackModifyOwner(99, D2, 1), dbgTrackModifyTarget(99, D2, "t"), dbgTrackModifyState(99, D2, "fix"),
          dbgTrackModifyTargetNull(99, D2), dbgTrackCommit(99, D2, "L"), dbgTrackDelete(99)})
        EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TRACKS"), 2);
    EXPECT_EQ(restarts(), 0);
}

// Both commits set the state to "commit" and differ only in the level: an empty name is stored as
// NULL in ACTUAL, "L1" as text. The selections afterwards depend on that difference.
TEST_F(RecTest, ACommitWithoutALevelLeavesActualNull) {
    addRelease(20, "r1");
    addTrack(30, 20, 40, "integrate");
    addTrack(31, 20, 41, "integrate");
    ASSERT_EQ(dbgTrackCommit(30, D2, ""), 0);
    ASSERT_EQ(dbgTrackCommit(31, D2, "L1"), 0);
    TrackRecord r;
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgTrackGetById(&r, 30), 0);
    EXPECT_STREQ(r.state, "commit");
    EXPECT_STREQ(r.actual, "");
    EXPECT_STREQ(r.lastUpdate, D2);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TRACKS WHERE ID=30 AND ACTUAL IS NULL"), 1);
    ASSERT_EQ(dbgTrackGetById(&r, 31), 0);
    EXPECT_STREQ(r.state, "commit");
    EXPECT_STREQ(r.actual, "L1");

    // The level is captured because the traversal function receives just a mode and a record,
    // while the read needs its keys on every call.
    auto byLevel = [](const char *level) {
        return trackIds(
            [level](int mode, void *t) { return dbgTrackGetByLevel(mode, static_cast<TrackRecord *>(t), 20, level); });
    };
    auto actualIsNull = [] {
        return trackIds([](int mode, void *t) {
            return dbgTrackGetByReleaseActualIsNull(mode, static_cast<TrackRecord *>(t), 20);
        });
    };
    EXPECT_EQ(byLevel("L1"), std::vector<int>{31});
    EXPECT_EQ(byLevel(""), std::vector<int>{});  // an empty level name finds nothing
    EXPECT_EQ(byLevel("L2"), std::vector<int>{});
    EXPECT_EQ(actualIsNull(), std::vector<int>{});  // still in "commit"
    ASSERT_EQ(dbgTrackModifyState(30, D3, "test"), 0);
    EXPECT_EQ(actualIsNull(), std::vector<int>{30});
    ASSERT_EQ(dbgTrackModifyState(30, D3, "complete"), 0);
    // Track 31 is now as far along as 30, but its actual is "L1", so the selection of null actuals
    // still leaves it out.
    ASSERT_EQ(dbgTrackModifyState(31, D3, "complete"), 0);
    EXPECT_EQ(actualIsNull(), std::vector<int>{30});
    EXPECT_EQ(byLevel("L1"), std::vector<int>{31});
}

// Candidates are tracks of release 20 in "test" or "complete" without an actual, here 30 to 33,
// with lastUpdate D1 to D4 in that order. The two reads split them around a date and skip a track
// exactly at it: for D2, 30 is before, 32 and 33 are after, and 31 is in neither.
TEST_F(RecTest, TracksCommittedWithoutALevelSplitStrictlyAtTheDate) {
    addRelease(20, "r1");
    addRelease(21, "r2");
    addTrack(30, 20, 40, "test", D1);
    addTrack(31, 20, 41, "complete", D2);  // exactly at the bound: in neither
    addTrack(32, 20, 42, "complete", D3);
    addTrack(33, 20, 43, "test", D4);
    addTrack(34, 20, 44, "commit", D1);          // not yet past commit
    addTrack(35, 20, 45, "complete", D1, "L1");  // committed in a level
    addTrack(36, 20, 46, "integrate", D4);
    addTrack(37, 21, 47, "complete", D1);  // another release
    auto before = [](const char *date) {
        return trackIds([date](int mode, void *t) {
            return dbgTrackGetByReleaseCommittedNoLevel(mode, static_cast<TrackRecord *>(t), 20, date);
        });
    };
    // Despite the similar name, the Hold read takes the other side of the date: tracks updated
    // strictly later.
    auto after = [](const char *date) {
        return trackIds([date](int mode, void *t) {
            return dbgTrackGetByReleaseCommittedNoLevelHold(mode, static_cast<TrackRecord *>(t), 20, date);
        });
    };
    auto sorted = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(before(D2)), std::vector<int>{30});
    EXPECT_EQ(sorted(after(D2)), (std::vector<int>{32, 33}));
    EXPECT_EQ(sorted(before(D1)), std::vector<int>{});
    EXPECT_EQ(sorted(after(D1)), (std::vector<int>{31, 32, 33}));
    // Track 33 carries D4 itself, so it is missing here and in the next selection too.
    EXPECT_EQ(sorted(before(D4)), (std::vector<int>{30, 31, 32}));
    EXPECT_EQ(sorted(after(D4)), std::vector<int>{});
    // Dates compare as texts: a later day with a smaller hour is still later.
    EXPECT_EQ(sorted(before("124/01/01 23:59:59")), (std::vector<int>{30, 31, 32}));
    // Without a date there is no bound to fall on, so track 31 appears together with both sides.
    EXPECT_EQ(sorted(trackIds([](int mode, void *t) {
                  return dbgTrackGetByReleaseActualIsNull(mode, static_cast<TrackRecord *>(t), 20);
              })),
              (std::vector<int>{30, 31, 32, 33}));
    EXPECT_EQ(sorted(trackIds(
                  [](int mode, void *t) { return dbgTrackGetByRelease(mode, static_cast<TrackRecord *>(t), 21); })),
              std::vector<int>{37});
}

TEST_F(RecTest, ASecondTrackOfTheSamePairIsRefusedByTheKey) {
    addRelease(20, "r1");
    addTrack(30, 20, 40);
    // Track 30 is committed first, so a rollback after the refused insert could not remove it and
    // the final count of 1 still means something.
    ASSERT_EQ(dbCommit(), 0);
    TrackRecord t{};
    // Id 31 is free, so the pair of release 20 and defect 40 is all that can collide.
    t.id = 31;
    t.releaseId = 20;
    t.defectId = 40;
    // The refused insert answers 1 and counts one restart, and the database's code remains
    // readable in dbca afterwards.
    EXPECT_EQ(dbgTrackAdd(&t), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TRACKS WHERE DEFECTID=40"), 1);
}

// The id check counts tracks with an id strictly above the one given: with 30 and 35 stored, 35
// gives 0, 34 gives 1 and 29 gives 2. After 35 is deleted, 29 gives 1.
TEST_F(RecTest, TheIdCheckAndTheDeleteOfTracks) {
    addRelease(20, "r1");
    addTrack(30, 20, 40);
    addTrack(35, 20, 41);
    EXPECT_EQ(dbgTrackCountInvalidId(35), 0);
    EXPECT_EQ(dbgTrackCountInvalidId(34), 1);
    EXPECT_EQ(dbgTrackCountInvalidId(29), 2);
    ASSERT_EQ(dbgTrackDelete(35), 0);
    EXPECT_EQ(dbgTrackExists(41, 20), 0);
    EXPECT_EQ(dbgTrackCountInvalidId(29), 1);
}

// Uses the monotonic clock, so a change of the system time during the wait cannot distort the
// measured difference.
static double seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The locking reads of a track and of a level wait for a second process's
// transaction that holds the row, and then read the committed row.  The
// waiter reads in read mode, as a view does: there only the locking read
// itself takes the write lock, so a plain read in its place would not wait
// and would see the old row.
TEST_F(RecTest, TheLockingReadsWaitForTheHoldersCommit) {
    addRelease(20, "r1");
    addTrack(30, 20, 40);
    addLevel(50, "L1", 20);
    // The holder works in its own session and can see these rows only once they are committed.
    ASSERT_EQ(dbCommit(), 0);
    // One kind of row to contend for. hold runs in the child and read in the parent, and both
    // return 0 on success. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Lock {
        const char *name;
        int (*hold)();             // the holder's locking read and change
        int (*read)(char *state);  // the waiter's locking read
    };
    const Lock locks[] = {
        {"track",
         [] {
             TrackRecord t{};
             if (dbgTrackGetLock(&t, 40, 20) != 0) return 1;
             return dbgTrackModifyState(t.id, D2, "fix");
         },
         [](char *state) {
             TrackRecord t{};
             int rc = dbgTrackGetLock(&t, 40, 20);
             strcpy(state, t.state);
             return rc;
         }},
        {"level",
         [] {
             LevelRecord l{};
             if (dbgLevelGetLock(&l, "L1", 20) != 0) return 1;
             return dbgLevelSetState(l.id, D2, "integrate");
         },
         [](char *state) {
             LevelRecord l{};
             int rc = dbgLevelGetLock(&l, "L1", 20);
             strcpy(state, l.state);
             return rc;
         }},
    };
    for (const Lock &lock : locks) {
        SCOPED_TRACE(lock.name);
        // The pipe fixes the order: the holder writes one byte after it has locked and changed the
        // row, and the parent starts its read after receiving it. Otherwise the parent might get
        // the lock first and see the old state.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        dbExit();  // a session never crosses a fork
        // Empties the stdio buffers so the child does not inherit pending output that could appear
        // twice.
        fflush(nullptr);
        pid_t holder = fork();
        // The child leaves through _exit at every step, so it runs none of the parent's test
        // teardown or exit handlers. Codes 90 to 92 tell which step failed.
        if (holder == 0) {
            if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0) _exit(90);
            if (lock.hold() != 0) _exit(91);
            if (write(ready[1], "x", 1) != 1) _exit(92);
            // Keeps the change uncommitted for 0.4 seconds. The parent asks for a wait of at least
            // 0.25, which leaves 0.15 seconds for opening its session before the clock starts.
            usleep(400000);
            // The result of the commit becomes the exit status, so the parent's check for 0 covers
            // the commit as well.
            _exit(dbCommit());
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        ASSERT_EQ(dbInitAt(family.home.c_str(), family.name.c_str()), 0);
        // The former mode is kept and put back straight after the read, so read mode covers the
        // locking read alone.
        int mode = dbTransactionMode(DB_TX_READ);
        double start = seconds();
        char state[16] = "";
        EXPECT_EQ(lock.read(state), 0);
        dbTransactionMode(mode);
        EXPECT_GE(seconds() - start, 0.25);
        // "approve" is where the track started and "working" where the level did; both checks run
        // for both rows, though only one can matter for each.
        EXPECT_STRNE(state, "approve");  // the holder's change, committed
        EXPECT_STRNE(state, "working");
        // Ends the waiter's transaction, so its lock is not carried into the next round.
        ASSERT_EQ(dbRollback(), 0);
        int status = 0;
        waitpid(holder, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        close(ready[0]);
        close(ready[1]);
    }
    // Waiting for the holder must not count as a restart: the reads got their rows by blocking,
    // not by a failed and repeated transaction.
    EXPECT_EQ(restarts(), 0);
}

// The fix and test transactions: creation of fix records in approve and in
// fix with their owners, every refusal of the four fix transactions, the
// move of the track when its last open record is completed or deleted (by
// the release's process), the answers and reassignments of test records
// with the completion of the track, and what a completed track does to its
// defect.
#include <functional>
#include <string>
#include <vector>

#include "trackfixture.h"

namespace {

// Prepares releases that differ only in which subprocesses they have, so a test picks a behaviour
// by picking a release. Most tracks and records are then written directly in the state that a test
// needs, and only the call under test goes through a transaction.
class FixTests : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        // These rows must come before the releases that use the processes. The level subprocess is
        // in fl alone, approval in af alone, and test in ft and t.
        sql("INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('fl', 'track'), ('fl', 'fix'), ('fl', 'level'),"
            " ('ft', 'track'), ('ft', 'fix'), ('ft', 'test'), ('f', 'track'), ('f', 'fix'),"
            " ('af', 'track'), ('af', 'approval'), ('af', 'fix'), ('t', 'track'), ('t', 'test')");
        makeRelease("rFl", "fl");
        makeRelease("rFt", "ft", nullptr, "e1", "tina");
        makeRelease("rF", "f");
        makeRelease("rAf", "af", "alice");
        makeRelease("rT", "t", nullptr, "e1", "tina");
        other = makeComp("other", "root", "alice");
        notices();
    }

  public:  // the table of refusals calls them through a pointer
    // Puts a track row of the item in the release in state; returns its id.
    int put(int id, const char *release, int item, const char *state) {
        // The state is stored as given, so a track can start in integrate without passing through
        // the earlier states. Item 5001 is d1 and 5003 is d3; user 1003 is carl, who is thus the
        // owner of each track made here.
        sql("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES (" +
            std::to_string(id) + ", " + std::to_string(rel(release).id) + ", " + std::to_string(item) +
            ", 1003, '" + state + "', '126/01/01 00:00:00', '126/01/01 00:00:00')");
        return id;
    }
    // By default the record belongs to the same user as the tracks from put(). A test that must
    // tell the two owners apart passes another user.
    void putFix(int track, int comp, const char *state, int owner = 1003) {
        sql("INSERT INTO FIX (TRACKID, USERID, COMPID, STATE) VALUES (" + std::to_string(track) + ", " +
            std::to_string(owner) + ", " + std::to_string(comp) + ", '" + state + "')");
    }
    int fixCreate(const char *release, const char *item, const char *comp, const char *owner = nullptr) {
        // Cleared before each call, so that a kind left over from an earlier one cannot satisfy a
        // later check.
        kind[0] = '\0';
        // The helpers take the release first, but the transactions take the item first; the two
        // are swapped here.
        return run([&](char *m) { return txFixCreate(item, release, comp, owner, kind, m); });
    }
    int fixState(const char *release, const char *item, const char *comp, const char *word) {
        kind[0] = '\0';
        return run([&](char *m) { return txFixChangeState(item, release, comp, word, kind, m); });
    }
    int fixDelete(const char *release, const char *item, const char *comp) {
        kind[0] = '\0';
        return run([&](char *m) { return txFixDelete(item, release, comp, kind, m); });
    }
    int fixAssign(const char *release, const char *item, const char *comp, const char *owner) {
        kind[0] = '\0';
        return run([&](char *m) { return txFixAssign(item, release, comp, owner, kind, m); });
    }
    // "state:owner" of the fix record ("" when there is none).
    std::string fix(int track, int comp) {
        // Both ways out end the read with a commit, so no open transaction is carried into the
        // next call of the test.
        FixRecord f{};
        if (dbgFixGet(&f, track, comp) != 0) {
            EXPECT_EQ(dbCommit(), 0);
            return "";
        }
        EXPECT_EQ(dbCommit(), 0);
        return std::string(f.state) + ":" + std::to_string(f.userId);
    }
    std::string state(int id) {
        TrackRecord t{};
        dbgTrackGetById(&t, id);
        EXPECT_EQ(dbCommit(), 0);
        return t.state;
    }
    // The id of the second component, known only after the set-up. It lets a track have two fix
    // records, as a record is identified by track and component.
    int other = 0;
};

// Follows the same call in two states of one track: in approve the new record is notReady, in fix
// it is ready at once. The owner is the component's when none is named, otherwise the one named.
TEST_F(FixTests, CreationTakesItsStateFromTheTrackAndItsOwnerFromTheComponent) {
    actAs("carl");  // owner of the items
    ASSERT_EQ(create("rAf", "d1"), 0) << msg;
    int id = track("d1", "rAf").id;
    ASSERT_EQ(state(id), "approve");
    notices();
    EXPECT_EQ(fixCreate("rAf", "d1", "lib"), 0) << msg;
    EXPECT_STREQ(kind, "defect");
    EXPECT_EQ(fix(id, lib), "notReady:" + std::to_string(bob)) << "the component's owner owns it";
    // The owner is told by name in the first notice, and the second goes to those who subscribed
    // to FixCreate on the component.
    auto n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].users, std::vector<int>{bob});
    EXPECT_EQ(n[0].text, text(512, "lib", "rAf", "defect", "d1", "carl", "d", "", "the d1!abstract"));
    EXPECT_EQ(n[1].subscribers, std::vector<std::string>{std::to_string(lib) + " FixCreate"});
    EXPECT_EQ(n[1].text, text(511, "lib", "rAf", "defect", "d1", "carl", "d", "", "the d1!abstract"));
    EXPECT_EQ(auditLines().back(), "FixCreate,SUCCESS,d1,rAf,lib");
    // The last approval lets the track reach fix: the record becomes ready
    // and its owner is told.
    actAs("alice");
    // Alice is the only approver of this release, so her single answer ends approve.
    EXPECT_EQ(run([](char *m) { return txApprovalChangeState("rAf", "d1", "alice", "accept", m); }), 0) << msg;
    EXPECT_EQ(state(id), "fix");
    EXPECT_EQ(fix(id, lib), "ready:" + std::to_string(bob));
    // The move sends several notices, so the wanted one is looked up by its text and not by
    // position. It counts only if it went to bob and nobody else.
    bool told = false;
    for (const Notice &x : notices()) {
        if (x.text == text(508, "lib", "rAf", "defect", "d1", "ready", "d", "", "the d1!abstract")) {
            told = x.users == std::vector<int>{bob};
        }
    }
    EXPECT_TRUE(told);
    // In fix a new record is ready at once, owned by the owner named.
    actAs("carl");
    EXPECT_EQ(fixCreate("rAf", "d1", "other", "dave"), 0) << msg;
    EXPECT_EQ(fix(id, other), "ready:" + std::to_string(dave));
}

// Track 7000 is in fix with a ready record of lib, 7001 is in integrate with a complete one, and
// 7002 belongs to a release without fix. Each row of the table fails for one reason against these
// rows, and the state at the end must equal the state put in.
TEST_F(FixTests, EveryRefusalOfTheFixTransactionsChangesNothing) {
    int t = put(7000, "rF", 5001, "fix");
    put(7001, "rF", 5003, "integrate");
    put(7002, "rTrk", 5001, "fix");
    putFix(t, lib, "ready");
    putFix(7001, lib, "complete");
    const std::string d1[] = {"lib", "rF", "defect", "d1"};
    // The call receives the fixture as an argument, because the table's functions capture nothing
    // and reach the helpers through that pointer.
    const struct {
        const char *who;
        std::function<int(FixTests *)> call;
        int rc;
        std::string text;
    } cases[] = {
        {"carl", [](FixTests *f) { return f->fixCreate("rTrk", "d1", "lib"); }, 1500,
         text(1500, "defect", "d1", "rTrk", "track")},
        {"carl", [](FixTests *f) { return f->fixCreate("rF", "d1", "lib"); }, 509, text(509, "lib", "rF", "defect", "d1")},
        {"carl", [](FixTests *f) { return f->fixCreate("rF", "d1", "nosuch"); }, 53, text(53, "nosuch")},
        {"dave", [](FixTests *f) { return f->fixCreate("rF", "d1", "other"); }, 504,
         text(504, "other", "rF", "defect", "d1")},
        {"carl", [](FixTests *f) { return f->fixCreate("rF", "d3", "other"); }, 510,
         text(510, "other", "rF", "defect", "d3", "integrate")},
        {"carl", [](FixTests *f) { return f->fixCreate("rF", "d1", "other", "nobody"); }, 154, text(154, "nobody")},
        {"carl", [](FixTests *f) { return f->fixState("rF", "d1", "other", "complete"); }, 506,
         text(506, "other", "rF", "defect", "d1")},
        {"dave", [](FixTests *f) { return f->fixState("rF", "d1", "lib", "done"); }, 1278, text(1278, "done")},
        {"carl", [](FixTests *f) { return f->fixState("rF", "d3", "lib", "complete"); }, 505,
         text(505, "lib", "rF", "defect", "d3", "complete", "complete")},
        {"carl", [](FixTests *f) { return f->fixState("rF", "d3", "lib", "active"); }, 507,
         text(507, "lib", "rF", "defect", "d3")},
        {"dave", [](FixTests *f) { return f->fixState("rF", "d1", "lib", "complete"); }, 503,
         text(503, "lib", "rF", "defect", "d1")},
        {"dave", [](FixTests *f) { return f->fixDelete("rF", "d1", "lib"); }, 869, text(869, "lib", "rF", "defect", "d1")},
        {"carl", [](FixTests *f) { return f->fixDelete("rF", "d3", "lib"); }, 513,
         text(513, "lib", "rF", "defect", "d3", "integrate")},
        {"carl", [](FixTests *f) { return f->fixDelete("rF", "d1", "other"); }, 506,
         text(506, "other", "rF", "defect", "d1")},
        {"carl", [](FixTests *f) { return f->fixAssign("rF", "d3", "lib", "alice"); }, 515,
         text(515, "lib", "rF", "defect", "d3")},
        {"carl", [](FixTests *f) { return f->fixAssign("rF", "d1", "lib", "carl"); }, 516,
         text(516, "lib", "rF", "defect", "d1", "carl")},
        {"dave", [](FixTests *f) { return f->fixAssign("rF", "d1", "lib", "alice"); }, 503,
         text(503, "lib", "rF", "defect", "d1")},
    };
    // Some rows also show the order of checks. Dave has no right to change lib's record, yet the
    // word "done" gets him 1278 and not 503, so the word is judged before the authority. On d3,
    // asking for complete gives 505 because the record has that state, while active gives 507
    // because the track has left fix.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.rc) + " as " + c.who);
        actAs(c.who);
        EXPECT_EQ(c.call(this), c.rc) << msg;
        EXPECT_EQ(msg, c.text);
    }
    // A record of a release without the fix subprocess cannot be activated;
    // one of a track with changes cannot be deleted.
    putFix(7002, lib, "ready");
    actAs("carl");
    EXPECT_EQ(fixState("rTrk", "d1", "lib", "active"), 1501);
    EXPECT_EQ(msg, text(1501, "defect", "d1", "rTrk", "track"));
    // Carl could delete this ready record otherwise; the change row on track 7000 is the only new
    // obstacle.
    sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES (1, 7000, 1, 1, 0, 'delta')");
    EXPECT_EQ(fixDelete("rF", "d1", "lib"), 1249);
    EXPECT_EQ(msg, text(1249, "lib", "rF", "defect", "d1"));
    // Neither the owners nor the states have moved, and no refused call has told anybody.
    EXPECT_EQ(fix(t, lib), "ready:1003");
    EXPECT_EQ(fix(7001, lib), "complete:1003");
    EXPECT_EQ(state(t), "fix");
    EXPECT_TRUE(notices().empty());
}

// What follows fix depends on the release: with the level subprocess the track goes to integrate,
// without it but with test to test, and with neither straight to complete.
TEST_F(FixTests, CompletingTheLastOpenRecordMovesTheTrackByTheProcess) {
    const struct {
        const char *release;
        const char *after;
    } cases[] = {{"rFl", "integrate"}, {"rFt", "test"}, {"rF", "complete"}};
    // Each pass takes a new track id, so the tracks of earlier passes can stay in the table.
    int id = 7100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.release);
        put(id, c.release, 5001, "fix");
        putFix(id, lib, "active");
        // This record belongs to alice. Carl completes it all the same, as the owner of the track.
        putFix(id, other, "ready", 1000);
        actAs("carl");  // the owner of the track
        EXPECT_EQ(fixState(c.release, "d1", "other", "complete"), 0) << msg;
        EXPECT_EQ(state(id), "fix") << "one record is still open";
        // Complete is not final while the track is still in fix. The record has to be completed a
        // second time, or the track could not leave fix below.
        EXPECT_EQ(fixState(c.release, "d1", "other", "active"), 0) << msg;
        EXPECT_EQ(fix(id, other), "active:1000") << "a complete record can be taken up again";
        EXPECT_EQ(fixState(c.release, "d1", "other", "complete"), 0) << msg;
        EXPECT_EQ(fixState(c.release, "d1", "lib", "complete"), 0) << msg;
        EXPECT_EQ(state(id), c.after);
        // The list holds everything sent during this pass, so the message for the last record is
        // searched for and may stand anywhere.
        auto n = notices();
        ASSERT_FALSE(n.empty());
        bool told = false;
        for (const Notice &x : n) {
            told |= x.text == text(508, "lib", c.release, "defect", "d1", "complete", "d", "", "the d1!abstract");
        }
        EXPECT_TRUE(told);
        id++;
    }
    // The release in this line is rF because the last pass of the loop was the last to write one.
    EXPECT_EQ(auditLines().back(), "FixComplete,SUCCESS,d1,rF,lib");
}

// Track 7200 has one complete and one ready record. The ready one is first handed to alice and
// then deleted, which leaves nothing open.
TEST_F(FixTests, DeletingTheLastOpenRecordIntegratesAndAssignKeepsTheState) {
    put(7200, "rF", 5001, "fix");
    putFix(7200, lib, "complete");
    putFix(7200, other, "ready");
    actAs("carl");
    // The state stays ready, and the new owner is the only one who is told.
    EXPECT_EQ(fixAssign("rF", "d1", "other", "alice"), 0) << msg;
    EXPECT_EQ(fix(7200, other), "ready:" + std::to_string(alice));
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{alice});
    EXPECT_EQ(n[0].text, text(517, "other", "rF", "defect", "d1", "alice", "carl", "d", "", "the d1!abstract"));
    EXPECT_EQ(fixDelete("rF", "d1", "other"), 0) << msg;
    EXPECT_EQ(fix(7200, other), "");
    // Completing the last record in this same release leads to complete, as the test before shows;
    // deleting it leads to integrate.
    EXPECT_EQ(state(7200), "integrate") << "even without the level subprocess";
    // A track whose only record is deleted stays in fix.
    put(7201, "rF", 5003, "fix");
    putFix(7201, lib, "ready");
    // No complete record is left to show that any work was done, so the track waits. Approvals
    // behave differently: there, deleting the last record moves the track on.
    EXPECT_EQ(fixDelete("rF", "d3", "lib"), 0) << msg;
    EXPECT_EQ(state(7201), "fix");
}

// Adds test records to the prepared releases. Its calls are tied to release rT, whose process has
// only track and test.
class TestTests : public FixTests {
  protected:
    void putTest(int track, const char *env, int user, const char *state) {
        sql("INSERT INTO TESTS (TRACKID, ENVNAME, USERID, STATE) VALUES (" + std::to_string(track) + ", '" + env +
            "', " + std::to_string(user) + ", '" + state + "')");
    }
    // Unlike the helper of the same name for approvals, this one does not set the acting user; the
    // test calls actAs first. The tester names the record and may differ from the actor.
    int answer(const char *item, const char *tester, const char *env, const char *word) {
        kind[0] = '\0';
        return run([&](char *m) { return txTestChangeState(item, tester, "rT", env, word, kind, m); });
    }
    int give(const char *item, const char *tester, const char *to, const char *env) {
        kind[0] = '\0';
        return run([&](char *m) { return txTestAssign(item, tester, to, "rT", env, kind, m); });
    }
    // Gives each record as "environment:user id:state" with a blank after it, so the whole table
    // fits in one comparison. The list owns its records, which is why it is freed together with
    // them through free.
    std::string tests(int track) {
        std::string out;
        List *rows = listNew();
        testGetList(track, rows);
        listRewind(rows);
        while (!listEnd(rows)) {
            auto *t = static_cast<TestRecord *>(listGet(rows));
            out += std::string(t->envName) + ":" + std::to_string(t->userId) + ":" + t->state + " ";
        }
        listFree(rows, free);
        EXPECT_EQ(dbCommit(), 0);
        return out;
    }
};

// Any of the three words counts as an answer, so even a reject as the last one completes the
// track, whereas a reject of an approval holds it. An answer once given cannot be replaced.
TEST_F(TestTests, TheLastAnswerCompletesTheTrackAndAnswersStay) {
    for (const char *last : {"accept", "reject", "abstain"}) {
        SCOPED_TRACE(last);
        // The same track id is used in every pass, so the old rows have to go first.
        sql("DELETE FROM TRACKS");
        sql("DELETE FROM TESTS");
        put(7300, "rT", 5003, "test");
        putTest(7300, "e1", tina, "ready");
        putTest(7300, "e2", alice, "ready");
        actAs("tina");
        EXPECT_EQ(answer("d3", "tina", "e1", "accept"), 0) << msg;
        EXPECT_STREQ(kind, "defect");
        EXPECT_EQ(state(7300), "test");
        // The track is still in test at this point, so the refusal comes from the record's being
        // answered and not from the track's state.
        EXPECT_EQ(answer("d3", "tina", "e1", "reject"), 134) << "a result cannot be changed";
        EXPECT_EQ(msg, text(134, "rT", "defect", "d3", "e1", "tina"));
        actAs("alice");
        EXPECT_EQ(answer("d3", "alice", "e2", last), 0) << msg;
        EXPECT_EQ(state(7300), "complete");
        EXPECT_EQ(tests(7300), "e1:1002:accept e2:1000:" + std::string(last) + " ");
    }
    // The notices were not emptied inside the loop, so the first one is tina's accept of the first
    // pass.
    auto n = notices();
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].text, text(211, "accept", "tina", "rT", "none.", "e1", "defect", "d", "d3", "the d3!abstract"));
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " TestAccept"});
}

// Environment e3 has two records, alice's accepted one and tina's ready one. They allow both the
// refusal to reassign an answered record and the refusal to give a tester a second record for one
// environment.
TEST_F(TestTests, RefusalsAndReassignment) {
    put(7400, "rT", 5003, "test");
    putTest(7400, "e1", tina, "ready");
    putTest(7400, "e2", tina, "notReady");
    putTest(7400, "e3", alice, "accept");
    putTest(7400, "e3", tina, "ready");
    actAs("dave");
    EXPECT_EQ(answer("d3", "tina", "e1", "accept"), 1176);
    EXPECT_EQ(msg, text(1175, "TestAccept") + text(1176, "defect", "d3", "rT", "e1"));
    EXPECT_EQ(give("d3", "tina", "bob", "e1"), 1177);
    EXPECT_EQ(msg, text(1175, "TestAssign") + text(1177, "defect", "d3", "rT", "e1"));
    // Dave has no authority here either, but the missing record of bob is what he is told: the
    // record is looked up before the authority is checked.
    EXPECT_EQ(answer("d3", "bob", "e1", "accept"), 132);
    EXPECT_EQ(msg, text(132, "rT", "defect", "d3", "e1", "bob"));
    actAs("tina");
    EXPECT_EQ(answer("d3", "tina", "e1", "maybe"), 214) << "no such answer is ever stored";
    // Alice's record is already answered, but tina gets the authority refusal; only the superuser
    // below gets as far as 131.
    EXPECT_EQ(give("d3", "alice", "bob", "e3"), 1177) << "only the record's tester or an authority";
    actAs("fam");  // a superuser
    EXPECT_EQ(give("d3", "alice", "bob", "e3"), 131);
    EXPECT_EQ(msg, text(131, "rT", "defect", "d3", "e3"));
    EXPECT_EQ(give("d3", "tina", "alice", "e3"), 500);
    EXPECT_EQ(msg, text(500, "alice", "rT", "defect", "d3", "e3"));
    // User 1001 is bob. He is marked as deleted only now, so that the earlier attempts to give him
    // a record are refused for their own reasons.
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE ID=1001");
    EXPECT_EQ(give("d3", "tina", "bob", "e2"), 151);
    EXPECT_EQ(tests(7400), "e1:1002:ready e2:1002:notReady e3:1000:accept e3:1002:ready ");
    EXPECT_TRUE(notices().empty());
    // A notReady record keeps its state with its new tester, who is told.
    actAs("tina");
    // Tina may hand on her own record. The state is kept here, while a reassigned approval record
    // starts again at ready.
    EXPECT_EQ(give("d3", "tina", "alice", "e2"), 0) << msg;
    EXPECT_EQ(tests(7400), "e1:1002:ready e2:1000:notReady e3:1000:accept e3:1002:ready ");
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{alice});
    EXPECT_EQ(n[0].text, text(209, "tina", "alice", "rT", "none.", "e2", "defect", "d", "d3", "the d3!abstract"));
    EXPECT_EQ(auditLines().back(), "TestAssign,SUCCESS,d3,e2,alice");
}

// A completed track offers its item to the automatic verification: with
// the component's verification on the defect moves into verify, without it
// the defect is closed.
TEST_F(TestTests, CompletingATrackMovesItsDefectIntoVerifyOrClosed) {
    const struct {
        const char *verify;
        const char *after;
    } cases[] = {{"yes", "verify"}, {"no", "closed"}};
    for (const auto &c : cases) {
        // Everything the first pass left is undone here: the track, its test record, the
        // verification records and the state of the defect, which the first pass moved to verify.
        SCOPED_TRACE(c.verify);
        sql("DELETE FROM TRACKS");
        sql("DELETE FROM TESTS");
        sql("DELETE FROM VERIFY");
        sql("UPDATE DEFECTS SET STATE='working' WHERE ID=5003");
        sql(std::string("UPDATE COMPONENTS SET DEFECTVERIFY='") + c.verify + "' WHERE ID=" + std::to_string(lib));
        // With a single test record one accept completes the track, and the defect must follow
        // within the same call.
        put(7500, "rT", 5003, "test");
        putTest(7500, "e1", tina, "ready");
        actAs("tina");
        EXPECT_EQ(answer("d3", "tina", "e1", "accept"), 0) << msg;
        EXPECT_EQ(state(7500), "complete");
        DefectRecord d{};
        dbgDefectGetById(&d, 5003);
        EXPECT_EQ(dbCommit(), 0);
        EXPECT_STREQ(d.state, c.after);
    }
}

}  // namespace

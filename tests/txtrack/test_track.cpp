// Track creation, assignment and modification: the records a new track
// gets by its release's process (approval records "ready" per approver,
// test records "notReady" per environment, or the move to fix at once with
// the fix records made ready), the refusals in their order with the kind
// word returned all the same, the target rules, the notices, and two
// workers racing for the same track.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exits.h"
#include "session.h"
#include "trackfixture.h"

namespace {

using Tracks = TrackTest;

TEST_F(Tracks, CreationRefusalsComeInTheirOrderAndChangeNothing) {
    // This track makes the d3 row fail with 140, and it is the one track that the count in the
    // loop expects to find after every refusal.
    sql("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE) VALUES (9000, " +
        std::to_string(rel("rTrk").id) + ", 5003, 1003, 'fix')");
    const struct {
        const char *actor, *release, *item, *target, *owner;
        int rc;
        std::string text;
        // The kind word expected even though the call fails: empty while the item has not been
        // found, as in the first three rows, and "defect" or "feature" once it has.
        const char *kind;
    } cases[] = {
        {"fam", "nosuch", "d1", nullptr, nullptr, 475, text(475, "nosuch"), ""},
        // Tracking is tested before the item is read.
        {"fam", "rNone", "nosuch", nullptr, nullptr, 420, text(420, "rNone"), ""},
        {"fam", "rApp", "nosuch", nullptr, nullptr, 1560, text(1560, "nosuch"), ""},
        {"fam", "rApp", "d1", nullptr, "nosuch", 154, text(154, "nosuch"), "defect"},
        {"fam", "rApp", "d1", "0123456789012345678901234567890123", nullptr, 1153, text(1153, 34, 31), "defect"},
        {"dave", "rApp", "f1", nullptr, nullptr, 288,
         text(287, "TrackCreate") + text(288, "rApp", "feature", "f1"), "feature"},
        {"fam", "rTrk", "d3", nullptr, nullptr, 140, text(140, "rTrk", "defect", "d3"), "defect"},
        {"fam", "rApp", "d2", nullptr, nullptr, 138, text(138, "rApp", "defect", "d2", "defect", "d2"), "defect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.release) + " " + c.item);
        actAs(c.actor);
        EXPECT_EQ(create(c.release, c.item, c.target, c.owner), c.rc) << msg;
        EXPECT_EQ(msg, c.text);
        EXPECT_STREQ(kind, c.kind);
        EXPECT_EQ(rows("TRACKS"), 1);
    }
    // Counts cannot be negative, so a sum of zero means that each of the three tables is empty.
    EXPECT_EQ(rows("APPROVALS") + rows("TESTS") + rows("FIX"), 0);
    EXPECT_TRUE(notices().empty());
}

// Covers the path with approval on: the track stops in "approve", gets one approval record for
// each of alice and bob, and its test record for e1 waits as "notReady".
TEST_F(Tracks, ANewTrackWaitsForItsApproversWithItsTestsNotReady) {
    recordExit("TrackCreate", USER_EXIT_CHECKED);
    actAs("carl");  // the item's owner
    ASSERT_EQ(create("rApp", "d1"), 0) << msg;
    EXPECT_STREQ(kind, "defect");
    TrackRecord t = track("d1", "rApp");
    EXPECT_STREQ(t.state, "approve");
    EXPECT_EQ(t.userId, carl) << "the acting user owns a track created without an owner";
    EXPECT_STREQ(t.target, "");
    EXPECT_EQ(approval(t.id, alice), "ready");
    EXPECT_EQ(approval(t.id, bob), "ready");
    EXPECT_EQ(rows("APPROVALS"), 2);
    EXPECT_EQ(rows("TESTS WHERE ENVNAME='e1' AND USERID=1002 AND STATE='notReady' AND TRACKID=" +
                   std::to_string(t.id)),
              1);
    // A target and an owner that were not given reach the exit as empty strings, not as missing
    // arguments, so the later arguments keep their positions.
    EXPECT_EQ(exitArgs("TrackCreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"rApp", "d1", "", "", "defect", "carl", "0"}));
    auto n = notices();
    // The order matters to the checks below: the approvers' notice comes first, the create notice
    // second.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].users, (std::vector<int>{alice, bob}));
    EXPECT_TRUE(n[0].removed.empty()) << "the approvers' notice keeps the acting user";
    EXPECT_EQ(n[0].text, text(170, "rApp", "defect", "d1"));
    EXPECT_EQ(n[1].users, std::vector<int>{carl});
    EXPECT_EQ(n[1].subscribers, std::vector<std::string>{std::to_string(lib) + " TrackCreate"});
    EXPECT_EQ(n[1].text, text(180, "rApp", "defect", "d1", "carl"));
    EXPECT_EQ(auditLines().back(), "TrackCreate,SUCCESS,d1,rApp");

    // A second create of the same track.
    EXPECT_EQ(create("rApp", "d1"), 140);
    // The refused second create must not add to the first one's records: still one track and two
    // approvals, not four.
    EXPECT_EQ(rows("TRACKS"), 1);
    EXPECT_EQ(rows("APPROVALS"), 2);
}

TEST_F(Tracks, WithoutApproversATrackGoesToFixAtOnce) {
    // rTrk has no approval subprocess; rAp has one but its list is emptied.
    sql("DELETE FROM APPROVERS WHERE RELEASEID=" + std::to_string(rel("rAp").id));
    for (const char *release : {"rTrk", "rAp"}) {
        SCOPED_TRACE(release);
        ASSERT_EQ(create(release, "f1", "L1", "alice"), 0) << msg;
        EXPECT_STREQ(kind, "feature");
        TrackRecord t = track("f1", release);
        EXPECT_STREQ(t.state, "fix");
        EXPECT_EQ(t.userId, alice);
        EXPECT_STREQ(t.target, "L1");
        EXPECT_EQ(rows("APPROVALS WHERE TRACKID=" + std::to_string(t.id)), 0);
        auto n = notices();
        ASSERT_EQ(n.size(), 2u);
        // The fix notice names fam, who acted, while the create notice after it goes to alice, the
        // owner passed to create.
        EXPECT_EQ(n[0].text, text(184, release, "feature", "f1", "fam"));
        EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " TrackFix"});
        EXPECT_EQ(n[1].users, std::vector<int>{alice});
    }
    // The test subprocess with no environment gives no test record.
    sql("UPDATE RELEASES SET TEST='yes' WHERE NAME='rTrk'");
    ASSERT_EQ(create("rTrk", "d1"), 0) << msg;
    // The count covers the whole table, so it also shows that the two tracks made in the loop got
    // no test records.
    EXPECT_EQ(rows("TESTS"), 0);
}

TEST_F(Tracks, TheMoveToFixMakesTheNotReadyFixRecordsReady) {
    // A fix record made before the track exists stands in for the accept
    // that makes them with the track.
    int id = 7777;
    // The fix records need the track's id before the track exists. Setting the last serial to 7776
    // makes the next id drawn 7777, and the check after the create confirms that the track got it.
    sql("UPDATE SEQUENCE SET LASTSERIAL=" + std::to_string(id - 1) + " WHERE NAME='general'");
    // Two components give two fix records for one track; the expected notices name them lib and
    // root.
    for (int comp : {lib, 2}) {
        FixRecord f{};
        f.trackId = id;
        f.userId = bob;
        f.compId = comp;
        snprintf(f.state, sizeof f.state, "notReady");
        ASSERT_EQ(dbgFixAdd(&f), 0);
    }
    // Once committed, the fix records no longer depend on how the transaction of the create ends.
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(create("rTrk", "d1"), 0) << msg;
    ASSERT_EQ(track("d1", "rTrk").id, id);
    EXPECT_EQ(rows("FIX WHERE STATE='ready'"), 2);
    auto n = notices();
    ASSERT_EQ(n.size(), 4u) << "one notice per fix record, the fix notice, the create notice";
    EXPECT_EQ(n[0].users, std::vector<int>{bob});
    // The test does not rely on the order of the two fix record notices, so their texts are sorted
    // before the comparison. The fix notice must still follow both, at index 2.
    std::vector<std::string> fixTexts = {n[0].text, n[1].text};
    std::sort(fixTexts.begin(), fixTexts.end());
    EXPECT_EQ(fixTexts, (std::vector<std::string>{
                            text(508, "lib", "rTrk", "defect", "d1", "ready", "d", "", "the d1!abstract"),
                            text(508, "root", "rTrk", "defect", "d1", "ready", "d", "", "the d1!abstract")}));
    EXPECT_EQ(n[2].text, text(184, "rTrk", "defect", "d1", "fam"));
}

// Four processes create the same track at once. Each reports its result through its exit status,
// and the parent counts one winner and three refusals, then checks that the tables hold the
// records of a single create.
TEST_F(Tracks, TwoWorkersRacingForOneTrackLeaveOne) {
    constexpr int workers = 4;
    pid_t pids[workers];
    int gate[2];  // the workers start together when the test closes it
    ASSERT_EQ(pipe(gate), 0);
    // Output still buffered at the fork would be copied into each child and could be printed again
    // there.
    fflush(nullptr);
    for (pid_t &pid : pids) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A pipe reports end of file only when every write end is closed, so a worker that
            // kept its own copy would block in read forever.
            close(gate[1]);
            // Each worker opens the database itself after the fork, and does so before waiting at
            // the gate, so that the connection time does not spread out the race.
            if (dbInitAt(family.home.c_str(), family.name.c_str()) != 0) _exit(100);
            char c;
            // Nothing is ever written to the pipe. A return of 0 is the end of file that starts
            // the race; any other result ends the worker with 102.
            if (read(gate[0], &c, 1) != 0) _exit(102);
            char m[MSG_BUFF_SIZE] = "";
            char k[KIND_WORD_SIZE] = "";
            int rc = txTrackCreate("rApp", "d1", nullptr, nullptr, k, m);
            if (rc == 0) {
                EXPECT_EQ(dbCommit(), 0);
            } else {
                EXPECT_EQ(dbRollback(), 0);
            }
            // Exit codes: 0 for the winner, 1 for a loser refused with exactly 140 and its
            // message, 101 for any other outcome. _exit keeps the child from running the exit
            // handlers it inherited from the test program.
            _exit(rc == 0 ? 0 : rc == 140 && std::string(m) == text(140, "rApp", "defect", "d1") ? 1 : 101);
        }
    }
    close(gate[0]);
    // Gives the workers time to connect and block in read. One that is late finds the gate already
    // closed and goes straight on, so the expected counts do not depend on this delay.
    usleep(100000);
    close(gate[1]);
    int won = 0, lost = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A worker killed by a signal has no exit code to read, so that case fails here.
        ASSERT_TRUE(WIFEXITED(status));
        int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == 0 || code == 1) << code;
        (code == 0 ? won : lost)++;
    }
    EXPECT_EQ(won, 1);
    EXPECT_EQ(lost, workers - 1);
    EXPECT_EQ(rows("TRACKS"), 1);
    // Two approvals, for alice and bob, and one test record for e1 are what one create makes, so
    // the losers left nothing behind.
    EXPECT_EQ(rows("APPROVALS"), 2);
    EXPECT_EQ(rows("TESTS"), 1);
}

TEST_F(Tracks, AssignAndModifyWorkInAnyStateWithTheirRules) {
    ASSERT_EQ(create("rApp", "d1", "L1"), 0) << msg;
    // Forcing the last state shows that neither the assign nor the modify depends on where the
    // track stands.
    sql("UPDATE TRACKS SET STATE='complete'");
    // Discards the notices of the create, so the counts below see only those of the assign and
    // modify calls.
    notices();
    // Refusals: the rights of the release's component and the track's owner.
    actAs("dave");
    EXPECT_EQ(run([&](char *m) { return txTrackAssign("rApp", "d1", "bob", kind, m); }), 144);
    // A refusal for missing rights joins two messages: 287 with the action name, then the one for
    // this track.
    EXPECT_EQ(msg, text(287, "TrackAssign") + text(144, "rApp", "defect", "d1"));
    EXPECT_EQ(run([&](char *m) { return txTrackModify("rApp", "d1", "L2", kind, m); }), 289);
    EXPECT_EQ(msg, text(287, "TrackModify") + text(289, "rApp", "defect", "d1"));
    // Cleared so that the "defect" checked below must come from the calls that follow, not from
    // the earlier refusals.
    kind[0] = '\0';
    EXPECT_EQ(run([&](char *m) { return txTrackAssign("rApp", "nosuch", "bob", kind, m); }), 1560);
    // The defect exists but has no track in rTrk, so this gives 145 instead of 1560, and the kind
    // word is still filled in.
    EXPECT_EQ(run([&](char *m) { return txTrackAssign("rTrk", "d1", "bob", kind, m); }), 145);
    EXPECT_EQ(msg, text(145, "rTrk", "defect", "d1"));
    EXPECT_STREQ(kind, "defect");

    actAs("fam");
    EXPECT_EQ(run([&](char *m) { return txTrackAssign("rApp", "d1", "nosuch", kind, m); }), 154);
    ASSERT_EQ(run([&](char *m) { return txTrackAssign("rApp", "d1", "bob", kind, m); }), 0) << msg;
    EXPECT_EQ(track("d1", "rApp").userId, bob);
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{bob});
    EXPECT_EQ(n[0].text, text(181, "rApp", "defect", "d1", "bob", "fam"));

    // The new owner may modify; the target rules.
    actAs("bob");
    recordExit("TrackModify", USER_EXIT_CHECKED);
    const struct {
        const char *target;
        int rc;
        // The target expected in the track after the call. For a refused row this is the value
        // left by the row before: "NULL" cleared L3, so the three refusals at the end still find
        // an empty target.
        const char *stored;
    } targets[] = {
        {"L2", 0, "L2"},     {"nulls", 0, "nulls"}, {"Null", 0, ""},   {"L3", 0, "L3"},
        {"NULL", 0, ""},     {nullptr, 214, ""},    {"", 214, ""},
        {"0123456789012345678901234567890123", 1153, ""},
    };
    // The word null in either spelling clears the target, while "nulls" is stored as an ordinary
    // name. A missing or empty target gives 214 and does not clear anything.
    for (const auto &c : targets) {
        SCOPED_TRACE(c.target ? c.target : "(absent)");
        EXPECT_EQ(run([&](char *m) { return txTrackModify("rApp", "d1", c.target, kind, m); }), c.rc) << msg;
        EXPECT_STREQ(track("d1", "rApp").target, c.stored);
    }
    // The recorded arguments hold the old target, L3, and the new one as typed, "NULL". They
    // belong to the last accepted row, so the three refusals after it never reached this exit.
    EXPECT_EQ(exitArgs("TrackModify", USER_EXIT_CHECKED),
              (std::vector<std::string>{"rApp", "d1", "L3", "NULL", "defect", "bob", "0"}));
    n = notices();
    // Five of the eight rows are accepted and each sends one notice; the refused ones send none.
    ASSERT_EQ(n.size(), 5u);
    // Index 2 is the "Null" row: the notice repeats the word as typed, although the track stores
    // an empty target.
    EXPECT_EQ(n[2].text, text(208, "rApp", "defect", "d1", "Null", "bob"));
}

}  // namespace

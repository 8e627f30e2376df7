// The approval transactions: answers that hold a track in approve or move
// it into fix together with its fix records, deletion and reassignment,
// the refusals in their order (state, record, authority with both texts),
// a word that is no answer, and the display callbacks of the three views.
#include <string>
#include <vector>

#include "exits.h"
#include "netstate.h"
#include "trackfixture.h"
#include "txdisplay.h"

namespace {

// Each test starts with track d1 of rApp in approve, two approval records in ready (alice and bob)
// and one fix record of lib, owned by bob and not yet ready. Tests act through run(), which
// returns the result code and leaves the text in msg, and then look at the rows, the notices and
// the audit lines.
class Approvals : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        ASSERT_EQ(create("rApp", "d1"), 0) << msg;
        t = track("d1", "rApp");
        // The empty initialiser leaves the fields not named here zero. The row is written directly
        // instead of through the fix transaction, so the set-up has to commit it itself.
        FixRecord f{};
        f.trackId = t.id;
        f.userId = bob;
        f.compId = lib;
        snprintf(f.state, sizeof f.state, "notReady");
        ASSERT_EQ(dbgFixAdd(&f), 0);
        EXPECT_EQ(dbCommit(), 0);
        // Reading the notices also empties them, so the result is dropped on purpose: the counts
        // in the tests then cover only what the tests do.
        notices();
    }
    // The acting user and the approver whose record is answered are separate, so a test can answer
    // for somebody else, as in answer("fam", "alice", "accept"). The actor stays in force after
    // the call; a test that goes on as another user must call actAs again.
    int answer(const char *actor, const char *approver, const char *word) {
        actAs(actor);
        return run([&](char *m) { return txApprovalChangeState("rApp", "d1", approver, word, m); });
    }
    // Reads the row afresh on each call. The copy in t dates from the set-up, so its state goes
    // stale as soon as the track moves; only its id is used later.
    std::string state() { return track("d1", "rApp").state; }
    TrackRecord t{};
};

// Alice rejects and bob accepts, which leaves no record unanswered, yet the track stays because of
// the reject. Only when alice replaces her reject by abstain does nothing hold it any more, and
// the track and the fix record move in the same call.
TEST_F(Approvals, TheLastOpenAnswerMovesTheTrackAndItsFixRecords) {
    ASSERT_EQ(answer("alice", "alice", "reject"), 0) << msg;
    ASSERT_EQ(answer("bob", "bob", "accept"), 0) << msg;
    EXPECT_EQ(state(), "approve") << "a reject holds the track";
    auto n = notices();
    ASSERT_EQ(n.size(), 2u);
    // One notice came from each answer, so index 1 is bob's accept. The subscriber entry is the
    // component's id, a blank and the action name.
    EXPECT_EQ(n[1].users, std::vector<int>{bob});
    EXPECT_EQ(n[1].subscribers, std::vector<std::string>{std::to_string(lib) + " ApprovalAccept"});
    EXPECT_EQ(n[1].text, text(171, "bob", "rApp", "defect", "d1", "accept"));

    // A word that is no answer changes nothing.
    EXPECT_EQ(answer("alice", "alice", "maybe"), 214);
    EXPECT_EQ(msg, text(214, "maybe"));
    EXPECT_EQ(approval(t.id, alice), "reject");
    EXPECT_EQ(answer("alice", "alice", nullptr), 214);

    // The exit must be recorded before the answer is given, since its arguments are read back
    // right after the call.
    recordExit("ApprovalAbstain", USER_EXIT_CHECKED);
    ASSERT_EQ(answer("alice", "alice", "abstain"), 0) << msg;
    EXPECT_EQ(exitArgs("ApprovalAbstain", USER_EXIT_CHECKED),
              (std::vector<std::string>{"rApp", "d1", "alice", "defect", "alice", "0"}));
    EXPECT_EQ(state(), "fix");
    // This is the record that the set-up stored as notReady; the move into fix made it ready
    // without any Fix command.
    EXPECT_EQ(rows("FIX WHERE STATE='ready'"), 1);
    // The order matters: what the move caused is told first, and the answer that caused it comes
    // last. The indexes below rely on that.
    n = notices();
    ASSERT_EQ(n.size(), 3u) << "fix record, track in fix, the answer";
    EXPECT_EQ(n[0].text, text(508, "lib", "rApp", "defect", "d1", "ready", "d", "", "the d1!abstract"));
    EXPECT_EQ(n[1].text, text(184, "rApp", "defect", "d1", "alice"));
    EXPECT_EQ(n[2].text, text(171, "alice", "rApp", "defect", "d1", "abstain"));
    EXPECT_EQ(auditLines().back(), "ApprovalAbstain,SUCCESS,rApp,d1,alice");

    // Out of approve every approval call is refused.
    EXPECT_EQ(answer("fam", "alice", "accept"), 11);
    EXPECT_EQ(msg, text(11));
    actAs("fam");
    EXPECT_EQ(run([](char *m) { return txApprovalAssign("rApp", "d1", "alice", "tina", m); }), 13);
    EXPECT_EQ(run([](char *m) { return txApprovalDelete("rApp", "d1", "alice", m); }), 13);
    EXPECT_EQ(run([](char *m) { return txApprovalCreate("rApp", "d1", "tina", m); }), 13);
    // Both records outlive the move into fix, and the refused create and delete neither added nor
    // removed one.
    EXPECT_EQ(rows("APPROVALS"), 2);
}

// Runs one refused call after another on the same two ready records. A refusal for missing
// authority carries text 299 with the action's name in front of its own text, and an unknown login
// carries 154 in front of 14; the code returned is that of the last text.
TEST_F(Approvals, RefusalsKeepTheirOrderAndBothTexts) {
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE LOGIN='dave'");
    // The field other depends on op: the answer word for s, the new approver for a, and null for c
    // and d, which take no further argument. An empty text means that only the code is compared.
    const struct {
        const char *actor;
        char op;  // s answer, c create, d delete, a assign
        const char *approver, *other;
        int rc;
        std::string text;
    } cases[] = {
        {"carl", 's', "alice", "accept", 15, text(299, "ApprovalAccept") + text(15, "defect", "d1", "rApp")},
        {"fam", 's', "tina", "accept", 14, text(14, "defect", "d1", "rApp", "tina")},
        {"fam", 's', "nosuch", "accept", 14, text(154, "nosuch") + text(14, "defect", "d1", "rApp", "nosuch")},
        {"fam", 'c', "alice", nullptr, 12, text(12, "defect", "d1", "rApp", "alice")},
        {"fam", 'c', "dave", nullptr, 151, ""},
        {"dave", 'c', "tina", nullptr, 294, text(299, "ApprovalCreate") + text(294, "defect", "d1", "rApp")},
        // The record's own approver has no right to delete it.
        {"alice", 'd', "alice", nullptr, 295, text(299, "ApprovalDelete") + text(295, "defect", "d1", "rApp")},
        {"fam", 'd', "tina", nullptr, 14, text(14, "defect", "d1", "rApp", "tina")},
        {"fam", 'a', "alice", "bob", 12, text(12, "defect", "d1", "rApp", "bob")},
        {"fam", 'a', "tina", "bob", 14, text(14, "defect", "d1", "rApp", "tina")},
        {"carl", 'a', "alice", "tina", 296, text(299, "ApprovalAssign") + text(296, "defect", "d1", "rApp")},
    };
    for (const auto &c : cases) {
        // The trace names the failing row, for example "s carl alice", since all rows share the
        // same checks.
        SCOPED_TRACE(std::string(1, c.op) + " " + c.actor + " " + c.approver);
        actAs(c.actor);
        int rc = run([&](char *m) {
            // The default branch serves 'a', so a mistyped letter in the table would run an
            // assignment instead of failing.
            switch (c.op) {
                case 's': return txApprovalChangeState("rApp", "d1", c.approver, c.other, m);
                case 'c': return txApprovalCreate("rApp", "d1", c.approver, m);
                case 'd': return txApprovalDelete("rApp", "d1", c.approver, m);
                default: return txApprovalAssign("rApp", "d1", c.approver, c.other, m);
            }
        });
        EXPECT_EQ(rc, c.rc) << msg;
        if (!c.text.empty()) {
            EXPECT_EQ(msg, c.text);
        }
        // Checked after every row because later rows lean on it: creating a record for alice gives
        // 12 only as long as hers is still there.
        EXPECT_EQ(rows("APPROVALS WHERE STATE='ready'"), 2);
    }
    // A release without the approval subprocess.
    ASSERT_EQ(create("rTrk", "d1"), 0) << msg;
    // The track itself is new and valid here, so the refusal comes from the release's process
    // alone.
    EXPECT_EQ(run([](char *m) { return txApprovalCreate("rTrk", "d1", "alice", m); }), 1502);
    EXPECT_EQ(msg, text(1502, "defect", "d1", "rTrk", "track"));
}

// Follows the set of records step by step: alice and bob, then tina and bob, then dave joins, bob
// rejects, dave and tina are deleted, and at last bob. The track may move only at the final step,
// because until then a ready record or the reject holds it.
TEST_F(Approvals, ReassignedRecordsStartAgainAndDeletionCanEndApproval) {
    ASSERT_EQ(answer("alice", "alice", "accept"), 0) << msg;
    notices();
    actAs("alice");  // the record's approver may hand it on
    ASSERT_EQ(run([](char *m) { return txApprovalAssign("rApp", "d1", "alice", "tina", m); }), 0) << msg;
    // An empty string means that no record exists: the assignment moved alice's record to tina
    // instead of adding a second one. Alice's accept is lost with it, and tina starts at ready.
    EXPECT_EQ(approval(t.id, alice), "");
    EXPECT_EQ(approval(t.id, tina), "ready");
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    // Both sides are told in one notice, the new approver before the old one.
    EXPECT_EQ(n[0].users, (std::vector<int>{tina, alice}));
    EXPECT_EQ(n[0].text, text(297, "alice", "tina", "defect", "d1", "rApp", "alice", "ready"));

    // A new record, then deletions; the last open one gone moves the track.
    actAs("fam");
    ASSERT_EQ(run([](char *m) { return txApprovalCreate("rApp", "d1", "dave", m); }), 0) << msg;
    EXPECT_EQ(approval(t.id, dave), "ready");
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(364, "dave", "defect", "d1", "rApp", "fam", "ready"));
    ASSERT_EQ(answer("bob", "bob", "reject"), 0) << msg;
    // Needed again because answer() above left bob as the acting user.
    actAs("fam");
    ASSERT_EQ(run([](char *m) { return txApprovalDelete("rApp", "d1", "dave", m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txApprovalDelete("rApp", "d1", "tina", m); }), 0) << msg;
    EXPECT_EQ(state(), "approve") << "bob's reject is still there";
    // Clears what the two deletions sent, so that the count of three below belongs to the last
    // deletion alone.
    notices();
    ASSERT_EQ(run([](char *m) { return txApprovalDelete("rApp", "d1", "bob", m); }), 0) << msg;
    EXPECT_EQ(state(), "fix");
    // With no records left at all nothing is open, so the track goes on to fix instead of waiting
    // for an approver.
    EXPECT_EQ(rows("APPROVALS"), 0);
    n = notices();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[2].users, std::vector<int>{bob});
    EXPECT_TRUE(n[2].removed.empty()) << "the delete notice keeps the acting user";
    EXPECT_EQ(n[2].text, text(298, "bob", "defect", "d1", "rApp", "fam"));
}

// Bob's open record would hold the track for good if nothing could be done about it. An answer on
// his behalf fails even for fam, but deleting the record takes away the last open one and lets the
// track move.
TEST_F(Approvals, ADeletedApproversRecordCanOnlyBeDeleted) {
    ASSERT_EQ(answer("alice", "alice", "accept"), 0) << msg;
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE LOGIN='bob'");
    EXPECT_EQ(answer("fam", "bob", "accept"), 14);
    // The text explaining the deleted login comes first, but the code is 14. Creating a record for
    // a deleted user, in the table of refusals above, returns 151 itself.
    EXPECT_EQ(msg, text(151, "bob", "126/01/01 00:00:00") + text(14, "defect", "d1", "rApp", "bob"));
    EXPECT_EQ(state(), "approve");
    actAs("fam");
    ASSERT_EQ(run([](char *m) { return txApprovalDelete("rApp", "d1", "bob", m); }), 0) << msg;
    EXPECT_EQ(state(), "fix");
}

TEST_F(Approvals, TestRecordsBecomeReadyAndAFixRecordTellsItsOwner) {
    // The environment has to exist before track d3 is created: d3 then gets test records for e1
    // and e2, while d1, created earlier, has only the one for e1. The counts 2 and 1 below rest on
    // this.
    sql("INSERT INTO ENVIRONMENTS (NAME, RELEASEID, USERID) VALUES ('e2', " + std::to_string(rel("rApp").id) +
        ", 1001)");
    ASSERT_EQ(create("rApp", "d3"), 0) << msg;
    TrackRecord t3 = track("d3", "rApp");
    ReleaseRecord r = rel("rApp");
    DefectRecord d{};
    ASSERT_EQ(dbgDefectGet(&d, "d3"), 0);
    notices();
    // Called directly and not through run(), so the commit after it belongs to the test.
    testActivate(t3.id, &r, &d);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(rows("TESTS WHERE STATE='ready' AND TRACKID=" + std::to_string(t3.id)), 2);
    EXPECT_EQ(rows("TESTS WHERE STATE='notReady'"), 1) << "the other track's record stays";
    auto n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].text, text(210, "rApp", "none.", "e1", "defect", "d", "d3", "the d3!abstract"));
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " TestReady"});
    // A track committed in a level names the level.
    sql("UPDATE TRACKS SET ACTUAL='L7' WHERE ID=" + std::to_string(t3.id));
    // The records are already ready, yet two notices go out again: the call tells about each
    // record of the track whatever its state was.
    testActivate(t3.id, &r, &d);
    EXPECT_EQ(dbCommit(), 0);
    n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_NE(n[1].text.find("level       L7\n"), std::string::npos) << n[1].text;

    actAs("carl");
    // No run() resets the buffer for this direct call. Emptying it here makes the later comparison
    // with "" show that success writes no text.
    msg[0] = '\0';
    EXPECT_EQ(fixAdd(t3.id, 2, tina, "notReady", msg), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_STREQ(msg, "");
    FixRecord f{};
    EXPECT_EQ(fixGet(t3.id, 2, &f), 0);
    EXPECT_EQ(f.userId, tina);
    EXPECT_STREQ(f.state, "notReady");
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{tina});
    // One user is taken off this notice, in contrast to the notice of a deleted approval record,
    // whose removed list is empty.
    EXPECT_EQ(n[0].removed.size(), 1u);
    EXPECT_EQ(n[0].text, text(512, "root", "rApp", "defect", "d3", "carl", "d", "", "the d3!abstract"));
    // The result 1 means that there is no such record: track d3 has one for component 2 but none
    // for lib.
    EXPECT_EQ(fixGet(t3.id, lib, &f), 1);
    fixesDrop(t3.id);
    testFreeAll(t3.id);
    deleteApprovalRecords(&t3);
    EXPECT_EQ(dbCommit(), 0);
    // The three counts are added up; as none can be negative, a sum of 0 proves that each table is
    // empty for this track.
    EXPECT_EQ(rows("FIX WHERE TRACKID=" + std::to_string(t3.id)) + rows("TESTS WHERE TRACKID=" +
              std::to_string(t3.id)) + rows("APPROVALS WHERE TRACKID=" + std::to_string(t3.id)), 0);
    EXPECT_FALSE(anyTestExists(t3.id));
}

// Fills a view record, hands it with a message format to each callback and compares the caught
// text. Each viewText() yields only the output since the last one, so the callbacks can be checked
// one after another.
TEST_F(Approvals, TheViewsDisplayTheirFieldsInTheirOrder) {
    catchView();
    netState.isNetReport = 1;
    ApprovalViewRecord a{};
    snprintf(a.defectPrefix, sizeof a.defectPrefix, "d");
    snprintf(a.defectName, sizeof a.defectName, "d1");
    snprintf(a.releaseName, sizeof a.releaseName, "rApp");
    snprintf(a.userLogin, sizeof a.userLogin, "alice");
    snprintf(a.userName, sizeof a.userName, "Alice");
    snprintf(a.userArea, sizeof a.userArea, "dev");
    snprintf(a.state, sizeof a.state, "ready");
    // The two dates differ by one second, and the other fields hold values of their own, so two
    // swapped columns cannot go unnoticed.
    snprintf(a.addDate, sizeof a.addDate, "126/01/02 03:04:05");
    snprintf(a.lastUpdate, sizeof a.lastUpdate, "126/01/02 03:04:06");
    snprintf(a.defectReference, sizeof a.defectReference, "ref");
    snprintf(a.defectAbstract, sizeof a.defectAbstract, "abs");
    snprintf(a.defectType, sizeof a.defectType, "defect");
    approvalViewRDisplay(&a, msgFormat(661), nullptr);
    EXPECT_EQ(viewText(), "d|d1|rApp|alice|Alice|dev|ready|126/01/02 03:04:05|126/01/02 03:04:06|ref|abs|defect\n");
    // This form starts with the release and leaves out the state and both dates; the one after it
    // keeps the state and the first date but drops the user's name and area.
    approvalViewSDisplay(&a, msgFormat(774), nullptr);
    EXPECT_EQ(viewText(), text(774, "rApp", "alice", "Alice", "dev", "defect", "d", "d1", "ref", "abs"));
    approvalViewTDisplay(&a, msgFormat(731), nullptr);
    EXPECT_EQ(viewText(), text(731, "d", "d1", "rApp", "alice", "ready", "126/01/02 03:04:05", "abs"));

    ApproverViewRecord p{};
    snprintf(p.releaseName, sizeof p.releaseName, "rApp");
    snprintf(p.userLogin, sizeof p.userLogin, "bob");
    // Only two fields are set. The raw line still prints a separator for the empty ones, giving
    // "rApp|bob||", so a reader can count on fixed column positions.
    approverViewRDisplay(&p, msgFormat(662), nullptr);
    EXPECT_EQ(viewText(), "rApp|bob||\n");
    approverViewTDisplay(&p, msgFormat(732), nullptr);
    EXPECT_EQ(viewText(), text(732, "rApp", "bob", "", ""));

    EnvViewRecord e{};
    snprintf(e.name, sizeof e.name, "e1");
    snprintf(e.releaseName, sizeof e.releaseName, "rApp");
    snprintf(e.userLogin, sizeof e.userLogin, "tina");
    envViewRDisplay(&e, msgFormat(672), nullptr);
    EXPECT_EQ(viewText(), "e1|rApp|tina||\n");
    envViewSDisplay(&e, msgFormat(784), nullptr);
    EXPECT_EQ(viewText(), text(784, "e1", "rApp", "tina", "", ""));
}

}  // namespace

// The approver and environment lists of a release: who may change them,
// the refusals with their messages and an untouched list, the last member
// that a switched-on subprocess keeps (refused after the slot-1 exit ran),
// deleted users, names that do not fit, and the notifications.
#include <string>

#include "exits.h"
#include "trackfixture.h"

namespace {

using Lists = TrackTest;

// Each row picks the actor, then the create flag chooses txApproverCreate or txApproverDelete. The
// count of three approvers is checked after each row, so a refusal that still wrote a record shows
// up under that row's trace.
TEST_F(Lists, ApproverRefusalsLeaveTheListAsItWas) {
    // The drop date makes dave a deleted user who still has his USERS row. That is why adding him
    // gives 151, while the unknown login gives 154.
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE LOGIN='dave'");
    const struct {
        const char *actor, *login, *release;
        bool create;
        int rc;
        // An empty text means that the row checks the return code alone, as for 151.
        std::string text;
    } cases[] = {
        {"fam", "nosuch", "rApp", true, 154, text(154, "nosuch")},
        {"fam", "dave", "rApp", true, 151, ""},
        {"fam", "tina", "nosuch", true, 475, text(475, "nosuch")},
        {"carl", "tina", "rApp", true, 22, text(22, "rApp")},
        {"fam", "alice", "rApp", true, 21, text(21, "alice", "rApp")},
        {"fam", "tina", "rApp", false, 23, text(23, "tina", "rApp")},
        // Authority comes before the list test.
        {"carl", "tina", "rApp", false, 22, text(22, "rApp")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.actor) + " " + c.login);
        actAs(c.actor);
        int rc = run([&](char *m) {
            return c.create ? txApproverCreate(c.login, c.release, m) : txApproverDelete(c.login, c.release, m);
        });
        EXPECT_EQ(rc, c.rc) << msg;
        if (!c.text.empty()) {
            EXPECT_EQ(msg, c.text);
        }
        EXPECT_EQ(rows("APPROVERS"), 3);
    }
    EXPECT_TRUE(notices().empty());
}

TEST_F(Lists, AnApproverIsAddedAndRemovedWithItsNotices) {
    actAs("bob");  // the owner of the component holds no release right; the superuser does
    // The refused call comes first, so the single notice counted after fam's create also shows
    // that bob's attempt sent none.
    EXPECT_EQ(run([](char *m) { return txApproverCreate("tina", "rTrk", m); }), 22);
    actAs("fam");
    ASSERT_EQ(run([](char *m) { return txApproverCreate("tina", "rTrk", m); }), 0) << msg;
    int rTrk = rel("rTrk").id;
    EXPECT_TRUE(approverExists(rTrk, tina));
    // Reading the notices also uses them up: after the delete below the list again holds one
    // entry, not two.
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{tina});
    // A subscriber entry is the component id, a space and the action name.
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " ApproverCreate"});
    EXPECT_EQ(n[0].text, text(355, "tina", "rTrk", "fam"));
    // Approval is off in rTrk: the list may become empty.
    ASSERT_EQ(run([](char *m) { return txApproverDelete("tina", "rTrk", m); }), 0) << msg;
    EXPECT_FALSE(approverExists(rTrk, tina));
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(n[0].users.empty()) << "the removed approver is not told";
    EXPECT_EQ(n[0].text, text(471, "tina", "rTrk", "fam"));
}

// With approval on in rAp, removing its last approver gives 1232. The list of rApp holds alice and
// bob, so one of them can go even when that user is deleted.
TEST_F(Lists, TheLastApproverStaysWhileApprovalIsOnAndADeletedOneCanGo) {
    // The exit has to be recorded before the delete, or the later check that it ran would have
    // nothing to find.
    recordExit("ApproverDelete", USER_EXIT_CHECKED);
    EXPECT_EQ(run([](char *m) { return txApproverDelete("alice", "rAp", m); }), 1232);
    EXPECT_EQ(msg, text(1232, "alice", "rAp"));
    EXPECT_TRUE(exitRan("ApproverDelete", USER_EXIT_CHECKED)) << "the check follows the slot-1 exit";
    EXPECT_TRUE(approverExists(rel("rAp").id, alice));
    // A deleted user still on a list of two can be removed.
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE LOGIN='bob'");
    // Unlike a create, which refuses a deleted login with 151, the delete accepts one, so a
    // dropped user does not stay stuck on the list.
    EXPECT_EQ(run([](char *m) { return txApproverDelete("bob", "rApp", m); }), 0) << msg;
    EXPECT_FALSE(approverExists(rel("rApp").id, bob));
}

TEST_F(Lists, EnvironmentRefusalsLeaveTheListAsItWas) {
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE LOGIN='dave'");
    // One character over the limit: 1153 reports the length found, 32, and the longest allowed,
    // 31. The next test stores a name of exactly 31.
    std::string longName(32, 'e');
    const struct {
        const char *actor;
        char op;  // c create, m modify, d delete
        std::string env;
        // The delete rows leave this null because txEnvDelete takes no tester.
        const char *tester;
        int rc;
        std::string text;
    } cases[] = {
        // Rights are tested before the tester and the name.
        {"carl", 'c', "e2", "nosuch", 71, text(71, "rApp")},
        {"carl", 'm', "e9", "nosuch", 71, text(71, "rApp")},
        {"carl", 'd', "e9", nullptr, 71, text(71, "rApp")},
        {"fam", 'c', "e2", "nosuch", 154, text(154, "nosuch")},
        {"fam", 'c', "e2", "dave", 151, ""},
        {"fam", 'm', "e1", "dave", 151, ""},
        {"fam", 'c', "e1", "bob", 72, text(72, "e1", "rApp")},
        {"fam", 'c', longName, "bob", 1153, text(1153, 32, 31)},
        {"fam", 'c', "e|2", "bob", 1851, text(1851, "|2")},
        {"fam", 'm', "e9", "bob", 70, text(70, "e9", "rApp")},
        {"fam", 'd', "e9", nullptr, 70, text(70, "e9", "rApp")},
    };
    // The order of the checks shows in rows with two faults: carl with tester "nosuch" gets 71,
    // not 154. For "e|2" the message quotes the name from the bad character on, "|2".
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.op) + " " + c.env);
        actAs(c.actor);
        int rc = run([&](char *m) {
            if (c.op == 'c') return txEnvCreate(c.env.c_str(), "rApp", c.tester, m);
            if (c.op == 'm') return txEnvModify(c.env.c_str(), "rApp", c.tester, m);
            return txEnvDelete(c.env.c_str(), "rApp", m);
        });
        EXPECT_EQ(rc, c.rc) << msg;
        if (!c.text.empty()) {
            EXPECT_EQ(msg, c.text);
        }
        EXPECT_EQ(rows("ENVIRONMENTS"), 1);
        // The count alone would miss a modify that went through, since it adds no row. Checking
        // the tester of e1 as well covers the row that tries to hand e1 to dave.
        EXPECT_EQ(rows("ENVIRONMENTS WHERE NAME='e1' AND USERID=1002"), 1);
    }
    EXPECT_TRUE(notices().empty());
}

// The steps build on each other: e1 cannot go while it is the only environment, a second one is
// added, e1 gets a new tester, and then the same delete succeeds.
TEST_F(Lists, EnvironmentsAreAddedRetestedAndRemoved) {
    int rApp = rel("rApp").id;
    recordExit("EnvDelete", USER_EXIT_CHECKED);
    EXPECT_EQ(run([](char *m) { return txEnvDelete("e1", "rApp", m); }), 1233);
    EXPECT_EQ(msg, text(1233, "e1", "rApp"));
    EXPECT_TRUE(exitRan("EnvDelete", USER_EXIT_CHECKED));

    std::string widest(31, 'w');
    // The 31 character name is the longest that fits, and its record is what later lets e1 be
    // deleted.
    ASSERT_EQ(run([&](char *m) { return txEnvCreate(widest.c_str(), "rApp", "alice", m); }), 0) << msg;
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{alice});
    EXPECT_EQ(n[0].text, text(358, widest.c_str(), "alice", "rApp", "fam"));
    // These arguments come from the refused delete at the top. They are read before the second
    // EnvDelete, which runs the same exit again.
    EXPECT_EQ(exitArgs("EnvDelete", USER_EXIT_CHECKED), (std::vector<std::string>{"e1", "rApp", "fam", "0"}));

    ASSERT_EQ(run([](char *m) { return txEnvModify("e1", "rApp", "bob", m); }), 0) << msg;
    // 1001 is bob's user id, so the record of e1 was changed in place and still belongs to rApp.
    EXPECT_EQ(rows("ENVIRONMENTS WHERE NAME='e1' AND USERID=1001 AND RELEASEID=" + std::to_string(rApp)), 1);
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{bob});
    EXPECT_EQ(n[0].text, text(362, "e1", "rApp", "bob", "fam"));

    ASSERT_EQ(run([](char *m) { return txEnvDelete("e1", "rApp", m); }), 0) << msg;
    EXPECT_FALSE(envExists(rApp, "e1"));
    EXPECT_TRUE(envExists(rApp, widest.c_str()));
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    // The tester of a removed environment is not told, just as a removed approver is not.
    EXPECT_TRUE(n[0].users.empty());
    EXPECT_EQ(n[0].text, text(359, "e1", "rApp", "fam"));
    auto audit = auditLines();
    EXPECT_EQ(audit.back(), "EnvDelete,SUCCESS,e1,rApp") << audit.back();
}

}  // namespace

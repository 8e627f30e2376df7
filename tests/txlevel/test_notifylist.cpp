// The notification-list transactions in the test process: who may
// subscribe and unsubscribe whom, the refusals in their order, the audit
// lines and user exits, no mail, and the three notification views in the
// report.
#include <string>

#include "exits.h"
#include "levelfixture.h"

namespace {

using NotifyLists = LevelTest;

TEST_F(NotifyLists, MembersAreAddedAndRemovedByWhoMay) {
    // The transaction's return code comes back from the lambda, and its message is then read from
    // msg, so each check on msg must follow its own call directly.
    auto add = [&](const char *login, const char *comp, const char *interest) {
        return run([&](char *m) { return txNotifyCreate(login, comp, interest, m); });
    };
    auto drop = [&](const char *login, const char *comp, const char *interest) {
        return run([&](char *m) { return txNotifyDelete(login, comp, interest, m); });
    };
    actAs("fam");
    // The exit is set up before the call, since exitArgs below looks at what this add passed to
    // it.
    recordExit("NotifyCreate", USER_EXIT_COMMITTED);
    EXPECT_EQ(add("alice", "lib", "level"), 0) << msg;
    EXPECT_EQ(exitArgs("NotifyCreate", USER_EXIT_COMMITTED), (std::vector<std::string>{"alice", "lib", "level", "fam", "0"}));
    EXPECT_EQ(auditLines().back(), "NotifyCreate,SUCCESS,alice,lib,level");
    // Tina's row stays in USERS with a drop date, so the refusal below is 151 for a deleted user,
    // not 154 as for the unknown login nobody.
    sql("UPDATE USERS SET DROPDATE='126/01/01 00:00:00' WHERE LOGIN='tina'");
    // Each row spoils one thing and keeps the rest valid. The first repeats the subscription made
    // above, so it depends on that add having succeeded.
    const struct {
        const char *login, *comp, *interest;
        int rc;
        std::string text;
    } refusals[] = {
        {"alice", "lib", "level", 123, text(123, "alice", "level", "lib")},
        {"alice", "lib", "nosuch", 124, text(124, "nosuch")},
        {"nobody", "lib", "level", 154, text(154, "nobody")},
        {"alice", "nowhere", "level", 53, text(53, "nowhere")},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(add(c.login, c.comp, c.interest), c.rc);
        EXPECT_EQ(msg, c.text);
    }
    EXPECT_EQ(add("tina", "lib", "level"), 151) << "a deleted user cannot be subscribed";
    EXPECT_EQ(drop("bob", "lib", "level"), 125);
    EXPECT_EQ(msg, text(125, "level", "bob", "lib"));
    // The component's owner subscribes others; a user without authority
    // cannot subscribe even itself, but always unsubscribes itself.
    actAs("bob");
    EXPECT_EQ(add("dave", "lib", "track"), 0) << msg;
    actAs("dave");
    // Dave holds only track here, so asking for file rules out the duplicate refusal 123 and
    // leaves authority as the cause.
    EXPECT_EQ(add("dave", "lib", "file"), 129);
    EXPECT_EQ(msg, text(129, "NotifyCreate", "lib"));
    // Alice's subscription exists, so 129 rather than 125 shows that authority was refused. The
    // row must survive for the final query.
    EXPECT_EQ(drop("alice", "lib", "level"), 129);
    EXPECT_EQ(msg, text(129, "NotifyDelete", "lib"));
    EXPECT_EQ(drop("dave", "lib", "track"), 0) << msg;
    EXPECT_EQ(auditLines().back(), "NotifyDelete,SUCCESS,dave,lib");
    // A deleted user's members can be removed.
    actAs("fam");
    // The row goes in by SQL because txNotifyCreate refuses tina with 151.
    sql("INSERT INTO NOTIFICATION (COMPID, USERID, INTERESTNAME) VALUES (" + std::to_string(lib) + ", " +
        std::to_string(tina) + ", 'all')");
    EXPECT_EQ(drop("tina", "lib", "all"), 0) << msg;
    // Dave's and tina's rows are gone and the refused calls added none, which leaves alice's first
    // subscription.
    EXPECT_EQ(one("SELECT USERID, INTERESTNAME FROM NOTIFICATION"), std::to_string(alice) + "|level\n");
    EXPECT_TRUE(notices().empty()) << "the lists mail nobody";
}

TEST_F(NotifyLists, TheThreeViewsInTheReport) {
    actAs("fam");
    // Only lib gets a subscriber; leaf is its child and has none of its own.
    int leaf = makeComp("leaf", "lib");
    ASSERT_EQ(run([&](char *m) { return txNotifyCreate("alice", "lib", "level", m); }), 0) << msg;
    UserRecord a{};
    dbgUserGetById(&a, alice);
    EXPECT_EQ(dbCommit(), 0);
    std::string userPart = std::string("alice|") + a.name + "|" + a.area + "|" + a.address + "|level\n";
    // One stored subscription serves all three views. The up view, asked about leaf, gives lib in
    // the first column, while the down view, asked about lib, gives leaf.
    const struct {
        const char *view, *where;
        std::string raw;
    } cases[] = {
        {"notifyView", "compName = 'lib'", "lib|" + userPart},
        {"notifyUpView", "compName = 'leaf' and parentCompName = 'lib'", "lib|" + userPart},
        {"notifyDownView", "compName = 'lib' and childCompName = 'leaf'", "leaf|" + userPart},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.view);
        catchView();
        EXPECT_EQ(run([&](char *m) { return txReport(c.view, c.where, 1, m); }), 0) << msg;
        EXPECT_EQ(viewText(), c.raw);
    }
    (void)leaf;
}

}  // namespace

// The access-list transactions: what a grant, a restriction and a removal
// write, announce and audit, how they change the authority decision down
// the tree, every refusal with its message and an untouched database, and
// the user exits around them.
#include <cstdlib>
#include <cstring>

#include "exits.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"
#include "txaccess.h"
#include "txdisplay.h"
#include "txtest.h"

namespace {

// Calls the access-list transactions directly and checks each outcome in four places: the rows of
// ACCESSTABLE, the notices, the audit lines and the decision that accessFind gives. Every test
// starts from the same tree, top above mid above leaf, with the users alice and bob and one
// deleted user. The tests act as fam unless actAs changes that, and they count on notices()
// handing over only what has gathered since its previous call. The last test leaves the
// transactions aside and checks the display callbacks on a record filled by hand.
class AccessTx : public TxTest {
  protected:
    // The first action of the group in the order the database gives them.
    static std::string firstAction(const char *group) {
        List *list = listNew();
        dbgAuthorityGetByName(list, group);
        listRewind(list);
        // The action is copied into a string before listFree releases the records; a group without
        // actions gives an empty string.
        std::string first = listEnd(list) ? "" : static_cast<AuthorityRecord *>(listGet(list))->action;
        listFree(list, free);
        EXPECT_EQ(dbCommit(), 0);
        return first;
    }
    // The base set-up has to come first, since the rows below need its database. The user gone is
    // added and then dropped, which makes a deleted user as opposed to an unknown one. Parents are
    // made before their children because makeComp names the parent.
    void SetUp() override {
        TxTest::SetUp();
        alice = addUserRow(1000, "alice");
        bob = addUserRow(1001, "bob");
        addUserRow(1002, "gone");
        dbgUserDrop(1002, now(), now());
        EXPECT_EQ(dbCommit(), 0);
        top = makeComp("top");
        mid = makeComp("mid", "top");
        leaf = makeComp("leaf", "mid");
    }
    int entries() { return countRows("SELECT COUNT(*) FROM ACCESSTABLE"); }
    int alice = 0, bob = 0, top = 0, mid = 0, leaf = 0;
};

TEST_F(AccessTx, GrantReachesDownTheTreeUntilARestrictionOnTheComponentItself) {
    ASSERT_EQ(run([](char *m) { return txAccessCreate("alice", "top", "developer", m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ACCESSTABLE WHERE USERID=1000 AND AUTHORITYTYPE='granted'"), 1);
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    // The user who gains the access is mailed directly, while subscribers are found by component
    // id and action name.
    EXPECT_EQ(n[0].users, std::vector<int>{alice});
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(top) + " AccessCreate"});
    EXPECT_EQ(n[0].removed, std::vector<std::string>{"fam@host.example"});
    EXPECT_EQ(n[0].text, text(168, "developer", "top", "alice", "fam"));
    EXPECT_EQ(auditLines().back(), "AccessCreate,SUCCESS,alice,top,developer");
    // One row on top answers for all three components, because the decision climbs from the
    // component towards the root.
    for (int c : {top, mid, leaf}) EXPECT_EQ(accessFind(c, alice, "FileCheckOut"), 1) << c;
    EXPECT_EQ(accessFind(leaf, alice, "CompCreate"), 0) << "not an action of the group";
    EXPECT_EQ(accessFind(leaf, bob, "FileCheckOut"), 0);

    // A restriction of the user counts on its component only.
    ASSERT_EQ(run([](char *m) { return txAccessRestrict("alice", "mid", "developer", m); }), 0) << msg;
    // This call returns the restriction's notice alone, as the grant's was taken by the call
    // before.
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(1188, "developer", "mid", "alice", "fam"));
    EXPECT_EQ(accessFind(mid, alice, "FileCheckOut"), 0);
    // The restriction on mid does not block the way: leaf still gets the grant made on top,
    // although mid lies between them.
    EXPECT_EQ(accessFind(leaf, alice, "FileCheckOut"), 1);
    EXPECT_EQ(accessFind(top, alice, "FileCheckOut"), 1);

    // The restriction of inherited access drops every inherited grant on
    // its component; a grant there brings it back.
    ASSERT_EQ(run([](char *m) { return txAccessRestrict("InheritedAccess", "leaf", "developer", m); }), 0) << msg;
    // Inherited access is stored under user id 0, which stands for no real user, and the notice
    // check below therefore finds nobody to mail.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ACCESSTABLE WHERE USERID=0 AND AUTHORITYTYPE='restricted'"), 1);
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(n[0].users.empty()) << "nobody is mailed for inherited access";
    EXPECT_EQ(accessFind(leaf, alice, "FileCheckOut"), 0);
    ASSERT_EQ(run([](char *m) { return txAccessCreate("alice", "leaf", "developer", m); }), 0) << msg;
    // Both rows now exist on leaf, the restriction of user 0 and alice's own grant, and the grant
    // on the component itself wins.
    EXPECT_EQ(accessFind(leaf, alice, "FileCheckOut"), 1);

    // A removal takes either kind away.
    ASSERT_EQ(run([](char *m) { return txAccessDelete("alice", "mid", "developer", m); }), 0) << msg;
    // With the restriction gone, mid has no entry for alice and falls back on the grant from top.
    EXPECT_EQ(accessFind(mid, alice, "FileCheckOut"), 1);
    ASSERT_EQ(run([](char *m) { return txAccessDelete("InheritedAccess", "leaf", "developer", m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ACCESSTABLE WHERE USERID=0"), 0);
    n = notices();
    // Three transactions ran since the last call: the grant on leaf, the removal on mid and the
    // removal on leaf. Index 1 is therefore the removal on mid.
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[1].text, text(169, "developer", "mid", "alice", "fam"));
    // Unlike the line for the grant above, this audit line ends with the component and carries no
    // group.
    EXPECT_EQ(auditLines().back(), "AccessDelete,SUCCESS,InheritedAccess,leaf");
}

TEST_F(AccessTx, RefusalsAnswerTheirMessagesAndChangeNothing) {
    addAccess(top, alice, "developer");
    addAccess(mid, alice, "developer", "restricted");
    addAccess(leaf, bob, "all");  // bob may change leaf's list, and holds every action there
    makeComp("dropped");
    run([](char *m) { return txCompDelete("dropped", m); });
    // The record is read back for its drop date, which message 49 quotes and which is not known
    // beforehand.
    CompRecord dropped{};
    dbgCompGetByName(&dropped, "dropped");
    EXPECT_EQ(dbCommit(), 0);
    // Notices from the set-up are thrown away here, so that the check for none at the end speaks
    // for the refused calls alone.
    notices();
    const int before = entries();
    // The counts are taken after the set-up, which runs a transaction of its own, and just before
    // the first refused call.
    const size_t audits = auditLines().size();

    // The three transactions share one signature, so a function pointer lets one table drive them
    // all. Some rows pin down finer rules. An existing entry of either kind blocks a new one for
    // the same user, component and group, so a restriction must be removed before a grant can
    // replace it. A deleted user is refused with 151 for a grant or a restriction, but a removal
    // goes on to look for the entry and answers 6 when there is none.
    struct Case {
        const char *what;
        const char *actor;
        int (*tx)(const char *, const char *, const char *, char *);
        const char *login, *component, *group;
        int rc;
        std::string text;
    } cases[] = {
        {"unknown user", "fam", txAccessCreate, "zed", "top", "all", 154, text(154, "zed")},
        {"deleted user", "fam", txAccessCreate, "gone", "top", "all", 151, text(151, "gone")},
        {"deleted user restricted", "fam", txAccessRestrict, "gone", "top", "all", 151, text(151, "gone")},
        {"inherited access granted", "fam", txAccessCreate, "InheritedAccess", "top", "all", 1191,
         text(1191, "InheritedAccess")},
        {"unknown component", "fam", txAccessCreate, "bob", "nowhere", "all", 53, text(53, "nowhere")},
        {"deleted component", "fam", txAccessDelete, "bob", "dropped", "all", 49,
         text(49, "dropped", dropped.dropDate)},
        {"no authority", "bob", txAccessCreate, "alice", "top", "viewer", 5, text(5, "AccessCreate", "top")},
        {"no authority to restrict", "bob", txAccessRestrict, "alice", "top", "viewer", 5,
         text(5, "AccessRestrict", "top")},
        {"no authority to delete", "alice", txAccessDelete, "alice", "top", "developer", 5,
         text(5, "AccessDelete", "top")},
        {"unknown group", "fam", txAccessCreate, "bob", "top", "wizard", 7, text(7, "wizard")},
        {"granted already", "fam", txAccessCreate, "alice", "top", "developer", 3,
         text(3, "alice", "developer", "top")},
        {"restricted already, granted", "fam", txAccessCreate, "alice", "mid", "developer", 3,
         text(3, "alice", "developer", "mid")},
        {"granted already, restricted", "fam", txAccessRestrict, "alice", "top", "developer", 1187,
         text(1187, "alice", "developer", "top")},
        {"no entry to delete", "fam", txAccessDelete, "bob", "top", "developer", 6, text(6, "developer", "bob", "top")},
        {"deleted user without entry", "fam", txAccessDelete, "gone", "top", "all", 6, text(6, "all", "gone", "top")},
    };
    for (const Case &c : cases) {
        // The actor is set for every case, since the one before may have left another in place.
        actAs(c.actor);
        int rc = run([&](char *m) { return c.tx(c.login, c.component, c.group, m); });
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(std::string(msg), c.text) << c.what;
    }
    // These checks stand after the loop and cover all the cases together; an extra row, notice or
    // audit line from any one of them shows up here.
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(auditLines().size(), audits);
}

TEST_F(AccessTx, OnlyAuthorityThatTheGranterHoldsCanBeHandedOn) {
    // Owning a component lets its owner change its list, but not give
    // authority that the owner does not hold.
    int own = makeComp("own", "root", "bob");
    actAs("bob");
    // bob owns the component but holds no action of viewer, so the check stops at the group's
    // first action. The return code is 584, while the text has two parts: 585 naming the missing
    // action, then 584 naming the group and the user.
    EXPECT_EQ(run([](char *m) { return txAccessCreate("alice", "own", "viewer", m); }), 584);
    EXPECT_EQ(std::string(msg), text(585, firstAction("viewer").c_str()) + text(584, "viewer", "alice"));

    // Holding a group above the component is not enough once a
    // restriction there took one of its actions away.
    addAccess(top, bob, "all");
    // bob now holds everything from top down except the viewer actions on mid itself.
    addAccess(mid, bob, "viewer", "restricted");
    EXPECT_EQ(run([](char *m) { return txAccessCreate("alice", "mid", "viewer", m); }), 584);
    EXPECT_EQ(std::string(msg), text(585, firstAction("viewer").c_str()) + text(584, "viewer", "alice"));
    // The restriction counts on mid only, so on leaf bob still holds viewer through top and may
    // hand it on.
    EXPECT_EQ(run([](char *m) { return txAccessCreate("alice", "leaf", "viewer", m); }), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txAccessCreate("alice", "own", "viewer", m); }), 584) << "own is not below top";
    // The same call that was refused just above succeeds once bob holds viewer on the component,
    // which shows that the missing actions were the only obstacle.
    addAccess(own, bob, "viewer");
    EXPECT_EQ(run([](char *m) { return txAccessCreate("alice", "own", "viewer", m); }), 0) << msg;
    // The owner may restrict without holding anything.
    EXPECT_EQ(run([](char *m) { return txAccessRestrict("alice", "own", "developer", m); }), 0) << msg;
}

TEST_F(AccessTx, UserExitsGetTheArgumentsAndTheFirstOneCanRefuse) {
    recordExit("AccessCreate", USER_EXIT_CHECKED);
    recordExit("AccessCreate", USER_EXIT_COMMITTED);
    // The flag is set before the run because the exits receive it as their last argument, the 1 in
    // the expected list; fam before it is the acting user.
    verboseFlag = 1;
    ASSERT_EQ(run([](char *m) { return txAccessCreate("alice", "top", "developer", m); }), 0) << msg;
    std::vector<std::string> expected = {"alice", "top", "developer", "fam", "1"};
    // Both exits get identical arguments, one before the change is made and one after it is
    // committed.
    EXPECT_EQ(exitArgs("AccessCreate", USER_EXIT_CHECKED), expected);
    EXPECT_EQ(exitArgs("AccessCreate", USER_EXIT_COMMITTED), expected);
    EXPECT_EQ(lastUserExit, USER_EXIT_COMMITTED);

    // The third argument makes this exit fail, which has to stop the restriction before it writes
    // anything.
    recordExit("AccessRestrict", USER_EXIT_CHECKED, 4);
    const int before = entries();
    int rc = run([](char *m) { return txAccessRestrict("bob", "top", "developer", m); });
    EXPECT_NE(rc, 0);
    EXPECT_NE(std::string(msg).find("refused by the exit"), std::string::npos) << msg;
    EXPECT_EQ(entries(), before);
    // The value shows how far the transaction got: the exit for the committed stage was never
    // reached.
    EXPECT_EQ(lastUserExit, USER_EXIT_CHECKED);
    notices();
    EXPECT_TRUE(notices().empty());
}

TEST_F(AccessTx, DisplayCallbacksFillTheirFormsWithTheRowsFields) {
    // The record is cleared first, so fields not set below are empty. The parent name top is set
    // but appears in neither expected line: both begin with the child component.
    AccessDownViewRecord r{};
    strcpy(r.childCompName, "leaf");
    strcpy(r.compName, "top");
    strcpy(r.userLogin, "alice");
    strcpy(r.userName, "Alice");
    strcpy(r.userArea, "dev");
    strcpy(r.authorityName, "developer");
    strcpy(r.authorityType, "granted");
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    // The flag sends the callbacks' lines to the stream they are given. It is global, so it is put
    // back to 0 before the ASSERT checks below can leave the test early.
    netState.isFileReport = 1;
    accessDownViewRDisplay(&r, msgFormat(660), out);
    accessDownViewTDisplay(&r, msgFormat(730), out);
    netState.isFileReport = 0;
    // A stream that was written must be repositioned before it is read, and this also returns to
    // the first line.
    rewind(out);
    char line[512];
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    // The first form joins the bare values with bars, without padding.
    EXPECT_STREQ(line, "leaf|alice|Alice|dev|developer|granted\n");
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    char expected[512];
    // The second form has fixed columns: each value is padded, and cut, to its width, so leaf is
    // followed by 27 blanks to fill 31 places.
    snprintf(expected, sizeof expected, "%-31.31s %-15.15s %-31.31s %-15.15s %-15.15s %-15.15s\n", "leaf", "alice",
             "Alice", "dev", "developer", "granted");
    EXPECT_STREQ(line, expected);
    fclose(out);
}

}  // namespace

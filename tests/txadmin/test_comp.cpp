// The component transactions: creation with its tree rows and process
// switches, modify with the switch checks, delete and re-create, the views,
// every refusal with its message, and that a refused request leaves the
// database as it was.
#include <cstring>
#include <string>

#include "exits.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"
#include "txaccess.h"
#include "txcomp.h"
#include "txdisplay.h"
#include "txtest.h"

namespace {

// Fixture for the component tests: each test starts from TxTest's database plus two ordinary
// users. Neither user gets an access row here, so a test that needs one to act must make it an
// owner or call addAccess, and a test of a 51 refusal can rely on the user having nothing.
class CompTx : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        // The ids are fixed because several tests write 1000 and 1001 straight into SQL. Choosing
        // them here also leaves the general sequence untouched, which is why the first component a
        // test creates gets id 3.
        alice = addUserRow(1000, "alice");
        bob = addUserRow(1001, "bob");
    }
    // Reads a component by name, deleted ones included, and commits to end the transaction the
    // read opened. ASSERT macros cannot be used in a function that returns a value, so a failed
    // lookup is only recorded and the caller goes on to compare the record it gets.
    CompRecord comp(const char *name) {
        CompRecord c{};
        EXPECT_EQ(dbgCompGetByName(&c, name), 0) << name;
        EXPECT_EQ(dbCommit(), 0);
        return c;
    }
    // The last id handed out by the general sequence. Reading it before and after an attempt shows
    // whether the attempt consumed an id, even when no row remains.
    int serial() { return countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'"); }
    // Adds a defect or feature of the component in state.
    void addItem(int id, const char *type, int compId, const char *state) {
        // The name is derived from the id, so id 10 becomes 'd10'. Values go into the text
        // unescaped, so callers must pass plain words without quotes.
        char sql[512];
        snprintf(sql, sizeof sql,
                 "INSERT INTO DEFECTS (ID, TYPE, NAME, COMPID, STATE, ORIGINID, OWNERID) VALUES (%d, '%s', 'd%d', %d, "
                 "'%s', 1, 1)",
                 id, type, id, compId, state);
        // A failed ASSERT here returns from the helper only; the test that called it keeps running
        // without the row.
        ASSERT_EQ(dbExecute(sql), 0);
        EXPECT_EQ(dbCommit(), 0);
    }
    // Adds a verification record for an item made by addItem. The tests differ only in user and
    // state, so TYPE is a constant.
    void addVerify(int defectId, int userId, const char *state) {
        char sql[256];
        snprintf(sql, sizeof sql, "INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE) VALUES (%d, %d, 'x', '%s')",
                 defectId, userId, state);
        ASSERT_EQ(dbExecute(sql), 0);
        EXPECT_EQ(dbCommit(), 0);
    }
    // Filled by SetUp for every test, since GoogleTest builds a new fixture object each time.
    int alice = 0, bob = 0;
};

TEST_F(CompTx, CreateWritesTheRowItsTreeRowsAndTellsTheOwner) {
    ASSERT_EQ(run([](char *m) { return txCompCreate("lib", "root", "alice", "dsr", "the library", m); }), 0) << msg;
    CompRecord c = comp("lib");
    // Id 3 is what the literal ids in the membership checks below stand on; root is 2.
    EXPECT_EQ(c.id, 3) << "the first id of the general sequence";
    EXPECT_EQ(c.userId, alice);
    EXPECT_STREQ(c.description, "the library");
    EXPECT_STREQ(c.process, "dsr");
    EXPECT_STREQ(c.featureDSR, "yes");
    EXPECT_STREQ(c.featureVerify, "no");
    EXPECT_STREQ(c.defectDSR, "yes");
    EXPECT_STREQ(c.defectVerify, "no");
    EXPECT_STREQ(c.dropDate, "");
    EXPECT_STREQ(c.addDate, c.lastUpdate);
    // One row per ancestor plus one for the component itself. The arguments of compMemberExists
    // are ancestor, child and distance: 3 to 3 at distance 0, and root 2 to 3 at distance 1.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM COMPMEMBERS WHERE CHILDID=3"), 2);
    EXPECT_EQ(compMemberExists(3, 3, 0), 1);
    EXPECT_EQ(compMemberExists(2, 3, 1), 1);
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{alice});
    EXPECT_TRUE(n[0].subscribers.empty());
    EXPECT_EQ(n[0].text, text(178, "lib", "root", "fam"));
    EXPECT_EQ(auditLines().back(), "CompCreate,SUCCESS,lib");

    // Without an owner the creator owns it; below lib with lib's owner's
    // authority.
    addAccess(c.id, bob, "all");
    // Alice owns lib, so bob's right to create below it comes only from the access row just added.
    actAs("bob");
    ASSERT_EQ(run([](char *m) { return txCompCreate("sub", "lib", nullptr, "full", nullptr, m); }), 0) << msg;
    CompRecord s = comp("sub");
    EXPECT_EQ(s.userId, bob);
    // The relation is transitive: root is two steps above sub by way of lib, so the membership row
    // has distance 2.
    EXPECT_EQ(compChildOf(2, s.id), 1);
    EXPECT_EQ(compMemberExists(2, s.id, 2), 1);
}

// Shows how the rows of CFGCOMPROC turn into the four yes/no columns of a component. A process may
// have several rows, each turning on one switch, and a 'none' row overrides the others: 'mixed'
// has verifyDefect and none, and ends with all four off.
TEST_F(CompTx, ProcessSwitchesFollowTheProcessRows) {
    ASSERT_EQ(dbExecute("INSERT INTO CFGCOMPROC (NAME, CONFIG) VALUES ('mixed', 'verifyDefect'), ('mixed', 'none'),"
                        " ('odd', 'verifyFeature'), ('odd', 'dsrDefect')"),
              0);
    EXPECT_EQ(dbCommit(), 0);
    // The switches are listed as feature DSR, feature verify, defect DSR, defect verify. For
    // 'odd', the rows verifyFeature and dsrDefect give no, yes, yes, no, which would expose a
    // mix-up between the feature and defect columns that the symmetric processes cannot show.
    const struct {
        const char *process;
        const char *switches[4];
    } cases[] = {
        {"none", {"no", "no", "no", "no"}},     {"dsr", {"yes", "no", "yes", "no"}},
        {"verify", {"no", "yes", "no", "yes"}}, {"full", {"yes", "yes", "yes", "yes"}},
        {"mixed", {"no", "no", "no", "no"}},    {"odd", {"no", "yes", "yes", "no"}},
    };
    for (const auto &c : cases) {
        std::string name = std::string("c_") + c.process;
        ASSERT_EQ(run([&](char *m) { return txCompCreate(name.c_str(), "root", nullptr, c.process, nullptr, m); }), 0)
            << msg;
        CompRecord r = comp(name.c_str());
        EXPECT_STREQ(r.featureDSR, c.switches[0]) << c.process;
        EXPECT_STREQ(r.featureVerify, c.switches[1]) << c.process;
        EXPECT_STREQ(r.defectDSR, c.switches[2]) << c.process;
        EXPECT_STREQ(r.defectVerify, c.switches[3]) << c.process;
    }
}

TEST_F(CompTx, CreateRefusalsTakeNoIdUntilTheirChecksPass) {
    makeComp("taken");
    makeComp("dropped");
    ASSERT_EQ(run([](char *m) { return txCompDelete("dropped", m); }), 0) << msg;
    // Read after the deletion, because message 49 quotes the drop date and the table below needs
    // the stored value.
    CompRecord d = comp("dropped");
    // Empties the queue of notices left by the set-up, so that the last check of the test sees
    // only what the refused requests sent.
    notices();
    const int id = serial();
    const int rows = countRows("SELECT COUNT(*) FROM COMPONENTS");
    // Both texts are exactly one character over their limits, 64 against 63 and 128 against 127,
    // and the messages report the length and the limit in that order.
    const std::string longName(64, 'n');
    const std::string longText(128, 't');
    const struct {
        const char *what, *actor, *name, *parent, *owner, *process, *description;
        int rc;
        std::string text;
    } cases[] = {
        {"name in use", "fam", "taken", "root", nullptr, "none", nullptr, 48, text(48, "taken")},
        {"name of a deleted component", "fam", "dropped", "root", nullptr, "none", nullptr, 48, text(48, "dropped")},
        {"no name", "fam", nullptr, "root", nullptr, "none", nullptr, 214, text(214, "")},
        {"name too long", "fam", longName.c_str(), "root", nullptr, "none", nullptr, 1153, text(1153, 64, 63)},
        {"description too long", "fam", "x", "root", nullptr, "none", longText.c_str(), 1154, text(1154, 128, 127)},
        {"unknown parent", "fam", "x", "nowhere", nullptr, "none", nullptr, 53, text(53, "nowhere")},
        {"deleted parent", "fam", "x", "dropped", nullptr, "none", nullptr, 49, text(49, "dropped", d.dropDate)},
        {"no authority on the parent", "bob", "x", "taken", nullptr, "none", nullptr, 51,
         text(51, "CompCreate", "taken")},
        {"unknown owner", "fam", "x", "root", "zed", "none", nullptr, 154, text(154, "zed")},
        {"unknown process", "fam", "x", "root", nullptr, "bogus", nullptr, 1255, text(1255, "bogus")},
    };
    for (const auto &c : cases) {
        // Set for every case, so that bob's case does not leave the following ones running without
        // authority.
        actAs(c.actor);
        int rc = run([&](char *m) { return txCompCreate(c.name, c.parent, c.owner, c.process, c.description, m); });
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(std::string(msg), c.text) << c.what;
    }
    // Compared after the whole loop: a single refusal that took an id or left a row would show up
    // here.
    EXPECT_EQ(serial(), id);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM COMPONENTS"), rows);

    // A refusal of the exit comes after the id was taken.
    actAs("fam");
    // The exit is made to return 2, and a nonzero result at this stage refuses the transaction.
    recordExit("CompCreate", USER_EXIT_CHECKED, 2);
    EXPECT_NE(run([](char *m) { return txCompCreate("x", "root", "bob", "none", "d", m); }), 0);
    // The exit sees the request as it was given, followed by the acting user.
    EXPECT_EQ(exitArgs("CompCreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"x", "root", "bob", "none", "d", "fam", "0"}));
    // The sequence stays advanced although the creation was refused, so a gap in the ids is
    // normal. The component row and its tree rows are gone, and the query on COMPMEMBERS would
    // find any tree row left without its component.
    EXPECT_EQ(serial(), id + 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM COMPONENTS"), rows);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM COMPMEMBERS WHERE CHILDID NOT IN (SELECT ID FROM COMPONENTS)"), 0);
    EXPECT_TRUE(notices().empty());
}

TEST_F(CompTx, ModifyChangesWhatIsGivenAndTellsOwnersAndSubscribers) {
    int id = makeComp("lib", "root", "alice", "none");
    makeComp("other");
    // Taken before the change because the checked exit is handed the old lastUpdate, which can no
    // longer be read once the modification is through.
    const CompRecord before = comp("lib");
    recordExit("CompModify", USER_EXIT_CHECKED);
    recordExit("CompModify", USER_EXIT_COMMITTED);
    ASSERT_EQ(run([](char *m) { return txCompModify("lib", "library", "bob", "new text", "full", m); }), 0) << msg;
    CompRecord c = comp("library");
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.userId, bob);
    EXPECT_STREQ(c.description, "new text");
    EXPECT_STREQ(c.process, "full");
    EXPECT_STREQ(c.featureDSR, "yes");
    EXPECT_STREQ(c.defectVerify, "yes");
    // The checked exit gets old and new values in pairs: name, owner, description, process. The
    // committed exit below gets the old name and then only the new values.
    EXPECT_EQ(exitArgs("CompModify", USER_EXIT_CHECKED),
              (std::vector<std::string>{"lib", "library", "alice", "bob", "", "new text", "none", "full",
                                        before.lastUpdate, "fam", "0"}));
    EXPECT_EQ(exitArgs("CompModify", USER_EXIT_COMMITTED),
              (std::vector<std::string>{"lib", "library", "bob", "new text", "full", "fam", "0"}));
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    // Subscribers are addressed by component id and action name, so renaming the component does
    // not lose them.
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(id) + " CompModify"});
    // Both the previous and the new owner are told when ownership moves.
    EXPECT_EQ(n[0].users, (std::vector<int>{alice, bob}));
    // The change lines are built in a fixed order, name, owner, description, process, and put into
    // message 179 as one text. That message still calls the component by its old name.
    std::string changes = text(431, "lib", "library");
    changes += text(432, "alice", "bob");
    changes += text(433, "", "new text");
    changes += text(1256, "none", "full");
    EXPECT_EQ(n[0].text, text(179, "lib", "fam", changes.c_str()));

    // "null" in any case clears the description; a longer word is text.
    ASSERT_EQ(run([](char *m) { return txCompModify("library", nullptr, nullptr, "NuLl", nullptr, m); }), 0) << msg;
    EXPECT_STREQ(comp("library").description, "");
    ASSERT_EQ(run([](char *m) { return txCompModify("library", nullptr, nullptr, "nullify", nullptr, m); }), 0);
    EXPECT_STREQ(comp("library").description, "nullify");

    // Nothing to change still updates and tells, with no changes listed.
    notices();
    ASSERT_EQ(run([](char *m) { return txCompModify("library", nullptr, nullptr, nullptr, nullptr, m); }), 0) << msg;
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(179, "library", "fam", ""));
    // With the owner unchanged, bob is listed once and not as both old and new owner.
    EXPECT_EQ(n[0].users, std::vector<int>{bob});
}

TEST_F(CompTx, ModifyRefusalsAndTheDeletedComponent) {
    makeComp("lib", "root", "alice");
    makeComp("other");
    makeComp("dropped", "root", "alice");
    ASSERT_EQ(run([](char *m) { return txCompDelete("dropped", m); }), 0);
    CompRecord d = comp("dropped");
    // A null field means that the request leaves that value alone, so each case sets only the one
    // field that should cause its refusal.
    const struct {
        const char *what, *actor, *component, *newName, *owner, *description, *process;
        int rc;
        std::string text;
    } cases[] = {
        {"unknown", "fam", "nowhere", nullptr, nullptr, nullptr, nullptr, 53, text(53, "nowhere")},
        {"new name in use", "fam", "lib", "other", nullptr, nullptr, nullptr, 48, text(48, "other")},
        {"new name of a deleted one", "fam", "lib", "dropped", nullptr, nullptr, nullptr, 48, text(48, "dropped")},
        {"no authority", "bob", "lib", nullptr, nullptr, "x", nullptr, 51, text(51, "CompModify", "lib")},
        {"unknown owner", "fam", "lib", nullptr, "zed", nullptr, nullptr, 154, text(154, "zed")},
        {"unknown process", "fam", "lib", nullptr, nullptr, nullptr, "bogus", 1255, text(1255, "bogus")},
        {"description of a deleted one", "fam", "dropped", nullptr, nullptr, "x", nullptr, 49,
         text(49, "dropped", d.dropDate)},
    };
    for (const auto &c : cases) {
        actAs(c.actor);
        int rc =
            run([&](char *m) { return txCompModify(c.component, c.newName, c.owner, c.description, c.process, m); });
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(std::string(msg), c.text) << c.what;
    }
    actAs("fam");
    // The owner of a deleted component can still be changed.
    ASSERT_EQ(run([](char *m) { return txCompModify("dropped", nullptr, "bob", nullptr, nullptr, m); }), 0) << msg;
    // Only the description was refused with 49 above; an owner change alone passes and leaves the
    // component deleted.
    EXPECT_EQ(comp("dropped").userId, bob);
}

// Follows one component through changes of process, each turning some switches off. The steps
// build on each other: items and verification records left by one step decide whether the next is
// refused, so reordering them changes the expected codes.
TEST_F(CompTx, SwitchChecksRefuseAndTurningVerificationOffClearsNotReadyRecords) {
    // 'full' turns all four switches on, so every later process with fewer switches has something
    // to turn off.
    int id = makeComp("lib", "root", nullptr, "full");
    addItem(10, "feature", id, "design");
    addItem(11, "defect", id, "working");
    addItem(12, "feature", id, "closed");
    addVerify(11, 1000, "notReady");
    addVerify(12, 1000, "notReady");
    // Feature DSR off while a feature is in design.
    EXPECT_EQ(run([](char *m) { return txCompModify("lib", nullptr, nullptr, nullptr, "verify", m); }), 1226);
    // 'verify' turns both DSR switches off. The only defect is in working state, so it is the
    // feature in design that causes 1226.
    EXPECT_EQ(std::string(msg), text(1226, "lib"));
    // Moves the feature out of design so that it cannot hold up the later steps that turn feature
    // DSR off.
    ASSERT_EQ(dbExecute("UPDATE DEFECTS SET STATE='working' WHERE ID=10"), 0);
    EXPECT_EQ(dbCommit(), 0);
    // Verification off (feature first) clears the not-ready records of the
    // open items, then the defect DSR... all pass here.
    ASSERT_EQ(run([](char *m) { return txCompModify("lib", nullptr, nullptr, nullptr, "dsr", m); }), 0) << msg;
    // Item 11 is open, so its notReady record goes when defect verification is switched off.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=11"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=12"), 1) << "a closed item keeps its records";
    EXPECT_STREQ(comp("lib").featureVerify, "no");

    // A later refusal rolls the clean-up back: verification on again, then
    // off together with defect DSR while a defect is in review.
    ASSERT_EQ(run([](char *m) { return txCompModify("lib", nullptr, nullptr, nullptr, "full", m); }), 0) << msg;
    // The earlier record of item 11 was deleted above, so a new one is needed to show whether the
    // next clean-up is undone.
    addVerify(11, 1001, "notReady");
    addItem(13, "defect", id, "review");
    // 'none' turns everything off at once: the verification switches pass and clear the record of
    // item 11, then defect DSR is refused because item 13 is in review. The count of 1 below
    // proves that the clearing did not survive.
    EXPECT_EQ(run([](char *m) { return txCompModify("lib", nullptr, nullptr, nullptr, "none", m); }), 1228);
    EXPECT_EQ(std::string(msg), text(1228, "lib"));
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM VERIFY WHERE DEFECTID=11"), 1);
    EXPECT_STREQ(comp("lib").process, "full");

    // A ready verification record of a feature keeps feature verification.
    addVerify(10, 1000, "ready");
    // 'dsr' keeps both DSR switches on, so the defect in review does not matter here and the
    // refusal comes from the ready record of feature 10.
    EXPECT_EQ(run([](char *m) { return txCompModify("lib", nullptr, nullptr, nullptr, "dsr", m); }), 1227);
    EXPECT_EQ(std::string(msg), text(1227, "lib"));

    // A process with the same switches runs no check at all.
    ASSERT_EQ(dbExecute("INSERT INTO CFGCOMPROC (NAME, CONFIG) VALUES ('all4', 'dsrDefect'), ('all4', 'dsrFeature'),"
                        " ('all4', 'verifyDefect'), ('all4', 'verifyFeature')"),
              0);
    EXPECT_EQ(dbCommit(), 0);
    // 'all4' yields the same switches as 'full'. The defect in review and the ready record are
    // still there and would refuse a process that turned their switches off, yet this change
    // passes.
    ASSERT_EQ(run([](char *m) { return txCompModify("lib", nullptr, nullptr, nullptr, "all4", m); }), 0) << msg;
}

TEST_F(CompTx, DeleteNeedsAComponentWithoutChildrenOrActiveWork) {
    int id = makeComp("lib", "root", "alice");
    int sub = makeComp("sub", "lib");
    addAccess(id, bob, "viewer");
    // The literal 3 is lib, the first component created, and 1001 is bob. The row is there to be
    // removed by the deletion of lib.
    ASSERT_EQ(dbExecute("INSERT INTO NOTIFICATION (COMPID, USERID, INTERESTNAME) VALUES (3, 1001, 'all')"), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(run([](char *m) { return txCompDelete("root", m); }), 833);
    EXPECT_EQ(std::string(msg), text(833));
    // lib still has sub below it, which is reason enough to refuse before any work is looked at.
    EXPECT_EQ(run([](char *m) { return txCompDelete("lib", m); }), 50);
    EXPECT_EQ(std::string(msg), text(50, "lib"));
    actAs("bob");
    // Bob's viewer grant on lib also covers sub, but it does not include deletion.
    EXPECT_EQ(run([](char *m) { return txCompDelete("sub", m); }), 51);
    actAs("fam");

    // Each entry puts one kind of active work on sub, expects its refusal and then takes the
    // obstacle away again, so that the next entry is tested alone. The defect is closed rather
    // than removed, which also shows that a closed defect does not stop the final deletion.
    const struct {
        const char *what;
        const char *insert;
        const char *undo;
        int rc;
    } inUse[] = {
        {"active file", "INSERT INTO FILES (ID, COMPID, SOURCEID, RELEASEID) VALUES (1, 4, 1, 1)", "DELETE FROM FILES",
         98},
        {"active release", "INSERT INTO RELEASES (ID, NAME, COMPID) VALUES (50, 'r', 4)", "DELETE FROM RELEASES", 801},
        {"open defect", "INSERT INTO DEFECTS (ID, TYPE, NAME, COMPID, STATE) VALUES (60, 'defect', 'd', 4, 'open')",
         "UPDATE DEFECTS SET STATE='closed'", 356},
        {"ready sizing", "INSERT INTO SIZES (DEFECTID, COMPID, STATE, RELEASEID) VALUES (60, 4, 'ready', 50)",
         "DELETE FROM SIZES", 1167},
    };
    // The SQL above names component 4 literally; if sub had another id, the inserts would hit the
    // wrong component, so the test stops here.
    ASSERT_EQ(sub, 4);
    for (const auto &c : inUse) {
        ASSERT_EQ(dbExecute(c.insert), 0) << c.what;
        EXPECT_EQ(dbCommit(), 0);
        EXPECT_EQ(run([](char *m) { return txCompDelete("sub", m); }), c.rc) << c.what;
        EXPECT_EQ(std::string(msg), text(c.rc, "sub")) << c.what;
        ASSERT_EQ(dbExecute(c.undo), 0);
        EXPECT_EQ(dbCommit(), 0);
    }
    // The refusals left sub's tree rows alone: itself, lib and root.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM COMPMEMBERS WHERE CHILDID=4"), 3);

    // The child has to go first, since lib is refused with 50 while sub is below it.
    ASSERT_EQ(run([](char *m) { return txCompDelete("sub", m); }), 0) << msg;
    ASSERT_EQ(run([](char *m) { return txCompDelete("lib", m); }), 0) << msg;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM COMPMEMBERS WHERE CHILDID IN (3, 4) OR PARENTID IN (3, 4)"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ACCESSTABLE WHERE COMPID=3"), 0);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM NOTIFICATION WHERE COMPID=3"), 0);
    // Deletion keeps the component's row and only sets its drop date, which is what makes
    // re-creation possible. The copy is compared again after lib comes back.
    CompRecord c = comp("lib");
    EXPECT_STRNE(c.dropDate, "");
    std::vector<Notice> n = notices();
    // Exactly two notices, one per deletion: none of the refusals above sent any.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1].text, text(436, "lib", "fam"));
    EXPECT_EQ(n[1].users, std::vector<int>{alice});
    EXPECT_EQ(run([](char *m) { return txCompDelete("lib", m); }), 49) << "deleted already";

    // Re-creation: only of a deleted component, below an active parent, with
    // its old name, owner and process, and without its old lists.
    EXPECT_EQ(run([](char *m) { return txCompRecreate("root", "root", m); }), 52);
    EXPECT_EQ(std::string(msg), text(52, "root"));
    EXPECT_EQ(run([](char *m) { return txCompRecreate("nowhere", "root", m); }), 53);
    // Both are deleted at this point, and the refusal is about the parent lib.
    EXPECT_EQ(run([](char *m) { return txCompRecreate("sub", "lib", m); }), 49);
    makeComp("home");
    recordExit("CompRecreate", USER_EXIT_CHECKED);
    ASSERT_EQ(run([](char *m) { return txCompRecreate("lib", "home", m); }), 0) << msg;
    EXPECT_EQ(exitArgs("CompRecreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"lib", "home", c.dropDate, "fam", "0"}));
    CompRecord back = comp("lib");
    EXPECT_STREQ(back.dropDate, "");
    EXPECT_EQ(back.userId, alice);
    // Re-creation clears the drop date but leaves lastUpdate as the deletion left it.
    EXPECT_STREQ(back.lastUpdate, c.lastUpdate);
    // The tree rows are built anew for the new place: home directly above, and root reached
    // through home.
    EXPECT_EQ(compChildOf(compId("home"), 3), 1);
    EXPECT_EQ(compChildOf(2, 3), 1);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM ACCESSTABLE WHERE COMPID=3"), 0);
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(435, "lib", "home", "fam"));
    EXPECT_EQ(n[0].users, (std::vector<int>{alice, 1}));
}

TEST_F(CompTx, ViewShowsTheStanzaTheLongFormOrTheProcess) {
    makeComp("lib", "root", "alice", "dsr");
    makeComp("a", "lib");
    makeComp("b", "lib");
    makeComp("a1", "a");
    // Gives a1 two parents, so that the long view has to show it twice below lib and list both
    // parents when a1 itself is viewed.
    ASSERT_EQ(run([](char *m) { return txCompLink("a1", "b", m); }), 0) << msg;
    CompViewRecord v{};
    // Fetched only for the dates, which the expected stanza must repeat exactly.
    ASSERT_EQ(dbgCompViewGetByName(&v, "lib"), 0);
    EXPECT_EQ(dbCommit(), 0);
    // From here the view output is captured. Each viewText call returns only what was written
    // since the previous one, so it must be called after every view whose text would otherwise mix
    // with the next.
    catchView();
    ASSERT_EQ(run([](char *m) { return txCompView("lib", 0, m); }), 0) << msg;
    std::string stanza =
        text(780, "lib", "dsr", "yes", "no", "yes", "no", "alice", "", "", v.addDate, "", v.lastUpdate, "");
    EXPECT_EQ(viewText(), stanza);

    ASSERT_EQ(run([](char *m) { return txCompView("lib", 3, m); }), 0) << msg;
    // Children are indented by four more spaces per level, and a1 appears under a and again under
    // b. The parent list holds direct parents only.
    std::string tree =
        stanza + "children:\n" + "    a\n" + "        a1\n" + "    b\n" + "        a1\n" + "\n" + "parent:\n    root\n";
    EXPECT_EQ(viewText(), tree);
    ASSERT_EQ(run([](char *m) { return txCompView("a1", 3, m); }), 0) << msg;
    EXPECT_NE(viewText().find("children: none.\n\nparent:\n    a\n    b\n"), std::string::npos);

    ASSERT_EQ(run([](char *m) { return txCompView("lib", 4, m); }), 0) << msg;
    EXPECT_EQ(viewText(), text(1217, "lib", "dsr", "yes", "no", "yes", "no"));
    // Other form numbers are accepted and succeed without output.
    for (int form : {1, 2, 7}) {
        ASSERT_EQ(run([&](char *m) { return txCompView("lib", form, m); }), 0) << form;
        EXPECT_EQ(viewText(), "") << form;
    }
    // A deleted component can be viewed; a user without authority cannot.
    makeComp("old");
    ASSERT_EQ(run([](char *m) { return txCompDelete("old", m); }), 0);
    EXPECT_EQ(run([](char *m) { return txCompView("old", 0, m); }), 0) << msg;
    EXPECT_NE(viewText().find("old"), std::string::npos);
    EXPECT_EQ(run([](char *m) { return txCompView("nowhere", 0, m); }), 53);
    actAs("bob");
    EXPECT_EQ(run([](char *m) { return txCompView("lib", 0, m); }), 51);
    EXPECT_EQ(std::string(msg), text(51, "CompView", "lib"));
    // The refused request must print nothing at all of the component.
    EXPECT_EQ(viewText(), "");
    actAs("alice");
    EXPECT_EQ(run([](char *m) { return txCompView("lib", 0, m); }), 0) << "the owner may";
}

TEST_F(CompTx, DisplayFormsOfViewsAndProcesses) {
    makeComp("lib", "root", "alice", "dsr");
    makeComp("a", "lib");
    makeComp("a1", "a");
    CompViewRecord v{};
    ASSERT_EQ(dbgCompViewGetByName(&v, "lib"), 0);
    EXPECT_EQ(dbCommit(), 0);
    FILE *out = tmpfile();
    // netState is global, so the flag is put back to 0 after the last display call; left set, it
    // would carry over into later tests.
    netState.isFileReport = 1;
    compViewRDisplay(&v, msgFormat(668), out);
    compViewTDisplay(&v, msgFormat(738), out);
    // This form prints the descendants and not lib itself, with a depth that starts at 0: "0 a",
    // then "1 a1".
    bCompViewDisplay(&v, "", out);
    ProcessConfigRecord p{};
    strcpy(p.name, "dsr");
    strcpy(p.config, "dsrDefect");
    cfgcomprocRDisplay(&p, msgFormat(1260), out);
    cfgcomprocTDisplay(&p, msgFormat(1262), out);
    netState.isFileReport = 0;
    // C requires repositioning between writing to a stream and reading from it, and the reading
    // has to start at the beginning.
    rewind(out);
    std::string all;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) all.append(buf, n);
    fclose(out);
    char table[256];
    // Each column is both padded and cut to its width by a pair such as %-9.9s, so only the first
    // nine characters of the add date appear.
    snprintf(table, sizeof table, "%-15.15s %-15.15s %-15.15s %-9.9s %-9.9s %-40.40s\n", "lib", "dsr", "alice",
             v.addDate, "", "");
    std::string expected = std::string("lib|alice|||") + v.addDate + "||" + v.lastUpdate + "||dsr|yes|no|yes|no\n" +
                           table + "0 a\n1 a1\n" + "dsr|dsrDefect\n" + "dsr             dsrDefect      \n";
    EXPECT_EQ(all, expected);
}

TEST_F(CompTx, LinkAndUnlinkKeepTheTreeAndRefuseWhatWouldBreakIt) {
    int p1 = makeComp("p1");
    int p2 = makeComp("p2");
    int x = makeComp("x", "p1");
    int y = makeComp("y", "x");
    addAccess(p2, bob, "developer");
    // A snapshot of root's member rows before any link, each written as child id, rank and
    // reference count. The end of the test builds the same text again and compares the two.
    const std::string before = [&] {
        std::string rows;
        List *list = listNew();
        dbgCompmemberGetChildren(list, 2);
        listRewind(list);
        while (!listEnd(list)) {
            auto *r = static_cast<CompMemberRecord *>(listGet(list));
            rows +=
                std::to_string(r->childId) + "/" + std::to_string(r->rank) + "/" + std::to_string(r->reference) + " ";
        }
        // Passing free releases the records together with the list.
        listFree(list, free);
        EXPECT_EQ(dbCommit(), 0);
        return rows;
    }();
    // Link and unlink have the same signature, so one table drives both through a function
    // pointer. Linking x below itself or below y would close a cycle, and unlinking its only
    // parent would cut x off from the tree. The messages name the parent first and the component
    // second.
    const struct {
        const char *what;
        int (*tx)(const char *, const char *, char *);
        const char *component, *parent;
        int rc;
        std::string text;
    } refusals[] = {
        {"link the root", txCompLink, "root", "p1", 388, text(388)},
        {"already a parent", txCompLink, "x", "p1", 389, text(389, "p1", "x")},
        {"below itself", txCompLink, "x", "x", 47, text(47, "x", "x")},
        {"below a descendant", txCompLink, "x", "y", 47, text(47, "y", "x")},
        {"unknown parent", txCompLink, "x", "nowhere", 53, text(53, "nowhere")},
        {"not a parent", txCompUnlink, "x", "p2", 387, text(387, "p2", "x")},
        {"only parent", txCompUnlink, "x", "p1", 565, text(565, "p1", "x")},
    };
    for (const auto &r : refusals) {
        EXPECT_EQ(run([&](char *m) { return r.tx(r.component, r.parent, m); }), r.rc) << r.what;
        EXPECT_EQ(std::string(msg), r.text) << r.what;
    }
    // The authority counts on the component linked, not on the new parent.
    actAs("bob");
    // Bob has developer access on p2 but nothing on x, so he is refused.
    EXPECT_EQ(run([](char *m) { return txCompLink("x", "p2", m); }), 51);
    actAs("fam");

    ASSERT_EQ(run([](char *m) { return txCompLink("x", "p2", m); }), 0) << msg;
    // Linking x brings its whole subtree along: y becomes a descendant of p2 without being linked
    // itself.
    EXPECT_EQ(compChildOf(p2, y), 1);
    EXPECT_EQ(accessFind(y, bob, "FileCheckOut"), 1) << "access reaches y through the new parent";
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(430, "x", "p2", "fam"));
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(x) + " CompLink"});
    EXPECT_EQ(auditLines().back(), "CompLink,SUCCESS,x,p2");
    // The root now reaches y along two paths of the same length.
    CompMemberRecord r{};
    // Paths of equal length share one row: root-p1-x-y and root-p2-x-y are both three steps, so
    // the row of root, y and rank 3 counts 2 references. Unlinking must lower that count and not
    // delete the row, because the path through p1 remains.
    ASSERT_EQ(dbgCompmemberGet(&r, 2, y, 3), 0);
    EXPECT_EQ(r.reference, 2);

    ASSERT_EQ(run([](char *m) { return txCompUnlink("x", "p2", m); }), 0) << msg;
    EXPECT_EQ(compChildOf(p2, y), 0);
    // The path through p1 has to survive the removal of the one through p2.
    EXPECT_EQ(compChildOf(p1, y), 1);
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(434, "x", "p2", "fam"));
    std::string after;
    List *list = listNew();
    dbgCompmemberGetChildren(list, 2);
    listRewind(list);
    while (!listEnd(list)) {
        auto *m = static_cast<CompMemberRecord *>(listGet(list));
        after += std::to_string(m->childId) + "/" + std::to_string(m->rank) + "/" + std::to_string(m->reference) + " ";
    }
    listFree(list, free);
    EXPECT_EQ(dbCommit(), 0);
    // Equality covers ranks and reference counts too, so a count not lowered or a row left over
    // from the link would fail here.
    EXPECT_EQ(after, before);
}

}  // namespace

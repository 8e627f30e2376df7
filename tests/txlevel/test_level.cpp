// The level transactions in the test process: create, assign, modify and
// delete with their refusals and notices; the members with the level's
// move between working and integrate; the level view in its forms and the
// member and level rows of the report.
#include <string>

#include "exits.h"
#include "levelfixture.h"

namespace {

using Levels = LevelTest;

TEST_F(Levels, CreateRefusesWhatItMustAndTakesTheDefaultType) {
    actAs("fam");
    recordExit("LevelCreate", USER_EXIT_CHECKED);
    EXPECT_EQ(create("L1", "rLvl"), 0) << msg;
    LevelRecord l = level("L1", "rLvl");
    EXPECT_STREQ(l.state, "working");
    EXPECT_STREQ(l.type, "development") << "the family's default level type";
    EXPECT_EQ(l.userId, 1) << "the creator owns the level";
    EXPECT_STREQ(l.commitDate, "");
    // The exit gets the type as the caller passed it, here empty, although the row created by the
    // same call says development. An exit program therefore can't read the default from its
    // arguments.
    EXPECT_EQ(exitArgs("LevelCreate", USER_EXIT_CHECKED), (std::vector<std::string>{"L1", "rLvl", "", "fam", "0"}));
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(173, "L1", "rLvl", "fam"));
    // A creation notice goes to subscribers looked up by component and action, so the expected key
    // is the id in lib followed by the action name.
    EXPECT_EQ(n[0].subscribers, (std::vector<std::string>{std::to_string(lib) + " LevelCreate"}));
    // The type may be shortened: prod is stored as production, as the next check shows.
    EXPECT_EQ(create("L1", "rLvl2", "prod"), 0) << "the name is free in another release; " << msg;
    EXPECT_STREQ(level("L1", "rLvl2").type, "production");

    // Each row pairs a refused call with its return code and its whole message. Note a/b, where
    // the message quotes the name from the slash on and not the full name.
    const struct {
        const char *level, *release, *type;
        int rc;
        std::string text;
    } cases[] = {
        {"L1", "rLvl", nullptr, 27, text(27, "L1", "rLvl")},
        {"L2", "rTrk", nullptr, 1286, text(1286, "LevelCreate", "L2", "rTrk", "track")},
        {"L2", "nosuch", nullptr, 475, text(475, "nosuch")},
        {"L2", "rLvl", "x", 352, text(352, "x", "leveltype")},
        {"..", "rLvl", nullptr, 1851, text(1851, "..")},
        {".", "rLvl", nullptr, 1851, text(1851, ".")},
        {".L2", "rLvl", nullptr, 1851, text(1851, ".L2")},
        {"a/b", "rLvl", nullptr, 1851, text(1851, "/b")},
        {"", "rLvl", nullptr, 214, text(214, "")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(create(c.level, c.release, c.type), c.rc);
        EXPECT_EQ(msg, c.text);
    }
    // The two rows are L1 in rLvl and L1 in rLvl2, so none of the nine refused calls left a level
    // behind.
    EXPECT_EQ(rows("LEVELS"), 2);
    // Authority: dave has nothing; carl holds LevelCreate on lib; the
    // release's owner needs no entry.
    actAs("dave");
    EXPECT_EQ(create("L3", "rLvl"), 311);
    // A refusal for missing authority joins two texts: 32 with the action, then the transaction's
    // own. The comparison is exact, so their order matters too.
    EXPECT_EQ(msg, text(32, "LevelCreate") + text(311, "L3", "rLvl"));
    addAccess(lib, carl, "all");
    actAs("carl");
    // This is the name dave was just refused; the refused attempt has not taken it.
    EXPECT_EQ(create("L3", "rLvl"), 0) << msg;
    EXPECT_EQ(level("L3", "rLvl").userId, carl);
}

TEST_F(Levels, AssignModifyAndDeleteByTheOwnerAndTheirRefusals) {
    actAs("fam");
    ASSERT_EQ(create("L1", "rLvl"), 0) << msg;
    // The level name is fixed to L1 here. After the rename to L2 this lambda no longer finds its
    // level, which the check for 33 further down relies on.
    auto assign = [&](const char *to) { return run([&](char *m) { return txLevelAssign("L1", "rLvl", to, m); }); };
    // A null name leaves the level's name alone. The transaction takes the new name before the
    // release, unlike the order of the lambda's use in the checks below.
    auto modify = [&](const char *lvl, const char *name, const char *type) {
        return run([&](char *m) { return txLevelModify(lvl, name, "rLvl", type, m); });
    };
    auto del = [&](const char *lvl) { return run([&](char *m) { return txLevelDelete(lvl, "rLvl", m); }); };
    EXPECT_EQ(assign("fam"), 313);
    EXPECT_EQ(msg, text(313, "L1", "rLvl", "fam"));
    // Discards the notice from the creation, so that the count of one below covers the assignment
    // alone.
    notices();
    EXPECT_EQ(assign("carl"), 0) << msg;
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    // The new owner is addressed directly as a user, not found through a subscription.
    EXPECT_EQ(n[0].users, (std::vector<int>{carl}));
    EXPECT_EQ(n[0].text, text(172, "L1", "rLvl", "carl", "fam"));
    EXPECT_EQ(auditLines().back(), "LevelAssign,SUCCESS,L1,rLvl,carl");

    // The owner acts without any access-list entry; dave is refused.
    actAs("dave");
    EXPECT_EQ(modify("L1", "L9", nullptr), 547);
    EXPECT_EQ(msg, text(32, "LevelModify") + text(547, "L1", "rLvl"));
    EXPECT_EQ(del("L1"), 312);
    EXPECT_EQ(assign("dave"), 310);
    actAs("carl");
    recordExit("LevelModify", USER_EXIT_COMMITTED);
    EXPECT_EQ(modify("L1", "L2", "test"), 0) << msg;
    // The exit sees both sides of the change: old and new name, then the release, then old and new
    // type. State and acting user follow.
    EXPECT_EQ(exitArgs("LevelModify", USER_EXIT_COMMITTED),
              (std::vector<std::string>{"L1", "L2", "rLvl", "development", "test", "working", "carl", "0"}));
    LevelRecord l = level("L2", "rLvl");
    EXPECT_STREQ(l.type, "test");
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    // The changes are built as one string, 549 for the rename followed by 550 for the type, and
    // inserted into 548. The temporary string lives until the full expression ends, so its c_str()
    // stays valid during the call.
    EXPECT_EQ(n[0].text, text(548, "L1", "rLvl", "carl", (text(549, "L1", "L2") + text(550, "development", "test")).c_str()));
    // A failing type lookup takes the rename back with it.
    EXPECT_EQ(modify("L2", "L3", "nosuch"), 352);
    // An id of 0 is how level() reports that no such level exists.
    EXPECT_EQ(level("L3", "rLvl").id, 0);
    EXPECT_STREQ(level("L2", "rLvl").type, "test");
    actAs("fam");
    ASSERT_EQ(create("L4", "rLvl"), 0) << msg;
    actAs("carl");
    // Renaming onto a name in use gives the same code, 27, as creating a duplicate, and the
    // message names the wanted name L4 and not L2.
    EXPECT_EQ(modify("L2", "L4", nullptr), 27);
    EXPECT_EQ(msg, text(27, "L4", "rLvl"));
    EXPECT_EQ(modify("L2", "../x", nullptr), 1851);

    // A committed level keeps its name but may change its type; it cannot
    // be deleted.
    sql("UPDATE LEVELS SET COMMITDATE='126/05/05 10:00:00', STATE='commit' WHERE NAME='L2'");
    // Name and type are sent together, and the refused rename must hold back the type as well; the
    // level is still test afterwards.
    EXPECT_EQ(modify("L2", "L5", "production"), 31);
    EXPECT_EQ(msg, text(31, "L2", "rLvl"));
    EXPECT_STREQ(level("L2", "rLvl").type, "test");
    EXPECT_EQ(modify("L2", nullptr, "production"), 0) << msg;
    EXPECT_STREQ(level("L2", "rLvl").type, "production");
    EXPECT_EQ(del("L2"), 889);
    EXPECT_EQ(msg, text(889, "L2", "rLvl", "commit"));
    actAs("fam");
    EXPECT_EQ(assign("bob"), 33) << "the level was renamed";
    EXPECT_EQ(run([&](char *m) { return txLevelAssign("L2", "rLvl", "bob", m); }), 0) << "committed levels move";
    // An integrate level goes with its inclusion rows; the track stays.
    put(7001, "rLvl", 5001, "integrate");
    ASSERT_EQ(addMember("L4", "rLvl", "d1"), 0) << msg;
    notices();
    EXPECT_EQ(del("L4"), 0) << msg;
    EXPECT_EQ(rows("INCLUSIONS"), 0);
    EXPECT_EQ(trackState(7001), "integrate\n");
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(177, "L4", "rLvl", "fam"));
}

// The level's state follows its membership: the first addition turns working into integrate,
// removing one of two members keeps integrate, and removing the last returns it to working.
TEST_F(Levels, MembersMoveTheLevelBetweenWorkingAndIntegrate) {
    actAs("fam");
    ASSERT_EQ(create("L1", "rLvl"), 0) << msg;
    // With carl as owner and fam as actor, the notice checks can tell the receiver from the user
    // named in the text.
    ASSERT_EQ(run([&](char *m) { return txLevelAssign("L1", "rLvl", "carl", m); }), 0) << msg;
    // The three track states separate the outcomes: d1 in fix is accepted with a warning, d3 in
    // integrate is accepted silently, and f1 in approve is refused with 554.
    put(7001, "rLvl", 5001, "fix");
    put(7003, "rLvl", 5003, "integrate");
    put(7004, "rLvl", 5004, "approve");
    notices();
    EXPECT_EQ(addMember("L1", "rLvl", "d1"), 0) << msg;
    EXPECT_EQ(msg, text(555, "defect", "d1", "rLvl", "L1")) << "a track in fix comes in with a warning";
    EXPECT_STREQ(kind, "defect");
    EXPECT_STREQ(level("L1", "rLvl").state, "integrate");
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, (std::vector<int>{carl}));
    EXPECT_EQ(n[0].text, text(174, "defect", "d1", "rLvl", "L1", "fam"));
    EXPECT_EQ(auditLines().back(), "MemberCreate,SUCCESS,L1,d1,rLvl");
    EXPECT_EQ(addMember("L1", "rLvl", "d3"), 0) << msg;
    EXPECT_EQ(msg, std::string());
    notices();

    // The kind is filled when the item has a track in the release, even if the call is refused.
    // For d2, which has none, it stays empty although the message itself says defect.
    const struct {
        const char *release, *item;
        int rc;
        std::string text, kindWord;
    } refusals[] = {
        {"rLvl", "d1", 197, text(197, "defect", "d1", "rLvl", "L1"), "defect"},
        {"rLvl", "f1", 554, text(554, "feature", "f1", "rLvl"), "feature"},
        {"rLvl", "d2", 145, text(145, "rLvl", "defect", "d2"), ""},
        {"rLvl", "nosuch", 1560, text(1560, "nosuch"), ""},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(addMember("L1", c.release, c.item), c.rc);
        EXPECT_EQ(msg, c.text);
        EXPECT_EQ(kind, c.kindWord);
    }
    EXPECT_EQ(dropMember("L1", "rLvl", "f1"), 198);
    EXPECT_EQ(msg, text(198, "feature", "f1", "rLvl", "L1"));
    EXPECT_STREQ(kind, "feature");
    EXPECT_EQ(rows("INCLUSIONS"), 2);
    EXPECT_TRUE(notices().empty());

    // Authority: the level's owner needs nothing; dave is refused, with
    // 1560 between the texts when no item has the name.
    actAs("dave");
    // d1 is already a member, yet the answer is 315 and not the duplicate's 197: authority is
    // decided first.
    EXPECT_EQ(addMember("L1", "rLvl", "d1"), 315);
    EXPECT_EQ(msg, text(317, "MemberCreate") + text(315, "defect", "d1", "rLvl", "L1"));
    EXPECT_EQ(dropMember("L1", "rLvl", "nosuch"), 314);
    EXPECT_EQ(msg, text(317, "MemberDelete") + text(1560, "nosuch") + text(314, "", "nosuch", "rLvl", "L1"));
    EXPECT_STREQ(kind, "");
    actAs("carl");
    EXPECT_EQ(dropMember("L1", "rLvl", "d1"), 0) << msg;
    EXPECT_STREQ(level("L1", "rLvl").state, "integrate");
    EXPECT_EQ(dropMember("L1", "rLvl", "d3"), 0) << msg;
    EXPECT_STREQ(level("L1", "rLvl").state, "working") << "the last member's removal";
    // Joining and leaving the level did not touch the track, which is still in fix.
    EXPECT_EQ(trackState(7001), "fix\n");

    // Releases without the level subprocess or without tracking; a
    // committed level.
    actAs("fam");
    put(7101, "rTrk", 5001, "integrate");
    // The row is inserted directly because LevelCreate refuses this release with 1286; without it
    // the member call's own check for the subprocess could not be reached.
    sql("INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, STATE, TYPE) VALUES (9001, 'LT', " +
        std::to_string(rel("rTrk").id) + ", 1, 'working', 'test')");
    EXPECT_EQ(addMember("LT", "rTrk", "d1"), 1275);
    EXPECT_EQ(msg, text(1275, "d1", "rTrk", "LT", "track"));
    ASSERT_EQ(create("LV", "rLv"), 0) << msg;
    EXPECT_EQ(addMember("LV", "rLv", "d1"), 316);
    EXPECT_EQ(msg, text(316, "LV", "rLv"));
    // Puts d3 back before the commit state is set, so that the drop below names a real member and
    // 43 can only come from the level being committed.
    ASSERT_EQ(addMember("L1", "rLvl", "d3"), 0) << msg;
    sql("UPDATE LEVELS SET COMMITDATE='126/05/05 10:00:00', STATE='commit' WHERE NAME='L1'");
    EXPECT_EQ(addMember("L1", "rLvl", "d1"), 43);
    EXPECT_EQ(dropMember("L1", "rLvl", "d3"), 43);
    EXPECT_EQ(msg, text(43, "L1", "rLvl"));
    EXPECT_EQ(rows("INCLUSIONS"), 1);
}

TEST_F(Levels, TheViewInItsFormsAndTheReportRows) {
    actAs("fam");
    ASSERT_EQ(create("L1", "rLvl"), 0) << msg;
    LevelRecord l = level("L1", "rLvl");
    // Starts a fresh capture, runs the view and returns what it printed. The return code is
    // checked with EXPECT because gtest's ASSERT macros return void and cannot be used in a lambda
    // that returns a string.
    auto view = [&](int format) {
        catchView();
        int rc = run([&](char *m) { return txLevelView("L1", "rLvl", format, m); });
        EXPECT_EQ(rc, 0) << msg;
        return viewText();
    };
    // The superuser's name and area as the family-creation script makes them.
    UserRecord fam{};
    dbgUserGetById(&fam, 1);
    EXPECT_EQ(dbCommit(), 0);
    std::string stanza =
        text(777, "L1", "rLvl", "development", "fam", fam.name, fam.area, l.addDate, "", l.lastUpdate, "working");
    EXPECT_EQ(view(0), stanza);
    // Without members, form 3 adds 643 and 636 to the stanza. With members, 643 is followed by
    // 692, one 735 line per member and 634.
    EXPECT_EQ(view(3), stanza + text(643) + text(636));
    // Form 1 prints nothing but still succeeds and is still audited.
    EXPECT_EQ(view(1), "");
    EXPECT_EQ(auditLines().back(), "LevelView,SUCCESS,L1,rLvl");
    put(7001, "rLvl", 5001, "integrate");
    put(7003, "rLvl", 5003, "integrate");
    ASSERT_EQ(addMember("L1", "rLvl", "d1"), 0) << msg;
    ASSERT_EQ(addMember("L1", "rLvl", "d3"), 0) << msg;
    // The level is read again because adding members changed its row; the old copy would give a
    // stale stanza.
    l = level("L1", "rLvl");
    stanza = text(777, "L1", "rLvl", "development", "fam", fam.name, fam.area, l.addDate, "", l.lastUpdate,
                  "integrate");
    std::string members = view(3);
    EXPECT_EQ(members.substr(0, stanza.size()), stanza);
    EXPECT_EQ(members.substr(stanza.size()),
              text(643) + text(692) + text(735, "d", "d1", "the d1!abstract") + text(735, "d", "d3", "the d3!abstract") +
                  text(634));
    actAs("dave");
    // Called directly, since the view lambda expects a return code of 0.
    EXPECT_EQ(run([&](char *m) { return txLevelView("L1", "rLvl", 0, m); }), 871);
    EXPECT_EQ(msg, text(32, "LevelView") + text(871, "L1", "rLvl"));

    // The raw rows of the report: ten fields of a level, eight of a member
    // with the prefix last.
    actAs("fam");
    catchView();
    ASSERT_EQ(run([&](char *m) { return txReport("levelView", "name = 'L1'", 1, m); }), 0) << msg;
    l = level("L1", "rLvl");
    // The doubled bar is the empty commit date, which keeps its place among the ten fields.
    EXPECT_EQ(viewText(), "L1|rLvl|development|fam|" + std::string(fam.name) + "|" + fam.area + "|" + l.addDate +
                              "||" + l.lastUpdate + "|integrate\n");
    catchView();
    ASSERT_EQ(run([&](char *m) { return txReport("inclusionView", "defectName = 'd1'", 1, m); }), 0) << msg;
    UserRecord c{};
    dbgUserGetById(&c, carl);
    EXPECT_EQ(dbCommit(), 0);
    // The user columns show carl although fam created the level and added the member, so they
    // describe neither the level's owner nor the one who added it.
    EXPECT_EQ(viewText(), "L1|rLvl|d1||carl|" + std::string(c.name) + "|" + c.area + "|d\n");
}

}  // namespace

// The user transactions: create with its stored address, delete with the
// last-superuser and still-in-use refusals, re-create, modify with its
// checks, the view and the description of the configurable fields.
#include <cstring>
#include <string>

#include "configfield.h"
#include "etc.h"
#include "exits.h"
#include "session.h"
#include "transactions.h"
#include "txtest.h"
#include "txuser.h"

namespace {

// The fixture for the user transactions. On top of what TxTest sets up it adds two accounts: alice
// (id 1000), active and no superuser, and gone (id 1001), created and then dropped, so that its
// row is still in USERS with a drop date. Tests act as fam, a superuser, until they call actAs.
// They call a transaction through run, compare its return code, and then look at msg, the tables,
// the notices, the exit arguments and the audit lines.
class UserTx : public TxTest {
  protected:
    // The base class goes first because the rows below need its database. The final commit makes
    // both accounts part of the starting state, so a transaction that rolls back cannot take them
    // away.
    void SetUp() override {
        TxTest::SetUp();
        ASSERT_EQ(readConfigReport(), 0);
        alice = addUserRow(1000, "alice");
        addUserRow(1001, "gone");
        dbgUserDrop(1001, now(), now());
        EXPECT_EQ(dbCommit(), 0);
    }
    // Reads a row by login, deleted users included: the delete test uses it to see alice's drop
    // date. A missing login fails the test but does not stop it, and the caller then gets a zeroed
    // record. The commit ends the read before the next transaction starts.
    UserRecord user(const char *login) {
        UserRecord u{};
        EXPECT_EQ(dbgUserGetByLogin(&u, login), 0) << login;
        EXPECT_EQ(dbCommit(), 0);
        return u;
    }
    int users() { return countRows("SELECT COUNT(*) FROM USERS"); }
    int alice = 0;
};

TEST_F(UserTx, CreateStoresTheAddressWithALowerCaseHostAndWelcomesTheUser) {
    // Arguments reach the checked exit as the caller typed them: the address below still has its
    // capitals in Mail.Example while the stored row has them lowered. The superuser word that was
    // left out arrives as "no".
    recordExit("UserCreate", USER_EXIT_CHECKED);
    ASSERT_EQ(run([](char *m) {
                  return txUserCreate("Bob", "Bob B", "dev", "Bob.B@Mail.Example", nullptr, nullptr, nullptr, m);
              }),
              0)
        << msg;
    UserRecord u = user("Bob");
    // Ids come from the 'general' serial, which stands at 2 before any create, so Bob gets 3. The
    // fixture's 1000 and 1001 were given explicitly and do not move it.
    EXPECT_EQ(u.id, 3);
    EXPECT_STREQ(u.address, "Bob.B@mail.example");
    EXPECT_STREQ(u.superUser, "no");
    EXPECT_STREQ(u.name, "Bob B");
    EXPECT_STREQ(u.area, "dev");
    EXPECT_STREQ(u.addDate, u.lastUpdate);
    EXPECT_EQ(exitArgs("UserCreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"Bob", "Bob B", "dev", "Bob.B@Mail.Example", "no", "", "fam", "0"}));
    // The welcome names its receiver directly by id. Nobody gets it through a subscription, which
    // is why the subscriber list has to be empty.
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].users, std::vector<int>{3});
    EXPECT_TRUE(n[0].subscribers.empty());
    EXPECT_TRUE(n[0].removed.empty()) << "the welcome goes to the new user only";
    EXPECT_EQ(n[0].text, text(195, "Bob"));
    EXPECT_EQ(auditLines().back(), "UserCreate,SUCCESS,Bob");

    // Without a separator the argument is the host; ':' separates too.
    const struct {
        // Traced: "Mail.Example" has no separator, so the login being created goes in front.
        // "Dave:HOST" keeps the capital of its login part, lowers the host and is stored with '@'.
        // In "e@x@y" the host ends at the second separator, which leaves "e@x".
        const char *login, *address, *stored;
    } addresses[] = {
        {"carol", "Mail.Example", "carol@mail.example"},
        {"dave", "Dave:HOST", "Dave@host"},
        {"erin", "e@x@y", "e@x"},
    };
    for (const auto &a : addresses) {
        ASSERT_EQ(run([&](char *m) {
                      return txUserCreate(a.login, nullptr, nullptr, a.address, "yes", nullptr, nullptr, m);
                  }),
                  0)
            << msg;
        EXPECT_STREQ(user(a.login).address, a.stored) << a.address;
        EXPECT_STREQ(user(a.login).superUser, "yes");
    }
}

TEST_F(UserTx, CreateRefusals) {
    const int before = users();
    // Both strings must outlive the table below, which keeps pointers into them. The name is one
    // character over the limit: 64 given, 63 allowed, and message 1154 reports both numbers.
    const std::string longHost(128, 'h');
    const std::string longName(64, 'n');
    // Each row breaks one rule and is otherwise acceptable, so the code returned belongs to that
    // rule. A deleted user's login counts as taken, just like an active one. An absent login and
    // an overlong host share code 214 and differ only in the text inserted.
    const struct {
        const char *what, *actor, *login, *name, *address, *values;
        int rc;
        std::string text;
    } cases[] = {
        {"not a superuser", "alice", "x", nullptr, "h", nullptr, 150, text(150)},
        {"login in use", "fam", "alice", nullptr, "h", nullptr, 152, text(152, "alice")},
        {"login of a deleted user", "fam", "gone", nullptr, "h", nullptr, 152, text(152, "gone")},
        {"no login", "fam", nullptr, nullptr, "h", nullptr, 214, text(214, "")},
        {"no address", "fam", "x", nullptr, nullptr, nullptr, 157, text(157)},
        {"no host part", "fam", "x", nullptr, "x@", nullptr, 157, text(157)},
        {"host part too long", "fam", "x", nullptr, longHost.c_str(), nullptr, 214, text(214, longHost.c_str())},
        {"name too long", "fam", "x", longName.c_str(), "h", nullptr, 1154, text(1154, 64, 63)},
        {"an attribute without such a field", "fam", "x", nullptr, "h", "color red", 115, text(115, "-color")},
    };
    for (const auto &c : cases) {
        // The actor is set anew for each row because the first one acts as alice; without this the
        // later rows would all stop at 150.
        actAs(c.actor);
        int rc = run(
            [&](char *m) { return txUserCreate(c.login, c.name, nullptr, c.address, nullptr, nullptr, c.values, m); });
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(std::string(msg), c.text) << c.what;
    }
    // A refusal has to leave nothing behind: no row, no notice and no id used up, so the serial
    // still stands at 2.
    EXPECT_EQ(users(), before);
    EXPECT_EQ(countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'"), 2);
    EXPECT_TRUE(notices().empty());
}

TEST_F(UserTx, DeleteKeepsTheLastSuperusersAndUsersStillInUse) {
    // The refusal depends on who else is a superuser. While fam is the only one the answer is 922.
    // Once nohost exists but has no host list the answer becomes 920, since a superuser without a
    // host list does not count as a replacement.
    EXPECT_EQ(run([](char *m) { return txUserDelete("fam", m); }), 922);
    EXPECT_EQ(std::string(msg), text(922, "fam"));
    addUser(1002, "nohost", "yes");  // a second superuser without a host list
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(run([](char *m) { return txUserDelete("fam", m); }), 920);
    EXPECT_EQ(std::string(msg), text(920, "fam"));
    EXPECT_EQ(run([](char *m) { return txUserDelete("InheritedAccess", m); }), 1192);
    EXPECT_EQ(run([](char *m) { return txUserDelete("zed", m); }), 872);
    // Two messages are joined here: the reason the user cannot be used (154 for an unknown login,
    // 151 for a deleted one), then 872, which is also the return code.
    EXPECT_EQ(std::string(msg), text(154, "zed") + text(872));
    EXPECT_EQ(run([](char *m) { return txUserDelete("gone", m); }), 872);
    EXPECT_EQ(std::string(msg), text(151, "gone") + text(872));
    actAs("alice");
    EXPECT_EQ(run([](char *m) { return txUserDelete("alice", m); }), 159);
    actAs("fam");

    // Still in use: the first reference found refuses, in the fixed order.
    const struct {
        const char *insert;
        int rc;
    } inUse[] = {
        {"INSERT INTO FILESOUT (FILEID, USERID) VALUES (1, 1000)", 929},
        {"INSERT INTO ACCESSTABLE (COMPID, USERID, AUTHORITYNAME, AUTHORITYTYPE) VALUES (2, 1000, 'all', 'granted')",
         930},
        {"INSERT INTO COMPONENTS (ID, NAME, USERID) VALUES (40, 'c40', 1000)", 934},
        {"INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, STATE) VALUES (41, 'l', 1, 1000, 'working')", 941},
        {"INSERT INTO FIX (TRACKID, USERID, COMPID, STATE) VALUES (1, 1000, 2, 'active')", 946},
    };
    // All five references are in place before the first attempt, so the first answer, 929, already
    // shows which check comes first.
    for (const auto &c : inUse) ASSERT_EQ(dbExecute(c.insert), 0) << c.insert;
    EXPECT_EQ(dbCommit(), 0);
    for (const auto &c : inUse) {
        EXPECT_EQ(run([](char *m) { return txUserDelete("alice", m); }), c.rc);
        EXPECT_EQ(std::string(msg), text(c.rc, "alice"));
        // Only the reference just reported is removed, which uncovers the next one: 929, 930, 934,
        // 941, 946. The table's order is therefore the order of the checks. After the last round
        // nothing refers to alice and the delete below can succeed.
        ASSERT_EQ(dbExecute(c.rc == 929   ? "DELETE FROM FILESOUT"
                            : c.rc == 930 ? "DELETE FROM ACCESSTABLE"
                            : c.rc == 934 ? "DELETE FROM COMPONENTS WHERE ID=40"
                            : c.rc == 941 ? "DELETE FROM LEVELS"
                                          : "DELETE FROM FIX"),
                  0);
        EXPECT_EQ(dbCommit(), 0);
    }
    recordExit("UserDelete", USER_EXIT_CHECKED);
    ASSERT_EQ(run([](char *m) { return txUserDelete("alice", m); }), 0) << msg;
    EXPECT_EQ(exitArgs("UserDelete", USER_EXIT_CHECKED), (std::vector<std::string>{"alice", "", "fam", "0"}));
    // Deleting marks the row and does not remove it: the drop date is set to the same time as the
    // last update, and re-creation later empties it again.
    UserRecord u = user("alice");
    EXPECT_STRNE(u.dropDate, "");
    EXPECT_STREQ(u.dropDate, u.lastUpdate);
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM HOSTS WHERE USERID=1000"), 1) << "the host list stays";
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(auditLines().back(), "UserDelete,SUCCESS,alice");

    // Re-creation.
    EXPECT_EQ(run([](char *m) { return txUserRecreate("fam", m); }), 360);
    EXPECT_EQ(std::string(msg), text(360, "fam"));
    EXPECT_EQ(run([](char *m) { return txUserRecreate("zed", m); }), 154);
    ASSERT_EQ(run([](char *m) { return txUserRecreate("alice", m); }), 0) << msg;
    EXPECT_STREQ(user("alice").dropDate, "");
    // alice can act here only because she was just re-created. As she is no superuser, she is
    // refused with 160 before gone comes back.
    actAs("alice");
    EXPECT_EQ(run([](char *m) { return txUserRecreate("gone", m); }), 160);
}

TEST_F(UserTx, ModifyChangesWhatIsGivenWithinWhatTheActingUserMay) {
    // A checked-out file names its user by login, not by id, so a change of login must also
    // rewrite this row or the lock would stay with a name that no longer exists.
    ASSERT_EQ(dbExecute("INSERT INTO FILES (ID, COMPID, SOURCEID, RELEASEID, USERLOGIN) VALUES (1, 2, 1, 1, 'alice')"),
              0);
    EXPECT_EQ(dbCommit(), 0);
    recordExit("UserModify", USER_EXIT_CHECKED);
    // Read before the change, because the exit is given the old address and the old update time.
    // Its arguments run in pairs of old and new value: login, name, area, address and superuser,
    // with an empty string where nothing new was given.
    UserRecord old = user("alice");
    ASSERT_EQ(run([](char *m) {
                  return txUserModify("alice", "alicia", "Alicia", "qa", "Mail.Example", nullptr, nullptr, nullptr, m);
              }),
              0)
        << msg;
    UserRecord u = user("alicia");
    EXPECT_EQ(u.id, alice);
    EXPECT_STREQ(u.name, "Alicia");
    EXPECT_STREQ(u.area, "qa");
    EXPECT_STREQ(u.address, "alicia@mail.example") << "the new login is the login part";
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM FILES WHERE USERLOGIN='alicia'"), 1) << "check-out locks move";
    EXPECT_EQ(exitArgs("UserModify", USER_EXIT_CHECKED),
              (std::vector<std::string>{"alice", "alicia", "", "Alicia", "", "qa", old.address, "Mail.Example", "no",
                                        "", "", old.lastUpdate, "fam", "0"}));
    // A null pointer leaves a field as it is, while the word NULL, in capitals or small letters,
    // empties it.
    ASSERT_EQ(run([](char *m) {
                  return txUserModify("alicia", nullptr, "NULL", "null", nullptr, nullptr, nullptr, nullptr, m);
              }),
              0);
    EXPECT_STREQ(user("alicia").name, "");
    EXPECT_STREQ(user("alicia").area, "");

    // A user changes itself without superuser rights, but not others, and
    // cannot make itself a superuser.
    actAs("alicia");
    // Giving "no" to a user who already has no superuser rights takes nothing away and passes;
    // only "yes" in the next call is refused, with 155.
    EXPECT_EQ(
        run([](char *m) { return txUserModify("alicia", nullptr, "Me", nullptr, nullptr, "no", nullptr, nullptr, m); }),
        0)
        << msg;
    EXPECT_EQ(run([](char *m) {
                  return txUserModify("alicia", nullptr, nullptr, nullptr, nullptr, "yes", nullptr, nullptr, m);
              }),
              155);
    EXPECT_EQ(std::string(msg), text(155));
    EXPECT_EQ(
        run([](char *m) { return txUserModify("fam", nullptr, "x", nullptr, nullptr, nullptr, nullptr, nullptr, m); }),
        153);
    EXPECT_EQ(std::string(msg), text(153, "fam"));
    actAs("fam");
    EXPECT_EQ(run([](char *m) {
                  return txUserModify("alicia", "gone", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, m);
              }),
              152);
    EXPECT_EQ(
        run([](char *m) { return txUserModify("gone", nullptr, "x", nullptr, nullptr, nullptr, nullptr, nullptr, m); }),
        151);
}

// A change of a user is one stretch under the write lock, also when the
// acting user changes itself and then acts as it now is: a second taking of
// the lock would let other writers in between.
TEST_F(UserTx, AModifyTakesTheWriteLockOnceAndTheActingUserActsAsItNowIs) {
    struct Case {
        const char *actor, *target, *newLogin, *name;
    };
    // The order matters: the last case renames alice, so no later case could find her under that
    // login.
    const Case cases[] = {
        {"fam", "alice", nullptr, "Alice A"},    // the superuser changes another
        {"alice", "alice", nullptr, "Alice B"},  // a user changes its name
        {"alice", "alice", "alicia", "Alice C"}, // ... and its login
    };
    for (const Case &c : cases) {
        actAs(c.actor);
        int actorId = effectiveUser.id;
        // Read after actAs, so that only the locks taken by the modify itself are counted.
        long before = dbWriteLockCount();
        ASSERT_EQ(run([&](char *m) {
                      return txUserModify(c.target, c.newLogin, c.name, nullptr, nullptr, nullptr, nullptr, nullptr, m);
                  }),
                  0)
            << c.actor << " " << msg;
        EXPECT_EQ(dbWriteLockCount() - before, 1) << c.actor << " changing " << c.target;
        // The id stays the same even when the login changes. In the cases where the actor changes
        // itself, the session's copy of the user must already show the new name and login, without
        // another actAs.
        EXPECT_EQ(effectiveUser.id, actorId);
        if (strcmp(c.actor, c.target) == 0) {
            EXPECT_STREQ(effectiveUser.name, c.name);
            EXPECT_STREQ(effectiveUser.login, c.newLogin ? c.newLogin : c.target);
        }
    }
    EXPECT_STREQ(user("alicia").name, "Alice C");
}

TEST_F(UserTx, TheLastSuperusersKeepTheirRightsWhateverTheWord) {
    // Only the exact word "yes" would keep the rights: "non" and the capitalised "Yes" are taken
    // as giving them up, just like "no", and so meet the same refusal.
    for (const char *word : {"no", "non", "Yes"}) {
        EXPECT_EQ(run([&](char *m) {
                      return txUserModify("fam", nullptr, nullptr, nullptr, nullptr, word, nullptr, nullptr, m);
                  }),
                  923)
            << word;
        EXPECT_EQ(std::string(msg), text(923, "fam"));
    }
    // As with deletion, the code tells the two situations apart: 923 while fam is the only
    // superuser, 921 when there is another one but without a host list.
    addUser(1002, "nohost", "yes");
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(
        run([](char *m) { return txUserModify("fam", nullptr, nullptr, nullptr, nullptr, "no", nullptr, nullptr, m); }),
        921);
    // Unlike nohost, carol has a host list, so fam remains as a usable superuser when she steps
    // down, and she is allowed to.
    addUserRow(1003, "carol", "yes");
    // A superuser that gives up its rights acts without them at once.
    actAs("carol");
    EXPECT_EQ(run([](char *m) {
                  return txUserModify("carol", nullptr, nullptr, nullptr, nullptr, "no", nullptr, nullptr, m);
              }),
              0)
        << msg;
    EXPECT_STREQ(effectiveUser.superUser, "no");
    EXPECT_EQ(run([](char *m) { return txUserCreate("x", nullptr, nullptr, "h", nullptr, nullptr, nullptr, m); }), 150);
    actAs("fam");
    EXPECT_EQ(
        run([](char *m) { return txUserModify("fam", nullptr, nullptr, nullptr, nullptr, "no", nullptr, nullptr, m); }),
        921)
        << "carol is no superuser any more, and nohost has no host list";
}

TEST_F(UserTx, ViewShowsAnyUserInTheUsersFormats) {
    // Must come before the first view, whose output is otherwise not captured. The comparisons
    // below expect the text of the latest view alone, not a running total.
    catchView();
    UserRecord u = user("alice");
    ASSERT_EQ(run([](char *m) { return txUserView("alice", 0, m); }), 0) << msg;
    std::string stanza = text(798, "alice", "", "", u.address, u.addDate, "", u.lastUpdate, "no");
    EXPECT_EQ(viewText(), stanza);
    // With 3 the host list follows the same stanza that 0 prints; with no hosts the heading and
    // table give way to "hosts: none.". With 2, further down, nothing is printed for the same
    // user.
    ASSERT_EQ(run([](char *m) { return txUserView("alice", 3, m); }), 0) << msg;
    char member[128];
    snprintf(member, sizeof member, "    %-15.15s %-32.32s\n", "alice", "host.example");
    EXPECT_EQ(viewText(), stanza + "hosts:" + text(727) + member + "\n");
    ASSERT_EQ(dbExecute("DELETE FROM HOSTS WHERE USERID=1000"), 0);
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(run([](char *m) { return txUserView("alice", 3, m); }), 0) << msg;
    EXPECT_EQ(viewText(), stanza + "hosts: none.\n\n");
    actAs("alice");
    ASSERT_EQ(run([](char *m) { return txUserView("gone", 0, m); }), 0) << "every user may view every user";
    EXPECT_NE(viewText().find("gone"), std::string::npos);
    ASSERT_EQ(run([](char *m) { return txUserView("alice", 2, m); }), 0);
    EXPECT_EQ(viewText(), "");
    EXPECT_EQ(run([](char *m) { return txUserView("zed", 0, m); }), 154);
    // The view of zed that was just refused adds no line of its own at the end. A view's success
    // line also carries no user name, unlike those of create and delete.
    EXPECT_EQ(auditLines().back(), "UserView,SUCCESS");

    ASSERT_EQ(run([](char *m) { return txUserConfig(0, m); }), 0);
    EXPECT_EQ(viewText(), std::string(msgGet(1269)) + "no configurable field for this object\n");
}

}  // namespace

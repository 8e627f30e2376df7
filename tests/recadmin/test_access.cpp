// test_access.cpp - access lists and authority groups: entries inherited
// down the tree, restrictions on the component that carries them, the
// authority decision, the check before a grant, and the notification lists
// with their interest groups.
#include <algorithm>
#include <cstring>
#include <string>

#include "recadmin.h"

using Names = std::vector<std::string>;

static void addGroupAction(const char *name, const char *action) {
    AuthorityRecord a{};
    snprintf(a.name, sizeof a.name, "%s", name);
    snprintf(a.action, sizeof a.action, "%s", action);
    ASSERT_EQ(dbgAuthorityAdd(&a), 0);
}

static void addEntry(int compId, int userId, const char *group, const char *type) {
    AccessRecord a{compId, userId, "", ""};
    snprintf(a.authorityName, sizeof a.authorityName, "%s", group);
    snprintf(a.authorityType, sizeof a.authorityType, "%s", type);
    ASSERT_EQ(dbgAccessAdd(&a), 0);
}

// root(2) - p(10) - x(11) - y(12), and q(13) beside p; the groups "build"
// (CompLink, CompUnlink), "view" (FileView) and "wide" (CompLink,
// FileView); users ann (20), bob (21) and cid (22).
class AccessTest : public RecAdminTest {
  protected:
    enum { P = 10, X = 11, Y = 12, Q = 13, ANN = 20, BOB = 21, CID = 22 };
    void SetUp() override {
        RecAdminTest::SetUp();
        ASSERT_EQ(dbgAuthorityDeleteAll(), 0);
        addGroupAction("build", "CompLink");
        addGroupAction("build", "CompUnlink");
        addGroupAction("view", "FileView");
        addGroupAction("wide", "CompLink");
        addGroupAction("wide", "FileView");
        makeComp(P, "p", COMP_ROOT_ID);
        makeComp(X, "x", P);
        makeComp(Y, "y", X);
        makeComp(Q, "q", COMP_ROOT_ID);
        addUser(ANN, "ann");
        addUser(BOB, "bob");
        addUser(CID, "cid");
    }
};

TEST_F(AccessTest, EntriesAreTriplesOfEitherType) {
    addEntry(P, ANN, "build", "granted");
    addEntry(P, BOB, "build", "restricted");
    addEntry(Q, ANN, "build", "granted");
    EXPECT_EQ(dbgAccessExists(P, ANN, "build"), 1);
    EXPECT_EQ(dbgAccessExists(P, BOB, "build"), 1);
    EXPECT_EQ(dbgAccessExists(P, ANN, "view"), 0);
    EXPECT_EQ(dbgAccessExists(P, ANN, "Build"), 0);
    EXPECT_EQ(dbgAccessExists(X, ANN, "build"), 0);  // the table is not inherited
    EXPECT_EQ(dbgAccessExists(P, ANN, ""), 0);

    ASSERT_EQ(dbgAccessDelete(P, BOB, "build"), 0);  // a restricted entry goes like a granted one
    EXPECT_EQ(dbgAccessExists(P, BOB, "build"), 0);
    EXPECT_EQ(dbgAccessDelete(P, BOB, "build"), 0);
    ASSERT_EQ(dbgAccessDeleteAll(P), 0);
    EXPECT_EQ(dbgAccessExists(P, ANN, "build"), 0);
    EXPECT_EQ(dbgAccessExists(Q, ANN, "build"), 1);

    addEntry(P, ANN, "a|b\tc", "granted");
    EXPECT_EQ(dbgAccessExists(P, ANN, "a!b c"), 1);
    EXPECT_EQ(dbgAccessExists(P, ANN, "a|b\tc"), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(AccessTest, GrantsReachEveryComponentBelow) {
    addEntry(P, ANN, "build", "granted");
    struct {
        int comp;
        int exists, granted;
    } cases[] = {{P, 1, 1}, {X, 1, 0}, {Y, 1, 0}, {Q, 0, 0}, {COMP_ROOT_ID, 0, 0}};
    for (const auto &c : cases) {
        for (const char *action : {"CompLink", "CompUnlink"}) {
            EXPECT_EQ(dbgAccessfastExists(c.comp, ANN, action), c.exists) << c.comp << action;
            EXPECT_EQ(dbgAccessfastIsGranted(c.comp, ANN, action), c.granted) << c.comp << action;
            EXPECT_EQ(dbgAccessfastIsRestricted(c.comp, ANN, action), 0);
            EXPECT_EQ(accessRuleFind(c.comp, ANN, action), c.exists);
        }
        EXPECT_EQ(dbgAccessfastExists(c.comp, ANN, "FileView"), 0);
        EXPECT_EQ(dbgAccessfastExists(c.comp, BOB, "CompLink"), 0);
    }
    // A second path to y (through q) changes nothing about the answers.
    ASSERT_EQ(compTreeLink(Q, Y), COMPTREE_DONE);
    EXPECT_EQ(dbgAccessfastExists(Y, ANN, "CompLink"), 1);
    EXPECT_EQ(accessRuleFind(Q, ANN, "CompLink"), 0);
}

TEST_F(AccessTest, ARestrictionWorksOnTheComponentThatCarriesIt) {
    addEntry(P, BOB, "build", "granted");
    addEntry(X, BOB, "build", "restricted");
    addEntry(X, CID, "build", "restricted");  // cid holds nothing else
    EXPECT_EQ(dbgAccessfastIsRestricted(X, BOB, "CompLink"), 1);
    EXPECT_EQ(dbgAccessfastIsRestricted(Y, BOB, "CompLink"), 0);  // not seen below x
    EXPECT_EQ(dbgAccessfastExists(X, CID, "CompLink"), 0);        // the restricted entry is ignored
    EXPECT_EQ(dbgAccessfastExists(X, BOB, "CompLink"), 1);        // bob's grant on p still shows
    EXPECT_EQ(dbgAccessfastIsGranted(X, BOB, "CompLink"), 0);

    EXPECT_EQ(accessRuleFind(P, BOB, "CompLink"), 1);
    EXPECT_EQ(accessRuleFind(X, BOB, "CompLink"), 0);
    EXPECT_EQ(accessRuleFind(X, BOB, "CompUnlink"), 0);
    EXPECT_EQ(accessRuleFind(Y, BOB, "CompLink"), 1);
    EXPECT_EQ(accessRuleFind(X, CID, "CompLink"), 0);
}

TEST_F(AccessTest, ARestrictionOfInheritedAccessCutsOffGrantsFromAbove) {
    addEntry(P, ANN, "build", "granted");
    addEntry(X, CID, "build", "granted");
    addEntry(X, ACCESS_INHERITED_USER_ID, "build", "restricted");
    EXPECT_EQ(accessRuleFind(X, ANN, "CompLink"), 0);  // only inherited
    EXPECT_EQ(accessRuleFind(X, CID, "CompLink"), 1);  // an own grant on x
    EXPECT_EQ(accessRuleFind(P, ANN, "CompLink"), 1);
    EXPECT_EQ(accessRuleFind(Y, ANN, "CompLink"), 1);  // the cut holds on x only
    EXPECT_EQ(accessRuleFind(X, ANN, "FileView"), 0);
    addEntry(P, ANN, "view", "granted");
    EXPECT_EQ(accessRuleFind(X, ANN, "FileView"), 1);  // other groups' actions still come down

    // An own restriction beats an own grant through another group.
    addEntry(X, CID, "wide", "restricted");
    EXPECT_EQ(accessRuleFind(X, CID, "CompLink"), 0);
    EXPECT_EQ(accessRuleFind(X, CID, "CompUnlink"), 1);
}

TEST_F(AccessTest, SuperusersAndOwnersPassWithoutEntries) {
    UserRecord user{};
    CompRecord comp{};
    ASSERT_EQ(dbgCompGetById(&comp, X), 0);
    struct {
        int userId;
        const char *superUser;
        int owner;
        int allowed;
    } cases[] = {
        {ANN, "yes", 1, 1},
        {ANN, "no", ANN, 1},
        {ANN, "no", 1, 0},
        {ANN, "YES", 1, 0},  // a switch is on only when exactly "yes"
        {ANN, "", 1, 0},
    };
    for (const auto &c : cases) {
        user.id = c.userId;
        snprintf(user.superUser, sizeof user.superUser, "%s", c.superUser);
        comp.userId = c.owner;
        EXPECT_EQ(accessRuleAllows(&user, &comp, "CompLink"), c.allowed) << c.superUser << " " << c.owner;
    }
    comp.userId = 1;
    strcpy(user.superUser, "no");
    addEntry(P, ANN, "build", "granted");
    EXPECT_EQ(accessRuleAllows(&user, &comp, "CompLink"), 1);
    EXPECT_EQ(accessRuleAllows(&user, &comp, "FileView"), 0);
}

TEST_F(AccessTest, OnlyWhatTheGranterHoldsMayBeGranted) {
    char refused[AUTHORITY_ACTION_SIZE] = "";
    addEntry(P, ANN, "build", "granted");
    EXPECT_EQ(dbgAccessupExists("x", "ann", "build"), 1);  // held through a component above x
    EXPECT_EQ(accessRuleMayGrant(X, ANN, "build", refused, sizeof refused), 0);
    EXPECT_EQ(accessRuleMayGrant(Y, ANN, "build", nullptr, 0), 0);
    EXPECT_EQ(accessRuleMayGrant(Q, ANN, "build", refused, sizeof refused), 1);
    EXPECT_EQ(dbgAccessupExists("q", "ann", "build"), 0);

    // A group of which the granter holds one action only.
    EXPECT_EQ(accessRuleMayGrant(X, ANN, "wide", refused, sizeof refused), 1);
    EXPECT_STREQ(refused, "FileView");

    // bob's grant on p is restricted again on x: the entry above still shows
    // in the view, but bob may not hand the group on there.
    addEntry(P, BOB, "build", "granted");
    addEntry(X, BOB, "build", "restricted");
    EXPECT_EQ(dbgAccessupExists("x", "bob", "build"), 1);
    EXPECT_EQ(accessRuleMayGrant(X, BOB, "build", refused, sizeof refused), 1);
    EXPECT_EQ(accessRuleMayGrant(P, BOB, "build", refused, sizeof refused), 0);

    // cid has only a restricted entry: the view counts it, the rule does not.
    addEntry(Y, CID, "build", "restricted");
    EXPECT_EQ(dbgAccessupExists("y", "cid", "build"), 1);
    EXPECT_EQ(accessRuleMayGrant(Y, CID, "build", refused, sizeof refused), 1);

    // Inherited access cut off at x: ann holds nothing to grant there.
    addEntry(X, ACCESS_INHERITED_USER_ID, "build", "restricted");
    EXPECT_EQ(accessRuleMayGrant(X, ANN, "build", refused, sizeof refused), 1);
    EXPECT_EQ(accessRuleMayGrant(P, ANN, "build", refused, sizeof refused), 0);

    EXPECT_EQ(dbgAccessupExists("x", "ann", "view"), 0);
    EXPECT_EQ(dbgAccessupExists("X", "ann", "build"), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(AccessTest, AuthorityGroupsAreReadByNameAndWalkedWhole) {
    List *list = listNew();
    EXPECT_EQ(dbgAuthorityGetByName(list, "build"), 0);
    Names actions;
    listRewind(list);
    while (!listEnd(list)) actions.push_back(static_cast<AuthorityRecord *>(listGet(list))->action);
    listFree(list, free);
    std::sort(actions.begin(), actions.end());
    EXPECT_EQ(actions, (Names{"CompLink", "CompUnlink"}));

    list = listNew();
    int marker = 0;
    listAppend(list, &marker);
    EXPECT_EQ(dbgAuthorityGetByName(list, "nothing"), 1);
    EXPECT_EQ(listSize(list), 1);
    listFree(list, nullptr);
    EXPECT_EQ(dbgAuthorityExists("nothing"), 0);
    EXPECT_EQ(dbgAuthorityExists("view"), 1);
    EXPECT_EQ(dbgAuthorityExists(""), 0);

    addGroupAction("odd|name", "Odd\tAction");
    EXPECT_EQ(dbgAuthorityExists("odd!name"), 1);
    AuthorityRecord r{};
    int rows = 0;
    while (dbgAuthorityGetList(1, &r) == 0) rows++;
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(dbgAuthorityGetList(2, &r), 1);
    ASSERT_EQ(dbgAuthorityDeleteAll(), 0);
    EXPECT_EQ(dbgAuthorityGetList(1, &r), 1);
}

TEST_F(AccessTest, NotificationEntriesAndInterestGroups) {
    NotifyRecord n{P, ANN, "track"};
    ASSERT_EQ(dbgNotifyAdd(&n), 0);
    n = {P, BOB, "level"};
    ASSERT_EQ(dbgNotifyAdd(&n), 0);
    n = {Q, ANN, "track"};
    ASSERT_EQ(dbgNotifyAdd(&n), 0);
    n = {X, ANN, "a|b"};
    ASSERT_EQ(dbgNotifyAdd(&n), 0);
    EXPECT_EQ(dbgNotifyExists(P, ANN, "track"), 1);
    EXPECT_EQ(dbgNotifyExists(P, ANN, "level"), 0);
    EXPECT_EQ(dbgNotifyExists(X, ANN, "track"), 0);  // not inherited by the table
    EXPECT_EQ(dbgNotifyExists(X, ANN, "a|b"), 0);    // stored cleaned
    EXPECT_EQ(dbgNotifyExists(X, ANN, "a!b"), 1);

    ASSERT_EQ(dbgNotifyDelete(P, ANN, "track"), 0);
    EXPECT_EQ(dbgNotifyExists(P, ANN, "track"), 0);
    EXPECT_EQ(dbgNotifyDelete(P, ANN, "track"), 0);
    ASSERT_EQ(dbgNotifyDeleteAll(P), 0);
    EXPECT_EQ(dbgNotifyExists(P, BOB, "level"), 0);
    EXPECT_EQ(dbgNotifyExists(Q, ANN, "track"), 1);

    // The family's own interest groups, then an empty table.
    EXPECT_EQ(dbgInterestExists("all"), 1);
    EXPECT_EQ(dbgInterestExists("nothing"), 0);
    InterestRecord r{};
    int rows = 0;
    while (dbgInterestGetList(1, &r) == 0) rows++;
    EXPECT_GT(rows, 1);
    EXPECT_EQ(dbgInterestGetList(2, &r), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM INTEREST"), rows);
    ASSERT_EQ(dbgInterestDeleteAll(), 0);
    EXPECT_EQ(dbgInterestExists("all"), 0);
    EXPECT_EQ(dbgInterestGetList(1, &r), 1);
    EXPECT_EQ(restarts(), 0);
}

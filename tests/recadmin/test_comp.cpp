// test_comp.cpp - the component rows and the component view: reads by name
// and id, drop and re-creation, cleaning on add and not on change, the id
// range check and the owner's columns of the view.
#include <cstring>

#include "recadmin.h"

// Walks one row through add, drop, re-creation and delete, reading it back after each step. Drop
// only sets a date and the row stays readable; delete removes it.
TEST_F(RecAdminTest, ComponentReadsReturnActiveAndDeletedRows) {
    CompRecord added = addComp(10, "editor", 1);
    // Counted in plain SQL because the record reads below show an unset column as "", which would
    // hide whether NULL was stored.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM COMPONENTS WHERE ID=10 AND DROPDATE IS NULL AND DESCRIPTION IS NULL"), 1);
    CompRecord r;
    // The fill makes sure that a field the read leaves alone cannot pass as empty or as the
    // expected text.
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgCompGetByName(&r, "editor"), 0);
    EXPECT_EQ(r.id, 10);
    EXPECT_EQ(r.userId, 1);
    EXPECT_STREQ(r.description, "");
    EXPECT_STREQ(r.addDate, added.addDate);
    EXPECT_STREQ(r.lastUpdate, added.lastUpdate);
    EXPECT_STREQ(r.featureDSR, "no");
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgCompGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "editor");
    EXPECT_STREQ(r.dropDate, "");
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgCompGetByNameLock(&r, "editor"), 0);
    EXPECT_EQ(r.id, 10);

    // A fixed date, so that the text read back can be compared exactly.
    ASSERT_EQ(dbgCompDrop(10, "99/01/02 03:04:05"), 0);
    ASSERT_EQ(dbgCompGetByName(&r, "editor"), 0);
    EXPECT_STREQ(r.dropDate, "99/01/02 03:04:05");
    EXPECT_EQ(dbgCompExists("editor"), 1);  // a name once used stays taken
    ASSERT_EQ(dbgCompRecreate(10), 0);
    ASSERT_EQ(dbgCompGetById(&r, 10), 0);
    EXPECT_STREQ(r.dropDate, "");
    EXPECT_STREQ(r.process, "none");  // re-creation keeps every other column

    ASSERT_EQ(dbgCompDelete(10), 0);
    EXPECT_EQ(dbgCompExists("editor"), 0);
    EXPECT_EQ(dbgCompDelete(10), 0);  // no row: still 0
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecAdminTest, MissingComponentsLeaveTheRecordAsItWas) {
    CompRecord r, before;
    // Any write by one of the four failing reads would break this pattern; a single comparison
    // after them covers the whole record.
    memset(&r, 0x5A, sizeof r);
    before = r;
    EXPECT_EQ(dbgCompGetByName(&r, "nothing"), 1);
    EXPECT_EQ(dbgCompGetByName(&r, ""), 1);
    EXPECT_EQ(dbgCompGetByNameLock(&r, "nothing"), 1);
    EXPECT_EQ(dbgCompGetById(&r, 4711), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(dbgCompExists(""), 0);
    EXPECT_EQ(dbgCompExists("Root"), 0);  // names compare exactly
    EXPECT_EQ(dbgCompExists("root"), 1);
}

TEST_F(RecAdminTest, ComponentAddCleansAndModifyDoesNot) {
    // On add the bar becomes "!" and the tab and newline a blank each, giving "a!b c d". The
    // lookup does not clean its argument, so the raw name finds nothing.
    CompRecord c = addComp(10, "a|b\tc\nd", 1);
    CompRecord r{};
    EXPECT_EQ(dbgCompGetByName(&r, "a|b\tc\nd"), 1);
    ASSERT_EQ(dbgCompGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "a!b c d");

    // A second row under the id that the record will carry, so that a change going by c.id instead
    // of the argument would show up in it.
    addComp(11, "other", 1);
    strcpy(c.name, "x|y 'z'");
    strcpy(c.description, "tab\there");
    strcpy(c.lastUpdate, "99/12/31 23:59:59");
    c.userId = 7;
    c.id = 11;  // the record's id is not used
    ASSERT_EQ(dbgCompModify(&c, 10), 0);
    ASSERT_EQ(dbgCompGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "x|y 'z'");
    EXPECT_STREQ(r.description, "tab\there");
    EXPECT_STREQ(r.lastUpdate, "99/12/31 23:59:59");
    EXPECT_EQ(r.userId, 7);
    EXPECT_STREQ(r.addDate, c.addDate);
    ASSERT_EQ(dbgCompGetById(&r, 11), 0);
    EXPECT_STREQ(r.name, "other");
}

TEST_F(RecAdminTest, ComponentIdsAboveTheSerialAreCounted) {
    // The family holds the root (2) only.
    EXPECT_EQ(dbgCompCountInvalidId(2), 0);
    // The limit itself is valid and only greater ids count: with 2, 5 and 7 stored, limit 7 gives
    // 0, 6 gives 1 and 4 gives 2.
    EXPECT_EQ(dbgCompCountInvalidId(1), 1);
    addComp(5, "five");
    addComp(7, "seven");
    EXPECT_EQ(dbgCompCountInvalidId(7), 0);
    EXPECT_EQ(dbgCompCountInvalidId(6), 1);
    EXPECT_EQ(dbgCompCountInvalidId(4), 2);
}

TEST_F(RecAdminTest, ComponentViewAddsTheOwnerAndKeepsOrphans) {
    UserRecord ann = addUser(20, "ann");
    ASSERT_EQ(dbgUserModifyName(20, now(), "Ann Smith"), 0);
    ASSERT_EQ(dbgUserModifyArea(20, now(), "tools"), 0);
    CompRecord c = addComp(10, "editor", ann.id);
    // No user 999 is added here, yet the view must still return the component, with its own userId
    // and empty owner columns.
    addComp(11, "orphan", 999);

    CompViewRecord v;
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgCompViewGetByName(&v, "editor"), 0);
    EXPECT_EQ(v.id, 10);
    EXPECT_EQ(v.userId, 20);
    EXPECT_STREQ(v.compProcess, c.process);
    EXPECT_STREQ(v.defectVerify, "no");
    EXPECT_STREQ(v.userLogin, "ann");
    EXPECT_STREQ(v.userName, "Ann Smith");
    EXPECT_STREQ(v.userArea, "tools");

    // Filled again, or values left from the first read could be mistaken for this one's.
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgCompViewGetByName(&v, "orphan"), 0);
    EXPECT_EQ(v.userId, 999);
    EXPECT_STREQ(v.userLogin, "");
    EXPECT_STREQ(v.userName, "");

    ASSERT_EQ(dbgCompDrop(10, now()), 0);
    ASSERT_EQ(dbgCompViewGetByName(&v, "editor"), 0);
    EXPECT_STRNE(v.dropDate, "");
    // A dropped component still shows in the view; its filled record then serves to prove that a
    // failed read writes nothing.
    CompViewRecord before = v;
    EXPECT_EQ(dbgCompViewGetByName(&v, "nothing"), 1);
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);
}

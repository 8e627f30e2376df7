// test_release.cpp - releases and their view: add and the reads, the null
// rule of the drop date, drop and undrop, the existence tests, the change of
// the descriptive columns, the id range check and the archive's delete.
#include <cstring>

#include "rectest.h"

TEST_F(RecTest, AReleaseReadsBackAsAddedAndThroughItsView) {
    // The component and the user are added because the view takes COMPNAME and USERLOGIN from
    // their rows.
    addComp(3, "kernel");
    addUser(10, "ann");
    ReleaseRecord added = addRelease(20, "r1", 3, 10);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RELEASES WHERE ID=20 AND DROPDATE IS NULL"), 1);

    ReleaseRecord r;
    // With this filler an empty drop date can come only from the read itself, not from a record
    // that was zero before.
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgReleaseGetByName(&r, "r1"), 0);
    EXPECT_STREQ(r.dropDate, "");  // NULL reads back empty
    EXPECT_STREQ(r.test, "yes");
    // Zeroed again before the comparison by bytes, since filler left behind the end of a text
    // would make equal records differ.
    memset(&r, 0, sizeof r);
    ASSERT_EQ(dbgReleaseGetByName(&r, "r1"), 0);
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);  // every field as added
    memset(&r, 0, sizeof r);
    ASSERT_EQ(dbgReleaseGetById(&r, 20), 0);
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);

    ReleaseViewRecord v;
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgReleaseviewGetByName(&v, "r1"), 0);
    EXPECT_EQ(v.id, 20);
    EXPECT_STREQ(v.name, "r1");
    EXPECT_EQ(v.compId, 3);
    EXPECT_STREQ(v.binding, "yes");
    EXPECT_STREQ(v.description, "release r1");
    EXPECT_EQ(v.userId, 10);
    EXPECT_STREQ(v.addDate, D1);
    EXPECT_STREQ(v.dropDate, "");
    EXPECT_STREQ(v.lastUpdate, D1);
    EXPECT_EQ(v.relSize, 0);
    // The view calls this column RELPROCESS, while the table and its record call it PROCESS.
    EXPECT_STREQ(v.relProcess, "full");
    EXPECT_STREQ(v.test, "yes");
    EXPECT_STREQ(v.compName, "kernel");
    EXPECT_STREQ(v.userLogin, "ann");
    EXPECT_STREQ(v.userName, "");
    EXPECT_STREQ(v.userArea, "");
    // Both records start from zero so that the reads by name and by id can be compared byte for
    // byte.
    ReleaseViewRecord byName{}, byId{};
    ASSERT_EQ(dbgReleaseviewGetByName(&byName, "r1"), 0);
    ASSERT_EQ(dbgReleaseviewGetById(&byId, 20), 0);
    EXPECT_EQ(memcmp(&byName, &byId, sizeof byId), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, AReleaseWithoutSubprocessesKeepsItsNoFlagsAndCleanedTexts) {
    ReleaseRecord r{};
    r.id = 20;
    strcpy(r.name, "plain");
    r.compId = 2;
    strcpy(r.binding, "no");
    // On add the bar becomes an exclamation mark, and the tab and the newline become blanks; the
    // quotes are stored as they are.
    strcpy(r.description, "a|b\tc\nd 'q'");
    r.userId = 1;
    strcpy(r.addDate, D1);
    strcpy(r.lastUpdate, D1);
    strcpy(r.process, "none");
    for (char *flag : {r.track, r.approve, r.fix, r.lvl, r.test}) strcpy(flag, "no");
    ASSERT_EQ(dbgReleaseAdd(&r), 0);
    ReleaseRecord back{};
    ASSERT_EQ(dbgReleaseGetByName(&back, "plain"), 0);
    EXPECT_STREQ(back.description, "a!b c d 'q'");
    for (const char *flag : {back.binding, back.track, back.approve, back.fix, back.lvl, back.test})
        EXPECT_STREQ(flag, "no");
}

TEST_F(RecTest, AMissingReleaseLeavesTheRecordAsItWas) {
    addRelease(20, "r1");
    ReleaseRecord r, before;
    // The pattern must survive the three misses, including the empty name, which finds no release.
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgReleaseGetByName(&r, "r2"), 1);
    EXPECT_EQ(dbgReleaseGetByName(&r, ""), 1);
    EXPECT_EQ(dbgReleaseGetById(&r, 21), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    ReleaseViewRecord v, vbefore;
    memset(&v, 0xAB, sizeof v);
    vbefore = v;
    EXPECT_EQ(dbgReleaseviewGetByName(&v, "r2"), 1);
    EXPECT_EQ(dbgReleaseviewGetById(&v, 21), 1);
    EXPECT_EQ(memcmp(&v, &vbefore, sizeof v), 0);
    EXPECT_EQ(dbgReleaseExists(""), 0);
    EXPECT_EQ(dbgReleaseExists("r2"), 0);
}

// A drop sets a date and keeps the row. The reads and the test by name still find the release,
// while the test by component counts active releases and goes from 1 to 0.
TEST_F(RecTest, ADroppedReleaseKeepsItsNameAndComesBackActive) {
    addComp(3, "kernel");
    addRelease(20, "r1", 3);
    EXPECT_EQ(dbgReleaseExistsForComp(3), 1);
    ASSERT_EQ(dbgReleaseDrop(20, D2), 0);

    EXPECT_EQ(dbgReleaseExists("r1"), 1);  // the name stays taken
    EXPECT_EQ(dbgReleaseExistsForComp(3), 0);
    ReleaseRecord r{};
    ASSERT_EQ(dbgReleaseGetByName(&r, "r1"), 0);
    EXPECT_STREQ(r.dropDate, D2);
    ReleaseViewRecord v{};
    ASSERT_EQ(dbgReleaseviewGetById(&v, 20), 0);
    EXPECT_STREQ(v.dropDate, D2);

    // The record still holds D2 from the read above, so the empty text expected after the undrop
    // has to be written by the next read.
    ASSERT_EQ(dbgReleaseUndrop(20), 0);
    ASSERT_EQ(dbgReleaseGetById(&r, 20), 0);
    EXPECT_STREQ(r.dropDate, "");
    EXPECT_STREQ(r.name, "r1");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RELEASES WHERE ID=20 AND DROPDATE IS NULL"), 1);
    EXPECT_EQ(dbgReleaseExistsForComp(3), 1);
    EXPECT_EQ(dbgReleaseExistsForComp(2), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, ASecondReleaseOfADroppedNameIsRefusedByTheKey) {
    addRelease(20, "r1");
    ASSERT_EQ(dbgReleaseDrop(20, D2), 0);
    // Committed so that the dropped release is still there to be counted after the refused add.
    ASSERT_EQ(dbCommit(), 0);
    ReleaseRecord again{};
    // A new id leaves the name as the cause of the refusal: the dropped row still occupies it.
    again.id = 21;
    strcpy(again.name, "r1");
    EXPECT_EQ(dbgReleaseAdd(&again), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RELEASES WHERE NAME='r1'"), 1);
}

TEST_F(RecTest, ModifyWritesSixColumnsOfTheReleaseNamedByItsArgument) {
    addRelease(20, "r1");
    addRelease(21, "r2");
    ReleaseRecord r{};
    // Starting from the stored row of release 21, the fields are changed one by one. Name,
    // component, user, description, binding and last update are written; process and add date are
    // altered here only to show that they are ignored.
    ASSERT_EQ(dbgReleaseGetById(&r, 21), 0);
    r.id = 20;  // not used: the argument names the row
    strcpy(r.name, "r2b");
    r.compId = 7;
    r.userId = 8;
    strcpy(r.description, "x|y");
    strcpy(r.binding, "no");
    strcpy(r.lastUpdate, D3);
    strcpy(r.process, "other");
    strcpy(r.addDate, D4);
    ASSERT_EQ(dbgReleaseModify(&r, 21), 0);

    ReleaseRecord back{};
    ASSERT_EQ(dbgReleaseGetById(&back, 21), 0);
    EXPECT_STREQ(back.name, "r2b");
    EXPECT_EQ(back.compId, 7);
    EXPECT_EQ(back.userId, 8);
    EXPECT_STREQ(back.description, "x|y");  // an update stores texts unchanged
    EXPECT_STREQ(back.binding, "no");
    EXPECT_STREQ(back.lastUpdate, D3);
    EXPECT_STREQ(back.process, "full");  // not among the six
    EXPECT_STREQ(back.addDate, D1);
    // Release 20 is unchanged although the record passed in carried its id.
    ASSERT_EQ(dbgReleaseGetById(&back, 20), 0);
    EXPECT_STREQ(back.name, "r1");
    EXPECT_EQ(dbgReleaseModify(&r, 99), 0);  // no row: nothing changes
    EXPECT_EQ(rows("SELECT COUNT(*) FROM RELEASES"), 2);
}

TEST_F(RecTest, TheIdCheckAndTheArchiveDeleteOfReleases) {
    EXPECT_EQ(dbgReleaseCountInvalidId(0), 0);
    addRelease(20, "r1");
    addRelease(25, "r2");
    // Ids above the limit are counted: with 20 and 25 stored, 25 gives 0, 24 gives 1 and 19 gives
    // 2.
    EXPECT_EQ(dbgReleaseCountInvalidId(25), 0);
    EXPECT_EQ(dbgReleaseCountInvalidId(24), 1);
    EXPECT_EQ(dbgReleaseCountInvalidId(19), 2);
    // Unlike a drop this removes the row, so the name is free afterwards and the count above 19
    // falls from 2 to 1. Repeating the delete meets no row and still returns 0.
    ASSERT_EQ(dbgReleaseDeleteById(25), 0);
    EXPECT_EQ(dbgReleaseExists("r2"), 0);
    EXPECT_EQ(dbgReleaseDeleteById(25), 0);
    EXPECT_EQ(dbgReleaseCountInvalidId(19), 1);
    EXPECT_EQ(dbgReleaseExists("r1"), 1);
}

// test_verify.cpp - the record units of VERIFY and VERIFYVIEW: the read and
// tests by item and user, the state, verifier and kind updates, the deletes,
// two scans open at once, the restore program's repair and the component
// tests by name and kind.
#include <cstring>
#include <vector>

#include "rectest.h"

using VerifyTest = RecTest;

// Both dates are fixed, so a test can see from lastUpdate whether an update touched the row's
// date.
static VerifyRecord verifyOf(int defectId, int userId, const char *type, const char *state) {
    VerifyRecord v{};
    v.defectId = defectId;
    v.userId = userId;
    snprintf(v.type, sizeof v.type, "%s", type);
    snprintf(v.state, sizeof v.state, "%s", state);
    snprintf(v.addDate, sizeof v.addDate, "98/01/01 00:00:00");
    snprintf(v.lastUpdate, sizeof v.lastUpdate, "98/01/01 00:00:00");
    return v;
}

TEST_F(VerifyTest, ReadsTestsAndUpdatesByItemAndUser) {
    addUser(12, "cid");
    addItem(1, "defect", "d1", "verify");
    // One row is finished and one is not, so the tests for incomplete and for ready rows can be
    // told apart: the first finds "notReady", the second finds nothing.
    VerifyRecord rows[] = {verifyOf(1, 10, "original", "accept"), verifyOf(1, 11, "duplicate", "notReady")};
    for (VerifyRecord &v : rows) ASSERT_EQ(dbgVerifyAdd(&v), 0);

    VerifyRecord r, before;
    memset(&r, 0x21, sizeof r);
    before = r;
    // User 12 exists but has no row for this item. The read returns 1 and must leave the filled
    // record unchanged.
    EXPECT_EQ(dbgVerifyGetForUser(&r, 1, 12), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(dbgVerifyExists(1), 1);
    EXPECT_EQ(dbgVerifyExists(2), 0);
    EXPECT_EQ(dbgVerifyExistsForUser(1, 11), 1);
    EXPECT_EQ(dbgVerifyExistsForUser(1, 12), 0);
    EXPECT_EQ(dbgVerifyExistsIncomplete(1), 1);
    EXPECT_EQ(dbgVerifyExistsIncomplete(2), 0);  // no rows at all
    EXPECT_EQ(dbgVerifyExistsReady(1), 0);

    // This update takes no user and no old state, so it sets all rows of the item.
    ASSERT_EQ(dbgVerifyModifyState(1, "98/02/01 00:00:00", "ready"), 0);
    ASSERT_EQ(dbgVerifyGetForUser(&r, 1, 10), 0);
    EXPECT_STREQ(r.state, "ready");  // also the row that was finished
    EXPECT_STREQ(r.lastUpdate, "98/02/01 00:00:00");
    EXPECT_EQ(dbgVerifyExistsReady(1), 1);

    // The words "accept", "abstain" and "reject" count as finished. User 10 stays at "accept" from
    // here on, so the row of user 11 alone decides the results that follow.
    ASSERT_EQ(dbgVerifyModifyStateForUser(1, 10, "98/03/01 00:00:00", "accept"), 0);
    ASSERT_EQ(dbgVerifyModifyStateForUser(1, 11, "98/03/01 00:00:00", "abstain"), 0);
    EXPECT_EQ(dbgVerifyExistsIncomplete(1), 0);
    ASSERT_EQ(dbgVerifyModifyStateForUser(1, 11, "98/03/01 00:00:00", "reject"), 0);
    EXPECT_EQ(dbgVerifyExistsIncomplete(1), 0);
    ASSERT_EQ(dbgVerifyModifyStateForUser(1, 11, "98/03/01 00:00:00", "Accept"), 0);
    EXPECT_EQ(dbgVerifyExistsIncomplete(1), 1);  // words are compared with their capitals

    // The old user comes before the date and the new one after it. The row itself moves from 11 to
    // 12, so it keeps its type and can no longer be found under 11.
    ASSERT_EQ(dbgVerifyAssign(1, 11, "98/04/01 00:00:00", 12), 0);
    EXPECT_EQ(dbgVerifyGetForUser(&r, 1, 11), 1);
    ASSERT_EQ(dbgVerifyGetForUser(&r, 1, 12), 0);
    EXPECT_STREQ(r.type, "duplicate");
    EXPECT_STREQ(r.lastUpdate, "98/04/01 00:00:00");
    ASSERT_EQ(dbgVerifyModifyType(1, 12, "98/05/01 00:00:00", "original"), 0);
    ASSERT_EQ(dbgVerifyGetForUser(&r, 1, 12), 0);
    EXPECT_STREQ(r.type, "original");
    EXPECT_EQ(restarts(), 0);
}

TEST_F(VerifyTest, DeletesRemoveOnlyTheirRows) {
    addItem(1, "defect", "d1", "verify");
    addItem(2, "defect", "d2", "verify");
    // The rows pair types and states so that each delete has a near miss: an original that is not
    // ready, a type with a capital letter, and rows of the other item.
    VerifyRecord rows[] = {verifyOf(1, 10, "original", "notReady"), verifyOf(1, 11, "duplicate", "ready"),
                           verifyOf(2, 10, "duplicate", "notReady"), verifyOf(2, 11, "Duplicate", "ready")};
    for (VerifyRecord &v : rows) ASSERT_EQ(dbgVerifyAdd(&v), 0);
    // A delete that matches no row still returns 0, so the result can't tell whether something was
    // removed; the exists tests do that.
    ASSERT_EQ(dbgVerifyDeleteDuplicate(1, 10), 0);  // an original row stays
    EXPECT_EQ(dbgVerifyExistsForUser(1, 10), 1);
    ASSERT_EQ(dbgVerifyDeleteDuplicate(1, 11), 0);
    EXPECT_EQ(dbgVerifyExistsForUser(1, 11), 0);
    ASSERT_EQ(dbgVerifyDeleteDuplicate(2, 11), 0);  // "Duplicate" is not "duplicate"
    EXPECT_EQ(dbgVerifyExistsForUser(2, 11), 1);
    // Item 2 loses the row of user 10. The row of user 10 in item 1 is also "notReady" and has to
    // survive, as this delete is bound to one item.
    ASSERT_EQ(dbgVerifyDeleteNotReady(2), 0);
    EXPECT_EQ(dbgVerifyExistsForUser(2, 10), 0);
    EXPECT_EQ(dbgVerifyExistsForUser(1, 10), 1);
    ASSERT_EQ(dbgVerifyDelete(1), 0);
    EXPECT_EQ(dbgVerifyExists(1), 0);
    // What remains is the row with type "Duplicate", which neither of the narrower deletes
    // matched.
    EXPECT_EQ(dbgVerifyExists(2), 1);
}

TEST_F(VerifyTest, TwoScansOverOneItemRunTogether) {
    addItem(1, "defect", "d1", "verify");
    for (int user = 20; user < 23; user++) {
        VerifyRecord v = verifyOf(1, user, "duplicate", "ready");
        ASSERT_EQ(dbgVerifyAdd(&v), 0);
    }
    VerifyRecord a{}, b{};
    std::vector<int> first, second;
    // The first scan is left open after one row while the second one runs from start to end, then
    // the first goes on. If the two shared a position, the first would lose its remaining two
    // rows.
    ASSERT_EQ(dbgVerifyGet(0, &a, 1), 0);
    ASSERT_EQ(dbgVerifyGet(1, &a, 1), 0);
    first.push_back(a.userId);
    while (dbgVerifyGetList(1, &b, 1) == 0) second.push_back(b.userId);
    while (dbgVerifyGet(1, &a, 1) == 0) first.push_back(a.userId);
    // The test relies on no row order, so both results are sorted before they are compared.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, (std::vector<int>{20, 21, 22}));
    EXPECT_EQ(second, first);
    // Both scans have already reached their end, and ending them again just returns 1.
    EXPECT_EQ(dbgVerifyGet(2, &a, 1), 1);
    EXPECT_EQ(dbgVerifyGetList(2, &b, 1), 1);
}

TEST_F(VerifyTest, TheRestoreRepairKeepsLastUpdate) {
    addItem(1, "defect", "d1", "verify");
    addItem(2, "feature", "f2", "verify");
    VerifyRecord rows[] = {verifyOf(1, 10, "original", "notReady"), verifyOf(2, 10, "original", "notReady"),
                           verifyOf(2, 11, "duplicate", "accept")};
    for (VerifyRecord &v : rows) ASSERT_EQ(dbgVerifyAdd(&v), 0);
    // The arguments are the old and the new state. There is no item among them, so the change
    // reaches across items 1 and 2.
    ASSERT_EQ(dbgVerifyModifyStateToReady("notReady", "ready"), 0);
    // The date in the condition is the one from the insert, so the count of 2 proves both that the
    // states changed and that lastUpdate did not.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM VERIFY WHERE STATE='ready' AND LASTUPDATE='98/01/01 00:00:00'"), 2);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM VERIFY WHERE STATE='accept'"), 1);
}

TEST_F(VerifyTest, TheViewAndTheComponentTestsByName) {
    addItem(1, "defect", "d1", "verify");
    sql("UPDATE DEFECTS SET REFERENCE='r1' WHERE ID=1");
    // The last argument puts this feature into component 6, "other"; the other two items use the
    // default, which the view shows below as "comp" for item 1.
    addItem(2, "feature", "f2", "verify", "96/01/01 10:00:00", 6);
    addItem(3, "feature", "f3", "verify");
    VerifyRecord rows[] = {verifyOf(1, 10, "original", "notReady"), verifyOf(2, 11, "original", "ready"),
                           verifyOf(3, 10, "original", "accept")};
    for (VerifyRecord &v : rows) ASSERT_EQ(dbgVerifyAdd(&v), 0);

    VerifyViewRecord v{};
    ASSERT_EQ(dbgVerifyviewGet(0, &v, 1), 0);
    ASSERT_EQ(dbgVerifyviewGet(1, &v, 1), 0);
    EXPECT_STREQ(v.defectName, "d1");
    EXPECT_STREQ(v.defectPrefix, "d");
    EXPECT_STREQ(v.defectReference, "r1");
    EXPECT_STREQ(v.defectAbstract, "abstract of d1");
    EXPECT_STREQ(v.userLogin, "ann");
    EXPECT_STREQ(v.compName, "comp");
    EXPECT_STREQ(v.defectType, "defect");
    // The item has one row, so the second fetch ends the scan.
    EXPECT_EQ(dbgVerifyviewGet(1, &v, 1), 1);

    // notReady rows count for neither; only a feature of "other" is ready.
    EXPECT_EQ(dbgDVerifyRecordExistsForComp("comp"), 0);
    // Feature 3 is in "comp" but its row is already accepted, so it doesn't count as ready.
    EXPECT_EQ(dbgFVerifyRecordExistsForComp("comp"), 0);
    // The ready row in "other" belongs to a feature, so the defect test must not see it while the
    // feature test below does.
    EXPECT_EQ(dbgDVerifyRecordExistsForComp("other"), 0);
    EXPECT_EQ(dbgFVerifyRecordExistsForComp("other"), 1);
    // Making the row of defect 1 ready is the one change before the defect test is repeated for
    // "comp", so its result goes from 0 to 1 on the state alone.
    ASSERT_EQ(dbgVerifyModifyState(1, now(), "ready"), 0);
    EXPECT_EQ(dbgDVerifyRecordExistsForComp("comp"), 1);
    EXPECT_EQ(restarts(), 0);
}

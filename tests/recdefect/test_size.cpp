// test_size.cpp - the record units of SIZES and SIZEVIEW: reads and lists by
// key, state and order, the four keyed updates, the tests of deletions and
// of the archive check, and a sizing text that an update stores exactly.
#include <cstring>
#include <vector>

#include "list.h"
#include "rectest.h"

using SizeTest = RecTest;

// Both dates get the same value, so a later change of lastUpdate alone can be told from addDate.
// The sizing stays empty and the user is 11 unless the caller names another.
static SizeRecord sizeOf(int defectId, int compId, int releaseId, const char *state, const char *addDate,
                         int userId = 11) {
    SizeRecord s{};
    s.defectId = defectId;
    s.compId = compId;
    s.userId = userId;
    s.releaseId = releaseId;
    snprintf(s.state, sizeof s.state, "%s", state);
    snprintf(s.addDate, sizeof s.addDate, "%s", addDate);
    snprintf(s.lastUpdate, sizeof s.lastUpdate, "%s", addDate);
    return s;
}

TEST_F(SizeTest, KeyedReadsUpdatesAndTheirStates) {
    addItem(1, "feature", "f1", "size");
    SizeRecord s = sizeOf(1, 5, 7, "ready", "98/01/01 00:00:00");
    ASSERT_EQ(dbgSizeAdd(&s), 0);
    // A row is found by item, component and release together; the second test differs in the
    // release alone and must miss.
    EXPECT_EQ(dbgSizeExists(1, 5, 7), 1);
    EXPECT_EQ(dbgSizeExists(1, 5, 8), 0);

    SizeRecord r, before;
    // The filler shows that a read which misses returns 1 and writes nothing into the record.
    memset(&r, 0x44, sizeof r);
    before = r;
    EXPECT_EQ(dbgSizeGet(&r, 1, 6, 7), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);

    // The accept transaction's text reaches the row exactly as given: the
    // quotes are not doubled and '|', tab and line end are kept.
    const char *sizing = "2 weeks; it's 'big'|tabs\there\nnext";
    // Accepting sets the state, the sizing and lastUpdate in one call; addDate has to keep the day
    // of the insert.
    ASSERT_EQ(dbgSizeAccept(1, 5, 7, "98/02/01 00:00:00", sizing), 0);
    ASSERT_EQ(dbgSizeGet(&r, 1, 5, 7), 0);
    EXPECT_STREQ(r.state, "accept");
    EXPECT_STREQ(r.sizing, sizing);
    EXPECT_STREQ(r.lastUpdate, "98/02/01 00:00:00");
    EXPECT_STREQ(r.addDate, "98/01/01 00:00:00");

    // The row was added for user 11. Assigning it to 10 before the reset lets the check below tell
    // a kept user from one put back to the original.
    ASSERT_EQ(dbgSizeAssign(1, 5, 7, "98/03/01 00:00:00", 10), 0);
    ASSERT_EQ(dbgSizeReset(1, 5, 7, "98/04/01 00:00:00"), 0);
    ASSERT_EQ(dbgSizeGet(&r, 1, 5, 7), 0);
    EXPECT_STREQ(r.state, "ready");
    EXPECT_STREQ(r.sizing, sizing);  // a reset keeps the sizing and the user
    EXPECT_EQ(r.userId, 10);

    ASSERT_EQ(dbgSizeReject(1, 5, 7, "98/05/01 00:00:00"), 0);
    ASSERT_EQ(dbgSizeGet(&r, 1, 5, 7), 0);
    EXPECT_STREQ(r.state, "reject");
    EXPECT_STREQ(r.sizing, "");
    // The read returns an empty text for NULL, so the record can't show how the reject cleared the
    // sizing; the count looks at the column itself.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM SIZES WHERE SIZING IS NULL"), 1);
    // A rejected row can be accepted again, and the new text replaces the NULL.
    ASSERT_EQ(dbgSizeAccept(1, 5, 7, "98/06/01 00:00:00", "again"), 0);
    ASSERT_EQ(dbgSizeGet(&r, 1, 5, 7), 0);
    EXPECT_STREQ(r.sizing, "again");

    // The insert cleans the same text.
    SizeRecord added = sizeOf(1, 6, 7, "ready", "98/01/01 00:00:00");
    strcpy(added.sizing, "it's|x\ty");
    ASSERT_EQ(dbgSizeAdd(&added), 0);
    ASSERT_EQ(dbgSizeGet(&r, 1, 6, 7), 0);
    // The bar becomes '!' and the tab a space, but the quote is kept, as in the update.
    EXPECT_STREQ(r.sizing, "it's!x y");
    EXPECT_EQ(restarts(), 0);
}

TEST_F(SizeTest, TestsSeeOnlyTheirStates) {
    addItem(1, "feature", "f1", "size");
    addItem(2, "defect", "d2", "size");
    // The state "other" belongs to none of the groups tested below, so it shows that the tests
    // look for named states and don't just exclude a few.
    SizeRecord rows[] = {sizeOf(1, 5, 7, "accept", "98/01/01 00:00:00"),
                         sizeOf(1, 6, 7, "reject", "98/01/01 00:00:00"),
                         sizeOf(2, 5, 8, "other", "98/01/01 00:00:00"),
                         sizeOf(2, 6, 9, "ready", "98/01/01 00:00:00")};
    for (SizeRecord &s : rows) ASSERT_EQ(dbgSizeAdd(&s), 0);
    // "notReady" (8 characters) does not fit the column of 8 bytes, so no row
    // can hold it; the archive test still names it.
    EXPECT_EQ(dbgSizeExistsActiveForComp(5), 0);  // accepted or rejected rows block nothing
    // Component 6 has a rejected and a ready row; the ready one alone makes it active.
    EXPECT_EQ(dbgSizeExistsActiveForComp(6), 1);
    EXPECT_EQ(dbgSizeExistsActiveForRelease(7), 0);
    EXPECT_EQ(dbgSizeExistsActiveForRelease(9), 1);
    EXPECT_EQ(dbgSizeExistsForReleaseInStates(7), 0);
    // Release 8 has a row, but its state is "other", so the mere presence of a row is not enough.
    EXPECT_EQ(dbgSizeExistsForReleaseInStates(8), 0);
    EXPECT_EQ(dbgSizeExistsForReleaseInStates(9), 1);
    // The release comes first here and the item second, unlike in the keyed calls. The last of the
    // three cases misses because item 2 has no row in release 7.
    EXPECT_EQ(dbgSizeExistsAcceptRejectForDefect(7, 1), 1);
    EXPECT_EQ(dbgSizeExistsAcceptRejectForDefect(8, 2), 0);
    EXPECT_EQ(dbgSizeExistsAcceptRejectForDefect(7, 2), 0);
    EXPECT_EQ(dbgSizeExistsForState(1, "reject"), 1);
    EXPECT_EQ(dbgSizeExistsForState(1, "ready"), 0);
    // The row of item 2 is "ready", so the capital letter alone makes this miss.
    EXPECT_EQ(dbgSizeExistsForState(2, "Ready"), 0);
}

TEST_F(SizeTest, ListsOrdersCursorsAndDeletes) {
    addRelease(7, "rel7");
    addRelease(8, "rel8");
    addItem(1, "defect", "d1", "size");
    sql("UPDATE DEFECTS SET REFERENCE='r1' WHERE ID=1");
    // The fifth row belongs to item 2 and shares component and release with the fourth, so a list
    // or delete that forgot the item would pick it up.
    SizeRecord rows[] = {sizeOf(1, 6, 8, "accept", "99/01/01 00:00:00"),
                         sizeOf(1, 5, 8, "accept", "100/01/01 00:00:00"),
                         sizeOf(1, 6, 7, "accept", "98/01/01 00:00:00"),
                         sizeOf(1, 5, 7, "ready", "97/01/01 00:00:00"),
                         sizeOf(2, 5, 7, "accept", "97/01/01 00:00:00")};
    for (SizeRecord &s : rows) ASSERT_EQ(dbgSizeAdd(&s), 0);

    List *list = listNew();
    ASSERT_EQ(dbgSizeGetForState(list, 1, "accept"), 0);
    std::vector<std::pair<int, int>> keys;
    listRewind(list);
    while (!listEnd(list)) {
        auto *s = static_cast<SizeRecord *>(listGet(list));
        keys.push_back({s->releaseId, s->compId});
    }
    // The list is ordered by release and then by component. The rows went in as 8/6, 8/5 and 7/6,
    // so neither insertion order nor date order gives this result.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{7, 6}, {8, 5}, {8, 6}}));
    // The list holds pointers to records, and free is passed to release them with it. The keys
    // were copied out before, since the records are gone after this call.
    listFree(list, free);
    list = listNew();
    // No match returns 1 and leaves the list empty but usable, so the next call can fill the same
    // list.
    EXPECT_EQ(dbgSizeGetForState(list, 1, "reject"), 1);
    EXPECT_EQ(listSize(list), 0);
    ASSERT_EQ(dbgSizeGetForDefect(list, 1), 0);
    EXPECT_EQ(listSize(list), 4);
    listFree(list, free);

    SizeViewRecord v{};
    std::vector<std::string> dates;
    ASSERT_EQ(dbgSizeviewGet(0, &v, 1), 0);
    while (dbgSizeviewGet(1, &v, 1) == 0) {
        dates.push_back(v.addDate);
        EXPECT_STREQ(v.featureName, "d1");  // a defect fills the feature columns as well
        EXPECT_STREQ(v.featurePrefix, "d");
        EXPECT_STREQ(v.featureAbstract, "abstract of d1");
        EXPECT_STREQ(v.featureReference, "r1");
        EXPECT_STREQ(v.userLogin, "bob");
        // The expected names follow from the numbers in the fetched row, so the check holds
        // whatever order the rows come in.
        EXPECT_STREQ(v.releaseName, v.releaseId == 7 ? "rel7" : "rel8");
        EXPECT_STREQ(v.compName, v.compId == 5 ? "comp" : "other");
    }
    // The view takes rows in all states, the ready one of 97 included. Dates sort as text, which
    // puts year 100 before 97.
    EXPECT_EQ(dates, (std::vector<std::string>{"100/01/01 00:00:00", "97/01/01 00:00:00", "98/01/01 00:00:00",
                                               "99/01/01 00:00:00"}));

    SizeRecord r{};
    int n = 0;
    // This scan also takes the release before the item. Two of the four rows of item 1 are in
    // release 8.
    ASSERT_EQ(dbgSizeGetSequenceForDefect(0, &r, 8, 1), 0);
    while (dbgSizeGetSequenceForDefect(1, &r, 8, 1) == 0) {
        EXPECT_EQ(r.releaseId, 8);
        n++;
    }
    EXPECT_EQ(n, 2);

    ASSERT_EQ(dbgSizeDelete(1, 5, 7), 0);
    EXPECT_EQ(dbgSizeExists(1, 5, 7), 0);
    // The release comes first again. After the keyed delete took 5/7, this removes both rows of
    // release 8 and leaves component 6 in release 7.
    ASSERT_EQ(dbgSizeDeleteByRelDef(8, 1), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM SIZES WHERE DEFECTID=1"), 1);
    // "All" means all rows of one item: the row of item 2 is still there afterwards.
    ASSERT_EQ(dbgSizeDeleteAll(1), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM SIZES"), 1);
    EXPECT_EQ(restarts(), 0);
}

// test_history.cpp - the record units of HISTORY, NOTES, HISTORYVIEW and
// NOTEVIEW: remarks kept exactly (the longest one included), the cleaning of
// the other texts, date order of the views, the design-note test, counts and
// the removal of orphaned notes.
#include <cstring>
#include <string>
#include <vector>

#include "rectest.h"

using HistoryTest = RecTest;

// The empty initialiser zeroes the fields not set here, and snprintf cuts a text that is too long
// for its field but still ends it with a zero byte.
static HistoryRecord historyOf(int defectId, int userId, const char *action, const char *addDate) {
    HistoryRecord h{};
    h.defectId = defectId;
    h.userId = userId;
    snprintf(h.action, sizeof h.action, "%s", action);
    snprintf(h.addDate, sizeof h.addDate, "%s", addDate);
    return h;
}

// A note record on the heap (it is 32 KB).
static std::unique_ptr<NoteRecord> noteOf(int defectId, int userId, const char *action, const char *addDate,
                                          const std::string &remarks) {
    // The caller owns the record through the unique_ptr. The zero fill matters for the remarks:
    // memcpy copies the bytes without a terminator, so the text has to be shorter than the field
    // for the zero behind it to remain.
    auto n = std::make_unique<NoteRecord>();
    memset(n.get(), 0, sizeof *n);
    n->defectId = defectId;
    n->userId = userId;
    snprintf(n->action, sizeof n->action, "%s", action);
    snprintf(n->addDate, sizeof n->addDate, "%s", addDate);
    memcpy(n->remarks, remarks.data(), remarks.size());
    return n;
}

TEST_F(HistoryTest, AnItemWithoutHistoryEndsAtTheFirstRow) {
    addItem(1, "defect", "d1");
    HistoryViewRecord v, before;
    // A non-zero filler makes a stray write visible. The memcmp below then shows that a fetch
    // which finds no row leaves the caller's record as it was.
    memset(&v, 0x33, sizeof v);
    before = v;
    // The first argument steers the scan: 0 opens it, 1 fetches the next row and 2 ends it.
    // Opening returns 0 even when the item has no rows; the first fetch then reports the end with
    // 1.
    EXPECT_EQ(dbgHistoryviewGet(0, &v, 1), 0);
    EXPECT_EQ(dbgHistoryviewGet(1, &v, 1), 1);
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);
    EXPECT_EQ(dbgHistoryviewGet(2, &v, 1), 1);
    HistoryRecord h{};
    EXPECT_EQ(dbgHistoryGetList(1, &h, 1), 1);
    EXPECT_EQ(dbgHistoryGetList(2, &h, 1), 1);
}

TEST_F(HistoryTest, HistoryIsCleanedAndTheViewIsInDateOrder) {
    addItem(1, "defect", "d1");
    sql("UPDATE DEFECTS SET REFERENCE='ref1' WHERE ID=1");
    addItem(2, "feature", "f2");
    // The years run on past 99, so 2000 is written as 100. The rows are added in an order that
    // differs from the view's, so insertion order can't pass for date order.
    HistoryRecord rows[] = {historyOf(1, 10, "open", "98/01/01 00:00:00"),
                            historyOf(1, 11, "acc|ept\t", "100/02/01 00:00:00"),
                            historyOf(1, 10, "modify", "99/01/01 00:00:00"),
                            historyOf(2, 11, "open", "97/01/01 00:00:00")};
    for (HistoryRecord &h : rows) ASSERT_EQ(dbgHistoryAdd(&h), 0);

    HistoryViewRecord v{};
    std::vector<std::string> actions;
    ASSERT_EQ(dbgHistoryviewGet(0, &v, 1), 0);
    while (dbgHistoryviewGet(1, &v, 1) == 0) {
        actions.push_back(v.action);
        EXPECT_STREQ(v.defectName, "d1");
        EXPECT_STREQ(v.defectPrefix, "d");
        EXPECT_STREQ(v.defectReference, "ref1");
    }
    // The dates compare as text, largest year or not: "100/02/01" comes before "98/01/01" because
    // '1' sorts before '9', and "99/01/01" is last. The cleaning turned '|' into '!' and the tab
    // into a space.
    EXPECT_EQ(actions, (std::vector<std::string>{"acc!ept ", "open", "modify"}));
    // The fetch that ended the loop left v alone, so it still holds the last row, "modify" by user
    // 10.
    EXPECT_STREQ(v.userLogin, "ann");
    ASSERT_EQ(dbgHistoryviewGet(0, &v, 2), 0);
    ASSERT_EQ(dbgHistoryviewGet(1, &v, 2), 0);
    EXPECT_STREQ(v.defectReference, "");  // an item without a reference
    EXPECT_STREQ(v.userLogin, "bob");
    // Ending a scan returns 1 even though the fetch before it found a row, so 1 is the normal
    // answer here and no sign of an error.
    EXPECT_EQ(dbgHistoryviewGet(2, &v, 2), 1);

    HistoryRecord h{};
    int n = 0;
    while (dbgHistoryGetList(1, &h, 1) == 0) {
        EXPECT_EQ(h.defectId, 1);
        n++;
    }
    EXPECT_EQ(n, 3);
    ASSERT_EQ(dbgHistoryDeleteForDefect(1), 0);
    // Item 1 has no rows left, while the count below finds the single row of item 2.
    EXPECT_EQ(dbgHistoryGetList(1, &h, 1), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM HISTORY"), 1);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(HistoryTest, TheLongestRemarkComesBackWholeThroughBothCursors) {
    addItem(1, "defect", "d1");
    std::string remarks;
    // The pattern mixes a tab, a bar, quotes and a line end. It has 25 characters without its
    // terminator, so 31999 bytes are 1279 whole copies and 24 characters more; the text ends in
    // "fou".
    const char pattern[] = "line\tone|two 'three'\nfour";
    while (remarks.size() < 31999) remarks += pattern[remarks.size() % (sizeof pattern - 1)];
    ASSERT_EQ(remarks.size(), 31999u);
    auto note = noteOf(1, 10, "no|te\n", "98/01/01 00:00:00", remarks);
    ASSERT_EQ(dbgNoteAdd(note.get()), 0);

    auto n = std::make_unique<NoteRecord>();
    // With 0x7F in all bytes the strlen check depends on the terminator that the read itself
    // writes; a zeroed record would hide a missing one.
    memset(n.get(), 0x7F, sizeof *n);
    ASSERT_EQ(dbgNoteGetList(0, n.get(), 1), 0);
    ASSERT_EQ(dbgNoteGetList(1, n.get(), 1), 0);
    EXPECT_EQ(strlen(n->remarks), 31999u);
    EXPECT_EQ(std::string(n->remarks), remarks);
    EXPECT_STREQ(n->action, "no!te ");  // the action word is cleaned
    EXPECT_EQ(dbgNoteGetList(1, n.get(), 1), 1);

    auto v = std::make_unique<NoteViewRecord>();
    memset(v.get(), 0x7F, sizeof *v);
    // This fetch has no opening call before it: a call with 1 starts the scan itself when none is
    // open.
    ASSERT_EQ(dbgNoteviewGet(1, v.get(), 1), 0);
    EXPECT_EQ(std::string(v->remarks), remarks);  // remarks stand before addDate in the view
    EXPECT_STREQ(v->addDate, "98/01/01 00:00:00");
    EXPECT_STREQ(v->defectName, "d1");
    EXPECT_STREQ(v->userLogin, "ann");
    EXPECT_EQ(dbgNoteviewGet(1, v.get(), 1), 1);

    // One byte more does not fit the column and is refused, never cut.
    auto tooLong = noteOf(1, 10, "note", "98/01/01 00:00:00", remarks);
    // The fill covers the last byte of the array too, so the field holds no terminator and the
    // text is one character longer than the 31999 that were stored above.
    memset(tooLong->remarks, 'x', sizeof tooLong->remarks);
    EXPECT_EQ(dbgNoteAdd(tooLong.get()), 1);
    // The refused insert counts as one restart, whereas fetches that merely find no row leave the
    // counter at 0.
    EXPECT_EQ(restarts(), 1);
}

TEST_F(HistoryTest, NotesViewOrderDesignTestCountsAndCleanUp) {
    addItem(1, "feature", "f1");
    addItem(2, "feature", "f2");
    addItem(3, "defect", "d3");
    HistoryRecord design = historyOf(2, 10, "design", "98/01/01 00:00:00");
    ASSERT_EQ(dbgHistoryAdd(&design), 0);
    EXPECT_EQ(dbgNoteForFeatureExists(2), 0);  // a history row is no design note
    // The remarks are numbered in insertion order. By date text they come back as "100", "98",
    // "99", which gives second, third, first.
    auto n1 = noteOf(1, 10, "open", "99/01/01 00:00:00", "first");
    auto n2 = noteOf(1, 11, "design", "100/01/01 00:00:00", "second");
    auto n3 = noteOf(1, 10, "Design", "98/01/01 00:00:00", "third");
    auto n4 = noteOf(3, 10, "note", "98/01/01 00:00:00", "");
    // Item 42 is never added, so its note has no item to belong to. The history row added below
    // for the same item shows that the clean-up is limited to NOTES.
    auto orphan = noteOf(42, 10, "note", "98/01/01 00:00:00", "orphan");
    for (auto *n : {n1.get(), n2.get(), n3.get(), n4.get(), orphan.get()}) ASSERT_EQ(dbgNoteAdd(n), 0);
    HistoryRecord orphanHistory = historyOf(42, 10, "open", "98/01/01 00:00:00");
    ASSERT_EQ(dbgHistoryAdd(&orphanHistory), 0);

    EXPECT_EQ(dbgNoteForFeatureExists(1), 1);
    EXPECT_EQ(dbgNoteForFeatureExists(2), 0);
    EXPECT_EQ(dbgNoteForFeatureExists(3), 0);

    auto v = std::make_unique<NoteViewRecord>();
    std::vector<std::string> order;
    while (dbgNoteviewGet(1, v.get(), 1) == 0) order.push_back(v->remarks);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "third", "first"}));
    // The loop above ran its scan to the end, so this fetch can start a new one for another item
    // without an opening call.
    ASSERT_EQ(dbgNoteviewGet(1, v.get(), 3), 0);
    EXPECT_STREQ(v->remarks, "");  // empty remarks are NULL and read back empty
    EXPECT_EQ(dbgNoteviewGet(2, v.get(), 3), 1);

    EXPECT_EQ(dbgNoteCountAll(0), 5);
    // The argument is a lower bound on the item number, not an exact match: the notes belong to
    // items 1, 1, 1, 3 and 42, so from 3 on there are two and from 43 on none.
    EXPECT_EQ(dbgNoteCountAll(3), 2);
    EXPECT_EQ(dbgNoteCountAll(43), 0);
    ASSERT_EQ(dbgNoteCleanUp(), 0);
    EXPECT_EQ(dbgNoteCountAll(0), 4);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM NOTES WHERE DEFECTID=42"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM HISTORY WHERE DEFECTID=42"), 1);  // history stays
    ASSERT_EQ(dbgNoteDeleteForDefect(1), 0);
    // Of the four notes left after the clean-up three belonged to item 1, which leaves the one of
    // item 3.
    EXPECT_EQ(dbgNoteCountAll(0), 1);
    EXPECT_EQ(restarts(), 0);
}

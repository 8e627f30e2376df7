// test_defect.cpp - the record units of DEFECTS, DEFECTVIEW and FEATUREVIEW:
// reads of both kinds, the state changes with their fixed words, the tests
// and lists by component, duplicates, the cleaning rule of insert against
// modify, and the repairs of the restore program.
#include <cstring>
#include <functional>
#include <vector>

#include "list.h"
#include "rectest.h"

using DefectTest = RecTest;

// Frees a list of row blocks.
static void freeList(List *list) { listFree(list, free); }

// The names in a list of DefectRecord blocks, in list order.
static std::vector<std::string> namesOf(List *list) {
    std::vector<std::string> names;
    // The walk uses the position kept in the list itself, so it has to start from the front
    // whatever was done with the list before.
    listRewind(list);
    while (!listEnd(list)) names.push_back(static_cast<DefectRecord *>(listGet(list))->name);
    // The names are copies and stay valid after the list and its rows are freed.
    return names;
}

TEST_F(DefectTest, ReadsDeliverBothKindsAndTheViewsSplitThem) {
    addRelease(7, "rel1");
    // After the date come component 5, originator 10, owner 11 and release 7; the view must turn
    // these numbers into names.
    DefectRecord d = addItem(100, "defect", "d100", "open", "96/01/01 10:00:00", 5, 10, 11, 7);
    addItem(101, "feature", "f101");

    DefectRecord r;
    // The filler has no terminator and no zero, so a field that the read failed to set would show
    // up in the comparisons.
    memset(&r, 'x', sizeof r);
    // The plain reads look in the table by name alone, so the defect call finds a feature too.
    ASSERT_EQ(dbgDefectGet(&r, "f101"), 0);
    EXPECT_STREQ(r.type, "feature");
    EXPECT_STREQ(r.envName, "");  // NULL reads back as empty text
    ASSERT_EQ(dbgDefectGetLock(&r, "d100"), 0);
    EXPECT_STREQ(r.abstract, d.abstract);
    EXPECT_STREQ(r.addDate, d.addDate);
    EXPECT_STREQ(r.state, "open");
    EXPECT_EQ(r.releaseId, 7);
    EXPECT_EQ(r.ownerId, 11);
    ASSERT_EQ(dbgDefectGetById(&r, 101), 0);
    EXPECT_STREQ(r.name, "f101");
    // The name tests are crossed on purpose with the other kind: a name counts as taken whichever
    // kind holds it.
    EXPECT_EQ(dbgDefectNameExists("f101"), 1);
    EXPECT_EQ(dbgFeatureNameExists("d100"), 1);
    EXPECT_EQ(dbgDefectNameExists("none"), 0);
    EXPECT_EQ(dbgDefectFeatureExists(101), 1);
    EXPECT_EQ(dbgDefectFeatureExists(102), 0);

    DefectViewRecord v;
    memset(&v, 'x', sizeof v);
    ASSERT_EQ(dbgdefectviewGet(&v, "d100"), 0);
    EXPECT_STREQ(v.releaseName, "rel1");
    EXPECT_STREQ(v.compName, "comp");
    EXPECT_STREQ(v.originLogin, "ann");
    EXPECT_STREQ(v.ownerLogin, "bob");
    EXPECT_STREQ(v.ownerName, "");
    EXPECT_EQ(v.age, 0);
    // Keeps the filled record, to show that two reads that find nothing in the wrong view change
    // no byte of it.
    DefectViewRecord before = v;
    EXPECT_EQ(dbgdefectviewGet(&v, "f101"), 1);  // a feature is not in the defect view
    EXPECT_EQ(dbgFeatureviewGet(&v, "d100"), 1);
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0);
    ASSERT_EQ(dbgFeatureviewGet(&v, "f101"), 0);
    EXPECT_STREQ(v.type, "feature");
    EXPECT_STREQ(v.releaseName, "");  // release 0 names no release: the row is still there
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DefectTest, AReadThatFindsNothingLeavesTheRecordAsItWas) {
    addItem(100, "defect", "d100");
    DefectRecord r, before;
    // A pattern other than zero also reveals a read that clears the record before it finds that
    // there is no row.
    memset(&r, 0x5A, sizeof r);
    before = r;
    EXPECT_EQ(dbgDefectGet(&r, "nope"), 1);
    EXPECT_EQ(dbgDefectGet(&r, ""), 1);  // "" is NULL and matches nothing
    EXPECT_EQ(dbgDefectGetLock(&r, "nope"), 1);
    EXPECT_EQ(dbgDefectGetById(&r, 999), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    // The row d100 has no DUPLICATE value, and an empty name must not match it.
    EXPECT_EQ(dbgDefectDuplicateExists(""), 0);
}

// One state change: the call, the state word it leaves and the columns it
// must set (read back through the record).
struct StateChange {
    // Names the case in the trace of a failure.
    const char *what;
    // Takes only the id, since the dates and words of the case are bound inside; that lets the
    // loop run the same call on a real row and on a missing one.
    std::function<int(int id)> call;
    const char *state;
    // Left empty where only the state and LASTUPDATE change; the loop tests for that before
    // calling it.
    std::function<void(const DefectRecord &)> check;
};

// Runs thirteen calls over fresh pairs of rows. The first row of a pair is changed and must show
// the new state, the time stamp and the case's own columns; the second must stay as it was added.
// The dates differ from case to case and from the common stamp, so a date written to the wrong
// column is noticed.
TEST_F(DefectTest, EveryStateChangeWritesItsWordAndItsColumns) {
    // Differs from the date given to new rows, which matters for DefectUpdate and DefectAssign:
    // they leave the state open, as it already was, so the new stamp shows that they wrote.
    const char *t = "97/02/02 02:02:02";
    const std::vector<StateChange> cases = {
        {"DefectAccept", [&](int id) { return dbgDefectAccept(id, t, "97/03/03 03:03:03", "program_defect"); },
         "working",
         [&](const DefectRecord &r) {
             EXPECT_STREQ(r.responseDate, "97/03/03 03:03:03");
             EXPECT_STREQ(r.answer, "program_defect");
         }},
        {"DefectCancel", [&](int id) { return dbgDefectCancel(id, t, "97/04/04 04:04:04"); }, "canceled",
         [&](const DefectRecord &r) { EXPECT_STREQ(r.endDate, "97/04/04 04:04:04"); }},
        {"DefectVerify", [&](int id) { return dbgDefectVerify(id, t); }, "verify", nullptr},
        {"DefectClose", [&](int id) { return dbgDefectClose(id, t, "97/05/05 05:05:05"); }, "closed",
         [&](const DefectRecord &r) { EXPECT_STREQ(r.endDate, "97/05/05 05:05:05"); }},
        {"DefectReturn", [&](int id) { return dbgDefectReturn(id, t, "97/06/06 06:06:06", "duplicate", "d1"); },
         "returned",
         [&](const DefectRecord &r) {
             EXPECT_STREQ(r.answer, "duplicate");
             EXPECT_STREQ(r.duplicate, "d1");
         }},
        {"DefectUpdate", [&](int id) { return dbgDefectUpdate(id, t); }, "open", nullptr},
        {"DefectAssign", [&](int id) { return dbgDefectAssign(id, t, "97/07/07 07:07:07", 10, 6); }, "open",
         [&](const DefectRecord &r) {
             EXPECT_STREQ(r.assignDate, "97/07/07 07:07:07");
             EXPECT_EQ(r.ownerId, 10);
             EXPECT_EQ(r.compId, 6);
         }},
        {"FeatureAccept", [&](int id) { return dbgFeatureAccept(id, t, "97/08/08 08:08:08"); }, "working",
         [&](const DefectRecord &r) { EXPECT_STREQ(r.responseDate, "97/08/08 08:08:08"); }},
        {"FeatureCancel", [&](int id) { return dbgFeatureCancel(id, t, "97/09/09 09:09:09"); }, "canceled",
         [&](const DefectRecord &r) { EXPECT_STREQ(r.endDate, "97/09/09 09:09:09"); }},
        {"FeatureDesign", [&](int id) { return dbgFeatureDesign(id, t, "97/10/10 10:10:10"); }, "design",
         [&](const DefectRecord &r) { EXPECT_STREQ(r.responseDate, "97/10/10 10:10:10"); }},
        {"FeatureSize", [&](int id) { return dbgFeatureSize(id, t); }, "size", nullptr},
        {"FeatureReview", [&](int id) { return dbgFeatureReview(id, t); }, "review", nullptr},
        {"FeatureReturn", [&](int id) { return dbgFeatureReturn(id, t, "97/11/11 11:11:11", "works", "f1"); },
         "returned",
         [&](const DefectRecord &r) {
             EXPECT_STREQ(r.answer, "works");
             EXPECT_STREQ(r.duplicate, "f1");
         }},
    };
    int id = 200;
    for (const StateChange &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "n" + std::to_string(id);
        // The rows are defects even for the Feature calls, which find their row by id and do not
        // ask for its kind.
        addItem(id, "defect", name.c_str());
        addItem(id + 1, "defect", (name + "x").c_str());
        EXPECT_EQ(c.call(id), 0);
        EXPECT_EQ(c.call(9999), 0);  // no row: 0, nothing changed
        DefectRecord r{};
        ASSERT_EQ(dbgDefectGetById(&r, id), 0);
        EXPECT_STREQ(r.state, c.state);
        EXPECT_STREQ(r.lastUpdate, t);
        if (c.check) c.check(r);
        DefectRecord other{};
        ASSERT_EQ(dbgDefectGetById(&other, id + 1), 0);  // the neighbour is untouched
        EXPECT_STREQ(other.state, "open");
        EXPECT_STREQ(other.lastUpdate, "96/01/01 10:00:00");
        // Moves past both rows of the pair: 200 and 201 serve the first case, 202 and 203 the
        // second.
        id += 2;
    }
    // Two rows for each of the 13 cases make 26; a state change neither adds nor removes a row.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS"), static_cast<int>(2 * cases.size()));
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DefectTest, ReopenEmptiesTheReturnColumnsAndTheFeatureKeepsItsAnswer) {
    addItem(1, "defect", "d1");
    addItem(2, "feature", "f2");
    // Return fills the answer and the duplicate, and the close or cancel after it sets the end
    // date, so the reopen has something to empty in each of these columns.
    ASSERT_EQ(dbgDefectReturn(1, now(), now(), "duplicate", "x"), 0);
    ASSERT_EQ(dbgDefectClose(1, now(), now()), 0);
    ASSERT_EQ(dbgFeatureReturn(2, now(), now(), "duplicate", "x"), 0);
    ASSERT_EQ(dbgFeatureCancel(2, now(), now()), 0);
    // The first date goes to LASTUPDATE, the second becomes the new assign date.
    ASSERT_EQ(dbgDefectReopen(1, "98/01/01 00:00:00", "98/01/02 00:00:00"), 0);
    ASSERT_EQ(dbgFeatureReopen(2, "98/01/01 00:00:00", "98/01/02 00:00:00"), 0);
    DefectRecord r{};
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_STREQ(r.state, "open");
    EXPECT_STREQ(r.answer, "");
    EXPECT_STREQ(r.duplicate, "");
    EXPECT_STREQ(r.endDate, "");
    EXPECT_STREQ(r.assignDate, "98/01/02 00:00:00");
    ASSERT_EQ(dbgDefectGetById(&r, 2), 0);
    EXPECT_STREQ(r.state, "open");
    // The one difference between the two reopens: the defect loses its answer, the feature keeps
    // it.
    EXPECT_STREQ(r.answer, "duplicate");
    EXPECT_STREQ(r.duplicate, "");
    EXPECT_STREQ(r.endDate, "");
    // The record shows NULL as empty text, so only a query can tell that the columns were really
    // set to NULL.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS WHERE ANSWER IS NULL AND DUPLICATE IS NULL AND ID=1"), 1);

    // Accepting: the feature keeps the answer it had, the defect's is replaced.
    ASSERT_EQ(dbgFeatureAccept(2, now(), now()), 0);
    // The defect call carries a new answer, while the feature call has no argument for one.
    ASSERT_EQ(dbgDefectAccept(1, now(), now(), "design"), 0);
    ASSERT_EQ(dbgDefectGetById(&r, 2), 0);
    EXPECT_STREQ(r.answer, "duplicate");
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_STREQ(r.answer, "design");
}

TEST_F(DefectTest, ComponentTestsCountTheirKindsAndStates) {
    struct Case {
        const char *type, *state;
        // The expected results of the five tests, in the order in which the loop calls them.
        int active, defectDsr, defectVerify, featureDsr, featureVerify;
    };
    // Active means neither closed nor canceled. The Dsr tests answer to design, size and review,
    // and only for their own kind. The last row shows that states are compared with their case:
    // "Verify" is active but is not the state verify.
    const Case cases[] = {
        {"defect", "open", 1, 0, 0, 0, 0},       {"feature", "working", 1, 0, 0, 0, 0},
        {"feature", "design", 1, 0, 0, 1, 0},    {"defect", "size", 1, 1, 0, 0, 0},
        {"defect", "review", 1, 1, 0, 0, 0},     {"feature", "verify", 1, 0, 0, 0, 1},
        {"defect", "verify", 1, 0, 1, 0, 0},     {"defect", "closed", 0, 0, 0, 0, 0},
        {"feature", "canceled", 0, 0, 0, 0, 0},  {"defect", "Verify", 1, 0, 0, 0, 0},
    };
    int comp = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.state);
        // A component of its own for each case keeps the earlier rows out of the answers.
        addComponent(comp, ("c" + std::to_string(comp)).c_str());
        addItem(comp, c.type, ("i" + std::to_string(comp)).c_str(), c.state, "96/01/01 10:00:00", comp);
        EXPECT_EQ(dbgDefectExistsActiveForComp(comp), c.active);
        EXPECT_EQ(dbgDefectExistsDsrForComp(comp), c.defectDsr);
        EXPECT_EQ(dbgDefectExistsVerifyForComp(comp), c.defectVerify);
        EXPECT_EQ(dbgFeatureExistsDsrForComp(comp), c.featureDsr);
        EXPECT_EQ(dbgFeatureExistsVerifyForComp(comp), c.featureVerify);
        comp++;
    }
    // Many rows still give 1.
    for (int i = 0; i < 30; i++) addItem(1000 + i, "defect", ("m" + std::to_string(i)).c_str(), "open");
    // Component 5 is where addItem puts a row when none is named; thirty open rows there give 1,
    // so the result is a yes or no and not a count.
    EXPECT_EQ(dbgDefectExistsActiveForComp(5), 1);
    EXPECT_EQ(dbgDefectExistsActiveForComp(999), 0);
}

TEST_F(DefectTest, TheNotReadyListHoldsBothKindsBeforeVerification) {
    const char *states[] = {"open", "returned", "working", "design", "size", "review", "verify", "closed", "canceled"};
    int id = 1;
    for (const char *state : states) {
        // The state doubles as the name, so the names in the list tell which states were chosen.
        // Odd ids are defects and even ones features, which puts both kinds among the expected
        // six.
        addItem(id, id % 2 ? "defect" : "feature", state, state);
        id++;
    }
    // Open, and so not ready, but in component 6: it must not appear in the list for component 5.
    addItem(99, "defect", "elsewhere", "open", "96/01/01 10:00:00", 6);
    List *list = listNew();
    ASSERT_EQ(dbgDefectGetNotReadyVerifyByComp(list, 5), 0);
    std::vector<std::string> names = namesOf(list);
    // Sorted here so that the comparison does not depend on the order of the rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"design", "open", "returned", "review", "size", "working"}));
    freeList(list);
    list = listNew();
    // A component without such items answers 1 and leaves the list empty; the list itself must
    // still be freed.
    EXPECT_EQ(dbgDefectGetNotReadyVerifyByComp(list, 77), 1);
    EXPECT_EQ(listSize(list), 0);
    freeList(list);
}

TEST_F(DefectTest, DuplicatesAreListedWholeAndByKindOldestFirst) {
    addItem(1, "defect", "orig");
    // Dates of 2000 and later (year field 100 and up) sort before 1999's.
    addItem(2, "defect", "dup2", "returned", "99/12/31 23:59:59");
    addItem(3, "feature", "dup3", "returned", "97/01/01 00:00:00");
    addItem(4, "defect", "dup4", "returned", "100/01/01 00:00:00");
    addItem(5, "defect", "dup5", "returned", "98/06/01 00:00:00");
    addItem(6, "defect", "alone", "returned");
    // Gives items 2 to 5 the same original, the feature among them; item 6 is returned without
    // one.
    for (int id = 2; id <= 5; id++) ASSERT_EQ(dbgDefectReturn(id, now(), now(), "duplicate", "orig"), 0);
    // Makes user 11 the originator of one duplicate, so the test by user has a match for 11 and
    // none for 12.
    sql("UPDATE DEFECTS SET ORIGINID=11 WHERE ID=5");

    EXPECT_EQ(dbgDefectDuplicateExists("orig"), 1);
    EXPECT_EQ(dbgDefectDuplicateExists("alone"), 0);
    EXPECT_EQ(dbgDefectDuplicateByUserIdExists("orig", 11), 1);
    EXPECT_EQ(dbgDefectDuplicateByUserIdExists("orig", 12), 0);

    List *list = listNew();
    // The list from the table ignores the kind and so includes the feature dup3, which the defect
    // view below leaves out.
    ASSERT_EQ(dbgDefectGetDuplicates(list, "orig"), 0);
    std::vector<std::string> all = namesOf(list);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"dup2", "dup3", "dup4", "dup5"}));
    freeList(list);

    DefectViewRecord v{};
    std::vector<std::string> defects, features;
    // Mode 0 opens the cursor without delivering a row, mode 1 fetches the next one and mode 2
    // closes.
    ASSERT_EQ(dbgdefectviewGetDuplicates(0, &v, "orig"), 0);
    while (dbgdefectviewGetDuplicates(1, &v, "orig") == 0) defects.push_back(v.name);
    // The fetch that found no more rows has already closed the cursor, so closing it again answers
    // 1.
    EXPECT_EQ(dbgdefectviewGetDuplicates(2, &v, "orig"), 1);
    // The dates sort as text: "100/01/01" comes before "98/06/01" because '1' is less than '9',
    // and "99/12/31" is last.
    EXPECT_EQ(defects, (std::vector<std::string>{"dup4", "dup5", "dup2"}));
    // Mode 1 on a closed cursor opens it with that call's key.
    while (dbgFeatureviewGetDuplicates(1, &v, "orig") == 0) features.push_back(v.name);
    EXPECT_EQ(features, (std::vector<std::string>{"dup3"}));
    EXPECT_EQ(dbgFeatureviewGetDuplicates(2, &v, "orig"), 1);  // closed stays closed
}

TEST_F(DefectTest, CursorsFollowTheModeTable) {
    addItem(1, "feature", "a", "design");
    addItem(2, "feature", "b", "size");
    addItem(3, "defect", "c", "review");
    addItem(4, "defect", "d", "open");
    DefectRecord r{};
    std::vector<int> ids;
    // The key is a lower bound on the id that is itself excluded, so 0 lets in items 1, 2 and 3;
    // item 4 is open and is not selected.
    ASSERT_EQ(dbgDefectGetListDSR(0, &r, 0), 0);
    while (dbgDefectGetListDSR(1, &r, 0) == 0) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dbgDefectGetListDSR(2, &r, 0), 1);

    ASSERT_EQ(dbgDefectGetListDSR(0, &r, 1), 0);  // ids above 1 only
    // With the key 0 of this call item 1 would qualify; an id above 1 agrees with the key 1 given
    // at the opening.
    ASSERT_EQ(dbgDefectGetListDSR(1, &r, 0), 0);  // the open cursor keeps its key
    EXPECT_GT(r.id, 1);
    // The answer 1 means that no cursor is open now, so a caller that wants a new scan has to call
    // once more.
    EXPECT_EQ(dbgDefectGetListDSR(0, &r, 1), 1);  // mode 0 on an open cursor only closes it
    DefectRecord before = r;
    EXPECT_EQ(dbgDefectGetListDSR(2, &r, 1), 1);
    ids.clear();
    while (dbgDefectGetListDSR(1, &r, 2) == 0) ids.push_back(r.id);
    // The first fetch opened the scan with key 2, which leaves item 3 alone.
    EXPECT_EQ(ids, (std::vector<int>{3}));
    r = before;
    // The loop above ran to the end and closed the cursor, so this fetch starts a new scan and
    // delivers item 3 again.
    EXPECT_EQ(dbgDefectGetListDSR(1, &r, 2), 0);  // the ended scan reopens from the start
    EXPECT_EQ(r.id, 3);
    EXPECT_EQ(dbgDefectGetListDSR(1, &r, 2), 1);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DefectTest, InsertCleansTextsAndModifyStoresThemUnchanged) {
    DefectRecord d{};
    d.id = 1;
    strcpy(d.type, "defect");
    strcpy(d.name, "d1");
    // Holds a bar, a tab, a line end and quotes. The insert turns the bar into '!' and the tab and
    // line end into blanks, and keeps the quotes.
    strcpy(d.abstract, "a|b\tc\nd 'q'");
    strcpy(d.state, "open");
    ASSERT_EQ(dbgDefectAdd(&d), 0);
    DefectRecord r{};
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_STREQ(r.abstract, "a!b c d 'q'");

    DefectRecord m{};
    strcpy(m.lastUpdate, "99/01/01 00:00:00");
    strcpy(m.severity, "2");
    strcpy(m.prefix, "p|x");
    m.originId = 11;
    m.releaseId = 7;
    strcpy(m.envName, "env");
    strcpy(m.levelName, "lvl");
    strcpy(m.reference, "ref");
    strcpy(m.abstract, "a|b\tc\nd 'q'");
    strcpy(m.answer, "ans");
    // The name and the component are filled in only to show that the modify ignores them.
    strcpy(m.name, "ignored");
    m.compId = 77;
    // The row is chosen by the second argument; the id in the record is 0 here and plays no part.
    ASSERT_EQ(dbgDefectModify(&m, 1), 0);
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_STREQ(r.abstract, "a|b\tc\nd 'q'");
    EXPECT_STREQ(r.prefix, "p|x");
    EXPECT_STREQ(r.severity, "2");
    EXPECT_STREQ(r.envName, "env");
    EXPECT_STREQ(r.levelName, "lvl");
    EXPECT_STREQ(r.reference, "ref");
    EXPECT_STREQ(r.answer, "ans");
    EXPECT_STREQ(r.lastUpdate, "99/01/01 00:00:00");
    EXPECT_EQ(r.originId, 11);
    EXPECT_EQ(r.releaseId, 7);
    EXPECT_STREQ(r.name, "d1");  // not among the modified columns
    EXPECT_EQ(r.compId, 0);

    // The feature's modify writes fewer columns: severity and release are not among them, so the
    // row must keep "2" and 7 although this record holds other values.
    DefectRecord f{};
    strcpy(f.lastUpdate, "99/02/02 00:00:00");
    strcpy(f.prefix, "fp");
    strcpy(f.reference, "fr");
    strcpy(f.abstract, "x|y");
    strcpy(f.severity, "not stored");
    f.originId = 10;
    ASSERT_EQ(dbgFeatureModify(&f, 1), 0);
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_STREQ(r.abstract, "x|y");
    EXPECT_STREQ(r.prefix, "fp");
    EXPECT_STREQ(r.reference, "fr");
    EXPECT_STREQ(r.severity, "2");
    EXPECT_EQ(r.originId, 10);
    EXPECT_EQ(r.releaseId, 7);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DefectTest, RepairsOfTheRestoreProgram) {
    addRelease(7, "rel1");
    // The last argument is the release. Only 7 exists; 8 and 9 name no release, and item 3 is
    // added without one.
    addItem(1, "defect", "inRelease", "verify", "96/01/01 10:00:00", 5, 10, 11, 7);
    addItem(2, "defect", "lostRelease", "verify", "96/01/01 10:00:00", 5, 10, 11, 8);
    addItem(3, "feature", "noRelease", "verify");
    addItem(4, "defect", "otherLost", "open", "96/01/01 10:00:00", 5, 10, 11, 9);
    // Moves items whose release does not exist to release 70, except those that hold the first
    // argument, 9. Items 2 and 3 move, 1 and 4 stay.
    ASSERT_EQ(dbgDefectModifyReleaseId(9, 70), 0);
    DefectRecord r{};
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_EQ(r.releaseId, 7);  // its release exists
    ASSERT_EQ(dbgDefectGetById(&r, 2), 0);
    EXPECT_EQ(r.releaseId, 70);
    ASSERT_EQ(dbgDefectGetById(&r, 3), 0);
    EXPECT_EQ(r.releaseId, 70);
    ASSERT_EQ(dbgDefectGetById(&r, 4), 0);
    EXPECT_EQ(r.releaseId, 9);  // equal to the first argument

    // Items with a waiting verification row stay in verify.
    sql("INSERT INTO VERIFY (DEFECTID,USERID,TYPE,STATE) VALUES (1,10,'original','ready')");
    sql("INSERT INTO VERIFY (DEFECTID,USERID,TYPE,STATE) VALUES (2,10,'original','accept')");
    // Closes items in verify that have no VERIFY row in state ready: item 2 has only an accepted
    // row and item 3 none, so two are closed. Item 4 is open and is not touched.
    ASSERT_EQ(dbgDefectModifyStateToClosed("verify", "closed"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS WHERE STATE='closed'"), 2);
    ASSERT_EQ(dbgDefectGetById(&r, 1), 0);
    EXPECT_STREQ(r.state, "verify");
    // The way back has no such condition: items 2 and 3 return to verify and join item 1, which
    // makes three.
    ASSERT_EQ(dbgDefectModifyStateToVerify("closed", "verify"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM DEFECTS WHERE STATE='verify'"), 3);
    EXPECT_STREQ(r.lastUpdate, "96/01/01 10:00:00");  // the repairs leave LASTUPDATE

    EXPECT_EQ(dbgDefectCountInvalidId(4), 0);
    // Counts the ids above the argument: 2, 3 and 4 for 1, and none for 4.
    EXPECT_EQ(dbgDefectCountInvalidId(1), 3);
    ASSERT_EQ(dbgDefectDelete(2), 0);
    // Deleting a row that is already gone is no error and answers 0 again.
    ASSERT_EQ(dbgDefectDelete(2), 0);
    // Items 1, 3 and 4 are left.
    EXPECT_EQ(dbgDefectCountInvalidId(0), 3);
    EXPECT_EQ(restarts(), 0);
}

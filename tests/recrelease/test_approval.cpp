// test_approval.cpp - approvers and approvals with their views: the approver
// list of a release, the approval records of a track with their test for
// outstanding approvals, the changes of state and of approver, the deletes,
// the lists and traversals, and the unique keys that refuse a second record
// of a track for the same approver.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "rectest.h"

// Checks approver and approval records by storing them, changing them and reading them back
// singly, as lists, through traversals and through the joined views. The helper below stores one
// approval and returns the record as it was given, before any cleaning done by the add. Results
// come in an order the tests do not rely on, so user ids are sorted before they are compared.
// Tests that provoke a refused key commit first, because the refusal also counts as a restart.
static ApprovalRecord approval(int track, int user, const char *state, const char *date = D1) {
    ApprovalRecord a{};
    a.trackId = track;
    a.userId = user;
    snprintf(a.state, sizeof a.state, "%s", state);
    snprintf(a.addDate, sizeof a.addDate, "%s", date);
    snprintf(a.lastUpdate, sizeof a.lastUpdate, "%s", date);
    EXPECT_EQ(dbgApprovalAdd(&a), 0);
    return a;
}

// The offset of the user id is passed in, so one helper serves both ApproverRecord and
// ApprovalRecord. Duplicates are kept, so comparing with a vector also checks the number of
// records.
static std::vector<int> users(const std::vector<std::string> &records, size_t userOffset) {
    std::vector<int> out;
    for (const std::string &r : records) out.push_back(*reinterpret_cast<const int *>(r.data() + userOffset));
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(RecTest, TheApproverListOfARelease) {
    addUser(10, "ann");
    addUser(11, "bob");
    addRelease(20, "r1");
    addRelease(21, "r2");
    EXPECT_EQ(dbgAnyApproverExists(20), 0);
    EXPECT_EQ(dbgApproverCountInRelease(20), 0);
    List *list = listNew();
    // A placeholder entry that shows whether the reads append. It has the full row size because
    // listed() later copies a whole view record from it.
    listAppend(list, space(DB_ROW_SIZE));
    // No approvers yet: the result is 1 and the list keeps just its placeholder.
    EXPECT_EQ(dbgApproverviewGet(list, 20), 1);
    EXPECT_EQ(listSize(list), 1);

    // User 10 approves for both releases, so the reads and deletes for release 20 must go by the
    // release and not by the user alone.
    for (auto [release, user] : {std::pair{20, 10}, {20, 11}, {21, 10}}) {
        ApproverRecord a{release, user};
        ASSERT_EQ(dbgApproverAdd(&a), 0);
    }
    EXPECT_EQ(dbgApproverExists(20, 10), 1);
    EXPECT_EQ(dbgApproverExists(10, 20), 0);  // release first, user second
    EXPECT_EQ(dbgApproverExists(21, 11), 0);
    EXPECT_EQ(dbgAnyApproverExists(20), 1);
    EXPECT_EQ(dbgApproverCountInRelease(20), 2);

    ASSERT_EQ(dbgApproverviewGet(list, 20), 0);
    std::vector<std::string> got = listed(list, sizeof(ApproverViewRecord));
    ASSERT_EQ(got.size(), 3u);
    // Entry 0 is the placeholder; the two approvers of release 20 follow it, which makes the size
    // of 3 above.
    for (size_t i = 1; i < got.size(); i++) {
        const ApproverViewRecord &v = as<ApproverViewRecord>(got[i]);
        EXPECT_EQ(v.releaseId, 20);
        EXPECT_STREQ(v.releaseName, "r1");
        EXPECT_STREQ(v.userLogin, v.userId == 10 ? "ann" : "bob");
        EXPECT_STREQ(v.userName, "");
        EXPECT_STREQ(v.userArea, "");
    }
    freeList(list);
    // The same approvers read through the traversal, which must deliver 10 and 11 without the
    // approver of release 21.
    EXPECT_EQ(users(walk([](int mode,
                            void *r) { return dbgApproverGetForRelease(mode, static_cast<ApproverRecord *>(r), 20); },
                         sizeof(ApproverRecord)),
                    offsetof(ApproverRecord, userId)),
              (std::vector<int>{10, 11}));

    ASSERT_EQ(dbgApproverDelete(20, 11), 0);
    EXPECT_EQ(dbgApproverCountInRelease(20), 1);
    // Deleting the pair a second time matches no row and still returns 0.
    ASSERT_EQ(dbgApproverDelete(20, 11), 0);
    ASSERT_EQ(dbgApproverDeleteForRelease(20), 0);
    EXPECT_EQ(dbgAnyApproverExists(20), 0);
    // The approver of release 21 must survive both kinds of delete made for release 20.
    EXPECT_EQ(dbgApproverCountInRelease(21), 1);
    // Committed before the refused add, so that the count at the end does not depend on
    // uncommitted work when the restart happens.
    ASSERT_EQ(dbCommit(), 0);

    ApproverRecord again{21, 10};
    EXPECT_EQ(dbgApproverAdd(&again), 1);  // the pair is kept unique by the key
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(dbgApproverCountInRelease(21), 1);
}

TEST_F(RecTest, AnApprovalRecordReadsBackAndLeavesMissingOnesAlone) {
    ApprovalRecord added = approval(30, 10, "ready");
    ApprovalRecord r{};
    ASSERT_EQ(dbgApprovalGet(&r, 30, 10), 0);
    // The comparison covers the whole record, including the bytes behind the text terminators;
    // both records started zeroed.
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);
    EXPECT_EQ(dbgApprovalExists(30, 10), 1);
    EXPECT_EQ(dbgApprovalExists(10, 30), 0);
    ApprovalRecord before;
    // A pattern that no read would leave by chance: if a read that finds nothing wrote even one
    // field, the comparison below would show it.
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgApprovalGet(&r, 30, 11), 1);
    // Track and user swapped, to show that the two keys are not interchangeable.
    EXPECT_EQ(dbgApprovalGet(&r, 10, 30), 1);
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    List *list = listNew();
    EXPECT_EQ(dbgApprovalGetForTrack(list, 31), 1);
    EXPECT_EQ(listSize(list), 0);
    freeList(list);
    // None of these calls matches a record: user 11 has none in track 30, track 31 is empty, and
    // track 30 holds nothing in "reject". Changing or deleting nothing counts as success, unlike a
    // read, which returns 1.
    for (int rc :
         {dbgApprovalChangeState(30, 11, D2, "accept"), dbgApprovalAssign(30, 11, D2, "ready", 12),
          dbgApprovalDelete(30, 11), dbgApprovalDeleteForTrack(31), dbgApprovalDeleteForTrackInState(30, "reject")})
        EXPECT_EQ(rc, 0);
    // The 0xAB pattern must go first, or it could remain behind the terminators and spoil the
    // comparison.
    r = ApprovalRecord{};
    ASSERT_EQ(dbgApprovalGet(&r, 30, 10), 0);
    EXPECT_EQ(memcmp(&r, &added, sizeof r), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM APPROVALS"), 1);
}

// Whether a track with approval records in these states has one outstanding.
struct DoneCase {
    // One approval record is made for each state, for successive users from 10.
    std::vector<const char *> states;
    int outstanding;
};

TEST_F(RecTest, OutstandingApprovalsAreReadyAndRejectRecords) {
    const DoneCase cases[] = {
        {{}, 0},        {{"accept"}, 0}, {{"accept", "abstain"}, 0},          {{"abstain", "abstain"}, 0},
        {{"ready"}, 1}, {{"reject"}, 1}, {{"accept", "abstain", "ready"}, 1}, {{"accept", "reject"}, 1},
    };
    int track = 100;
    for (const DoneCase &c : cases) {
        int user = 10;
        // Users differ within a track because the pair of track and user is unique. The case
        // accept, abstain, ready becomes track 106 with users 10, 11 and 12, and its single ready
        // record makes the result 1.
        for (const char *state : c.states) approval(track, user++, state);
        // The track number is printed on failure and identifies the case: the first one is track
        // 100.
        EXPECT_EQ(dbgApprovalDone(track), c.outstanding) << track;
        track++;
    }
    // A record whose state is NULL is not counted.
    approval(200, 10, "");
    EXPECT_EQ(dbgApprovalDone(200), 0);
}

TEST_F(RecTest, ApprovalStateChangesAssignmentsAndDeletes) {
    approval(30, 10, "ready");
    approval(30, 11, "ready");
    approval(30, 12, "ready");
    approval(31, 10, "ready");
    ASSERT_EQ(dbgApprovalChangeState(30, 10, D2, "reject"), 0);
    ApprovalRecord r{};
    ASSERT_EQ(dbgApprovalGet(&r, 30, 10), 0);
    EXPECT_STREQ(r.state, "reject");
    EXPECT_STREQ(r.lastUpdate, D2);
    EXPECT_STREQ(r.addDate, D1);
    // The same user in another track keeps the old state, so the change went by both track and
    // user.
    ASSERT_EQ(dbgApprovalGet(&r, 31, 10), 0);
    EXPECT_STREQ(r.state, "ready");

    // Accepted first, so that finding "ready" after the assignment proves that the assignment
    // writes the state too.
    ASSERT_EQ(dbgApprovalChangeState(30, 11, D2, "accept"), 0);
    ASSERT_EQ(dbgApprovalAssign(30, 11, D3, "ready", 13), 0);  // given to user 13, afresh
    // The record moves rather than being copied: user 11 has none left, and user 13's record keeps
    // the original add date.
    EXPECT_EQ(dbgApprovalExists(30, 11), 0);
    ASSERT_EQ(dbgApprovalGet(&r, 30, 13), 0);
    EXPECT_EQ(r.trackId, 30);
    EXPECT_STREQ(r.state, "ready");
    EXPECT_STREQ(r.addDate, D1);
    EXPECT_STREQ(r.lastUpdate, D3);

    ASSERT_EQ(dbgApprovalDeleteForTrackInState(30, "ready"), 0);  // 12 and 13
    // Track 30 held users 10 (reject), 12 and 13 (ready), so one record remains.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM APPROVALS WHERE TRACKID=30"), 1);
    EXPECT_EQ(dbgApprovalExists(30, 10), 1);
    EXPECT_EQ(dbgApprovalExists(31, 10), 1);
    ASSERT_EQ(dbgApprovalDelete(30, 10), 0);
    // With its last record deleted, the track has nothing outstanding.
    EXPECT_EQ(dbgApprovalDone(30), 0);
    approval(30, 10, "ready");
    approval(30, 11, "accept");
    ASSERT_EQ(dbgApprovalDeleteForTrack(30), 0);
    // The one left is user 10's record in track 31.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM APPROVALS"), 1);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(RecTest, AssigningAnApprovalToAnApproverWhoHasOneIsRefused) {
    approval(30, 10, "reject");
    approval(30, 11, "ready");
    ASSERT_EQ(dbCommit(), 0);
    // Moving user 10's record to user 11 would give track 30 two records for user 11, which the
    // unique key refuses.
    EXPECT_EQ(dbgApprovalAssign(30, 10, D2, "ready", 11), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, UNIQUE_REFUSED);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM APPROVALS WHERE TRACKID=30 AND USERID=11"), 1);
    ApprovalRecord r{};
    ASSERT_EQ(dbgApprovalGet(&r, 30, 10), 0);  // the record stays with its approver
    EXPECT_STREQ(r.state, "reject");
    // The pair alone is enough here, since it already collides with the stored record.
    ApprovalRecord twice{};
    twice.trackId = 30;
    twice.userId = 11;
    EXPECT_EQ(dbgApprovalAdd(&twice), 1);
    // The count runs on through the test: one restart for the refused assignment and one for the
    // refused add.
    EXPECT_EQ(restarts(), 2);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM APPROVALS"), 2);
}

TEST_F(RecTest, ApprovalsOfATrackAsListTraversalAndView) {
    addUser(10, "ann");
    addUser(11, "bob");
    addDefect(40, "d40");
    addRelease(20, "r1");
    // The view takes its release and defect texts by way of the track, so the release, defect,
    // track and users must all exist for rows to be complete.
    addTrack(30, 20, 40);
    ApprovalRecord a = approval(30, 10, "ready", D1);
    approval(30, 11, "a|b", D2);  // the state is cleaned on add
    approval(31, 10, "ready");
    ApprovalRecord r{};
    ASSERT_EQ(dbgApprovalGet(&r, 30, 11), 0);
    EXPECT_STREQ(r.state, "a!b");

    List *list = listNew();
    ASSERT_EQ(dbgApprovalGetForTrack(list, 30), 0);
    std::vector<std::string> fromList = listed(list, sizeof(ApprovalRecord));
    freeList(list);
    EXPECT_EQ(users(fromList, offsetof(ApprovalRecord, userId)), (std::vector<int>{10, 11}));
    std::vector<std::string> fromCursor = walk(
        [](int mode, void *x) { return dbgApprovalGetSequenceForTrack(mode, static_cast<ApprovalRecord *>(x), 30); },
        sizeof(ApprovalRecord));
    EXPECT_EQ(users(fromCursor, offsetof(ApprovalRecord, userId)), (std::vector<int>{10, 11}));
    for (const std::string &g : fromCursor)
        if (as<ApprovalRecord>(g).userId == 10) {
            // Only user 10's record can be compared with the copy kept from its add; user 11's
            // stored state differs from the text given.
            EXPECT_EQ(memcmp(g.data(), &a, sizeof a), 0);
        }

    std::vector<std::string> view =
        walk([](int mode, void *x) { return dbgApprovalviewGet(mode, static_cast<ApprovalViewRecord *>(x), 30); },
             sizeof(ApprovalViewRecord));
    ASSERT_EQ(view.size(), 2u);
    for (const std::string &g : view) {
        const ApprovalViewRecord &v = as<ApprovalViewRecord>(g);
        EXPECT_EQ(v.trackId, 30);
        // The view shows the cleaned state as stored, not the "a|b" that was passed in.
        EXPECT_STREQ(v.state, v.userId == 10 ? "ready" : "a!b");
        EXPECT_STREQ(v.addDate, v.userId == 10 ? D1 : D2);
        EXPECT_STREQ(v.lastUpdate, v.userId == 10 ? D1 : D2);
        EXPECT_STREQ(v.releaseName, "r1");
        EXPECT_STREQ(v.defectPrefix, "d");
        EXPECT_STREQ(v.defectName, "d40");
        EXPECT_STREQ(v.defectReference, "ref-d40");
        EXPECT_STREQ(v.defectAbstract, "abstract of d40");
        EXPECT_STREQ(v.defectType, "defect");
        EXPECT_STREQ(v.userLogin, v.userId == 10 ? "ann" : "bob");
        EXPECT_STREQ(v.userName, "");
        EXPECT_STREQ(v.userArea, "");
    }
}

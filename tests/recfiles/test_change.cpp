// test_change.cpp - the CHANGES, CHANGEEXTRACTVIEW and CHANGEVIEW units:
// which changes count as pending, the undo's delete, the level stamp, the
// orders, the cursor protocol, the views' names, and a level commit that
// gathers a track's changes through the view and commits them into the
// file rows change by change.
#include <algorithm>
#include <cstring>
#include <functional>

#include "rectest.h"

namespace {

// The six operations that look only at pending changes, each asked about
// file 10 at version 30 by user 1 under path 40.
struct PendingOp {
    const char *name;
    std::function<int()> found;  // 1 when the operation sees the change
};

// Built once, on the first call. The order matters: Delete stands last because it removes the very
// change the operations before it have to find.
const std::vector<PendingOp> &pendingOps() {
    static const std::vector<PendingOp> ops = {
        {"ExistsForFileIdAndStatus", [] { return dbgChangeExistsForFileIdAndStatus(10); }},
        {"ExistsForFileId", [] { return dbgChangeExistsForFileId(10); }},
        {"ExistsForFileIdVersionIdAndUserId", [] { return dbgChangeExistsForFileIdVersionIdAndUserId(10, 30, 1); }},
        {"GetNonBuiltForVersion",
         [] {
             List *list = listNew();
             int rc = dbgChangeGetNonBuiltForVersion(list, 10, 30, 40);
             int n = listSize(list);
             listFree(list, free);
             // The return code must agree with the list: 0 when at least one change was appended,
             // 1 when none was. The entry then reduces the count to found or not found.
             EXPECT_EQ(rc, n ? 0 : 1);
             return n ? 1 : 0;
         }},
        {"GetNonBuiltNonDelta",
         [] {
             List *list = listNew();
             int rc = dbgChangeGetNonBuiltNonDelta(list, 10, 30);
             int n = listSize(list);
             listFree(list, free);
             EXPECT_EQ(rc, n ? 0 : 1);
             return n ? 1 : 0;
         }},
        {"Delete",
         [] {
             // The delete returns 0 whether or not it removed a row, so the answer is the
             // difference of two counts: 1 before and 0 after gives 1, a row left in place gives
             // 0.
             int before = countOf("SELECT COUNT(*) FROM CHANGES");
             EXPECT_EQ(dbgChangeDelete(10, 30, "rename"), 0);
             return before - countOf("SELECT COUNT(*) FROM CHANGES");
         }},
    };
    return ops;
}

}  // namespace

// Runs each case with a track id of its own and one change on it, and expects all six operations
// to agree. A change is pending when its level is 0 and its track exists in state approve, fix or
// integrate; the same fix track with level 7 is no longer pending.
TEST_F(ChangeTest, IsPendingOnlyWithoutLevelAndWhileItsTrackIsOpen) {
    addRelease(100, "r1");
    const struct {
        const char *state;  // the track's state, or NULL for a missing track
        int levelId;
        // The answer expected of each operation, 1 or 0.
        int pending;
    } cases[] = {
        {"approve", 0, 1},  {"fix", 0, 1},      {"integrate", 0, 1}, {"commit", 0, 0},
        {"test", 0, 0},     {"complete", 0, 0}, {"fix", 7, 0},       {nullptr, 0, 0},
    };
    int track = 500;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state ? c.state : "no track");
        // A change that was not pending survives the Delete operation, so without this it would
        // still be there in the next case and could answer for version 30.
        ASSERT_EQ(sql("DELETE FROM CHANGES"), 0);
        // Counts up even when no track is added: the eighth and last case uses 508, an id without
        // a TRACKS row.
        track++;
        if (c.state) addTrack(track, 100, c.state);
        addChange(40, track, 10, 30, "rename", c.levelId);
        for (const PendingOp &op : pendingOps()) EXPECT_EQ(op.found(), c.pending) << op.name;
        // Whatever its state, the change is history found by track and by version.
        EXPECT_EQ(dbgChangeExistsForTrack(track), 1 - c.pending);  // Delete removed a pending one
        EXPECT_EQ(dbgChangeExistsForVersion(30), 1 - c.pending);
    }
}

// The track is complete, so the change is not pending, yet the two history lookups still find it.
// They go by id alone: the neighbouring ids 502 and 31 find nothing.
TEST_F(ChangeTest, RecordedHistoryIsFoundByTrackAndVersion) {
    addRelease(100, "r1");
    addTrack(501, 100, "complete");
    addChange(40, 501, 10, 30, "delta");
    EXPECT_EQ(dbgChangeExistsForTrack(501), 1);
    EXPECT_EQ(dbgChangeExistsForTrack(502), 0);
    EXPECT_EQ(dbgChangeExistsForVersion(30), 1);
    EXPECT_EQ(dbgChangeExistsForVersion(31), 0);
    EXPECT_EQ(dbgChangeDelete(10, 30, "delta"), 0);  // not pending: left in place
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES"), 1);
}

// A delta makes a file pending but is no status change. The first part has deltas alone, the
// second adds one change of another type at a time beside them.
TEST_F(ChangeTest, OnlyDeltasAreNoStatusChange) {
    addRelease(100, "r1");
    addTrack(501, 100, "fix");
    addChange(40, 501, 10, 30, "delta");
    addChange(40, 501, 10, 31, "delta");
    EXPECT_EQ(dbgChangeExistsForFileId(10), 1);
    EXPECT_EQ(dbgChangeExistsForFileIdAndStatus(10), 0);
    List *list = listNew();
    // File 10 does have a pending delta at version 30, but this list leaves deltas out, so it
    // returns 1 and appends nothing.
    EXPECT_EQ(dbgChangeGetNonBuiltNonDelta(list, 10, 30), 1);
    EXPECT_EQ(listSize(list), 0);
    listFree(list, free);
    for (const char *type : {"create", "delete", "link", "recreate", "rename"}) {
        // Takes away the change of the previous round, so that each type has to be recognized by
        // itself; the two deltas stay.
        ASSERT_EQ(sql("DELETE FROM CHANGES WHERE TYPE!='delta'"), 0);
        addChange(40, 501, 10, 30, type);
        EXPECT_EQ(dbgChangeExistsForFileIdAndStatus(10), 1) << type;
    }
}

// Six changes are added and two of them match on file, version and type while their tracks are
// open. The other four each miss in one respect: a completed track, another type, another version
// or another file.
TEST_F(ChangeTest, DeleteRemovesThePendingChangesOfEveryTrackOfOneType) {
    addRelease(100, "r1");
    addTrack(501, 100, "fix");
    addTrack(502, 100, "integrate");
    addTrack(503, 100, "complete");
    addChange(40, 501, 10, 30, "delete");
    addChange(40, 502, 10, 30, "delete");
    addChange(40, 503, 10, 30, "delete");  // history
    addChange(40, 501, 10, 30, "delta");   // another type
    addChange(40, 501, 10, 31, "delete");  // another version
    addChange(40, 501, 11, 30, "delete");  // another file
    EXPECT_EQ(dbgChangeDelete(10, 30, "rename"), 0);  // no change of that type: nothing
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES"), 6);
    EXPECT_EQ(dbgChangeDelete(10, 30, "delete"), 0);
    // The changes of tracks 501 and 502 went in one call, 6 - 2 = 4; the delete takes no track
    // argument.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES"), 4);
    // What is left under the same file, version and type is the change of the completed track 503.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES WHERE FILEID=10 AND VERSIONID=30 AND TYPE='delete'"), 1);
}

// The stamp goes by track id alone: it replaces a level that was already set and needs no TRACKS
// row, as the calls for 503 and the change of 502 show.
TEST_F(ChangeTest, CommitStampsEveryChangeOfTheTrack) {
    addRelease(100, "r1");
    addTrack(501, 100, "integrate");
    addChange(40, 501, 10, 30, "delta");
    addChange(41, 501, 11, 31, "create", 6);  // stamped before: replaced
    addChange(42, 502, 12, 32, "create");
    // Zero rows updated is still a success.
    EXPECT_EQ(dbgChangeCommit(503, 7), 0);  // a track without changes
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES WHERE LEVELID=7"), 0);
    EXPECT_EQ(dbgChangeCommit(501, 7), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES WHERE TRACKID=501 AND LEVELID=7"), 2);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES WHERE TRACKID=502 AND LEVELID=0"), 1);
    // Track 501 is still in state integrate, so it is the level alone that ends the pending state
    // here.
    EXPECT_EQ(dbgChangeExistsForFileId(10), 0);  // no longer pending
}

// The add turns a vertical bar into an exclamation mark and a tab or newline into a blank before
// storing. It also succeeds without a track, file or version row behind the ids.
TEST_F(ChangeTest, AddCleansItsType) {
    addChange(40, 501, 10, 30, "a|b\tc\nd");
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES WHERE TYPE='a!b c d' AND LEVELID=0 AND USERID=1"), 1);
}

// The rows are added out of order on purpose, so that an order seen in the results comes from the
// queries and not from the inserts.
TEST_F(ChangeTest, ListsComeInTheirOrders) {
    addRelease(100, "r1");
    addTrack(501, 100, "fix");
    addChange(40, 501, 7, 2, "create");
    addChange(41, 501, 9, 3, "create");
    addChange(41, 501, 9, 5, "delta");
    addChange(40, 501, 7, 4, "delta");
    addChange(42, 502, 9, 4, "delta");
    auto rows = walk<ChangeRecord>([](int m, ChangeRecord *c) { return dbgChangeGetListForTrack(m, c, 501); });
    std::vector<std::pair<int, int>> order;
    for (const ChangeRecord &c : rows) order.push_back({c.fileId, c.versionId});
    // Descending by file id and, within a file, descending by version id. The change of track 502
    // is not among them.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{9, 5}, {9, 3}, {7, 4}, {7, 2}}));
    EXPECT_EQ(rows[0].pathId, 41);
    EXPECT_EQ(rows[0].trackId, 501);
    EXPECT_STREQ(rows[0].type, "delta");
    EXPECT_EQ(rows[0].userId, 1);

    List *list = listNew();
    // Goes by file across tracks: version 4 belongs to track 502, which has no TRACKS row, and is
    // listed all the same, newest version first.
    ASSERT_EQ(dbgChangeGetListForFile(list, 9), 0);
    std::vector<int> versions;
    for (const ChangeRecord &c : takeList<ChangeRecord>(list)) versions.push_back(c.versionId);
    EXPECT_EQ(versions, (std::vector<int>{5, 4, 3}));

    list = listNew();
    ASSERT_EQ(dbgChangeviewGetByFile(list, 9), 0);
    versions.clear();
    for (const ChangeViewRecord &c : takeList<ChangeViewRecord>(list)) versions.push_back(c.versionId);
    // The view lists the same three changes the other way round, in ascending order of version.
    EXPECT_EQ(versions, (std::vector<int>{3, 4, 5}));

    list = listNew();
    // A file without changes makes both reads return 1 and append nothing, so one list serves for
    // the two calls.
    EXPECT_EQ(dbgChangeGetListForFile(list, 8), 1);
    EXPECT_EQ(dbgChangeviewGetByFile(list, 8), 1);
    EXPECT_EQ(listSize(list), 0);
    listFree(list, free);
}

// Two open tracks hold a rename of file 10 under path 40, and a third change of the same version
// lies under path 41. The read must append the two and leave what the list already holds.
TEST_F(ChangeTest, NonBuiltListIsOfOnePath) {
    addRelease(100, "r1");
    addTrack(501, 100, "fix");
    addTrack(502, 100, "approve");
    addChange(40, 501, 10, 30, "rename");
    addChange(40, 502, 10, 30, "rename");
    addChange(41, 501, 10, 30, "delta");
    List *list = listNew();
    // Allocated with strdup so that the final listFree can release this item with free, like the
    // records behind it.
    char *mine = strdup("mine");
    listAppend(list, mine);
    EXPECT_EQ(dbgChangeGetNonBuiltForVersion(list, 10, 30, 42), 1);  // another path
    // The failed read leaves the caller's item alone in the list.
    EXPECT_EQ(listSize(list), 1);
    ASSERT_EQ(dbgChangeGetNonBuiltForVersion(list, 10, 30, 40), 0);
    // The caller's item plus the two changes under path 40; the delta under path 41 is not taken.
    ASSERT_EQ(listSize(list), 3);
    listRewind(list);
    // Also steps past the text item, so the loop below casts nothing but change records.
    EXPECT_EQ(listGet(list), mine);
    std::vector<int> tracks;
    while (!listEnd(list)) tracks.push_back(static_cast<ChangeRecord *>(listGet(list))->trackId);
    // The order between tracks is not part of what is tested, so the ids are sorted before the
    // comparison.
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (std::vector<int>{501, 502}));
    listFree(list, free);
}

// Steps through the three modes by hand: 0 opens, 1 fetches and opens first if need be, 2 closes.
// File 8 comes before file 7 because the list runs in descending order.
TEST_F(ChangeTest, TrackCursorFollowsTheProtocol) {
    addChange(40, 501, 7, 2, "create");
    addChange(40, 501, 8, 3, "create");
    ChangeRecord r{};
    EXPECT_EQ(dbgChangeGetListForTrack(2, &r, 501), 1);  // closed: nothing
    EXPECT_EQ(dbgChangeGetListForTrack(0, &r, 501), 0);
    // A second open does not restart the traversal but closes it and returns 1, so the fetch that
    // follows has to open the cursor anew.
    EXPECT_EQ(dbgChangeGetListForTrack(0, &r, 501), 1);  // open: closes
    ASSERT_EQ(dbgChangeGetListForTrack(1, &r, 501), 0);  // opens and fetches
    EXPECT_EQ(r.fileId, 8);
    ASSERT_EQ(dbgChangeGetListForTrack(1, &r, 501), 0);
    EXPECT_EQ(r.fileId, 7);
    // Copied because a fetch at the end must leave the caller's record untouched, down to the last
    // byte.
    ChangeRecord before = r;
    EXPECT_EQ(dbgChangeGetListForTrack(1, &r, 501), 1);  // the end: the record as it was
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    // Reaching the end closed the cursor, so this fetch begins again with file 8 instead of
    // returning 1 once more.
    ASSERT_EQ(dbgChangeGetListForTrack(1, &r, 501), 0);  // a new traversal
    EXPECT_EQ(r.fileId, 8);
    // Ends the traversal that still had file 7 to deliver; closing returns 1 here as it does on a
    // closed cursor. The next fetch can then open for another track, which has no rows.
    EXPECT_EQ(dbgChangeGetListForTrack(2, &r, 501), 1);
    EXPECT_EQ(dbgChangeGetListForTrack(1, &r, 502), 1);
}

// Unlike the undo's delete, this one looks neither at the level nor at the track's state: both the
// change at level 0 and the one at level 9 go. A track without changes is a success too.
TEST_F(ChangeTest, DeleteForTrackRemovesBuiltAndPendingChanges) {
    addChange(40, 501, 7, 2, "create", 0);
    addChange(40, 501, 8, 3, "create", 9);
    addChange(40, 502, 8, 4, "delta", 9);
    EXPECT_EQ(dbgChangeDeleteForTrack(503), 0);
    EXPECT_EQ(dbgChangeDeleteForTrack(501), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES"), 1);
    EXPECT_EQ(dbgChangeExistsForTrack(502), 1);
}

// One change has all its partner rows, a second lacks a level and a version row, and a third has
// no partner at all. The views must still show each of them, with empty texts where a name has no
// source.
TEST_F(ChangeTest, ViewsCarryTheirNames) {
    addRelease(100, "r1");
    addTrack(501, 100, "fix");
    // Id 501 is the defect id that addTrack gave to track 501.
    ASSERT_EQ(sql("INSERT INTO DEFECTS (ID,TYPE,PREFIX,NAME,STATE,ABSTRACT,REFERENCE)"
                  " VALUES (501,'feature','f','1234','working','a new thing','REF-9')"),
              0);
    ASSERT_EQ(sql("INSERT INTO LEVELS (ID,NAME,RELEASEID,USERID,STATE) VALUES (9,'lev9',100,1,'complete')"), 0);
    addPath(40, "src/a.c");
    addVersion(30, 5, "1.4");
    // Ties file 10 to source 5, path 40 and version 30, the values the extraction view is expected
    // to show further down.
    FileRecord f = fileRow(10, 5, 100, 40, 30, "a.c");
    ASSERT_EQ(dbgFileAdd(&f), 0);
    addChange(40, 501, 10, 30, "delta", 9, 1);
    addChange(40, 501, 10, 31, "delta", 0, 1);  // no level yet, no such version
    addChange(41, 600, 11, 32, "create");       // no track, path, file or version

    auto view = walk<ChangeViewRecord>([](int m, ChangeViewRecord *c) { return dbgChangeviewGetByTrack(m, c, 501); });
    ASSERT_EQ(view.size(), 2u);
    // The order of the view is not assumed: after sorting, element 0 is version 30 with all its
    // names and element 1 is version 31.
    std::sort(view.begin(), view.end(), [](const auto &x, const auto &y) { return x.versionId < y.versionId; });
    EXPECT_EQ(view[0].pathId, 40);
    EXPECT_EQ(view[0].levelId, 9);
    EXPECT_STREQ(view[0].type, "delta");
    EXPECT_STREQ(view[0].defectPrefix, "f");
    EXPECT_STREQ(view[0].defectName, "1234");
    EXPECT_STREQ(view[0].defectReference, "REF-9");
    EXPECT_STREQ(view[0].defectAbstract, "a new thing");
    EXPECT_STREQ(view[0].defectType, "feature");
    EXPECT_STREQ(view[0].releaseName, "r1");
    EXPECT_STREQ(view[0].pathName, "src/a.c");
    EXPECT_STREQ(view[0].versionSID, "1.4");
    EXPECT_EQ(view[0].userId, 1);
    EXPECT_STREQ(view[0].levelName, "lev9");
    EXPECT_STREQ(view[1].levelName, "");  // LEVELID 0
    EXPECT_STREQ(view[1].versionSID, "");

    List *list = listNew();
    ASSERT_EQ(dbgChangeviewGetByFileAndTrack(list, 501, 10, 30), 0);
    // takeList also frees the list, so the next read needs a new one.
    auto one = takeList<ChangeViewRecord>(list);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_STREQ(one[0].levelName, "lev9");
    list = listNew();
    EXPECT_EQ(dbgChangeviewGetByFileAndTrack(list, 502, 10, 30), 1);
    listFree(list, free);

    auto orphan = walk<ChangeViewRecord>([](int m, ChangeViewRecord *c) { return dbgChangeviewGetByTrack(m, c, 600); });
    ASSERT_EQ(orphan.size(), 1u);  // every change shows, missing names empty
    EXPECT_STREQ(orphan[0].defectName, "");
    EXPECT_STREQ(orphan[0].releaseName, "");
    EXPECT_STREQ(orphan[0].pathName, "");

    auto extract = walk<ChangeExtractViewRecord>(
        [](int m, ChangeExtractViewRecord *c) { return dbgChangeextractviewGet(m, c, 501); });
    ASSERT_EQ(extract.size(), 2u);
    // Sorted for the same reason as the other view's rows, so element 0 is again version 30.
    std::sort(extract.begin(), extract.end(), [](const auto &x, const auto &y) { return x.versionId < y.versionId; });
    EXPECT_EQ(extract[0].trackId, 501);
    EXPECT_EQ(extract[0].fileId, 10);
    EXPECT_EQ(extract[0].levelId, 9);
    EXPECT_STREQ(extract[0].pathName, "src/a.c");
    EXPECT_EQ(extract[0].fileSourceId, 5);
    EXPECT_STREQ(extract[0].versionSID, "1.4");
    auto lost = walk<ChangeExtractViewRecord>(
        [](int m, ChangeExtractViewRecord *c) { return dbgChangeextractviewGet(m, c, 600); });
    ASSERT_EQ(lost.size(), 1u);
    // Without a FILES row the number reads as 0, as a missing name reads as an empty text.
    EXPECT_EQ(lost[0].fileSourceId, 0);
    EXPECT_STREQ(lost[0].pathName, "");
}

// A level of two tracks: the level commit gathers every change of its tracks
// through the extraction view, commits each into its file row (the commit
// step and the step of its type), stamps the changes with the level and
// commits the transaction; a second track, left open, keeps its pending
// change, which an undo then removes.
TEST_F(ChangeTest, LevelCommitAppliesTheChangesOfItsTracks) {
    addRelease(100, "r1");
    addTrack(501, 100, "integrate");
    addTrack(502, 100, "integrate");
    addTrack(503, 100, "fix");
    for (int i = 0; i < 4; i++) addPath(40 + i, ("src/f" + std::to_string(i) + ".c").c_str());
    addPath(50, "src/moved.c");
    // Committed version 0 and no committed add date; version 30 is so far only pending.
    FileRecord created = pendingFileRow(10, 5, 100, 40, 30, "f0.c");
    FileRecord edited = fileRow(11, 6, 100, 41, 31, "f1.c");
    // The row says committed 31 and pending 32, so the commit step has a version to move.
    edited.nuVersionId = 32;
    FileRecord dropped = fileRow(12, 7, 100, 42, 33, "f2.c");
    // Only the pending drop date is set; the committed one is still empty.
    strcpy(dropped.nuDropDate, DATE2);
    FileRecord moved = fileRow(13, 8, 100, 43, 34, "f3.c");
    // The committed path stays 43 until the rename is committed, while the base name already is
    // the new one.
    moved.nuPathId = 50;
    strcpy(moved.baseName, "moved.c");
    for (FileRecord *f : {&created, &edited, &dropped, &moved}) ASSERT_EQ(dbgFileAdd(f), 0);
    addChange(40, 501, 10, 30, "create");
    addChange(41, 501, 11, 32, "delta");
    addChange(42, 502, 12, 33, "delete");
    addChange(50, 502, 13, 34, "rename");
    addChange(41, 503, 11, 35, "delta");  // the open track's work on file 11
    // Ends the setup's transaction, so the level commit below runs in one of its own.
    ASSERT_EQ(dbCommit(), 0);

    const char *commitTime = DATE3;
    for (int track : {501, 502}) {
        ChangeExtractViewRecord c{};
        ASSERT_EQ(dbgChangeextractviewGet(0, &c, track), 0);
        // Clears the record before each fetch and stops at the first return other than 0, which
        // also ends the traversal before the next track opens it.
        for (c = {}; dbgChangeextractviewGet(1, &c, track) == 0; c = {}) {
            // Runs for each change whatever its type; a delta needs nothing more, the other types
            // get their own step after it.
            ASSERT_EQ(dbgFileCommit(c.fileId, commitTime, c.versionId), 0);
            std::string type = c.type;
            if (type == "create") {
                ASSERT_EQ(dbgFileCommitCreate(c.fileId), 0);
            }
            if (type == "delete") {
                ASSERT_EQ(dbgFileCommitDelete(c.fileId), 0);
            }
            if (type == "rename") {
                ASSERT_EQ(dbgFileCommitRename(c.fileId), 0);
            }
        }
        // The stamp follows once all the track's changes are in their file rows, after the cursor
        // has come to its end.
        ASSERT_EQ(dbgChangeCommit(track, 9), 0);
    }
    ASSERT_EQ(dbCommit(), 0);

    FileRecord r{};
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    // The committed add date equals the row's pending one, DATE1, and not the time of the commit,
    // DATE3.
    EXPECT_STREQ(r.addDate, DATE1);
    EXPECT_EQ(r.versionId, 30);
    EXPECT_STREQ(r.lastUpdate, commitTime);
    ASSERT_EQ(dbgFileGetById(&r, 11), 0);
    // Version 32 came from the pending column of the file row; version 35 of the open track stands
    // only in its change.
    EXPECT_EQ(r.versionId, 32);
    ASSERT_EQ(dbgFileGetById(&r, 12), 0);
    EXPECT_STREQ(r.dropDate, DATE2);
    ASSERT_EQ(dbgFileGetById(&r, 13), 0);
    EXPECT_EQ(r.pathId, 50);
    // Two changes each from tracks 501 and 502; the fifth, of track 503, carries no level.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM CHANGES WHERE LEVELID=9"), 4);
    // File 11 is left out because the open track still holds a pending change of it.
    for (int file : {10, 12, 13}) EXPECT_EQ(dbgChangeExistsForFileId(file), 0) << file;
    // The same file asked at version 32, whose change has been stamped, is no longer pending.
    EXPECT_EQ(dbgChangeExistsForFileIdVersionIdAndUserId(11, 32, 1), 0);

    // The open track's delta is still pending; undoing it puts the file's
    // pending version back and removes the change.
    EXPECT_EQ(dbgChangeExistsForFileId(11), 1);
    List *list = listNew();
    ASSERT_EQ(dbgChangeGetNonBuiltForVersion(list, 11, 35, 41), 0);
    EXPECT_EQ(listSize(list), 1);
    listFree(list, free);
    ASSERT_EQ(dbgFileUpdateVersion(11, DATE3, 32), 0);
    ASSERT_EQ(dbgChangeDelete(11, 35, "delta"), 0);
    EXPECT_EQ(dbgChangeExistsForFileId(11), 0);
    EXPECT_EQ(dbgChangeExistsForVersion(35), 0);
    // None of the calls ended in the fatal-error path, which would have raised this count.
    EXPECT_EQ(restarts(), 0);
}

// test_filepending.cpp - the UPDATE statements of FILES: what each sets,
// copies and clears and what it leaves alone, and the life of a file row
// through staging, commit and undo as the file and commit transactions
// drive it.
#include <cstring>
#include <functional>

#include "rectest.h"

namespace {

// Checks the update calls of FILES against a live database in two ways. A table pairs each call
// with an edit of a record, and the stored row must equal the start row plus that edit while a
// neighbouring row stays as it was. The other tests run calls in sequence, where staging writes
// the pending nu columns, a commit copies them to the committed ones and an undo puts earlier
// values back. Order matters there: a commit copies whatever is pending, even nothing, and
// Recreate wipes the committed add date and version, which its undo does not bring back.
constexpr const char *T = "99/12/31 23:59:59";  // the operation's time

// The row every case starts from: each column holds a value of its own, so
// a copy from the wrong column or a column set by mistake shows.
FileRecord startRow(int id, int releaseId) {
    FileRecord f{};
    f.id = id;
    f.compId = 2;
    // Derived from the id, so rows added side by side differ here too: id 10 gives 1010 and id 11
    // gives 1011.
    f.sourceId = id + 1000;
    f.pathId = 21;
    f.nuPathId = 22;
    f.versionId = 31;
    f.nuVersionId = 32;
    // The five dates differ only in their last digit, 1 to 5, so a failed comparison tells where a
    // wrong value came from: an addDate ending in 2 was copied from nuAddDate.
    strcpy(f.addDate, "90/01/01 00:00:01");
    strcpy(f.nuAddDate, "90/01/01 00:00:02");
    strcpy(f.dropDate, "90/01/01 00:00:03");
    strcpy(f.nuDropDate, "90/01/01 00:00:04");
    strcpy(f.lastUpdate, "90/01/01 00:00:05");
    strcpy(f.baseName, "start.c");
    strcpy(f.type, "text");
    f.releaseId = releaseId;
    strcpy(f.userLogin, "ann");
    strcpy(f.fmode, "644");
    return f;
}

// Every field of two records, for a readable failure.
void expectSame(const FileRecord &a, const FileRecord &e, const char *what) {
    // The trace adds what to the message of each failure below, and EXPECT instead of ASSERT lets
    // one run report all the fields that differ.
    SCOPED_TRACE(what);
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.compId, e.compId);
    EXPECT_EQ(a.sourceId, e.sourceId);
    EXPECT_EQ(a.pathId, e.pathId);
    EXPECT_EQ(a.nuPathId, e.nuPathId);
    EXPECT_EQ(a.versionId, e.versionId);
    EXPECT_EQ(a.nuVersionId, e.nuVersionId);
    // Texts are compared up to their terminator, so leftover bytes behind it do not count.
    EXPECT_STREQ(a.addDate, e.addDate);
    EXPECT_STREQ(a.nuAddDate, e.nuAddDate);
    EXPECT_STREQ(a.dropDate, e.dropDate);
    EXPECT_STREQ(a.nuDropDate, e.nuDropDate);
    EXPECT_STREQ(a.lastUpdate, e.lastUpdate);
    EXPECT_STREQ(a.baseName, e.baseName);
    EXPECT_STREQ(a.type, e.type);
    EXPECT_EQ(a.releaseId, e.releaseId);
    EXPECT_STREQ(a.userLogin, e.userLogin);
    EXPECT_STREQ(a.fmode, e.fmode);
}

// One operation applied to a row, and what the row must look like after.
struct UpdateCase {
    const char *name;
    // Takes the id as an argument so that the same call can run on the row under test and again on
    // an id that has no row.
    std::function<int(int id)> apply;
    // Edits a copy of the start row. A column it does not touch is expected to keep its start
    // value, so the edit must name each column the call changes.
    std::function<void(FileRecord &)> expect;  // applied to the start row
};

// The table of every Update of the unit (the third column of the pairs is
// "copied within the row": the start row's values tell copies apart).
const std::vector<UpdateCase> &updateCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The edits chain their steps with the comma operator, which runs them from left to
    // right.
    static const std::vector<UpdateCase> cases = {
        {"UpdateVersion", [](int id) { return dbgFileUpdateVersion(id, T, 40); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), f.nuVersionId = 40; }},
        {"UpdateVersionNonBind", [](int id) { return dbgFileUpdateVersionNonBind(id, T, 41, 42); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), f.versionId = 41, f.nuVersionId = 42; }},
        {"LinkExisting", [](int id) { return dbgFileLinkExisting(id, T, "binary", "x.c", 50, 51); },
         [](FileRecord &f) {
             strcpy(f.lastUpdate, T), strcpy(f.type, "binary"), strcpy(f.baseName, "x.c");
             // Only the pending halves take 50 and 51; the committed pathId 21 and versionId 31
             // stay, whereas type and baseName have no pending half and change at once.
             f.nuPathId = 50, f.nuVersionId = 51;
         }},
        {"LinkExistingNonBind",
         [](int id) { return dbgFileLinkExistingNonBind(id, T, "long", "x.c", 50, 52, 51, 53); },
         [](FileRecord &f) {
             strcpy(f.lastUpdate, T), strcpy(f.type, "long"), strcpy(f.baseName, "x.c");
             // This call takes each pair pending first, 50 before 52 and 51 before 53, while
             // UpdateVersionNonBind takes the committed version first. Four different numbers make
             // a swapped argument show.
             f.nuPathId = 50, f.pathId = 52, f.nuVersionId = 51, f.versionId = 53;
         }},
        {"UndoLinkExisting", [](int id) { return dbgFileUndoLinkExisting(id, T, "y.c", 60, 61); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.baseName, "y.c"), f.nuPathId = 60, f.nuVersionId = 61; }},
        {"Drop", [](int id) { return dbgFileDrop(id, T, DATE2); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.nuDropDate, DATE2); }},
        {"DropNonBind", [](int id) { return dbgFileDropNonBind(id, T, DATE2, DATE3); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.nuDropDate, DATE2), strcpy(f.dropDate, DATE3); }},
        {"UndoDrop", [](int id) { return dbgFileUndoDrop(id, T); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), f.nuDropDate[0] = '\0'; }},
        {"Recreate", [](int id) { return dbgFileRecreate(id, T, DATE2); },
         [](FileRecord &f) {
             strcpy(f.lastUpdate, T), strcpy(f.nuAddDate, DATE2);
             // Of the four add and drop dates only the pending add date is left, which is what
             // stateOf() reports as waiting.
             f.dropDate[0] = f.nuDropDate[0] = f.addDate[0] = '\0';
             // The committed version is given up, but the pending nuVersionId keeps its 32.
             f.versionId = 0;
         }},
        {"RecreateNonBind", [](int id) { return dbgFileRecreateNonBind(id, T, DATE2, DATE3); },
         [](FileRecord &f) {
             strcpy(f.lastUpdate, T), strcpy(f.nuAddDate, DATE2), strcpy(f.addDate, DATE3);
             // Both add dates are set and versionId stays 31, so unlike after Recreate the row
             // counts as active without a commit.
             f.dropDate[0] = f.nuDropDate[0] = '\0';
         }},
        {"UndoRecreate", [](int id) { return dbgFileUndoRecreate(id, T, DATE2, DATE3); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.nuDropDate, DATE2), strcpy(f.dropDate, DATE3); }},
        {"Rename", [](int id) { return dbgFileRename(id, T, "r.c", 70); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.baseName, "r.c"), f.nuPathId = 70; }},
        {"RenameNonBind", [](int id) { return dbgFileRenameNonBind(id, T, "r.c", 70, 71); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.baseName, "r.c"), f.nuPathId = 70, f.pathId = 71; }},
        {"UndoRename", [](int id) { return dbgFileUndoRename(id, T, "u.c"); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.baseName, "u.c"), f.nuPathId = f.pathId; }},
        {"Commit", [](int id) { return dbgFileCommit(id, T, 80); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), f.versionId = 80; }},
        {"CommitCreate", [](int id) { return dbgFileCommitCreate(id); },
         [](FileRecord &f) { strcpy(f.addDate, f.nuAddDate); }},
        {"CommitLink", [](int id) { return dbgFileCommitLink(id); },
         [](FileRecord &f) { strcpy(f.addDate, f.nuAddDate), f.pathId = f.nuPathId; }},
        {"CommitRename", [](int id) { return dbgFileCommitRename(id); },
         [](FileRecord &f) { f.pathId = f.nuPathId; }},
        {"CommitDelete", [](int id) { return dbgFileCommitDelete(id); },
         [](FileRecord &f) { strcpy(f.dropDate, f.nuDropDate); }},
        {"CommitRecreate", [](int id) { return dbgFileCommitRecreate(id); },
         [](FileRecord &f) { f.dropDate[0] = f.nuDropDate[0] = '\0', strcpy(f.addDate, f.nuAddDate); }},
        {"UpdateMode", [](int id) { return dbgFileUpdateMode(id, T, "755"); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), strcpy(f.fmode, "755"); }},
        {"Move", [](int id) { return dbgFileMove(id, T, 7); },
         [](FileRecord &f) { strcpy(f.lastUpdate, T), f.compId = 7; }},
        {"UpdateType", [](int id) { return dbgFileUpdateType(id, "special"); },
         [](FileRecord &f) { strcpy(f.type, "special"); }},
        {"LockUserLoginAdd", [](int id) { return dbgFileLockUserLoginAdd(id, "bob"); },
         [](FileRecord &f) { strcpy(f.userLogin, "bob"); }},
        {"LockUserLoginAddEmpty", [](int id) { return dbgFileLockUserLoginAdd(id, ""); },
         [](FileRecord &f) { f.userLogin[0] = '\0'; }},
        {"LockUserLoginDelete", [](int id) { return dbgFileLockUserLoginDelete(id); },
         [](FileRecord &f) { f.userLogin[0] = '\0'; }},
    };
    return cases;
}

}  // namespace

TEST_F(FilePendingTest, UpdatesSetExactlyTheirColumnsOnTheirRow) {
    // Differs from the row under test only in id and sourceId, so an update that selected by
    // release, component or path would change this row as well.
    FileRecord bystander = startRow(11, 100);
    ASSERT_EQ(dbgFileAdd(&bystander), 0);
    for (const UpdateCase &c : updateCases()) {
        FileRecord start = startRow(10, 100);
        // Discards what the previous case did to row 10. In the first pass there is no such row
        // yet, so this also relies on a delete that finds nothing returning 0.
        ASSERT_EQ(dbgFileDeleteById(10), 0);
        ASSERT_EQ(dbgFileAdd(&start), 0);
        EXPECT_EQ(c.apply(10), 0) << c.name;
        EXPECT_EQ(c.apply(99), 0) << c.name;  // no such row: 0, nothing changes
        // Built from the record that was added, not from a read, so a column lost by the add or
        // the read shows up as well.
        FileRecord expected = start;
        c.expect(expected);
        FileRecord r{};
        ASSERT_EQ(dbgFileGetById(&r, 10), 0);
        expectSame(r, expected, c.name);
        ASSERT_EQ(dbgFileGetById(&r, 11), 0);
        expectSame(r, bystander, (std::string(c.name) + " (other row)").c_str());
    }
    // Still rows 10 and 11 only: the calls on id 99 have not inserted a row.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES"), 2);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(FilePendingTest, UpdatesStoreEmptyTextsAsNullAndTextsUnchanged) {
    FileRecord f = startRow(10, 100);
    ASSERT_EQ(dbgFileAdd(&f), 0);
    // The '|' and the tab must survive here, while dbgFilesoutAdd() turns them into '!' and a
    // space.
    ASSERT_EQ(dbgFileRename(10, T, "a|b\tc", 70), 0);  // updates do not clean
    ASSERT_EQ(dbgFileLockUserLoginAdd(10, ""), 0);
    ASSERT_EQ(dbgFileDrop(10, T, ""), 0);
    // One count covers all three updates, since the row is counted only if each condition holds.
    // The start row had a login and a pending drop date, so both NULLs come from the updates.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE ID=10 AND USERLOGIN IS NULL AND NUDROPDATE IS NULL"
                      " AND BASENAME='a|b\tc'"),
              1);
    ASSERT_EQ(dbgFileRecreate(10, T, DATE2), 0);
    // Asked in SQL, where 0 and NULL are distinct: Recreate stores the number 0.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE ID=10 AND VERSIONID IS NOT NULL AND VERSIONID=0"), 1);
}

TEST_F(FilePendingTest, CommitsOfMissingPendingValuesClearTheCommittedOnes) {
    FileRecord f = startRow(10, 100);
    // Only the pending dates are emptied; the committed ones go in filled, so a NULL found at the
    // end was put there by the commits.
    f.nuDropDate[0] = '\0';
    f.nuAddDate[0] = '\0';
    ASSERT_EQ(dbgFileAdd(&f), 0);
    ASSERT_EQ(dbgFileCommitDelete(10), 0);  // no pending drop date: DROPDATE becomes NULL
    ASSERT_EQ(dbgFileCommitCreate(10), 0);  // no pending add date: ADDDATE becomes NULL
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE ID=10 AND DROPDATE IS NULL AND ADDDATE IS NULL"), 1);
}

TEST_F(FilePendingTest, LoginChangeMovesTheHolderInEveryReleaseOnly) {
    // Rows 10 and 11 share a login in releases 100 and 101, row 12 has another holder and row 13
    // none. A change limited to one release, or one that ignored the old login, would give other
    // counts.
    FileRecord a = startRow(10, 100);
    FileRecord b = startRow(11, 101);
    FileRecord c = startRow(12, 102);
    strcpy(c.userLogin, "carl");
    FileRecord d = startRow(13, 103);
    d.userLogin[0] = '\0';
    for (FileRecord *f : {&a, &b, &c, &d}) ASSERT_EQ(dbgFileAdd(f), 0);
    ASSERT_EQ(dbgFileLockUserLoginModify("ann", "anna"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE USERLOGIN='anna'"), 2);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE USERLOGIN='carl'"), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE ID=13 AND USERLOGIN IS NULL"), 1);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE LASTUPDATE='90/01/01 00:00:05'"), 4);  // left alone
    // Row 13 is the one at risk: if the empty key were taken to mean no holder, its login would
    // become nobody.
    ASSERT_EQ(dbgFileLockUserLoginModify("", "nobody"), 0);  // an empty key matches no row
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE USERLOGIN='nobody'"), 0);
    ASSERT_EQ(dbgFileLockUserLoginModify("anna", ""), 0);  // an empty new login is NULL
    // Rows 10 and 11 lose their login and join row 13, which makes 3.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM FILES WHERE USERLOGIN IS NULL"), 3);
}

namespace {

// The state of a row of a release with tracking on, as its columns show it.
std::string stateOf(int id) {
    FileRecord r{};
    // A failed read counts as removed too, since any result but 0 ends here.
    if (dbgFileGetById(&r, id) != 0) return "removed";
    // Must come before the test for active, which does not look at addDate and would claim a
    // waiting row.
    if (r.addDate[0] == '\0' && r.dropDate[0] == '\0' && r.nuDropDate[0] == '\0') return "waiting";
    if (r.dropDate[0] == '\0' && r.nuDropDate[0] == '\0') return "active";
    // The pending drop date is known to be set here, because a row with both drop dates empty has
    // already returned.
    if (r.dropDate[0] == '\0') return "deletion pending";
    // A committed drop date decides alone; an empty addDate does not matter, as after
    // UndoRecreate.
    return "deleted";
}

// What the commit of one change does to its file (a level's commit or a
// track's own), at the commit time.
void commitChange(int fileId, int versionId, const char *type, const char *time) {
    // Runs for each type, so a rename or delete must pass the version the row is to keep. A
    // failing ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(dbgFileCommit(fileId, time, versionId), 0);
    // As a std::string the type is compared by its text and not by its address. A type without a
    // branch below, such as delta, changes just the version and LASTUPDATE.
    std::string t = type;
    if (t == "create") {
        ASSERT_EQ(dbgFileCommitCreate(fileId), 0);
    }
    if (t == "link") {
        ASSERT_EQ(dbgFileCommitLink(fileId), 0);
    }
    if (t == "recreate") {
        // Recreate had set the version to 0, so the dbgFileCommit() above has to supply it again;
        // this call handles the dates only.
        ASSERT_EQ(dbgFileCommitRecreate(fileId), 0);
    }
    if (t == "rename") {
        ASSERT_EQ(dbgFileCommitRename(fileId), 0);
    }
    if (t == "delete") {
        ASSERT_EQ(dbgFileCommitDelete(fileId), 0);
    }
}

}  // namespace

TEST_F(FilePendingTest, RowLivesThroughStagingCommitAndUndo) {
    FileRecord f = pendingFileRow(10, 5, 100, 20, 30, "a.c");  // created for a track
    ASSERT_EQ(dbgFileAdd(&f), 0);
    EXPECT_EQ(stateOf(10), "waiting");
    commitChange(10, 30, "create", DATE2);
    EXPECT_EQ(stateOf(10), "active");
    FileRecord r{};
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.versionId, 30);
    // The add date is the pending one the row was created with, not the commit time, which goes to
    // lastUpdate.
    EXPECT_STREQ(r.addDate, DATE1);
    EXPECT_STREQ(r.lastUpdate, DATE2);

    // A check-in and a rename pending at once, then undone one by one.
    ASSERT_EQ(dbgFileUpdateVersion(10, DATE2, 31), 0);
    ASSERT_EQ(dbgFileRename(10, DATE2, "b.c", 21), 0);
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    // Staging moves only the pending halves: the version pair is now 30 and 31, the path pair 20
    // and 21.
    EXPECT_EQ(r.versionId, 30);
    EXPECT_EQ(r.nuVersionId, 31);
    EXPECT_EQ(r.pathId, 20);
    EXPECT_EQ(r.nuPathId, 21);
    // The old path comes from the row's own committed pathId, but the old base name has to be
    // passed in, because the rename overwrote the single baseName column.
    ASSERT_EQ(dbgFileUndoRename(10, DATE3, "a.c"), 0);
    ASSERT_EQ(dbgFileUpdateVersion(10, DATE3, 30), 0);  // back to the predecessor
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.nuPathId, 20);
    EXPECT_STREQ(r.baseName, "a.c");
    EXPECT_EQ(r.nuVersionId, 30);

    // The same two committed: a delta moves the version, a rename the path.
    ASSERT_EQ(dbgFileUpdateVersion(10, DATE2, 31), 0);
    ASSERT_EQ(dbgFileRename(10, DATE2, "b.c", 21), 0);
    commitChange(10, 31, "delta", DATE3);
    // Passes 31 again because the commit of a rename writes the version too; 30 would take back
    // the delta committed just before.
    commitChange(10, 31, "rename", DATE3);
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.versionId, 31);
    EXPECT_EQ(r.pathId, 21);
    EXPECT_STREQ(r.baseName, "b.c");
    EXPECT_EQ(stateOf(10), "active");

    ASSERT_EQ(dbgFileDrop(10, DATE2, DATE2), 0);
    EXPECT_EQ(stateOf(10), "deletion pending");
    ASSERT_EQ(dbgFileUndoDrop(10, DATE2), 0);
    EXPECT_EQ(stateOf(10), "active");
    // The drop has to be staged again after its undo: the delete commit copies the pending drop
    // date, and without one the row would stay active.
    ASSERT_EQ(dbgFileDrop(10, DATE2, DATE2), 0);
    commitChange(10, 31, "delete", DATE3);
    EXPECT_EQ(stateOf(10), "deleted");

    ASSERT_EQ(dbgFileRecreate(10, DATE3, DATE3), 0);
    EXPECT_EQ(stateOf(10), "waiting");
    ASSERT_EQ(dbgFileUndoRecreate(10, DATE3, DATE3, DATE3), 0);  // deleted again; its add date is gone
    EXPECT_EQ(stateOf(10), "deleted");
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    // UndoRecreate sets only the two drop dates, so what Recreate cleared stays lost: the add date
    // is empty and the version 0.
    EXPECT_STREQ(r.addDate, "");
    EXPECT_EQ(r.versionId, 0);
    ASSERT_EQ(dbgFileRecreate(10, DATE3, DATE3), 0);
    commitChange(10, 31, "recreate", DATE3);
    EXPECT_EQ(stateOf(10), "active");
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.versionId, 31);
    // Copied from the pending add date that the second Recreate stored; the original DATE1 is
    // gone.
    EXPECT_STREQ(r.addDate, DATE3);

    // Undo of a create removes the row.
    ASSERT_EQ(dbgFileDeleteById(10), 0);
    EXPECT_EQ(stateOf(10), "removed");
}

TEST_F(FilePendingTest, NonBindOperationsKeepEachPairEqual) {
    FileRecord f = fileRow(10, 5, 100, 20, 30, "a.c");  // tracking off: active at once
    ASSERT_EQ(dbgFileAdd(&f), 0);
    // The pairs stay equal because the caller passes the same value twice; the calls store each
    // argument in its own column and do not compare them.
    ASSERT_EQ(dbgFileUpdateVersionNonBind(10, DATE2, 31, 31), 0);
    ASSERT_EQ(dbgFileRenameNonBind(10, DATE2, "b.c", 21, 21), 0);
    ASSERT_EQ(dbgFileLinkExistingNonBind(10, DATE2, "text", "c.c", 22, 22, 32, 32), 0);
    FileRecord r{};
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.pathId, r.nuPathId);
    EXPECT_EQ(r.versionId, r.nuVersionId);
    // The link ran last, so its 32 replaces the 31 set by the version update.
    EXPECT_EQ(r.versionId, 32);
    EXPECT_EQ(stateOf(10), "active");
    ASSERT_EQ(dbgFileDropNonBind(10, DATE3, DATE3, DATE3), 0);
    EXPECT_EQ(stateOf(10), "deleted");
    // Clears both drop dates and sets both add dates in one call, so the row goes from deleted to
    // active without waiting.
    ASSERT_EQ(dbgFileRecreateNonBind(10, DATE3, DATE3, DATE3), 0);
    EXPECT_EQ(stateOf(10), "active");
    ASSERT_EQ(dbgFileGetById(&r, 10), 0);
    EXPECT_EQ(r.versionId, 32);  // left as it was
}

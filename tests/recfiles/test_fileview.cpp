// test_fileview.cpp - the FILEVIEW unit: the names a view row carries
// (also for a row waiting for its commit and a row whose partners are
// missing), which rows each selection takes, the common rows of a file row,
// the date comparison and the independence of the three cursors.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "rectest.h"

namespace {

// A release 100 ("r1") with one file row in each state that the selections
// tell apart, all at LASTUPDATE DATE2 but row 15 (DATE3):
//   10 waiting for the commit of its creation
//   11 active (committed)
//   12 committed, deletion pending
//   13 deleted (DROPDATE set)
//   14 committed, a new version and a new path pending
//   15 active, changed later than the others
// and a row 20 of release 101 at the pending version of row 11.
class FileViewTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        addRelease(100, "r1");
        addRelease(101, "r2");
        for (int i = 0; i < 6; i++) addPath(40 + i, ("dir/f" + std::to_string(i) + ".c").c_str());
        addPath(50, "dir/renamed.c");
        for (int i = 0; i < 6; i++) addVersion(30 + i, 5 + i, "1.1");
        addVersion(36, 9, "1.2", 34);
        FileRecord rows[] = {
            pendingFileRow(10, 5, 100, 40, 30, "f0.c"), fileRow(11, 6, 100, 41, 31, "f1.c"),
            fileRow(12, 7, 100, 42, 32, "f2.c"),        fileRow(13, 8, 100, 43, 33, "f3.c"),
            fileRow(14, 9, 100, 44, 34, "f4.c"),        fileRow(15, 10, 100, 45, 35, "f5.c"),
            fileRow(20, 6, 101, 41, 31, "f1.c"),
        };
        strcpy(rows[2].nuDropDate, DATE2);
        strcpy(rows[3].dropDate, DATE2);
        strcpy(rows[3].nuDropDate, DATE2);
        rows[4].nuVersionId = 36;
        rows[4].nuPathId = 50;
        strcpy(rows[4].baseName, "renamed.c");
        for (FileRecord &f : rows) {
            strcpy(f.lastUpdate, f.id == 15 ? DATE3 : DATE2);
            ASSERT_EQ(dbgFileAdd(&f), 0);
        }
    }
};

std::vector<int> idsOf(const std::vector<FileViewRecord> &rows) {
    std::vector<int> ids;
    for (const FileViewRecord &r : rows) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The ids a list read delivers (its result checked against the rows).
std::vector<int> listed(const std::function<int(List *)> &read) {
    List *list = listNew();
    int rc = read(list);
    std::vector<FileViewRecord> rows = takeList<FileViewRecord>(list);
    EXPECT_EQ(rc, rows.empty() ? 1 : 0);
    return idsOf(rows);
}

// The ids a Cursor operation delivers from open to end.
std::vector<int> walked(const std::function<int(int, FileViewRecord *)> &scan) {
    return idsOf(walk<FileViewRecord>(scan));
}

}  // namespace

TEST_F(FileViewTest, RowsCarryTheNamesOfTheirIds) {
    FileViewRecord r{};
    ASSERT_EQ(dbgFileviewGetById(&r, 14), 0);
    EXPECT_EQ(r.id, 14);
    EXPECT_EQ(r.sourceId, 9);
    EXPECT_EQ(r.pathId, 44);
    EXPECT_EQ(r.nuPathId, 50);
    EXPECT_EQ(r.versionId, 34);
    EXPECT_EQ(r.nuVersionId, 36);
    EXPECT_STREQ(r.addDate, DATE1);
    EXPECT_STREQ(r.lastUpdate, DATE2);
    EXPECT_STREQ(r.baseName, "renamed.c");
    EXPECT_STREQ(r.type, "text");
    EXPECT_EQ(r.releaseId, 100);
    EXPECT_STREQ(r.fmode, "644");
    EXPECT_STREQ(r.compName, textOf("SELECT NAME FROM COMPONENTS WHERE ID=2").c_str());
    EXPECT_STRNE(r.compName, "");
    EXPECT_STREQ(r.versionSID, "1.1");
    EXPECT_STREQ(r.nuVersionSID, "1.2");
    EXPECT_STREQ(r.pathName, "dir/f4.c");
    EXPECT_STREQ(r.nuPathName, "dir/renamed.c");
    EXPECT_STREQ(r.releaseName, "r1");
}

TEST_F(FileViewTest, ARowWaitingForItsCommitIsShownWithoutCommittedSid) {
    FileViewRecord r;
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgFileviewGetById(&r, 10), 0);
    EXPECT_EQ(r.versionId, 0);
    EXPECT_STREQ(r.addDate, "");
    EXPECT_STREQ(r.versionSID, "");
    EXPECT_STREQ(r.nuVersionSID, "1.1");
    EXPECT_STREQ(r.pathName, "dir/f0.c");
    EXPECT_STREQ(r.dropDate, "");
    EXPECT_STREQ(r.userLogin, "");
}

TEST_F(FileViewTest, ARowWhosePartnersAreMissingIsStillShown) {
    FileRecord orphan = fileRow(16, 11, 102, 98, 99, "lost.c");  // no such release, path or version
    orphan.compId = 97;                                          // nor component
    ASSERT_EQ(dbgFileAdd(&orphan), 0);
    FileViewRecord r{};
    ASSERT_EQ(dbgFileviewGetById(&r, 16), 0);
    EXPECT_STREQ(r.compName, "");
    EXPECT_STREQ(r.versionSID, "");
    EXPECT_STREQ(r.nuVersionSID, "");
    EXPECT_STREQ(r.pathName, "");
    EXPECT_STREQ(r.nuPathName, "");
    EXPECT_STREQ(r.releaseName, "");
    EXPECT_STREQ(r.baseName, "lost.c");
    EXPECT_EQ(walked([](int m, FileViewRecord *v) { return dbgFileviewGetAllByRelease(m, v, 102); }),
              std::vector<int>{16});
    EXPECT_EQ(dbgFileviewExists(102, 98), 1);
}

TEST_F(FileViewTest, EachSelectionTakesTheRowsOfItsCondition) {
    using V = std::vector<int>;
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractAll(l, 100); }), (V{10, 11, 14, 15}));
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractCommitted(l, 100); }), (V{11, 12, 14, 15}));
    EXPECT_EQ(walked([](int m, FileViewRecord *r) { return dbgFileviewGetByRelease(m, r, 100); }), (V{11, 12, 14, 15}));
    EXPECT_EQ(walked([](int m, FileViewRecord *r) { return dbgFileviewGetAllByRelease(m, r, 100); }),
              (V{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractSinceDate(l, 100, DATE1); }), (V{10, 11, 14, 15}));
    // A row changed exactly at the date is left out; the date compares as text.
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractSinceDate(l, 100, DATE2); }), (V{15}));
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractSinceDate(l, 100, "96/02/03 04:05:05"); }),
              (V{10, 11, 14, 15}));
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractSinceDate(l, 100, DATE3); }), V{});
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractSinceDate(l, 100, "100/01/01 00:00:00"); }),
              (V{10, 11, 14, 15}));  // a later year 2000 sorts before "96/" as text
    EXPECT_EQ(listed([](List *l) { return dbgFileviewExtractAll(l, 103); }), V{});
    EXPECT_EQ(walked([](int m, FileViewRecord *r) { return dbgFileviewGetByRelease(m, r, 103); }), V{});

    // The deleted row 13 is read only by id and by the traversal of all rows.
    FileViewRecord r{};
    EXPECT_EQ(dbgFileviewGetById(&r, 13), 0);
    EXPECT_STREQ(r.dropDate, DATE2);
}

TEST_F(FileViewTest, APendingPathIsTakenAlsoByADroppedRow) {
    EXPECT_EQ(dbgFileviewExists(100, 43), 1);  // only the dropped row 13 has it
    EXPECT_EQ(dbgFileviewExists(100, 50), 1);  // a pending rename
    EXPECT_EQ(dbgFileviewExists(100, 44), 0);  // the renamed row's committed path is not its pending one
    EXPECT_EQ(dbgFileviewExists(101, 43), 0);
    EXPECT_EQ(dbgFileviewExists(101, 41), 1);
}

TEST_F(FileViewTest, CommonRowsAreTheOtherLiveRowsAtThePendingVersion) {
    using V = std::vector<int>;
    // Row 11 and row 20 of release 101 share version 31.
    EXPECT_EQ(listed([](List *l) { return dbgFileviewGetOtherCommon(l, 31, 11); }), V{20});
    EXPECT_EQ(walked([](int m, FileViewRecord *r) { return dbgFileviewGetOtherCommonSequentially(m, r, 31, 11); }),
              V{20});
    auto rows = walk<FileViewRecord>(
        [](int m, FileViewRecord *r) { return dbgFileviewGetOtherCommonSequentially(m, r, 31, 20); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].releaseName, "r1");

    // A row without common rows: 1, the list unchanged; the cursor's first
    // fetch returns 1.
    List *list = listNew();
    char *mine = strdup("mine");
    listAppend(list, mine);
    EXPECT_EQ(dbgFileviewGetOtherCommon(list, 35, 15), 1);
    EXPECT_EQ(listSize(list), 1);
    listFree(list, free);
    FileViewRecord r{};
    EXPECT_EQ(dbgFileviewGetOtherCommonSequentially(1, &r, 35, 15), 1);

    // Rows at the same version that are dropped or pending a drop do not count.
    FileRecord pendingDrop = fileRow(21, 7, 101, 42, 32, "f2.c");
    strcpy(pendingDrop.nuDropDate, DATE3);
    FileRecord dropped = fileRow(22, 7, 102, 42, 32, "f2.c");
    strcpy(dropped.dropDate, DATE3);
    ASSERT_EQ(dbgFileAdd(&pendingDrop), 0);
    ASSERT_EQ(dbgFileAdd(&dropped), 0);
    FileRecord live = fileRow(23, 7, 103, 42, 32, "f2.c");
    ASSERT_EQ(dbgFileAdd(&live), 0);
    EXPECT_EQ(listed([](List *l) { return dbgFileviewGetOtherCommon(l, 32, 12); }), V{23});
    // Row 12 itself has a pending drop, so it is not common to row 23.
    EXPECT_EQ(listed([](List *l) { return dbgFileviewGetOtherCommon(l, 32, 23); }), V{});
}

TEST_F(FileViewTest, ReadsLeaveTheConfigurableValuesBehindTheRecord) {
    struct {
        FileViewRecord record;
        ConfigFieldValues values;
    } buffer;
    memset(&buffer, 0, sizeof buffer);
    strcpy(buffer.values.value[0], "first");
    strcpy(buffer.values.value[19], "last");
    ASSERT_EQ(dbgFileviewGetById(&buffer.record, 11), 0);
    ASSERT_EQ(dbgFileviewGetAllByRelease(1, &buffer.record, 100), 0);
    ASSERT_EQ(dbgFileviewGetAllByRelease(2, &buffer.record, 100), 1);
    EXPECT_EQ(buffer.record.releaseId, 100);
    EXPECT_STREQ(buffer.values.value[0], "first");
    EXPECT_STREQ(buffer.values.value[19], "last");

    // In a list block the values behind the record are zero.
    List *list = listNew();
    ASSERT_EQ(dbgFileviewExtractAll(list, 100), 0);
    listRewind(list);
    const char *block = static_cast<const char *>(listGet(list));
    const char *values = block + sizeof(FileViewRecord);
    EXPECT_TRUE(std::all_of(values, values + sizeof(ConfigFieldValues), [](char c) { return c == 0; }));
    listFree(list, free);
}

TEST_F(FileViewTest, TheThreeCursorsRunIndependently) {
    FileViewRecord a{}, b{}, c{};
    std::vector<int> outer, inner;
    ASSERT_EQ(dbgFileviewGetAllByRelease(0, &a, 100), 0);
    while (dbgFileviewGetAllByRelease(1, &a, 100) == 0) {
        outer.push_back(a.id);
        // A full traversal of another cursor and a list read inside this one.
        int n = 0;
        while (dbgFileviewGetByRelease(1, &b, 100) == 0) n++;
        EXPECT_EQ(n, 4);
        EXPECT_EQ(dbgFileviewGetOtherCommonSequentially(0, &c, 31, 11), 0);
        EXPECT_EQ(dbgFileviewGetOtherCommonSequentially(1, &c, 31, 11), 0);
        EXPECT_EQ(c.id, 20);
        EXPECT_EQ(dbgFileviewGetOtherCommonSequentially(2, &c, 31, 11), 1);
        List *list = listNew();
        EXPECT_EQ(dbgFileviewExtractAll(list, 100), 0);
        listFree(list, free);
    }
    std::sort(outer.begin(), outer.end());
    EXPECT_EQ(outer, (std::vector<int>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(dbgFileviewGetAllByRelease(2, &a, 100), 1);  // closed already: nothing to do

    // Mode 0 on an open cursor closes it; the next fetch starts again.
    ASSERT_EQ(dbgFileviewGetByRelease(0, &b, 100), 0);
    ASSERT_EQ(dbgFileviewGetByRelease(1, &b, 100), 0);
    EXPECT_EQ(dbgFileviewGetByRelease(0, &b, 100), 1);
    int n = 0;
    while (dbgFileviewGetByRelease(1, &b, 100) == 0) n++;
    EXPECT_EQ(n, 4);
}

namespace {

// Release 100 ("r1") and 101 ("r2") with files at paths chosen around the
// edges of "a directory of" and "below": names that share a leading part
// without a '/' after it (lib0, lib-a, lib.c beside lib/x.c), a deep path,
// a row dropped in both states, a row dropped only in its pending state, a
// row whose committed and pending paths differ, and a row of the other
// release.
class PathCollisionTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        addRelease(100, "r1");
        addRelease(101, "r2");
        const char *names[] = {"lib/x.c", "lib0/y.c", "lib-a/z.c", "lib.c",   "sub",     "deep/a/b/c.c",
                               "gone/g.c", "half",    "was/w.c",   "now/n.c", "other/o.c"};
        for (int i = 0; i < 11; i++) addPath(40 + i, names[i]);
        for (int i = 0; i < 11; i++) {
            addVersion(60 + i, 80 + i, "1.1");
            FileRecord f = fileRow(20 + i, 80 + i, i == 10 ? 101 : 100, 40 + i, 60 + i, "n");
            if (i == 6) strcpy(f.dropDate, DATE2);
            if (i == 6 || i == 7) strcpy(f.nuDropDate, DATE2);
            if (i == 8) f.nuPathId = 49;  // was/w.c renamed to now/n.c, pending
            if (i == 9) continue;         // now/n.c is only that pending path
            ASSERT_EQ(dbgFileAdd(&f), 0);
        }
    }
};

// The virtual machine steps of every statement of the session that run()
// makes: a measure of the rows a read visits that does not depend on the
// machine's speed.
long vmSteps(const std::function<void()> &run) {
    sqlite3 *db = dbHandle();
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    }
    run();
    long steps = 0;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        steps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    return steps;
}

}  // namespace

TEST_F(PathCollisionTest, APathCollidesWithTheDirectoriesAboveItAndTheNamesBelowIt) {
    struct {
        const char *path;
        int except;         // the row left out
        const char *other;  // the colliding path of the row found, "" for none
    } cases[] = {
        {"lib", 0, "lib/x.c"},
        {"li", 0, ""},
        {"lib/x.c/more", 0, "lib/x.c"},
        {"lib/x.c", 0, ""},  // the same path is no directory of itself
        {"lib0", 0, "lib0/y.c"},
        {"lib-a", 0, "lib-a/z.c"},
        {"lib.c", 0, ""},
        {"sub/d.c", 0, "sub"},
        {"sub/e/f.c", 0, "sub"},
        {"sub/d.c", 24, ""},  // the row of sub itself left out
        {"deep", 0, "deep/a/b/c.c"},
        {"deep/a", 0, "deep/a/b/c.c"},
        {"deep/a/bc", 0, ""},
        {"deep/a/b/c.c/z", 0, "deep/a/b/c.c"},
        {"gone", 0, ""},      // dropped in both states
        {"half/h.c", 0, "half"},  // a pending drop may still be undone
        {"was", 0, "was/w.c"},    // the committed path of a pending rename
        {"now/n.c/q", 0, "now/n.c"},  // and its pending path
        {"other", 0, ""},     // another release is another tree
    };
    for (const auto &c : cases) {
        FileViewRecord r{};
        int rc = dbgFileviewGetPathCollision(&r, 100, c.except, c.path);
        if (c.other[0] == '\0') {
            EXPECT_EQ(rc, 1) << c.path << " collides with row " << r.id;
        } else {
            ASSERT_EQ(rc, 0) << c.path;
            EXPECT_TRUE(std::string(r.pathName) == c.other || std::string(r.nuPathName) == c.other)
                << c.path << ": row " << r.id << " " << r.pathName << " " << r.nuPathName;
        }
    }
}

// The check runs at every creation, rename and link of a file: its cost
// must not grow with the files of the release.
TEST_F(PathCollisionTest, TheCheckDoesNotVisitTheRowsOfTheRelease) {
    FileViewRecord r{};
    long small = vmSteps([&] { EXPECT_EQ(dbgFileviewGetPathCollision(&r, 100, 0, "d0001/new.c"), 1); });
    ASSERT_EQ(sql("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 3000) "
                  "INSERT INTO PATH (ID, NAME) SELECT 1000 + i, printf('d%%04d/f%%d.c', i / 100, i) FROM k"),
              0);
    ASSERT_EQ(sql("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, BASENAME,"
                  " TYPE, RELEASEID) SELECT ID + 5000, 2, ID + 5000, ID, ID, 60, 60, 'f', 'text', 100"
                  " FROM PATH WHERE ID > 1000"),
              0);
    long large = vmSteps([&] { EXPECT_EQ(dbgFileviewGetPathCollision(&r, 100, 0, "d0001/new.c"), 1); });
    EXPECT_LT(large, 2 * small + 200) << "3,000 more files: " << small << " steps, then " << large;
    // Still found below a directory full of files and above one.
    EXPECT_EQ(dbgFileviewGetPathCollision(&r, 100, 0, "d0001/f100.c/x"), 0);
    EXPECT_EQ(dbgFileviewGetPathCollision(&r, 100, 0, "d0001"), 0);
}

namespace {

// The rows the check must find, by a scan of the whole release that compares
// each row's committed and pending paths with path as text: path lies below
// the row's path, or the row's path below path.
std::vector<int> collidingByScan(int releaseId, int except, const std::string &path) {
    sqlite3_stmt *s = nullptr;
    const char *text = "SELECT ID FROM FILEVIEW WHERE RELEASEID=?1 AND ID!=?2 AND (DROPDATE IS NULL OR NUDROPDATE IS NULL)"
                       " AND (substr(?3, 1, length(NUPATHNAME) + 1) = NUPATHNAME || '/' OR"
                       " substr(NUPATHNAME, 1, length(?3) + 1) = ?3 || '/' OR"
                       " substr(?3, 1, length(PATHNAME) + 1) = PATHNAME || '/' OR"
                       " substr(PATHNAME, 1, length(?3) + 1) = ?3 || '/')";
    std::vector<int> ids;
    if (sqlite3_prepare_v2(dbHandle(), text, -1, &s, nullptr) != SQLITE_OK) return {-1};
    sqlite3_bind_int(s, 1, releaseId);
    sqlite3_bind_int(s, 2, except);
    sqlite3_bind_text(s, 3, path.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return ids;
}

}  // namespace

// Random paths made of the pieces that sit next to '/' in byte order ('-',
// '.', '0'), the pattern characters of LIKE, case, UTF-8 and bytes above
// 0x7f, with empty components and leading and trailing slashes; rows in two
// releases with pending renames and drops.  The check by the path's name
// finds a row exactly when the scan does, and only a row the scan finds.
TEST_F(DbTest, ThePathCheckFindsWhatAScanOfTheReleaseFinds) {
    addRelease(100, "r1");
    addRelease(101, "r2");
    addVersion(60, 80, "1.1");
    // Stored names keep the path rule (no empty part, no "." or "..", no
    // slash at either end); the paths asked about need not.
    const char *const pieces[] = {"a", "b", "A", "-", "a.", "0", "%", "_", "\xc3\xa9", "\xff", "a-", "a0", ".", ""};
    std::mt19937 random(75);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto randomPath = [&](bool stored) {
        size_t kinds = std::size(pieces) - (stored ? 2 : 0);
        std::string p = !stored && pick(8) == 0 ? "/" : "";
        size_t parts = 1 + pick(4);
        for (size_t k = 0; k < parts; k++) p += std::string(k ? "/" : "") + pieces[pick(kinds)];
        if (!stored && pick(8) == 0) p += "/";
        return p;
    };
    std::vector<std::string> names;
    for (int i = 0; names.size() < 120 && i < 1000; i++) {
        std::string p = randomPath(true);
        if (std::find(names.begin(), names.end(), p) != names.end()) continue;
        addPath(1000 + static_cast<int>(names.size()), p.c_str());
        names.push_back(p);
    }
    const int pathIds = static_cast<int>(names.size());
    for (int id = 1; id <= 150; id++) {
        int pathId = 1000 + static_cast<int>(pick(static_cast<size_t>(pathIds)));
        int nuPathId = pick(3) == 0 ? 1000 + static_cast<int>(pick(static_cast<size_t>(pathIds))) : pathId;
        std::string dropped = std::string("'") + DATE2 + "'";
        std::string drop = pick(5) == 0 ? dropped : "NULL", nuDrop = pick(4) == 0 ? dropped : "NULL";
        ASSERT_EQ(sql("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, BASENAME,"
                      " TYPE, RELEASEID, DROPDATE, NUDROPDATE) VALUES (%d, 2, %d, %d, %d, 60, 60, 'f', 'text', %d, %s, %s)",
                      id, id, pathId, nuPathId, pick(3) == 0 ? 101 : 100, drop.c_str(), nuDrop.c_str()),
                  0);
    }
    std::vector<std::string> probes = names;
    for (int i = 0; i < 200; i++) probes.push_back(randomPath(false));
    int found = 0;
    for (const std::string &path : probes) {
        for (int except : {0, 1 + static_cast<int>(pick(150))}) {
            std::vector<int> scan = collidingByScan(100, except, path);
            ASSERT_TRUE(scan.empty() || scan[0] != -1) << sqlite3_errmsg(dbHandle());
            FileViewRecord r{};
            int rc = dbgFileviewGetPathCollision(&r, 100, except, path.c_str());
            ASSERT_EQ(rc, scan.empty() ? 1 : 0) << "'" << path << "' except " << except << ": " << scan.size()
                                                  << " rows by the scan";
            if (rc == 0) {
                found++;
                EXPECT_NE(std::find(scan.begin(), scan.end(), r.id), scan.end())
                    << "'" << path << "' except " << except << ": row " << r.id;
            }
        }
    }
    EXPECT_GT(found, 50) << "too few collisions to compare";
}

// test_remove.cpp - archives with removal of the archived objects, run by
// the real program over the release fixture with a second release that
// shares a defect, a path and a source with the first: afterwards the
// database equals its copy from before with exactly the archived rows
// deleted, and the version-control tree and the level maps lose exactly the
// archived files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "archivetest.h"
#include "needs.h"

namespace {

// Release r2 (id 11): level m1 (id 33) holding track 50 (defect d110) with
// a change on path 84, which release r1's file 65 (source 74) uses too;
// track 51 for defect d100 of r1; file 63 (source 72) of its own and file 66
// sharing source 70 with r1's file 60.
const char *const secondRelease = R"(
INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, LASTUPDATE, ADDDATE, ORIGINID, OWNERID, AGE,
  RELEASEID) VALUES (110, 'defect', 'd', 'd110', 20, 'closed', 'r2 only', '96/01/01 10:00:00', '95/06/01 10:00:00',
  1, 1, 0, 11);
INSERT INTO HISTORY (DEFECTID, USERID, ACTION, ADDDATE) VALUES (110, 1, 'open', '95/06/01 10:00:00'),
  (101, 1, 'open', '95/06/01 10:00:00');
INSERT INTO NOTES (DEFECTID, USERID, ACTION, REMARKS, ADDDATE) VALUES (110, 1, 'open', 'r2', '95/06/01 10:00:00'),
  (103, 1, 'open', 'r1', '95/06/01 10:00:00');
INSERT INTO SIZES (DEFECTID, COMPID, USERID, ADDDATE, LASTUPDATE, STATE, SIZING, RELEASEID)
  VALUES (100, 20, 5, '95/06/01 10:00:00', '95/06/01 10:00:00', 'accept', 'r2 sizing', 11);
INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, ADDDATE, COMMITDATE, LASTUPDATE, STATE, LEVELSIZE) VALUES
  (33, 'm1', 11, 1, '96/01/01 10:00:00', '96/01/10 10:00:00', '96/01/10 10:00:00', 'complete', 1);
INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES
  (50, 11, 110, 1, 'complete', '96/01/02 10:00:00', '96/01/10 10:00:00'),
  (51, 11, 100, 1, 'complete', '96/01/02 10:00:00', '96/01/10 10:00:00');
INSERT INTO INCLUSIONS (LEVELID, TRACKID) VALUES (33, 50), (33, 51);
INSERT INTO ENVIRONMENTS (NAME, RELEASEID, USERID) VALUES ('linux', 11, 5);
INSERT INTO PATH (ID, NAME) VALUES (82, 'src/h.c'), (84, 'src/k.c'), (85, 'src/g2.c');
INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, RAWLINES, CODELINES, COMMENTLINES, REMARKS, CHANGEDATE, SID,
  VERSIZE) VALUES (95, 0, 72, 1, 1, 1, 0, 'h', '96/01/02 10:00:00', '1.1', 2),
  (96, 0, 74, 1, 1, 1, 0, 'k', '96/01/02 10:00:00', '1.1', 2);
INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, LASTUPDATE,
  BASENAME, TYPE, RELEASEID, FMODE) VALUES
  (63, 20, 72, 82, 82, 95, 95, '96/01/02 10:00:00', '96/01/02 10:00:00', '96/01/02 10:00:00', 'h.c', 'text', 11, '644'),
  (65, 20, 74, 84, 84, 96, 96, '96/01/02 10:00:00', '96/01/02 10:00:00', '96/01/02 10:00:00', 'k.c', 'text', 10, '644'),
  (66, 20, 70, 85, 85, 92, 92, '96/01/02 10:00:00', '96/01/02 10:00:00', '96/01/02 10:00:00', 'g2.c', 'text', 11, '644');
INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE, USERID) VALUES
  (82, 50, 63, 95, 33, 'create', 1), (84, 50, 63, 95, 33, 'delta', 1);
)";

// What the removal of release r1 deletes, applied to the copy from before.
const char *const removedRows = R"(
DELETE FROM RELEASES WHERE ID = 10; DELETE FROM ENVIRONMENTS WHERE RELEASEID = 10;
DELETE FROM APPROVERS WHERE RELEASEID = 10;
DELETE FROM LEVELS WHERE ID IN (30, 31, 32); DELETE FROM INCLUSIONS WHERE LEVELID IN (30, 31, 32);
DELETE FROM TRACKS WHERE ID IN (40, 41, 44);
DELETE FROM APPROVALS WHERE TRACKID IN (40, 41, 44); DELETE FROM FIX WHERE TRACKID IN (40, 41, 44);
DELETE FROM TESTS WHERE TRACKID IN (40, 41, 44); DELETE FROM LINKAGES WHERE TRACKID IN (40, 41, 44);
DELETE FROM CHANGES WHERE TRACKID IN (40, 41, 44);
DELETE FROM SIZES WHERE RELEASEID = 10 AND DEFECTID IN (100, 101, 103);
DELETE FROM HISTORY WHERE DEFECTID IN (101, 103); DELETE FROM SIZES WHERE DEFECTID IN (101, 103);
DELETE FROM VERIFY WHERE DEFECTID IN (101, 103); DELETE FROM NOTES WHERE DEFECTID IN (101, 103);
DELETE FROM DEFECTS WHERE ID IN (101, 103);
DELETE FROM FILES WHERE ID IN (60, 65); DELETE FROM VERSIONS WHERE SOURCEID = 74;
DELETE FROM PATH WHERE ID = 81;
UPDATE DEFECTS SET RELEASEID = 0 WHERE ID = 100;
)";

class Remove : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        sql(f, secondRelease);
        sccsFileMake(f, "0/0/0/0/s.72", 1);
        sccsFileMake(f, "0/0/0/0/s.74", 1);
        familyDir(f, f.home + "/maps/r2", 0755);
        std::ofstream(f.home + "/maps/r2/m1") << "map of m1\n";
        chown((f.home + "/maps/r2/m1").c_str(), f.uid, f.gid);
        dest = familyDir(f, f.scratch + "/dest");
    }

    // The dump of database file db (sqlite3 as root), after statements.
    static std::string dump(const std::string &db, const std::string &statements = "") {
        std::string cmd = "/usr/bin/sqlite3 -bail '" + db + "' 2>&1 <<'EOF'\n" + statements + "\n.dump\nEOF\n";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << out;
        return out;
    }
    std::string dest;
};

TEST_F(Remove, AReleaseArchiveRemovesExactlyWhatItArchived) {
    sql(f, "PRAGMA wal_checkpoint(TRUNCATE);");
    std::string before = f.scratch + "/before.db";
    std::ofstream(before, std::ios::binary) << saveDatabase(f);
    std::string s70 = fileText(f.home + "/vc/0/0/0/0/s.70"), s72 = fileText(f.home + "/vc/0/0/0/0/s.72");

    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(msgText(1343)), std::string::npos);
    EXPECT_NE(run.out.find(msgText(1347)), std::string::npos);
    EXPECT_NE(fileText(dest + "/TAVOarchive.info").find("Data Deleted After Archive?: Yes"), std::string::npos);

    sql(f, "PRAGMA wal_checkpoint(TRUNCATE);");
    std::string after = f.scratch + "/after.db";
    std::ofstream(after, std::ios::binary) << saveDatabase(f);
    EXPECT_EQ(dump(after), dump(before, removedRows));

    // The version-control tree loses the file of the source that only r1
    // had; the shared source and r2's own stay as they were.
    EXPECT_NE(access((f.home + "/vc/0/0/0/0/s.74").c_str(), F_OK), 0);
    EXPECT_EQ(fileText(f.home + "/vc/0/0/0/0/s.70"), s70);
    EXPECT_EQ(fileText(f.home + "/vc/0/0/0/0/s.72"), s72);
    // The archive holds both of r1's files; r1's maps are gone, r2's stay.
    EXPECT_EQ(fileText(dest + "/vc/0/0/0/0/s.70"), s70);
    EXPECT_NE(fileText(dest + "/vc/0/0/0/0/s.74"), "");
    struct stat st;
    EXPECT_NE(stat((f.home + "/maps/r1").c_str(), &st), 0);
    EXPECT_EQ(fileText(f.home + "/maps/r2/m1"), "map of m1\n");
}

TEST_F(Remove, ALevelArchiveRemovesItsLevelsAndTracksButNoFileOrRelease) {
    ArchiveRun run = runArchive(f, "2\n1\nl2\nr1\n2\n2\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(sql(f, "SELECT ID FROM LEVELS ORDER BY ID;"), "32\n33\n");
    EXPECT_EQ(sql(f, "SELECT ID FROM TRACKS ORDER BY ID;"), "44\n50\n51\n");
    EXPECT_EQ(sql(f, "SELECT ID FROM RELEASES ORDER BY ID;"), "10\n11\n");
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM FILES; SELECT COUNT(*) FROM PATH;"), "4\n5\n");
    // Source 70 has files in r2 as well: its versions all stay.
    EXPECT_EQ(sql(f, "SELECT ID FROM VERSIONS WHERE SOURCEID = 70 ORDER BY ID;"), "90\n91\n92\n");
    EXPECT_EQ(sql(f, "SELECT ID FROM DEFECTS ORDER BY ID;"), "100\n103\n110\n");
    for (const char *p : {"/vc/0/0/0/0/s.70", "/vc/0/0/0/0/s.74", "/maps/r1/l3"})
        EXPECT_EQ(access((f.home + p).c_str(), F_OK), 0) << p;
    for (const char *p : {"/maps/r1/l1", "/maps/r1/l2"}) EXPECT_NE(access((f.home + p).c_str(), F_OK), 0) << p;
}

TEST_F(Remove, AFailedRemovalIsReportedOnceAndKeepsTheFinishedArchive) {
    // The family cannot remove s.74 from a directory it does not own.
    std::string dir = f.home + "/vc/0/0/0/0";
    chown(dir.c_str(), 0, 0);
    chmod(dir.c_str(), 0755);
    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n1\n" + dest + "\n");
    chown(dir.c_str(), f.uid, f.gid);
    EXPECT_EQ(run.status, 1) << run.out;
    size_t at = run.out.find("0010-986");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("0010-986", at + 1), std::string::npos) << run.out;
    at = run.out.find(msgText(1376));
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1376), at + 1), std::string::npos) << run.out;
    // The archive is whole, and the family's file is still there: the rows
    // were all removed, in one commit, before any file.
    for (const char *n : {"/TAVOarchive.dbData", "/TAVOarchive.info", "/vc/0/0/0/0/s.74", "/maps/r1/l1"})
        EXPECT_EQ(access((dest + n).c_str(), F_OK), 0) << n;
    EXPECT_EQ(access((f.home + "/vc/0/0/0/0/s.74").c_str(), F_OK), 0);
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM VERSIONS WHERE SOURCEID = 74; SELECT COUNT(*) FROM FILES WHERE RELEASEID = 10;"
                     "SELECT COUNT(*) FROM RELEASES WHERE ID = 10;"),
              "0\n0\n0\n");
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
}

}  // namespace

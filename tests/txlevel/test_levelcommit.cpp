// The level check, the level commit with its map and the level complete in
// the test process, on file, version and change rows put in directly: the
// committed state of tracks, changes and files, the map's lines, the
// refusals that change nothing, a failed map write that leaves everything
// as it was, and the map reader's limits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "etc.h"
#include "exits.h"
#include "levelfixture.h"
#include "msg.h"
#include "needs.h"

namespace {

class LevelCommit : public LevelTest {
  protected:
    // Files of rLvl: a.c (file 1, committed 1.1, changed by d1 to 1.2 and by
    // d3 to 1.3), b.c (file 2, committed, deleted by d1), c.c (file 3,
    // untouched), n.c (file 4, created by d3).  Tracks d1 (7001) and d3
    // (7003) in integrate, both members of L1.
    void files() {
        std::string r = std::to_string(rel("rLvl").id);
        sql("INSERT INTO PATH (ID, NAME) VALUES (1, 'src/a.c'), (2, 'src/b.c'), (3, 'c.c'), (4, 'n.c')");
        sql("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (11, 0, 1, '1.1'), (12, 11, 1, '1.2'),"
            " (13, 12, 1, '1.3'), (21, 0, 2, '1.1'), (31, 0, 3, '1.1'), (41, 0, 4, '1.1')");
        sql("INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE,"
            " DROPDATE, NUDROPDATE, RELEASEID) VALUES"
            " (1, 1, 1, 1, 11, 13, '125/01/01 00:00:00', '125/01/01 00:00:00', NULL, NULL, " + r + "),"
            " (2, 2, 2, 2, 21, 21, '125/01/01 00:00:00', '125/01/01 00:00:00', NULL, '126/02/02 00:00:00', " + r + "),"
            " (3, 3, 3, 3, 31, 31, '125/01/01 00:00:00', '125/01/01 00:00:00', NULL, NULL, " + r + "),"
            " (4, 4, 4, 4, 0, 41, NULL, '126/02/02 00:00:00', NULL, NULL, " + r + ")");
        put(7001, "rLvl", 5001, "integrate");
        put(7003, "rLvl", 5003, "integrate");
        sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES"
            " (1, 7001, 1, 12, 0, 'delta'), (2, 7001, 2, 21, 0, 'delete'), (1, 7003, 1, 13, 0, 'delta'),"
            " (4, 7003, 4, 41, 0, 'create')");
        actAs("fam");
        ASSERT_EQ(create("L1", "rLvl"), 0) << msg;
        ASSERT_EQ(addMember("L1", "rLvl", "d1"), 0) << msg;
        ASSERT_EQ(addMember("L1", "rLvl", "d3"), 0) << msg;
        notices();
    }
    // Everything a commit changes, as text.
    std::string committedState() {
        return one("SELECT ID, STATE, IFNULL(ACTUAL, '') FROM TRACKS ORDER BY ID") +
               one("SELECT TRACKID, FILEID, LEVELID FROM CHANGES ORDER BY TRACKID, FILEID") +
               one("SELECT ID, PATHID, VERSIONID, IFNULL(ADDDATE, ''), IFNULL(DROPDATE, '') FROM FILES ORDER BY ID") +
               one("SELECT NAME, STATE, IFNULL(COMMITDATE, '') FROM LEVELS ORDER BY NAME");
    }
};

TEST_F(LevelCommit, ACommitBindsTheChangesCommitsTheFilesAndWritesTheMap) {
    files();
    recordExit("LevelCommit", USER_EXIT_CHECKED);
    EXPECT_EQ(commit("L1", "rLvl"), 0) << msg;
    EXPECT_EQ(exitArgs("LevelCommit", USER_EXIT_CHECKED), (std::vector<std::string>{"L1", "rLvl", "development", "fam", "0"}));
    LevelRecord l = level("L1", "rLvl");
    EXPECT_STREQ(l.state, "commit");
    ASSERT_STRNE(l.commitDate, "");
    EXPECT_EQ(one("SELECT ID, STATE, ACTUAL FROM TRACKS WHERE RELEASEID=" + std::to_string(rel("rLvl").id) +
                  " ORDER BY ID"),
              "7001|commit|L1\n7003|commit|L1\n");
    EXPECT_EQ(one("SELECT DISTINCT LEVELID FROM CHANGES"), std::to_string(l.id) + "\n");
    EXPECT_EQ(one("SELECT ID, PATHID, VERSIONID, IFNULL(ADDDATE, '-'), IFNULL(DROPDATE, '-') FROM FILES ORDER BY ID"),
              "1|1|13|125/01/01 00:00:00|-\n2|2|21|125/01/01 00:00:00|126/02/02 00:00:00\n"
              "3|3|31|125/01/01 00:00:00|-\n4|4|41|126/02/02 00:00:00|-\n");
    // The live files in the database's order, then the deleted one.
    std::string map = readFile(mapPath("rLvl", "L1"));
    EXPECT_NE(map.find("src/a.c 13 1 delta\n"), std::string::npos) << map;
    EXPECT_NE(map.find("c.c 31 3 noDelta\n"), std::string::npos) << map;
    EXPECT_NE(map.find("n.c 41 4 create\n"), std::string::npos) << map;
    EXPECT_EQ(map.size() - map.rfind("src/b.c 21 2 delete\n"), std::string("src/b.c 21 2 delete\n").size()) << map;
    EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 4) << map;
    struct stat st{};
    ASSERT_EQ(stat(mapPath("rLvl", "L1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat((family.home + "/maps/rLvl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // One notice per track, then the level's.
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].text, text(524, "rLvl", "defect", "d1", "L1"));
    EXPECT_EQ(n[2].text, text(175, "L1", "rLvl", "fam"));
    EXPECT_EQ(commit("L1", "rLvl"), 30);
    EXPECT_EQ(msg, text(30, "L1", "rLvl"));

    // The map reads back whole or by its changed lines only.
    List *list = listNew();
    EXPECT_EQ(mapGetList("L1", "rLvl", "no", list), 4);
    EXPECT_EQ(dbCommit(), 0);
    listRewind(list);
    auto *first = static_cast<ChangeExtractViewRecord *>(listGet(list));
    EXPECT_GT(first->fileId, 0);
    listFree(list, free);
    list = listNew();
    EXPECT_EQ(mapGetList("L1", "rLvl", "yes", list), 3);
    EXPECT_EQ(dbCommit(), 0);
    bool sawA = false;
    listRewind(list);
    while (!listEnd(list)) {
        auto *e = static_cast<ChangeExtractViewRecord *>(listGet(list));
        if (std::string(e->pathName) == "src/a.c") {
            sawA = true;
            EXPECT_EQ(e->fileSourceId, 1);
            EXPECT_STREQ(e->versionSID, "1.3");
            EXPECT_STREQ(e->type, "delta");
        }
    }
    EXPECT_TRUE(sawA);
    listFree(list, free);

    // Completing moves the tracks on: rLvl has no test subprocess.
    EXPECT_EQ(complete("L1", "rLvl"), 0) << msg;
    EXPECT_EQ(trackState(7001) + trackState(7003), "complete\ncomplete\n");
    EXPECT_STREQ(level("L1", "rLvl").state, "complete");
    EXPECT_EQ(complete("L1", "rLvl"), 558);
    EXPECT_EQ(msg, text(558, "L1", "rLvl"));
}

TEST_F(LevelCommit, RefusedCommitsChangeNothingAndLeaveTheLevelFree) {
    files();
    std::string before = committedState();
    // A member outside integrate.
    put(7004, "rLvl", 5004, "integrate");
    ASSERT_EQ(addMember("L1", "rLvl", "f1"), 0) << msg;
    sql("UPDATE TRACKS SET STATE='fix' WHERE ID=7004");
    before = committedState();
    EXPECT_EQ(commit("L1", "rLvl"), 587);
    EXPECT_EQ(msg, text(586, "rLvl", "feature", "f1", "fix") + text(587, "L1", "rLvl"));
    EXPECT_EQ(committedState(), before);
    ASSERT_EQ(dropMember("L1", "rLvl", "f1"), 0) << msg;
    before = committedState();

    // No LevelCommit authority: ownership does not count.
    ASSERT_EQ(run([&](char *m) { return txLevelAssign("L1", "rLvl", "carl", m); }), 0) << msg;
    before = committedState();
    actAs("carl");
    EXPECT_EQ(commit("L1", "rLvl"), 28);
    EXPECT_EQ(msg, text(28, "L1", "rLvl"));
    actAs("fam");

    // The map cannot be written: the whole commit is taken back, and the
    // level's lock with it.
    ASSERT_EQ(makePath((family.home + "/maps").c_str(), 0750), 0);
    std::ofstream(family.home + "/maps/rLvl") << "in the way\n";
    notices();
    EXPECT_EQ(commit("L1", "rLvl"), 908);
    EXPECT_NE(std::string(msg).find(text(908, "L1", "rLvl")), std::string::npos) << msg;
    EXPECT_EQ(committedState(), before);
    unlink((family.home + "/maps/rLvl").c_str());
    EXPECT_EQ(commit("L1", "rLvl"), 0) << msg;
    EXPECT_STREQ(level("L1", "rLvl").state, "commit");
}

// A symbolic link in the map's place (left there by hand or by a hostile
// account) is replaced by the map itself: the file it names is never
// written, and the map that the commit made is the one the reader finds.
TEST_F(LevelCommit, ALinkInTheMapsPlaceIsReplacedNotWrittenThrough) {
    files();
    std::string victim = family.home + "/victim";
    std::ofstream(victim) << "not a map\n";
    ASSERT_EQ(makePath((family.home + "/maps/rLvl").c_str(), 0750), 0);
    ASSERT_EQ(symlink(victim.c_str(), mapPath("rLvl", "L1").c_str()), 0);
    EXPECT_EQ(commit("L1", "rLvl"), 0) << msg;
    EXPECT_EQ(readFile(victim), "not a map\n") << "the map was written through the link";
    struct stat st{};
    ASSERT_EQ(lstat(mapPath("rLvl", "L1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link stayed in the map's place";
    List *list = listNew();
    EXPECT_EQ(mapGetList("L1", "rLvl", "no", list), 4) << "the committed map cannot be read back";
    EXPECT_EQ(dbCommit(), 0);
    listFree(list, free);
}

TEST_F(LevelCommit, AMissingPrerequisiteOrCouplingRefusesTheCommitInBothChecks) {
    files();
    // d2's track changed a.c before the members did (version 12 is d1's,
    // the prerequisite's change is at 11 uncommitted): it is not in L1.
    put(7002, "rLvl", 5002, "integrate");
    sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES (1, 7002, 1, 11, 0, 'delta')");
    std::string before = committedState();
    for (const char *shortCheck : {"NO", "YES"}) {
        SCOPED_TRACE(shortCheck);
        setenv("TAVO_LEVEL_COMMIT_SHORT_CHECK", shortCheck, 1);
        EXPECT_EQ(commit("L1", "rLvl"), 615);
        EXPECT_NE(std::string(msg).find(text(615, "L1", "rLvl")), std::string::npos) << msg;
        EXPECT_EQ(committedState(), before);
        // Nobody fetches the commit's report: the file is gone; the check
        // itself finds the same.
        ASSERT_FALSE(lastReportFile().empty());
        EXPECT_NE(access(lastReportFile().c_str(), F_OK), 0) << lastReportFile();
        EXPECT_EQ(check("L1", "rLvl", std::string(shortCheck) == "YES" ? 0 : 1), 0) << msg;
        std::string r = report();
        if (std::string(shortCheck) == "YES") {
            EXPECT_EQ(r, text(631, "prerequisite", "defect", "d2", "rLvl"));
        } else {
            EXPECT_NE(r.find(text(578, "defect", "d2", "defect", "d1", "src/a.c", "L1")), std::string::npos) << r;
        }
    }
    unsetenv("TAVO_LEVEL_COMMIT_SHORT_CHECK");
    // The check itself answers 0 with the same findings; a coupling partner
    // outside the level is reported too.
    sql("DELETE FROM CHANGES WHERE TRACKID=7002");
    put(7104, "rLvl", 5004, "fix");
    sql("INSERT INTO LINKAGES (TRACKID, GROUPID) VALUES (7003, 7003), (7104, 7003)");
    EXPECT_EQ(check("L1", "rLvl", 0), 0) << msg;
    EXPECT_EQ(report(), text(631, "coupling", "feature", "f1", "rLvl"));
    EXPECT_EQ(foundFlag, 1);
    EXPECT_EQ(check("L1", "rLvl", 1), 0) << msg;
    EXPECT_EQ(report(), text(577, "feature", "f1", "defect", "d3", "L1"));
    sql("DELETE FROM LINKAGES");
    EXPECT_EQ(check("L1", "rLvl", 1), 0) << msg;
    EXPECT_EQ(report(), "");
    EXPECT_EQ(foundFlag, 0);
    verboseFlag = 1;
    EXPECT_EQ(check("L1", "rLvl", 0), 0) << msg;
    verboseFlag = 0;
    EXPECT_EQ(report(), text(573, "L1") + text(570, "L1", "rLvl"));
    EXPECT_EQ(commit("L1", "rLvl"), 0) << msg;
    EXPECT_EQ(check("L1", "rLvl", 1), 890);
    EXPECT_EQ(msg, text(890, "L1", "rLvl", "commit"));
}

// A session holds one unfetched report at a time: a check's report that
// the client did not fetch is removed when the next report is made, so a
// client that checks again and again without fetching cannot fill the
// temporary directory before its session ends.
TEST_F(LevelCommit, AReportThatWasNeverFetchedGoesWhenTheNextIsMade) {
    files();
    put(7002, "rLvl", 5002, "integrate");
    for (int round = 0; round < 4; round++) EXPECT_EQ(check("L1", "rLvl", round % 2), 0) << msg;
    ASSERT_EQ(madeReportFiles().size(), 4u);
    for (size_t i = 0; i < madeReportFiles().size(); i++) {
        bool kept = access(madeReportFiles()[i].c_str(), F_OK) == 0;
        EXPECT_EQ(kept, i + 1 == madeReportFiles().size()) << madeReportFiles()[i];
    }
}

// A check whose findings cannot be written whole (a full temporary
// directory) fails with the report file's message and leaves no file: a
// missing prerequisite is never hidden behind a success, in the short and
// the long check, quiet or verbose; the same check without findings and
// without -verbose has nothing to write and succeeds.
TEST_F(LevelCommit, ACheckThatCannotWriteItsFindingsFails) {
    files();
    put(7002, "rLvl", 5002, "integrate");
    sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES (1, 7002, 1, 11, 0, 'delta')");
    FullTempDir full;
    if (!full.ready) TEST_CANNOT_RUN(full.why);
    for (int longFlag : {0, 1}) {
        for (int verbose : {0, 1}) {
            SCOPED_TRACE("long " + std::to_string(longFlag) + " verbose " + std::to_string(verbose));
            verboseFlag = verbose;
            EXPECT_EQ(check("L1", "rLvl", longFlag), 1905);
            verboseFlag = 0;
            ASSERT_FALSE(lastReportFile().empty());
            EXPECT_EQ(msg, text(1905, lastReportFile().c_str(), errnoText(ENOSPC)));
            EXPECT_EQ(full.entries(), std::vector<std::string>{});
        }
    }
    std::vector<std::string> audited = auditLines();
    EXPECT_EQ(std::count(audited.begin(), audited.end(), "LevelCheck,SUCCESS,L1,rLvl"), 0);
    sql("DELETE FROM CHANGES WHERE TRACKID=7002");
    EXPECT_EQ(check("L1", "rLvl", 1), 0) << msg;
    EXPECT_EQ(foundFlag, 0);
    EXPECT_EQ(full.entries().size(), 1u) << "the empty report, kept for its download";
}

// The check is the commit's gate: when it cannot run (no LevelCheck
// authority, no report file, its user exit refuses) the commit is refused
// with its message and nothing is committed; and no run of the gate leaves
// its report file behind.
TEST_F(LevelCommit, ACommitGoesOnOnlyWhenItsCheckRanAndPassed) {
    files();
    std::string before = committedState();
    sql("INSERT INTO AUTHORITY (NAME, ACTION) VALUES ('committer', 'LevelCommit')");
    addAccess(lib, carl, "committer");
    actAs("carl");
    EXPECT_EQ(commit("L1", "rLvl"), 571);
    std::string refused = msg;
    std::string ending = text(571, "L1", "rLvl") + text(1906, "L1", "rLvl");
    ASSERT_GE(refused.size(), ending.size()) << msg;
    EXPECT_EQ(refused.substr(refused.size() - ending.size()), ending) << msg;
    EXPECT_EQ(committedState(), before);
    actAs("fam");

    recordExit("LevelCheck", USER_EXIT_CHECKED, 3);
    recordExit("LevelCommit", USER_EXIT_CHECKED);
    EXPECT_NE(commit("L1", "rLvl"), 0);
    EXPECT_NE(std::string(msg).find(text(1906, "L1", "rLvl")), std::string::npos) << msg;
    EXPECT_TRUE(exitRan("LevelCheck", USER_EXIT_CHECKED));
    EXPECT_FALSE(exitRan("LevelCommit", USER_EXIT_CHECKED));
    EXPECT_EQ(committedState(), before);
    int index = actionNameIndex("LevelCheck");
    free(configExits[index][USER_EXIT_CHECKED]);
    configExits[index][USER_EXIT_CHECKED] = nullptr;
    EXPECT_TRUE(lastReportFile().empty() || access(lastReportFile().c_str(), F_OK) != 0) << lastReportFile();

    const char *tmp = getenv("TMPDIR");
    std::string saved = tmp ? tmp : "";
    setenv("TMPDIR", (family.home + "/no/such/dir").c_str(), 1);
    EXPECT_EQ(commit("L1", "rLvl"), 112);
    EXPECT_EQ(msg, text(112) + text(1906, "L1", "rLvl"));
    if (tmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(committedState(), before);

    EXPECT_EQ(commit("L1", "rLvl"), 0) << msg;
    ASSERT_FALSE(lastReportFile().empty());
    EXPECT_NE(access(lastReportFile().c_str(), F_OK), 0) << lastReportFile();
    EXPECT_STREQ(level("L1", "rLvl").state, "commit");
}

TEST_F(LevelCommit, AnEmptyLevelCommitsASnapshotAndCompletesIntoTest) {
    files();
    ASSERT_EQ(create("L0", "rLvl"), 0) << msg;
    EXPECT_EQ(complete("L0", "rLvl"), 557);
    EXPECT_EQ(msg, text(557, "L0", "rLvl"));
    EXPECT_EQ(commit("L0", "rLvl"), 0) << msg;
    EXPECT_EQ(msg, text(29, "L0", "rLvl") + text(327, "L0", "rLvl"));
    std::string map = readFile(mapPath("rLvl", "L0"));
    EXPECT_EQ(map.find("delta"), std::string::npos) << map;
    EXPECT_NE(map.find("src/a.c 11 1 noDelta\n"), std::string::npos) << map;
    EXPECT_EQ(std::count(map.begin(), map.end(), '\n'), 3) << "the three committed live files: " << map;
    List *list = listNew();
    EXPECT_EQ(mapGetList("L0", "rLvl", "yes", list), 0);
    EXPECT_EQ(dbCommit(), 0);
    listFree(list, free);
    // Tracks of a release with the test subprocess go to test.
    put(7201, "rLT", 5001, "integrate");
    ASSERT_EQ(create("LT", "rLT"), 0) << msg;
    ASSERT_EQ(addMember("LT", "rLT", "d1"), 0) << msg;
    EXPECT_EQ(commit("LT", "rLT"), 0) << msg;
    EXPECT_EQ(msg, text(327, "LT", "rLT")) << "a member without changes";
    EXPECT_EQ(complete("LT", "rLT"), 0) << msg;
    EXPECT_EQ(trackState(7201), "test\n");
    EXPECT_EQ(one("SELECT ENVNAME, STATE FROM TESTS WHERE TRACKID=7201"), "e1|ready\n");
}

TEST_F(LevelCommit, TheMapReaderTakesTheWidestLineTheWriterMakesAndRefusesBadLines) {
    sql("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (2147483647, 0, 9, '1.9')");
    std::string dir = family.home + "/maps/rLvl";
    ASSERT_EQ(makePath(dir.c_str(), 0750), 0);
    std::string wide(195, 'p');
    const struct {
        std::string content;
        int rc;
    } cases[] = {
        {wide + " 2147483647 -2147483648 recreate\n", 1},
        {"with blank.c 2147483647 5 delta\n", 1},
        {wide + "p 2147483647 5 delta\n", -2},
        {"a.c 2147483646 5 delta\n", -2},
        {"a.c x 5 delta\n", -2},
        {"a.c 2147483647 5\n", -2},
        {"a.c 2147483647 5 delta", -2},
        {"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(dir + "/M") << c.content;
        List *list = listNew();
        EXPECT_EQ(mapGetList("M", "rLvl", "no", list), c.rc);
        EXPECT_EQ(dbCommit(), 0);
        if (c.rc == 1) {
            listRewind(list);
            auto *e = static_cast<ChangeExtractViewRecord *>(listGet(list));
            EXPECT_STREQ(e->versionSID, "1.9");
            EXPECT_EQ(std::string(e->pathName), c.content.substr(0, c.content.find(" 2147483647")));
        }
        listFree(list, free);
    }
    List *list = listNew();
    EXPECT_EQ(mapGetList("nosuch", "rLvl", "no", list), -1);
    EXPECT_EQ(mapGetList("../rLvl/M", "rLvl", "no", list), -1) << "no path below maps/ but its own";
    listFree(list, free);
}

TEST_F(LevelCommit, AMapThatIsNoRegularFileIsRefusedWithoutWaiting) {
    std::string dir = family.home + "/maps/rLvl";
    ASSERT_EQ(makePath(dir.c_str(), 0750), 0);
    std::ofstream(family.home + "/elsewhere") << "a.c 11 1 noDelta\n";
    const std::string path = dir + "/F", said = family.dir + "/said";
    const std::string noRegular = msgGet(1797), isDirectory = msgGet(1796);
    const struct {
        const char *what;
        std::function<int(const std::string &)> make;
        std::string logged;  // what the error routine says
    } cases[] = {
        {"fifo", [](const std::string &p) { return mkfifo(p.c_str(), 0644); }, msgGet(1824, path.c_str(), noRegular.c_str())},
        {"directory", [](const std::string &p) { return mkdir(p.c_str(), 0755); }, msgGet(1824, path.c_str(), isDirectory.c_str())},
        {"device", [](const std::string &p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)); },
         msgGet(1824, path.c_str(), noRegular.c_str())},
        {"symbolic link to a map", [&](const std::string &p) { return symlink((family.home + "/elsewhere").c_str(), p.c_str()); },
         msgGet(110, strerror(ELOOP), "openMapFile")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(path), 0) << strerror(errno);
        // Read in a child, so that a reader that waits on the file is seen
        // as one rather than holding the test; the refusal comes before
        // any database read.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(2);
            List *list = listNew();
            _exit(mapGetList("F", "rLvl", "no", list) == -1 ? 0 : 1);
        }
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 500 && !ended; i++) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "the reader waited on the file";
        EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused: " << status;
        std::ifstream in(said);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

}  // namespace

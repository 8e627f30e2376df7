// The track state change and its steps: every refusal of the state table
// in its order, the moves by the release's process (integrate, commit
// without a level then test or complete), the cancel with all the track's
// rows and its approvers' notice, the test move with its records, the
// commit without a level with a newer version committed meanwhile and a
// file created and renamed in one track, and the linkage groups.
#include <string>
#include <vector>

#include <sqlite3.h>

#include "dbcore.h"
#include "exits.h"
#include "session.h"
#include "trackfixture.h"

namespace {

// Drives track state changes and linkage calls in-process and checks the rows, notices, messages
// and audit lines they leave. A test places a track in a chosen state with put, which writes the
// row by SQL, asks for the next state with move, and reads the outcome through state, one and
// rows. Reading the notices empties them, so a test reads them after each step it wants to judge
// alone. Releases with different processes let the same word lead to different states.
class TrackStates : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        // A process is one row per subprocess: 'lv' is tracking with levels, 'ts' tracking with
        // tests. The rows go in before the releases that name them.
        sql("INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('lv', 'track'), ('lv', 'level'), ('ts', 'track'),"
            " ('ts', 'test'), ('fx', 'track'), ('fx', 'fix'), ('fx', 'level')");
        makeRelease("rLvl", "lv");
        // Environment e1 with tester tina is what the move to test later builds its record from.
        makeRelease("rTst", "ts", nullptr, "e1", "tina");
        makeRelease("rFix", "fx");
        // Discards whatever the set-up queued, so the first read in a test holds only that test's
        // notices.
        notices();
    }
    // Puts a track row of the item in the release in state; returns its id.
    int put(int id, const char *release, int item, const char *state, int owner = 1003) {
        // Plain SQL lets a test start in a state such as commit without passing the moves before
        // it. No approval, test or fix rows come with the track, so a test that needs them adds
        // them or uses create.
        sql("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES (" +
            std::to_string(id) + ", " + std::to_string(rel(release).id) + ", " + std::to_string(item) + ", " +
            std::to_string(owner) + ", '" + state + "', '126/01/01 00:00:00', '126/01/01 00:00:00')");
        return id;
    }
    // Clearing kind first means that a word found there afterwards was written by this call and is
    // no leftover of the previous one.
    int move(const char *release, const char *item, const char *word) {
        kind[0] = '\0';
        return run([&](char *m) { return txTrackChangeState(release, item, word, kind, m); });
    }
    std::string state(int id) {
        TrackRecord t{};
        dbgTrackGetById(&t, id);
        // Ends the transaction the read was made in, so the next call under test starts in one of
        // its own.
        EXPECT_EQ(dbCommit(), 0);
        return t.state;
    }
    // The rows of select, fields joined by "|", one line per row.
    std::string one(const std::string &select) {
        std::string out;
        // The lambda captures nothing, which is what lets it convert to the C callback of
        // sqlite3_exec; the result string travels through the void pointer instead.
        auto each = [](void *p, int n, char **values, char **) {
            auto *o = static_cast<std::string *>(p);
            // A NULL column arrives as a null pointer and becomes an empty field, so a query that
            // must tell NULL from empty text uses IFNULL.
            for (int i = 0; i < n; i++) *o += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
            *o += "\n";
            // Any other value would make sqlite3_exec stop after this row and report SQLITE_ABORT.
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(dbHandle(), select.c_str(), each, &out, nullptr), SQLITE_OK) << select;
        EXPECT_EQ(dbCommit(), 0);
        return out;
    }
};

TEST_F(TrackStates, EveryRefusalOfTheTableComesInItsOrderAndChangesNothing) {
    // In each row the return code is also the number of the message expected with it. The state
    // and word alone decide some refusals; others need the rows named in extra. The last block
    // sets up two reasons at once to pin which is reported: fix to canceled with both a change and
    // a level gives 139 for the change, not 141 for the level.
    const struct {
        const char *state;
        const char *word;
        const char *extra;  // "change", "level", "openfix": the rows the refusals look for
        int rc;
        std::string text;
    } cases[] = {
        {"commit", "canceled", "", 137, text(137, "commit", "canceled")},
        {"test", "canceled", "", 137, text(137, "test", "canceled")},
        {"complete", "canceled", "", 142, text(142, "rTrk", "defect", "d1")},
        {"fix", "canceled", "change", 139, text(139, "rTrk", "defect", "d1")},
        {"integrate", "canceled", "level", 141, text(141, "rTrk", "defect", "d1")},
        {"approve", "complete", "", 137, text(137, "approve", "complete")},
        {"fix", "complete", "", 137, text(137, "fix", "complete")},
        {"complete", "complete", "", 142, text(142, "rTrk", "defect", "d1")},
        {"commit", "complete", "change", 369, text(369)},
        {"complete", "fix", "", 142, text(142, "rTrk", "defect", "d1")},
        {"fix", "fix", "", 143, text(143, "rTrk", "defect", "d1")},
        {"approve", "fix", "", 137, text(137, "approve", "fix")},
        {"commit", "fix", "", 137, text(137, "commit", "fix")},
        {"integrate", "fix", "level", 141, text(141, "rTrk", "defect", "d1")},
        {"integrate", "integrate", "", 137, text(137, "integrate", "integrate")},
        {"fix", "integrate", "openfix", 566, text(566, "defect", "d1", "rTrk")},
        {"fix", "commit", "", 137, text(137, "fix", "commit")},
        {"integrate", "commit", "change", 567, text(567, "defect", "d1", "rTrk")},
        {"integrate", "test", "", 137, text(137, "integrate", "test")},
        {"complete", "test", "", 137, text(137, "complete", "test")},
        {"fix", "sideways", "", 214, text(214, "sideways")},
        // Two refusals apply: the earlier of the word's list wins.
        {"fix", "canceled", "change level", 139, text(139, "rTrk", "defect", "d1")},
        {"commit", "canceled", "change level", 137, text(137, "commit", "canceled")},
        {"complete", "canceled", "change level", 142, text(142, "rTrk", "defect", "d1")},
        {"fix", "complete", "change", 137, text(137, "fix", "complete")},
        {"complete", "complete", "change", 142, text(142, "rTrk", "defect", "d1")},
        {"complete", "fix", "level", 142, text(142, "rTrk", "defect", "d1")},
        {"fix", "fix", "level", 143, text(143, "rTrk", "defect", "d1")},
        {"commit", "fix", "level", 137, text(137, "commit", "fix")},
        {"approve", "integrate", "openfix", 137, text(137, "approve", "integrate")},
        {"fix", "commit", "change", 137, text(137, "fix", "commit")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.state) + " -> " + c.word + " " + c.extra);
        // Each case reuses track 7000, so the rows of the case before must go: a leftover change
        // or level row would bring in a refusal that this case does not ask for.
        for (const char *t : {"TRACKS", "CHANGES", "INCLUSIONS", "FIX"}) sql(std::string("DELETE FROM ") + t);
        int id = put(7000, "rTrk", 5001, c.state);
        // Spaces on both sides let one search find a word at any position: "change level" becomes
        // " change level ", which holds both " change " and " level ", and an empty extra matches
        // nothing.
        std::string extra = std::string(" ") + c.extra + " ";
        if (extra.find(" change ") != std::string::npos) sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES (1, 7000, 1, 1, 0, 'delta')");
        if (extra.find(" level ") != std::string::npos) sql("INSERT INTO INCLUSIONS (LEVELID, TRACKID) VALUES (1, 7000)");
        if (extra.find(" openfix ") != std::string::npos) sql("INSERT INTO FIX (TRACKID, USERID, COMPID, STATE) VALUES (7000, 1003, " + std::to_string(lib) + ", 'active')");
        actAs("fam");
        EXPECT_EQ(move("rTrk", "d1", c.word), c.rc) << msg;
        EXPECT_EQ(msg, c.text);
        EXPECT_STREQ(kind, "defect") << "the kind word comes back with a refusal";
        // The move was refused, so the stored state must still be the one put wrote.
        EXPECT_EQ(state(id), c.state);
    }
    // Covers the whole table at once, since the notices were not read inside the loop.
    EXPECT_TRUE(notices().empty());
    // No item, no track, no authority.
    EXPECT_EQ(move("rTrk", "nosuch", "fix"), 1560);
    EXPECT_EQ(msg, text(1560, "nosuch"));
    // The item exists but has no track in rApp, which gives a different refusal from the unknown
    // item above.
    EXPECT_EQ(move("rApp", "d1", "fix"), 145);
    actAs("dave");
    sql("DELETE FROM TRACKS");
    // A new id keeps the track clear of the change row the last case left for 7000, which could
    // bring in refusal 567. With no level or change of its own, the track leaves authority as the
    // reason to refuse.
    put(7001, "rTrk", 5001, "integrate");
    EXPECT_EQ(move("rTrk", "d1", "commit"), 519);
    // A refusal for lack of authority is two messages in a row: 287 with the action's name, then
    // the one about this track.
    EXPECT_EQ(msg, text(287, "TrackCommit") + text(519, "rTrk", "defect", "d1"));
    EXPECT_EQ(move("rTrk", "d1", "canceled"), 290);
    EXPECT_EQ(msg, text(287, "TrackCancel") + text(290, "rTrk", "defect", "d1"));
    EXPECT_EQ(state(7001), "integrate");
}

TEST_F(TrackStates, IntegrateMovesByTheReleaseProcess) {
    actAs("carl");  // the tracks' owner
    // Level subprocess: integrate.
    put(7100, "rLvl", 5001, "fix");
    // With levels in the process the move stops at integrate.
    EXPECT_EQ(move("rLvl", "d1", "integrate"), 0) << msg;
    EXPECT_EQ(state(7100), "integrate");
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(185, "rLvl", "defect", "d1", "carl"));
    // Test subprocess: commit without a level, then test with a ready record
    // for the release's environment.
    put(7101, "rTst", 5001, "fix");
    // One call passes through two states here, commit and then test, and only the last is left in
    // the row.
    EXPECT_EQ(move("rTst", "d1", "integrate"), 0) << msg;
    EXPECT_EQ(state(7101), "test");
    // The query joins its two parts itself, so the leading bar in the expected text means that
    // ACTUAL is NULL or empty; after it comes the one test record.
    EXPECT_EQ(one("SELECT IFNULL(ACTUAL, '') || '|' || (SELECT GROUP_CONCAT(ENVNAME || ':' || STATE) FROM TESTS"
                  " WHERE TRACKID=7101) FROM TRACKS WHERE ID=7101"),
              "|e1:ready\n");
    n = notices();
    // The tester's notice comes before the one about the track, so the order in the vector matters
    // to the two checks below.
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].users, std::vector<int>{tina});
    EXPECT_EQ(n[1].text, text(523, "rTst", "defect", "d1"));
    // Neither: commit, then complete.
    put(7102, "rTrk", 5001, "fix");
    EXPECT_EQ(move("rTrk", "d1", "integrate"), 0) << msg;
    EXPECT_EQ(state(7102), "complete");
    n = notices();
    // The track passes through commit on its way to complete, yet only one notice goes out.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(183, "rTrk", "defect", "d1", "carl"));
    // The audit line names the action asked for, not the state the track ended in.
    EXPECT_EQ(auditLines().back(), "TrackIntegrate,SUCCESS,d1,rTrk");
}

TEST_F(TrackStates, CommitThenTestAndComplete) {
    actAs("carl");
    // Starts at integrate, the state the level process stops in, so that commit can be asked for
    // on its own.
    put(7200, "rLvl", 5001, "integrate");
    EXPECT_EQ(move("rLvl", "d1", "commit"), 0) << msg;
    EXPECT_EQ(state(7200), "commit");
    EXPECT_EQ(notices().back().text, text(520, "rLvl", "defect", "d1", "carl"));
    // Without the test subprocess, test completes the track and skips exit
    // slot 2.
    recordExit("TrackTest", USER_EXIT_COMMITTED);
    EXPECT_EQ(move("rLvl", "d1", "test"), 0) << msg;
    EXPECT_EQ(state(7200), "complete");
    EXPECT_FALSE(exitRan("TrackTest", USER_EXIT_COMMITTED));
    // With it, the track waits for its testers.
    put(7201, "rTst", 5003, "commit");
    EXPECT_EQ(move("rTst", "d3", "test"), 0) << msg;
    EXPECT_EQ(state(7201), "test");
    // The record was made by the move itself: put wrote only the track row.
    EXPECT_EQ(rows("TESTS WHERE TRACKID=7201 AND STATE='ready'"), 1);
    // The record of e1 is still ready, so an unanswered test does not hold up the completion.
    EXPECT_EQ(move("rTst", "d3", "complete"), 0) << msg;
    EXPECT_EQ(state(7201), "complete");
    EXPECT_EQ(rows("TESTS WHERE TRACKID=7201"), 0) << "the unanswered records go with the completion";
}

TEST_F(TrackStates, CancelTakesEveryRowOfTheTrackAndTellsItsApprovers) {
    actAs("carl");
    // Made through create rather than put, so that the approvals and tests the cancel must remove
    // are really there.
    ASSERT_EQ(create("rApp", "d1"), 0) << msg;
    int id = track("d1", "rApp").id;
    sql("INSERT INTO FIX (TRACKID, USERID, COMPID, STATE) VALUES (" + std::to_string(id) + ", 1003, 1, 'notReady')");
    // The group has this track and 9999 as members. Canceling the track leaves 9999 alone, and a
    // group of one is dissolved, so both rows must be gone below.
    sql("INSERT INTO LINKAGES (TRACKID, GROUPID) VALUES (" + std::to_string(id) + ", " + std::to_string(id) +
        "), (9999, " + std::to_string(id) + ")");
    // Drops the notices of the creation, so that the single one counted below belongs to the
    // cancel.
    notices();
    EXPECT_EQ(move("rApp", "d1", "canceled"), 0) << msg;
    // Counts cannot be negative, so a sum of zero proves that each of the five tables is empty.
    EXPECT_EQ(rows("TRACKS") + rows("APPROVALS") + rows("TESTS") + rows("FIX") + rows("LINKAGES"), 0);
    auto n = notices();
    ASSERT_EQ(n.size(), 1u);
    // The two approvers share one notice instead of getting one each.
    EXPECT_EQ(n[0].users, (std::vector<int>{alice, bob}));
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " TrackCancel"});
    EXPECT_EQ(n[0].text, text(182, "rApp", "defect", "d1", "carl"));
    // A canceled track can be created again.
    EXPECT_EQ(create("rApp", "d1"), 0) << msg;
}

TEST_F(TrackStates, AFailingExitRollsTheWholeMoveBack) {
    actAs("carl");
    put(7300, "rTrk", 5001, "fix");
    // The third argument makes the recorded exit fail with 3 at the checked slot.
    recordExit("TrackIntegrate", USER_EXIT_CHECKED, 3);
    EXPECT_NE(move("rTrk", "d1", "integrate"), 0);
    // Integrate in this release would otherwise run on to complete, so finding fix shows that no
    // part of the move was kept.
    EXPECT_EQ(state(7300), "fix");
    EXPECT_TRUE(notices().empty());
}

// Files for the commit without a level: file 1 created and renamed by the
// track, file 2 changed by the track (version 21) after another track
// committed version 22, file 3 changed by the track (version 31, above the
// committed 30).
TEST_F(TrackStates, CommitWithoutALevelSkipsWhatAnotherTrackCommittedNewer) {
    int r = rel("rTrk").id;
    std::string rs = std::to_string(r);
    sql("INSERT INTO PATH (ID, NAME) VALUES (1, 'a.c'), (2, 'b.c'), (3, 'c.c'), (4, 'a2.c')");
    // PREVIOUSID chains the versions of a file: 22 follows 21, which follows 20. This is how 22
    // can be known as newer than the track's 21.
    sql("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (11, 0, 1, '1.1'), (20, 0, 2, '1.1'),"
        " (21, 20, 2, '1.2'), (22, 21, 2, '1.3'), (30, 0, 3, '1.1'), (31, 30, 3, '1.2')");
    // The NU columns hold the pending path, version and date beside the committed ones. File 1 has
    // zeros and no date on the committed side because it was not committed before; file 3 is
    // committed at 30 and pending at 31.
    sql("INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, RELEASEID)"
        " VALUES (1, 1, 0, 4, 0, 11, NULL, '126/02/02 10:00:00', " + rs + "),"
        " (2, 2, 2, 2, 22, 22, '125/01/01 00:00:00', '125/01/01 00:00:00', " + rs + "),"
        " (3, 3, 3, 3, 30, 31, '125/01/01 00:00:00', '125/01/01 00:00:00', " + rs + ")");
    put(7400, "rTrk", 5001, "fix");
    // File 1 has two changes at the same version 11, the create at path 1 and the rename to path
    // 4; the committed row must end at the path of the rename.
    sql("INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE) VALUES"
        " (1, 7400, 1, 11, 0, 'create'), (4, 7400, 1, 11, 0, 'rename'), (2, 7400, 2, 21, 0, 'delta'),"
        " (3, 7400, 3, 31, 0, 'delta')");
    actAs("carl");
    EXPECT_EQ(move("rTrk", "d1", "integrate"), 0) << msg;
    EXPECT_EQ(msg, text(1279, "b.c", "1.3")) << "the warning stays in the reply";
    EXPECT_EQ(state(7400), "complete");
    // File 1 takes its pending path, version and date, file 2 stays at 22 because the track's 21
    // is older, and file 3 goes from 30 to 31.
    EXPECT_EQ(one("SELECT ID, PATHID, VERSIONID, IFNULL(ADDDATE, '-') FROM FILES ORDER BY ID"),
              "1|4|11|126/02/02 10:00:00\n2|2|22|125/01/01 00:00:00\n3|3|31|125/01/01 00:00:00\n");
}

TEST_F(TrackStates, TheNewerVersionTestByChangeType) {
    int r = rel("rTrk").id;
    std::string rs = std::to_string(r);
    sql("INSERT INTO PATH (ID, NAME) VALUES (1, 'a.c'), (2, 'b.c')");
    sql("INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (1, 0, 1, '1.1'), (2, 1, 1, '1.2'),"
        " (3, 2, 1, '1.3')");
    // Committed version 2 at path 1, pending version 3 at path 2.
    sql("INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, RELEASEID) VALUES"
        " (1, 1, 1, 2, 2, 3, " + rs + ")");
    // The committed version is 2. A delta at 3 is ahead of it and passes, but at 1 or 2 it counts
    // as overtaken, and a create at 2 does too. Delete and rename pass at 2, so an equal version
    // is judged by the change type.
    const struct {
        const char *type;
        int version, path;
        int newer;
    } cases[] = {
        {"delta", 3, 1, 0},  {"delta", 2, 1, 1},  {"delta", 1, 1, 1}, {"delete", 2, 1, 0}, {"rename", 2, 2, 0},
        {"create", 2, 1, 1}, {"link", 3, 2, 0},   {"link", 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.version));
        ChangeExtractViewRecord ch{};
        ch.fileId = 1;
        ch.versionId = c.version;
        ch.pathId = c.path;
        snprintf(ch.type, sizeof ch.type, "%s", c.type);
        // Starts empty, so that the comparison below also proves that no warning is written when
        // nothing newer is found.
        char m[MSG_BUFF_SIZE] = {};
        EXPECT_EQ(trackNewerVersionCommitted(&ch, "126/03/03 00:00:00", m), c.newer);
        // The warning names the committed side, a.c at 1.2, whatever version the change itself
        // carries.
        EXPECT_EQ(std::string(m), c.newer ? text(1279, "a.c", "1.2") : "");
        // The function is called directly and not through run, so the test ends the transaction
        // itself before the next case.
        EXPECT_EQ(dbRollback(), 0);
    }
}

TEST_F(TrackStates, LinkageGroupsAreFoundedJoinedMergedAndLeft) {
    const char *items[] = {"d1", "d3", "f1"};
    int ids[3];
    for (int i = 0; i < 3; i++) {
        DefectRecord d{};
        dbgDefectGet(&d, items[i]);
        EXPECT_EQ(dbCommit(), 0);
        // The ids are 7500 for d1, 7501 for d3 and 7502 for f1. The third track is in integrate,
        // which shows that tracks in fix and in integrate can be coupled with each other.
        ids[i] = put(7500 + i, "rLvl", d.id, i == 2 ? "integrate" : "fix");
    }
    char k1[KIND_WORD_SIZE], k2[KIND_WORD_SIZE];
    auto link = [&](const char *a, const char *b) {
        return run([&](char *m) { return txLinkageCreate("rLvl", a, b, k1, k2, m); });
    };
    auto unlink = [&](const char *a) { return run([&](char *m) { return txLinkageDelete("rLvl", a, k1, m); }); };
    auto groups = [&]() { return one("SELECT TRACKID || ':' || GROUPID FROM LINKAGES ORDER BY TRACKID"); };
    actAs("carl");
    EXPECT_EQ(link("d1", "d1"), 1741) << "a track is no coupling of itself";
    EXPECT_EQ(msg, text(1741, "rLvl", "defect", "d1"));
    EXPECT_EQ(link("d1", "d3"), 0) << msg;
    EXPECT_STREQ(k1, "defect");
    // The new group takes the track id of the first item, 7500.
    EXPECT_EQ(groups(), "7500:7500\n7501:7500\n");
    EXPECT_EQ(link("f1", "d3"), 0) << msg;
    EXPECT_STREQ(k1, "feature");
    // Here the first item had no group and the second did, so f1 joins group 7500 instead of
    // founding 7502.
    EXPECT_EQ(groups(), "7500:7500\n7501:7500\n7502:7500\n");
    // The founder leaves: the group takes the id of a remaining member.
    EXPECT_EQ(unlink("d1"), 0) << msg;
    std::string g = groups();
    // Which remaining member gives the id is left open; what counts is that both rows carry the
    // same one and that it is no longer 7500.
    EXPECT_TRUE(g == "7501:7501\n7502:7501\n" || g == "7501:7502\n7502:7502\n") << g;
    EXPECT_EQ(unlink("d3"), 0) << msg;
    EXPECT_EQ(groups(), "") << "a group of one is dissolved";
    // Dissolving the group took the row of f1 as well, so there is nothing left for it to leave.
    EXPECT_EQ(unlink("f1"), 397);
    EXPECT_EQ(msg, text(397, "rLvl", "feature", "f1"));
    // Two groups merge into the primary's.
    sql("INSERT INTO LINKAGES VALUES (7500, 7500), (8000, 7500), (7501, 7501), (8001, 7501)");
    // The primary is the first argument, d3 in group 7501, so the members of 7500 are all
    // renumbered, including 8000, which the call does not name.
    EXPECT_EQ(link("d3", "d1"), 0) << msg;
    EXPECT_EQ(groups(), "7500:7501\n7501:7501\n8000:7501\n8001:7501\n");
    // The refusals: no level subprocess, a track in the wrong state.
    put(7600, "rTrk", 5001, "fix");
    put(7601, "rTrk", 5003, "fix");
    k1[0] = 'x';
    k1[1] = '\0';
    EXPECT_EQ(run([&](char *m) { return txLinkageCreate("rTrk", "d1", "d3", k1, k2, m); }), 1289);
    EXPECT_EQ(msg, text(1289, "track", "rTrk"));
    sql("UPDATE TRACKS SET STATE='commit' WHERE ID=7502");
    EXPECT_EQ(link("d1", "f1"), 392);
    EXPECT_EQ(msg, text(392, "rLvl", "feature", "f1", "commit"));
    // The track of f1 is in no group at this point, so getting 894 and not 397 shows that the
    // state is checked before the membership.
    EXPECT_EQ(unlink("f1"), 894);
}

}  // namespace

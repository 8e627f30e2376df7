// The Approver, Approval, Fix, Test, Linkage and Inclusion commands run
// from a shell against a running tavod: a track goes from approve through
// fix, a commit without a level and test to complete, its fix and test
// records answered by their commands; coupling groups are made and left;
// wrong command lines are refused before anything reaches the server.
#include <sstream>
#include <string>
#include <vector>

#include "msg.h"
#include "shellfixture.h"

namespace {

using FixShell = ShellFixture;

// Expects the line to succeed with exactly expected on standard output.
#define EXPECT_RUNS(line, expected)                          \
    do {                                                     \
        Shell r_ = sh(line);                                 \
        EXPECT_EQ(r_.status, 0) << (line) << "\n" << r_.err; \
        EXPECT_EQ(r_.err, "") << (line);                     \
        EXPECT_EQ(r_.out, expected) << (line);               \
    } while (0)

// The output of one SQL query on the family's database.
std::string query(const TestFamily &f, const std::string &sql) {
    std::string out;
    // A failing query is reported without leaving the function, because a fatal check may only
    // stand in a function that returns void. The caller then gets whatever was read and normally
    // fails its own comparison too.
    EXPECT_EQ(familySql(f, sql, &out), 0) << sql;
    return out;
}

// The text of message n with the arguments, as a string of its own.
template <typename... A>
std::string txt(int n, A... args) {
    // Returning a string by value lets several messages be joined in one expected text.
    return msgGet(n, args...);
}

// Puts a defect or feature row of component lib in.
void addItem(const TestFamily &f, int id, const char *type, const char *name) {
    // The row is built by selecting lib from COMPONENTS, so lib must have been created first:
    // without it the statement still succeeds but inserts nothing. A failure here ends only this
    // helper, not the test that called it.
    ASSERT_EQ(familySql(f, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID,"
                           " OWNERID) SELECT " + std::to_string(id) + ", '" + type + "', 'd', '" + name +
                           "', ID, 'working', 'an item', 1, 1 FROM COMPONENTS WHERE NAME='lib';"),
              0);
}

// The process aft has approval, fix and test but no level, so the track passes through approve,
// fix and test and needs no commit command. Each stage is finished by the last open record of its
// kind, and the tables are queried after each step to see that the track moved with it.
TEST_F(FixShell, ATrackGoesFromApproveToCompleteThroughItsRecords) {
    // The later lines act as these two users through -become, so each gets a host entry for
    // root@localhost as well as a login.
    for (const char *user : {"alice", "bob"}) {
        std::string u = user;
        EXPECT_RUNS("User -create " + u + " -address " + u + "@example.com", "");
        EXPECT_RUNS("Host -create root@localhost -login " + u, "");
    }
    // The rows define the process and must be there before the release is created with it.
    ASSERT_EQ(familySql(family, "INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('aft', 'track'),"
                                " ('aft', 'approval'), ('aft', 'fix'), ('aft', 'test');"),
              0);
    EXPECT_RUNS("Component -create lib -parent root -process none", "");
    // The release supplies the records that the track will start with: an approval record for
    // alice and a test record of bob for e1.
    EXPECT_RUNS("Release -create r1 -component lib -process aft -environment e1 -tester bob -approver alice", "");
    // Every login is tried; the unknown one fails alone.
    Shell r = sh("Approver -create -login nobody bob -release r1 -verbose");
    // One unknown login is enough for status 1, while bob's success is still printed and takes
    // effect. He is now a second approver, so the track will need two answers.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, txt(24, "bob"));
    EXPECT_EQ(r.err, msgGet(154, "nobody"));
    // The defect is written straight into the table, after lib exists, and starts in the state
    // working.
    addItem(family, 90001, "defect", "d1");
    EXPECT_RUNS("Track -create -defect d1 -release r1", "");
    EXPECT_RUNS("Fix -create -defect d1 -release r1 -component lib -owner alice", "");
    // No WHERE is needed because the test keeps a single fix record; the result reads
    // "state:login".
    auto fixes = [&]() { return query(family, "SELECT f.STATE || ':' || u.LOGIN FROM FIX f JOIN USERS u ON u.ID=f.USERID;"); };
    EXPECT_EQ(fixes(), "notReady:alice\n");
    // Assigning changes the owner only: the record stays notReady as long as the track waits in
    // approve.
    EXPECT_RUNS("Fix -assign -defect d1 -release r1 -component lib -owner bob", "");
    EXPECT_EQ(fixes(), "notReady:bob\n");

    // Without -approver the acting user's own record is answered. Success prints its text only
    // with -verbose, which is why the other lines expect no output.
    EXPECT_RUNS("Approval -accept -defect d1 -release r1 -become alice -verbose", msgGet(16, "r1", "accept"));
    r = sh("Approval -reject -defect d1 -release r1 -approver bob -become alice");
    EXPECT_EQ(r.status, 1) << "alice may not answer for bob";
    // Alice has accepted and an abstention does not hold the track, so this second answer ends
    // approve and makes the fix record ready.
    EXPECT_RUNS("Approval -abstain -defect d1 -release r1 -become bob", "");
    EXPECT_EQ(query(family, "SELECT STATE FROM TRACKS;"), "fix\n");
    EXPECT_EQ(fixes(), "ready:bob\n");

    EXPECT_RUNS("Fix -activate -defect d1 -release r1 -component lib -become bob", "");
    EXPECT_EQ(fixes(), "active:bob\n");
    // The record is active already, and asking for the state it has is refused instead of being
    // passed over silently.
    r = sh("Fix -activate -defect d1 -release r1 -component lib");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(505, "lib", "r1", "defect", "d1", "active", "active"));
    EXPECT_RUNS("Fix -complete -defect d1 -release r1 -component lib", "");
    // Fix done without a level subprocess: committed without a level, in test.
    EXPECT_EQ(query(family, "SELECT STATE || ':' || IFNULL(ACTUAL, '') FROM TRACKS;"), "test:\n");
    EXPECT_EQ(query(family, "SELECT ENVNAME || ':' || STATE FROM TESTS;"), "e1:ready\n");

    // The record is named correctly through -tester, so only the acting user can be the reason for
    // the refusal.
    r = sh("Test -accept -defect d1 -release r1 -environment e1 -tester bob -become alice");
    EXPECT_EQ(r.status, 1) << "alice holds no authority over bob's record";
    EXPECT_RUNS("Test -accept -defect d1 -release r1 -environment e1 -become bob -verbose",
                msgGet(135, "defect", "d1", "r1", "e1", "accept"));
    EXPECT_EQ(query(family, "SELECT STATE FROM TRACKS;"), "complete\n");
    // The defect's only track is complete, and the defect closes in the same step without a
    // command of its own.
    EXPECT_EQ(query(family, "SELECT STATE FROM DEFECTS WHERE ID=90001;"), "closed\n");
    EXPECT_RUNS("Approver -delete -login alice -release r1 -verbose", msgGet(25, "alice"));
    // The records are reported through their views.
    EXPECT_RUNS("Report -raw -view trackView -where \"defectName = 'd1'\" | cut -d'|' -f1-4",
                "r1|d1||complete\n");
    EXPECT_RUNS("Report -raw -view fixView -where \"defectName = 'd1'\" | cut -d'|' -f1-5",
                "d1|r1|lib|complete|bob\n");
    EXPECT_RUNS("Report -raw -view testView -where \"defectName = 'd1'\" | cut -d'|' -f1-5",
                "r1|d|d1|e1|accept\n");
    Shell table = sh("Report -table -view trackView -where \"defectName = 'd1'\"");
    EXPECT_EQ(table.status, 0) << table.err;
    // A search backwards from position 0 can match only at the start, so this checks that the
    // table opens with the heading text and ignores the rows below it.
    EXPECT_EQ(table.out.rfind(txt(722), 0), 0u) << table.out;
}

// None of the items, releases or levels named here is created in this test, so a line that reached
// the server would come back with another message. 117 stands for a missing flag, 118 for one that
// the action does not take, and 1890 for two flags naming the same owner. A line lacking both item
// and release gets 469, the answer for the item.
TEST_F(FixShell, WrongCommandLinesAreRefusedBeforeTheSession) {
    const struct {
        const char *line;
        std::string err;
    } cases[] = {
        {"Test -assign -defect d1 -release r1 -environment e1", msgGet(117, "-to")},
        {"Test -accept -defect d1 -release r1 -environment e1 -to bob", msgGet(118, "-to")},
        {"Test -accept -defect d1 -environment e1", msgGet(464)},
        {"Test -accept -environment e1", msgGet(469)},
        {"Approval -create -defect d1 -release r1", msgGet(117, "-approver")},
        {"Approval -accept -defect d1", msgGet(464)},
        {"Approver -create -release r1", msgGet(117, "-login")},
        {"Fix -create -defect d1 -release r1", msgGet(117, "-component")},
        {"Fix -complete -defect d1 -release r1 -component lib -owner bob", msgGet(118, "-owner")},
        {"Fix -assign -defect d1 -release r1 -component lib", msgGet(117, "-owner")},
        {"Fix -activate -defect d1 -release r1 -component lib -to bob", msgGet(118, "-to")},
        {"Fix -delete -defect d1 -release r1 -component lib -developer bob", msgGet(118, "-developer")},
        {"Level -assign l1 -release r1", msgGet(117, "-owner")},
        {"Level -delete l1 -release r1 -to bob", msgGet(118, "-to")},
        // An owner named twice is refused, never one of the two dropped.
        {"Fix -assign -defect d1 -release r1 -component lib -to bob -owner carol", msgGet(1890, "-owner", "-to")},
        {"Fix -create -defect d1 -release r1 -component lib -owner bob -developer carol",
         msgGet(1890, "-owner", "-developer")},
        {"Level -assign l1 -release r1 -owner bob -to carol", msgGet(1890, "-owner", "-to")},
        {"Track -assign -defect d1 -release r1 -to bob -owner carol", msgGet(1890, "-owner", "-to")},
        {"Size -assign -feature f1 -component lib -release r1 -owner bob -to carol", msgGet(1890, "-owner", "-to")},
        {"Linkage -create -release r1", msgGet(469)},
        {"Inclusion -create -defect d1 -release r1", msgGet(117, "-level")},
        {"Inclusion -create -defect d1 -level l1", msgGet(464)},
    };
    for (const auto &c : cases) {
        Shell r = sh(c.line);
        EXPECT_EQ(r.status, 1) << c.line;
        // The whole error output is compared, so a second message after the first one would fail
        // the line as well.
        EXPECT_EQ(r.err, c.err) << c.line;
    }
    // TAVO_RELEASE stands in for -release, and -release replaces it.
    Shell r = sh("Test -accept -defect d1 -environment e1", {"TAVO_RELEASE=nosuch"});
    // The table above has the same line without the variable, and there it ends with 464 before
    // the session. Here it gets as far as the server, which does not know the release.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(475, "nosuch")) << "the call went out with the release";
    // A program started with no arguments prints its usage on the error output and counts as
    // failed.
    for (const char *usage : {"Approval", "Approver", "Test", "Fix", "Linkage", "Inclusion"}) {
        r = sh(usage);
        EXPECT_EQ(r.status, 1) << usage;
        EXPECT_EQ(r.err.rfind(std::string("Usage: ") + usage, 0), 0u) << r.err;
    }
}

// The usage text of an action names every word that the program takes for
// it: the owner flags the dialogs send, and "..." after a flag that takes
// several names.
TEST_F(FixShell, TheUsageTextNamesWhatTheProgramTakes) {
    // Each entry lists flags together with their placeholder. The dots matter: "-release Name ..."
    // is not found in a text that offers only one name.
    const struct {
        const char *program, *action;
        std::vector<const char *> words;
    } cases[] = {
        {"Fix", "-assign", {"-release Name ...", "-owner Name", "-to Name"}},
        {"Fix", "-create", {"-release Name ...", "-owner Name", "-developer Name"}},
        {"Fix", "-delete", {"-release Name ..."}},
        {"Level", "-assign", {"-assign Name ...", "-owner Name", "-to Name"}},
        {"Level", "-check", {"-check Name ...", "-long"}},
        {"Track", "-assign", {"-release Name ...", "-owner Name", "-to Name"}},
        {"Track", "-check", {"-release Name ...", "-level Name"}},
        {"Track", "-create", {"-release Name ...", "-owner Name"}},
        {"Size", "-assign", {"-component Name ...", "-owner Name", "-to Name"}},
        {"Size", "-create", {"-component Name ...", "-owner Name"}},
    };
    for (const auto &c : cases) {
        Shell r = sh(c.program);
        EXPECT_EQ(r.status, 1) << c.program;
        // The form of the action: from its name to the blank line after it.
        std::string start = std::string(c.program) + " " + c.action + " ";
        // The blank at the end of the searched text keeps the action from matching a longer word
        // that merely begins with it. The check that follows has to be fatal, since substr throws
        // when it is given a position past the end.
        size_t at = r.err.find(start);
        ASSERT_NE(at, std::string::npos) << r.err;
        // If no blank line follows, the length becomes a very large number and substr simply takes
        // the rest of the text.
        std::string form = r.err.substr(at, r.err.find("\n\n", at) - at);
        std::string words;
        std::istringstream in(form);
        // Reading word by word and joining with single blanks undoes line breaks and indentation,
        // so "-owner" at the end of one line and "Name" on the next are still found as "-owner
        // Name".
        for (std::string w; in >> w;) words += (words.empty() ? "" : " ") + w;
        for (const char *w : c.words) EXPECT_NE(words.find(w), std::string::npos) << w << " in " << words;
    }
}

// Four tracks, two of defects and two of features, are linked with one command, two of them are
// taken out again, and the rest are offered to a level that is missing. It shows which track
// becomes the primary and that a failure does not stop the remaining tracks.
TEST_F(FixShell, LinkagePairsEveryTrackWithThePrimaryAndInclusionTriesEveryTrack) {
    EXPECT_RUNS("Component -create lib -parent root -process none", "");
    EXPECT_RUNS("Release -create rl -component lib -process trackLevel", "");
    addItem(family, 90001, "defect", "d1");
    addItem(family, 90002, "defect", "d2");
    addItem(family, 90003, "feature", "f3");
    addItem(family, 90004, "feature", "f4");
    // Defects and features need different flags, hence two loops. The macro is one do-while
    // statement and can therefore stand as a loop body.
    for (const char *t : {"d1", "d2"}) EXPECT_RUNS(std::string("Track -create -release rl -defect ") + t, "");
    for (const char *t : {"f3", "f4"}) EXPECT_RUNS(std::string("Track -create -release rl -feature ") + t, "");
    // TRACKS and DEFECTS are joined twice, once for the member and once for the track that GROUPID
    // points to. The result reads "member:primary", sorted by member.
    auto groups = [&]() {
        return query(family, "SELECT d.NAME || ':' || g.NAME FROM LINKAGES l JOIN TRACKS t ON t.ID=l.TRACKID"
                             " JOIN DEFECTS d ON d.ID=t.DEFECTID JOIN TRACKS gt ON gt.ID=l.GROUPID"
                             " JOIN DEFECTS g ON g.ID=gt.DEFECTID ORDER BY d.NAME;");
    };
    // A single track has nothing to be paired with and is refused.
    Shell r = sh("Linkage -create -release rl -feature f3");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(395));
    // The features come first on the line, yet d1 becomes the primary: defects are taken before
    // features, and the first one leads. Three pairs are reported for four tracks, since the
    // primary is not paired with itself in the output.
    EXPECT_RUNS("Linkage -create -release rl -feature f3 f4 -defect d1 d2 -verbose",
                txt(390, "defect", "d2", "rl", "defect", "d1", "rl") +
                    txt(390, "feature", "f3", "rl", "defect", "d1", "rl") +
                    txt(390, "feature", "f4", "rl", "defect", "d1", "rl"));
    // The primary has a row too, pointing to itself, so it can be found as a member of its own
    // group.
    EXPECT_EQ(groups(), "d1:d1\nd2:d1\nf3:d1\nf4:d1\n");
    // The unknown name in the middle makes the status 1, but d2 before it and f4 after it are both
    // removed. The group goes on with d1 and f3.
    r = sh("Linkage -delete -release rl -defect d2 nosuch -feature f4 -verbose");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, txt(391, "rl", "defect", "d2") + txt(391, "rl", "feature", "f4"));
    EXPECT_EQ(groups(), "d1:d1\nf3:d1\n");
    // A level that does not exist: every track is tried and gets the answer.
    r = sh("Inclusion -create -level l1 -release rl -defect d1 d2 -feature f3");
    // The status equals the number of tracks that failed, here three out of three, and the same
    // message appears once for each.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, txt(33, "l1", "rl") + txt(33, "l1", "rl") +
                         txt(33, "l1", "rl"));
}

// A database error in the middle of a commit without a level ends the
// worker and rolls back: the track, its changes, the files and their
// versions are as before, and the same move succeeds once the fault is
// gone.  The track is then shown and checked from the shell.
TEST_F(FixShell, ACommitThatFailsPartWayLeavesEverythingAsBefore) {
    EXPECT_RUNS("Component -create lib -parent root -process none", "");
    EXPECT_RUNS("Release -create rt -component lib -process track", "");
    addItem(family, 90001, "defect", "d1");
    EXPECT_RUNS("Track -create -defect d1 -release rt", "");
    // File 1 is new: it has version 0, a pending version 1, no ADDDATE and a change of type
    // create. File 2 exists at version 2 with version 3 pending and a delta change. The trigger
    // aborts an update of file 2 only, so the commit can get past file 1 and still fail. The
    // changes are selected from TRACKS without a condition, which works because there is just one
    // track.
    ASSERT_EQ(familySql(family,
                        "INSERT INTO PATH (ID, NAME) VALUES (1, 'a.c'), (2, 'b.c');"
                        "INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, SID) VALUES (1, 0, 1, '1.1'),"
                        " (2, 0, 2, '1.1'), (3, 2, 2, '1.2');"
                        "INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, NUADDDATE,"
                        " RELEASEID) SELECT 1, 1, 1, 1, 0, 1, '126/02/02 10:00:00', ID FROM RELEASES WHERE NAME='rt';"
                        "INSERT INTO FILES (ID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE,"
                        " NUADDDATE, RELEASEID) SELECT 2, 2, 2, 2, 2, 3, '125/01/01 00:00:00', '125/01/01 00:00:00', ID FROM RELEASES WHERE NAME='rt';"
                        "INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE)"
                        " SELECT 1, ID, 1, 1, 0, 'create' FROM TRACKS;"
                        "INSERT INTO CHANGES (PATHID, TRACKID, FILEID, VERSIONID, LEVELID, TYPE)"
                        " SELECT 2, ID, 2, 3, 0, 'delta' FROM TRACKS;"
                        "CREATE TRIGGER halfway BEFORE UPDATE ON FILES WHEN OLD.ID = 2"
                        " BEGIN SELECT RAISE(ABORT, 'the disk is gone'); END;"),
              0);
    // Takes whole rows of the files, changes and versions and also the track's LASTUPDATE, so even
    // a changed time stamp counts as a trace left behind.
    auto snapshot = [&]() {
        return query(family, "SELECT STATE, IFNULL(ACTUAL, '-'), LASTUPDATE FROM TRACKS;") +
               query(family, "SELECT * FROM FILES ORDER BY ID;") + query(family, "SELECT * FROM CHANGES ORDER BY FILEID;") +
               query(family, "SELECT * FROM VERSIONS ORDER BY ID;") + query(family, "SELECT STATE FROM DEFECTS;");
    };
    std::string before = snapshot();
    Shell r = sh("Track -integrate -defect d1 -release rt");
    // Only failure as such is required; neither the exact status nor the message is fixed, as the
    // worker ends in the middle of the request.
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(snapshot(), before);
    // The data stay untouched between the two attempts; only the trigger goes, so the second
    // result shows that the first attempt left nothing in the way.
    ASSERT_EQ(familySql(family, "DROP TRIGGER halfway;"), 0);
    EXPECT_RUNS("Track -integrate -defect d1 -release rt", "");
    EXPECT_EQ(query(family, "SELECT STATE FROM TRACKS;"), "complete\n");
    // The pending versions are now the current ones. File 1 takes over its pending date 126/02/02
    // as ADDDATE, while file 2 keeps the date it already had.
    EXPECT_EQ(query(family, "SELECT ID, VERSIONID, IFNULL(ADDDATE, '-') FROM FILES ORDER BY ID;"),
              "1|1|126/02/02 10:00:00\n2|3|125/01/01 00:00:00\n");

    r = sh("Track -view -long -defect d1 -release rt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("state              complete\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(txt(642) + txt(636)), std::string::npos) << "no approval records: " << r.out;
    // The level is written directly as complete and with a commit date. It has to be there before
    // the check that names it.
    ASSERT_EQ(familySql(family, "INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, STATE, COMMITDATE) SELECT 1, 'base',"
                                " ID, 1, 'complete', '126/01/01 00:00:00' FROM RELEASES WHERE NAME='rt';"),
              0);
    // The check gives the same answer with the level named and without it.
    EXPECT_RUNS("Track -check -defect d1 -release rt -level base", txt(574, "defect", "d1", "rt"));
    EXPECT_RUNS("Track -check -defect d1 -release rt", txt(574, "defect", "d1", "rt"));
}

// The words that the graphical client's dialogs send are taken and do
// their work: several releases to Track and Fix, the Fix owner as
// -developer and -to, the level owner as -to, several components to Size.
TEST_F(FixShell, TheWordsOfTheDialogsDoTheirWork) {
    for (const char *user : {"alice", "bob"}) {
        std::string u = user;
        EXPECT_RUNS("User -create " + u + " -address " + u + "@example.com", "");
    }
    // Both the release process and the component process must be defined before the commands below
    // refer to them.
    ASSERT_EQ(familySql(family, "INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('tf', 'track'), ('tf', 'fix'), ('tf', 'level');"), 0);
    ASSERT_EQ(familySql(family, "INSERT INTO CFGCOMPROC (NAME, CONFIG) VALUES ('ds', 'dsrFeature');"), 0);
    EXPECT_RUNS("Component -create lib -parent root -process ds", "");
    EXPECT_RUNS("Component -create lib2 -parent root -process ds", "");
    EXPECT_RUNS("Release -create r1 -component lib -process tf", "");
    EXPECT_RUNS("Release -create r2 -component lib -process tf", "");
    addItem(family, 90001, "defect", "d1");
    addItem(family, 90002, "defect", "d2");
    // Two defects in two releases make four tracks, one for every pair.
    EXPECT_RUNS("Track -create -defect d1 d2 -release r1 r2", "");
    // ORDER BY 1 sorts by the joined text, which makes the order of the rows fixed and the
    // comparison exact.
    EXPECT_EQ(query(family, "SELECT r.NAME || ':' || d.NAME FROM TRACKS t JOIN RELEASES r ON r.ID=t.RELEASEID"
                            " JOIN DEFECTS d ON d.ID=t.DEFECTID ORDER BY 1;"),
              "r1:d1\nr1:d2\nr2:d1\nr2:d2\n");
    // Lists one owner per release, so a command that stopped after its first release would leave
    // the second line missing or unchanged.
    auto fixes = [&]() {
        return query(family, "SELECT r.NAME || ':' || u.LOGIN FROM FIX f JOIN USERS u ON u.ID=f.USERID"
                             " JOIN TRACKS t ON t.ID=f.TRACKID JOIN RELEASES r ON r.ID=t.RELEASEID ORDER BY 1;");
    };
    EXPECT_RUNS("Fix -create -defect d1 -release r1 r2 -component lib -developer alice", "");
    EXPECT_EQ(fixes(), "r1:alice\nr2:alice\n");
    EXPECT_RUNS("Fix -assign -defect d1 -release r1 r2 -component lib -to bob", "");
    EXPECT_EQ(fixes(), "r1:bob\nr2:bob\n");
    EXPECT_RUNS("Level -create l1 -release r1", "");
    EXPECT_RUNS("Level -assign l1 -release r1 -to bob", "");
    EXPECT_EQ(query(family, "SELECT u.LOGIN FROM LEVELS l JOIN USERS u ON u.ID=l.USERID WHERE l.NAME='l1';"), "bob\n");
    addItem(family, 90003, "feature", "f1");
    // The helper puts every item in as working; the feature is moved to size by hand before the
    // sizing command is tried on it.
    ASSERT_EQ(familySql(family, "UPDATE DEFECTS SET STATE='size' WHERE ID=90003;"), 0);
    Shell r = sh("Size -create -feature f1 -component lib lib2 -release r1");
    EXPECT_EQ(r.status, 0) << r.err;
    // One command must have made a record for each component; only the names are compared.
    EXPECT_EQ(query(family, "SELECT c.NAME FROM SIZES s JOIN COMPONENTS c ON c.ID=s.COMPID ORDER BY 1;"),
              "lib\nlib2\n");
}

}  // namespace

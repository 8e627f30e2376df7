// The release transactions and the release processes: the switches that a
// process gives, the approver and environment that a call adds, the checks
// that guard a change of process, the level map directory that follows a
// rename, delete and re-create, and every refusal with its message and an
// untouched database.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "etc.h"
#include "exits.h"
#include "netstate.h"
#include "session.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txtest.h"

namespace {

// Shared world of the release tests: three users, the component lib owned by bob, and extra
// process definitions. Tests call the transactions through run, which leaves the message in msg,
// and then compare rows, notices, audit lines and exits. The superuser fam, id 1, acts unless a
// test says otherwise.
class ReleaseTx : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        alice = addUserRow(1000, "alice");
        bob = addUserRow(1001, "bob");
        tina = addUserRow(1002, "tina");
        lib = makeComp("lib", "root", "bob");
        // A process is the set of its rows. mixed holds 'none' beside 'track' and 'level' to show
        // that 'none' switches the whole process off. trackTest has its 'track' row first, an
        // order that the report test relies on.
        ASSERT_EQ(dbExecute("INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('appr', 'approval'), ('tst', 'test'),"
                            " ('fixonly', 'fix'), ('mixed', 'track'), ('mixed', 'level'), ('mixed', 'none'),"
                            " ('trackTest', 'track'), ('trackTest', 'test')"),
                  0);
        // Committed here, so that the rollback of a refused transaction cannot take the users, the
        // component and the processes with it.
        EXPECT_EQ(dbCommit(), 0);
    }
    // Reads the stored row afresh, so a test sees what a transaction left in the database. When
    // the read fails the expectation is recorded, but the caller still gets a record and goes on.
    ReleaseRecord rel(const char *name) {
        ReleaseRecord r{};
        EXPECT_EQ(dbgReleaseGetByName(&r, name), 0) << name;
        EXPECT_EQ(dbCommit(), 0);
        return r;
    }
    // Creates a release as the superuser with the given process.
    void makeRelease(const char *name, const char *process = "track", const char *approver = nullptr,
                     const char *env = nullptr, const char *tester = nullptr) {
        // The acting user is put back at the end, so a test can create a release in the middle of
        // a scene played by someone else.
        UserConfigRecord acting = effectiveUser;
        actAs("fam");
        // Mind the order of arguments: this helper takes the approver before the environment and
        // tester, while txReleaseCreate wants environment, tester, approver.
        ASSERT_EQ(run([&](char *m) {
                      return txReleaseCreate(name, "lib", process, env, tester, approver, nullptr, nullptr, m);
                  }),
                  0)
            << msg;
        effectiveUser = acting;
        // Fetching the notices also empties the collection, so the counts in a test start after
        // its set-up.
        notices();
    }
    // Changes rows behind the transactions' back, to reach states such as a track in approve
    // without playing the whole process. The commit makes the change stand before the next
    // transaction runs.
    void sql(const std::string &statement) {
        ASSERT_EQ(dbExecute(statement.c_str()), 0) << statement;
        EXPECT_EQ(dbCommit(), 0);
    }
    int rows(const char *table) { return countRows((std::string("SELECT COUNT(*) FROM ") + table).c_str()); }
    // The directory of a release's level maps is named after the release, which is why a rename
    // has to move it and why a slash in a name matters.
    std::string maps(const char *name) { return family.home + "/maps/" + name; }
    // The ids are kept for comparing owners and notice receivers. Some SQL in the tests writes
    // 1001 and 1002 literally for bob and tina, so those numbers must stay in step with SetUp.
    int alice = 0, bob = 0, tina = 0, lib = 0;
};

// One release is created per process and its switches are compared. For example trackLevel must
// give track and lvl "yes" and leave approve, fix and test at "no".
TEST_F(ReleaseTx, CreateTakesTheSwitchesOfItsProcess) {
    const struct {
        const char *process;
        const char *track, *approve, *fix, *lvl, *test;
    } cases[] = {
        {"none", "no", "no", "no", "no", "no"},         {"track", "yes", "no", "no", "no", "no"},
        {"trackLevel", "yes", "no", "no", "yes", "no"}, {"fixonly", "no", "no", "yes", "no", "no"},
        {"mixed", "no", "no", "no", "no", "no"},
    };
    for (const auto &c : cases) {
        std::string name = std::string("r_") + c.process;
        ASSERT_EQ(run([&](char *m) {
                      return txReleaseCreate(name.c_str(), "lib", c.process, nullptr, nullptr, nullptr, "about it",
                                             nullptr, m);
                  }),
                  0)
            << msg;
        ReleaseRecord r = rel(name.c_str());
        // The binding has no column of its own in the table because it follows the track switch,
        // and releaseBindingOn has to agree with both.
        EXPECT_STREQ(r.binding, c.track) << c.process;
        EXPECT_STREQ(r.track, c.track) << c.process;
        EXPECT_STREQ(r.approve, c.approve) << c.process;
        EXPECT_STREQ(r.fix, c.fix) << c.process;
        EXPECT_STREQ(r.lvl, c.lvl) << c.process;
        EXPECT_STREQ(r.test, c.test) << c.process;
        EXPECT_STREQ(r.process, c.process);
        EXPECT_EQ(r.compId, lib);
        EXPECT_EQ(r.userId, 1) << "the creator owns it";
        EXPECT_STREQ(r.description, "about it");
        EXPECT_EQ(r.relSize, 0);
        EXPECT_EQ(releaseBindingOn(&r), strcmp(c.track, "yes") == 0);
    }
    // Five creations give exactly five notices, since no approver or environment was passed that
    // would add its own. Each creation is addressed to the subscribers of the component; the first
    // also goes to the creator and to bob, lib's owner.
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " ReleaseCreate"});
    EXPECT_EQ(n[0].users, (std::vector<int>{1, bob}));
    EXPECT_EQ(n[0].text, text(534, "r_none", "lib", "fam"));
    EXPECT_EQ(auditLines().back(), "ReleaseCreate,SUCCESS,r_mixed");
}

// The full process turns on both approval and test, so a call must bring an approver and a
// complete environment. The refusals come first, with their rollback, then one call that has
// everything.
TEST_F(ReleaseTx, TheFullProcessNeedsAnApproverAndATestedEnvironment) {
    const int before = rows("RELEASES");
    // Remembered to show below that the id counter, unlike the rows, is not set back by a refusal.
    const int serial = countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'");
    // The environment is complete but no approver is given: 1230. The next call is the reverse, an
    // approver without an environment: 1231.
    EXPECT_EQ(run([](char *m) {
                  return txReleaseCreate("r1", "lib", "full", "linux", "tina", nullptr, nullptr, nullptr, m);
              }),
              1230);
    EXPECT_EQ(std::string(msg), text(1230, "r1"));
    EXPECT_EQ(run([](char *m) {
                  return txReleaseCreate("r1", "lib", "full", nullptr, nullptr, "alice", nullptr, nullptr, m);
              }),
              1231);
    EXPECT_EQ(run([](char *m) {
                  // An environment without its tester has a message of its own, 1296, different
                  // from having no environment at all.
                  return txReleaseCreate("r1", "lib", "full", "linux", nullptr, "alice", nullptr, nullptr, m);
              }),
              1296);
    EXPECT_EQ(std::string(msg), text(1296));
    // Unknown users give 154 whichever role they were to fill: here the tester zed, in the next
    // call the approver gone.
    EXPECT_EQ(
        run([](char *m) { return txReleaseCreate("r1", "lib", "full", "linux", "zed", "alice", nullptr, nullptr, m); }),
        154);
    EXPECT_EQ(
        run([](char *m) { return txReleaseCreate("r1", "lib", "full", "linux", "tina", "gone", nullptr, nullptr, m); }),
        154);
    // The release and its members are stored together or not at all, so a refusal over one member
    // must leave none of the three tables with a new row.
    EXPECT_EQ(rows("RELEASES"), before);
    EXPECT_EQ(rows("APPROVERS"), 0);
    EXPECT_EQ(rows("ENVIRONMENTS"), 0);
    EXPECT_TRUE(notices().empty()) << "no member that was rolled back is announced";
    // Several of the refused calls named the valid approver alice. A success line for her would
    // report a row that the rollback took away.
    const std::vector<std::string> audits = auditLines();
    for (const std::string &line : audits) EXPECT_EQ(line.find("ApproverCreate,SUCCESS"), std::string::npos) << line;
    // Five refused calls, five ids used up: a rolled-back creation leaves a gap in the numbers,
    // and code must not expect ids to be consecutive.
    EXPECT_EQ(countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'"), serial + 5) << "ids stay taken";

    recordExit("ReleaseCreate", USER_EXIT_CHECKED);
    ASSERT_EQ(
        run([](char *m) { return txReleaseCreate("r1", "lib", "full", "linux", "tina", "alice", "d", "bob", m); }), 0)
        << msg;
    // The exit gets the eight values of the call in the order of txReleaseCreate, followed by the
    // acting user and "0".
    EXPECT_EQ(exitArgs("ReleaseCreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"r1", "lib", "full", "linux", "tina", "alice", "d", "bob", "fam", "0"}));
    ReleaseRecord r = rel("r1");
    // The owner named in the call wins over the creator: fam acts, yet bob owns the release.
    EXPECT_EQ(r.userId, bob);
    EXPECT_EQ(dbgApproverExists(r.id, alice), 1);
    EXPECT_EQ(dbgEnvExists(r.id, "linux"), 1);
    // The members are announced before the release itself: approver, environment, release. The
    // approver's and the environment's notices go to the user who got the duty, not to fam who
    // gave it.
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].text, text(355, "alice", "r1", "fam"));
    EXPECT_EQ(n[0].users, std::vector<int>{alice});
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " ApproverCreate"});
    EXPECT_EQ(n[1].text, text(358, "linux", "tina", "r1", "fam"));
    EXPECT_EQ(n[1].users, std::vector<int>{tina});
    EXPECT_EQ(n[2].text, text(534, "r1", "lib", "fam"));
    std::vector<std::string> a = auditLines();
    // Without this check a shorter audit trail would make a.size() - 3 wrap round, as sizes are
    // unsigned. Comparing from the end keeps the lines of the earlier refusals out of it.
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a[a.size() - 3], "ApproverCreate,SUCCESS,alice,r1");
    EXPECT_EQ(a[a.size() - 2], "EnvCreate,SUCCESS,tina,r1,linux");
    EXPECT_EQ(a[a.size() - 1], "ReleaseCreate,SUCCESS,r1");
}

// Each case breaks one rule of creation and expects both the return code and the exact message. At
// the end the table of releases must have its old size.
TEST_F(ReleaseTx, CreateRefusals) {
    makeRelease("taken");
    makeRelease("dropped");
    // A deleted release keeps its row, so its name stays in use. The case "dropped" below depends
    // on that and expects the same 526 as for a living release.
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("dropped", m); }), 0) << msg;
    makeComp("oldcomp");
    ASSERT_EQ(run([](char *m) { return txCompDelete("oldcomp", m); }), 0) << msg;
    // The refusal for a deleted component quotes its drop date, which is known only after the
    // deletion, so it is read back for the expected text.
    CompRecord oldcomp{};
    dbgCompGetByName(&oldcomp, "oldcomp");
    EXPECT_EQ(dbCommit(), 0);
    notices();
    const int before = rows("RELEASES");
    // One character over the limit: the message names the length 32 and the permitted 31.
    const std::string longName(32, 'r');
    // For a bad character the message quotes the name from that character on, so "a/b" is reported
    // as "/b", while "." and ".." are quoted whole.
    const struct {
        const char *what, *actor, *name, *component, *process, *owner;
        int rc;
        std::string text;
    } cases[] = {
        {"name in use", "fam", "taken", "lib", "none", nullptr, 526, text(526, "taken")},
        {"name of a deleted release", "fam", "dropped", "lib", "none", nullptr, 526, text(526, "dropped")},
        {"no name", "fam", nullptr, "lib", "none", nullptr, 214, text(214, "")},
        {"a slash", "fam", "a/b", "lib", "none", nullptr, 1851, text(1851, "/b")},
        {"dot dot", "fam", "..", "lib", "none", nullptr, 1851, text(1851, "..")},
        {"dot", "fam", ".", "lib", "none", nullptr, 1851, text(1851, ".")},
        {"name too long", "fam", longName.c_str(), "lib", "none", nullptr, 1153, text(1153, 32, 31)},
        {"unknown component", "fam", "x", "nowhere", "none", nullptr, 53, text(53, "nowhere")},
        {"deleted component", "fam", "x", "oldcomp", "none", nullptr, 49, text(49, "oldcomp", oldcomp.dropDate)},
        {"owning the component is not enough", "bob", "x", "lib", "none", nullptr, 533, text(533, "lib")},
        {"unknown owner", "fam", "x", "lib", "none", "zed", 154, text(154, "zed")},
        {"unknown process", "fam", "x", "lib", "bogus", nullptr, 1253, text(1253, "bogus")},
    };
    for (const auto &c : cases) {
        // The actor is set again for every case, so that bob's turn does not carry over to the
        // rows after it.
        actAs(c.actor);
        int rc = run([&](char *m) {
            return txReleaseCreate(c.name, c.component, c.process, nullptr, nullptr, nullptr, nullptr, c.owner, m);
        });
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(std::string(msg), c.text) << c.what;
    }
    EXPECT_EQ(rows("RELEASES"), before);
    EXPECT_TRUE(notices().empty());
    // The authority to create releases on the component is enough.
    addAccess(lib, alice, "all");
    // alice owns neither lib nor a release, so it must be the access just added that lets her
    // create one. bob, lib's owner without such an access, was refused above.
    actAs("alice");
    ASSERT_EQ(run([](char *m) {
                  return txReleaseCreate("x", "lib", "none", nullptr, nullptr, nullptr, nullptr, nullptr, m);
              }),
              0)
        << msg;
    EXPECT_EQ(rel("x").userId, alice);
}

// A rename touches the database row and a directory on disk. The test covers a release with maps,
// one without, a new path that is occupied, and names that are refused.
TEST_F(ReleaseTx, RenameTakesTheLevelMapDirectoryAlong) {
    makeRelease("r1");
    makeRelease("r2");
    // The file inside the level's directory proves that the contents move along and that no empty
    // directory is merely made under the new name.
    ASSERT_EQ(makePath((maps("r1") + "/l1").c_str(), 0755), 0);
    std::ofstream(maps("r1") + "/l1/map") << "x\n";
    ASSERT_EQ(run([](char *m) {
                  return txReleaseModify("r1", "r1new", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         m);
              }),
              0)
        << msg;
    EXPECT_EQ(fileIsThere((maps("r1new") + "/l1/map").c_str()), 1);
    EXPECT_EQ(fileIsThere(maps("r1").c_str()), 0);
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(532, "r1", "fam", text(527, "r1", "r1new").c_str()));
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " ReleaseModify"});

    // A release without maps changes its row only.
    ASSERT_EQ(run([](char *m) {
                  return txReleaseModify("r2", "r2new", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         m);
              }),
              0);
    // No directory is created for a release that had none, so missing maps are an ordinary state
    // and no error.
    EXPECT_EQ(fileIsThere(maps("r2new").c_str()), 0);

    // A file or directory already at the new path refuses the rename before
    // anything changes: the row keeps its name and both directories stay.
    ASSERT_EQ(makePath((maps("r3") + "/busy").c_str(), 0755), 0);
    // r3 is a directory with something in it and r4 a plain file. No release bears either name, so
    // the refusal can come only from the path on disk and not from the name being in use.
    std::ofstream(maps("r4")) << "a file\n";
    notices();
    recordExit("ReleaseModify", USER_EXIT_CHECKED);
    for (const char *target : {"r3", "r4"}) {
        // A new description is sent along with the rename. It must not be stored either, which
        // shows that the call is refused as a whole.
        EXPECT_EQ(run([&](char *m) {
                      return txReleaseModify("r1new", target, nullptr, "changed", nullptr, nullptr, nullptr, nullptr,
                                             nullptr, m);
                  }),
                  1155)
            << target;
        EXPECT_EQ(std::string(msg), text(1155, maps("r1new").c_str(), maps(target).c_str()));
        EXPECT_EQ(dbgReleaseExists(target), 0) << "the row keeps its name";
        EXPECT_STREQ(rel("r1new").description, "") << "nothing else changed either";
        EXPECT_EQ(fileIsThere((maps("r1new") + "/l1/map").c_str()), 1);
    }
    EXPECT_EQ(fileIsThere((maps("r3") + "/busy").c_str()), 1);
    EXPECT_FALSE(exitRan("ReleaseModify", USER_EXIT_CHECKED)) << "refused before its exit";
    EXPECT_TRUE(notices().empty());

    // Names that no directory may have, names the database could not store
    // as given (the refused character shown in its escaped form), and names
    // in use.
    const struct {
        const char *newName;
        int rc;
        std::string text;
    } cases[] = {
        {"r2new", 526, text(526, "r2new")},
        {"../etc", 1851, text(1851, "/etc")},
        {"..", 1851, text(1851, "..")},
        {".", 1851, text(1851, ".")},
        {".hidden", 1851, text(1851, ".hidden")},
        {"a|b", 1851, text(1851, "|b")},
        {"a\tb", 1851, text(1851, "\\u0009b")},
        {"a\nb", 1851, text(1851, "\\u000ab")},
        {"a\rb", 1851, text(1851, "\\u000db")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run([&](char *m) {
                      return txReleaseModify("r1new", c.newName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, m);
                  }),
                  c.rc)
            << c.newName;
        EXPECT_EQ(std::string(msg), c.text);
    }
    EXPECT_EQ(dbgReleaseExists("r1new"), 1);
    EXPECT_EQ(dbCommit(), 0);
}

// Moving a release needs authority on both sides: on the release and on the component that
// receives it. The later part shows what may still be changed once the release is deleted.
TEST_F(ReleaseTx, ModifyMovesOwnsDescribesAndNeedsAuthorityOnTheNewComponent) {
    makeRelease("r1");
    int other = makeComp("other", "root", "alice");
    // Read before the change because the exit receives the date of last update that the row had
    // until then.
    ReleaseRecord before = rel("r1");
    // bob owns lib and r1's component, but alice's component needs its own
    // authority.
    sql("UPDATE RELEASES SET USERID=1001 WHERE NAME='r1'");
    actAs("bob");
    EXPECT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, "other", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         m);
              }),
              541);
    EXPECT_EQ(std::string(msg), text(541, "r1", "other", "bob"));
    // alice owns the target component but neither the release nor lib, so even a new description
    // is refused to her.
    actAs("alice");
    EXPECT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, nullptr, "x", nullptr, nullptr, nullptr, nullptr, nullptr, m);
              }),
              525);
    EXPECT_EQ(std::string(msg), text(525, "r1"));
    actAs("fam");
    recordExit("ReleaseModify", USER_EXIT_CHECKED);
    recordExit("ReleaseModify", USER_EXIT_COMMITTED);
    ASSERT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, "other", "new", nullptr, nullptr, nullptr, nullptr, "alice", m);
              }),
              0)
        << msg;
    ReleaseRecord r = rel("r1");
    EXPECT_EQ(r.compId, other);
    EXPECT_EQ(r.userId, alice);
    EXPECT_STREQ(r.description, "new");
    // Before the change the exit sees old and new values side by side: component lib and other,
    // description "" and "new", process track and "" for no change, owner bob and alice. After the
    // commit, below, it gets the values of the call alone.
    EXPECT_EQ(exitArgs("ReleaseModify", USER_EXIT_CHECKED),
              (std::vector<std::string>{"r1", "", "lib", "other", "", "new", "track", "", "", "", "", "bob", "alice",
                                        before.lastUpdate, "fam", "0"}));
    EXPECT_EQ(exitArgs("ReleaseModify", USER_EXIT_COMMITTED),
              (std::vector<std::string>{"r1", "", "other", "new", "", "", "", "", "alice", "fam", "0"}));
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].subscribers, std::vector<std::string>{std::to_string(lib) + " ReleaseModify"})
        << "the subscribers of the component it left";
    // Both the old and the new owner are told. bob is also lib's owner and alice also the owner of
    // other, yet each id is listed once.
    EXPECT_EQ(n[0].users, (std::vector<int>{bob, alice}));
    // The changes are listed as component, owner, description. This differs from the order of the
    // arguments, and the comparison is exact.
    std::string changes = text(528, "lib", "other") + text(529, "bob", "alice") + text(530, "", "new");
    EXPECT_EQ(n[0].text, text(532, "r1", "fam", changes.c_str()));

    // A deleted release: a new owner yes, a new description no.
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), 0) << msg;
    ReleaseRecord d = rel("r1");
    EXPECT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, nullptr, "x", nullptr, nullptr, nullptr, nullptr, nullptr, m);
              }),
              476);
    EXPECT_EQ(std::string(msg), text(476, "r1", d.dropDate));
    ASSERT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "bob", m);
              }),
              0)
        << msg;
    EXPECT_EQ(rel("r1").userId, bob);
    // Nothing at all to change still updates and tells.
    notices();
    ASSERT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         m);
              }),
              0);
    n = notices();
    ASSERT_EQ(n.size(), 1u);
    // With no changes the list inside the message is empty, but the notice still goes out.
    EXPECT_EQ(n[0].text, text(532, "r1", "fam", ""));
}

// One release is taken through several processes. A switch may be turned only when no track, test,
// fix record or level is in a state that depends on it; rows set by SQL bring about each obstacle
// in turn, so the steps build on one another.
TEST_F(ReleaseTx, ProcessChangesAreGuardedByTheirChecks) {
    makeRelease("r1", "track");
    int id = rel("r1").id;
    sql("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE) VALUES (70, " + std::to_string(id) +
        ", 1, 1, 'approve')");
    // Changes the process of r1 and leaves name, component, description and owner alone, as a null
    // argument means no change.
    const auto modify = [&](const char *process, const char *env = nullptr, const char *tester = nullptr,
                            const char *approver = nullptr) {
        return run([&](char *m) {
            return txReleaseModify("r1", nullptr, nullptr, nullptr, process, env, tester, approver, nullptr, m);
        });
    };
    // Tracking off while a track is not complete.
    EXPECT_EQ(modify("none"), 800);
    EXPECT_EQ(std::string(msg), text(800, "r1"));
    EXPECT_STREQ(rel("r1").process, "track");
    // Approval on needs an approver; given with the call it is added first.
    EXPECT_EQ(modify("full", "linux", "tina"), 1230);
    EXPECT_EQ(std::string(msg), text(1230, "r1"));
    // The environment and tester were valid and were added before the missing approver was
    // noticed, so the refusal has to undo work already done.
    EXPECT_EQ(rows("ENVIRONMENTS"), 0) << "the environment added before is rolled back";
    ASSERT_EQ(modify("full", "linux", "tina", "alice"), 0) << msg;
    ReleaseRecord r = rel("r1");
    EXPECT_STREQ(r.approve, "yes");
    EXPECT_STREQ(r.test, "yes");
    EXPECT_EQ(dbgApproverExists(id, alice), 1);
    std::vector<Notice> n = notices();
    // Approver and environment are announced first here too, so the notice of the modification is
    // the third.
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[2].text, text(532, "r1", "fam", text(1254, "track", "full").c_str()));
    // Approval off while a track waits in approve.
    EXPECT_EQ(modify("trackTest"), 1222);
    EXPECT_EQ(std::string(msg), text(1222, "r1"));
    // Takes the track out of approve, so that the approval check passes and the next refusal comes
    // from the tests.
    sql("UPDATE TRACKS SET STATE='fix'");
    // Level on is fine (it is on); test off removes the not-ready tests of
    // active tracks unless one is ready.
    sql("INSERT INTO TESTS (TRACKID, ENVNAME, USERID, STATE) VALUES (70, 'linux', 1002, 'notReady'),"
        " (70, 'aix', 1002, 'ready')");
    EXPECT_EQ(modify("trackLevel"), 1225);
    EXPECT_EQ(std::string(msg), text(1225, "r1"));
    // The refusal must come before any test is removed: the not-ready row is still there beside
    // the ready one.
    EXPECT_EQ(rows("TESTS"), 2);
    // A passed test does not hold up the change. Of the two rows the not-ready one for linux goes
    // and the passed one for aix stays, which leaves one.
    sql("UPDATE TESTS SET STATE='passed' WHERE ENVNAME='aix'");
    ASSERT_EQ(modify("trackLevel"), 0) << msg;
    EXPECT_EQ(rows("TESTS"), 1) << "the not-ready test is gone";
    // Level on while a track is in fix.
    ASSERT_EQ(modify("track"), 0) << msg;
    // The same change went through a moment ago with the track in fix, because level was on
    // already. It is turning level on that the track blocks now.
    EXPECT_EQ(modify("trackLevel"), 1224);
    EXPECT_EQ(std::string(msg), text(1224, "r1"));
    sql("UPDATE TRACKS SET STATE='complete'");
    // Fix off while a fix record is not complete.
    ASSERT_EQ(modify("full", nullptr, nullptr, nullptr), 0) << msg;
    sql("INSERT INTO FIX (TRACKID, USERID, COMPID, STATE) VALUES (70, 1, " + std::to_string(lib) + ", 'active')");
    // The track is complete, so approval can be turned off and the check of the fix records is
    // reached.
    EXPECT_EQ(modify("trackTest"), 1223);
    EXPECT_EQ(std::string(msg), text(1223, "r1"));
    // Level off while a level is in commit.
    sql("DELETE FROM FIX");
    sql("INSERT INTO LEVELS (ID, NAME, RELEASEID, USERID, STATE) VALUES (80, 'l1', " + std::to_string(id) +
        ", 1, 'commit')");
    // Now two obstacles exist at once, a track in approve and a level in commit. Expecting 1222
    // fixes which of them is reported; with the track complete the same call gives 1290.
    sql("UPDATE TRACKS SET STATE='approve'");
    EXPECT_EQ(modify("trackTest"), 1222) << "approval is checked before the level";
    sql("UPDATE TRACKS SET STATE='complete'");
    EXPECT_EQ(modify("trackTest"), 1290);
    EXPECT_EQ(std::string(msg), text(1290, "r1"));
    EXPECT_STREQ(rel("r1").process, "full");
}

// Deletion is refused while something still uses the release, and it takes the approvers and
// environments away. Re-creation therefore has to be given them anew.
TEST_F(ReleaseTx, DeleteAndRecreate) {
    makeRelease("r1", "full", "alice", "linux", "tina");
    int id = rel("r1").id;
    // Every obstacle is inserted, tried and undone by itself. The track is not deleted but set to
    // complete, which also shows that finished tracks do not prevent a deletion.
    const struct {
        const char *what;
        std::string insert, undo;
        int rc;
    } inUse[] = {
        {"a file", "INSERT INTO FILES (ID, COMPID, SOURCEID, RELEASEID) VALUES (1, 2, 1, " + std::to_string(id) + ")",
         "DELETE FROM FILES", 537},
        {"an uncommitted level",
         "INSERT INTO LEVELS (ID, NAME, RELEASEID, STATE) VALUES (80, 'l', " + std::to_string(id) + ", 'working')",
         "DELETE FROM LEVELS", 538},
        {"an active track",
         "INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, STATE) VALUES (70, " + std::to_string(id) + ", 1, 'fix')",
         "UPDATE TRACKS SET STATE='complete'", 542},
        {"a ready sizing",
         "INSERT INTO SIZES (DEFECTID, COMPID, STATE, RELEASEID) VALUES (1, 2, 'ready', " + std::to_string(id) + ")",
         "DELETE FROM SIZES", 1168},
    };
    for (const auto &c : inUse) {
        sql(c.insert);
        EXPECT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), c.rc) << c.what;
        EXPECT_EQ(std::string(msg), text(c.rc, "r1")) << c.what;
        sql(c.undo);
    }
    actAs("bob");  // the component's owner, but not the release's
    EXPECT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), 525);
    actAs("fam");
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), 0) << msg;
    // The lists go with the release, whereas its own row stays and is found again as deleted, code
    // 476 and not 475 for an unknown name.
    EXPECT_EQ(rows("APPROVERS"), 0);
    EXPECT_EQ(rows("ENVIRONMENTS"), 0);
    ReleaseRecord r{};
    EXPECT_EQ(releaseGet("r1", &r, msg), 476);
    std::vector<Notice> n = notices();
    // One notice in all: the removed approver and environment are not announced separately, and
    // the refused attempts before it left none.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(539, "r1", "fam"));
    EXPECT_EQ(n[0].users, (std::vector<int>{1, bob}));
    EXPECT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), 476);
    EXPECT_EQ(run([](char *m) { return txReleaseDelete("nothing", m); }), 475);
    EXPECT_EQ(std::string(msg), text(475, "nothing"));

    // Re-creation gives the lists its process needs back.
    EXPECT_EQ(run([](char *m) { return txReleaseRecreate("nothing", nullptr, nullptr, nullptr, m); }), 475);
    makeRelease("active");
    EXPECT_EQ(run([](char *m) { return txReleaseRecreate("active", nullptr, nullptr, nullptr, m); }), 535);
    EXPECT_EQ(std::string(msg), text(535, "active"));
    // The process is still full after the deletion, so the rules of creation apply again: an
    // approver alone gives 1231, an environment alone 1230, and the latter's environment is rolled
    // back.
    EXPECT_EQ(run([](char *m) { return txReleaseRecreate("r1", nullptr, nullptr, "alice", m); }), 1231);
    EXPECT_EQ(run([](char *m) { return txReleaseRecreate("r1", "linux", "tina", nullptr, m); }), 1230);
    EXPECT_EQ(rows("ENVIRONMENTS"), 0);
    EXPECT_TRUE(notices().empty());
    recordExit("ReleaseRecreate", USER_EXIT_CHECKED);
    // Taken before the re-creation, which clears the drop date. The exit is handed the old date.
    const ReleaseRecord dropped = rel("r1");
    ASSERT_EQ(run([](char *m) { return txReleaseRecreate("r1", "linux", "tina", "alice", m); }), 0) << msg;
    EXPECT_EQ(exitArgs("ReleaseRecreate", USER_EXIT_CHECKED),
              (std::vector<std::string>{"r1", dropped.dropDate, "linux", "tina", "alice", "fam", "0"}));
    EXPECT_STREQ(rel("r1").dropDate, "");
    EXPECT_EQ(rows("APPROVERS"), 1);
    n = notices();
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[2].text, text(536, "r1", "lib", "fam"));

    // Not below a deleted component.
    makeRelease("r2");
    // lib's releases are deleted before lib itself. r2 is then a deleted release below a deleted
    // component, and the component has to be active before the release can come back.
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("r2", m); }), 0);
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("active", m); }), 0);
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), 0);
    ASSERT_EQ(run([](char *m) { return txCompDelete("lib", m); }), 0) << msg;
    EXPECT_EQ(run([](char *m) { return txReleaseRecreate("r2", nullptr, nullptr, nullptr, m); }), 1274);
    EXPECT_EQ(std::string(msg), text(1274, "r2", "lib"));
}

// Checks the helpers that answer questions about a process, and then the two layouts in which
// process rows are printed.
TEST_F(ReleaseTx, TheSubprocessQuestionAndTheProcessTableDisplay) {
    ReleaseRecord r{};
    const struct {
        const char *lvl, *test;
        int next;
    } next[] = {{"yes", "yes", 3}, {"no", "yes", 6}, {"no", "no", 2}, {"yes", "no", 3}};
    // An active level decides the answer whatever test says: 3 in both cases. Without it the
    // answer is 6 when test is on and 2 when neither is.
    for (const auto &c : next) {
        strcpy(r.lvl, c.lvl);
        strcpy(r.test, c.test);
        EXPECT_EQ(procConfigGetNextState(&r), c.next) << c.lvl << c.test;
    }
    strcpy(r.binding, "yes");
    // The capital letter is deliberate, as the comparison is exact and "Yes" counts as off.
    strcpy(r.approve, "Yes");
    EXPECT_EQ(procConfig(&r, PROC_TRACK), 1);
    EXPECT_EQ(procConfig(&r, PROC_APPROVE), 0) << "only yes is yes";
    int comp = makeComp("dsrComp", "root", nullptr, "dsr");
    // The kind of record passed to procConfig depends on the question: a release for track and
    // approve, a defect for the feature and defect questions. Only the component id is filled in,
    // since the answer comes from that component's process.
    DefectRecord d{};
    d.compId = comp;
    EXPECT_EQ(procConfig(&d, PROC_FEATURE_DSR), 1);
    EXPECT_EQ(procConfig(&d, PROC_FEATURE_VERIFY), 0);
    EXPECT_EQ(procConfig(&d, PROC_DEFECT_DSR), 1);

    // The raw report of a process: one line per row in database order.
    List *list = listNew();
    dbgRelProcGetList(list, "trackTest");
    FILE *out = tmpfile();
    // This switch is global to the process, so it is set back after the printing; otherwise later
    // tests would print as raw reports too.
    netState.isFileReport = 1;
    listRewind(list);
    while (!listEnd(list)) cfgrelprocRDisplay(listGet(list), msgFormat(1259), out);
    // The records in the list belong to the caller, and free is handed over to release each of
    // them along with the list.
    listFree(list, free);
    EXPECT_EQ(dbCommit(), 0);
    ProcessConfigRecord p{};
    strcpy(p.name, "trackTest");
    strcpy(p.config, "test");
    cfgrelprocTDisplay(&p, msgFormat(1261), out);
    netState.isFileReport = 0;
    // A stream that was written must be repositioned before it is read, and the reading has to
    // begin at the first line.
    rewind(out);
    std::string all;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) all.append(buf, n);
    fclose(out);
    // The raw lines are separated by bars. The table line pads each column to 15 characters with a
    // blank between them, so "trackTest" is followed by seven spaces and "test" by eleven.
    EXPECT_EQ(all, "trackTest|track\ntrackTest|test\ntrackTest       test           \n");
}

}  // namespace

namespace {

// The same fixture under a name of its own, so that the view tests form a separate suite.
class ReleaseViewTx : public ReleaseTx {};

// The view number picks the layout: 0 and 3 print the full stanza, 4 the process configuration,
// and 1 succeeds but prints nothing.
TEST_F(ReleaseViewTx, TheStanzaAndTheProcessConfigurationOfAnyRelease) {
    makeRelease("r1", "track");
    ASSERT_EQ(run([](char *m) {
                  return txReleaseModify("r1", nullptr, nullptr, "first", nullptr, nullptr, nullptr, nullptr, "alice",
                                         m);
              }),
              0)
        << msg;
    // The dates in the expected stanza are taken from the database after the modification, as they
    // cannot be known beforehand.
    ReleaseViewRecord v{};
    ASSERT_EQ(dbgReleaseviewGetByName(&v, "r1"), 0);
    EXPECT_EQ(dbCommit(), 0);
    // From here on the output of the view is collected for viewText instead of being sent to a
    // client.
    catchView();
    recordExit("ReleaseView", USER_EXIT_CHECKED);
    ASSERT_EQ(run([](char *m) { return txReleaseView("r1", 0, m); }), 0) << msg;
    EXPECT_EQ(exitArgs("ReleaseView", USER_EXIT_CHECKED), (std::vector<std::string>{"r1", "0", "fam", "0"}));
    std::string stanza = text(794, "r1", "lib", "track", "yes", "no", "no", "no", "no", "alice", "", "", v.addDate, "",
                              v.lastUpdate, "first");
    EXPECT_EQ(viewText(), stanza);
    ASSERT_EQ(run([](char *m) { return txReleaseView("r1", 3, m); }), 0);
    EXPECT_EQ(viewText(), stanza);
    ASSERT_EQ(run([](char *m) { return txReleaseView("r1", 4, m); }), 0);
    EXPECT_EQ(viewText(), text(1220, "r1", "track", "yes", "no", "no", "no", "no"));
    ASSERT_EQ(run([](char *m) { return txReleaseView("r1", 1, m); }), 0);
    EXPECT_EQ(viewText(), "");
    EXPECT_EQ(auditLines().back(), "ReleaseView,SUCCESS,r1");

    // Deleted releases are shown, with their drop date; strangers see none.
    ASSERT_EQ(run([](char *m) { return txReleaseDelete("r1", m); }), 0);
    // Read again because the deletion set the drop date, which both the stanza and the raw line
    // further down must show.
    ASSERT_EQ(dbgReleaseviewGetByName(&v, "r1"), 0);
    EXPECT_EQ(dbCommit(), 0);
    ASSERT_EQ(run([](char *m) { return txReleaseView("r1", 0, m); }), 0);
    EXPECT_NE(viewText().find(std::string("dropDate         ") + v.dropDate + "\n"), std::string::npos);
    // tina has neither ownership nor access here, so the existing release is refused with 525,
    // while an unknown name still gives 475. Neither refusal prints anything.
    actAs("tina");
    EXPECT_EQ(run([](char *m) { return txReleaseView("r1", 0, m); }), 525);
    EXPECT_EQ(std::string(msg), text(525, "r1"));
    EXPECT_EQ(run([](char *m) { return txReleaseView("none", 0, m); }), 475);
    EXPECT_EQ(viewText(), "");

    // The raw line: an empty description is the tenth field.
    FILE *out = tmpfile();
    netState.isFileReport = 1;
    // Emptied in the record alone, not in the database, to show that an empty description keeps
    // its place between two bars. Dropping the field would shift the five switches that follow it.
    strcpy(v.description, "");
    releaseViewRDisplay(&v, msgFormat(680), out);
    netState.isFileReport = 0;
    rewind(out);
    char line[512] = "";
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    fclose(out);
    EXPECT_EQ(std::string(line), std::string("r1|lib|track|alice|||") + v.addDate + "|" + v.dropDate + "|" +
                                     v.lastUpdate + "||yes|no|no|no|no\n");
}

}  // namespace

// The state machine of defects and features in process: every step of the
// state table from every state, with the design-size-review switch off and
// on, for both kinds; the roles that pass a step without the access list;
// the rollback of a step that fails after its writes; accept with its
// tracks and fix records; returns as duplicates and reopening; the move
// into verify, the verification transactions and the automatic close; and
// the sizing transactions.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "itemstate.h"
#include "session.h"
#include "transactions.h"
#include "txdefect.h"
#include "txtest.h"
#include "txverify.h"

namespace {

class StateTx : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        alice = addUserRow(1000, "alice");
        bob = addUserRow(1001, "bob");
        carl = addUserRow(1002, "carl");
        dave = addUserRow(1003, "dave");
        plain = makeComp("plain", "root", "bob", "none");
        dsr = makeComp("dsr", "root", "bob", "full");
        actAs("fam");
    }
    // Puts a defect or feature row in: originator alice, owner bob.
    int addItem(const char *name, const char *type, const char *state, int comp, int releaseId = 0,
                int originId = 0, const char *duplicate = "") {
        DefectRecord d{};
        d.id = nextId++;
        snprintf(d.type, sizeof d.type, "%s", type);
        snprintf(d.prefix, sizeof d.prefix, "%s", type[0] == 'd' ? "d" : "f");
        snprintf(d.name, sizeof d.name, "%s", name);
        d.compId = comp;
        snprintf(d.state, sizeof d.state, "%s", state);
        snprintf(d.severity, sizeof d.severity, "3");
        snprintf(d.abstract, sizeof d.abstract, "the %s", name);
        snprintf(d.addDate, sizeof d.addDate, "%s", now());
        snprintf(d.lastUpdate, sizeof d.lastUpdate, "%s", d.addDate);
        snprintf(d.duplicate, sizeof d.duplicate, "%s", duplicate);
        d.originId = originId ? originId : alice;
        d.ownerId = bob;
        d.releaseId = releaseId;
        EXPECT_EQ(dbgDefectAdd(&d), 0);
        EXPECT_EQ(dbCommit(), 0);
        return d.id;
    }
    void sql(const std::string &statement) {
        ASSERT_EQ(dbExecute(statement.c_str()), 0) << statement;
        EXPECT_EQ(dbCommit(), 0);
    }
    int rows(const std::string &select) { return countRows(("SELECT COUNT(*) FROM " + select).c_str()); }
    DefectRecord item(const char *name) {
        DefectRecord d{};
        EXPECT_EQ(dbgDefectGet(&d, name), 0) << name;
        EXPECT_EQ(dbCommit(), 0);
        return d;
    }
    std::string state(const char *name) { return item(name).state; }
    VerifyRecord verify(int defectId, int userId) {
        VerifyRecord v{};
        dbgVerifyGetForUser(&v, defectId, userId);
        EXPECT_EQ(dbCommit(), 0);
        return v;
    }
    // Requests the target state of a defect (or feature).
    int change(const char *name, const char *target, const char *remarks = "r", const char *dup = nullptr,
               bool feature = false, const char *answer = nullptr) {
        return run([&](char *m) {
            return feature ? txFeatureChangeState(name, target, dup, remarks, m)
                           : txDefectChangeState(name, target, dup, answer, remarks, m);
        });
    }
    // Creates a release of component dsr as the superuser.
    int makeRelease(const char *name, const char *process) {
        UserConfigRecord acting = effectiveUser;
        actAs("fam");
        int rc = run([&](char *m) { return txReleaseCreate(name, "dsr", process, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, m); });
        EXPECT_EQ(rc, 0) << msg;
        effectiveUser = acting;
        ReleaseRecord r{};
        dbgReleaseGetByName(&r, name);
        EXPECT_EQ(dbCommit(), 0);
        notices();
        return r.id;
    }
    void addSize(int defectId, int compId, int releaseId, const char *st, int userId) {
        SizeRecord s{};
        s.defectId = defectId;
        s.compId = compId;
        s.releaseId = releaseId;
        s.userId = userId;
        snprintf(s.state, sizeof s.state, "%s", st);
        snprintf(s.addDate, sizeof s.addDate, "%s", now());
        snprintf(s.lastUpdate, sizeof s.lastUpdate, "%s", s.addDate);
        ASSERT_EQ(dbgSizeAdd(&s), 0);
        EXPECT_EQ(dbCommit(), 0);
    }
    int alice = 0, bob = 0, carl = 0, dave = 0, plain = 0, dsr = 0;
    int nextId = 7000;
};

// The machine as its states are meant to run, written out here rather than read from
// the table under test: for each target word the states it starts from with
// the design-size-review switch off and on (design, size and review need
// the switch), and the refusals of a defect and a feature, off and on.
struct AllowedStep {
    const char *target;
    std::set<std::string> off, on;
    int defectOff, featureOff, defectOn, featureOn;
};
const AllowedStep allowedSteps[] = {
    {"working", {"open", "returned"}, {"review"}, 61, 1272, 1271, 262},
    {"canceled", {"open", "returned"}, {"open", "returned"}, 62, 263, 62, 263},
    {"returned", {"open", "design", "size", "review", "working"}, {"open", "design", "size", "review", "working"}, 64,
     265, 64, 265},
    {"open", {"canceled", "returned"}, {"canceled", "returned"}, 63, 264, 63, 264},
    {"verify", {"working"}, {"working"}, 496, 496, 496, 496},
    {"design", {}, {"open", "returned", "design", "size", "review"}, 1273, 1273, 1204, 305},
    {"size", {}, {"design"}, 1273, 1273, 1205, 307},
    {"review", {}, {"size"}, 1273, 1273, 1206, 308},
};
const char *const everyState[] = {"open",   "design", "size",     "review",  "working",
                                  "verify", "closed", "canceled", "returned"};

// Every request from every state, both kinds, the switch off and on: outside
// the allowed set its refusal and nothing written; inside, the record ends
// in the target state (verify closes at once where the component has no
// verify subprocess).
TEST_F(StateTx, EveryStepFromEveryStateFollowsTheMachine) {
    int n = 0;
    for (const AllowedStep &step : allowedSteps) {
        for (bool feature : {false, true}) {
            for (bool dsrOn : {false, true}) {
                for (const char *from : everyState) {
                    std::string name = "i" + std::to_string(n++);
                    int id = addItem(name.c_str(), feature ? "feature" : "defect", from, dsrOn ? dsr : plain);
                    // The design text that size needs.
                    sql("INSERT INTO NOTES (DEFECTID, USERID, ACTION, ADDDATE, REMARKS) VALUES (" +
                        std::to_string(id) + ", 1, 'design', '1', 'text')");
                    int history = rows("HISTORY WHERE DEFECTID=" + std::to_string(id));
                    int rc = change(name.c_str(), step.target, "r", nullptr, feature);
                    bool allowed = (dsrOn ? step.on : step.off).count(from) != 0;
                    int refusal = feature ? (dsrOn ? step.featureOn : step.featureOff)
                                          : (dsrOn ? step.defectOn : step.defectOff);
                    std::string where = std::string(step.target) + " from " + from + (feature ? " feature" : "") +
                                        (dsrOn ? " dsr" : "");
                    EXPECT_EQ(rc, allowed ? 0 : refusal) << where << ": " << msg;
                    if (rc != 0) {
                        EXPECT_EQ(state(name.c_str()), from) << where;
                        EXPECT_EQ(rows("HISTORY WHERE DEFECTID=" + std::to_string(id)), history) << where;
                    } else {
                        bool closes = strcmp(step.target, "verify") == 0 && !dsrOn;
                        EXPECT_EQ(state(name.c_str()), closes ? "closed" : step.target) << where;
                    }
                }
            }
        }
    }
    notices();
}

// No request reaches closed, and a word that names no step is refused with
// 214 and changes nothing, for both kinds.
TEST_F(StateTx, ClosedAndUnknownWordsAreRefused) {
    addItem("d1", "defect", "working", plain);
    addItem("f1", "feature", "working", plain);
    for (bool feature : {false, true}) {
        const char *name = feature ? "f1" : "d1";
        for (const char *word : {"closed", "bogus", "WORKING", "", "working "}) {
            EXPECT_EQ(change(name, word, "r", nullptr, feature), 214) << name << " '" << word << "'";
            EXPECT_EQ(msg, text(214, word)) << word;
            EXPECT_EQ(state(name), "working") << word;
        }
    }
    EXPECT_EQ(rows("HISTORY"), 0);
}

// The owner passes the owner's steps, the originator cancel and reopen;
// anybody else needs the access list, and a refusal carries 222 (278) and
// the step's own message.
TEST_F(StateTx, TheRolesThatPassEachStepWithoutTheAccessList) {
    int n = 0;
    for (const ItemStep &step : itemSteps) {
        for (bool feature : {false, true}) {
            for (const char *who : {"alice", "bob", "carl"}) {
                std::string name = "a" + std::to_string(n++);
                const char *from = nullptr;
                for (const ItemStateWord &s : itemStateWords)
                    if (from == nullptr && (step.fromDsr & s.bit) != 0) from = s.word;
                int id = addItem(name.c_str(), feature ? "feature" : "defect", from, dsr);
                sql("INSERT INTO NOTES (DEFECTID, USERID, ACTION, ADDDATE, REMARKS) VALUES (" + std::to_string(id) +
                    ", 1, 'design', '1', 'text')");
                actAs(who);
                int rc = change(name.c_str(), step.target, "r", nullptr, feature);
                actAs("fam");
                bool passes = step.byOriginator ? strcmp(who, "alice") == 0 : strcmp(who, "bob") == 0;
                std::string where = std::string(step.target) + " by " + who + (feature ? " feature" : "");
                if (passes) {
                    EXPECT_EQ(rc, 0) << where << ": " << msg;
                    continue;
                }
                const char *action = feature ? step.featureAction : step.defectAction;
                int authority = feature ? step.featureAuthority : step.defectAuthority;
                EXPECT_EQ(rc, authority) << where;
                EXPECT_EQ(msg, text(feature ? 278 : 222, action, name.c_str()) + text(authority)) << where;
            }
        }
    }
    // The access list lets a third user through.
    addItem("granted", "defect", "open", plain);
    addAccess(plain, carl, "developer");
    actAs("carl");
    EXPECT_EQ(change("granted", "canceled"), 0) << msg;
    notices();
}

// A step that fails after its writes leaves nothing behind: the item names
// a release that does not exist.
TEST_F(StateTx, AStepThatFailsAfterItsWritesIsRolledBackWhole) {
    int id = addItem("lost", "defect", "open", dsr, 999);
    sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" + std::to_string(id) +
        ", 1003, 'duplicate', 'notReady', '1', '1')");
    for (const char *target : {"canceled", "design", "returned"}) {
        EXPECT_EQ(change("lost", target), 1) << target;
        EXPECT_EQ(state("lost"), "open") << target;
    }
    // An accept also leaves no track, fix or verification record.
    addItem("lost2", "defect", "open", plain, 999);
    sql("UPDATE COMPONENTS SET DEFECTVERIFY='yes' WHERE ID=" + std::to_string(plain));
    EXPECT_EQ(change("lost2", "working"), 1);
    EXPECT_EQ(state("lost2"), "open");
    EXPECT_EQ(rows("VERIFY"), 1);
    EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(id)), 1);
    EXPECT_EQ(rows("HISTORY WHERE DEFECTID=" + std::to_string(id)), 0);
    EXPECT_EQ(rows("NOTES WHERE DEFECTID=" + std::to_string(id)), 0);
    EXPECT_TRUE(notices().empty());
}

// Design twice needs remarks; size needs a design note; review needs every
// sizing record marked.
TEST_F(StateTx, TheGuardsOfTheDesignSizeReviewSteps) {
    int id = addItem("d1", "defect", "open", dsr);
    EXPECT_EQ(change("d1", "design", nullptr), 0) << msg;
    EXPECT_EQ(rows("NOTES WHERE ACTION='design'"), 0);
    EXPECT_EQ(change("d1", "design", nullptr), 1207);
    EXPECT_EQ(change("d1", "size"), 1212);
    notices();
    EXPECT_EQ(change("d1", "design", "the design"), 0) << msg;
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].text, text(1208, "d1", "fam", "", "the design"));
    EXPECT_EQ(change("d1", "size"), 0) << msg;
    int rel = makeRelease("r1", "none");
    addSize(id, plain, rel, "ready", bob);
    EXPECT_EQ(change("d1", "review"), 1213);
    sql("UPDATE SIZES SET STATE='reject'");
    EXPECT_EQ(change("d1", "review"), 0) << msg;
    EXPECT_EQ(state("d1"), "review");
}

// Accept makes one track per sized release under tracking with a fix record
// per sized component, reserves an id per sized release, and gives the
// originator a pending verification record.
TEST_F(StateTx, AcceptMakesTheTracksAndFixRecordsOfItsSizing) {
    sql("INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('tf', 'track'), ('tf', 'fix')");
    int r1 = makeRelease("r1", "tf");
    int r2 = makeRelease("r2", "none");
    int ca = makeComp("ca"), cb = makeComp("cb");
    int id = addItem("d1", "defect", "review", dsr);
    addSize(id, ca, r1, "accept", carl);
    addSize(id, cb, r1, "accept", dave);
    addSize(id, ca, r2, "accept", carl);
    addSize(id, cb, r2, "reject", dave);
    int before = countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'");
    EXPECT_EQ(change("d1", "working", "r", nullptr, false, "doc"), 0) << msg;
    EXPECT_EQ(countRows("SELECT LASTSERIAL FROM SEQUENCE WHERE NAME='general'"), before + 2);
    EXPECT_EQ(rows("TRACKS WHERE DEFECTID=" + std::to_string(id)), 1);
    EXPECT_EQ(rows("TRACKS WHERE RELEASEID=" + std::to_string(r1) + " AND ID=" + std::to_string(before + 1)), 1);
    EXPECT_EQ(rows("FIX WHERE STATE='ready' AND USERID IN (1002, 1003)"), 2);
    DefectRecord d = item("d1");
    EXPECT_STREQ(d.state, "working");
    EXPECT_STREQ(d.answer, "documentation");
    EXPECT_EQ(verify(id, alice).state, std::string("notReady"));
    EXPECT_EQ(verify(id, alice).type, std::string("original"));
    // A working defect with a track cannot be returned.
    EXPECT_EQ(change("d1", "returned"), 199);
    notices();
}

// Returning as a duplicate: the refusals, then the records it moves.
TEST_F(StateTx, ReturnAsADuplicateAndItsRefusals) {
    int d1 = addItem("D1", "defect", "working", dsr);
    int d2 = addItem("D2", "defect", "open", dsr, 0, carl);
    addItem("D3", "defect", "open", dsr);
    addItem("D4", "defect", "returned", dsr, 0, dave, "D3");
    addItem("C1", "defect", "closed", dsr);
    addItem("F1", "feature", "open", dsr);
    struct {
        const char *name, *primary;
        bool feature;
        int message;
    } cases[] = {
        {"D2", "D2", false, 560}, {"D2", "C1", false, 559}, {"D3", "D1", false, 955},
        {"D2", "nothing", false, 1560}, {"F1", "F1", true, 609}, {"F1", "C1", true, 610},
        {"F1", "nothing", true, 261},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(change(c.name, "returned", "r", c.primary, c.feature), c.message) << c.name << " " << c.primary;
    }
    EXPECT_EQ(change("D2", "returned", "r", "C1"), 559);
    EXPECT_EQ(msg, text(559, "D2", "defect", "C1", "defect", "C1", "closed"));

    sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" + std::to_string(d2) +
        ", 1003, 'duplicate', 'notReady', '1', '1')");
    addSize(d2, plain, makeRelease("r1", "none"), "ready", bob);
    EXPECT_EQ(change("D2", "returned", "r", "D1"), 0) << msg;
    DefectRecord r = item("D2");
    EXPECT_STREQ(r.state, "returned");
    EXPECT_STREQ(r.answer, "duplicate");
    EXPECT_STREQ(r.duplicate, "D1");
    EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(d2)), 0);
    EXPECT_EQ(rows("SIZES WHERE DEFECTID=" + std::to_string(d2)), 0);
    EXPECT_EQ(verify(d1, carl).type, std::string("duplicate"));
    EXPECT_EQ(verify(d1, carl).state, std::string("notReady"));
    // D1 is a primary now: it cannot become a duplicate itself.
    EXPECT_EQ(change("D1", "returned", "r", "D3"), 955);

    // Reopening D2 takes its originator's record on D1 back.
    EXPECT_EQ(change("D2", "open"), 0) << msg;
    r = item("D2");
    EXPECT_STREQ(r.duplicate, "");
    EXPECT_STREQ(r.answer, "");
    EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(d1)), 0);
    notices();
}

// A returned duplicate that moves on by accept, cancel or design is no
// duplicate any more: it names no primary (so a third record returned as
// its duplicate makes no chain) and its originator no longer waits on the
// primary's verification.
TEST_F(StateTx, ADuplicateThatMovesOnLeavesItsPrimary) {
    struct {
        const char *target;
        bool dsrComp;
    } cases[] = {{"working", false}, {"canceled", false}, {"design", true}};
    int n = 0;
    for (const auto &c : cases) {
        std::string p = "P" + std::to_string(n), a = "A" + std::to_string(n), x = "X" + std::to_string(n);
        n++;
        int pid = addItem(p.c_str(), "defect", "working", dsr);
        addItem(a.c_str(), "defect", "open", c.dsrComp ? dsr : plain, 0, carl);
        addItem(x.c_str(), "defect", "open", plain, 0, dave);
        ASSERT_EQ(change(a.c_str(), "returned", "r", p.c_str()), 0) << msg;
        ASSERT_EQ(verify(pid, carl).type, std::string("duplicate"));
        EXPECT_EQ(change(a.c_str(), c.target), 0) << c.target << ": " << msg;
        DefectRecord r = item(a.c_str());
        EXPECT_STREQ(r.state, c.target);
        EXPECT_STREQ(r.duplicate, "") << c.target;
        EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(pid) + " AND USERID=" + std::to_string(carl)), 0)
            << c.target;
        if (strcmp(c.target, "canceled") == 0) continue;
        EXPECT_EQ(change(x.c_str(), "returned", "r", a.c_str()), 0) << msg;
        EXPECT_EQ(rows("DEFECTS WHERE DUPLICATE='" + a + "' OR NAME='" + a + "' AND COALESCE(DUPLICATE, '')<>''"), 1)
            << c.target;
    }
    notices();
}

// A primary in verify whose one open record is that of a duplicate's
// originator is settled when the duplicate leaves it, by every path that
// leaves a duplicate, for features as for defects: the record goes and the
// primary, every other record finished, is closed (no command would take it
// out of verify afterwards).
TEST_F(StateTx, ADuplicateLeavingItsPrimaryInVerifySettlesThePrimary) {
    struct {
        const char *target;
        bool dsrComp;
    } paths[] = {{"working", false}, {"canceled", false}, {"design", true}, {"open", false}};
    int n = 0;
    for (bool feature : {false, true}) {
        const char *kind = feature ? "feature" : "defect";
        for (const auto &c : paths) {
            SCOPED_TRACE(std::string(kind) + " to " + c.target);
            std::string p = "P" + std::to_string(n), a = "A" + std::to_string(n);
            n++;
            int pid = addItem(p.c_str(), kind, "verify", dsr);
            sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" +
                std::to_string(pid) + ", " + std::to_string(alice) + ", 'original', 'accept', '1', '1')");
            addItem(a.c_str(), kind, "open", c.dsrComp ? dsr : plain, 0, carl);
            ASSERT_EQ(change(a.c_str(), "returned", "r", p.c_str(), feature), 0) << msg;
            ASSERT_EQ(verify(pid, carl).state, std::string("ready"));
            ASSERT_EQ(state(p.c_str()), "verify");
            EXPECT_EQ(change(a.c_str(), c.target, "r", nullptr, feature), 0) << msg;
            EXPECT_EQ(state(a.c_str()), c.target);
            EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(pid) + " AND USERID=" + std::to_string(carl)), 0);
            EXPECT_EQ(state(p.c_str()), "closed");
            EXPECT_EQ(rows("HISTORY WHERE ACTION='close' AND DEFECTID=" + std::to_string(pid)), 1);
        }
    }
    notices();
}

// An item in verify with every record finished is closed when it moves to
// a component without verification, feature or defect alike; one with a
// record still to mark stays and waits for it.
TEST_F(StateTx, AnItemInVerifyWithItsRecordsFinishedClosesOnItsMove) {
    int n = 0;
    for (bool feature : {false, true}) {
        for (const char *mark : {"accept", "ready"}) {
            SCOPED_TRACE(std::string(feature ? "feature " : "defect ") + mark);
            std::string name = "M" + std::to_string(n++);
            int id = addItem(name.c_str(), feature ? "feature" : "defect", "verify", dsr);
            sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" +
                std::to_string(id) + ", " + std::to_string(alice) + ", 'original', '" + mark + "', '1', '1')");
            int rc = run([&](char *m) {
                return feature ? txFeatureAssign(name.c_str(), "plain", nullptr, "moved", m)
                               : txDefectAssign(name.c_str(), "plain", nullptr, "moved", m);
            });
            if (strcmp(mark, "ready") == 0) {
                EXPECT_EQ(rc, 1498) << msg;  // a ready record keeps it where verification is
                EXPECT_EQ(state(name.c_str()), "verify");
                continue;
            }
            EXPECT_EQ(rc, 0) << msg;
            EXPECT_EQ(state(name.c_str()), "closed");
        }
    }
    notices();
}

// A duplicate whose originator opened the primary too gives the record back
// its own type on reopen; a feature keeps its answer.
TEST_F(StateTx, ReopenOfADuplicateOfOnesOwnPrimaryAndOfAFeature) {
    int d1 = addItem("D1", "defect", "working", dsr);
    addItem("D2", "defect", "open", dsr);
    EXPECT_EQ(change("D2", "returned", "r", "D1"), 0) << msg;
    EXPECT_EQ(verify(d1, alice).type, std::string("duplicate"));
    EXPECT_EQ(change("D2", "open"), 0) << msg;
    EXPECT_EQ(verify(d1, alice).type, std::string("original"));

    addItem("F1", "feature", "open", dsr);
    addItem("F2", "feature", "open", dsr);
    EXPECT_EQ(change("F2", "returned", "r", "F1", true), 0) << msg;
    EXPECT_EQ(change("F2", "open", "r", nullptr, true), 0) << msg;
    EXPECT_STREQ(item("F2").answer, "duplicate");
    EXPECT_STREQ(item("F2").duplicate, "");
    notices();
}

// The move into verify readies a record for the originator and for every
// duplicate's originator and mails them; the owner marks without access,
// others need it; the last mark, a reject included, closes the item in the
// same commit.
TEST_F(StateTx, VerifyMarksAndTheAutomaticClose) {
    int d1 = addItem("D1", "defect", "working", dsr);
    addItem("D2", "defect", "returned", dsr, 0, carl, "D1");
    addItem("D3", "defect", "returned", dsr, 0, dave, "D1");
    char kind[KIND_WORD_SIZE] = "";
    auto mark = [&](const char *verifier, const char *word) {
        return run([&](char *m) { return txVerifyChangeState("D1", verifier, word, kind, m); });
    };
    EXPECT_EQ(mark("carl", "accept"), 487) << "no record yet";
    EXPECT_STREQ(kind, "defect");
    EXPECT_EQ(change("D1", "verify"), 0) << msg;
    EXPECT_EQ(state("D1"), "verify");
    EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(d1) + " AND STATE='ready'"), 3);
    EXPECT_EQ(verify(d1, alice).type, std::string("original"));
    EXPECT_EQ(verify(d1, dave).type, std::string("duplicate"));
    bool readied = false;
    for (const Notice &n : notices()) {
        if (n.text == text(488, "defect", "d", "D1", "the D1")) {
            readied = true;
            std::vector<int> users = n.users;
            std::sort(users.begin(), users.end());
            EXPECT_EQ(users, (std::vector<int>{alice, carl, dave}));
        }
    }
    EXPECT_TRUE(readied);

    actAs("carl");
    EXPECT_EQ(mark("carl", "accept"), 0) << msg;
    EXPECT_EQ(mark("carl", "accept"), 490) << "marked already";
    EXPECT_EQ(mark("dave", "reject"), 1179);
    EXPECT_EQ(msg, text(1178, "VerifyReject") + text(1179, "defect", "D1", "defect"));
    EXPECT_EQ(mark("dave", "maybe"), 214);
    actAs("fam");
    EXPECT_EQ(mark("dave", "reject"), 0) << msg;
    EXPECT_EQ(state("D1"), "verify");
    // Handing on: a marked record cannot go, and nobody gets a second one.
    EXPECT_EQ(run([&](char *m) { return txVerifyAssign("D1", "dave", "bob", kind, m); }), 492);
    EXPECT_EQ(run([&](char *m) { return txVerifyAssign("D1", "alice", "carl", kind, m); }), 493);
    EXPECT_EQ(run([&](char *m) { return txVerifyAssign("D1", "alice", "bob", kind, m); }), 0) << msg;
    actAs("bob");
    EXPECT_EQ(mark("bob", "abstain"), 0) << msg;
    DefectRecord d = item("D1");
    EXPECT_STREQ(d.state, "closed");
    EXPECT_STRNE(d.endDate, "");
    EXPECT_EQ(rows("HISTORY WHERE ACTION='close' AND DEFECTID=" + std::to_string(d1)), 1);
    notices();
}

// A notReady record cannot be marked.
TEST_F(StateTx, ANotReadyRecordCannotBeMarked) {
    int d1 = addItem("D1", "defect", "working", dsr);
    sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" + std::to_string(d1) +
        ", 1000, 'original', 'notReady', '1', '1')");
    char kind[KIND_WORD_SIZE] = "";
    EXPECT_EQ(run([&](char *m) { return txVerifyChangeState("D1", "alice", "accept", kind, m); }), 490);
    EXPECT_EQ(msg, text(490, "defect", "D1"));
}

// A track completing in the item's own release moves it to verify even with
// another track active; it closes once the last track is complete and the
// verifications have ended.
TEST_F(StateTx, TrackCompletionMovesTheItemInItsOwnReleaseFirst) {
    int r1 = makeRelease("r1", "track"), r2 = makeRelease("r2", "track");
    int d1 = addItem("D1", "defect", "working", dsr, r1);
    auto addTrack = [&](int id, int rel) {
        TrackRecord t{};
        t.id = id;
        t.releaseId = rel;
        t.defectId = d1;
        t.userId = bob;
        snprintf(t.state, sizeof t.state, "fix");
        ASSERT_EQ(dbgTrackAdd(&t), 0);
        EXPECT_EQ(dbCommit(), 0);
    };
    addTrack(9001, r2);
    addTrack(9002, r1);
    EXPECT_EQ(change("D1", "verify"), 497) << "tracks are active";
    EXPECT_EQ(msg, text(497, "defect", "D1", "defect"));
    auto complete = [&](int id) {
        sql("UPDATE TRACKS SET STATE='complete' WHERE ID=" + std::to_string(id));
        TrackRecord t{};
        dbgTrackGetById(&t, id);
        DefectRecord d = item("D1");
        EXPECT_EQ(defectAutoVerify(&d, &t), 0);
        EXPECT_EQ(dbCommit(), 0);
    };
    complete(9001);
    EXPECT_EQ(state("D1"), "working");
    complete(9002);
    EXPECT_EQ(state("D1"), "verify");
    sql("UPDATE VERIFY SET STATE='accept'");
    DefectRecord d = item("D1");
    defectAutoClose(&d);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(state("D1"), "closed");
    notices();
}

// An item in verify that waits only on a track of another release, every
// record marked, closes when that track is canceled, whether or not its
// component still verifies that kind: once the switch went off (allowed
// with no record ready) nothing else would take it out of verify.
TEST_F(StateTx, CancelingTheLastActiveTrackOfAnItemInVerifyClosesIt) {
    int r1 = makeRelease("r1", "track"), r2 = makeRelease("r2", "track");
    int n = 0;
    for (bool feature : {false, true}) {
        for (bool switchOn : {true, false}) {
            std::string name = std::string(feature ? "F" : "D") + std::to_string(n);
            SCOPED_TRACE(name + (switchOn ? " verify on" : " verify off"));
            int id = addItem(name.c_str(), feature ? "feature" : "defect", "verify", dsr, r1);
            int active = 9100 + 2 * n, done = active + 1;
            n++;
            for (int t : {active, done}) {
                TrackRecord tr{};
                tr.id = t;
                tr.releaseId = t == active ? r2 : r1;
                tr.defectId = id;
                tr.userId = bob;
                snprintf(tr.state, sizeof tr.state, "%s", t == active ? "fix" : "complete");
                ASSERT_EQ(dbgTrackAdd(&tr), 0);
                EXPECT_EQ(dbCommit(), 0);
            }
            sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" +
                std::to_string(id) + ", " + std::to_string(alice) + ", 'original', 'accept', '1', '1')");
            // Nothing is ready, so the component may stop verifying.
            auto process = [&](const char *word) {
                return run([&](char *m) { return txCompModify("dsr", nullptr, nullptr, nullptr, word, m); });
            };
            if (!switchOn) ASSERT_EQ(process("none"), 0) << msg;
            char kind[KIND_WORD_SIZE] = "";
            EXPECT_EQ(run([&](char *m) { return txTrackChangeState("r2", name.c_str(), "canceled", kind, m); }), 0)
                << msg;
            EXPECT_EQ(state(name.c_str()), "closed");
            if (!switchOn) ASSERT_EQ(process("full"), 0) << msg;
        }
    }
    notices();
}

// The sizing transactions: their state gates, the key, the DSR gate, the
// text stored as given, the owner's ping after the last mark.
TEST_F(StateTx, SizingRecords) {
    int rel = makeRelease("r1", "none");
    int id = addItem("D1", "defect", "design", dsr);
    addItem("P1", "defect", "size", plain);
    auto create = [&](const char *name) {
        return run([&](char *m) { return txSizeCreate(name, "plain", "r1", m); });
    };
    EXPECT_EQ(create("D1"), 240);
    EXPECT_EQ(create("P1"), 1509);
    EXPECT_EQ(msg, text(1509, "defect", "P1", "none", "defect"));
    sql("UPDATE DEFECTS SET STATE='size' WHERE ID=" + std::to_string(id));
    EXPECT_EQ(create("D1"), 0) << msg;
    EXPECT_EQ(create("D1"), 237) << "a second record of the same key";
    SizeRecord s{};
    ASSERT_EQ(dbgSizeGet(&s, id, compId("plain"), rel), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_EQ(s.userId, bob) << "the component's owner";
    EXPECT_STREQ(s.state, "ready");
    notices();

    auto accept = [&](const char *sizing) {
        return run([&](char *m) { return txSizeAccept("D1", "plain", "r1", sizing, m); });
    };
    actAs("carl");
    EXPECT_EQ(accept("x"), 246);
    EXPECT_EQ(msg, text(235, "SizeAccept") + text(246, "D1", "plain", "r1"));
    actAs("bob");
    EXPECT_EQ(accept(nullptr), 248);
    EXPECT_EQ(accept(std::string(128, 'x').c_str()), 1154);
    // Controls but tab and newline are refused (the terminal of whoever
    // views the record would act on them).
    for (const char *hostile : {"a\rb", "a\x1b[2Jb", "a\xc2\x85" "b", "a\xe2\x80\xa8" "b", "a\xff"})
        EXPECT_EQ(accept(hostile), 1850) << hostile;
    long locks = dbWriteLockCount();
    EXPECT_EQ(accept("it's a|b\nc"), 0) << msg;
    EXPECT_EQ(dbWriteLockCount() - locks, 1) << "the notices after the commit read without the lock";
    ASSERT_EQ(dbgSizeGet(&s, id, compId("plain"), rel), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_STREQ(s.sizing, "it's a!b c") << "quotes are not doubled";
    EXPECT_STREQ(s.state, "accept");
    bool pinged = false;
    for (const Notice &n : notices()) pinged = pinged || (n.text == text(319, "D1") && n.users == std::vector<int>{bob});
    EXPECT_TRUE(pinged);
    EXPECT_EQ(accept(nullptr), 0) << "the stored text is kept";
    ASSERT_EQ(dbgSizeGet(&s, id, compId("plain"), rel), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_STREQ(s.sizing, "it's a!b c");

    // Assigning to the current owner does nothing at all.
    size_t audits = auditLines().size();
    EXPECT_EQ(run([&](char *m) { return txSizeAssign("D1", "plain", "r1", "bob", m); }), 0) << msg;
    EXPECT_EQ(auditLines().size(), audits);
    EXPECT_EQ(run([&](char *m) { return txSizeAssign("D1", "plain", "r1", "carl", m); }), 0) << msg;
    actAs("carl");
    EXPECT_EQ(run([&](char *m) { return txSizeReject("D1", "plain", "r1", m); }), 0) << msg;
    ASSERT_EQ(dbgSizeGet(&s, id, compId("plain"), rel), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_STREQ(s.sizing, "");
    // Entering size again resets the record to ready, mailing its owner.
    actAs("fam");
    sql("UPDATE DEFECTS SET STATE='design' WHERE ID=" + std::to_string(id));
    sql("INSERT INTO NOTES (DEFECTID, USERID, ACTION, ADDDATE, REMARKS) VALUES (" + std::to_string(id) +
        ", 1, 'design', '1', 'text')");
    notices();
    EXPECT_EQ(change("D1", "size"), 0) << msg;
    ASSERT_EQ(dbgSizeGet(&s, id, compId("plain"), rel), 0);
    EXPECT_EQ(dbCommit(), 0);
    EXPECT_STREQ(s.state, "ready");
    bool reset = false;
    for (const Notice &n : notices()) reset = reset || (n.text == text(318, "D1", "plain", "r1") && n.users == std::vector<int>{carl});
    EXPECT_TRUE(reset);
    sql("UPDATE DEFECTS SET STATE='review' WHERE ID=" + std::to_string(id));
    EXPECT_EQ(run([&](char *m) { return txSizeDelete("D1", "plain", "r1", m); }), 239);
}

// Cancel deletes the item's verification records and asks the originators
// of its duplicates to cancel theirs, in a second notification.
TEST_F(StateTx, CancelTellsTheOriginatorsOfTheDuplicates) {
    int d1 = addItem("D1", "defect", "open", dsr);
    addItem("D2", "defect", "returned", dsr, 0, carl, "D1");
    addItem("D3", "defect", "returned", dsr, 0, dave, "D1");
    addItem("D4", "defect", "returned", dsr, 0, bob, "D1");
    sql("INSERT INTO VERIFY (DEFECTID, USERID, TYPE, STATE, ADDDATE, LASTUPDATE) VALUES (" + std::to_string(d1) +
        ", 1002, 'duplicate', 'notReady', '1', '1')");
    notices();
    actAs("alice");
    EXPECT_EQ(change("D1", "canceled", "no longer"), 0) << msg;
    EXPECT_EQ(rows("VERIFY WHERE DEFECTID=" + std::to_string(d1)), 0);
    std::vector<Notice> n = notices();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].text, text(328, "D1", "alice", "3", "d", "", "", "the D1", "no longer"));
    EXPECT_EQ(n[1].text, text(458, "D1", "alice", "3", "d", "", "", "the D1", "no longer"));
    std::vector<int> users = n[1].users;
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<int>{bob, carl, dave}));
    EXPECT_EQ(auditLines().back(), "DefectCancel,SUCCESS,D1");
}

// A feature's verify request writes its status and audit lines as
// DefectVerify and runs the exits of FeatureVerify; the kind out-value of a
// refused mark already holds "feature".
TEST_F(StateTx, AFeatureVerifiesUnderTheDefectsAuditName) {
    addItem("F1", "feature", "working", dsr);
    recordExit("FeatureVerify", 1);
    EXPECT_EQ(change("F1", "verify", "ok", nullptr, true), 0) << msg;
    EXPECT_TRUE(exitRan("FeatureVerify", 1));
    EXPECT_EQ(auditLines().back(), "DefectVerify,SUCCESS,F1");
    EXPECT_EQ(state("F1"), "verify");
    char kind[KIND_WORD_SIZE] = "";
    EXPECT_EQ(run([&](char *m) { return txVerifyChangeState("F1", "carl", "accept", kind, m); }), 487);
    EXPECT_STREQ(kind, "feature");
    notices();
}

}  // namespace

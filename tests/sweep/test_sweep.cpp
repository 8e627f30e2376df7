// The fault sweep of the file, level and release commands: each
// transaction run against a tavod whose every write, sync, rename, link,
// unlink, open for writing, truncate, close and mkdir goes through the fault
// injector (faultinject.h), with the harness of sweep.h.  A scenario sets up
// the state, counts the points of its command, and then for each point N
// and each action (the call fails with ENOSPC, a sync fails with EIO, the
// process is killed before the call, killed after it) runs the command once
// with that fault armed; then one harmless command (which settles what a
// killed worker left), the family checker (familycheck.h), the same command
// again (or, where the first run went through, the state must show it done)
// and the checker once more.  Every fault found names the scenario, N, the
// kinds counted, the action and the injector's log line of point N.
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sweep.h"

namespace fs = std::filesystem;

namespace {

TEST_F(Sweep, CreateText) {
    sweep({"create text",
           [&](int i) {
               write(name("t", i), "text of " + name("t", i) + "\n");
               return std::string();
           },
           [&](int i) { return "File -create " + name("t", i) + " -release r1 -component root"; },
           [&](int i) {
               return same("the rows of the file", fileRows(name("t", i)), "1") +
                      same("its text", extracted(name("t", i)), "text of " + name("t", i) + "\n");
           }});
}

TEST_F(Sweep, CreateBinary) {
    sweep({"create binary",
           [&](int i) {
               write(name("b", i, ".bin"), bytes(i, 0));
               return std::string();
           },
           [&](int i) { return "File -create " + name("b", i, ".bin") + " -release r1 -component root -binary"; },
           [&](int i) {
               return same("the rows of the file", fileRows(name("b", i, ".bin")), "1") +
                      same("its bytes", extracted(name("b", i, ".bin")), bytes(i, 0));
           }});
}

TEST_F(Sweep, CheckOut) { sweep(checkOut()); }

TEST_F(Sweep, CheckIn) { sweep(checkIn()); }

TEST_F(Sweep, CheckInBinary) {
    sweep({"check-in binary",
           [&](int i) {
               std::string n = name("j", i, ".bin");
               write(n, bytes(i, 0));
               std::string why = steps({"File -create " + n + " -release r1 -component root -binary",
                                        "File -checkout " + n + " -release r1"});
               write(n, bytes(i, 1));
               return why;
           },
           [&](int i) { return "File -checkin " + name("j", i, ".bin") + " -release r1 -remarks sweep"; },
           [&](int i) {
               std::string n = name("j", i, ".bin");
               return same("the check-outs of the file", outRows(n), "0") +
                      same("its bytes", extracted(n), bytes(i, 1));
           },
           30});
}

TEST_F(Sweep, Lock) {
    sweep({"lock",
           [&](int i) {
               write(name("l", i), "one\n");
               return steps({"File -create " + name("l", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -lock " + name("l", i) + " -release r1"; },
           [&](int i) { return same("the check-outs of the file", outRows(name("l", i)), "1"); }});
}

TEST_F(Sweep, Unlock) { sweep(unlock()); }

TEST_F(Sweep, UndoCheckIn) { sweep(undoCheckIn()); }

// A check-in killed at any point, whose record is then found spoiled (so
// that the settling moves it aside with its keep for the family
// administrator), leaves no SCCS file of the archive with a second link:
// the family checker finds none after the next command, and the same file
// can be checked out again.  The points of the keep and the record are all
// run, the rest sampled.
TEST_F(Sweep, AKilledCheckInWhoseRecordIsSpoiledLeavesNoSecondLink) {
    // The runs that left a keep still linking the archive's SCCS files
    // with its record: the runs that show the fault when there is one.
    int linkedKeeps = 0;
    auto keepLinks = [&] {
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(family.home + "/vc/.intent", ec)) {
            std::string n = e.path().filename();
            if ((n.rfind("s.", 0) == 0 || n.rfind("p.", 0) == 0) && e.is_regular_file(ec) && e.hard_link_count(ec) > 1)
                return true;
        }
        return false;
    };
    auto spoilRecords = [&] {
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(family.home + "/vc/.intent", ec)) {
            std::string n = e.path().filename();
            if (n.find_first_not_of("0123456789") != std::string::npos) continue;
            int fd = open(e.path().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 && ::write(fd, "junk\n", 5) != 5) ADD_FAILURE() << "could not spoil " << n;
            if (fd >= 0) close(fd);
        }
    };
    harness::Scenario s{"check-in killed, its record spoiled",
                        [&](int i) {
                            std::string n = name("q", i);
                            write(n, "one\n");
                            std::string why = steps({"File -create " + n + " -release r1 -component root",
                                                     "File -checkout " + n + " -release r1"});
                            write(n, "one\ntwo of " + n + "\n");
                            return why;
                        },
                        [&](int i) { return "File -checkin " + name("q", i) + " -release r1 -remarks sweep"; },
                        [&](int) { return std::string(); },
                        10};
    s.cover = "/.intent/";
    s.after = [&](int, const FaultPlan &plan, const Shell &, const harness::Add &add) {
        if (tavodWaitReady(family, 1, 20000) != 0) {
            add("the slot was not ready again after the run");
            restartUnderInjector();
        }
        faultQuiet(control, 150, 10000);
        faultDisarm(control);
        if (plan.action != FA_KILL_BEFORE && plan.action != FA_KILL_AFTER) return;
        if (keepLinks()) linkedKeeps++;
        spoilRecords();
        Shell view = bounded("File -view base.c -release r1");
        if (view.status != 0) add("the harmless view after it failed: " + harness::flat(view.err));
        if (tavodWaitReady(family, 1, 20000) != 0) add("the slot was not ready again after the harmless view");
        FamilyCheckOptions o;
        o.extractBinaries = false;
        for (const std::string &line : hostile::lines(familyCheck(family, o)))
            if (line.find("second link") != std::string::npos) add(line);
    };
    sweep(s);
    EXPECT_GT(linkedKeeps, 0) << "no run was killed while its keep linked the archive";
}

// The binary file's transactions: the check-out, lock and unlock of a
// binary directory's s.binary and p.binary, the undo of a binary check-in
// (the store's removal of the undone version's files) and of a binary
// create.
TEST_F(Sweep, BinaryCheckOutLockAndUnlock) {
    const struct {
        const char *what, *stem;
        std::vector<std::string> before;  // %s: the file's name
        const char *command;
        const char *outs;  // its check-outs afterwards
    } cases[] = {
        {"binary check-out", "bo", {}, "File -checkout %s -release r1", "1"},
        {"binary lock", "bl", {}, "File -lock %s -release r1", "1"},
        {"binary unlock", "bu", {"File -checkout %s -release r1"}, "File -unlock %s -release r1", "0"},
    };
    auto fill = [](std::string line, const std::string &n) {
        for (size_t at; (at = line.find("%s")) != std::string::npos;) line.replace(at, 2, n);
        return line;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sweep({c.what,
               [&](int i) {
                   std::string n = name(c.stem, i, ".bin");
                   write(n, bytes(i, 0));
                   std::vector<std::string> lines = {"File -create " + n + " -release r1 -component root -binary"};
                   for (const std::string &b : c.before) lines.push_back(fill(b, n));
                   return steps(lines);
               },
               [&](int i) { return fill(c.command, name(c.stem, i, ".bin")); },
               [&](int i) {
                   std::string n = name(c.stem, i, ".bin");
                   return same("the check-outs of the file", outRows(n), c.outs) +
                          same("its bytes", extracted(n), bytes(i, 0));
               },
               12});
        if (HasFatalFailure()) return;
    }
}

TEST_F(Sweep, UndoCheckInBinary) {
    sweep({"undo of a binary check-in",
           [&](int i) {
               std::string n = name("db", i, ".bin");
               write(n, bytes(i, 0));
               std::string why = steps({"File -create " + n + " -release r1 -component root -binary",
                                        "File -checkout " + n + " -release r1"});
               write(n, bytes(i, 1));
               return why + steps({"File -checkin " + n + " -release r1 -remarks two"});
           },
           [&](int i) { return "File -undo " + name("db", i, ".bin") + " -release r1"; },
           [&](int i) { return same("its bytes", extracted(name("db", i, ".bin")), bytes(i, 0)); },
           30});
}

TEST_F(Sweep, UndoCreateBinary) {
    sweep({"undo of a binary create",
           [&](int i) {
               std::string d = "f" + std::to_string(i);
               write(name("cb", i, ".bin"), bytes(i, 0));
               return steps({"Defect -open -component lib -remarks sweep -name " + d,
                             "Defect -accept " + d + " -answer prog", "Track -create -defect " + d + " -release rl",
                             "File -create " + name("cb", i, ".bin") + " -release rl -component lib -binary -defect " + d});
           },
           [&](int i) {
               return "File -undo " + name("cb", i, ".bin") + " -release rl -defect f" + std::to_string(i);
           },
           [&](int i) { return same("the rows of the file", fileRows(name("cb", i, ".bin"), "rl"), "0"); },
           30});
}

// A create is taken back only under tracking: the file is created in the
// level release under a defect's track.
TEST_F(Sweep, UndoCreate) {
    sweep({"undo of a create",
           [&](int i) {
               std::string d = "e" + std::to_string(i);
               write(name("c", i), "one\n");
               return steps({"Defect -open -component lib -remarks sweep -name " + d,
                             "Defect -accept " + d + " -answer prog", "Track -create -defect " + d + " -release rl",
                             "File -create " + name("c", i) + " -release rl -component lib -defect " + d});
           },
           [&](int i) { return "File -undo " + name("c", i) + " -release rl -defect e" + std::to_string(i); },
           [&](int i) { return same("the rows of the file", fileRows(name("c", i), "rl"), "0"); }});
}

TEST_F(Sweep, Delete) {
    sweep({"delete",
           [&](int i) {
               write(name("x", i), "one\n");
               return steps({"File -create " + name("x", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -delete " + name("x", i) + " -release r1"; },
           [&](int i) { return same("the live rows of the file", fileRows(name("x", i)), "0"); }});
}

TEST_F(Sweep, Rename) {
    sweep({"rename",
           [&](int i) {
               write(name("n", i), "one\n");
               return steps({"File -create " + name("n", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -rename " + name("n", i) + " -name " + name("m", i) + " -release r1"; },
           [&](int i) {
               return same("the rows of the new name", fileRows(name("m", i)), "1") +
                      same("the rows of the old name", fileRows(name("n", i)), "0") +
                      same("its text", extracted(name("m", i)), "one\n");
           }});
}

TEST_F(Sweep, Link) {
    sweep({"link",
           [&](int i) {
               write(name("k", i), "one\n");
               return steps({"File -create " + name("k", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -link " + name("k", i) + " -release r1 -to r2"; },
           [&](int i) {
               return same("the rows in r2", fileRows(name("k", i), "r2"), "1") +
                      same("its text in r2", extracted(name("k", i), "r2"), "one\n");
           }});
}

TEST_F(Sweep, Migrate) {
    std::string bin;
    for (const std::string &e : tavodEnvironment(family))
        if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
    sweep({"migrate",
           [&, bin](int i) {
               std::string n = name("g", i), s = "s." + n;
               write(n, "one\n");
               fs::remove(dir + "/" + s);
               return steps({bin + "/admin -i" + n + " -yfirst " + s, "rm -f " + n, bin + "/get -e " + s,
                             "sh -c 'echo two >>" + n + "'", bin + "/delta -ysecond " + s});
           },
           [&](int i) {
               return "Migrate -create " + name("g", i) + " -release r1 -component root -archive s." + name("g", i);
           },
           [&](int i) {
               return same("the rows of the file", fileRows(name("g", i)), "1") +
                      same("its text", extracted(name("g", i)), "one\ntwo\n");
           }});
}

TEST_F(Sweep, LevelCommit) {
    harness::Scenario s = {"level commit",
           [&](int i) { return levelToCommit(i); },
           [&](int i) { return "Level -commit L" + std::to_string(i) + " -release rl"; },
           [&](int i) {
               std::string l = "L" + std::to_string(i);
               std::string state = one("SELECT STATE FROM LEVELS WHERE NAME = '" + l + "';");
               std::string map = family.home + "/maps/rl/" + l;
               std::string faults = same("the level's state", state, "commit");
               if (!fs::exists(map)) faults += "the level has no map\n";
               // Every map of a committed level names each live file of the
               // release once; no map of a level that is not committed.
               for (const std::string &r : rows("SELECT NAME || '|' || STATE FROM LEVELS;")) {
                   std::string ln = r.substr(0, r.find('|')), st = r.substr(r.find('|') + 1);
                   bool committed = st == "commit" || st == "complete";
                   if (committed != fs::exists(family.home + "/maps/rl/" + ln))
                       faults += "level " + ln + " in " + st + " and its map differ\n";
               }
               return faults;
           },
           12};
    // Every point of the map's writing, after which the map is there whole
    // or not at all.
    s.cover = "/maps/rl/";
    s.snapshot = [&](int i) {
        std::ifstream in(family.home + "/maps/rl/L" + std::to_string(i));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    sweep(s);
}

// A spare logs in while the worker before it serves its client; a disk
// that is full for a moment then (its lock file cannot be made) fails that
// login.  Once the spare's turn comes it logs in again, and the slot serves
// every client after it: no client finds the slot stopped.
TEST_F(Sweep, ASpareWhoseLoginFailedLogsInAgainAtItsTurn) {
    const std::string view = "File -view base.c -release r1";
    long long lockAt = 0;
    FaultShot fired;
    for (int attempt = 0; attempt < 5 && !fired.fired; attempt++) {
        FaultPlan count;
        count.kinds = FK_OPEN;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        ASSERT_EQ(faultArm(control, count), 0);
        Shell r = bounded(view);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        FaultShot counted = faultRead(control);
        std::string log = faultLog(control, 1, counted.total);
        size_t at = log.find(".db-lock");
        ASSERT_NE(at, std::string::npos) << log;
        size_t line = log.rfind('\n', at);
        lockAt = atoll(log.c_str() + (line == std::string::npos ? 0 : line + 1));
        ASSERT_GT(lockAt, 0) << log;

        ASSERT_EQ(faultQuiet(control), 0);
        FaultPlan plan;
        plan.kinds = FK_OPEN;
        plan.nth = lockAt;
        plan.action = FA_FAIL;
        ASSERT_EQ(faultArm(control, plan), 0);
        r = bounded(view);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        fired = faultRead(control);
        faultDisarm(control);
        if (fired.fired && fired.what.find(".db-lock") == std::string::npos) fired = FaultShot();
    }
    ASSERT_TRUE(fired.fired) << "the spare's lock file was never the point " << lockAt;
    // The spares in line, the one that failed among them, each serve a
    // client.
    for (int i = 0; i < 3; i++) {
        Shell r = bounded(view);
        EXPECT_EQ(r.status, 0) << "client " << i << ": " << r.err;
        EXPECT_EQ(tavodWaitReady(family, 1, 20000), 0) << "client " << i;
    }
}

// The undo of a create removes the archive after the rows that name it; a
// removal that fails takes the whole undo back, so that no archive stays
// without its file, and the undo goes through when tried again.
TEST_F(Sweep, AnUndoneCreateWhoseArchiveCannotGoIsTakenBackWhole) {
    auto setup = [&](int i) {
        std::string d = "q" + std::to_string(i);
        write(name("w", i), "one\n");
        return steps({"Defect -open -component lib -remarks sweep -name " + d, "Defect -accept " + d + " -answer prog",
                      "Track -create -defect " + d + " -release rl",
                      "File -create " + name("w", i) + " -release rl -component lib -defect " + d});
    };
    auto undo = [&](int i) { return "File -undo " + name("w", i) + " -release rl -defect q" + std::to_string(i); };
    ASSERT_EQ(setup(0), "");
    FaultPlan plan;
    plan.kinds = FK_UNLINK;
    ASSERT_EQ(faultQuiet(control), 0);
    ASSERT_EQ(faultArm(control, plan), 0);
    Shell r = bounded(undo(0));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string log = faultLog(control, 1, faultRead(control).total);
    faultDisarm(control);
    size_t at = log.find("/vc/");
    while (at != std::string::npos && log.compare(log.find_last_of('/', log.find('\n', at)) + 1, 2, "s.") != 0)
        at = log.find("/vc/", at + 1);
    ASSERT_NE(at, std::string::npos) << log;
    size_t line = log.rfind('\n', at);
    plan.nth = atoll(log.c_str() + (line == std::string::npos ? 0 : line + 1));
    ASSERT_GT(plan.nth, 0) << log;

    ASSERT_EQ(setup(1), "");
    plan.action = FA_FAIL;
    plan.err = EIO;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultQuiet(control), 0);
    ASSERT_EQ(faultArm(control, plan), 0);
    r = bounded(undo(1));
    FaultShot shot = faultRead(control);
    faultDisarm(control);
    ASSERT_TRUE(shot.fired) << log;
    ASSERT_NE(shot.what.find("/s."), std::string::npos) << shot.what;
    EXPECT_NE(r.status, 0) << r.out;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    EXPECT_EQ(familyCheck(family), "");
    EXPECT_EQ(fileRows(name("w", 1), "rl"), "1");
    EXPECT_EQ(extracted(name("w", 1), "rl"), "one\n");
    r = bounded(undo(1));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileRows(name("w", 1), "rl"), "0");
    EXPECT_EQ(familyCheck(family), "");
}

// The archive that a migration brings in is written by a child of the
// worker beside its place; a child killed as it writes fails the migration,
// and what it was writing goes with the put back of the change.
TEST_F(Sweep, AMigrationWhoseWriterWasKilledLeavesNoOutputBehind) {
    std::string bin;
    for (const std::string &e : tavodEnvironment(family))
        if (e.rfind("TAVO_VCBIN=", 0) == 0) bin = e.substr(11);
    auto setup = [&](int i) {
        std::string n = name("h", i), a = "s." + n;
        write(n, "one\n");
        return steps({bin + "/admin -i" + n + " -yfirst " + a, "rm -f " + n, bin + "/get -e " + a,
                      "sh -c 'echo two >>" + n + "'", bin + "/delta -ysecond " + a});
    };
    auto migrate = [&](int i) {
        return "Migrate -create " + name("h", i) + " -release r1 -component root -archive s." + name("h", i);
    };
    // The point of the child's write: counted on one migration, killed on
    // the next (a later one when the points of the two differ).
    int i = 0;
    FaultShot shot;
    Shell r;
    for (int attempt = 0; attempt < 5 && !shot.fired; attempt++) {
        ASSERT_EQ(setup(i), "");
        FaultPlan plan;
        plan.kinds = FK_WRITE;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        ASSERT_EQ(faultArm(control, plan), 0);
        r = bounded(migrate(i++));
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log = faultLog(control, 1, faultRead(control).total);
        faultDisarm(control);
        size_t at = log.find("/.tavo");
        ASSERT_NE(at, std::string::npos) << log;
        size_t line = log.rfind('\n', at);
        plan.nth = atoll(log.c_str() + (line == std::string::npos ? 0 : line + 1));
        ASSERT_GT(plan.nth, 0) << log;

        ASSERT_EQ(setup(i), "");
        plan.action = FA_KILL_BEFORE;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        ASSERT_EQ(faultArm(control, plan), 0);
        r = bounded(migrate(i));
        shot = faultRead(control);
        faultDisarm(control);
        if (shot.fired && shot.what.find("/.tavo") == std::string::npos) {
            // Another point: let the run settle, and take the next pair.
            ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
            ASSERT_EQ(bounded(migrate(i)).status, 0);
            shot = FaultShot();
            i++;
        }
    }
    ASSERT_TRUE(shot.fired) << "the child's write was never the point";
    EXPECT_NE(r.status, 0) << r.out;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    Shell view = bounded("File -view base.c -release r1");
    EXPECT_EQ(view.status, 0) << view.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    EXPECT_EQ(familyCheck(family), "");
    r = bounded(migrate(i));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(extracted(name("h", i)), "one\ntwo\n");
    EXPECT_EQ(familyCheck(family), "");
}

// A change killed after its commit, just before its keep goes (the rename
// of the keep to its ".drop" name), stays: the next request settles it as
// committed.  A check-out's record names its new SID once get -e gave it,
// so its edit lock stays with its row; an unlock's and a check-in's commits
// stay the same way.
TEST_F(Sweep, AChangeKilledAfterItsCommitStays) {
    struct Case {
        const char *what;
        std::function<std::string(int)> setup;
        std::function<std::string(int)> command;
        std::function<std::string(int)> done;
    } cases[] = {
        {"check-out",
         [&](int i) {
             write(name("k", i), "one\n");
             return steps({"File -create " + name("k", i) + " -release r1 -component root"});
         },
         [&](int i) { return "File -checkout " + name("k", i) + " -release r1"; },
         [&](int i) { return same("its check-outs", outRows(name("k", i)), "1"); }},
        {"unlock",
         [&](int i) {
             write(name("k", i), "one\n");
             return steps({"File -create " + name("k", i) + " -release r1 -component root",
                           "File -checkout " + name("k", i) + " -release r1"});
         },
         [&](int i) { return "File -unlock " + name("k", i) + " -release r1"; },
         [&](int i) { return same("its check-outs", outRows(name("k", i)), "0"); }},
        {"check-in",
         [&](int i) {
             write(name("k", i), "one\n");
             std::string r = steps({"File -create " + name("k", i) + " -release r1 -component root",
                                    "File -checkout " + name("k", i) + " -release r1"});
             write(name("k", i), "two\n");
             return r;
         },
         [&](int i) { return "File -checkin " + name("k", i) + " -release r1 -remarks k"; },
         [&](int i) { return same("its text", extracted(name("k", i)), "two\n"); }},
    };
    int i = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The point of the keep's rename, counted on one run.
        ASSERT_EQ(c.setup(i), "");
        FaultPlan plan;
        plan.kinds = FK_RENAME;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        ASSERT_EQ(faultArm(control, plan), 0);
        Shell r = bounded(c.command(i++));
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string log = faultLog(control, 1, faultRead(control).total);
        faultDisarm(control);
        // The last such rename: the first comes before the change (a keep
        // an earlier change left is dropped before a new one is made).
        size_t at = log.rfind(".keep.drop");
        ASSERT_NE(at, std::string::npos) << log;
        size_t line = log.rfind('\n', at);
        plan.nth = atoll(log.c_str() + (line == std::string::npos ? 0 : line + 1));
        ASSERT_GT(plan.nth, 0) << log;
        // The same change killed there.
        ASSERT_EQ(c.setup(i), "");
        plan.action = FA_KILL_BEFORE;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        ASSERT_EQ(faultArm(control, plan), 0);
        bounded(c.command(i));
        FaultShot shot = faultRead(control);
        faultDisarm(control);
        ASSERT_TRUE(shot.fired) << log;
        ASSERT_NE(shot.what.find(".keep.drop"), std::string::npos) << shot.what;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        Shell view = bounded("File -view base.c -release r1");
        EXPECT_EQ(view.status, 0) << view.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        EXPECT_EQ(familyCheck(family), "");
        EXPECT_EQ(c.done(i), "");
        i++;
    }
}

}  // namespace

namespace {

// The archive that a check-in stored is on disk, its directory too, before
// the commit that names the new version: a crash after the commit never
// takes the version back.  A sync of it that fails refuses the check-in
// with the old version and the check-out left as they were.
TEST_F(Sweep, ACheckInsStoredArchiveIsOnDiskBeforeItsCommit) {
    for (int i : {200, 201}) {
        std::string n = name("d", i);
        write(n, "one\n");
        ASSERT_EQ(steps({"File -create " + n + " -release r1 -component root", "File -checkout " + n + " -release r1"}), "");
        write(n, "one\ntwo\n");
    }
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultQuiet(control), 0);
    FaultPlan plan;
    plan.kinds = FK_SYNC | FK_RENAME;
    ASSERT_EQ(faultArm(control, plan), 0);
    Shell r = bounded("File -checkin " + name("d", 200) + " -release r1 -remarks k");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::istringstream log(faultLog(control, 1, faultRead(control).total));
    faultDisarm(control);
    // From the command's rename of its new archive to the commit's sync.
    std::string archive, all;
    long long archiveSync = 0;
    bool stored = false, dirSynced = false, committed = false;
    for (std::string line; std::getline(log, line) && !committed;) {
        all += line + "\n";
        size_t x = line.find(" delta ");
        if (x != std::string::npos && line.find("/x.") != std::string::npos && line.find(" -> ") != std::string::npos) {
            archive = line.substr(line.find(" -> ") + 4);
            stored = true;
            continue;
        }
        if (!stored || line.find(" sync ") == std::string::npos) continue;
        std::string what = line.substr(line.find(" tavod ") + 7);
        what = what.substr(what.find(' ') + 1);
        if (what == archive) archiveSync = atoll(line.c_str());  // the last: the sync that waits
        if (what == archive.substr(0, archive.rfind('/'))) dirSynced = true;
        if (what.size() > 4 && what.substr(what.size() - 4) == "-wal") committed = true;
    }
    ASSERT_TRUE(stored) << all;
    EXPECT_TRUE(committed) << all;
    EXPECT_GT(archiveSync, 0) << "the stored archive is synced before the commit:\n" << all;
    EXPECT_TRUE(dirSynced) << "and so is its directory:\n" << all;
    if (archiveSync == 0) return;
    // The same point of the next check-in fails.
    std::string n = name("d", 201);
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ASSERT_EQ(faultQuiet(control), 0);
    ASSERT_EQ(faultArm(control, {FK_SYNC | FK_RENAME, archiveSync, FA_FAIL, EIO}), 0);
    r = bounded("File -checkin " + n + " -release r1 -remarks k");
    FaultShot shot = faultRead(control);
    faultDisarm(control);
    ASSERT_TRUE(shot.fired);
    EXPECT_NE(shot.what.find("/s."), std::string::npos) << shot.what;
    EXPECT_EQ(r.status, 1) << r.out;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    EXPECT_EQ(same("its text", extracted(n), "one\n") + same("its check-outs", outRows(n), "1"), "");
    EXPECT_EQ(familyCheck(family), "");
    EXPECT_EQ(bounded("File -checkin " + n + " -release r1 -remarks k").status, 0);
    EXPECT_EQ(extracted(n), "one\ntwo\n");
}

}  // namespace

namespace {

// Every file that a kept change leaves as its archive (the copy that took
// a kept SCCS file's place, what CSSC or the store wrote) and the names of
// its directory are on disk before the commit that names the change: a
// machine that stops right after the commit finds the archive whole, not
// a file the disk never got.  Each command's renames into the archive
// (by tavod or the CSSC command) are each followed by a sync of the file
// and of its directory before the database's log is synced.
TEST_F(Sweep, EveryKeptChangesArchiveIsOnDiskBeforeItsCommit) {
    const struct {
        const char *what;
        const char *stem;
        const char *suffix;
        std::vector<std::string> before;  // %s: the file's name
        std::string command;
    } cases[] = {
        {"check-out", "ko", ".c", {"File -create %s -release r1 -component root"}, "File -checkout %s -release r1"},
        {"lock", "kl", ".c", {"File -create %s -release r1 -component root"}, "File -lock %s -release r1"},
        {"unlock", "ku", ".c", {"File -create %s -release r1 -component root", "File -checkout %s -release r1"},
         "File -unlock %s -release r1"},
        {"text create", "kc", ".c", {}, "File -create %s -release r1 -component root"},
        {"binary create", "kb", ".bin", {}, "File -create %s -release r1 -component root -binary"},
        {"binary check-in", "kj", ".bin",
         {"File -create %s -release r1 -component root -binary", "File -checkout %s -release r1"},
         "File -checkin %s -release r1 -remarks k"},
        {"text check-in", "ki", ".c", {"File -create %s -release r1 -component root", "File -checkout %s -release r1"},
         "File -checkin %s -release r1 -remarks k"},
        {"undo of a check-in", "kd", ".c",
         {"File -create %s -release r1 -component root", "File -checkout %s -release r1",
          "File -checkin %s -release r1 -remarks k"},
         "File -undo %s -release r1"},
    };
    auto fill = [](std::string line, const std::string &n) {
        for (size_t at; (at = line.find("%s")) != std::string::npos;) line.replace(at, 2, n);
        return line;
    };
    int i = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string n = name(c.stem, i, c.suffix), again = name(c.stem, 1000 + i++, c.suffix);
        for (const std::string &each : {n, again}) {
            write(each, "one\n");
            std::vector<std::string> before;
            for (const std::string &b : c.before) before.push_back(fill(b, each));
            if (!before.empty()) ASSERT_EQ(steps(before), "");
            write(each, "one\ntwo\n");
        }
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        FaultPlan plan;
        plan.kinds = FK_SYNC | FK_RENAME | FK_UNLINK;
        ASSERT_EQ(faultArm(control, plan), 0);
        Shell r = bounded(fill(c.command, n));
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        std::istringstream log(faultLog(control, 1, faultRead(control).total));
        faultDisarm(control);
        // The files renamed into the archive, each with whether it and its
        // directory were synced since, up to the first sync of the log.
        std::map<std::string, std::pair<bool, bool>> stored;
        std::string all;
        long long lastSync = 0;  // the point of the last sync of a stored file
        bool committed = false;
        for (std::string line; std::getline(log, line);) {
            all += line + "\n";
            if (line.find(" unlink ") != std::string::npos) {
                stored.erase(line.substr(line.rfind(' ') + 1));  // gone before the commit
                continue;
            }
            if (size_t arrow = line.find(" -> "); arrow != std::string::npos) {
                std::string to = line.substr(arrow + 4);
                stored.erase(line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1));
                if (to.find("/vc/") != std::string::npos && to.find("/.intent") == std::string::npos)
                    stored[to] = {false, false};
                continue;
            }
            if (line.find(" sync ") == std::string::npos) continue;
            std::string what = line.substr(line.rfind(' ') + 1);
            if (what.size() > 4 && what.substr(what.size() - 4) == "-wal") {
                committed = committed || !stored.empty();
                if (committed) break;
                continue;
            }
            for (auto &[path, synced] : stored) {
                if (what == path) lastSync = atoll(line.c_str());
                if (what == path) synced.first = true;
                if (what == path.substr(0, path.rfind('/'))) synced.second = true;
            }
        }
        EXPECT_TRUE(committed) << all;
        EXPECT_FALSE(stored.empty()) << "the command stores its archive:\n" << all;
        for (const auto &[path, synced] : stored) {
            EXPECT_TRUE(synced.first) << path << " is on disk before the commit:\n" << all;
            EXPECT_TRUE(synced.second) << "its name is, before the commit:\n" << all;
        }
        EXPECT_EQ(familyCheck(family), "");
        if (lastSync == 0) continue;
        // That sync failing refuses the same command on the other file,
        // which leaves archive and database agreeing: the command then
        // goes through.
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        ASSERT_EQ(faultQuiet(control), 0);
        ASSERT_EQ(faultArm(control, {FK_SYNC | FK_RENAME | FK_UNLINK, lastSync, FA_FAIL, EIO}), 0);
        r = bounded(fill(c.command, again));
        FaultShot shot = faultRead(control);
        faultDisarm(control);
        ASSERT_TRUE(shot.fired);
        EXPECT_NE(shot.what.find("/vc/"), std::string::npos) << shot.what;
        EXPECT_NE(r.status, 0) << r.out;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
        EXPECT_EQ(familyCheck(family), "");
        EXPECT_EQ(bounded(fill(c.command, again)).status, 0);
    }
}

}  // namespace

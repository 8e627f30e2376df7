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
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

TEST_F(Sweep, CheckOut) {
    sweep({"check-out",
           [&](int i) {
               write(name("o", i), "one\n");
               return steps({"File -create " + name("o", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -checkout " + name("o", i) + " -release r1"; },
           [&](int i) { return same("the check-outs of the file", outRows(name("o", i)), "1"); }});
}

TEST_F(Sweep, CheckIn) {
    sweep({"check-in",
           [&](int i) {
               std::string n = name("i", i);
               write(n, "one\n");
               std::string why = steps({"File -create " + n + " -release r1 -component root",
                                        "File -checkout " + n + " -release r1"});
               write(n, "one\ntwo of " + n + "\n");
               return why;
           },
           [&](int i) { return "File -checkin " + name("i", i) + " -release r1 -remarks sweep"; },
           [&](int i) {
               std::string n = name("i", i);
               return same("the check-outs of the file", outRows(n), "0") +
                      same("its text", extracted(n), "one\ntwo of " + n + "\n");
           }});
}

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

TEST_F(Sweep, Unlock) {
    sweep({"unlock",
           [&](int i) {
               write(name("u", i), "one\n");
               return steps({"File -create " + name("u", i) + " -release r1 -component root",
                             "File -checkout " + name("u", i) + " -release r1"});
           },
           [&](int i) { return "File -unlock " + name("u", i) + " -release r1"; },
           [&](int i) { return same("the check-outs of the file", outRows(name("u", i)), "0"); }});
}

TEST_F(Sweep, UndoCheckIn) {
    sweep({"undo of a check-in",
           [&](int i) {
               std::string n = name("d", i);
               write(n, "one\n");
               std::string why = steps({"File -create " + n + " -release r1 -component root",
                                        "File -checkout " + n + " -release r1"});
               write(n, "one\ntwo\n");
               return why + steps({"File -checkin " + n + " -release r1 -remarks two"});
           },
           [&](int i) { return "File -undo " + name("d", i) + " -release r1"; },
           [&](int i) { return same("its text", extracted(name("d", i)), "one\n"); }});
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
           [&](int i) {
               std::string d = "d" + std::to_string(i), n = name("v", i);
               write(n, "int v" + std::to_string(i) + ";\n");
               return steps({"Defect -open -component lib -remarks sweep -name " + d,
                             "Defect -accept " + d + " -answer prog", "Track -create -defect " + d + " -release rl",
                             "File -create " + n + " -release rl -component lib -defect " + d,
                             "Track -integrate -defect " + d + " -release rl",
                             "Level -create L" + std::to_string(i) + " -release rl",
                             "Inclusion -create -level L" + std::to_string(i) + " -release rl -defect " + d});
           },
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

}  // namespace

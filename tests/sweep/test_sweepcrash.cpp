// The crash model of the fault sweep: the file transactions run on a family
// whose home is an ext4 file system on a loop device (and, apart, whose vc
// tree is one of its own), with a power cut just before each sampled call
// of the command (every point after a sync among them, and once after the
// command's end), and once a change failed at a sampled point has
// answered (what it put back must be on the disk): the disks copied
// without any sync as the cut leaves
// them, mounted as the next boot would (each journal replayed), the
// database looked at, tavod started on the copies, then the next request,
// the family checker, the command's result or the command again.  A change
// whose client had its answer before the cut must be there; a sync that a
// correct design needs and the code lacks shows as a finding.
#include <fstream>
#include <sstream>
#include <string>

#include "sweep.h"

namespace {

// A sweep family on disk images, swept by power cuts alone (the other
// actions are the file sweep's); each test names its disks.
class CrashSweep : public Sweep {
  protected:
    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        actionsByDefault = "78";
        crashBudget = 3;
    }
    // Sweeps s on disks: the home alone, or with apart below it on a disk
    // of its own.
    void sweepOn(const std::string &apart, const harness::Scenario &s) {
        onImages(apart);
        if (HasFatalFailure()) return;
        sweep(s);
    }

    // The transactions whose points a power cut may meet: the keep's
    // put-back and exchange (check-out, unlock), the stored archive of a
    // check-in and of a binary file, the undo's removal, a level's map.
    harness::Scenario checkOut() {
        return {"check-out",
                [&](int i) {
                    write(name("o", i), "one\n");
                    return steps({"File -create " + name("o", i) + " -release r1 -component root"});
                },
                [&](int i) { return "File -checkout " + name("o", i) + " -release r1"; },
                [&](int i) {
                    return same("the check-outs of the file", outRows(name("o", i)), "1") +
                           same("its text", extracted(name("o", i)), "one\n");
                }};
    }
    harness::Scenario unlock() {
        return {"unlock",
                [&](int i) {
                    write(name("u", i), "one\n");
                    return steps({"File -create " + name("u", i) + " -release r1 -component root",
                                  "File -checkout " + name("u", i) + " -release r1"});
                },
                [&](int i) { return "File -unlock " + name("u", i) + " -release r1"; },
                [&](int i) {
                    return same("the check-outs of the file", outRows(name("u", i)), "0") +
                           same("its text", extracted(name("u", i)), "one\n");
                }};
    }
    harness::Scenario checkIn() {
        return {"check-in",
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
                           same("its text", extracted(n), "one\ntwo of " + n + "\n") +
                           same("its first version", extracted(n, "r1", "1.1"), "one\n");
                }};
    }
    harness::Scenario checkOutBinary() {
        return {"binary check-out",
                [&](int i) {
                    std::string n = name("bo", i, ".bin");
                    write(n, bytes(i, 0));
                    return steps({"File -create " + n + " -release r1 -component root -binary"});
                },
                [&](int i) { return "File -checkout " + name("bo", i, ".bin") + " -release r1"; },
                [&](int i) {
                    std::string n = name("bo", i, ".bin");
                    return same("the check-outs of the file", outRows(n), "1") +
                           same("its bytes", extracted(n), bytes(i, 0));
                }};
    }
    harness::Scenario undoCheckIn() {
        return {"undo of a check-in",
                [&](int i) {
                    std::string n = name("d", i);
                    write(n, "one\n");
                    std::string why = steps({"File -create " + n + " -release r1 -component root",
                                             "File -checkout " + n + " -release r1"});
                    write(n, "one\ntwo\n");
                    return why + steps({"File -checkin " + n + " -release r1 -remarks two"});
                },
                [&](int i) { return "File -undo " + name("d", i) + " -release r1"; },
                [&](int i) { return same("its text", extracted(name("d", i)), "one\n"); }};
    }
    // A level commit, whose map must be there whole once the level is
    // committed: it names the level's file.
    harness::Scenario levelCommit() {
        return {"level commit",
                [&](int i) {
                    std::string d = "d" + std::to_string(i), n = name("v", i);
                    write(n, "int v" + std::to_string(i) + ";\n");
                    return steps({"Defect -open -component lib -remarks sweep -name " + d,
                                  "Defect -accept " + d + " -answer prog",
                                  "Track -create -defect " + d + " -release rl",
                                  "File -create " + n + " -release rl -component lib -defect " + d,
                                  "Track -integrate -defect " + d + " -release rl",
                                  "Level -create L" + std::to_string(i) + " -release rl",
                                  "Inclusion -create -level L" + std::to_string(i) + " -release rl -defect " + d});
                },
                [&](int i) { return "Level -commit L" + std::to_string(i) + " -release rl"; },
                [&](int i) {
                    std::string l = "L" + std::to_string(i);
                    std::string faults =
                        same("the level's state", one("SELECT STATE FROM LEVELS WHERE NAME = '" + l + "';"), "commit");
                    std::ifstream in(family.home + "/maps/rl/" + l);
                    std::stringstream map;
                    map << in.rdbuf();
                    if (map.str().find(name("v", i)) == std::string::npos)
                        faults += "the level's map does not name its file: \"" + harness::flat(map.str()) + "\"\n";
                    return faults;
                }};
    }
};

TEST_F(CrashSweep, CheckOut) { sweepOn("", checkOut()); }
TEST_F(CrashSweep, CheckOutWithTheVcTreeApart) { sweepOn("/vc", checkOut()); }
TEST_F(CrashSweep, CheckOutWithTheArchivesApartFromTheKeeps) { sweepOn("/vc/0", checkOut()); }
TEST_F(CrashSweep, Unlock) { sweepOn("", unlock()); }
TEST_F(CrashSweep, CheckIn) { sweepOn("", checkIn()); }
TEST_F(CrashSweep, CheckInWithTheVcTreeApart) { sweepOn("/vc", checkIn()); }
TEST_F(CrashSweep, CheckOutBinary) { sweepOn("", checkOutBinary()); }
TEST_F(CrashSweep, CheckOutBinaryWithTheArchivesApartFromTheKeeps) { sweepOn("/vc/0", checkOutBinary()); }
TEST_F(CrashSweep, UndoCheckIn) { sweepOn("", undoCheckIn()); }
TEST_F(CrashSweep, LevelCommit) { sweepOn("", levelCommit()); }

}  // namespace

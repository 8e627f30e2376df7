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

    // A level commit, whose map must be there whole once the level is
    // committed: it names the level's file.
    harness::Scenario levelCommit() {
        return {"level commit",
                [&](int i) { return levelToCommit(i); },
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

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
#include <string>

#include "sweep.h"

namespace {

// A sweep family on disk images, swept by power cuts alone (the other
// actions are the file sweep's).
class CrashSweep : public Sweep, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Sweep::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        onImages(GetParam());
        actionsByDefault = "78";
        crashBudget = 6;
    }
};

// The transactions whose points a power cut may meet: the keep's put-back
// and exchange (check-out, lock, unlock), the stored archive of a check-in
// and of a binary file, the undo's removal.
TEST_P(CrashSweep, CheckOut) {
    sweep({"check-out",
           [&](int i) {
               write(name("o", i), "one\n");
               return steps({"File -create " + name("o", i) + " -release r1 -component root"});
           },
           [&](int i) { return "File -checkout " + name("o", i) + " -release r1"; },
           [&](int i) {
               return same("the check-outs of the file", outRows(name("o", i)), "1") +
                      same("its text", extracted(name("o", i)), "one\n");
           }});
}

TEST_P(CrashSweep, Unlock) {
    sweep({"unlock",
           [&](int i) {
               write(name("u", i), "one\n");
               return steps({"File -create " + name("u", i) + " -release r1 -component root",
                             "File -checkout " + name("u", i) + " -release r1"});
           },
           [&](int i) { return "File -unlock " + name("u", i) + " -release r1"; },
           [&](int i) {
               return same("the check-outs of the file", outRows(name("u", i)), "0") +
                      same("its text", extracted(name("u", i)), "one\n");
           }});
}

TEST_P(CrashSweep, CheckIn) {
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
                      same("its text", extracted(n), "one\ntwo of " + n + "\n") +
                      same("its first version", extracted(n, "r1", "1.1"), "one\n");
           }});
}

TEST_P(CrashSweep, CheckOutBinary) {
    sweep({"binary check-out",
           [&](int i) {
               std::string n = name("bo", i, ".bin");
               write(n, bytes(i, 0));
               return steps({"File -create " + n + " -release r1 -component root -binary"});
           },
           [&](int i) { return "File -checkout " + name("bo", i, ".bin") + " -release r1"; },
           [&](int i) {
               std::string n = name("bo", i, ".bin");
               return same("the check-outs of the file", outRows(n), "1") + same("its bytes", extracted(n), bytes(i, 0));
           }});
}

TEST_P(CrashSweep, UndoCheckIn) {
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

INSTANTIATE_TEST_SUITE_P(Disks, CrashSweep, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "VcApart" : "HomeOnly"; });

}  // namespace

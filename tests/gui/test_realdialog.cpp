// test_realdialog.cpp - a field dialog against a running tavod: its OK runs
// the real "Release -create", and with auto-refresh on the real "Report
// -raw" fills the Releases window again with the new release, in a client
// process of its own (realdialog.cpp).
#include <unistd.h>

#include "needs.h"
#include "realkit.h"

namespace {

class GuiRealDialog : public RealClientFixture {};

TEST_F(GuiRealDialog, ACreateDialogMakesAReleaseThatTheListShows) {
    Shell r = sh("Release -create r1 -component root -process track -description 'the first'");
    ASSERT_EQ(r.status, 0) << r.err;
    startClientEnv("tavoguidialog");
    std::string shots = std::string(SHOT_DIR) + "/dialog-release-real.png " + SHOT_DIR + "/list-releases-created.png";
    Shell p = runProbe(DIALOG_PROBE_BIN + std::string(" \"name like 'r%'\" r2 ") + shots);
    stopClientEnv();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("success 1\n"), std::string::npos) << p.out;
    // The probe prints every box it met; no box belongs on this way.
    EXPECT_EQ(p.out.find("box "), std::string::npos) << "no message box on the way\n" << p.out;
    EXPECT_NE(p.out.find("shown 0\n"), std::string::npos) << "OK closed the dialog\n" << p.out;
    EXPECT_NE(p.out.find("line r1 "), std::string::npos) << p.out;
    size_t at = p.out.find("line r2 ");
    ASSERT_NE(at, std::string::npos) << "the refreshed list shows the new release\n" << p.out;
    std::string line = p.out.substr(at, p.out.find('\n', at) - at);
    EXPECT_NE(line.find("made by the dialog's OK"), std::string::npos) << line;
    Shell v = sh("Release -view r2");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.out.find("made by the dialog's OK"), std::string::npos) << v.out;
}

}  // namespace

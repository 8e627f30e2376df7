// test_realdefect.cpp - Open Defect against a running tavod: the dialog's
// OK runs the real "Defect -open" with the remarks on standard input, and
// with auto-refresh on the real "Report -raw" lists the new defect in the
// Defects window, in a client process of its own (realopendefect.cpp).
#include <unistd.h>

#include "needs.h"
#include "realkit.h"

namespace {

class GuiRealDefect : public RealClientFixture {};

TEST_F(GuiRealDefect, OpenDefectAddsADefectThatTheRefreshedListShows) {
    startClientEnv("tavoguidefect");
    std::string shots = std::string(SHOT_DIR) + "/dialog-open-defect-real.png " + SHOT_DIR + "/list-defects-opened.png";
    Shell p = runProbe(DEFECT_PROBE_BIN + std::string(" \"1=1\" 'it \"breaks\" for $HOME' ") + shots);
    stopClientEnv();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("success 1\n"), std::string::npos) << p.out;
    // The probe prints every box it met; no box belongs on this way.
    EXPECT_EQ(p.out.find("box "), std::string::npos) << "no message box on the way\n" << p.out;
    EXPECT_NE(p.out.find("shown 0\n"), std::string::npos) << "OK closed the dialog\n" << p.out;
    size_t at = p.out.find("line ");
    ASSERT_NE(at, std::string::npos) << "the refreshed list shows the new defect\n" << p.out;
    std::string line = p.out.substr(at, p.out.find('\n', at) - at);
    EXPECT_NE(line.find("root"), std::string::npos) << line;
    EXPECT_NE(line.find("it \"breaks\" for $HOME"), std::string::npos) << "the abstract arrives exactly\n" << line;
}

}  // namespace

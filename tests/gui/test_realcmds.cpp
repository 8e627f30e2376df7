// test_realcmds.cpp - the client against a running tavod: the real
// programs answer the client's start-up ("Report -help", "Defect -raw
// -configInfo" and its kin), the real "Report -raw" fills the Releases
// window and a double-click shows the real "Release -view" in the
// Information window, run by a client process of its own (realprobe.cpp).
#include <unistd.h>

#include "needs.h"
#include "realkit.h"

namespace {

class GuiReal : public RealClientFixture {};

TEST_F(GuiReal, TheRealReportFillsTheReleasesWindow) {
    Shell r = sh("Release -create r1 -component root -process track -description 'the first'");
    ASSERT_EQ(r.status, 0) << r.err;
    // A private Xvfb for the client process.
    startClientEnv("tavoguireal");
    std::string png = std::string(SHOT_DIR) + "/list-releases-real.png";
    Shell p = runProbe(PROBE_BIN + std::string(" 14 \"name = 'r1'\" ") + png);
    stopClientEnv();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("flags 0 0 0\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("defect fields 0\n"), std::string::npos) << p.out;
    size_t at = p.out.find("line r1 ");
    ASSERT_NE(at, std::string::npos) << p.out << p.err;
    std::string line = p.out.substr(at, p.out.find('\n', at) - at);
    EXPECT_NE(line.find(" root "), std::string::npos) << line;
    EXPECT_NE(line.find("the first"), std::string::npos) << line;
    EXPECT_EQ(p.out.find("line ", at + 1), std::string::npos) << "one release matches";
    // The double-click ran the real "Release -view r1".
    size_t info = p.out.find("info ");
    ASSERT_NE(info, std::string::npos) << p.out << p.err;
    EXPECT_NE(p.out.find("r1", info), std::string::npos) << p.out.substr(info);
    EXPECT_NE(p.out.find("the first", info), std::string::npos) << p.out.substr(info);
}

}  // namespace

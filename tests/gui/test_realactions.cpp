// test_realactions.cpp - the user and host list actions against a running
// tavod: the Create User dialog makes a user with the real "User", the Add
// Host dialog gives it a host list entry with the real "Host", and Remove's
// question box takes the entry away again, in a client process of its own
// (realactions.cpp).
#include <unistd.h>

#include <fstream>

#include "needs.h"
#include "realkit.h"

namespace {

class GuiRealActions : public RealClientFixture {};

TEST_F(GuiRealActions, AUserAndItsHostEntryMadeAndRemovedThroughTheDialogs) {
    startClientEnv("tavoguiactions");
    std::string png = std::string(SHOT_DIR) + "/user-create-real.png";
    Shell p = runProbe(ACTIONS_PROBE_BIN + std::string(" jsmith annlogin localhost ") + png);
    stopClientEnv();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_EQ(p.out.find("box "), std::string::npos) << "no message box on the way\n" << p.out;
    EXPECT_NE(p.out.find("user success 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("host success 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("line annlogin localhost jsmith"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("selected 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("left 0\n"), std::string::npos) << "the removal ran without error\n" << p.out;
    Shell u = sh("User -long -view jsmith");
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_NE(u.out.find("John Smith"), std::string::npos) << u.out;
    EXPECT_NE(u.out.find("js@example.org"), std::string::npos) << u.out;
    Shell h = sh("Report -raw -view HostView -where \"login = 'annlogin'\"");
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out, "") << "the entry is gone";
}

// A box that the start-up shows (here: the working directory of the
// preferences is missing) is one that no probe expects: the probe fails on
// it, though it prints every box it meets on its way.
TEST_F(GuiRealActions, AStartUpBoxFailsTheProbe) {
    startClientEnv("tavoguiactions");
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home
                                     << "/missing\n*logFileName:\t" << home << "/tavo.log\n";
    Shell p = runProbe(ACTIONS_PROBE_BIN + std::string(" jboxed annlogin localhost /dev/null"), false);
    stopClientEnv();
    EXPECT_EQ(p.status, 9) << p.out << p.err;
    EXPECT_NE(p.out.find("unexpected box 2059-007"), std::string::npos) << p.out;
}

}  // namespace

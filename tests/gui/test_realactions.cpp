// test_realactions.cpp - the user and host list actions against a running
// tavod: the Create User dialog makes a user with the real "User", the Add
// Host dialog gives it a host list entry with the real "Host", and Remove's
// question box takes the entry away again, in a client process of its own
// (realactions.cpp).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "needs.h"
#include "shellfixture.h"

namespace {

class GuiRealActions : public ShellFixture {};

TEST_F(GuiRealActions, AUserAndItsHostEntryMadeAndRemovedThroughTheDialogs) {
    std::string display = ":" + std::to_string(400 + getpid() % 20000);
    pid_t x = fork();
    if (x == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    std::string home = "/tmp/tavoguiactions." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home << "\n";
    std::filesystem::create_directories(SHOT_DIR);
    std::string png = std::string(SHOT_DIR) + "/user-create-real.png";
    Shell p;
    for (int attempt = 0; attempt < 50; attempt++) {
        usleep(100000);
        p = sh(std::string("HOME=") + home + " DISPLAY=" + display + " " + ACTIONS_PROBE_BIN +
               " jsmith annlogin localhost " + png);
        if (p.status != 3) break;  // 3: no display yet
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    std::filesystem::remove_all(home);
    ASSERT_EQ(p.status, 0) << p.out << p.err;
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

}  // namespace

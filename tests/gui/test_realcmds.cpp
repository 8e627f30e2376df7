// test_realcmds.cpp - the client against a running tavod: the real
// programs answer the client's start-up ("Report -help", "Defect -raw
// -configInfo" and its kin), the real "Report -raw" fills the Releases
// window and a double-click shows the real "Release -view" in the
// Information window, run by a client process of its own (realprobe.cpp).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "needs.h"
#include "shellfixture.h"

namespace {

class GuiReal : public ShellFixture {};

TEST_F(GuiReal, TheRealReportFillsTheReleasesWindow) {
    Shell r = sh("Release -create r1 -component root -process track -description 'the first'");
    ASSERT_EQ(r.status, 0) << r.err;
    // A private Xvfb for the client process.
    std::string display = ":" + std::to_string(200 + getpid() % 20000);
    pid_t x = fork();
    if (x == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    std::string home = "/tmp/tavoguireal." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home << "\n";
    std::filesystem::create_directories(SHOT_DIR);
    std::string png = std::string(SHOT_DIR) + "/list-releases-real.png";
    Shell p;
    for (int attempt = 0; attempt < 50; attempt++) {
        usleep(100000);
        p = sh(std::string("HOME=") + home + " DISPLAY=" + display + " " + PROBE_BIN + " 14 \"name = 'r1'\" " + png);
        if (p.status != 3) break;  // 3: no display yet
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    std::filesystem::remove_all(home);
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

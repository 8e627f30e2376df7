// test_realtree.cpp - the Component Tree against a running tavod: the real
// Report program answers the load and the full expansion of the fixture's
// component tree, run by a client process of its own (treeprobe.cpp).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "needs.h"
#include "shellfixture.h"

namespace {

class GuiRealTree : public ShellFixture {};

TEST_F(GuiRealTree, TheComponentTreeShowsTheFamilysHierarchy) {
    for (const char *line : {"Component -create top -parent root -process none",
                             "Component -create mid -parent top -process none",
                             "Component -create leaf -parent mid -process none",
                             "Component -create side -parent root -process none"}) {
        Shell r = sh(line);
        ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
    }
    std::string display = ":" + std::to_string(200 + (getpid() + 7) % 20000);
    pid_t x = fork();
    if (x == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    std::string home = "/tmp/tavoguitree." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home
                                     << "\n*initialComponent:\troot\n";
    std::filesystem::create_directories(SHOT_DIR);
    std::string png = std::string(SHOT_DIR) + "/tree-component-real.png";
    Shell p;
    for (int attempt = 0; attempt < 50; attempt++) {
        usleep(100000);
        p = sh(std::string("HOME=") + home + " DISPLAY=" + display + " " + TREE_PROBE_BIN + " " + png);
        if (p.status != 3) break;  // 3: no display yet
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    std::filesystem::remove_all(home);
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    size_t at = p.out.find("node 0 root\n");
    ASSERT_NE(at, std::string::npos) << p.out << p.err;
    EXPECT_EQ(p.out.substr(at), "node 0 root\nnode 1 top\nnode 2 mid\nnode 3 leaf\nnode 1 side\ncount 5\n") << p.out;
}

}  // namespace

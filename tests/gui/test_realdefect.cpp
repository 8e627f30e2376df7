// test_realdefect.cpp - Open Defect against a running tavod: the dialog's
// OK runs the real "Defect -open" with the remarks on standard input, and
// with auto-refresh on the real "Report -raw" lists the new defect in the
// Defects window, in a client process of its own (realopendefect.cpp).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "needs.h"
#include "shellfixture.h"

namespace {

class GuiRealDefect : public ShellFixture {};

TEST_F(GuiRealDefect, OpenDefectAddsADefectThatTheRefreshedListShows) {
    std::string display = ":" + std::to_string(300 + (getpid() + 7919) % 20000);
    pid_t x = fork();
    if (x == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    std::string home = "/tmp/tavoguidefect." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home << "\n";
    std::filesystem::create_directories(SHOT_DIR);
    std::string shots = std::string(SHOT_DIR) + "/dialog-open-defect-real.png " + SHOT_DIR + "/list-defects-opened.png";
    Shell p;
    for (int attempt = 0; attempt < 50; attempt++) {
        usleep(100000);
        p = sh(std::string("HOME=") + home + " DISPLAY=" + display + " " + DEFECT_PROBE_BIN +
               " \"1=1\" 'it \"breaks\" for $HOME' " + shots);
        if (p.status != 3) break;  // 3: no display yet
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    std::filesystem::remove_all(home);
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("success 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("shown 0\n"), std::string::npos) << "OK closed the dialog\n" << p.out;
    size_t at = p.out.find("line ");
    ASSERT_NE(at, std::string::npos) << "the refreshed list shows the new defect\n" << p.out;
    std::string line = p.out.substr(at, p.out.find('\n', at) - at);
    EXPECT_NE(line.find("root"), std::string::npos) << line;
    EXPECT_NE(line.find("it \"breaks\" for $HOME"), std::string::npos) << "the abstract arrives exactly\n" << line;
}

}  // namespace

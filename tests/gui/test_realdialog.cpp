// test_realdialog.cpp - a field dialog against a running tavod: its OK runs
// the real "Release -create", and with auto-refresh on the real "Report
// -raw" fills the Releases window again with the new release, in a client
// process of its own (realdialog.cpp).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "needs.h"
#include "shellfixture.h"

namespace {

class GuiRealDialog : public ShellFixture {};

TEST_F(GuiRealDialog, ACreateDialogMakesAReleaseThatTheListShows) {
    Shell r = sh("Release -create r1 -component root -process track -description 'the first'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string display = ":" + std::to_string(300 + getpid() % 20000);
    pid_t x = fork();
    if (x == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
        _exit(127);
    }
    std::string home = "/tmp/tavoguidialog." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home << "\n";
    std::filesystem::create_directories(SHOT_DIR);
    std::string shots = std::string(SHOT_DIR) + "/dialog-release-real.png " + SHOT_DIR + "/list-releases-created.png";
    Shell p;
    for (int attempt = 0; attempt < 50; attempt++) {
        usleep(100000);
        p = sh(std::string("HOME=") + home + " DISPLAY=" + display + " " + DIALOG_PROBE_BIN +
               " \"name like 'r%'\" r2 " + shots);
        if (p.status != 3) break;  // 3: no display yet
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    std::filesystem::remove_all(home);
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("success 1\n"), std::string::npos) << p.out;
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

// test_realfiles.cpp - the Files window against a running tavod: a file
// made with the real File program is checked out and in again through the
// client's Check Out and Check In dialogs (real "Report -raw" for the
// list, real "File -checkout" and "File -checkin"), in a client process of
// its own (realfile.cpp); the new version holds the line appended between.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "needs.h"
#include "realkit.h"

namespace {

class GuiRealFiles : public RealClientFixture {};

// The whole text of a file ("" when there is none).
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GuiRealFiles, AFileIsCheckedOutAndInFromTheFilesWindow) {
    std::string made = "/tmp/tavoguifilemade." + std::to_string(getpid());
    std::filesystem::create_directories(made);
    Shell r = sh("Release -create r1 -component root -process none && cd " + made +
                 " && printf 'first line\\n' > a.c && File -create a.c -release r1 -component root");
    std::filesystem::remove_all(made);
    ASSERT_EQ(r.status, 0) << r.err;
    startClientEnv("tavoguifiles");
    // Checked-out files go to a directory of their own, the log beside it.
    std::filesystem::create_directories(home + "/work");
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home
                                     << "/work\n*logFileName:\t" << home << "/tavo.log\n";
    std::string png = std::string(SHOT_DIR) + "/dialog-check-in-real.png";
    Shell p = runProbe(FILE_PROBE_BIN +
                       std::string(" \"releaseName = 'r1'\" 'a line from the client' 'checked in by the dialog' ") +
                       png);
    std::string work = slurp(home + "/work/a.c");
    stopClientEnv();
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_NE(p.out.find("keys a.c r1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("checkout 1\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("checkin 1\n"), std::string::npos) << p.out;
    EXPECT_EQ(p.out.find("box "), std::string::npos) << "no error box\n" << p.out;
    EXPECT_EQ(work, "first line\na line from the client\n") << "checked out into the working directory";
    Shell v = sh("File -extract a.c -release r1 -stdout");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out, "first line\na line from the client\n");
    Shell old = sh("File -extract a.c -release r1 -version 1.1 -stdout");
    EXPECT_EQ(old.out, "first line\n") << old.err;
    Shell again = sh("File -checkin a.c -release r1");
    EXPECT_NE(again.status, 0) << "the client's check-in released the lock";
}

}  // namespace

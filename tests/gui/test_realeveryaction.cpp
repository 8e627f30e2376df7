// test_realeveryaction.cpp - every action of every list window against a
// running tavod: a client process of its own (realeveryaction.cpp)
// dispatches each item of the windows' object menus with two lines
// selected and with none, fills every field of each dialog by its flag and
// presses OK, with the recording program standing in for every
// command-line program.  Each recorded argument vector and standard input
// is then run by the real program, which must take all of its words: no
// flag or usage refusal, no crash, no line that no program takes.  An
// action may still fail for what it finds in the family.  One test per
// group of windows, so the groups run side by side.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "msg.h"
#include "realkit.h"

namespace {

class GuiEveryAction : public RealClientFixture {
  protected:
    // Runs the actions of the windows (comma-separated numbers), expecting
    // their menus to hold actions actions, and then their lines; with kept
    // the dialogs' presets stay as a user leaves them, and a file of the
    // family, "src/a b.c", holds a blank.
    void runWindows(const std::string &windows, int actions, const std::string &name, bool kept = false);
};


// The message ids by which a program refuses its own words (flags not
// valid, not unique, missing or refused for the action, a value missing or
// not valid, no or two actions, a flag given twice, an owner named twice)
// and the start of a usage text.
std::vector<std::string> refusals() {
    std::vector<std::string> texts;
    for (int n : {113, 114, 115, 116, 117, 118, 119, 120, 201, 202, 214, 438, 1890}) {
        // Two arguments: the most that one of these texts places.
        std::string t = msgGet(n, "", "");
        texts.push_back(t.substr(0, t.find(' ')));
    }
    texts.push_back("Usage:");
    return texts;
}

// The command-line programs that the client runs.
const std::vector<std::string> PROGRAMS = {
    "Access", "Approval", "Approver", "Component", "Defect", "Environment", "Feature", "File",  "Fix",    "Host",
    "Inclusion", "Level", "Linkage", "Notify",  "Release", "Report",   "Size", "Test", "Track", "User", "Verify"};

void GuiEveryAction::runWindows(const std::string &windows, int actions, const std::string &name, bool kept) {
    std::string made = "/tmp/" + name + "src." + std::to_string(getpid());
    std::filesystem::create_directories(made + "/src");
    std::ofstream(made + "/src/a.c") << "a\n";
    std::ofstream(made + "/src/b.c") << "b\n";
    std::ofstream(made + "/src/a b.c") << "a b\n";
    Shell r = sh("Release -create r1 -component root -process none && Release -create r2 -component root "
                 "-process none && Component -create lib -parent root -process none && cd " +
                 made + " && File -create src/a.c src/b.c 'src/a b.c' -release r1 -component root");
    std::filesystem::remove_all(made);
    EXPECT_EQ(r.status, 0) << r.err;
    startClientEnv(name);
    std::filesystem::create_directories(home + "/bin");
    std::filesystem::create_directories(home + "/rec");
    for (const std::string &prog : PROGRAMS) EXPECT_EQ(symlink(RECORDER_BIN, (home + "/bin/" + prog).c_str()), 0);
    Shell p = runProbe("PATH=" + home + "/bin:$PATH TAVO_REC_DIR=" + home + "/rec " + EVERY_ACTION_PROBE_BIN + " " +
                       windows + (kept ? " kept" : ""));
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    // Every action opened a dialog when nothing was selected.
    std::set<std::string> dispatched;
    std::istringstream ran(p.out);
    for (std::string l; std::getline(ran, l);) {
        std::istringstream words(l);
        std::string verb, action, selection, toggle;
        int answered = -1;
        words >> verb >> action >> selection >> toggle >> answered;
        if (verb != "ran") continue;
        dispatched.insert(action);
        if (selection == "none" && toggle == "-1") {
            EXPECT_GE(answered, 1) << action << " opened no dialog";
        }
    }
    EXPECT_EQ(dispatched.size(), (size_t)actions) << p.out;
    // No line named a program that is not there.
    EXPECT_FALSE(std::regex_search(p.out, std::regex("box sh: [0-9]+: [A-Z][A-Za-z]*: not found"))) << p.out;
    std::vector<RecordedCall> calls = readCalls(home + "/rec/calls.log");
    EXPECT_GT(calls.size(), 0u);
    for (const std::string &prog : PROGRAMS) std::filesystem::remove(home + "/bin/" + prog);

    // Every path that a line names is a whole path of the family: a name
    // cut at its blank would leave "src/a" and "b.c" as words of their own.
    const std::set<std::string> paths = {"src/a.c", "src/b.c", "src/a b.c", "src/c.c"};
    for (const RecordedCall &c : calls)
        for (const std::string &w : c.argv)
            if (w.rfind("src/", 0) == 0 || w == "b.c") {
                EXPECT_TRUE(paths.count(w)) << "a path cut at its blank: " << testing::PrintToString(c.argv);
            }
    const std::vector<std::string> refused = refusals();
    std::set<std::pair<std::vector<std::string>, std::string>> seen;
    for (const RecordedCall &c : calls) {
        if (!seen.insert({c.argv, c.input}).second) continue;
        std::string line;
        for (const std::string &w : c.argv) line += (line.empty() ? "" : " ") + quoted(w);
        std::ofstream(home + "/rec/input", std::ios::binary | std::ios::trunc) << c.input;
        Shell f = sh("cd " + home + " && " + line + " < " + home + "/rec/input");
        // A program ends by its own exit, never by a signal, and exists.
        EXPECT_TRUE(f.status >= 0 && f.status < 126) << line << ": status " << f.status << "\n" << f.err;
        for (const std::string &t : refused) EXPECT_EQ(f.err.find(t), std::string::npos) << line << "\n" << f.err;
    }
    std::cout << "windows " << windows << ": " << dispatched.size() << " actions, " << calls.size() << " lines, "
              << seen.size() << " distinct\n";
}

TEST_F(GuiEveryAction, AccessApprovalsApproversAndComponents) { runWindows("0,1,2,4", 27, "tavoeveryacta"); }
TEST_F(GuiEveryAction, DefectsAndFeatures) { runWindows("5,6", 34, "tavoeveryactb"); }
TEST_F(GuiEveryAction, EnvironmentsFilesFixesAndHosts) { runWindows("7,8,9,10", 28, "tavoeveryactc"); }
TEST_F(GuiEveryAction, LevelsMembersNotificationsAndReleases) { runWindows("11,12,13,14", 30, "tavoeveryactd"); }
TEST_F(GuiEveryAction, SizingTestsTracksUsersAndVerification) { runWindows("15,16,17,18,19", 38, "tavoeveryacte"); }
// The Files window again, its dialogs' presets as a user leaves them: the
// ordinary select, press and OK, on a line whose path holds a blank.
TEST_F(GuiEveryAction, FilesWithThePresetsAsAUserLeavesThem) { runWindows("8", 17, "tavoeveryactk", true); }

}  // namespace

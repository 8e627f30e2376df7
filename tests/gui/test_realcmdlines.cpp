// test_realcmdlines.cpp - every command line that the client's file
// actions (and those of the Tracks, Releases and Environment Lists
// windows) build, run by the real programs against a running tavod: a
// client process of its own (realcmdlines.cpp) goes through the actions
// with the recording program standing in for the programs, including the
// "File -raw -configInfo" of its start-up; each recorded argument vector
// and standard input is then handed to the real program, which must take
// every flag and action of it (an action may still fail for what it finds
// in the family, never for its words).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "msg.h"
#include "realkit.h"

namespace {

class GuiRealCommandLines : public RealClientFixture {};


// The texts by which a command refuses its own words: flags that are not
// valid, not unique, missing or refused for the action, no or two actions,
// missing values, and the usage text.
std::vector<std::string> refusals() {
    std::vector<std::string> texts;
    for (int n : {113, 115, 116, 117, 118, 119, 120, 201, 202, 214}) {
        std::string t = msgGet(n, "");
        texts.push_back(t.substr(0, t.find(' ')));  // its message id
    }
    texts.push_back("Usage:");
    return texts;
}

TEST_F(GuiRealCommandLines, TheRealProgramsTakeEveryLineOfTheActions) {
    std::string made = "/tmp/tavoguicmdsource." + std::to_string(getpid());
    std::filesystem::create_directories(made + "/src");
    std::ofstream(made + "/src/a.c") << "a\n";
    std::ofstream(made + "/src/b.c") << "b\n";
    std::ofstream(made + "/src/new.c") << "new\n";
    Shell r = sh("Release -create r1 -component root -process none && Release -create r2 -component root "
                 "-process none && Component -create lib -parent root -process none && cd " +
                 made + " && File -create src/a.c src/b.c -release r1 -component root");
    ASSERT_EQ(r.status, 0) << r.err;
    startClientEnv("tavoguicmdlines");
    std::filesystem::copy(made, home, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(made);
    std::filesystem::create_directories(home + "/bin");
    std::filesystem::create_directories(home + "/rec");
    const std::vector<std::string> recorded = {"File", "Track", "Linkage", "Release", "Environment"};
    for (const std::string &name : recorded) ASSERT_EQ(symlink(RECORDER_BIN, (home + "/bin/" + name).c_str()), 0);
    Shell p = runProbe("PATH=" + home + "/bin:$PATH TAVO_REC_DIR=" + home + "/rec " + CMDLINE_PROBE_BIN);
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_EQ(p.out.find(" none\n"), std::string::npos) << "every action opened its dialog\n" << p.out;
    EXPECT_EQ(p.out.find("box "), std::string::npos) << "no line failed in the client\n" << p.out;
    std::vector<RecordedCall> calls = readCalls(home + "/rec/calls.log");
    ASSERT_GE(calls.size(), 40u) << p.out;
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"File", "-raw", "-configInfo"}));

    const std::vector<std::string> refused = refusals();
    int ran = 0;
    for (const RecordedCall &c : calls) {
        if (c.argv.empty() || std::find(recorded.begin(), recorded.end(), c.argv[0]) == recorded.end()) continue;
        std::string line;
        for (const std::string &w : c.argv) line += (line.empty() ? "" : " ") + quoted(w);
        std::ofstream(home + "/rec/input", std::ios::binary | std::ios::trunc) << c.input;
        Shell f = sh("cd " + home + " && " + line + " < " + home + "/rec/input");
        ran++;
        // A program ends by its own exit, never by a signal or a hang.
        EXPECT_TRUE(f.status == 0 || f.status == 1) << line << ": status " << f.status << "\n" << f.err;
        if (ran == 1) EXPECT_EQ(f.status, 0) << "the start-up's " << line << "\n" << f.err;
        for (const std::string &t : refused) {
            EXPECT_EQ(f.err.find(t), std::string::npos) << line << "\n" << f.err;
        }
    }
    EXPECT_EQ(ran, static_cast<int>(calls.size()));
    // The lines did their work: the renamed file and the created one are
    // there, and the component and properties lines changed src/a.c.
    Shell v = sh("File -view src/c.c src/new.c -release r1");
    EXPECT_EQ(v.status, 0) << v.err;
    v = sh("File -view src/a.c -release r1");
    EXPECT_NE(v.out.find("compName        lib\n"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("file mode       0644\n"), std::string::npos) << v.out;
}

}  // namespace

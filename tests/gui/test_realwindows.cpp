// test_realwindows.cpp - the Releases, Components and Users windows against
// a running tavod: what the real programs made there is what the windows
// list, through the real "Report -raw" (each window run by a client
// process of its own, realwinprobe.cpp).
#include <unistd.h>

#include "needs.h"
#include "realkit.h"

namespace {

// The fixture adds nothing of its own to RealClientFixture; it gives the tests their suite name
// and inherits sh, startClientEnv, runProbe and stopClientEnv.
class GuiRealWindows : public RealClientFixture {};

// The lines that start with prefix in text.
std::vector<std::string> linesStarting(const std::string &text, const std::string &prefix) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline still counts: its end becomes the text's size, and the
        // step to end + 1 then ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // compare cuts its range at the end of the line, so a line shorter than the prefix simply
        // fails to match. The prefix is dropped from the result: "line r1 root" gives "r1 root".
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
        at = end + 1;
    }
    return out;
}

TEST_F(GuiRealWindows, ReleasesComponentsAndUsersListWhatTheFamilyHolds) {
    // The order matters: kernel must exist before drivers names it as parent and before r1 is made
    // in it.
    for (const char *c : {"Component -create kernel -parent root -process none -description 'the kernel'",
                          "Component -create drivers -parent kernel -process none",
                          "Release -create r1 -component kernel -process none -description 'the first'",
                          "Release -create r2 -component root -process none",
                          "User -create jsmith -address jsmith@example.com -name 'John Smith'"}) {
        Shell r = sh(c);
        ASSERT_EQ(r.status, 0) << c << "\n" << r.err;
    }
    startClientEnv("tavoguiwindows");
    struct Case {
        int window;
        const char *where;
        const char *menus;
        std::vector<std::string> firstWords;  // of the lines, in order
        std::string shot;
    } const cases[] = {
        {14, "name in ('r1', 'r2') order by name", "menus File View Actions Modify Show Options Help", {"r1", "r2"},
         "list-releases-window-real"},
        {4, "1=1 order by name", "menus File View Actions Modify Show Options Help", {"drivers", "kernel", "root"},
         "list-components-window-real"},
        {18, "login = 'jsmith'", "menus File View Actions Modify Show Options Help", {"jsmith"},
         "list-users-window-real"},
    };
    // The three probes run first and their results are kept, so that the client environment is
    // stopped before an ASSERT below can leave the test. Each result stays at the index of its
    // case.
    std::vector<Shell> runs;
    for (const Case &c : cases)
        runs.push_back(runProbe(WINDOW_PROBE_BIN + std::string(" ") + std::to_string(c.window) + " \"" + c.where +
                                "\" " + SHOT_DIR + "/" + c.shot + ".png"));
    stopClientEnv();
    for (size_t i = 0; i < runs.size(); i++) {
        const Case &c = cases[i];
        const Shell &p = runs[i];
        ASSERT_EQ(p.status, 0) << c.window << "\n" << p.out << p.err;
        EXPECT_NE(p.out.find(std::string(c.menus) + "\n"), std::string::npos) << p.out;
        std::vector<std::string> lines = linesStarting(p.out, "line ");
        std::vector<std::string> words;
        // The first word is the name or login column. Comparing the whole vector checks the number
        // and the order of the lines as well as their names.
        for (const std::string &l : lines) words.push_back(l.substr(0, l.find(' ')));
        EXPECT_EQ(words, c.firstWords) << p.out;
    }
    // The columns show what was stored.
    std::vector<std::string> releases = linesStarting(runs[0].out, "line ");
    // The count is asserted before the lines are indexed, since a missing line would otherwise be
    // read past the end of the vector.
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_NE(releases[0].find(" kernel "), std::string::npos) << releases[0];
    EXPECT_NE(releases[0].find("the first"), std::string::npos) << releases[0];
    std::vector<std::string> components = linesStarting(runs[1].out, "line ");
    ASSERT_EQ(components.size(), 3u);
    // Index 1 is kernel, because the query orders by name: drivers, kernel, root.
    EXPECT_NE(components[1].find("the kernel"), std::string::npos) << components[1];
    std::vector<std::string> users = linesStarting(runs[2].out, "line ");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_NE(users[0].find("John Smith"), std::string::npos) << users[0];
    EXPECT_NE(users[0].find("jsmith@example.com"), std::string::npos) << users[0];
}

}  // namespace

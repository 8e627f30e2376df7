// test_realtree.cpp - the Component Tree against a running tavod: the real
// Report program answers the load and the full expansion of the fixture's
// component tree, and the real Component program the delete of a linked
// component, run by a client process of its own (treeprobe.cpp).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "needs.h"
#include "realkit.h"
#include "sandbox.h"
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
    std::string display, why;
    pid_t x = xvfbStart(&display, &why);
    ASSERT_GT(x, 0) << why;
    std::string home = "/tmp/tavoguitree." + std::to_string(getpid());
    std::filesystem::create_directories(home);
    std::ofstream(home + "/.tavorc") << "*family:\t" << address << "\n*userID:\troot\n*directory:\t" << home
                                     << "\n*initialComponent:\troot\n";
    std::filesystem::create_directories(SHOT_DIR);
    std::string png = std::string(SHOT_DIR) + "/tree-component-real.png";
    Shell p = sh(std::string("HOME=") + home + " DISPLAY=" + display + " " + TREE_PROBE_BIN + " " + png);
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    std::filesystem::remove_all(home);
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    size_t at = p.out.find("node 0 root\n");
    ASSERT_NE(at, std::string::npos) << p.out << p.err;
    EXPECT_EQ(p.out.substr(at), "node 0 root\nnode 1 top\nnode 2 mid\nnode 3 leaf\nnode 1 side\ncount 5\n") << p.out;
}

class GuiRealTreeEdit : public RealClientFixture {
  protected:
    void TearDown() override {
        if (wm > 0) {
            kill(wm, SIGTERM);
            waitpid(wm, nullptr, 0);
            wm = -1;
        }
        RealClientFixture::TearDown();
    }
    pid_t wm = -1;
};

// A component linked below two parents shows once below each.  Delete of
// one copy, or of both copies selected, deletes the component, which the
// server takes out from below every parent: no copy of it stays in the
// tree, and the delete is asked of the server once.  Under twm when it is
// installed, as a user sees the window.
TEST_F(GuiRealTreeEdit, ADeleteOfALinkedComponentTakesEveryCopyOffTheTree) {
    for (const char *line :
         {"Component -create top -parent root -process none", "Component -create mid -parent root -process none",
          "Component -create one -parent top -process none", "Component -link one -parent mid",
          "Component -create two -parent top -process none", "Component -link two -parent mid"}) {
        Shell r = sh(line);
        ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
    }
    startClientEnv("tavoguitreeedit");
    if (access("/usr/bin/twm", X_OK) == 0) {
        // Windows go where they ask to be, never placed by hand.  The
        // machine's X server has the one font "fixed": twm ends at start-up
        // without a font it can open.
        std::ofstream(home + "/twmrc") << "UsePPosition \"on\"\nRandomPlacement\nNoGrabServer\nBorderWidth 3\n"
                                          "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                          "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
        wm = fork();
        if (wm == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("LC_ALL", "C", 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            execl("/usr/bin/twm", "twm", "-f", (home + "/twmrc").c_str(), (char *)nullptr);
            _exit(127);
        }
    }
    struct Case {
        const char *name, *component, *how, *before, *after;
    } const cases[] = {
        {"one copy selected", "one", "",
         "node 0 root\nnode 1 top\nnode 2 one\nnode 2 two\nnode 1 mid\nnode 2 one\nnode 2 two\ncount 7\n",
         "node 0 root\nnode 1 top\nnode 2 two\nnode 1 mid\nnode 2 two\ncount 5\n"},
        {"both copies selected", "two", " every",
         "node 0 root\nnode 1 top\nnode 2 two\nnode 1 mid\nnode 2 two\ncount 5\n",
         "node 0 root\nnode 1 top\nnode 1 mid\ncount 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string png = std::string(SHOT_DIR) + "/tree-component-real-delete-" + c.component + ".png";
        Shell p = runProbe(std::string(TREE_PROBE_BIN) + " " + png + " " + c.component + c.how);
        ASSERT_EQ(p.status, 0) << p.out << p.err;
        size_t at = p.out.find("node 0 root\n");
        ASSERT_NE(at, std::string::npos) << p.out << p.err;
        size_t deleted = p.out.find("deleted\n", at);
        ASSERT_NE(deleted, std::string::npos) << p.out << p.err;
        EXPECT_EQ(p.out.substr(at, deleted - at), c.before) << "the component shows below each parent";
        // No box: a second delete of the same component would be refused.
        EXPECT_EQ(p.out.substr(deleted), std::string("deleted\n") + c.after)
            << "no copy of the deleted component stays";
        std::string query = std::string("Report -raw -view CompView -where \"name='") + c.component + "'\"";
        Shell left = sh(query);
        EXPECT_EQ(left.status, 0) << left.err;
        EXPECT_NE(left.out.find('|'), std::string::npos) << "the component is kept, dropped: " << left.out;
        Shell active = sh(query.substr(0, query.size() - 1) + " and dropDate is null\"");
        EXPECT_EQ(active.out, "") << "the server deleted the component";
    }
}

// A component selected with its parent, the parent first: the server
// refuses to delete a component that still has one below it, so the one
// below goes first, and both leave the tree and the server without a box.
TEST_F(GuiRealTreeEdit, ADeleteOfAComponentAndItsParentDeletesTheLowerOneFirst) {
    for (const char *line : {"Component -create top -parent root -process none",
                             "Component -create one -parent top -process none"}) {
        Shell r = sh(line);
        ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
    }
    startClientEnv("tavoguitreeparent");
    std::string png = std::string(SHOT_DIR) + "/tree-component-real-delete-parent-first.png";
    Shell p = runProbe(std::string(TREE_PROBE_BIN) + " " + png + " top,one");
    ASSERT_EQ(p.status, 0) << p.out << p.err;
    size_t at = p.out.find("node 0 root\n");
    ASSERT_NE(at, std::string::npos) << p.out << p.err;
    EXPECT_EQ(p.out.substr(at), "node 0 root\nnode 1 top\nnode 2 one\ncount 3\ndeleted\nnode 0 root\ncount 1\n")
        << "both deleted, no box";
    for (const char *name : {"top", "one"}) {
        Shell active = sh(std::string("Report -raw -view CompView -where \"name='") + name + "' and dropDate is null\"");
        EXPECT_EQ(active.status, 0) << active.err;
        EXPECT_EQ(active.out, "") << name << " is deleted on the server";
    }
}

}  // namespace

// bench_tree - figures of the tree windows, on a private Xvfb unless
// DISPLAY is set:
//   layout of a 10,000-node tree (ten children per node, four levels and
//     a partial fifth) in both orientations: the two passes alone (the
//     positions computed, no node moved), and with the widgets moved;
//   loading a change history of 2,500, 5,000 and 10,000 raw bChangeView
//     lines into the Level Change History window: the times should grow
//     about twofold per step (linear, not quadratic).
//
// Usage: bench_tree [nodes]   (nodes default 10000)
#include <signal.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TreeP.h"
#include "stal.h"
#include "treeview.h"

using Clock = std::chrono::steady_clock;

// Seconds since start.
static double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Lets the toolkit handle what is pending.
static void pumpEvents() {
    XSync(xlumen.display, False);
    while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
}

// Writes n raw bChangeView lines: 100 files per defect, 10 per component.
static void writeHistory(const std::string &path, int n) {
    std::ofstream raw(path);
    for (int i = 0; i < n; i++)
        raw << "d" << i / 100 << "|c" << i / 10 << "|src/file" << i << ".c|1." << i % 7 + 1 << "|delta\n";
}

int main(int argc, char **argv) {
    int nodes = argc > 1 ? atoi(argv[1]) : 10000;
    pid_t xvfb = -1;
    if (!getenv("DISPLAY")) {
        std::string display = ":" + std::to_string(300 + getpid() % 20000);
        xvfb = fork();
        if (xvfb == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        setenv("DISPLAY", display.c_str(), 1);
        sleep(1);
    }
    char tmpl[] = "/tmp/benchtree.XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/bin");
    std::ofstream(root + "/.tavorc") << "*family:\tfam1\n*userID:\tbob\n";
    std::ofstream(root + "/bin/Report") << "#!/bin/sh\nexec cat " << root << "/history.raw\n";
    std::filesystem::permissions(root + "/bin/Report", std::filesystem::perms::owner_all);
    setenv("HOME", root.c_str(), 1);
    setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
    if (chdir(root.c_str()) != 0) return 2;
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();

    for (int layout : {0, 1}) {
        Widget shell = XtVaAppCreateShell("bench", "Bench", topLevelShellWidgetClass, xlumen.display, XtNwidth, 800,
                                          XtNheight, 600, nullptr);
        Widget tree = XtVaCreateManagedWidget("tree", XstreeWidgetClass, shell, XtNtreeLayout, layout, nullptr);
        XtRealizeWidget(shell);
        reinterpret_cast<XstreeWidget>(tree)->tree.hold = 1;
        std::vector<Widget> made;
        for (int i = 0; i < nodes; i++) {
            Widget parent = i == 0 ? nullptr : made[(i - 1) / 10];
            made.push_back(XtVaCreateManagedWidget("n", widgetClass, tree, XtNwidth, 40, XtNheight, 12, XtNborderWidth,
                                                   0, XtNsuperNode, parent, nullptr));
        }
        reinterpret_cast<XstreeWidget>(tree)->tree.hold = 0;
        auto t0 = Clock::now();
        const int rounds = 20;
        for (int r = 0; r < rounds; r++) xstreeComputeOnly(tree);
        double passes = since(t0) / rounds;
        t0 = Clock::now();
        for (int r = 0; r < rounds; r++) xstreePasses(tree);
        pumpEvents();
        double moved = since(t0) / rounds;
        printf("layout of %d nodes, %s: two passes %.2f ms, with the widgets moved %.2f ms\n", nodes,
               layout ? "top down" : "left to right", passes * 1000, moved * 1000);
        XtDestroyWidget(shell);
        pumpEvents();
    }

    kill_list(&xlumen.selection[11]);
    add_link(&xlumen.selection[11], 1, "l1", "r1", "", "");
    xlumen.selection[11].count = 1;
    level_TreeView(nullptr, (XtPointer)11L, nullptr);
    pumpEvents();
    for (int lines : {2500, 5000, 10000}) {
        writeHistory(root + "/history.raw", lines);
        auto t0 = Clock::now();
        int ok = GetLevelInfo("r1", "l1", levelTreeView, levelTreeView->shell);
        pumpEvents();
        printf("change history of %d lines: %.3f s (%d nodes, loaded %d)\n", lines, since(t0),
               levelTreeView->nodeCount, ok);
    }
    std::filesystem::remove_all(root);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    return 0;
}

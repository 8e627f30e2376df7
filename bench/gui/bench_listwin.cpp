// bench_listwin - figures of the list windows, on a private Xvfb unless
// DISPLAY is set:
//   Save of a 10,000-line list (the list save file: title, hyphens, lines);
//   Find Next across 10,000 lines (the only match on the last line);
//   dispatch of 2,000 and of 8,000 selected lines in one call (type_3),
//     whose times should grow about fourfold (linear growth).
//
// Usage: bench_listwin [lines]   (lines default 10000)
#include <signal.h>
#include <Xm/PushB.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stal.h"

using Clock = std::chrono::steady_clock;

// Seconds since start.
static double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// An action that opens nothing; counts the bytes it was handed.
static size_t handed;
static Widget countingAction(Widget, char **slots) {
    handed += slots[0] ? strlen(slots[0]) : 0;
    return nullptr;
}

// Lets the toolkit handle what is pending.
static void pumpEvents() {
    XSync(xlumen.display, False);
    while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
}

int main(int argc, char **argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 10000;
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
    char tmpl[] = "/tmp/benchlist.XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/bin");
    std::ofstream(root + "/.tavorc") << "*family:\tfam1\n*userID:\tbob\n";
    std::ofstream raw(root + "/hosts.raw");
    for (int i = 1; i <= lines; i++)
        raw << "login" << i << "|host" << i << ".example|user" << i << "|" << (i == lines ? "Needle" : "Name") << "|Lab\n";
    raw.close();
    std::ofstream(root + "/bin/Report") << "#!/bin/sh\ncase \"$1\" in -raw) exec cat " << root << "/hosts.raw;; esac\n";
    std::filesystem::permissions(root + "/bin/Report", std::filesystem::perms::owner_all);
    setenv("HOME", root.c_str(), 1);
    setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
    // The client's command log goes into its working directory.
    if (chdir(root.c_str()) != 0) return 2;
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();
    open_list_window(10, "1=1");
    pumpEvents();
    printf("list of %d lines filled\n", xlumen.itemTable[10].count);

    auto t0 = Clock::now();
    write_list_to_file(nullptr, 10, (root + "/saved.txt").c_str());
    printf("Save of %d lines: %.3f s (%ju bytes)\n", lines, since(t0),
           (uintmax_t)std::filesystem::file_size(root + "/saved.txt"));

    snprintf(xlumen.findText, sizeof xlumen.findText, "Needle");
    t0 = Clock::now();
    process_find_text(nullptr, 10, 1);
    printf("Find Next across %d lines: %.3f s\n", lines, since(t0));

    Widget item = XtVaCreateWidget("button", xmPushButtonWidgetClass, xlumen.appShell, XmNuserData, (XtPointer)10L, nullptr);
    for (int count : {2000, 8000}) {
        kill_list(&xlumen.selection[10]);
        for (int i = 0; i < count; i++)
            add_link(&xlumen.selection[10], i + 1, ("login" + std::to_string(i)).c_str(), "", "", "");
        xlumen.selection[10].count = count;
        handed = 0;
        t0 = Clock::now();
        for (int r = 0; r < 50; r++) type_3(item, (XtPointer)countingAction, nullptr);
        printf("dispatch of %d selected lines: %.3f ms per call (%zu bytes handed)\n", count, since(t0) * 1000 / 50,
               handed / 50);
    }
    std::filesystem::remove_all(root);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    return 0;
}

// bench_fileactions - figures of the Files window's actions, on a private
// Xvfb unless DISPLAY is set:
//   the Choices List's walk and sort of a tree of 100,000 files (100
//     directories of 1,000), and the same filled into a list widget;
//   Show File Differences of two 10 MB versions end to end (OK pressed to
//     the comparison shown): two extractions by a stand-in File program
//     into /var/tmp, diff over them, the temporary files removed.
//
// Usage: bench_fileactions [files]   (files default 100000)
#include <signal.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "actions.h"
#include "dialog.h"

using Clock = std::chrono::steady_clock;

// Seconds since start.
static double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Lets the toolkit handle what is pending.
static void pumpEvents() {
    XSync(xlumen.display, False);
    while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
}

// Writes a version of about 10 MB: numbered lines, one of them marked.
static void writeVersion(const std::string &path, const char *mark) {
    std::ofstream out(path);
    for (int i = 0; i < 180000; i++) {
        out << "line " << i << " of the version, padded to about fifty bytes";
        out << (i == 90000 ? mark : "") << "\n";
    }
}

int main(int argc, char **argv) {
    int files = argc > 1 ? atoi(argv[1]) : 100000;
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
    char tmpl[] = "/tmp/benchfiles.XXXXXX";
    std::string root = mkdtemp(tmpl), tree = root + "/tree";
    for (int d = 0; d < 100; d++) {
        std::string dir = tree + "/dir" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = d; f < files; f += 100) std::ofstream(dir + "/file" + std::to_string(f) + ".c");
    }
    std::filesystem::create_directories(root + "/bin");
    writeVersion(root + "/v1", "");
    writeVersion(root + "/v2", " changed");
    std::ofstream(root + "/bin/File") << "#!/bin/sh\nv=1\nfor a in \"$@\"; do [ \"$p\" = -version ] && v=$a; p=$a; done\n"
                                      << "case \"$1\" in -stdout) exec cat " << root << "/v$v;; esac\n";
    std::filesystem::permissions(root + "/bin/File", std::filesystem::perms::owner_all);
    std::ofstream(root + "/.tavorc") << "*family:\tfam1\n*userID:\tbob\n*directory:\t" << tree << "\n*logFileName:\t" << root << "/tavo.log\n";
    setenv("HOME", root.c_str(), 1);
    setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
    if (chdir(root.c_str()) != 0) return 2;

    auto t0 = Clock::now();
    int count = 0, size = 1024;
    char **table = (char **)XtMalloc((Cardinal)(size * sizeof(char *)));
    table = dirwalk(tree.c_str(), &count, table, &size);
    double walk = since(t0);
    t0 = Clock::now();
    qsort(table, (size_t)count, sizeof(char *), qcomp);
    printf("walk of %d files: %.3f s; sort: %.3f s\n", count, walk, since(t0));
    for (int i = 0; i < count; i++) XtFree(table[i]);
    XtFree((char *)table);

    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();
    Widget list = XmCreateScrolledList(xlumen.appShell, const_cast<char *>("choicesList"), nullptr, 0);
    t0 = Clock::now();
    int listed = buildFileList(tree.c_str(), list);
    printf("Choices List of %d files (walk, sort, list items): %.3f s\n", listed, since(t0));

    open_list_window(8, nullptr);
    char *slots[KEY_SLOTS] = {const_cast<char *>("big.c"), const_cast<char *>("2.1")};
    Widget d = file_show_differences(xlumen.window[8] ? xlumen.window[8] : xlumen.appShell, slots);
    DialogRec *r = dialogRecord(d);
    XmTextFieldSetString(r->texts[5], const_cast<char *>("2"));
    pumpEvents();
    t0 = Clock::now();
    XmAnyCallbackStruct cb = {XmCR_APPLY, nullptr};
    XtCallCallbacks(d, XmNapplyCallback, &cb);
    double diff = since(t0);
    char *shown = xlumen.list[WIN_INFORMATION] ? XmTextGetString(xlumen.list[WIN_INFORMATION]) : nullptr;
    printf("differences of two %.1f MB versions end to end: %.3f s (%zu bytes shown)\n",
           (double)std::filesystem::file_size(root + "/v1") / 1e6, diff, shown ? strlen(shown) : 0);
    XtFree(shown);
    std::filesystem::remove_all(root);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    return 0;
}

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

#include "guibench.h"
#include "actions.h"
#include "dialog.h"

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
    GuiBench bench = guiBenchOpen("benchfiles");
    const std::string &root = bench.root;
    std::string tree = root + "/tree";
    for (int d = 0; d < 100; d++) {
        std::string dir = tree + "/dir" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int f = d; f < files; f += 100) std::ofstream(dir + "/file" + std::to_string(f) + ".c");
    }
    writeVersion(root + "/v1", "");
    writeVersion(root + "/v2", " changed");
    guiBenchProgram(bench, "File",
                    "#!/bin/sh\nv=1\nfor a in \"$@\"; do [ \"$p\" = -version ] && v=$a; p=$a; done\n"
                    "case \"$1\" in -stdout) exec cat " + root + "/v$v;; esac\n");
    std::ofstream(root + "/.tavorc") << "*family:\tfam1\n*userID:\tbob\n*directory:\t" << tree << "\n*logFileName:\t" << root << "/tavo.log\n";
    if (guiBenchEnter(bench) != 0) return 2;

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

    if (guiBenchStartClient() != 0) return 3;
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
    guiBenchClose(bench);
    return 0;
}

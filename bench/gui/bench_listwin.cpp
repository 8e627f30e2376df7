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

#include "guibench.h"
#include "stal.h"

// An action that opens nothing; counts the bytes it was handed.
static size_t handed;
static Widget countingAction(Widget, char **slots) {
    handed += slots[0] ? strlen(slots[0]) : 0;
    return nullptr;
}

int main(int argc, char **argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 10000;
    GuiBench bench = guiBenchOpen("benchlist");
    const std::string &root = bench.root;
    std::ofstream raw(root + "/hosts.raw");
    for (int i = 1; i <= lines; i++)
        raw << "login" << i << "|host" << i << ".example|user" << i << "|" << (i == lines ? "Needle" : "Name") << "|Lab\n";
    raw.close();
    guiBenchProgram(bench, "Report", "#!/bin/sh\ncase \"$1\" in -raw) exec cat " + root + "/hosts.raw;; esac\n");
    // The client's command log goes into its working directory.
    if (guiBenchEnter(bench) != 0) return 2;
    if (guiBenchStartClient() != 0) return 3;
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
    guiBenchClose(bench);
    return 0;
}

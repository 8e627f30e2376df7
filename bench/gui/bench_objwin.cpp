// bench_objwin - figures of the object list windows, on a private Xvfb
// unless DISPLAY is set:
//   build time of each of the Defects, Features and record-list windows:
//     its builder up to the filled list (ten lines from a stand-in report
//     program), closed again, averaged over the rounds;
//   the Defects window built and filled with 5,000 defects and 20
//     configurable columns (the family's configuration from a stand-in
//     Defect program).
//
// Usage: bench_objwin [rounds] [defects]   (default 20 and 5000)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "guibench.h"
#include "builders.h"
#include "stal.h"

// count raw lines of fields fields each, a name in field 1 and an abstract
// in field 8.
static std::string rawLines(int count, int fields) {
    std::string out;
    for (int i = 0; i < count; i++) {
        for (int f = 0; f < fields; f++) {
            if (f) out += '|';
            out += f == 1 ? std::to_string(1000 + i) : f == 8 ? "an abstract of some forty characters or so" : "v" + std::to_string(f);
        }
        out += '\n';
    }
    return out;
}

int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    int defects = argc > 2 ? atoi(argv[2]) : 5000;
    GuiBench bench = guiBenchOpen("benchobjwin");
    const std::string &root = bench.root;
    // The family's defect configuration: Prefix and Severity, then 20
    // titled fields.
    {
        std::ofstream config(root + "/defect.config");
        config << "Prefix|Prefix|prefix|prefix|yes|no|text\nSeverity|Severity|severity|severity|yes|no|text\n";
        for (int i = 1; i <= 20; i++)
            config << "Field " << i << ":|Field" << i << "|attr" << i << "|field" << i << "|yes|no|text\n";
    }
    // The report program prints the file that the where clause names.
    guiBenchProgram(bench, "Report",
                    "#!/bin/sh\ntest \"$1\" = -help && exit 0\nfor a; do w=$a; done\nexec cat " + root +
                        "/\"${w%% *}\".raw\n");
    guiBenchProgram(bench, "Defect", "#!/bin/sh\nexec cat " + root + "/defect.config\n");
    for (const char *p : {"Feature", "File", "User"}) guiBenchProgram(bench, p, "#!/bin/sh\n");
    if (guiBenchEnter(bench) != 0) return 2;
    if (guiBenchStartClient() != 0) return 3;

    struct {
        const char *name;
        int window;
        XtCallbackProc builder;
    } const windows[] = {
        {"Access Lists", 0, accessl},         {"Approval Records", 1, approval},   {"Approver Lists", 2, approver},
        {"Change History", 3, change},        {"Defects", 5, defect},              {"Features", 6, feature},
        {"Environment Lists", 7, environment}, {"Fix Records", 9, fix},            {"Host Lists", 10, host},
        {"Notification Lists", 13, notify},   {"Sizing Records", 15, sizing},      {"Test Records", 16, test_rec},
        {"Verification Records", 19, verify},
    };
    // Ten lines of each window, and the many defects.
    for (const auto &w : windows)
        std::ofstream(root + "/w" + std::to_string(w.window) + ".raw") << rawLines(10, xlumen.rawFieldCount[w.window]);
    std::ofstream(root + "/big.raw") << rawLines(defects, xlumen.rawFieldCount[5]);
    printf("build time of each window (builder to a filled list of 10 lines, %d rounds):\n", rounds);
    for (const auto &w : windows) {
        double total = 0, best = 1e9;
        int listed = 0;
        for (int r = 0; r < rounds; r++) {
            auto t0 = Clock::now();
            std::string where = "w" + std::to_string(w.window) + " = 1";
            w.builder(nullptr, const_cast<char *>(where.c_str()), nullptr);
            pumpEvents();
            double s = since(t0);
            total += s, best = s < best ? s : best;
            listed = xlumen.itemTable[w.window].count;
            close_window(nullptr, (XtPointer)(long)w.window, nullptr);
            pumpEvents();
        }
        printf("  %-22s %7.2f ms mean, %7.2f ms best (%d lines)\n", w.name, total * 1000 / rounds, best * 1000,
               listed);
    }

    auto t0 = Clock::now();
    defect(nullptr, const_cast<char *>("big = 1"), nullptr);
    pumpEvents();
    double s = since(t0);
    printf("Defects window with %d defects and %d configurable columns (%d columns shown): %.3f s, %d lines listed\n",
           defects, xlumen.displayCount[5] - xlumen.baseDisplayCount[5], xlumen.displayCount[5], s,
           xlumen.itemTable[5].count);
    close_window(nullptr, (XtPointer)5L, nullptr);
    guiBenchClose(bench);
    return 0;
}

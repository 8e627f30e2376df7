// bench_lists - figures of the list windows, without a display:
//   filling: 50,000 raw lines of the Defects window (47 fields each) turned
//     into list items by the parser and the window's column layout, in
//     lines per second, and the growth of the peak resident size it takes;
//   selection: 1,000 selected lines read back into the window's selection
//     list by the selection callback, and a batch action over them that
//     runs nothing but the filling of its template (the time of a batch
//     without its commands).
//
// Usage: bench_lists [lines]   (lines default 50000)
#include <sys/resource.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <Xm/List.h>

#include "guibench.h"
#include "stal.h"

// The peak resident size of the process in kilobytes.
static long peakKb() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int main(int argc, char **argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 50000;
    setlocale(LC_ALL, "C.UTF-8");
    initialize();
    init_list();
    const int W = 5;  // the Defects window
    int fields = xlumen.rawFieldCount[W];
    std::string raw;
    for (int i = 0; i < lines; i++) {
        for (int f = 0; f < fields; f++) {
            if (f) raw += '|';
            raw += f == 1 ? "d" + std::to_string(i) : f == 9 ? "an abstract of some forty characters or so" : "v" + std::to_string(f);
        }
        raw += '\n';
    }
    long before = peakKb();
    auto t0 = Clock::now();
    ListItemTable table;
    fill_choices(raw.data(), xlumen.baseWidth[W], xlumen.displayMap[W], fields, &table);
    double s = since(t0);
    long after = peakKb();
    printf("filling: %d lines of %d fields in %.3f s, %.0f lines/s; peak resident size grew by %.1f MB (raw text %.1f MB)\n",
           table.count, fields, s, table.count / s, (after - before) / 1024.0, raw.size() / 1048576.0);

    // 1,000 selected lines, read back by the window's format.
    const int SELECTED = 1000;
    xlumen.selection[W].format = XtNewString(windowFormat(W));
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    cb.selected_items = table.items;
    cb.selected_item_count = SELECTED < table.count ? SELECTED : table.count;
    std::vector<int> positions(cb.selected_item_count);
    for (int i = 0; i < cb.selected_item_count; i++) positions[i] = i + 1;
    cb.selected_item_positions = positions.data();
    t0 = Clock::now();
    selectionCB(nullptr, (XtPointer)(long)W, &cb);
    s = since(t0);
    printf("selection: %d lines read back in %.2f ms (first key %s)\n", anySelection(W), s * 1000,
           xlumen.selection[W].head ? xlumen.selection[W].head->key[0] : "(none)");
    t0 = Clock::now();
    std::string command;
    int filled = 0;
    for (SelectionRecord *r = xlumen.selection[W].head; r; r = r->next)
        filled += fill_template(command, "Defect -cancel -defect %s -remarks - ", r->key) == 0;
    printf("batch templates: %d command lines filled in %.2f ms\n", filled, since(t0) * 1000);
    kill_list(&xlumen.selection[W]);
    free_table(&table);
    return 0;
}

// bench_recordacts - figures of the record actions, on a private Xvfb
// unless DISPLAY is set:
//   the Choices list of the Add Notification dialog's Interest field filled
//     from 20,000 interest lines (the Report run, sort and the list shown);
//   a batch of 20 Fix Records lines through Activate's Yes, against 20 bare
//     runs of the same command: the batch's overhead per command.
//
// Usage: bench_recordacts [interests] [lines]   (defaults 20000 and 20)
#include <signal.h>
#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "guibench.h"
#include "actions.h"
#include "dialog.h"

// Selects every line of window w's list and tells the window.
static void selectAll(int w) {
    Widget list = xlumen.list[w];
    XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    int count = xlumen.itemTable[w].count;
    for (int p = 1; p <= count; p++) XmListSelectPos(list, p, False);
    XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    int *pos = nullptr, n = 0;
    XmListGetSelectedPos(list, &pos, &n);
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNselectedItems, &items, nullptr);
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    cb.selected_items = items;
    cb.selected_item_count = n;
    cb.selected_item_positions = pos;
    selectionCB(list, (XtPointer)(long)w, &cb);
    XtFree((char *)pos);
}

int main(int argc, char **argv) {
    int interests = argc > 1 ? atoi(argv[1]) : 20000;
    int lines = argc > 2 ? atoi(argv[2]) : 20;
    GuiBench bench = guiBenchOpen("benchrecact");
    const std::string &root = bench.root;
    std::ofstream interestRaw(root + "/interest.raw");
    for (int i = interests; i >= 1; i--) interestRaw << "interest" << i << "|action" << i << "\n";
    interestRaw.close();
    // Fix Records lines: state, defect, release, component as the shown
    // columns (raw fields 10, 0, 1 and 2 of 13).
    std::ofstream fixRaw(root + "/fix.raw");
    for (int i = 1; i <= lines; i++) fixRaw << "d" << i << "|r1|comp|x|x|x|x|x|x|x|active|x|x\n";
    fixRaw.close();
    guiBenchProgram(bench, "Report",
                    "#!/bin/sh\ncase \"$2\" in interest) exec cat " + root + "/interest.raw;; esac\nexec cat " + root +
                        "/fix.raw\n");
    guiBenchProgram(bench, "Fix", "#!/bin/sh\necho \"Fix record $3 activated.\"\n");
    if (guiBenchEnter(bench) != 0) return 2;
    if (guiBenchStartClient() != 0) return 3;

    // The Choices list of the interests.
    char *slots[KEY_SLOTS] = {};
    Widget add = notify_create(xlumen.appShell, slots);
    DialogRec *r = dialogRecord(add);
    auto t0 = Clock::now();
    interest_import(r->buttons[2], r, nullptr);
    pumpEvents();
    double choices = since(t0);
    int shown = 0;
    Widget owner = XtParent(r->dialog) ? XtParent(r->dialog) : r->dialog;
    Widget choiceList = XtNameToWidget(owner, "*choicesList");
    if (choiceList) XtVaGetValues(XmSelectionBoxGetChild(choiceList, XmDIALOG_LIST), XmNitemCount, &shown, nullptr);
    printf("Choices list of %d interest lines: %.3f s (%d items shown)\n", interests, choices, shown);

    // The batch against bare runs.
    open_list_window(9, "1=1");
    pumpEvents();
    selectAll(9);
    int selected = anySelection(9);
    Widget box = fix_activate(xlumen.window[9], slots);
    t0 = Clock::now();
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(box, XmNokCallback, &cb);
    double batch = since(t0);
    t0 = Clock::now();
    for (int i = 1; i <= selected; i++) {
        std::string command = "Fix -activate -defect 'd" + std::to_string(i) + "' -release 'r1' -component 'comp'";
        char *out = nullptr, *err = nullptr;
        lumen_command(command.c_str(), &out, &err, nullptr);
        XtFree(out), XtFree(err);
    }
    double bare = since(t0);
    int n = selected > 0 ? selected : 1;
    printf("batch of %d commands: %.3f s, %.2f ms per command; bare runs %.2f ms each; overhead %.2f ms per command"
           " (%d left selected)\n",
           selected, batch, batch * 1000 / n, bare * 1000 / n, (batch - bare) * 1000 / n, anySelection(9));
    guiBenchClose(bench);
    return 0;
}

// bench_query - figures of the query dialog and the task editing, on the
// X display named by DISPLAY (run it under xvfb-run, for example):
//   task insertion: a task inserted at the top of a 99-task list through
//     the Create Tasks dialog, which moves every task one slot down and
//     writes the preference file once per move;
//   query: the Defects window filled through its query dialog's OK from a
//     Report that prints 50,000 raw lines.
// The programs the client runs are small scripts in a temporary directory
// put first on PATH; HOME is that directory too.
//
// Usage: bench_query [lines]   (lines default 50000)
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "guibench.h"
#include "dialog.h"
#include "query.h"
#include "stal.h"

// Writes an executable shell script.
static void script(const std::string &path, const std::string &body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

int main(int argc, char **argv) {
    int lines = argc > 1 ? atoi(argv[1]) : 50000;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_query: needs an X display (DISPLAY)\n");
        return 1;
    }
    char dirTemplate[] = "/tmp/bench_queryXXXXXX";
    std::string dir = mkdtemp(dirTemplate);
    std::string raw = dir + "/defects.raw";
    {
        initialize();
        init_list();
        int fields = xlumen.rawFieldCount[5];
        std::ofstream out(raw);
        for (int i = 0; i < lines; i++) {
            for (int f = 0; f < fields; f++) out << (f ? "|" : "") << (f == 1 ? "d" + std::to_string(i) : "v" + std::to_string(f));
            out << '\n';
        }
    }
    // Report prints the raw lines for a list query and nothing else.
    script(dir + "/Report", "case \"$1\" in -raw) cat '" + raw + "' ;; esac\n");
    for (const char *p : {"Defect", "Feature", "File", "User"}) script(dir + "/" + p, "exit 0\n");
    std::string rc = "*family:\tbench\n*userID:\tbench\n";
    for (int i = 1; i <= 99; i++)
        rc += "*task" + std::to_string(i) + "_description:\ttask " + std::to_string(i) + "\n*task" +
              std::to_string(i) + "_window:\tdefect\n*task" + std::to_string(i) + "_query:\tage > " +
              std::to_string(i) + "\n";
    std::ofstream(dir + "/.tavorc") << rc;
    setenv("HOME", dir.c_str(), 1);
    setenv("PATH", (dir + ":" + getenv("PATH")).c_str(), 1);
    if (chdir(dir.c_str()) != 0) return 1;
    setlocale(LC_ALL, "C.UTF-8");
    static char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *args[] = {a0, a1, a2, nullptr};
    int n = 3;
    if (tavoStart(&n, args) != 0) return 1;

    // A task at the top of 99 tasks.
    Widget list = xlumen.list[WIN_TASKS];
    XmListSelectPos(list, 1, True);
    task_create(nullptr, xlumen.appShell, nullptr);
    Widget d = XtNameToWidget(xlumen.appShell, "*prompt");
    DialogRec *r = dialogRecord(d);
    XmTextFieldSetString(r->texts[0], const_cast<char *>("at the top"));
    XmTextFieldSetString(r->texts[1], const_cast<char *>("state = 'open'"));
    XmListSelectPos(r->choiceList, 6, False);
    auto t0 = Clock::now();
    XmAnyCallbackStruct ok = {XmCR_OK, nullptr};
    XtCallCallbacks(d, XmNokCallback, &ok);
    double s = since(t0);
    printf("task insertion: at the top of 99 tasks in %.1f ms (now %d tasks, first \"%s\", last \"%s\")\n", s * 1000,
           numOfTasks(), getUdbTaskDesc(0), getUdbTaskDesc(99));

    // The Defects window filled through its query dialog.
    open_list_window(5, nullptr);
    QueryViewRec *q = xlumen.queryTable[5];
    report_create(nullptr, q, nullptr);
    set_query_row(q, 3, "open", OP_EQ, SORT_NONE);
    t0 = Clock::now();
    reportCB(nullptr, q, nullptr);  // not the Apply button: OK
    s = since(t0);
    printf("query: %d lines into the Defects window through the query dialog in %.3f s, %.0f lines/s\n",
           list_get_itemCount(xlumen.list[5]), s, list_get_itemCount(xlumen.list[5]) / s);
    std::string clean = "rm -rf '" + dir + "'";
    return system(clean.c_str()) == 0 ? 0 : 1;
}

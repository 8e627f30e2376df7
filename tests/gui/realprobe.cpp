// realprobe.cpp - a client process for the tests against a running tavod:
// starts the client (its start-up runs the real Report -help and the
// "-raw -configInfo" commands), opens list window argv[1] with the where
// clause argv[2], prints the built-in field flags, the number of defect
// configurable fields and every list line, and writes the window as the
// PNG argv[3].  It lives apart from the test program because the client
// and the server's libraries each bring their own message formatter.
#include <X11/Intrinsic.h>
#include <Xm/List.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "configfields.h"
#include "stal.h"

// Lets the toolkit handle what is pending for a while.
static void pumpEvents() {
    for (int i = 0; i < 20; i++) {
        XSync(xlumen.display, False);
        while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
    }
}

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    int window = atoi(argv[1]);
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();
    printf("flags %d %d %d\n", xlumen.builtinFlags[0], xlumen.builtinFlags[1], xlumen.builtinFlags[2]);
    printf("defect fields %d\n", defectConfigFields.count);
    Widget shell = open_list_window(window, argv[2]);
    pumpEvents();
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(xlumen.list[window], XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        printf("line %s\n", t ? t : "");
        XtFree(t);
    }
    XRaiseWindow(xlumen.display, XtWindow(shell));
    pumpEvents();
    std::string cmd = "xwd -silent -display " + std::string(DisplayString(xlumen.display)) + " -id " +
                      std::to_string(XtWindow(shell)) + " | xwdtopnm 2>/dev/null | pnmtopng > " + argv[3];
    fflush(stdout);
    return system(cmd.c_str()) == 0 ? 0 : 4;
}

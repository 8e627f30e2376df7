// realwinprobe.cpp - a client process for the tests against a running
// tavod: starts the client, opens list window argv[1] through its builder
// with the where clause argv[2], prints the labels of its menu bar and
// every list line, and writes the window as the PNG argv[3].  It lives
// apart from the test program because the client and the server's
// libraries each bring their own message formatter.
#include <X11/Intrinsic.h>
#include <Xm/List.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "probekit.h"
#include "stal.h"

// Prints the labels of the menu bar's cascades under w, in order.
static void printMenus(Widget w) {
    if (!XtIsComposite(w)) return;
    if (!strcmp(XtName(w), "menubar")) {
        WidgetList list = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &list, XmNnumChildren, &n, nullptr);
        printf("menus");
        for (Cardinal i = 0; i < n; i++) {
            XmString s = nullptr;
            XtVaGetValues(list[i], XmNlabelString, &s, nullptr);
            char *t = getNLstring(s);
            printf(" %s", t ? t : "");
            XtFree(t);
            XmStringFree(s);
        }
        printf("\n");
        return;
    }
    WidgetList list = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &list, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; i++) printMenus(list[i]);
}

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    int window = atoi(argv[1]);
    if (window < 0 || window >= 20) return 2;
    if (startProbeClient() != 0) return 3;
    xlumen.windowBuilder[window](nullptr, argv[2], nullptr);
    pumpEvents();
    Widget shell = xlumen.window[window];
    if (!shell) return 5;
    printMenus(shell);
    printLines(window);
    return writeShot(shell, argv[3], true);
}

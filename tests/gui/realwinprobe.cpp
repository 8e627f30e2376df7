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

#include "stal.h"

// Lets the toolkit handle what is pending for a while.
static void pumpEvents() {
    for (int i = 0; i < 20; i++) {
        XSync(xlumen.display, False);
        while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
    }
}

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
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();
    xlumen.windowBuilder[window](nullptr, argv[2], nullptr);
    pumpEvents();
    Widget shell = xlumen.window[window];
    if (!shell) return 5;
    printMenus(shell);
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(xlumen.list[window], XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        printf("line %s\n", t ? t : "");
        XtFree(t);
    }
    XtVaSetValues(shell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
    XRaiseWindow(xlumen.display, XtWindow(shell));
    pumpEvents();
    std::string cmd = "xwd -silent -display " + std::string(DisplayString(xlumen.display)) + " -id " +
                      std::to_string(XtWindow(shell)) + " | xwdtopnm 2>/dev/null | pnmtopng > " + argv[3];
    fflush(stdout);
    return system(cmd.c_str()) == 0 ? 0 : 4;
}

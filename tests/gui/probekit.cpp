// probekit.cpp - the shared part of the client processes of the tests
// against a running tavod (probekit.h).
#include "probekit.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>

#include <cstdio>
#include <cstdlib>

#include "stal.h"

// Starts the client as a user would, only without a process of its own
// for the command runner.
int startProbeClient() {
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    int status = tavoStart(&targc, targv);
    if (status == 0) pumpEvents();
    return status;
}

// Twenty rounds of a round trip to the server and the events it brought.
void pumpEvents() {
    for (int i = 0; i < 20; i++) {
        XSync(xlumen.display, False);
        while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
    }
}

// Raises the window and pipes xwd through the netpbm converters.
int writeShot(Widget shell, const char *png, bool toCorner) {
    if (toCorner) XtVaSetValues(shell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
    XRaiseWindow(xlumen.display, XtWindow(shell));
    pumpEvents();
    std::string cmd = "xwd -silent -display " + std::string(DisplayString(xlumen.display)) + " -id " +
                      std::to_string(XtWindow(shell)) + " | xwdtopnm 2>/dev/null | pnmtopng > " + png;
    fflush(stdout);
    return system(cmd.c_str()) == 0 ? 0 : 4;
}

// Walks the widget tree under w, popups included; gadgets hold no boxes.
void printBoxes(Widget w) {
    if (!XtIsWidget(w)) return;
    if (XtIsSubclass(w, xmMessageBoxWidgetClass) && XtIsManaged(w)) {
        XmString s = nullptr;
        XtVaGetValues(w, XmNmessageString, &s, nullptr);
        char *t = getNLstring(s);
        printf("box %s\n", t ? t : "");
        XtFree(t);
    }
    if (XtIsComposite(w)) {
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; i++) printBoxes(children[i]);
    }
    for (Cardinal i = 0; i < w->core.num_popups; i++) printBoxes(w->core.popup_list[i]);
}

// Reads the list's items as the user sees them.
std::vector<std::string> printLines(int window) {
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(xlumen.list[window], XmNitemCount, &n, XmNitems, &items, nullptr);
    std::vector<std::string> lines;
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        printf("line %s\n", t ? t : "");
        lines.push_back(t ? t : "");
        XtFree(t);
    }
    return lines;
}

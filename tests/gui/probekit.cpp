// probekit.cpp - the shared part of the client processes of the tests
// against a running tavod (probekit.h).
#include "probekit.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "stal.h"

// The message boxes that printBoxes has shown to the test, and those that
// the start-up left open: no probe expects one of those, so printBoxes
// never counts them as seen and the probe fails on them at its end.
static std::set<Widget> seenBoxes, startupBoxes;

// Calls visit for every managed message box under w and popped up from it.
static void eachBox(Widget w, const std::function<void(Widget)> &visit) {
    if (!XtIsWidget(w) || w->core.being_destroyed) return;
    if (XtIsSubclass(w, xmMessageBoxWidgetClass) && XtIsManaged(w)) visit(w);
    if (XtIsComposite(w)) {
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; i++) eachBox(children[i], visit);
    }
    for (Cardinal i = 0; i < w->core.num_popups; i++) eachBox(w->core.popup_list[i], visit);
}

// The whole text of a message box, its lines joined by newlines
// (XtMalloc'd).
static char *boxText(Widget box) {
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    std::string text;
    XmStringContext context;
    if (s && XmStringInitContext(&context, s)) {
        char *segment = nullptr;
        XmStringCharSet charset = nullptr;
        XmStringDirection direction;
        Boolean separator = False;
        while (XmStringGetNextSegment(context, &segment, &charset, &direction, &separator)) {
            text += segment ? segment : "";
            if (separator) text += '\n';
            XtFree(segment), XtFree(charset);
            segment = nullptr, charset = nullptr;
        }
        XmStringFreeContext(context);
    }
    XmStringFree(s);
    return XtNewString(text.c_str());
}

// At the end of a probe: every box still open that the test was not shown
// is printed as "unexpected box <text>" and fails the probe (status 9).
static void checkBoxes() {
    if (!xlumen.appShell) return;
    bool unexpected = false;
    eachBox(xlumen.appShell, [&](Widget box) {
        if (seenBoxes.count(box)) return;
        char *t = boxText(box);
        printf("unexpected box %s\n", t);
        unexpected = true;
        XtFree(t);
    });
    fflush(stdout);
    if (unexpected) _exit(9);
}

// Starts the client as a user would, only without a process of its own
// for the command runner.
int startProbeClient() {
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    int status = tavoStart(&targc, targv);
    if (status == 0) {
        pumpEvents();
        eachBox(xlumen.appShell, [](Widget box) { startupBoxes.insert(box); });
        atexit(checkBoxes);
    }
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
// The boxes printed count as seen by the test.
void printBoxes(Widget w) {
    eachBox(w, [](Widget box) {
        if (startupBoxes.count(box)) return;
        char *t = boxText(box);
        printf("box %s\n", t);
        XtFree(t);
        seenBoxes.insert(box);
    });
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

// realopendefect.cpp - a client process for the tests against a running
// tavod: starts the client, opens the Defects window with auto-refresh on
// and the where clause argv[1], chooses Actions > Open..., fills the
// Component row with root, the remarks and the abstract argv[2] and
// presses OK; prints the dialog's success flag, the texts of the message
// boxes and every list line afterwards, and writes the dialog as the PNG
// argv[3] and the window as argv[4].  It lives apart from the test program
// because the client and the server's libraries each bring their own
// message formatter.
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "actions.h"
#include "dialog.h"

constexpr int DEFECTS = 5;

// Lets the toolkit handle what is pending for a while.
static void pumpEvents() {
    for (int i = 0; i < 20; i++) {
        XSync(xlumen.display, False);
        while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
    }
}

// Writes the X window of shell as a PNG; 0 when it was written.
static int shot(Widget shell, const char *png) {
    XRaiseWindow(xlumen.display, XtWindow(shell));
    pumpEvents();
    std::string cmd = "xwd -silent -display " + std::string(DisplayString(xlumen.display)) + " -id " +
                      std::to_string(XtWindow(shell)) + " | xwdtopnm 2>/dev/null | pnmtopng > " + png;
    fflush(stdout);
    return system(cmd.c_str());
}

// Prints the text of every managed message box under w and popped up
// from it.
static void printBoxes(Widget w) {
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

int main(int argc, char **argv) {
    if (argc != 5) return 2;
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();
    putUdbAutoRefresh(True, DEFECTS);
    Widget shell = open_list_window(DEFECTS, argv[1]);
    pumpEvents();
    char *keys[KEY_SLOTS] = {};
    Widget d = defect_create(shell, keys);
    if (!d) return 5;
    DialogRec *r = dialogRecord(d);
    XmTextFieldSetString(r->texts[0], const_cast<char *>("root"));
    XmTextFieldSetString(r->texts[1], const_cast<char *>("opened from the Defects window"));
    XmTextFieldSetString(r->texts[2], argv[2]);
    pumpEvents();
    if (shot(XtParent(d), argv[3]) != 0) return 4;
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(d, XmNokCallback, &cb);
    pumpEvents();
    printf("success %d\n", r->success);
    printf("shown %d\n", XtIsManaged(d) ? 1 : 0);
    printBoxes(shell);
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(xlumen.list[DEFECTS], XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        printf("line %s\n", t ? t : "");
        XtFree(t);
    }
    return shot(shell, argv[4]) == 0 ? 0 : 4;
}

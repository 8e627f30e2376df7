// realdialog.cpp - a client process for the tests against a running tavod:
// starts the client, opens the Releases window with auto-refresh on and the
// where clause argv[1], fills a field dialog of stem "Release -create "
// with the release argv[2] and presses its OK; prints the dialog's success
// flag, the texts of the message boxes and every list line afterwards, and
// writes the dialog as the PNG argv[3] and the window as argv[4].  It lives
// apart from the test program because the client and the server's
// libraries each bring their own message formatter.
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog.h"

constexpr int RELEASES = 14;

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

// Prints the text of every message box under w, and of those popped up
// from it.
static void printBoxes(Widget w) {
    if (!XtIsWidget(w)) return;  // gadgets hold no boxes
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
    putUdbAutoRefresh(True, RELEASES);
    Widget shell = open_list_window(RELEASES, argv[1]);
    pumpEvents();
    static const char *labels[] = {"Release:", "Component:", "Process:", "Description:"};
    static const int maxLengths[] = {16, 33, 16, 64}, columns[] = {17, 17, 17, 41};
    static const int single[] = {1, 1, 1, 0}, quote[] = {0, 0, 0, 1};
    static const char *literals[] = {"", " -component ", " -process ", " -description "};
    static const char *initial[] = {nullptr, "root", "track", nullptr};
    static const char *buttonLabels[] = {nullptr, nullptr, nullptr, nullptr};
    static const XtCallbackProc callbacks[] = {nullptr, nullptr, nullptr, nullptr};
    static const unsigned char required[] = {1, 1, 1, 0};
    Widget d = create_dialog_type1("Release -create ", "TAVO - Create Release", nullptr, labels, maxLengths, columns,
                                   initial, single, quote, literals, nullptr, callbacks, buttonLabels, 4, required,
                                   shell, RELEASES, 0, dialog_type1_OK, cancelCB, 0, 1, 1);
    DialogRec *r = dialogRecord(d);
    XmTextFieldSetString(r->texts[0], argv[2]);
    XmTextFieldSetString(r->texts[3], const_cast<char *>("made by the dialog's OK"));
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
    XtVaGetValues(xlumen.list[RELEASES], XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        printf("line %s\n", t ? t : "");
        XtFree(t);
    }
    return shot(shell, argv[4]) == 0 ? 0 : 4;
}

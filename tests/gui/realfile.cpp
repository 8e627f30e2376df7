// realfile.cpp - a client process for the tests against a running tavod:
// opens the Files window with the where clause argv[1], selects its first
// line, checks that file out through Actions > Check Out... into the
// working directory, appends the line argv[2] to it and checks it in
// through Actions > Check In... with the remarks argv[3].  Prints every
// list line, each dialog's success flag and the message boxes' texts;
// writes the Check In dialog as the PNG argv[4].  It lives apart from the
// test program because the client and the server's libraries each bring
// their own message formatter.
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/ShellP.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "actions.h"
#include "dialog.h"
#include "probekit.h"

constexpr int FILES = 8;

// The newest shown dialog under the Files window.
static Widget newestDialog(Widget shell) {
    Widget found = nullptr;
    for (Cardinal i = 0; i < shell->core.num_popups; i++) {
        Widget popup = shell->core.popup_list[i];
        if (!((ShellWidget)popup)->shell.popped_up) continue;
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(popup, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal k = 0; k < n; k++)
            if (dialogRecord(children[k]) && XtIsManaged(children[k])) found = children[k];
    }
    return found;
}

// Runs an action through the dispatcher of its menu item and presses OK
// of its dialog after fill; the dialog's success flag, -1 without one.
static int runAction(Widget shell, DispatchAction action, void (*fill)(DialogRec *), const char *png) {
    Widget item = XtVaCreateWidget("item", xmPushButtonWidgetClass, shell, XmNuserData, (XtPointer)(long)FILES,
                                   nullptr);
    type_2(item, (XtPointer)action, nullptr);
    pumpEvents();
    Widget d = newestDialog(shell);
    if (!d) return -1;
    DialogRec *r = dialogRecord(d);
    if (fill) fill(r);
    pumpEvents();
    if (png && writeShot(XtParent(d), png) != 0) return -2;
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(d, XmNokCallback, &cb);
    pumpEvents();
    printBoxes(shell);
    return r->success;
}

static const char *remarks;

// Types the remarks of Check In.
static void typeRemarks(DialogRec *r) { XmTextFieldSetString(r->texts[5], const_cast<char *>(remarks)); }

int main(int argc, char **argv) {
    if (argc != 5) return 2;
    if (startProbeClient() != 0) return 3;
    Widget shell = open_list_window(FILES, argv[1]);
    pumpEvents();
    if (printLines(FILES).empty()) return 5;
    XmListSelectPos(xlumen.list[FILES], 1, True);
    const SelectionRecord *line = xlumen.selection[FILES].head;
    if (!line) return 6;
    printf("keys %s %s\n", line->key[0], line->key[1]);
    printf("checkout %d\n", runAction(shell, file_out, nullptr, nullptr));
    std::string path = std::string(getUdbDirectory()) + "/" + line->key[0];
    std::ofstream(path, std::ios::app) << argv[2] << "\n";
    remarks = argv[3];
    printf("checkin %d\n", runAction(shell, file_in, typeRemarks, argv[4]));
    fflush(stdout);
    return 0;
}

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
#include "probekit.h"

constexpr int DEFECTS = 5;

int main(int argc, char **argv) {
    if (argc != 5) return 2;
    if (startProbeClient() != 0) return 3;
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
    if (writeShot(XtParent(d), argv[3]) != 0) return 4;
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(d, XmNokCallback, &cb);
    pumpEvents();
    printf("success %d\n", r->success);
    printf("shown %d\n", XtIsManaged(d) ? 1 : 0);
    printBoxes(shell);
    printLines(DEFECTS);
    return writeShot(shell, argv[4]);
}

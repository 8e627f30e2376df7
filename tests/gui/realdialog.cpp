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
#include "probekit.h"

constexpr int RELEASES = 14;

int main(int argc, char **argv) {
    if (argc != 5) return 2;
    if (startProbeClient() != 0) return 3;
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
    if (writeShot(XtParent(d), argv[3]) != 0) return 4;
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(d, XmNokCallback, &cb);
    pumpEvents();
    printf("success %d\n", r->success);
    printf("shown %d\n", XtIsManaged(d) ? 1 : 0);
    printBoxes(shell);
    printLines(RELEASES);
    return writeShot(shell, argv[4]);
}

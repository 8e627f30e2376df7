// realprobe.cpp - a client process for the tests against a running tavod:
// starts the client (its start-up runs the real Report -help and the
// "-raw -configInfo" commands), opens list window argv[1] with the where
// clause argv[2], prints the built-in field flags, the number of defect
// configurable fields and every list line, and writes the window as the
// PNG argv[3]; then double-clicks the first line and prints and writes
// (argv[3] with "-info" before ".png") the Information window.  It lives apart from the test program because the client
// and the server's libraries each bring their own message formatter.
#include <X11/Intrinsic.h>
#include <Xm/List.h>
#include <Xm/Text.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "configfields.h"
#include "probekit.h"
#include "stal.h"

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    int window = atoi(argv[1]);
    if (startProbeClient() != 0) return 3;
    printf("flags %d %d %d\n", xlumen.builtinFlags[0], xlumen.builtinFlags[1], xlumen.builtinFlags[2]);
    printf("defect fields %d\n", defectConfigFields.count);
    Widget shell = open_list_window(window, argv[2]);
    pumpEvents();
    int n = (int)printLines(window).size();
    if (writeShot(shell, argv[3], true) != 0) return 4;
    // A double-click on the first line shows its details in the
    // Information window.
    if (n > 0) {
        XmListSelectPos(xlumen.list[window], 1, True);
        XmListCallbackStruct cb = {};
        cb.reason = XmCR_DEFAULT_ACTION;
        XtCallCallbacks(xlumen.list[window], XmNdefaultActionCallback, &cb);
        pumpEvents();
        if (xlumen.window[WIN_INFORMATION] && xlumen.list[WIN_INFORMATION]) {
            char *text = XmTextGetString(xlumen.list[WIN_INFORMATION]);
            printf("info %s\n", text ? text : "");
            XtFree(text);
            std::string png = argv[3];
            png.replace(png.size() - 4, 4, "-info.png");
            if (writeShot(xlumen.window[WIN_INFORMATION], png.c_str(), true) != 0) return 4;
        }
    }
    fflush(stdout);
    return 0;
}

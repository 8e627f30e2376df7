// realactions.cpp - a client process for the tests against a running tavod:
// creates the user argv[1] through the Create User dialog, adds the host
// list entry argv[2]@argv[3] for it through the Add Host dialog, opens the
// Host Lists window and removes the entry again through Remove's question
// box.  Prints each dialog's success flag, the list lines and the selection
// left; writes the Create User dialog as the PNG argv[4].  No message box is
// expected on the way: any box still open at the end, one from the start-up
// included, is printed as unexpected and fails the probe.  A process of its
// own, like realdialog.cpp.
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

// Types the texts into the dialog's first fields.
static void fill(Widget d, std::initializer_list<const char *> texts) {
    DialogRec *r = dialogRecord(d);
    int k = 0;
    for (const char *t : texts) XmTextFieldSetString(r->texts[k++], const_cast<char *>(t));
}

int main(int argc, char **argv) {
    if (argc != 5) return 2;
    if (startProbeClient() != 0) return 3;
    XmAnyCallbackStruct ok = {XmCR_OK, nullptr};
    char *slots[KEY_SLOTS] = {};
    Widget user = user_create(xlumen.appShell, slots);
    fill(user, {argv[1], "js@example.org", "John Smith", "lab"});
    pumpEvents();
    if (writeShot(XtParent(user), argv[4]) != 0) return 4;
    XtCallCallbacks(user, XmNokCallback, &ok);
    pumpEvents();
    printf("user success %d\n", dialogRecord(user)->success);
    Widget host = host_create(xlumen.appShell, slots);
    fill(host, {argv[2], argv[3], argv[1]});
    XtCallCallbacks(host, XmNokCallback, &ok);
    pumpEvents();
    printf("host success %d\n", dialogRecord(host)->success);
    open_list_window(10, "1=1");
    pumpEvents();
    Widget list = xlumen.list[10];
    std::vector<std::string> lines = printLines(10);
    int entry = 0;
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].rfind(std::string(argv[2]) + " ", 0) == 0) entry = (int)i + 1;
    if (entry == 0) return 5;
    XmListSelectPos(list, entry, True);
    printf("selected %d\n", anySelection(10));
    Widget question = host_delete(xlumen.window[10], slots);
    XtCallCallbacks(question, XmNokCallback, &ok);
    pumpEvents();
    printf("left %d\n", anySelection(10));
    return 0;
}

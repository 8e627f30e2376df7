// realcmdlines.cpp - a client process for the tests against a running
// tavod: opens the Files window and goes through every file action of its
// menus (and Create), each dialog filled and confirmed as a user would,
// with the recording program standing in for File on PATH.  The words of
// every command line are left in the recording program's log, where the
// test program takes them and runs the real File program with them.
// Prints "ran <case> <success flag>" per action.  It lives apart from the
// test program because the client and the server's libraries each bring
// their own message formatter.
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions.h"
#include "dialog.h"
#include "probekit.h"

constexpr int FILES = 8;

namespace {

struct Fill {
    int field;
    const char *text;
};
struct Flip {
    int toggle;
    bool state;
};

// One action: its preset slots, the fields typed and the boxes flipped.
struct Case {
    const char *name;
    Widget (*action)(Widget, char **);
    std::vector<const char *> slots;
    std::vector<Fill> fills;
    std::vector<Flip> flips;
};

// Every file action with the fields that its dialog offers filled.
const Case cases[] = {
    {"check out", file_out, {"src/a.c ", "r1"}, {}, {}},
    {"check in", file_in, {"src/a.c ", "r1"}, {{5, "typo"}}, {}},
    {"check out, force", file_out, {"src/a.c ", "r1"}, {}, {{0, true}}},
    {"unlock, blank directory", file_unlock, {"src/a.c ", "r1"}, {{2, ""}}, {}},
    {"lock, force", file_lock, {"src/a.c ", "r1"}, {}, {{0, true}}},
    {"unlock", file_unlock, {"src/a.c ", "r1"}, {}, {}},
    {"check in, tracks and common releases", file_in, {"src/a.c ", "r1"}, {{3, "1234"}, {4, "r2"}}, {{0, true}}},
    {"extract, permissions", file_extract, {"src/a.c ", "r1"}, {{3, "1.1"}, {4, "444"}, {5, "755"}}, {{0, false}}},
    {"contents", file_show_content, {"src/a.c ", "r1"}, {{2, "1.1"}}, {{0, false}}},
    {"link", file_link, {"src/a.c ", "r1"}, {{2, "r2"}, {3, "1.1"}}, {}},
    {"link, tracks", file_link, {"src/b.c ", "r1"}, {{2, "r2"}, {4, "1234"}}, {}},
    {"component", file_reassign_comp, {"src/a.c ", "r1"}, {{2, "lib"}}, {}},
    {"properties", file_modify, {"src/a.c ", "r1"}, {{2, "0644"}}, {}},
    {"path name", file_rename, {"src/b.c", "r1"}, {{2, "src/c.c"}}, {}},
    {"path name, tracks and common releases", file_rename, {"src/c.c", "r1"},
     {{2, "src/d.c"}, {3, "1234"}, {4, "r2"}}, {{0, true}}},
    {"undo, tracks and common releases", file_undo, {"src/a.c ", "r1"}, {{2, "1234"}, {3, "r2"}}, {{0, true}}},
    {"undo", file_undo, {"src/a.c ", "r1"}, {}, {}},
    {"delete, tracks and common releases", file_delete, {"src/a.c ", "r1"}, {{2, "1234"}, {3, "r2"}},
     {{0, true}}},
    {"delete", file_delete, {"src/a.c ", "r1"}, {}, {}},
    {"recreate, tracks and common releases", file_recreate, {"src/a.c ", "r1"}, {{2, "1234"}, {3, "r2"}},
     {{0, true}}},
    {"recreate", file_recreate, {"src/a.c ", "r1"}, {}, {}},
    {"destroy", file_destroy, {"src/a.c ", "r2"}, {}, {}},
    {"details, nothing selected", file_show_details, {}, {{0, "src/d.c"}, {1, "r1"}}, {}},
    {"create", file_create, {}, {{0, "src/new.c "}, {1, "r1"}, {2, "root"}, {4, "made here"}}, {}},
};

}  // namespace

int main() {
    if (startProbeClient() != 0) return 3;
    Widget shell = open_list_window(FILES, "1=0");
    pumpEvents();
    if (!shell) return 5;
    for (const Case &c : cases) {
        char *slots[KEY_SLOTS] = {};
        std::vector<std::string> keep(c.slots.begin(), c.slots.end());
        for (size_t i = 0; i < keep.size(); i++) slots[i] = keep[i].data();
        Widget d = c.action(shell, slots);
        pumpEvents();
        if (!d) {
            printf("ran %s none\n", c.name);
            continue;
        }
        DialogRec *r = dialogRecord(d);
        for (const Flip &f : c.flips) XmToggleButtonSetState(r->toggles[f.toggle], f.state, True);
        for (const Fill &f : c.fills) XmTextFieldSetString(r->texts[f.field], const_cast<char *>(f.text));
        XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
        XtCallCallbacks(d, XmNokCallback, &cb);
        pumpEvents();
        printf("ran %s %d\n", c.name, r->success);
        printBoxes(shell);
        fflush(stdout);
    }
    return 0;
}

// realcmdlines.cpp - a client process for the tests against a running
// tavod: opens the Files, Tracks, Releases and Environment Lists windows
// and goes through every file action of the Files window's menus (and
// Create) and the actions of the other three, each dialog filled and
// confirmed as a user would, with the recording program standing in for
// File, Track, Linkage, Release and Environment on PATH.  The words of
// every command line are left in the recording program's log, where the
// test program takes them and runs the real programs with them.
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

constexpr int FILES = 8, TRACKS = 17, RELEASES = 14, ENVIRONMENTS = 7;

namespace {

struct Fill {
    int field;
    const char *text;
};
struct Flip {
    int toggle;
    bool state;
};

// One action of a window: its preset slots, the fields typed and the boxes
// flipped (a negative toggle -k types a date into field k after the
// flips).
struct Case {
    const char *name;
    int window;
    Widget (*action)(Widget, char **);
    std::vector<const char *> slots;
    std::vector<Fill> fills;
    std::vector<Flip> flips;
};

// Every file action with the fields that its dialog offers filled.
const Case cases[] = {
    {"check out", FILES, file_out, {"src/a.c ", "r1"}, {}, {}},
    {"check in", FILES, file_in, {"src/a.c ", "r1"}, {{5, "typo"}}, {}},
    {"check out, force", FILES, file_out, {"src/a.c ", "r1"}, {}, {{0, true}}},
    {"unlock, blank directory", FILES, file_unlock, {"src/a.c ", "r1"}, {{2, ""}}, {}},
    {"lock, force", FILES, file_lock, {"src/a.c ", "r1"}, {}, {{0, true}}},
    {"unlock", FILES, file_unlock, {"src/a.c ", "r1"}, {}, {}},
    {"check in, tracks and common releases", FILES, file_in, {"src/a.c ", "r1"}, {{3, "1234"}, {4, "r2"}}, {{0, true}}},
    {"extract, permissions", FILES, file_extract, {"src/a.c ", "r1"}, {{3, "1.1"}, {4, "444"}, {5, "755"}},
     {{0, false}}},
    {"contents", FILES, file_show_content, {"src/a.c ", "r1"}, {{2, "1.1"}}, {{0, false}}},
    {"link", FILES, file_link, {"src/a.c ", "r1"}, {{2, "r2"}, {3, "1.1"}}, {}},
    {"link, tracks", FILES, file_link, {"src/b.c ", "r1"}, {{2, "r2"}, {4, "1234"}}, {}},
    {"component", FILES, file_reassign_comp, {"src/a.c ", "r1"}, {{2, "lib"}}, {}},
    {"properties", FILES, file_modify, {"src/a.c ", "r1"}, {{2, "0644"}}, {}},
    {"path name", FILES, file_rename, {"src/b.c", "r1"}, {{2, "src/c.c"}}, {}},
    {"path name, tracks and common releases", FILES, file_rename, {"src/c.c", "r1"},
     {{2, "src/d.c"}, {3, "1234"}, {4, "r2"}}, {{0, true}}},
    {"undo, tracks and common releases", FILES, file_undo, {"src/a.c ", "r1"}, {{2, "1234"}, {3, "r2"}}, {{0, true}}},
    {"undo", FILES, file_undo, {"src/a.c ", "r1"}, {}, {}},
    {"delete, tracks and common releases", FILES, file_delete, {"src/a.c ", "r1"}, {{2, "1234"}, {3, "r2"}},
     {{0, true}}},
    {"delete", FILES, file_delete, {"src/a.c ", "r1"}, {}, {}},
    {"recreate, tracks and common releases", FILES, file_recreate, {"src/a.c ", "r1"}, {{2, "1234"}, {3, "r2"}},
     {{0, true}}},
    {"recreate", FILES, file_recreate, {"src/a.c ", "r1"}, {}, {}},
    {"destroy", FILES, file_destroy, {"src/a.c ", "r2"}, {}, {}},
    {"details, nothing selected", FILES, file_show_details, {}, {{0, "src/d.c"}, {1, "r1"}}, {}},
    {"create", FILES, file_create, {}, {{0, "src/new.c "}, {1, "r1"}, {2, "root"}, {4, "made here"}}, {}},
    {"create tracks", TRACKS, track_create, {}, {{0, "1234"}, {1, "r1"}, {2, "t1"}, {3, "root"}}, {}},
    {"target", TRACKS, track_modify, {"1234 ", "r1"}, {{2, "t9"}}, {}},
    {"owner", TRACKS, track_reassign_owner, {"1234 ", "r1"}, {{2, "root"}}, {}},
    {"check, blank level", TRACKS, track_linkage, {"1234 ", "r1"}, {}, {}},
    {"coupling", TRACKS, track_create_linkage, {"1234 1240 ", "r1"}, {}, {}},
    {"commit", TRACKS, track_commit, {"1234 ", "r1"}, {}, {}},
    {"create release", RELEASES, release_create, {}, {{0, "r3"}, {1, "root"}, {2, "none"}, {4, "made here"}}, {}},
    {"rename release", RELEASES, release_rename, {"r3"}, {{1, "r4"}}, {}},
    {"link committed", RELEASES, release_link, {"r1 "}, {{1, "r2"}}, {{1, true}}},
    {"link after a date", RELEASES, release_link, {"r1 "}, {{1, "r2"}}, {{2, true}, {-3, false}}},
    {"extract committed", RELEASES, release_extract, {"r1 "}, {{2, "nohost.invalid"}, {3, "/tmp/tavo-nowhere"}},
     {{1, true}}},
    {"process", RELEASES, release_show_process, {}, {{0, "r1"}}, {}},
    {"add environments", ENVIRONMENTS, environment_create, {}, {{0, "lab1"}, {1, "r1"}, {2, "root"}}, {}},
    {"tester", ENVIRONMENTS, environment_reassign, {}, {{0, "lab1"}, {1, "r1"}, {2, "root"}}, {}},
    {"remove environments", ENVIRONMENTS, environment_delete, {}, {{0, "lab1"}, {1, "r1"}}, {}},
    {"delete releases", RELEASES, release_delete, {"r4 "}, {}, {}},
};

}  // namespace

int main() {
    if (startProbeClient() != 0) return 3;
    for (int w : {FILES, TRACKS, RELEASES, ENVIRONMENTS}) {
        if (!open_list_window(w, "1=0")) return 5;
        pumpEvents();
    }
    for (const Case &c : cases) {
        Widget shell = xlumen.window[c.window];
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
        XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
        if (!r) {  // a question box
            XtCallCallbacks(d, XmNokCallback, &cb);
            pumpEvents();
            printf("ran %s -1\n", c.name);
            printBoxes(shell);
            continue;
        }
        for (const Flip &f : c.flips)
            if (f.toggle >= 0) XmToggleButtonSetState(r->toggles[f.toggle], f.state, True);
        for (const Fill &f : c.fills) XmTextFieldSetString(r->texts[f.field], const_cast<char *>(f.text));
        for (const Flip &f : c.flips)
            if (f.toggle < 0) XmTextFieldSetString(r->texts[-f.toggle], const_cast<char *>("96/05/13"));
        XtCallCallbacks(d, XmNokCallback, &cb);
        pumpEvents();
        printf("ran %s %d\n", c.name, r->success);
        printBoxes(shell);
        fflush(stdout);
    }
    return 0;
}

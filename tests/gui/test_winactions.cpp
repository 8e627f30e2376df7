// test_winactions.cpp - the actions of the Environment Lists, Files, Tracks
// and Releases windows: the command line of every dialog word for word (the
// words that the recording programs receive), the refusals that run
// nothing, the dispatch of selections into one dialog per release run, the
// selection batches, the kept dialogs and the related lists.
#include "guikit.h"  // gtest before the X headers

#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <unistd.h>

#include <cstring>

#include "actions.h"
#include "dialog.h"

namespace {

// These names are added to the programs GuiSandbox provides itself; the tests below also run File,
// Release and Report, which are not in this list. A test that makes the client run a further
// program needs its name here or in the base.
const std::vector<const char *> PROGRAMS = {"Environment", "Track", "Linkage", "Approver"};

// The sandbox with the extra recording programs and a working directory.
struct Box : GuiSandbox {
    // The base constructor has run by now, so bin and work already hold their paths. The profile's
    // directory is work, which is why the expected "-relative" value is the same path.
    Box() {
        // Every name links to the same recorder binary, so the first word of a recorded argv is
        // what tells the programs apart.
        for (const char *p : PROGRAMS) symlink(RECORDER_BIN, (bin + "/" + p).c_str());
        tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + work + "\n");
    }
};

// Starts the client in the box and opens the list windows given (empty).
void start(const Box &box, std::initializer_list<int> windows) {
    // The box is entered before the client starts, with the display of the kit's X server. The
    // function has to return void because the ASSERT macros leave it with a plain return.
    box.enter(kitServer->display);
    ASSERT_EQ(startClient(), 0);
    for (int w : windows) ASSERT_NE(open_list_window(w, "1=1"), nullptr) << w;
    pump(100);
}

// The text of field k of a dialog.
std::string fieldOf(Widget d, int k) {
    // XmTextFieldGetString hands out an allocated copy that the caller owns, so it is freed once
    // the std::string has its own. The index k must be a field the dialog really has.
    char *t = XmTextFieldGetString(dialogRecord(d)->texts[k]);
    std::string s = t;
    XtFree(t);
    return s;
}

// The shown field and composite dialogs under a window's shell.
std::vector<Widget> shownDialogs(Widget shell) {
    // The order of findWidgets is kept, and the dispatch test relies on it when it takes
    // dialogs[0] for the first release run. Widgets called "prompt" that are hidden or have no
    // dialog record are left out.
    std::vector<Widget> out;
    for (Widget w : findWidgets(shell, "prompt"))
        if (shown(w) && dialogRecord(w)) out.push_back(w);
    return out;
}

using Argv = std::vector<std::string>;
// Text put into texts[field] of the dialog record, replacing whatever the action preset there.
struct Fill {
    int field;
    const char *text;
};
// A toggle of zero or more is an index into the record's toggles. A negative one is no toggle at
// all: its absolute value is the text field that gets the date, and state is then ignored.
struct Flip {
    int toggle;
    bool state;
};

// One dialog, filled and confirmed, and the words its program receives
// ("WORK" stands for the working directory).
struct CommandCase {
    const char *name;
    int window;
    DispatchAction action;
    // The key slots as the dispatcher hands them over: selected names joined with a blank after
    // each one, then the release without one, as in "src/a.c src/b.c " and "2.1". The rename cases
    // pass their single name without the blank. An empty list means that nothing is selected.
    std::vector<const char *> slots;
    std::vector<Fill> fills;
    std::vector<Flip> flips;
    // The complete argument list, program name first. It is compared as a whole, so an extra,
    // missing or reordered word fails the case.
    Argv argv;
    // What the program reads on its standard input. Remarks travel this way: the command line just
    // carries "-remarks" and "-", and blank remarks leave out both words and give empty input.
    std::string input;
};

// Each case opens a dialog by calling its action directly, without the menu, then sets toggles and
// fields, presses OK and compares the one new recorded call.
TEST(GuiWindowActions, EveryDialogMakesItsCommandWordForWord) {
    NEED_XVFB();
    Box box;
    const std::string work = box.work;
    // Some rows test how values are turned into words. "1234 1240" in a field becomes two
    // arguments, while the description with quotes and "$(x)" stays one. In the note history
    // "1234, 12'40" becomes the list ('1234','12''40'), the quote doubled for the query. "Blank"
    // rows show that an empty field drops its option word too.
    const CommandCase cases[] = {
        {"check in", 8, file_in, {"src/a.c src/b.c ", "2.1"}, {{3, "1234"}, {5, "typo"}}, {},
         {"File", "-checkin", "src/a.c", "src/b.c", "-release", "2.1", "-relative", "WORK", "-defect", "1234",
          "-remarks", "-"}, "typo"},
        {"check in, blank remarks", 8, file_in, {"src/a.c ", "2.1"}, {}, {},
         {"File", "-checkin", "src/a.c", "-release", "2.1", "-relative", "WORK"}, ""},
        {"check out, force", 8, file_out, {"src/a.c ", "2.1"}, {}, {{0, true}},
         {"File", "-checkout", "src/a.c", "-release", "2.1", "-relative", "WORK", "-force"}, ""},
        {"extract, no keywords", 8, file_extract, {"src/a.c ", "2.1"}, {{4, "444"}}, {{0, false}},
         {"File", "-extract", "src/a.c", "-release", "2.1", "-relative", "WORK", "-fmask", "444", "-nokeys"}, ""},
        {"extract, version", 8, file_extract, {"src/a.c ", "2.1"}, {{3, "1.3"}, {5, "755"}}, {},
         {"File", "-extract", "src/a.c", "-release", "2.1", "-relative", "WORK", "-version", "1.3", "-dmask",
          "755"}, ""},
        {"contents", 8, file_show_content, {"src/a.c ", "2.1"}, {{2, "1.4"}}, {},
         {"File", "-stdout", "-extract", "src/a.c", "-release", "2.1", "-version", "1.4"}, ""},
        {"unlock, blank directory", 8, file_unlock, {"src/a.c ", "2.1"}, {{2, ""}}, {},
         {"File", "-unlock", "src/a.c", "-release", "2.1"}, ""},
        {"link", 8, file_link, {"src/a.c ", "2.1"}, {{2, "2.2"}, {4, "1234 1240"}}, {},
         {"File", "-link", "src/a.c", "-release", "2.1", "-to", "2.2", "-defect", "1234", "1240"}, ""},
        {"undo, common releases", 8, file_undo, {"src/a.c ", "2.1"}, {{3, "2.0 1.9"}}, {{0, true}},
         {"File", "-undo", "src/a.c", "-release", "2.1", "-common", "2.0", "1.9", "-force"}, ""},
        {"destroy", 8, file_destroy, {"a b ", "2.1"}, {}, {}, {"File", "-destroy", "a", "b", "-release", "2.1"}, ""},
        {"rename, shell text", 8, file_rename, {"src/a.c", "2.1"}, {{2, "src/a.c;touch${IFS}x"}}, {},
         {"File", "-rename", "src/a.c", "-release", "2.1", "-path", "src/a.c;touch${IFS}x"}, ""},
        {"component", 8, file_reassign_comp, {"src/a.c ", "2.1"}, {{2, "parser"}}, {},
         {"File", "-modify", "src/a.c", "-release", "2.1", "-component", "parser"}, ""},
        {"mode", 8, file_modify, {"src/a.c ", "2.1"}, {{2, "0644"}}, {},
         {"File", "-modify", "src/a.c", "-release", "2.1", "-fmode", "0644"}, ""},
        {"details, nothing selected", 8, file_show_details, {}, {{0, "src/a.c"}, {1, "2.1"}}, {},
         {"File", "-long", "-view", "src/a.c", "-release", "2.1"}, ""},
        {"create files", 8, file_create, {}, {{0, "src/new.c "}, {1, "2.1"}, {2, "parser"}, {3, "1234"},
         {4, "some remarks"}}, {{1, true}},
         {"File", "-relative", "WORK", "-create", "src/new.c", "-release", "2.1", "-component", "parser", "-defect",
          "1234", "-remarks", "-", "-binary"}, "some remarks"},
        {"commit", 17, track_commit, {"1234 1240 ", "r1"}, {}, {},
         {"Track", "-commit", "-defect", "1234", "1240", "-release", "r1"}, ""},
        {"check, blank level", 17, track_linkage, {"1234 ", "r1"}, {}, {},
         {"Track", "-check", "-defect", "1234", "-release", "r1"}, ""},
        {"owner", 17, track_reassign_owner, {"1234 ", "r1"}, {{2, "ann"}}, {},
         {"Track", "-assign", "-defect", "1234", "-release", "r1", "-to", "ann"}, ""},
        {"target", 17, track_modify, {"1234 ", "r1"}, {{2, "t9"}}, {},
         {"Track", "-modify", "-defect", "1234", "-release", "r1", "-target", "t9"}, ""},
        {"coupling", 17, track_create_linkage, {"1234 1240 ", "r1"}, {}, {},
         {"Linkage", "-create", "-defect", "1234", "1240", "-release", "r1"}, ""},
        {"create tracks", 17, track_create, {}, {{0, "d1 f2"}, {1, "r1 r2"}, {2, "t1"}, {3, "ann"}}, {},
         {"Track", "-create", "-defect", "d1", "f2", "-release", "r1", "r2", "-target", "t1", "-owner", "ann"}, ""},
        {"note history, nothing selected", 17, track_show_notes, {}, {{0, "1234, 12'40"}}, {},
         {"Report", "-stanza", "-view", "noteView", "-where",
          "defectName in ('1234','12''40') order by defectName, addDate"}, ""},
        {"delete releases", 14, release_delete, {"r1 r2 "}, {}, {}, {"Release", "-delete", "r1", "r2"}, ""},
        {"create release", 14, release_create, {}, {{0, "r3"}, {1, "root"}, {2, "track"}, {4, "it's $(x) \"q\""}}, {},
         {"Release", "-create", "r3", "-component", "root", "-process", "track", "-description",
          "it's $(x) \"q\""}, ""},
        {"rename release", 14, release_rename, {"r1"}, {{1, "r9"}}, {}, {"Release", "-modify", "r1", "-name", "r9"},
         ""},
        {"link committed", 14, release_link, {"r1 "}, {{1, "r2"}, {2, "1234 1240"}}, {{1, true}},
         {"Release", "-link", "r1", "-to", "r2", "-defect", "1234", "1240", "-committed"}, ""},
        {"link after a date", 14, release_link, {"r1 "}, {{1, "r2"}}, {{2, true}, {-3, false}},
         {"Release", "-link", "r1", "-to", "r2", "-date", "96/05/13"}, ""},
        {"extract committed", 14, release_extract, {"r1 r2 "}, {{2, "h1"}, {3, "  /u/build"}}, {{1, true}},
         {"Release", "-extract", "r1", "r2", "-node", "h1", "-root", "/u/build", "-committed"}, ""},
        {"extract after a date, no keywords", 14, release_extract, {"r1 "}, {{2, "h1"}, {3, "/u/b"}, {6, "444"}},
         {{2, true}, {-1, false}, {3, false}},
         {"Release", "-extract", "r1", "-date", "96/05/13", "-node", "h1", "-root", "/u/b", "-fmask", "444",
          "-nokeys"}, ""},
        {"files locked, nothing selected", 14, release_show_locked, {}, {{0, "r1 r2"}}, {},
         {"Report", "-view", "filesOutView", "-where", "releaseName in ('r1','r2') order by fileNuPath"}, ""},
        {"process, nothing selected", 14, release_show_process, {}, {{0, "r1"}}, {},
         {"Release", "-processInfo", "-view", "r1"}, ""},
        {"add environments", 7, environment_create, {}, {{0, "lab1 lab2"}, {1, "2.1"}, {2, "ann"}}, {},
         {"Environment", "-create", "lab1", "lab2", "-release", "2.1", "-tester", "ann"}, ""},
        {"remove environments, nothing selected", 7, environment_delete, {}, {{0, "lab1 lab2"}, {1, "2.1"}}, {},
         {"Environment", "-delete", "lab1", "lab2", "-release", "2.1"}, ""},
        {"tester, nothing selected", 7, environment_reassign, {}, {{0, "lab1 lab2"}, {1, "2.1"}, {2, "ann"}}, {},
         {"Environment", "-modify", "lab1", "lab2", "-release", "2.1", "-tester", "ann"}, ""},
    };
    // One client serves the whole table, so a case runs against whatever the earlier ones left
    // behind, such as stored extract values. Rows that depend on a preset field therefore fill it
    // themselves.
    inChild([&] {
        start(box, {7, 8, 14, 17});
        for (const CommandCase &c : cases) {
            SCOPED_TRACE(c.name);
            // Zero-filled, so the slots a case does not give stay null, which the actions take as
            // nothing selected.
            char *slots[KEY_SLOTS] = {};
            // The slots are plain char pointers, so they point into these writable copies. The
            // vector lives until the end of the iteration and so outlasts the action and the OK.
            std::vector<std::string> keep(c.slots.begin(), c.slots.end());
            for (size_t i = 0; i < keep.size(); i++) slots[i] = keep[i].data();
            Widget d = c.action(xlumen.window[c.window], slots);
            ASSERT_NE(d, nullptr);
            DialogRec *r = dialogRecord(d);
            // Toggles go first and with notify set, so that their callbacks run as on a click.
            // Choosing a date toggle is what makes the date field live; a date typed earlier could
            // be emptied again. For "link after a date", toggle 2 is set here and {-3, false} then
            // puts the date into field 3.
            for (const Flip &f : c.flips)
                if (f.toggle >= 0) XmToggleButtonSetState(r->toggles[f.toggle], f.state, True);
            // The cast is there for Motif's char * parameter; the widget copies the text.
            for (const Fill &f : c.fills) XmTextFieldSetString(r->texts[f.field], const_cast<char *>(f.text));
            for (const Flip &f : c.flips)  // a date typed after its choice (-1: field 1, -3: field 3)
                if (f.toggle < 0) XmTextFieldSetString(r->texts[-f.toggle], const_cast<char *>("96/05/13"));
            // The recorded list keeps growing over all the cases, so the check is made against the
            // count just before OK.
            size_t before = box.calls().size();
            pressOk(d);
            pump(50);
            // Comparing with an empty list, rather than testing for emptiness, prints the text of
            // an unexpected message box when the check fails.
            EXPECT_EQ(boxTexts(d), std::vector<std::string>{});
            // This has to be an ASSERT: with no new call, back() would be the call of the case
            // before and the comparisons below would mislead.
            ASSERT_EQ(box.calls().size(), before + 1);
            Argv expected = c.argv;
            // The directory is known at run time only, so it is put in here. The whole word must
            // match; "WORK" inside a longer argument would stay.
            for (std::string &w : expected)
                if (w == "WORK") w = work;
            EXPECT_EQ(box.calls().back().argv, expected);
            EXPECT_EQ(box.calls().back().input, c.input);
            EXPECT_FALSE(shown(d)) << "a successful OK closes the dialog";
        }
        // The rename case passes "src/a.c;touch${IFS}x" as a path. A shell given that text would
        // run touch and leave a file named x in the current directory.
        EXPECT_EQ(access("x", F_OK), -1) << "no value reached the shell as text";
    });
}

// A dialog filled so that OK must refuse, and the message it shows.
struct RefusalCase {
    const char *name;
    int window;
    DispatchAction action;
    std::vector<Fill> fills;
    // In this table 999 goes with a field that takes one word and was given two, and 1050 with a
    // required field left blank.
    int message;
    // Null for a message without a parameter; the test then calls msgGet with the number alone.
    const char *named;  // the entry the message names
};

// Counterpart of the test above: OK must leave the call count as it was, show the expected message
// and keep the dialog open for correction.
TEST(GuiWindowActions, RefusedFieldsRunNothing) {
    NEED_XVFB();
    Box box;
    // The fields not filled are part of a case too. "Check in without a release" gives just the
    // file, and "extract releases, nothing selected" gives host and directory but leaves field 0,
    // the release, empty.
    const RefusalCase cases[] = {
        {"two releases to a coupling", 17, track_create_linkage, {{0, "1234"}, {1, "r1 r2"}}, 999, "r1 r2"},
        {"two targets", 17, track_modify, {{0, "1234"}, {1, "r1"}, {2, "t1 t2"}}, 999, "t1 t2"},
        {"two owners of a new track", 17, track_create, {{0, "1234"}, {1, "r1"}, {3, "ann bob"}}, 999, "ann bob"},
        {"two new owners", 17, track_reassign_owner, {{0, "1"}, {1, "r1"}, {2, "ann bob"}}, 999, "ann bob"},
        {"integrate, blank", 17, track_integrate, {}, 1050, nullptr},
        {"two owners of a release", 14, release_create, {{0, "r3"}, {1, "c"}, {2, "p"}, {3, "ann bob"}}, 999,
         "ann bob"},
        {"two new release names", 14, release_rename, {{0, "r1"}, {1, "a b"}}, 999, "a b"},
        {"two release words to check in", 8, file_in, {{0, "a.c"}, {1, "2.1 2.2"}}, 999, "2.1 2.2"},
        {"check in without a release", 8, file_in, {{0, "a.c"}}, 1050, nullptr},
        {"create files, two components", 8, file_create, {{0, "a.c"}, {1, "2.1"}, {2, "c d"}}, 999, "c d"},
        {"extract releases, nothing selected", 14, release_extract, {{2, "h1"}, {3, "/u"}}, 1050, nullptr},
        {"environment tester, two words", 7, environment_create, {{0, "lab1"}, {1, "2.1"}, {2, "a b"}}, 999, "a b"},
    };
    inChild([&] {
        start(box, {7, 8, 14, 17});
        for (const RefusalCase &c : cases) {
            SCOPED_TRACE(c.name);
            // All slots are null, so the dialogs ask for the names themselves and field 0 is the
            // first of them, as the fills assume.
            char *slots[KEY_SLOTS] = {};
            Widget d = c.action(xlumen.window[c.window], slots);
            ASSERT_NE(d, nullptr);
            for (const Fill &f : c.fills) XmTextFieldSetString(dialogRecord(d)->texts[f.field], const_cast<char *>(f.text));
            size_t before = box.calls().size();
            pressOk(d);
            // The expected text is built from the message catalogue, not written out, so a change
            // of wording there does not break the test.
            std::string expected = c.named ? msgGet(c.message, c.named) : msgGet(c.message);
            std::vector<std::string> boxes = boxTexts(d);
            EXPECT_EQ(box.calls().size(), before) << "nothing runs";
            // Stops here when no message came up, because back() on an empty vector is undefined.
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back(), expected);
            EXPECT_TRUE(shown(d)) << "the dialog stays";
            // The refused dialog is still up with its message. Both are taken down so that the
            // next case, which may use the same action, starts without them.
            for (Widget b : messageBoxes(d)) XtUnmanageChild(b);
            XtUnmanageChild(d);
        }
    });
}

// Goes through the dispatcher type_2 as a menu entry would: the widget is a menu button of the
// window and the action is passed as client data.
TEST(GuiWindowActions, ReleaseRunsOpenOneDialogEachAndTheFirstCommits) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        start(box, {17});
        Widget item = menuItem(17, "item");
        setSelection(17, {{"1234", "r1"}, {"1240", "r1"}, {"1300", "r2"}});
        type_2(item, (XtPointer)track_commit, nullptr);
        std::vector<Widget> dialogs = shownDialogs(xlumen.window[17]);
        ASSERT_EQ(dialogs.size(), 2u);
        // The names of a run are joined with a blank after each, the last one included, while the
        // release is given bare.
        EXPECT_EQ(fieldOf(dialogs[0], 0), "1234 1240 ");
        EXPECT_EQ(fieldOf(dialogs[0], 1), "r1");
        EXPECT_EQ(fieldOf(dialogs[1], 0), "1300 ");
        EXPECT_EQ(fieldOf(dialogs[1], 1), "r2");
        screenshot(XtParent(dialogs[0]), "dialog-commit-tracks");
        // OK in the first dialog sends just the tracks of its own run; 1300 of r2 is still waiting
        // in the second one.
        pressOk(dialogs[0]);
        EXPECT_EQ(box.calls().back().argv, (Argv{"Track", "-commit", "-defect", "1234", "1240", "-release", "r1"}));
        // The first dialog is already closed by its OK; unmanaging it once more does nothing.
        for (Widget d : dialogs) XtUnmanageChild(d);
        // r1, r2, r1: three runs.
        setSelection(17, {{"1234", "r1"}, {"1300", "r2"}, {"1240", "r1"}});
        type_2(item, (XtPointer)track_commit, nullptr);
        // Lines are grouped with their neighbours and not sorted. The second r1 line comes after
        // r2 and so opens a dialog of its own, instead of joining the first.
        EXPECT_EQ(shownDialogs(xlumen.window[17]).size(), 3u);
        // Confirmation on: the command ends in -verbose.
        for (Widget d : shownDialogs(xlumen.window[17])) XtUnmanageChild(d);
        // The setting belongs to window 17. The commit above ran without it, and its argument list
        // has no "-verbose".
        putUdbConfirmation(True, 17);
        setSelection(17, {{"1234", "r1"}});
        type_2(item, (XtPointer)track_integrate, nullptr);
        dialogs = shownDialogs(xlumen.window[17]);
        ASSERT_EQ(dialogs.size(), 1u);
        pressOk(dialogs[0]);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"Track", "-integrate", "-defect", "1234", "-release", "r1", "-verbose"}));
    });
}

// With lines selected, the environment actions read the selection themselves and run a command for
// each line, because every line carries its own release. The parts build on each other: the two
// lines left selected by the failure are used by the No and the Tester parts.
TEST(GuiWindowActions, SelectedEnvironmentsRunOneCommandPerLineUntilOneFails) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        start(box, {7});
        Widget w = xlumen.window[7];
        // Remove: a question; Yes runs one command per line in list order.
        setSelection(7, {{"lab1", "2.1"}, {"lab 2", "2.2"}});
        // The slots are null here, yet a question without fields comes up, since lines are
        // selected. With nothing selected the same action asks for names and release in fields, as
        // the command table shows.
        Widget q = environment_delete(w, nullptr);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(dialogRecord(q)->fieldCount, 0);
        screenshot(XtParent(q), "question-remove-environments");
        size_t before = box.calls().size();
        pressOk(q);
        // A copy of the list taken after OK; the entries from index before onwards are the new
        // ones.
        auto calls = box.calls();
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_EQ(calls[before].argv, (Argv{"Environment", "-delete", "lab1", "-release", "2.1"}));
        // The blank in "lab 2" does not split the name: it comes from a list line and not from a
        // typed field.
        EXPECT_EQ(calls[before + 1].argv, (Argv{"Environment", "-delete", "lab 2", "-release", "2.2"}));
        EXPECT_EQ(anySelection(7), 0) << "done lines leave the selection";
        // The first fails: the second does not run and both stay selected.
        box.can("Environment", "", "0010-111 no such environment\n");
        setSelection(7, {{"lab1", "2.1"}, {"lab2", "2.1"}});
        q = environment_delete(w, nullptr);
        before = box.calls().size();
        pressOk(q);
        // One call and not two: the failing command is recorded as well, and the loop ends with
        // it.
        EXPECT_EQ(box.calls().size(), before + 1);
        // The failed line counts as not done, so the user can correct the cause and press again
        // with the same selection.
        EXPECT_EQ(anySelection(7), 2);
        EXPECT_EQ(boxTexts(q), (std::vector<std::string>{"0010-111 no such environment\n"}));
        // No: nothing runs, the selection stays.
        box.can("Environment", "");
        // The program has been set back to succeed, so if nothing runs now it is due to No alone
        // and not to the failure before.
        q = environment_delete(w, nullptr);
        before = box.calls().size();
        pressDialog(q, XmNcancelCallback);
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_EQ(anySelection(7), 2);
        // Tester: one field, applied to every selected line.
        Widget t = environment_reassign(w, nullptr);
        // Name and release come from the selected lines, so the tester is the one thing left to
        // ask.
        ASSERT_EQ(dialogRecord(t)->fieldCount, 1);
        // The leading blanks must not reach the command; "ann" is expected as a bare word below.
        XmTextFieldSetString(dialogRecord(t)->texts[0], const_cast<char *>("  ann"));
        before = box.calls().size();
        pressOk(t);
        calls = box.calls();
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_EQ(calls[before].argv, (Argv{"Environment", "-modify", "lab1", "-release", "2.1", "-tester", "ann"}));
        EXPECT_EQ(calls[before + 1].argv,
                  (Argv{"Environment", "-modify", "lab2", "-release", "2.1", "-tester", "ann"}));
        // Add: the same dialog with its text on the next use.
        Widget a = environment_create(w, nullptr);
        XmTextFieldSetString(dialogRecord(a)->texts[0], const_cast<char *>("lab7"));
        pressDialog(a, XmNcancelCallback);
        EXPECT_FALSE(shown(a));
        // The same widget comes back, shown again, so a caller gets the dialog on every use.
        // track_create differs: it returns null when it shows its kept dialog again.
        EXPECT_EQ(environment_create(w, nullptr), a);
        EXPECT_TRUE(shown(a));
        EXPECT_EQ(fieldOf(a, 0), "lab7");
        EXPECT_NE(dialogRecord(a)->buttons[1], nullptr) << "Import on Release in the window's own dialog";
    });
}

// Follows the add dialogs that are built once and kept in a global widget pointer: cancelling
// hides them, closing their window must clear the pointer.
TEST(GuiWindowActions, KeptDialogsAreSharedUntilTheirWindowGoes) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        start(box, {14, 17});
        char *none[KEY_SLOTS] = {};
        Widget c = track_create(xlumen.window[17], none);
        ASSERT_NE(c, nullptr);
        XmTextFieldSetString(dialogRecord(c)->texts[0], const_cast<char *>("1234"));
        pressDialog(c, XmNcancelCallback);
        // Null means that no new dialog was built. The checks after it show that the old one is up
        // again with its text.
        EXPECT_EQ(track_create(xlumen.window[17], none), nullptr) << "shown again";
        EXPECT_TRUE(shown(c));
        EXPECT_EQ(fieldOf(c, 0), "1234");
        // Apply runs and leaves it open.
        XmTextFieldSetString(dialogRecord(c)->texts[1], const_cast<char *>("r1"));
        // The second argument presses Apply in place of OK.
        pressOk(c, true);
        EXPECT_TRUE(shown(c));
        // Target and owner were left blank, so neither their options nor empty words appear.
        EXPECT_EQ(box.calls().back().argv, (Argv{"Track", "-create", "-defect", "1234", "-release", "r1"}));
        // From the Defects window: "Defects:" and no Import on field 1.
        Widget dd = build_create_track_box(xlumen.window[17], none, 5, unmanageCB, 1, 94);
        EXPECT_EQ(dialogRecord(dd)->buttons[0], nullptr);
        EXPECT_NE(dialogRecord(c)->buttons[0], nullptr);
        // The window built anew forgets the dialog.
        close_window(nullptr, (XtPointer)17L, nullptr);
        // Xt destroys widgets in two phases, the second one from the event loop, so events are
        // handled before the pointer is looked at.
        pump(100);
        // Were the pointer kept, the next track_create would try to show a widget that no longer
        // exists.
        EXPECT_EQ(trackCreateW, nullptr);
        open_list_window(17, "1=1");
        Widget again = track_create(xlumen.window[17], none);
        ASSERT_NE(again, nullptr);
        // Empty, although "1234" was typed before: the text lived in the destroyed dialog and
        // nowhere else.
        EXPECT_EQ(fieldOf(again, 0), "");
        // Add Approvers: one release selected presets it; two refuse.
        setSelection(14, {{"r1"}});
        // The slot supplies the text and the selection supplies the number of lines, so the test
        // has to set both and keep them in step.
        char *slot[KEY_SLOTS] = {const_cast<char *>("r1 ")};
        Widget ap = release_approver_create(xlumen.window[14], slot);
        ASSERT_NE(ap, nullptr);
        EXPECT_EQ(fieldOf(ap, 0), "r1 ");
        EXPECT_EQ(dialogRecord(ap)->buttons[0], nullptr) << "no Import from the Releases window";
        XmTextFieldSetString(dialogRecord(ap)->texts[1], const_cast<char *>("ann"));
        setSelection(14, {{"r2"}});
        char *slot2[KEY_SLOTS] = {const_cast<char *>("r2 ")};
        // The kept dialog is used again, but its release field follows the new selection instead
        // of showing the stale r1.
        EXPECT_EQ(release_approver_create(xlumen.window[14], slot2), ap);
        EXPECT_EQ(fieldOf(ap, 0), "r2 ");
        EXPECT_EQ(fieldOf(ap, 1), "ann") << "the other fields keep their text";
        pressOk(ap);
        EXPECT_EQ(box.calls().back().argv, (Argv{"Approver", "-create", "-release", "r2", "-login", "ann"}));
        setSelection(14, {{"r1"}, {"r2"}});
        // The slot still says "r1 ", the same as in the accepted call below. The refusal therefore
        // comes from the two selected lines, not from the slot text.
        EXPECT_EQ(release_environment_create(xlumen.window[14], slot), nullptr);
        EXPECT_EQ(boxTexts(xlumen.window[14]).back(), std::string(msgGet(1057)));
        setSelection(14, {{"r1"}});
        Widget env = release_environment_create(xlumen.window[14], slot);
        ASSERT_NE(env, nullptr);
        // Here the release is field 1, behind the environment names, whereas the approver dialog
        // has it in field 0.
        EXPECT_EQ(fieldOf(env, 1), "r1 ");
        EXPECT_EQ(dialogRecord(env)->buttons[1], nullptr);
    });
}

// The extract fields are checked and stored one after the other, so a refusal part way leaves the
// earlier ones stored. The test covers that border, emptied fields, the date toggles and a
// directory with a blank.
TEST(GuiWindowActions, ExtractRemembersTheDestinationOfTheLastPassingOK) {
    NEED_XVFB();
    Box box;
    inChild([&] {
        start(box, {14});
        char *slots[KEY_SLOTS] = {const_cast<char *>("r1 ")};
        Widget d = release_extract(xlumen.window[14], slots);
        DialogRec *r = dialogRecord(d);
        EXPECT_FALSE(XtIsSensitive(r->texts[1])) << "Date off while Current version is chosen";
        // The index is the field number. Fields 0 and 1, release and date, are not filled, so the
        // loop starts at 2. Field 5 is wrong on purpose: it takes one word and gets two.
        const char *values[] = {nullptr, nullptr, "h1", "  /u/build", "1001", "x y", "444", "755"};
        for (int k = 2; k < 8; k++) XmTextFieldSetString(r->texts[k], const_cast<char *>(values[k]));
        size_t before = box.calls().size();
        pressOk(d);
        EXPECT_EQ(box.calls().size(), before) << "two words in the group number";
        // Fields 2, 3 and 4 passed before field 5 was refused, and they are already stored
        // although no command ran.
        EXPECT_STREQ(getUdbExtractHost(), "h1");
        EXPECT_STREQ(getUdbExtractDirectory(), "/u/build") << "stored without its leading blanks";
        EXPECT_STREQ(getUdbUID(), "1001");
        EXPECT_STRNE(getUdbGID(), "x y") << "the refused field and those after it are not stored";
        // With field 5 blank it passes, and the run reaches the fields behind it. Field 7 still
        // holds "755" from the first try.
        XmTextFieldSetString(r->texts[5], const_cast<char *>(""));
        XmTextFieldSetString(r->texts[6], const_cast<char *>(""));
        pressOk(d);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"Release", "-extract", "r1", "-node", "h1", "-root", "/u/build", "-uid", "1001", "-dmask", "755"}));
        // Storing the empty value matters: otherwise an older permission would come back as the
        // preset of the next dialog.
        EXPECT_STREQ(getUdbFilePermission(), "") << "an emptied field stores an empty value";
        Widget again = release_extract(xlumen.window[14], slots);
        // These texts come from the stored values, since the slots hand over nothing but the
        // release.
        EXPECT_EQ(fieldOf(again, 2), "h1");
        EXPECT_EQ(fieldOf(again, 3), "/u/build");
        EXPECT_EQ(fieldOf(again, 4), "1001");
        EXPECT_EQ(fieldOf(again, 7), "755");
        // Changed after date: the Date field is live and required; back to
        // Current version it is emptied and off again.
        DialogRec *a = dialogRecord(again);
        // Toggle 2 is set with notify, because the callback is what switches the Date field on.
        XmToggleButtonSetState(a->toggles[2], True, True);
        EXPECT_TRUE(XtIsSensitive(a->texts[1]));
        before = box.calls().size();
        pressOk(again);
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_EQ(boxTexts(again).back(), std::string(msgGet(1050)));
        XmTextFieldSetString(a->texts[1], const_cast<char *>("96/05/13"));
        // The date typed just above has to vanish with this choice. If it stayed in the dimmed
        // field, the command below would carry a "-date" nobody asked for.
        XmToggleButtonSetState(a->toggles[0], True, True);
        EXPECT_FALSE(XtIsSensitive(a->texts[1]));
        EXPECT_EQ(fieldOf(again, 1), "");
        screenshot(XtParent(again), "dialog-extract-releases");
        pressOk(again);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"Release", "-extract", "r1", "-node", "h1", "-root", "/u/build", "-uid", "1001", "-dmask", "755"}));
        // A destination with a blank is stored whole and comes back as
        // the one name it is.
        Widget spaced = release_extract(xlumen.window[14], slots);
        // The quotes make the two words one, so the single-word check passes; they are taken off
        // before the value is stored or sent.
        XmTextFieldSetString(dialogRecord(spaced)->texts[3], const_cast<char *>("'/u/my dir'"));
        pressOk(spaced);
        EXPECT_EQ(box.calls().back().argv, (Argv{"Release", "-extract", "r1", "-node", "h1", "-root", "/u/my dir",
                                                 "-uid", "1001", "-dmask", "755"}));
        EXPECT_STREQ(getUdbExtractDirectory(), "/u/my dir");
        // The stored name has no quotes, so the preset must add them again. Without them the next
        // OK would see two words and refuse.
        EXPECT_EQ(fieldOf(release_extract(xlumen.window[14], slots), 3), "'/u/my dir'");
    });
}

// Two ways of using a selection without a dialog: a command for each line with the outputs joined,
// and one query clause made from all the lines.
TEST(GuiWindowActions, ShowItemsJoinOutputsAndRelatedListsBoundTheirClause) {
    NEED_XVFB();
    Box box;
    box.can("Track", "details of one track\n");
    inChild([&] {
        start(box, {14, 17});
        // Details of three tracks: their outputs joined in list order.
        setSelection(17, {{"1", "r1"}, {"2", "r1"}, {"3", "r1"}});
        size_t before = box.calls().size();
        box.can("Track", "details of one track\n");
        // Null, because with lines selected there is nothing to ask: the commands run at once and
        // the text goes to the Information window.
        EXPECT_EQ(track_show_details(xlumen.window[17], nullptr), nullptr);
        EXPECT_EQ(box.calls().size(), before + 3);
        EXPECT_EQ(infoText(), "details of one track\ndetails of one track\ndetails of one track\n");
        EXPECT_EQ(box.calls().back().argv, (Argv{"Track", "-long", "-view", "-defect", "3", "-release", "r1"}));
        // Tracks of two releases: the related list's clause.
        setSelection(14, {{"r1"}, {"it's"}});
        // Window 17 is already open with the clause "1=1". Unlike a plain second open, a related
        // list replaces the clause of the open window.
        release_show_tracks(nullptr, nullptr, nullptr);
        pump(50);
        EXPECT_EQ(std::string(xlumen.whereClause[17]),
                  "releaseName in ('r1','it''s') order by defectName, releaseName, state");
        // A clause past 4096 bytes is refused with its message; the list stays.
        std::string big(1500, 'k');
        setSelection(14, {{big.c_str()}, {big.c_str()}, {big.c_str()}});
        release_show_tracks(nullptr, nullptr, nullptr);
        pump(50);
        EXPECT_EQ(boxTexts(xlumen.window[14]).back(), std::string(msgGet(1100, 4095)));
        EXPECT_EQ(std::string(xlumen.whereClause[17]),
                  "releaseName in ('r1','it''s') order by defectName, releaseName, state");
        setSelection(17, {{"1234", "r1"}, {"1240", "r1"}});
        // Values are listed line by line without dropping repeats, hence ('r1','r1'). The clause
        // is read from the opening record of window 3, the Change History window.
        track_show_change_history(nullptr, nullptr, nullptr);
        EXPECT_EQ(windowOpenings[3].where,
                  "defectName in ('1234','1240') and releaseName in ('r1','r1') order by defectName, releaseName, "
                  "pathName");
    });
}

}  // namespace

// test_objactions.cpp - the actions of the access, approval, approver,
// component, defect, feature, level and level member windows, driven
// through the selection dispatchers over lines selected in real list
// windows, with the recording programs on PATH: the argument vector and
// standard input of every command, the refusals that run nothing, the
// batches over selections that stop at the first failure, the kept
// dialogs, and the related lists they open.
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "actions.h"
#include "configfields.h"
#include "dialog.h"

namespace {

using Argv = std::vector<std::string>;

// ---- the kit of these tests ----

// Links the recording program under name into the sandbox's bin.
void record(GuiSandbox &box, const char *name) { symlink(RECORDER_BIN, (box.bin + "/" + name).c_str()); }

// A sandbox with the programs of these windows recording, fam1 and bob.
struct ActionBox : GuiSandbox {
    // The loop links the seven names listed here; record ignores the result of symlink, and
    // symlink does not replace a name that exists already. So a test that wants a script of its
    // own under one of these names has to unlink it first, as the tests of access and approval do
    // below.
    ActionBox() {
        tavorc("*family:\tfam1\n*userID:\tbob\n");
        for (const char *p : {"Access", "Approval", "Approver", "Level", "Inclusion", "Track", "Notify"})
            record(*this, p);
    }
};

// Raw report lines of fields fields each: every field a word of its own,
// the given fields set per line.
std::string rawLines(int fields, const std::vector<std::map<int, std::string>> &lines) {
    // Builds the text line by line, with the field number as the key of each map. rawLines(4,
    // {{{1, "n1"}}}) gives "x0|n1|x2|x3" and a newline. The filler carries its number, so a wrong
    // column read by a window shows up in a failure as a word such as x2. A key at or past fields
    // is dropped without notice, and a bar inside a value would shift the columns after it.
    std::string out;
    for (const auto &l : lines) {
        for (int f = 0; f < fields; f++) {
            auto it = l.find(f);
            out += it != l.end() ? it->second : "x" + std::to_string(f);
            out += f + 1 < fields ? "|" : "\n";
        }
    }
    return out;
}

// Opens window w over the canned raw lines and selects the lines given
// (1-based) as a user would.
void openWith(GuiSandbox &box, int w, const std::string &raw, std::vector<int> positions) {
    // The canned text has to be in place before the window opens, because the list is filled from
    // what Report prints. The selection comes last, after pump has let the lines arrive. An empty
    // list of positions leaves nothing selected, which the tests use to reach the dialogs with
    // empty rows instead of those preset from lines.
    box.can("Report.raw", raw);
    open_list_window(w, "1=1");
    pump(100);
    selectLines(w, positions);
}

// The lines of the Defects (5) or, with 42 fields, Features (6) window
// by their names.
std::string defects(std::vector<std::string> names, int fields = 47) {
    // The name goes into field 1, not field 0 as for components. The default of 47 fields suits
    // window 5; a caller that fills window 6 has to pass 42, the counts that fieldsOf gives for
    // the two windows. defects({"d1"}) is one line that starts "x0|d1|x2" and ends in x46.
    std::vector<std::map<int, std::string>> lines;
    for (auto &n : names) lines.push_back({{1, n}});
    return rawLines(fields, lines);
}
// The lines of the Components window by their names.
std::string components(std::vector<std::string> names) {
    // The name is field 0 here and the line has 13 fields, the count that fieldsOf gives for
    // window 4. Swapping this with defects would put x0 or x1 where a test expects its name.
    std::vector<std::map<int, std::string>> lines;
    for (auto &n : names) lines.push_back({{0, n}});
    return rawLines(13, lines);
}

// The fields of a raw line of window w.
int fieldsOf(int w) {
    // Window number to field count. at() throws for a window that is not in the table, window 3
    // for instance, so a new case over another source window needs its entry here first. The
    // counts have to agree with the numbers that other tests pass to rawLines directly, such as 12
    // for window 1 and 8 for window 12.
    static const std::map<int, int> counts = {{0, 6}, {1, 12}, {2, 4}, {4, 13}, {5, 47}, {6, 42}, {11, 10}, {12, 8}};
    return counts.at(w);
}

// The dialogs that the real action opened through a dispatcher.
DispatchAction realAction;
// One entry for each time the dispatcher called the action since the last choose, null where the
// action opened nothing. This and realAction are globals because the dispatcher takes a plain
// function pointer, which leaves no room for state of the test's own.
std::vector<Widget> opened;
// Calls the real action and notes the dialog it opened.
Widget recordingWrapper(Widget parent, char **keys) {
    // Stands in for the action while a dispatcher runs and hands parent and keys on untouched, so
    // the real action sees what a user's choice would give it. The null result is kept on purpose:
    // {nullptr} means the action was called and opened no dialog, while an empty vector means that
    // it was never called.
    Widget d = realAction(parent, keys);
    opened.push_back(d);
    return d;
}

// Chooses a menu item of window w bound to action through dispatcher; the
// dialogs opened (none entries included).
std::vector<Widget> choose(XtCallbackProc dispatcher, int w, DispatchAction action) {
    // Both globals are set before the dispatcher runs, since the wrapper reads them during that
    // call. The number of entries tells how the dispatcher split the selection: type_2 over levels
    // of r1, r1 and r2 gives two dialogs, and type_1 over two components gives two as well. The
    // result is a copy, so it outlives the next choose.
    realAction = action;
    opened.clear();
    dispatcher(menuItem(w), (XtPointer)recordingWrapper, nullptr);
    pump(30);
    return opened;
}

// The one dialog that choosing opened.
Widget chooseOne(XtCallbackProc dispatcher, int w, DispatchAction action) {
    // Null covers three outcomes: the action was not called, it was called once and opened
    // nothing, or it was called more than once. A test that has to tell these apart uses choose
    // and compares the whole vector.
    std::vector<Widget> d = choose(dispatcher, w, action);
    return d.size() == 1 ? d[0] : nullptr;
}

// The text of field k of a dialog.
std::string text(Widget d, int k) {
    // XmTextFieldGetString hands over an allocated copy, so it is copied into the string and then
    // released with XtFree. Nothing is trimmed: the blank after the last preset name is part of
    // the result, which is why the tests compare with "d1 d2 ".
    char *t = XmTextFieldGetString(dialogRecord(d)->texts[k]);
    std::string s = t;
    XtFree(t);
    return s;
}
// Types t into field k of a dialog.
void set(Widget d, int k, const std::string &t) {
    // Replaces the whole text, presets included, and does not add to it. The cast is there because
    // the Motif call takes a plain char pointer; the widget keeps a copy, so t may go away
    // afterwards.
    XmTextFieldSetString(dialogRecord(d)->texts[k], const_cast<char *>(t.c_str()));
}
// The label of field k of a dialog.
std::string label(Widget d, int k) {
    XmString s = nullptr;
    XtVaGetValues(dialogRecord(d)->labels[k], XmNlabelString, &s, nullptr);
    return compoundText(s);
}
// The title of a dialog.
std::string title(Widget d) {
    // The title is a resource of the dialog widget itself. The shell around it is XtParent(d),
    // which the tests use for screenshots and for destroying a dialog.
    XmString s = nullptr;
    XtVaGetValues(d, XmNdialogTitle, &s, nullptr);
    return compoundText(s);
}
// Whether field k of a dialog can be used.
bool sensitive(Widget d, int k) { return XtIsSensitive(dialogRecord(d)->texts[k]); }

// Presses OK and hands back the commands it ran.
std::vector<RecordedCall> ok(GuiSandbox &box, Widget d) {
    // The count is taken before the press, so commands recorded earlier, such as the Report run
    // that filled the list, are left out: with 3 calls before and 5 after, the last two come back.
    // Where auto-refresh is on, the rerun of the list is among them, behind the command. An empty
    // result is how the tests see that a dialog refused its input.
    size_t before = box.calls().size();
    pressDialog(d, XmNokCallback);
    pump(30);
    std::vector<RecordedCall> all = box.calls();
    return std::vector<RecordedCall>(all.begin() + (long)before, all.end());
}

// A list of argument vectors (macro arguments keep their commas inside).
std::vector<Argv> runs(std::initializer_list<Argv> l) { return std::vector<Argv>(l); }

// The argument vectors of calls.
std::vector<Argv> argvs(const std::vector<RecordedCall> &calls) {
    std::vector<Argv> out;
    for (auto &c : calls) out.push_back(c.argv);
    return out;
}

// What the Defect program prints for the configured fields, one row a line with columns parted by
// bars. The tests depend on the yes and no columns: Notes, the one row with no in the fifth, is
// missing from Open Defect, and Phase, with yes in the sixth, is required there while Risk is not.
// Prefix and Severity fall on rows that the dialog has anyway, so just Phase and Risk add rows.
const char *const DEFECT_CONFIG =
    "Prefix:|Prefix|prefix|prefix|yes|no|defectPrefix\n"
    "Severity:|Severity|severity|severity|yes|yes|severity\n"
    "Phase:|Phase|phase|phase|yes|yes|phase\n"
    "Risk:|Risk|risk|risk|yes|no|\n"
    "Notes:|Notes|notes|notes|no|no|\n";
// Prefix has yes in the sixth column, which the Open Feature test reads back as a border of 1
// around that row. Market adds a row behind the six fixed ones, and its text is sent with -market.
const char *const FEATURE_CONFIG =
    "Prefix:|Prefix|prefix|prefix|yes|yes|featurePrefix\n"
    "Market:|Market|market|market|yes|no|\n";

// ---- workflow dialogs of the Defects and Features windows ----

struct WorkflowCase {
    // Given to SCOPED_TRACE, so that a failure in the shared loop says which case it was.
    const char *name;
    // 5 for the Defects or 6 for the Features window. It also picks the window whose confirmation
    // setting the case changes.
    int window;
    DispatchAction action;
    // A number in the message catalog, looked up with uiText, and not the title text itself.
    int title;
    // An empty list skips the checks of the labels and of the row count; the properties cases of
    // the Defects window use this.
    std::vector<std::string> labels;  // every row, in order
    // Row number to text, counted from 0 where the selected names stand. A row that is not listed
    // keeps what the dialog put there.
    std::map<int, std::string> typed;
    // Stored as the window's confirmation setting before the dialog opens. With true the expected
    // command line ends in -verbose.
    bool confirm;
    // The whole vector with the program's name in front, compared word for word, so the order of
    // the flags counts too.
    Argv argv;
    // Remarks travel on standard input and the command line carries just "-remarks" and "-". With
    // blank remarks both words are absent and this is empty.
    std::string input;
};

// All cases share one client and one pair of list windows. Each opens its dialog through type_3,
// checks title, presets and labels, types its rows, presses OK and compares the one recorded
// command. The dialog has to be closed afterwards, which ties every case to a command that
// succeeds.
TEST(GuiObjectActions, WorkflowDialogsRunTheirCommandLinesWordForWord) {
    NEED_XVFB();
    ActionBox box;
    // Quotes, a dollar name and backquotes are what a shell would change. The text has to reach
    // standard input unchanged, so a command built as a shell line would fail the first case.
    const std::string remarks = "we looked; it's \"fine\" $HOME `id`";
    // Single-word rows are trimmed and free text is not: the answer " fixed " is sent as "fixed",
    // while the abstract keeps the two blanks before "to" and stays one argument. Rows left blank
    // add no flag, so the design case without remarks comes down to the flag and the two names.
    const std::vector<WorkflowCase> cases = {
        {"design", 5, defect_design, 548, {"Defects:", "Remarks:"}, {{1, remarks}}, false,
         {"Defect", "-design", "d1", "d2", "-remarks", "-"}, remarks},
        {"design, blank remarks", 5, defect_design, 548, {"Defects:", "Remarks:"}, {}, false,
         {"Defect", "-design", "d1", "d2"}, ""},
        {"design, confirmation", 5, defect_design, 548, {"Defects:", "Remarks:"}, {{1, "r"}}, true,
         {"Defect", "-design", "d1", "d2", "-remarks", "-", "-verbose"}, "r"},
        {"accept", 5, defect_accept, 540, {"Defects:", "Answer:", "Remarks:"}, {{1, " fixed "}}, false,
         {"Defect", "-accept", "d1", "d2", "-answer", "fixed"}, ""},
        {"cancel, blank remarks", 5, defect_cancel, 547, {"Defects:", "Remarks:"}, {}, false,
         {"Defect", "-cancel", "d1", "d2"}, ""},
        {"add remarks", 5, defect_add_note, 546, {"Defects:", "Remarks:"}, {{1, "note"}}, false,
         {"Defect", "-note", "d1", "d2", "-remarks", "-"}, "note"},
        {"owner", 5, defect_reassign_owner, 552, {"Defects:", "New owner:", "Remarks:"}, {{1, "carol"}}, false,
         {"Defect", "-assign", "d1", "d2", "-owner", "carol"}, ""},
        {"originator", 5, defect_reassign_orig, 553, {"Defects:", "New originator:", "Remarks:"}, {{1, "carol"}},
         false, {"Defect", "-modify", "d1", "d2", "-originator", "carol"}, ""},
        {"component only", 5, defect_reassign_comp, 551, {"Defects:", "New component:", "New owner:", "Remarks:"},
         {{1, "net"}}, false, {"Defect", "-assign", "d1", "d2", "-component", "net"}, ""},
        {"properties, an abstract with quotes and $", 5, defect_modify, 541, {}, {{1, "say \"hi\"  to $HOME"}},
         false, {"Defect", "-modify", "d1", "d2", "-abstract", "say \"hi\"  to $HOME"}, ""},
        {"properties, every fixed row", 5, defect_modify, 541, {},
         {{2, "n1"}, {3, "r1"}, {4, "l1"}, {5, "e1"}, {6, "ref"}, {7, "px"}, {8, "high"}, {9, "done"},
          {11, "early"}}, false,
         {"Defect", "-modify", "d1", "d2", "-name", "n1", "-release", "r1", "-level", "l1", "-environment", "e1",
          "-reference", "ref", "-prefix", "px", "-severity", "high", "-answer", "done", "-phase", "early"}, ""},
        {"feature accept has no answer", 6, feature_accept, 561, {"Features:", "Remarks:"}, {{1, "ok"}}, false,
         {"Feature", "-accept", "d1", "d2", "-remarks", "-"}, "ok"},
        {"feature return with a duplicate", 6, feature_return, 565, {"Features:", "Duplicate:", "Remarks:"},
         {{1, "f9"}}, false, {"Feature", "-return", "d1", "d2", "-duplicate", "f9"}, ""},
        {"feature return, blank duplicate", 6, feature_return, 565, {"Features:", "Duplicate:", "Remarks:"}, {},
         false, {"Feature", "-return", "d1", "d2"}, ""},
        {"feature properties", 6, feature_modify, 557,
         {"Features:", "Abstract:", "Name:", "Reference:", "Prefix:", "Remarks:", "Market:"},
         {{1, "a b"}, {4, "fp"}, {6, "eu"}}, false,
         {"Feature", "-modify", "d1", "d2", "-abstract", "a b", "-prefix", "fp", "-market", "eu"}, ""},
        {"feature component and owner", 6, feature_reassign_comp, 560,
         {"Features:", "New component:", "New owner:", "Remarks:"}, {{1, "ui"}, {2, "dave"}}, true,
         {"Feature", "-assign", "d1", "d2", "-component", "ui", "-owner", "dave", "-verbose"}, ""},
    };
    // Canned before the client starts. The properties cases need these rows: Severity and Phase of
    // the Defects dialog and Market of the Features dialog are sent with flags that the
    // configuration supplies or marks.
    box.can("Defect.raw", DEFECT_CONFIG);
    box.can("Feature.raw", FEATURE_CONFIG);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 5, defects({"d0", "d1", "d2"}), {2, 3});
        openWith(box, 6, defects({"d1", "d2"}, 42), {1, 2});
        for (const WorkflowCase &c : cases) {
            SCOPED_TRACE(c.name);
            // Set anew for each case, since the setting outlasts the dialog: the third case turns
            // it on, and the fourth expects no -verbose.
            putUdbConfirmation(c.confirm, c.window);
            Widget d = chooseOne(type_3, c.window, c.action);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(title(d), uiText(c.title));
            EXPECT_EQ(text(d, 0), "d1 d2 ") << "the selected names, each with its blank";
            for (size_t k = 0; k < c.labels.size(); k++) EXPECT_EQ(label(d, (int)k), c.labels[k]);
            if (!c.labels.empty()) EXPECT_EQ(dialogRecord(d)->fieldCount, (int)c.labels.size());
            for (auto &[k, t] : c.typed) set(d, k, t);
            std::vector<RecordedCall> calls = ok(box, d);
            // Exactly one call also means that no list was rerun behind the command.
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].argv, c.argv);
            EXPECT_EQ(calls[0].input, c.input);
            EXPECT_FALSE(shown(d)) << "a success closes the dialog";
        }
        putUdbConfirmation(False, 5);
        // Nothing selected: the same dialog with an empty Defects row.
        openWith(box, 5, defects({"d0"}), {});
        // With no line selected the dispatcher still opens the dialog, and the name typed into row
        // 0 takes the place of the selection in the command.
        Widget d = chooseOne(type_3, 5, defect_verify);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(text(d, 0), "");
        set(d, 0, "d7");
        EXPECT_EQ(argvs(ok(box, d)), runs({{"Defect", "-verify", "d7"}}));
    });
}

// One input that a dialog has to turn down. The dispatcher is part of the case because the windows
// differ: defects go through type_3, level properties through type_2, and access and approval
// deletion through type_4. The error is the complete text of the message box, line breaks and
// indent included.
struct RefusalCase {
    const char *name;
    int window;
    XtCallbackProc dispatcher;
    DispatchAction action;
    std::map<int, std::string> typed;
    std::string error;
};

// Each case opens its dialog, fills in the rows, presses OK and expects three things together: no
// recorded call, the exact message over the dialog, and the dialog still open. A check that ran
// after the command had started would leave a call behind and fail the first of them.
TEST(GuiObjectActions, BlankRequiredRowsAndSecondWordsAreRefusedBeforeAnythingRuns) {
    NEED_XVFB();
    ActionBox box;
    const std::string blank = "2059-057 You must fill all the required fields\n         before the required action "
                              "can be processed.\n";
    // The message quotes the entry as it was typed. For " fixed  now" it shows the leading blank
    // and both inner blanks, so the text must be kept untrimmed for the message even though the
    // words are counted without the blanks.
    auto twoWords = [](const char *t) {
        return "2059-006 The entry \"" + std::string(t) + "\" is invalid.\n         This field only accepts a single "
               "entry.\n";
    };
    // The rows not listed in a case matter as much as those that are. Accept without an answer
    // types nothing at all, and its Defects row is filled by the selection, so the Answer row is
    // the blank one. In the approval case rows 0 and 1 are filled, which leaves the approver.
    const std::vector<RefusalCase> cases = {
        {"add remarks without remarks", 5, type_3, defect_add_note, {{1, "   "}}, blank},
        {"accept without an answer", 5, type_3, defect_accept, {}, blank},
        {"accept with two answers", 5, type_3, defect_accept, {{1, " fixed  now"}}, twoWords(" fixed  now")},
        {"owner without the owner", 5, type_3, defect_reassign_owner, {}, blank},
        {"feature duplicate of two words", 6, type_3, feature_return, {{1, "f1 f2"}}, twoWords("f1 f2")},
        {"blank Defects row", 5, type_3, defect_design, {{0, " "}}, blank},
        {"delete approvals without approver", 1, type_4, approval_delete, {{0, "12"}, {1, "r1"}}, blank},
        {"access component of two words", 0, type_4, access_delete,
         {{0, "net ui"}, {1, "u1"}, {2, "dev"}}, twoWords("net ui")},
        {"level properties without type", 11, type_2, level_modify, {}, blank},
        {"component parent of two words", 4, type_3, component_link, {{1, "a b"}}, twoWords("a b")},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 5, defects({"d1"}), {1});
        openWith(box, 6, defects({"f0"}, 42), {1});
        openWith(box, 11, rawLines(10, {{{0, "l1"}, {1, "r1"}}}), {1});
        openWith(box, 4, components({"net"}), {1});
        // One line of filler words and no selection, here and for window 1. With lines selected,
        // the delete actions of these two windows ask a question that has no fields, and the cases
        // would have no rows to type into.
        openWith(box, 0, rawLines(6, {{}}), {});
        openWith(box, 1, rawLines(12, {{}}), {});
        for (const RefusalCase &c : cases) {
            SCOPED_TRACE(c.name);
            Widget d = chooseOne(c.dispatcher, c.window, c.action);
            ASSERT_NE(d, nullptr);
            for (auto &[k, t] : c.typed) set(d, k, t);
            // Message boxes left by earlier cases are removed first, so the comparison below sees
            // one message, that of this case.
            clearBoxes(xlumen.appShell);
            EXPECT_TRUE(ok(box, d).empty()) << "nothing runs";
            EXPECT_EQ(errorTexts(d), std::vector<std::string>{c.error});
            EXPECT_TRUE(shown(d)) << "the dialog stays for mending";
            // Destroying the shell takes the dialog with it. Several cases use the same window,
            // and a refused dialog stays open, so without this it would still be there when the
            // next case starts.
            XtDestroyWidget(XtParent(d));
        }
    });
}

// Two things about a single command: that long remarks arrive complete, and that text on standard
// error counts as failure. The same Defect -size is run twice from one dialog, first with a canned
// error and then without, to see that the dialog can be used again after a failure.
TEST(GuiObjectActions, LongRemarksAndErrorsOfTheCommand) {
    NEED_XVFB();
    ActionBox box;
    inChild([&] {
        // Comes before the client starts. The remarks below contain UTF-8 characters of two and
        // three bytes, which the plain C locale would not read as characters. The assertion stops
        // the test on a system that lacks this locale.
        ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 5, defects({"d1", "d2"}), {1, 2});
        // 16,000 characters of remarks, most of them not ASCII: standard
        // input gets every byte.
        std::string remarks;
        // Every hundredth character takes three bytes (160 of them), and of the others each one
        // whose index divides by 3 is a single byte (5,280) and the rest take two (10,560). That
        // makes 480 + 5,280 + 21,120 = 26,880 bytes, so a limit counted in characters and one
        // counted in bytes would cut at different places.
        for (int i = 0; i < 16000; i++) remarks += i % 100 == 99 ? "\xe4\xb8\xad" : i % 3 ? "\xc3\xa9" : "a";
        Widget d = chooseOne(type_3, 5, defect_design);
        ASSERT_NE(d, nullptr);
        set(d, 1, remarks);
        std::vector<RecordedCall> calls = ok(box, d);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].argv, (Argv{"Defect", "-design", "d1", "d2", "-remarks", "-"}));
        EXPECT_EQ(calls[0].input.size(), remarks.size());
        // On a failure EXPECT_TRUE reports just false, where EXPECT_EQ would print both texts in
        // full. The comparison of sizes above already tells how much was lost.
        EXPECT_TRUE(calls[0].input == remarks);
        // A command that writes on standard error: the dialog stays open
        // with the error over it, and the list is not refreshed.
        putUdbAutoRefresh(True, 5);
        // The third argument is what the command writes on standard error; leaving it out, as
        // below, cans a run without an error. Auto-refresh was turned on just before, so the
        // single call expected from this run shows that a failure holds the refresh back.
        box.can("Defect.size", "sized d1\n", "0020-114 d2 is not in the design state.\n");
        d = chooseOne(type_3, 5, defect_size);
        calls = ok(box, d);
        EXPECT_EQ(argvs(calls), runs({{"Defect", "-size", "d1", "d2"}})) << "no list rerun";
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(errorTexts(d), std::vector<std::string>{"0020-114 d2 is not in the design state.\n"});
        // Mended, the command succeeds, the dialog closes and the list reruns.
        box.can("Defect.size", "sized d1 d2\n");
        clearBoxes(d);
        calls = ok(box, d);
        // The order is fixed: first Defect -size with the names still in the dialog, then the
        // Report that refills the list.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].argv[0], "Report") << "auto-refresh reruns the Defects list";
        EXPECT_FALSE(shown(d));
    });
}

// ---- Open Defect, Open Feature, Return and Create Tracks ----

TEST(GuiObjectActions, OpenDefectHasTenFixedRowsThenTheConfiguredOnes) {
    // Follows one kept dialog through opening, sending and opening again, and then the variant
    // opened from the Components window. The two are separate widgets: the first has Import and
    // empty rows, the second has no Import and starts with the selected component.
    NEED_XVFB();
    ActionBox box;
    box.can("Defect.raw", DEFECT_CONFIG);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 5, defects({"d1", "d2"}), {1, 2});
        Widget d = chooseOne(type_4, 5, defect_create);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        EXPECT_EQ(title(d), "Open Defect");
        const Argv labels = {"Component:", "Remarks:", "Abstract:", "Name:", "Release:", "Level:", "Environment:",
                             "Reference:", "Prefix:", "Severity:", "Phase:", "Risk:"};
        // Ten fixed rows and the two added by the configuration, Phase and Risk, make twelve.
        ASSERT_EQ(r->fieldCount, (int)labels.size()) << "Notes is not offered on create";
        for (size_t k = 0; k < labels.size(); k++) EXPECT_EQ(label(d, (int)k), labels[k]);
        for (int k = 0; k < r->fieldCount; k++) EXPECT_EQ(text(d, k), "") << "type_4 gives no presets";
        EXPECT_NE(r->buttons[0], nullptr) << "Import beside Component in the Defects window";
        // Both start at 9, a value that neither check accepts, so a failed read of the resource
        // cannot pass for a border of 0 or 1.
        Dimension prefixBorder = 9, severityBorder = 9;
        XtVaGetValues(r->texts[8], XmNborderWidth, &prefixBorder, nullptr);
        XtVaGetValues(r->texts[9], XmNborderWidth, &severityBorder, nullptr);
        EXPECT_EQ(prefixBorder, 0);
        EXPECT_EQ(severityBorder, 1) << "the site requires a severity";
        // The record keeps a required row by putting its text widget into the slot with the same
        // index, so comparing the two slots tests the rule itself and not its look.
        EXPECT_EQ(r->requiredTexts[10], r->texts[10]) << "Phase is required on create";
        pump();
        XWindowAttributes shownAttributes;
        // Asks the X server for the border of the real window, since the resource read above says
        // only what the widget was told. The pump before it gives the dialog time to be mapped.
        XGetWindowAttributes(XtDisplay(r->texts[9]), XtWindow(r->texts[9]), &shownAttributes);
        EXPECT_EQ(shownAttributes.border_width, 1) << "the mark is drawn";
        screenshot(XtParent(d), "action-open-defect");
        set(d, 0, "net");
        set(d, 1, "it breaks when asked");
        set(d, 2, "a \"quoted\" $abstract");
        set(d, 10, "early");
        std::vector<RecordedCall> calls = ok(box, d);
        // Severity has its border but does not hold back OK, unlike Phase, which was filled in
        // above for that reason.
        ASSERT_EQ(calls.size(), 1u) << "a blank severity is left to the Defect program";
        EXPECT_EQ(calls[0].argv, (Argv{"Defect", "-open", "-component", "net", "-remarks", "-", "-abstract",
                                       "a \"quoted\" $abstract", "-phase", "early"}));
        EXPECT_EQ(calls[0].input, "it breaks when asked");
        EXPECT_FALSE(shown(d));
        // Open... again: the same dialog with the texts of the last defect.
        EXPECT_EQ(chooseOne(type_4, 5, defect_create), d);
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(text(d, 0), "net");
        // From the Components window: no Import, the one selected component.
        openWith(box, 4, components({"net", "ui"}), {2});
        Widget c = chooseOne(type_3, 4, component_defect_create);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, d);
        EXPECT_EQ(dialogRecord(c)->buttons[0], nullptr);
        EXPECT_EQ(text(c, 0), "ui ");
        putUdbAutoRefresh(True, 4);
        set(c, 1, "r");
        // Component and remarks are filled and Phase is not, so the refusal can come just from the
        // row that the configuration made required. Nothing is recorded, not even a list rerun,
        // although auto-refresh is on.
        EXPECT_TRUE(ok(box, c).empty()) << "the configured Phase is required";
        clearBoxes(c);
        set(c, 10, "late");
        calls = ok(box, c);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].argv, (Argv{"Defect", "-open", "-component", "ui", "-remarks", "-", "-phase", "late"}));
        EXPECT_EQ(calls[1].argv[0], "Report") << "the Components list is rerun";
        // Two components selected: message 1057, no dialog.
        openWith(box, 4, components({"net", "ui"}), {1, 2});
        clearBoxes(xlumen.window[4]);
        // A vector with one null and not an empty one: the dispatcher did call the action, and the
        // action turned two components down itself.
        EXPECT_EQ(choose(type_3, 4, component_defect_create), std::vector<Widget>{nullptr});
        EXPECT_EQ(errorTexts(xlumen.window[4]),
                  std::vector<std::string>{"2059-064 This action requires that only one item be selected."});
    });
}

// The configuration is replaced while a dialog is kept, and the same widget has to come back with
// new rows. Row 5, the prefix, is fixed in place but takes its required mark from the
// configuration, so it is checked before and after the change.
TEST(GuiObjectActions, OpenFeatureHasSixFixedRowsAndFollowsTheConfiguration) {
    NEED_XVFB();
    ActionBox box;
    box.can("Feature.raw", FEATURE_CONFIG);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 6, defects({"f1"}, 42), {});
        Widget d = chooseOne(type_4, 6, feature_create);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        const Argv labels = {"Component:", "Remarks:", "Abstract:", "Name:", "Reference:", "Prefix:", "Market:"};
        ASSERT_EQ(r->fieldCount, (int)labels.size());
        for (size_t k = 0; k < labels.size(); k++) EXPECT_EQ(label(d, (int)k), labels[k]);
        Dimension border = 0;
        XtVaGetValues(r->texts[5], XmNborderWidth, &border, nullptr);
        EXPECT_EQ(border, 1) << "the site requires a feature prefix";
        set(d, 0, "ui");
        set(d, 1, "wanted");
        EXPECT_EQ(argvs(ok(box, d)), runs({{"Feature", "-open", "-component", "ui", "-remarks", "-"}}));
        // The family's fields change: the kept dialog rebuilds its
        // configurable rows and keeps its fixed texts.
        box.can("Feature.raw", "Prefix:|Prefix|prefix|prefix|yes|no|featurePrefix\n"
                               "Cost:|Cost|cost|cost|yes|yes|\nRisk:|Risk|risk|risk|yes|no|\n");
        // Reading the new fields and raising the generation are two steps, and the test does both
        // by hand before it opens the dialog again. The rows are looked at only after that
        // opening.
        get_config_info(xlumen.appShell);
        xlumen.configGeneration++;
        EXPECT_EQ(chooseOne(type_4, 6, feature_create), d);
        // Six fixed rows plus Cost and Risk; Market is gone. r was fetched before the change and
        // is read again here, so the rebuild has to work inside the same record.
        EXPECT_EQ(r->fieldCount, 8);
        EXPECT_EQ(label(d, 6), "Cost:");
        EXPECT_EQ(r->requiredTexts[6], r->texts[6]);
        EXPECT_EQ(text(d, 0), "ui");
        XtVaGetValues(r->texts[5], XmNborderWidth, &border, nullptr);
        EXPECT_EQ(border, 0) << "the mark follows the new configuration";
        // From the Components window the Component row has no Import.
        openWith(box, 4, components({"net"}), {1});
        Widget c = chooseOne(type_3, 4, component_feature_create);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(dialogRecord(c)->buttons[0], nullptr);
        EXPECT_EQ(text(c, 0), "net ");
    });
}

// Answer and Duplicate are two toggles that each govern one row: the row of the toggle not chosen
// is emptied and greyed, which is how the command gets at most one of -answer and -duplicate. The
// loop sends one form or the other, and the end of the test switches there and back within one
// dialog.
TEST(GuiObjectActions, ReturnDefectsSendsTheAnswerOrTheDuplicateNeverBoth) {
    NEED_XVFB();
    ActionBox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 5, defects({"d1", "d2"}), {1, 2});
        struct Case {
            const char *name;
            bool duplicate;
            const char *answer, *dup, *remarks;
            Argv argv;
        };
        // A blank answer is allowed here and just drops the flag, whereas accepting a defect
        // without an answer is refused in the test of required rows.
        const Case cases[] = {
            {"answer", false, "not_reproducible", "", "", {"Defect", "-return", "d1", "d2", "-answer",
                                                            "not_reproducible"}},
            {"answer blank", false, "", "", "", {"Defect", "-return", "d1", "d2"}},
            {"duplicate", true, "", "d9", "same", {"Defect", "-return", "d1", "d2", "-duplicate", "d9", "-remarks",
                                                   "-"}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Widget d = chooseOne(type_3, 5, defect_return);
            ASSERT_NE(d, nullptr);
            DialogRec *r = dialogRecord(d);
            EXPECT_EQ(text(d, 0), "d1 d2 ");
            EXPECT_TRUE(XmToggleButtonGetState(r->toggles[0])) << "Answer is chosen at the start";
            EXPECT_TRUE(sensitive(d, 1));
            EXPECT_FALSE(sensitive(d, 2)) << "the Duplicate row is greyed";
            set(d, 1, c.answer);
            if (c.duplicate) {
                set(d, 1, "typed first");
                // The last argument asks Motif to call the toggle's callbacks, as a click would.
                // With False the button would change its look alone, and the rows would be neither
                // emptied nor greyed.
                XmToggleButtonSetState(r->toggles[1], True, True);
                EXPECT_EQ(text(d, 1), "") << "choosing Duplicate empties the answer";
                EXPECT_FALSE(sensitive(d, 1));
                EXPECT_TRUE(sensitive(d, 2));
                set(d, 2, c.dup);
            }
            set(d, 3, c.remarks);
            std::vector<RecordedCall> calls = ok(box, d);
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].argv, c.argv);
            EXPECT_EQ(calls[0].input, c.remarks);
        }
        // Back to Answer: the duplicate is emptied and greyed again.
        Widget d = chooseOne(type_3, 5, defect_return);
        DialogRec *r = dialogRecord(d);
        XmToggleButtonSetState(r->toggles[1], True, True);
        set(d, 2, "d9");
        XmToggleButtonSetState(r->toggles[0], True, True);
        EXPECT_EQ(text(d, 2), "");
        EXPECT_FALSE(sensitive(d, 2));
        EXPECT_TRUE(sensitive(d, 1));
    });
}

// Both windows are held to one expected command, so a feature's name is also passed behind
// -defect; only the label of row 0 differs. Row 2 is left blank in both rounds and adds nothing to
// the command.
TEST(GuiObjectActions, CreateTracksTakesEverySelectedNameAfterDefect) {
    NEED_XVFB();
    ActionBox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        struct Case {
            int window;
            DispatchAction action;
            const char *label;
        };
        for (const Case &c : {Case{5, defect_track_create, "Defects:"}, Case{6, feature_track_create, "Features:"}}) {
            SCOPED_TRACE(c.label);
            openWith(box, c.window, defects({"a1", "a2", "a3"}, c.window == 5 ? 47 : 42), {1, 2, 3});
            Widget d = chooseOne(type_3, c.window, c.action);
            ASSERT_NE(d, nullptr) << "several lines are allowed";
            EXPECT_EQ(label(d, 0), c.label);
            EXPECT_EQ(text(d, 0), "a1 a2 a3 ");
            set(d, 1, "r1 r2");
            set(d, 3, "carol");
            EXPECT_EQ(argvs(ok(box, d)), runs({{"Track", "-create", "-defect", "a1", "a2", "a3",
                                                            "-release", "r1", "r2", "-owner", "carol"}}));
            // Next time: the same dialog, the names anew, the rest kept.
            openWith(box, c.window, defects({"b1"}, c.window == 5 ? 47 : 42), {1});
            // The widget is the kept one, so row 0 must be written afresh from the new selection
            // while the releases typed last time stay.
            EXPECT_EQ(chooseOne(type_3, c.window, c.action), d);
            EXPECT_EQ(text(d, 0), "b1 ");
            EXPECT_EQ(text(d, 1), "r1 r2");
        }
    });
}

// ---- details and related lists ----

TEST(GuiObjectActions, DetailsRunOneCommandPerLineOrOneForTheTypedNames) {
    // The selection decides the shape: three selected lines give three commands with one name
    // each, while names typed into the dialog go into one command together. In both cases the
    // output goes to the Information window and not to a dialog of its own.
    NEED_XVFB();
    ActionBox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        box.can("Defect.long", "details\n");
        openWith(box, 5, defects({"d1", "d2", "d3"}), {1, 2, 3});
        size_t before = box.calls().size();
        // type_4 calls the action once for the whole selection, so there is one null and not
        // three; the loop over the lines is inside the action.
        EXPECT_EQ(choose(type_4, 5, defect_show_details), std::vector<Widget>{nullptr});
        std::vector<RecordedCall> all = box.calls();
        EXPECT_EQ(argvs({all.begin() + (long)before, all.end()}),
                  (runs({{"Defect", "-long", "-view", "d1"},
                                     {"Defect", "-long", "-view", "d2"},
                                     {"Defect", "-long", "-view", "d3"}})));
        EXPECT_EQ(infoText(), "details\ndetails\ndetails\n");
        // Nothing selected: a dialog whose names make one command.
        struct Case {
            int window;
            DispatchAction action;
            const char *name;
            Argv argv;
        };
        const Case cases[] = {
            {5, defect_show_process, "Show Defect Process Configurations", {"Defect", "-processInfo", "-view", "a", "b"}},
            {6, feature_show_details, "Show Feature Details", {"Feature", "-long", "-view", "a", "b"}},
            {4, component_show_details, "Show Component Details", {"Component", "-long", "-view", "a", "b"}},
            {11, level_details, "Show Level Details", {"Level", "-long", "-view", "a", "b", "-release", "r1"}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Nothing is selected, so the values in fields 0 and 1 must not show up in the
            // command. What is sent comes from the rows typed below.
            openWith(box, c.window, rawLines(fieldsOf(c.window), {{{0, "l1"}, {1, "r1"}}}), {});
            Widget d = chooseOne(type_4, c.window, c.action);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(title(d), c.name);
            set(d, 0, "a b");
            // A level is named together with its release, so the Level dialog has a second row to
            // fill; the other three take names alone.
            if (c.window == 11) set(d, 1, "r1");
            EXPECT_EQ(argvs(ok(box, d)), runs({c.argv}));
            EXPECT_EQ(dialogRecord(d)->outputMode, 1) << "always the Information window";
        }
    });
}

// One menu action that leads from a window to another list. The action is an ordinary Xt callback
// here, called directly and not through a dispatcher, and where is the complete condition the
// target window must be opened with.
struct RelatedCase {
    int source;
    XtCallbackProc action;
    int target;
    std::string where;
};

// Selects two lines in the source window, calls the action and compares what windowOpenings noted
// for the target. The names are n1 and n'2: a quote inside an SQL string is written twice, so
// 'n''2' is the second name and a condition without the doubling would end the string early.
TEST(GuiObjectActions, RelatedListsOpenWithTheSelectedNames) {
    NEED_XVFB();
    ActionBox box;
    const std::string d = "defectName in ('n1','n''2') ";
    const std::vector<RelatedCase> cases = {
        {5, defect_show_tracks, 17, d + "order by defectName, releaseName, state"},
        {5, defect_show_sizing_records, 15,
         "featureName in ('n1','n''2') order by featureName, compName, releaseName, state"},
        {5, defect_show_change_history, 3, d + "order by defectName, pathName, versionSID"},
        {5, defect_show_inclusions, 12, d + "order by levelName, releaseName, defectName"},
        {5, defect_show_test_records, 16, d + "order by defectName, releaseName, envName, userLogin, state"},
        {6, feature_show_change_history, 3, d + "order by defectName, pathName, versionSID"},
        {6, feature_show_approval_records, 1, d + "order by defectName, releaseName, userLogin, state"},
        {6, feature_show_fix_records, 9, d + "order by defectName, releaseName, compName, state"},
        {6, feature_show_verify_records, 19, d + "order by defectName, userLogin, state"},
        {4, component_show_files, 8, "compName in ('n1','n''2') order by nuPathName, releaseName, compName"},
        {4, component_show_access_lists, 0, "compName in ('n1','n''2') order by compName, userLogin, authorityName"},
        {4, component_show_defect_open, 5, "compName in ('n1','n''2')  and state = 'open' order by name"},
        {4, component_show_feature_canceled, 6, "compName in ('n1','n''2')  and state = 'canceled' order by name"},
        {11, level_show_members, 12,
         "levelName in ('n1','n''2') and releaseName in ('r1','r1') order by releaseName, levelName, defectName"},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const RelatedCase &c : cases) {
            SCOPED_TRACE(c.where);
            // The name is put into both field 0 and field 1, because components carry it in the
            // first and defects and features in the second; one pair of lines then serves all
            // three. Levels need field 1 for the release and get lines of their own.
            std::vector<std::map<int, std::string>> lines = {{{0, "n1"}, {1, "n1"}}, {{0, "n'2"}, {1, "n'2"}}};
            if (c.source == 11) lines = {{{0, "n1"}, {1, "r1"}}, {{0, "n'2"}, {1, "r1"}}};
            openWith(box, c.source, rawLines(fieldsOf(c.source), lines), {1, 2});
            ASSERT_EQ(anySelection(c.source), 2);
            int before = windowOpenings[c.target].count;
            // All three arguments are null, so the action has to find its names in the selection
            // of its own window. The opening count is read just before and must grow by one, since
            // a target such as window 3 is opened by more than one case.
            c.action(nullptr, nullptr, nullptr);
            ASSERT_EQ(windowOpenings[c.target].count, before + 1);
            EXPECT_TRUE(windowOpenings[c.target].hadWhere);
            EXPECT_EQ(windowOpenings[c.target].where, c.where);
            // Closes the source, so that the next case which starts from the same window does not
            // meet the one left open here.
            close_window(nullptr, (XtPointer)(long)c.source, nullptr);
        }
        // Nothing selected: the target opens with its default query.
        openWith(box, 4, components({"net"}), {});
        component_show_defect_open(nullptr, nullptr, nullptr);
        // Without names there is no condition at all; the part about the open state is dropped
        // together with the list of components.
        EXPECT_FALSE(windowOpenings[5].hadWhere) << "no state filter either";
    });
}

// ---- access lists ----

TEST(GuiObjectActions, AccessRemoveStopsAtTheFirstFailingLine) {
    // The selection is worked off line by line, each as its own command. Three lines are chosen
    // and the second fails, which separates the three outcomes: done, failed and not reached. The
    // list then shows them, as only the line that is done loses its selection.
    NEED_XVFB();
    ActionBox box;
    // Access refuses the line of bob while the file "refuse" exists.
    unlink((box.bin + "/Access").c_str());
    record(box, "AccessRec");
    // The old link had to be unlinked first, because writing through it would overwrite the
    // recorder program itself. $5 is the login: the arguments are -delete, -component, root,
    // -login, bob. The script exits with 0 even when it refuses, so the failure has to be
    // recognized from standard error and not from the status.
    std::ofstream(box.bin + "/Access") << "#!/bin/sh\nAccessRec \"$@\"\n"
                                          "[ \"$5\" = bob ] && [ -e \"$TAVO_REC_DIR/refuse\" ] && "
                                          "echo \"0010-222 $5 holds the last grant.\" >&2\nexit 0\n";
    // A file created by a stream has no execute permission, so without this the script could not
    // be run.
    chmod((box.bin + "/Access").c_str(), 0755);
    std::ofstream(box.rec + "/refuse") << "";
    const std::string raw = "root|alice|A|L|general|granted\nroot|bob|B|L|admin|granted\n"
                            "kernel|carol|C|L|general|granted\n";
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 0, raw, {1, 2, 3});
        Widget q = chooseOne(type_4, 0, access_delete);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(title(q), "Remove Access");
        EXPECT_EQ(dialogRecord(q)->fieldCount, 0) << "a question, not a dialog";
        // No runs nothing.
        size_t before = box.calls().size();
        // Answering No must leave the record as it was; the question is then asked afresh for the
        // run that goes through.
        pressDialog(q, XmNcancelCallback);
        EXPECT_EQ(box.calls().size(), before);
        q = chooseOne(type_4, 0, access_delete);
        std::vector<RecordedCall> calls = ok(box, q);
        // alice succeeds, bob is run and fails, and the batch ends there: two calls and not three.
        ASSERT_EQ(calls.size(), 2u) << "carol never ran";
        EXPECT_EQ(calls[0].argv,
                  (Argv{"AccessRec", "-delete", "-component", "root", "-login", "alice", "-authority", "general"}));
        EXPECT_EQ(calls[1].argv[5], "bob");
        EXPECT_TRUE(shown(q));
        EXPECT_EQ(errorTexts(q), std::vector<std::string>{"0010-222 bob holds the last grant.\n"});
        EXPECT_FALSE(XmListPosSelected(xlumen.list[0], 1));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[0], 2));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[0], 3));
        // Nothing selected: the dialog, whose All Users box frees Users.
        openWith(box, 0, raw, {});
        Widget d = chooseOne(type_4, 0, access_delete);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        for (int k = 0; k < 3; k++) EXPECT_EQ(r->buttons[k], nullptr);
        set(d, 0, "net");
        set(d, 1, "u1 u2");
        set(d, 2, "dev");
        // Choosing All Users clears the typed u1 and u2 and greys the row. The command then has
        // -inherited at its end and no -login, and the empty Users row does not stop OK.
        XmToggleButtonSetState(r->toggles[0], True, True);
        EXPECT_EQ(text(d, 1), "");
        EXPECT_FALSE(sensitive(d, 1));
        EXPECT_EQ(argvs(ok(box, d)), runs({{"AccessRec", "-delete", "-component", "net", "-authority",
                                                        "dev", "-inherited"}}));
    });
}

// Covers the kept dialogs of this window, the All Users box switched on and off, and the two forms
// of Show Authority Actions. The sandbox is the plain one, with Access linked straight to the
// recorder, so the commands carry the name Access and not AccessRec.
TEST(GuiObjectActions, AccessAddRestrictAndAuthorityActions) {
    NEED_XVFB();
    ActionBox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 0, "root|alice|A|L|general|granted\n", {1});
        Widget a = chooseOne(type_4, 0, access_create);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(dialogRecord(a)->buttons[0], nullptr) << "Import beside Component here";
        EXPECT_EQ(text(a, 0), "") << "type_4: no presets";
        set(a, 0, "net"), set(a, 1, "user1 user2"), set(a, 2, "developer");
        EXPECT_EQ(argvs(ok(box, a)), runs({{"Access", "-create", "-component", "net", "-login", "user1",
                                                        "user2", "-authority", "developer"}}));
        EXPECT_EQ(chooseOne(type_4, 0, access_create), a) << "kept";
        EXPECT_EQ(text(a, 2), "developer");
        // Restrict: All Users set and unset leaves Users empty but required.
        Widget d = chooseOne(type_4, 0, access_restrict);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        EXPECT_NE(r->buttons[0], nullptr);
        set(d, 0, "net"), set(d, 1, "u1"), set(d, 2, "developer");
        XmToggleButtonSetState(r->toggles[0], True, True);
        // Turning the box off again does not bring u1 back; the row is usable, empty and once more
        // required, which the refused OK below confirms.
        XmToggleButtonSetState(r->toggles[0], False, True);
        EXPECT_EQ(text(d, 1), "");
        EXPECT_TRUE(sensitive(d, 1));
        EXPECT_TRUE(ok(box, d).empty()) << "Users is required again";
        clearBoxes(d);
        XmToggleButtonSetState(r->toggles[0], True, True);
        EXPECT_EQ(argvs(ok(box, d)), runs({{"Access", "-restrict", "-component", "net", "-authority",
                                                        "developer", "-inherited"}}));
        EXPECT_EQ(chooseOne(type_4, 0, access_restrict), d);
        EXPECT_TRUE(XmToggleButtonGetState(r->toggles[0])) << "the box keeps its state";
        // Show Authority Actions: each selected line, or a report dialog.
        box.can("Report.view", "action list\n");
        openWith(box, 0, "root|alice|A|L|dev|granted\nnet|bob|B|L|dev|granted\n", {1, 2});
        // Counted after the window has opened, because filling the list runs Report too and would
        // otherwise be mixed with the two runs expected here, one for each selected line.
        size_t before = box.calls().size();
        choose(type_4, 0, access_show_actions);
        EXPECT_EQ(box.calls().size(), before + 2);
        EXPECT_EQ(infoText(), "action list\naction list\n");
        openWith(box, 0, "root|alice|A|L|dev|granted\n", {});
        d = chooseOne(type_4, 0, access_show_actions);
        ASSERT_NE(d, nullptr);
        set(d, 0, "developer");
        EXPECT_EQ(argvs(ok(box, d)), runs({{"Report", "-view", "authority", "-where",
                                                        "name = 'developer' order by action"}}));
        // From the Components window: no Import, the selected component.
        openWith(box, 4, components({"net"}), {1});
        Widget c = chooseOne(type_3, 4, component_access_create);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(dialogRecord(c)->buttons[0], nullptr);
        EXPECT_EQ(text(c, 0), "net ");
    });
}

// ---- approval records and approvers ----

TEST(GuiObjectActions, ApprovalDecisionsOverSelectedRecords) {
    // Goes through the four decisions with a selection, then a batch that stops midway, then the
    // reassignment with and without a selection, and last the notes query. Every selected record
    // gives a command with its own defect, release and approver, taken from fields 1, 2 and 3 of
    // its line.
    NEED_XVFB();
    ActionBox box;
    box.can("Approval.accept", "", "");
    const std::string raw = rawLines(12, {{{1, "12"}, {2, "r1"}, {3, "u1"}},
                                          {{1, "13"}, {2, "r1"}, {3, "u2"}},
                                          {{1, "14"}, {2, "r2"}, {3, "u1"}}});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        struct Case {
            DispatchAction action;
            const char *flag;
        };
        for (const Case &c : {Case{approval_accept, "-accept"}, Case{approval_reject, "-reject"},
                              Case{approval_abstain, "-abstain"}, Case{approval_delete, "-delete"}}) {
            SCOPED_TRACE(c.flag);
            openWith(box, 1, raw, {1, 3});
            Widget q = chooseOne(type_4, 1, c.action);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(argvs(ok(box, q)),
                      (runs({{"Approval", c.flag, "-defect", "12", "-release", "r1", "-approver", "u1"},
                                         {"Approval", c.flag, "-defect", "14", "-release", "r2", "-approver", "u1"}})));
            EXPECT_FALSE(shown(q));
        }
        // Three selected, the second fails: two run, two stay selected.
        box.can("Approval.accept", "", "0030-001 u2 may not decide.\n");
        unlink((box.bin + "/Approval").c_str());
        record(box, "ApprovalRec");
        // $7 is the approver, since the arguments are -accept, -defect, 13, -release, r1,
        // -approver, u2. As the recorder now runs under the name ApprovalRec, the commands
        // expected from here on begin with that name.
        std::ofstream(box.bin + "/Approval") << "#!/bin/sh\nApprovalRec \"$@\"\n[ \"$1\" = -accept ] && "
                                                "[ \"$7\" = u2 ] && echo \"0030-001 u2 may not decide.\" >&2\n"
                                                "exit 0\n";
        chmod((box.bin + "/Approval").c_str(), 0755);
        openWith(box, 1, raw, {1, 2, 3});
        Widget q = chooseOne(type_4, 1, approval_accept);
        // The record of u1 went through and that of u2 failed. The failed one and the third, which
        // was never tried, are the two still selected.
        EXPECT_EQ(ok(box, q).size(), 2u);
        EXPECT_TRUE(shown(q));
        EXPECT_EQ(anySelection(1), 2);
        EXPECT_FALSE(XmListPosSelected(xlumen.list[1], 1));
        // Owner... with a selection: only New approver, run per record.
        openWith(box, 1, raw, {2});
        Widget d = chooseOne(type_4, 1, approval_reassign);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(dialogRecord(d)->fieldCount, 1);
        set(d, 0, " user2 ");
        // The present approver u2 comes from the selected line and the new one from the dialog,
        // trimmed of the blanks around it.
        EXPECT_EQ(argvs(ok(box, d)), runs({{"ApprovalRec", "-assign", "-defect", "13", "-release", "r1",
                                                        "-approver", "u2", "-to", "user2"}}));
        // Nothing selected: four fields, New approver before Approver;
        // Accept may leave Approver empty.
        openWith(box, 1, raw, {});
        d = chooseOne(type_4, 1, approval_reassign);
        // The order matters to whoever fills rows by number here: row 2 is the new approver and
        // row 3 the present one, though the command line names them the other way round.
        EXPECT_EQ(label(d, 2), "New approver:");
        EXPECT_EQ(label(d, 3), "Approver:");
        d = chooseOne(type_4, 1, approval_accept);
        set(d, 0, "12 13"), set(d, 1, "r1");
        EXPECT_EQ(argvs(ok(box, d)),
                  runs({{"ApprovalRec", "-accept", "-defect", "12", "13", "-release", "r1"}}));
        // Note history typed with blanks, commas or tabs: one clause.
        for (const char *typed : {"12 13", "12, 13", "12\t13"}) {
            // Blanks, a comma with a blank, and a tab all part the names; each form has to give
            // the two quoted names, with no empty one between the comma and the blank.
            d = chooseOne(type_4, 1, approval_show_notes);
            ASSERT_NE(d, nullptr);
            set(d, 0, typed);
            EXPECT_EQ(argvs(ok(box, d)),
                      runs({{"Report", "-stanza", "-view", "noteView", "-where",
                                         "defectName in ('12','13') order by defectName, addDate"}}));
        }
    });
}

TEST(GuiObjectActions, ApproversAreAddedAndRemoved) {
    NEED_XVFB();
    ActionBox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 2, "r1|u1|U|x\nr1|u2|U|x\n", {1, 2});
        Widget a = chooseOne(type_4, 2, approver_create);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(dialogRecord(a)->buttons[0], nullptr);
        set(a, 0, "r1"), set(a, 1, "user1 user2");
        EXPECT_EQ(argvs(ok(box, a)),
                  runs({{"Approver", "-create", "-release", "r1", "-login", "user1", "user2"}}));
        Widget q = chooseOne(type_4, 2, approver_delete);
        // Adding puts both logins into one command, while removing runs once for each selected
        // line.
        EXPECT_EQ(argvs(ok(box, q)), (runs({{"Approver", "-delete", "-release", "r1", "-login", "u1"},
                                                        {"Approver", "-delete", "-release", "r1", "-login", "u2"}})));
        char r1[] = "r1 ";
        // The slots behind the first are null by the rules of aggregate initialization. The text
        // is an array of its own because keys holds pointers to char that is not const, and it has
        // to stay alive during the call below.
        char *keys[KEY_SLOTS] = {r1};
        Widget fromReleases = build_create_approver_box(xlumen.appShell, keys, 14, unmanageCB, 1, 336);
        EXPECT_EQ(dialogRecord(fromReleases)->buttons[0], nullptr) << "no Import outside the Approver Lists";
        EXPECT_EQ(text(fromReleases, 0), "r1 ");
    });
}

// ---- levels and level members ----

TEST(GuiObjectActions, LevelsOfTwoReleasesOpenTwoCascadedDialogs) {
    // A level is known by its name and release together, so type_2 opens one dialog per release
    // with the names of that release in it. The test checks this grouping, then the command lines
    // of the level actions, then adding members, which takes a single level.
    NEED_XVFB();
    ActionBox box;
    const std::string raw =
        rawLines(10, {{{0, "l1"}, {1, "r1"}}, {{0, "l2"}, {1, "r1"}}, {{0, "l3"}, {1, "r2"}}});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 11, raw, {1, 2, 3});
        std::vector<Widget> d = choose(type_2, 11, level_commit);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(text(d[0], 0), "l1 l2 ");
        EXPECT_EQ(text(d[0], 1), "r1");
        EXPECT_EQ(text(d[1], 0), "l3 ");
        EXPECT_EQ(text(d[1], 1), "r2");
        Position x0, y0, x1, y1;
        XtVaGetValues(d[0], XmNx, &x0, XmNy, &y0, nullptr);
        XtVaGetValues(d[1], XmNx, &x1, XmNy, &y1, nullptr);
        // The second dialog has to lie further right and further down than the first, so that both
        // can be seen and reached.
        EXPECT_GT(x1, x0);
        EXPECT_GT(y1, y0);
        // OK in the second dialog sends its own l3 and r2 and nothing of the first, which is still
        // open.
        EXPECT_EQ(argvs(ok(box, d[1])), runs({{"Level", "-commit", "l3", "-release", "r2"}}));
        struct Case {
            XtCallbackProc dispatcher;
            DispatchAction action;
            std::map<int, std::string> typed;
            Argv argv;
        };
        const Case cases[] = {
            {type_2, level_check, {}, {"Level", "-check", "l1", "l2", "-release", "r1", "-long"}},
            {type_2, level_complete, {}, {"Level", "-complete", "l1", "l2", "-release", "r1"}},
            {type_2, level_delete, {}, {"Level", "-delete", "l1", "l2", "-release", "r1"}},
            {type_2, level_modify, {{2, "prod"}}, {"Level", "-modify", "l1", "l2", "-release", "r1", "-type", "prod"}},
            {type_2, level_reassign_owner, {{2, "carol"}}, {"Level", "-assign", "l1", "l2", "-release", "r1", "-to",
                                                          "carol"}},
            {type_1, level_rename, {{2, "l9"}}, {"Level", "-modify", "l1", "-release", "r1", "-name", "l9"}},
        };
        // Now both selected levels belong to r1, so type_2 opens one dialog. Rename goes through
        // type_1 and opens one per line; the loop uses the first of them, which is why its command
        // names l1 alone.
        openWith(box, 11, raw, {1, 2});
        for (const Case &c : cases) {
            SCOPED_TRACE(c.argv[1]);
            std::vector<Widget> w = choose(c.dispatcher, 11, c.action);
            ASSERT_FALSE(w.empty());
            for (auto &[k, t] : c.typed) set(w[0], k, t);
            EXPECT_EQ(argvs(ok(box, w[0])), runs({c.argv}));
        }
        // Check with "Tracks only" sends no -long.
        Widget check = choose(type_2, 11, level_check)[0];
        // Both toggles are set, one on and one off, each calling its callbacks, so the choice
        // holds whether or not the buttons switch each other off.
        XmToggleButtonSetState(dialogRecord(check)->toggles[0], True, True);
        XmToggleButtonSetState(dialogRecord(check)->toggles[1], False, True);
        EXPECT_EQ(argvs(ok(box, check)), runs({{"Level", "-check", "l1", "l2", "-release", "r1"}}));
        // Add Level Members from the Levels window: level and release of
        // the one selected level; two selected: message 1057.
        openWith(box, 11, raw, {3});
        Widget m = chooseOne(type_2, 11, level_inclusion_create);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(text(m, 0), "l3 ");
        EXPECT_EQ(text(m, 1), "r2");
        EXPECT_EQ(dialogRecord(m)->buttons[0], nullptr);
        set(m, 2, "101 102");
        EXPECT_EQ(argvs(ok(box, m)), runs({{"Inclusion", "-create", "-level", "l3", "-release", "r2",
                                                        "-defect", "101", "102"}}));
        openWith(box, 11, raw, {1, 2, 3});
        // The selection spans r1 and r2, for which level_commit opened two dialogs above. A single
        // null here means that the dispatcher stopped after the first refusal, so the user gets
        // the message once.
        EXPECT_EQ(choose(type_2, 11, level_inclusion_create), std::vector<Widget>{nullptr})
            << "one refusal, no dialog for the next run";
    });
}

// Follows the settings through three presses of OK: a refused one that must store nothing, a
// failed command that stores them all the same, and a successful one. The storing thus lies
// between the check of the required rows and the result of the command.
TEST(GuiObjectActions, LevelExtractionRemembersItsSettings) {
    NEED_XVFB();
    ActionBox box;
    box.can("Level.extract", "", "0040-003 host1 is not reachable.\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 11, rawLines(10, {{{0, "l1"}, {1, "r1"}}}), {1});
        Widget d = chooseOne(type_2, 11, level_extract);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        ASSERT_EQ(r->fieldCount, 8);
        EXPECT_EQ(text(d, 0), "l1 ");
        EXPECT_EQ(text(d, 1), "r1");
        pump();
        screenshot(XtParent(d), "action-level-extract");
        // An emptied Host: message 1050 before anything is stored.
        const std::string directoryBefore = getUdbExtractDirectory();
        set(d, 2, " ");
        set(d, 3, "/tmp/out_dir");
        set(d, 4, "100");
        EXPECT_TRUE(ok(box, d).empty());
        // The directory row already held the new path when OK was refused for the blank host, so
        // an early write would show here.
        EXPECT_EQ(getUdbExtractDirectory(), directoryBefore);
        clearBoxes(d);
        set(d, 2, "host1");
        set(d, 4, "100"), set(d, 5, "20"), set(d, 6, "022"), set(d, 7, "022");
        XmToggleButtonSetState(r->toggles[1], True, True);  // Full
        XmToggleButtonSetState(r->toggles[2], False, True);  // Expand keywords
        std::vector<RecordedCall> calls = ok(box, d);
        EXPECT_EQ(argvs(calls), runs({{"Level", "-extract", "l1", "-release", "r1", "-node", "host1",
                                                   "-root", "/tmp/out_dir", "-uid", "100", "-gid", "20", "-fmask",
                                                   "022", "-dmask", "022", "-full", "-nokeys"}}));
        EXPECT_TRUE(shown(d)) << "the command failed";
        // The settings were stored although the command failed; an emptied
        // UID is stored empty and sends no -uid.
        EXPECT_STREQ(getUdbExtractHost(), "host1");
        EXPECT_STREQ(getUdbExtractDirectory(), "/tmp/out_dir");
        set(d, 4, "");
        box.can("Level.extract", "");
        calls = ok(box, d);
        ASSERT_EQ(calls.size(), 1u);
        // An emptied UID is stored as an empty text, so it replaces the 100 of the run before
        // instead of leaving it in place.
        EXPECT_EQ(std::count(calls[0].argv.begin(), calls[0].argv.end(), "-uid"), 0);
        EXPECT_STREQ(getUdbUID(), "");
        Widget next = chooseOne(type_2, 11, level_extract);
        EXPECT_EQ(text(next, 2), "host1");
        EXPECT_EQ(text(next, 5), "20");
        // Full was chosen and Expand keywords cleared earlier in this test, yet both are back at
        // their starting state. The host and group texts come from the stored settings; these
        // toggles do not.
        EXPECT_TRUE(XmToggleButtonGetState(dialogRecord(next)->toggles[0])) << "Delta unless key 9 says Full";
        EXPECT_TRUE(XmToggleButtonGetState(dialogRecord(next)->toggles[2]));
    });
}

TEST(GuiObjectActions, LevelMembersAreAddedRemovedAndTraced) {
    NEED_XVFB();
    ActionBox box;
    // Two members of one level: the fields are level, release and defect in that order, and the
    // remaining five are filler.
    const std::string raw = rawLines(8, {{{0, "l1"}, {1, "r1"}, {2, "101"}}, {{0, "l1"}, {1, "r1"}, {2, "102"}}});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 12, raw, {1, 2});
        Widget q = chooseOne(type_4, 12, inclusion_delete);
        EXPECT_EQ(argvs(ok(box, q)),
                  (runs({{"Inclusion", "-delete", "-level", "l1", "-release", "r1", "-defect", "101"},
                                     {"Inclusion", "-delete", "-level", "l1", "-release", "r1", "-defect", "102"}})));
        openWith(box, 12, raw, {1, 2});
        inclusion_show_change_history(nullptr, nullptr, nullptr);
        // The values are listed once per selected line without removing repeats, so r1 appears
        // twice; the condition means the same either way.
        EXPECT_EQ(windowOpenings[3].where,
                  "releaseName in ('r1','r1') and defectName in ('101','102') order by defectName, pathName, "
                  "versionSID");
        Widget a = chooseOne(type_4, 12, inclusion_create);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(dialogRecord(a)->buttons[0], nullptr);
        EXPECT_NE(dialogRecord(a)->buttons[1], nullptr);
        // The same widget comes back, so this dialog too is kept between openings.
        EXPECT_EQ(chooseOne(type_4, 12, inclusion_create), a);
    });
}

// ---- components ----

TEST(GuiObjectActions, ComponentDialogsRunTheirCommandLines) {
    // Runs the component actions over the selection net and ui, one dialog and one command for
    // both names. Rename and the notification at the end are the exceptions: the first opens a
    // dialog per component, the second takes exactly one.
    NEED_XVFB();
    ActionBox box;
    struct Case {
        XtCallbackProc dispatcher;
        DispatchAction action;
        std::map<int, std::string> typed;
        Argv argv;
    };
    // The name row is split at blanks, so "net ui" becomes two arguments, while the description
    // stays one with both its blanks. The parent " root" loses its leading blank. Properties with
    // nothing typed still runs, with the two names alone.
    const std::vector<Case> cases = {
        {type_4, component_create, {{0, "net ui"}, {1, "root"}, {2, "prc"}, {4, "the  net"}},
         {"Component", "-create", "net", "ui", "-parent", "root", "-process", "prc", "-description", "the  net"}},
        {type_3, component_modify, {}, {"Component", "-modify", "net", "ui"}},
        {type_3, component_reassign_owner, {{1, "user3"}}, {"Component", "-modify", "net", "ui", "-owner", "user3"}},
        {type_3, component_recreate, {{1, " root"}}, {"Component", "-recreate", "net", "ui", "-parent", "root"}},
        {type_3, component_unlink, {{1, "root"}}, {"Component", "-unlink", "net", "ui", "-parent", "root"}},
        {type_3, component_delete, {}, {"Component", "-delete", "net", "ui"}},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 4, components({"net", "ui"}), {1, 2});
        for (const Case &c : cases) {
            SCOPED_TRACE(c.argv[1]);
            Widget d = chooseOne(c.dispatcher, 4, c.action);
            ASSERT_NE(d, nullptr);
            if (c.action != component_create) EXPECT_EQ(text(d, 0), "net ui ");
            else EXPECT_EQ(text(d, 0), "") << "type_4 gives no preset";
            for (auto &[k, t] : c.typed) set(d, k, t);
            EXPECT_EQ(argvs(ok(box, d)), runs({c.argv}));
        }
        EXPECT_EQ(text(chooseOne(type_4, 4, component_create), 1), "root") << "kept with its texts";
        std::vector<Widget> names = choose(type_1, 4, component_rename);
        ASSERT_EQ(names.size(), 2u);
        // A dialog of type_1 gets the bare name, without the trailing blank that type_3 adds
        // behind each one.
        EXPECT_EQ(text(names[0], 0), "net");
        EXPECT_EQ(text(names[1], 0), "ui");
        set(names[1], 1, "gui");
        EXPECT_EQ(argvs(ok(box, names[1])), runs({{"Component", "-modify", "ui", "-name", "gui"}}));
        Widget notify = chooseOne(type_3, 4, component_notify_create);
        // The null comes from the refusal of two components, and the line below then selects one,
        // for which the same choice opens its dialog.
        EXPECT_EQ(notify, nullptr) << "two components selected";
        openWith(box, 4, components({"net", "ui"}), {1});
        notify = chooseOne(type_3, 4, component_notify_create);
        ASSERT_NE(notify, nullptr);
        EXPECT_EQ(text(notify, 0), "net ");
        set(notify, 1, "u1"), set(notify, 2, "open");
        EXPECT_EQ(argvs(ok(box, notify)),
                  runs({{"Notify", "-create", "-component", "net", "-login", "u1", "-interest", "open"}}));
    });
}

}  // namespace

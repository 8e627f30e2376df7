// test_actions.cpp - the selection dispatchers and the cascade placement of
// their dialogs, the command templates (run through the shell into the
// recording programs), the Import and Choices buttons with the choice list,
// and the Information window reused or one per output.
#include "guikit.h"  // gtest before the X headers

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "fielddialog.h"
#include "stal.h"

namespace {

// What the recording action was handed.
struct ActionCall {
    // A null slot is stored as the text "(none)", so a test can tell a slot that was not passed
    // from one passed as an empty string.
    std::vector<std::string> slots;  // slots 1 to 4 ("(none)" for none)
    bool restEmpty;                  // slots 5 to 39 are none
};
// One entry per call of recordingAction, shared by the tests here. A test that counts calls clears
// it before each dispatch, since the dispatchers themselves never reset it.
std::vector<ActionCall> actionCalls;
// Compared with the number of calls already recorded, the current one included: with 1 the first
// call opens its dialog and the second returns null. The default of 1000 lies above what these
// tests dispatch between two clears.
int stopAfter = 1000;  // the action opens no dialog from this call on

// An action that records its slots and opens a small dialog.
Widget recordingAction(Widget parent, char **slots) {
    ActionCall c;
    for (int i = 0; i < 4; i++) c.slots.push_back(slots[i] ? slots[i] : "(none)");
    c.restEmpty = true;
    // A single slot that is set turns the flag off for good, so a stray key anywhere behind the
    // fourth slot shows up.
    for (int i = 4; i < KEY_SLOTS; i++) c.restEmpty &= slots[i] == nullptr;
    actionCalls.push_back(c);
    // The call is recorded before this test, so a refused call counts too: with stopAfter at 1,
    // two entries mean that the dispatcher stopped right after the refusal.
    if ((int)actionCalls.size() > stopAfter) return nullptr;
    // The shell is created but not popped up. Its fixed place and size, 100,50 and 300 by 200, are
    // the numbers that the expected positions of the cascade test are worked out from.
    Widget d = XtVaCreatePopupShell("dialog", transientShellWidgetClass, parent ? parent : xlumen.appShell, XmNx,
                                    100, XmNy, 50, XmNwidth, 300, XmNheight, 200, nullptr);
    return d;
}

using Slots = std::vector<std::string>;

// Runs the four dispatchers over the same selection and compares the slots of each call: type_1
// calls once per line, type_2 once per run of lines with an equal second key, type_3 once for all
// lines, and type_4 once without keys whatever is selected.
TEST(GuiDispatch, EachDispatcherCallsItsActionInItsPattern) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The item carries the window number 8, and the dispatchers take their lines from that
        // window's selection. It must be the number given to setSelection below.
        Widget item = menuItem(8);
        XtPointer act = (XtPointer)recordingAction;
        // Nothing selected: once with 39 empty slots, for every dispatcher.
        for (XtCallbackProc d : {type_1, type_2, type_3, type_4}) {
            actionCalls.clear();
            d(item, act, nullptr);
            ASSERT_EQ(actionCalls.size(), 1u);
            EXPECT_EQ(actionCalls[0].slots, (Slots{"(none)", "(none)", "(none)", "(none)"}));
            EXPECT_TRUE(actionCalls[0].restEmpty);
        }
        // The release column reads R1, R1, R2, R1, so that R1 comes back after a break, and only
        // the third line has a third key. The first case tests the grouping into runs, the second
        // the number of keys passed.
        setSelection(8, {{"a.c", "R1", "", ""}, {"b.c", "R1", "", ""}, {"c.c", "R2", "extra", ""}, {"d.c", "R1", "", ""}});
        actionCalls.clear();
        type_1(item, act, nullptr);
        ASSERT_EQ(actionCalls.size(), 4u);
        EXPECT_EQ(actionCalls[0].slots, (Slots{"a.c", "R1", "(none)", "(none)"}));
        // The first line has two keys, so two keys are passed for every line and the "extra" of
        // the third line is dropped.
        EXPECT_EQ(actionCalls[2].slots, (Slots{"c.c", "R2", "(none)", "(none)"})) << "the first line's key count";
        actionCalls.clear();
        type_2(item, act, nullptr);
        ASSERT_EQ(actionCalls.size(), 3u) << "only consecutive lines join a run";
        // Joined names each end in a blank, the last one too, so the expected text is "a.c b.c "
        // and not "a.c b.c". The shared release is passed once, without a blank.
        EXPECT_EQ(actionCalls[0].slots, (Slots{"a.c b.c ", "R1", "(none)", "(none)"}));
        EXPECT_EQ(actionCalls[1].slots, (Slots{"c.c ", "R2", "(none)", "(none)"}));
        // d.c has the release of the first run but is cut off from it by c.c, so it gets a call of
        // its own.
        EXPECT_EQ(actionCalls[2].slots, (Slots{"d.c ", "R1", "(none)", "(none)"}));
        actionCalls.clear();
        type_3(item, act, nullptr);
        ASSERT_EQ(actionCalls.size(), 1u);
        // Both columns are joined in line order and releases are repeated, not merged, so the nth
        // name still belongs to the nth release.
        EXPECT_EQ(actionCalls[0].slots, (Slots{"a.c b.c c.c d.c ", "R1 R1 R2 R1 ", "(none)", "(none)"}));
        actionCalls.clear();
        type_4(item, act, nullptr);
        EXPECT_EQ(actionCalls[0].slots, (Slots{"(none)", "(none)", "(none)", "(none)"}));
        // An action that opens nothing ends the dispatch.
        actionCalls.clear();
        // Without the stop, type_1 would make four calls and type_2 three on this selection. Two
        // calls each show that the loop ends at the first null result.
        stopAfter = 1;
        type_1(item, act, nullptr);
        EXPECT_EQ(actionCalls.size(), 2u);
        actionCalls.clear();
        type_2(item, act, nullptr);
        EXPECT_EQ(actionCalls.size(), 2u);
        stopAfter = 1000;
    });
}

TEST(GuiDispatch, DialogsCascadeAndWrapAtTheScreenEdge) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The screen is made small so that the fifth dialog no longer fits. With dialogs of 300 by
        // 200, the largest place that still fits is 200,200.
        xlumen.screenWidth = 500, xlumen.screenHeight = 400;
        std::vector<Widget> dialogs;
        char *none[KEY_SLOTS] = {};
        for (int i = 0; i < 5; i++) dialogs.push_back(recordingAction(xlumen.appShell, none));
        // Only the first dialog is passed as the start of a cascade. Each later one is placed
        // relative to the one before it, so the calls must run in this order.
        for (int i = 0; i < 5; i++) arrange(i == 0, dialogs[i], 30);
        auto at = [](Widget w) {
            // XtVaGetValues writes through the addresses as Position, which is narrower than int,
            // so the variables must have that type. They are widened only for the comparison.
            Position x, y;
            XtVaGetValues(w, XmNx, &x, XmNy, &y, nullptr);
            return std::make_pair((int)x, (int)y);
        };
        EXPECT_EQ(at(dialogs[0]), std::make_pair(100, 50)) << "the first is not moved";
        // The first step is 36 right and 61 down. From there on each step is the 30 passed to
        // arrange, both ways: 136, 166, 196 across and 111, 141, 171 down.
        EXPECT_EQ(at(dialogs[1]), std::make_pair(136, 111));
        EXPECT_EQ(at(dialogs[2]), std::make_pair(166, 141));
        // This one still fits: 196 + 300 is 496 of 500 across, and 171 + 200 is 371 of 400 down.
        EXPECT_EQ(at(dialogs[3]), std::make_pair(196, 171));
        // 226 > 500 - 300: a new column at y 30, a tenth of the width right.
        EXPECT_EQ(at(dialogs[4]), std::make_pair(30, 30));
    });
}

// Guards against joining the names in a way that walks the text again for each line, which would
// make the time grow with the square of the selection.
TEST(GuiDispatch, TwoThousandLinesDispatchInLinearTime) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Fills the Defects selection with the given number of lines and returns the processor
        // seconds of 20 dispatches. The names and the list are built before the clock is read, so
        // only the dispatching is measured.
        auto timeOf = [](int lines) {
            std::vector<std::string> names;
            for (int i = 0; i < lines; i++) names.push_back("defect" + std::to_string(i));
            // The lines of the try before must go first, or the new ones would be added to them
            // and the sizes would no longer be 2000 and 8000.
            kill_list(&xlumen.selection[5]);
            for (int i = 0; i < lines; i++) add_link(&xlumen.selection[5], i + 1, names[i].c_str(), "", "", "");
            // The links are added one by one here, so the count is set by hand to agree with them.
            xlumen.selection[5].count = lines;
            Widget item = menuItem(5);
            actionCalls.clear();
            // The thread's own processor time: the time it waited for a
            // processor while other work ran on the machine is not counted.
            auto cpu = [] {
                struct timespec ts;
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
                return ts.tv_sec + ts.tv_nsec / 1e9;
            };
            double t0 = cpu();
            // type_3 calls the action once per dispatch, so both sizes bear the same cost of 20
            // dialogs and differ only in the joining. The repeats lift the time above the clock's
            // noise.
            for (int r = 0; r < 20; r++) type_3(item, (XtPointer)recordingAction, nullptr);
            return cpu() - t0;
        };
        // The least of five tries of each size, taken in turns: a try that
        // another process's work on the machine slowed (its caches, its
        // memory) counts for nothing.
        double small = 1e9, large = 1e9;
        // Each round ends with the large size and timeOf clears the calls first, so actionCalls[0]
        // holds a call with 8000 lines after the loop.
        for (int t = 0; t < 5; t++) {
            small = std::min(small, timeOf(2000));
            large = std::min(large, timeOf(8000));
        }
        size_t expected = 0;
        // Each name is "defect", its digits and a blank: 8 characters for defect0, 11 for
        // defect7999. The sum is 80 + 810 + 9000 + 77000 = 86890.
        for (int i = 0; i < 8000; i++) expected += 6 + std::to_string(i).size() + 1;
        EXPECT_EQ(actionCalls[0].slots[0].size(), expected) << "every name with its blank";
        // Linear work takes about 4 times as long for 4 times the lines, quadratic work about 16
        // times. The factor 12 lies between them, and the 0.05 s keeps very short times from
        // failing by noise.
        EXPECT_LT(large, small * 12 + 0.05) << "four times the lines, " << small << "s against " << large << "s";
    });
}

// Each template writes a shell command line, which is really run. What is compared is the argument
// vector that the recording program received, so the test does not depend on how the quoting is
// spelled.
TEST(GuiTemplates, EachTemplateMakesItsCommandWithTheKeysAsData) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    // The recording program logs the last part of its argv[0] as its name, so a link is all it
    // takes for it to be recorded as Track or Level.
    for (const char *p : {"Track", "Level"}) symlink(RECORDER_BIN, (box.bin + "/" + p).c_str());
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        SelectionBlock b = {};
        // The keys hold what a shell would act on: a single quote, a command substitution and
        // backquotes. If a template left one unquoted, the arguments would differ or the command
        // inside would run.
        add_link(&b, 1, "it's", "$(touch x)", "o'k `id`", "four");
        struct Case {
            void (*fill)(char *, SelectionRecord *);
            std::vector<std::string> argv;
        };
        // Inside a where clause the quote of it's is doubled, as SQL wants it in a string. Keys
        // that are passed as arguments of their own arrive unchanged.
        const std::string notes = "defectName = 'it''s' order by addDate";
        const Case cases[] = {
            {fillAccessTemplate, {"Report", "-view", "authority", "-where", "name = 'o''k `id`' order by action"}},
            {fillApprovalTemplate, {"Report", "-stanza", "-view", "noteView", "-where", notes}},
            {fillComponentTemplate, {"Component", "-long", "-view", "it's"}},
            {fillComponentProcessTemplate, {"Component", "-processInfo", "-view", "it's"}},
            {fillDefectTemplate, {"Defect", "-long", "-view", "it's"}},
            {fillDefectProcessTemplate, {"Defect", "-processInfo", "-view", "it's"}},
            {fillFeatureTemplate, {"Feature", "-long", "-view", "it's"}},
            {fillFeatureProcessTemplate, {"Feature", "-processInfo", "-view", "it's"}},
            {fillFileContentTemplate, {"File", "-stdout", "-extract", "it's", "-release", "$(touch x)"}},
            {fillFileHistoryTemplate, {"File", "-long", "-view", "it's", "-release", "$(touch x)"}},
            {fillFixTemplate, {"Report", "-stanza", "-view", "noteView", "-where", notes}},
            {fillLevelTemplate, {"Level", "-long", "-view", "it's", "-release", "$(touch x)"}},
            {fillNotifyTemplate, {"Report", "-view", "interest", "-where", "name = 'o''k `id`' order by action"}},
            {fillReleaseDetailsTemplate, {"Release", "-view", "it's"}},
            {fillReleaseLockedTemplate,
             {"Report", "-view", "filesOutView", "-where", "releaseName = 'it''s' order by fileNuPath"}},
            {fillReleaseProcessTemplate, {"Release", "-processInfo", "-view", "it's"}},
            {fillSizingDetailsTemplate,
             {"Report", "-stanza", "-view", "sizeView", "-where",
              "featureName = 'it''s' and compName = '$(touch x)' and releaseName = 'o''k `id`' order by addDate"}},
            {fillSizingNotesTemplate, {"Report", "-stanza", "-view", "noteView", "-where", notes}},
            {fillTestTemplate, {"Report", "-stanza", "-view", "noteView", "-where", notes}},
            {fillTrackDetailsTemplate, {"Track", "-long", "-view", "-defect", "it's", "-release", "$(touch x)"}},
            {fillTrackNotesTemplate, {"Report", "-stanza", "-view", "noteView", "-where", notes}},
            {fillUserTemplate, {"User", "-long", "-view", "it's"}},
            {fillVerifyTemplate, {"Report", "-stanza", "-view", "noteView", "-where", notes}},
        };
        for (const Case &c : cases) {
            // The fill functions get no length, so the buffer has to have the size that they count
            // on.
            char command[4096];
            c.fill(command, b.head);
            size_t before = box.calls().size();
            char *out, *err;
            // Both texts belong to the caller and are freed below. err stays null when the command
            // wrote nothing on standard error, and XtFree accepts null.
            lumen_command(command, &out, &err, nullptr);
            EXPECT_EQ(err, nullptr) << command << ": " << (err ? err : "");
            XtFree(out), XtFree(err);
            // Exactly one new record must be there before the last one is compared, or a command
            // that never ran would be checked against the record of the case before.
            ASSERT_EQ(box.calls().size(), before + 1) << command;
            EXPECT_EQ(box.calls().back().argv, c.argv) << command;
        }
        // A shell that expanded the second key would have run touch and left a file x in the
        // working directory.
        EXPECT_EQ(access("x", F_OK), -1);
        // A line that would not fit the buffer gives an empty command.
        std::string big(3000, 'b');
        SelectionBlock large = {};
        // Two keys of 3000 characters each make more than 6000 with the command around them,
        // against a buffer of 4096.
        add_link(&large, 1, big.c_str(), big.c_str(), "", "");
        char command[4096];
        fillFileContentTemplate(command, large.head);
        EXPECT_STREQ(command, "");
        kill_list(&b), kill_list(&large);
    });
}

// A field dialog of the kind the field dialogs build, for the buttons'
// callbacks: a form with fields of text and an Import or Choices button.
struct TestDialog {
    DialogRec rec = {};
    Widget shell, form;
    // single needs an entry for each field: nonzero for a field that takes one value, 0 for one
    // that takes a list.
    TestDialog(int fields, std::vector<int> single) {
        shell = XtVaCreatePopupShell("dialogShell", transientShellWidgetClass, xlumen.appShell, nullptr);
        form = XtVaCreateManagedWidget("prompt", xmFormWidgetClass, shell, nullptr);
        rec.dialog = form;
        rec.fieldCount = fields;
        for (int k = 0; k < fields; k++) {
            // The text, the button and the flag of a field share one index. A callback is handed
            // just the pressed button and the record, so this is how it can find the field to
            // fill.
            rec.texts[k] = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, form, nullptr);
            rec.buttons[k] = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, form, nullptr);
            rec.singleValue[k] = single[k];
        }
    }
    std::string text(int k) {
        // Motif returns a copy that the caller has to free, so it is moved into a string first.
        char *t = XmTextFieldGetString(rec.texts[k]);
        std::string s = t;
        XtFree(t);
        return s;
    }
    void set(int k, const char *t) { XmTextFieldSetString(rec.texts[k], const_cast<char *>(t)); }
    // Calls the callback directly, with the button as its widget and the record as its client
    // data, so no event has to be sent and the dialog need not be on the screen.
    void press(XtCallbackProc cb, int k) { cb(rec.buttons[k], &rec, nullptr); }
};

TEST(GuiImport, ImportTakesTheNamesSelectedInTheSourceWindow) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Field 0 takes a single value and field 1 a list, so that each import can be tried on
        // both kinds.
        TestDialog d(2, {1, 0});
        d.set(0, "old"), d.set(1, "old words");
        d.press(release_import, 0);
        EXPECT_EQ(d.text(0), "") << "nothing selected empties the field";
        setSelection(14, {{"r1", "", "", ""}, {"r2", "", "", ""}, {"r3", "", "", ""}});
        d.press(release_import, 0);
        // The single-valued field takes the first of the three selected names. The list field
        // below takes them all, joined by blanks without one at the end.
        EXPECT_EQ(d.text(0), "r1");
        d.press(release_import, 1);
        EXPECT_EQ(d.text(1), "r1 r2 r3");
        setSelection(17, {{"d7", "R1", "", ""}});
        d.press(track_import, 1);
        EXPECT_EQ(d.text(1), "d7") << "the defect, not the release";
        setSelection(5, {{"d1", "", "", ""}, {"d2", "", "", ""}});
        setSelection(6, {{"f1", "", "", ""}});
        d.press(defect_feature_import, 1);
        // This import reads two windows, the defects of window 5 first and then the features of
        // window 6. In the single-valued field the feature is the one that remains.
        EXPECT_EQ(d.text(1), "d1 d2 f1");
        d.press(defect_feature_import, 0);
        EXPECT_EQ(d.text(0), "f1");
        // A source window that closes takes its selection with it.
        box.can("Report", "r9|root|o|n|a|p|c|d|u|desc\n");
        open_list_window(14, "1=1");
        pump();
        // True makes the list call its selection callback, which records the line as selected.
        // Without it the row would only be highlighted.
        XmListSelectPos(xlumen.list[14], 1, True);
        ASSERT_EQ(anySelection(14), 1);
        d.press(release_import, 0);
        EXPECT_EQ(d.text(0), "r9");
        close_window(nullptr, (XtPointer)14L, nullptr);
        d.press(release_import, 0);
        EXPECT_EQ(d.text(0), "");
        // The joined text stays below 4096 characters.
        std::string k(2000, 'k');
        setSelection(4, {{k.c_str(), "", "", ""}, {k.c_str(), "", "", ""}, {k.c_str(), "", "", ""}});
        d.press(component_import, 1);
        // Two names and a blank make 4001 characters. The third would bring the text to 6002, so
        // it is left out whole and not cut off in the middle.
        EXPECT_EQ(d.text(1), k + " " + k);
    });
}

// Presses a choice list's button with a chosen value.
void chooseIn(Widget choice, const char *callback, const char *value) {
    // Only the reason and the value are filled in. The callback name passed by the test decides
    // whether this acts as OK or as Apply. The value is freed only after the callbacks have run.
    XmSelectionBoxCallbackStruct cb = {};
    cb.reason = XmCR_OK;
    cb.value = XmStringCreateSimple(const_cast<char *>(value));
    XtCallCallbacks(choice, callback, &cb);
    XmStringFree(cb.value);
}

TEST(GuiImport, ChoicesListNameAndDescriptionAndApplyAppendsWithoutDoubles) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", "severity|1|x|y|z|very bad\nseverity|22|x|y|z|bad\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        TestDialog d(2, {1, 0});
        // The two blanks and the 1 in the middle are deliberate: they show that Apply tidies the
        // blanks and finds a word that is already there.
        d.set(1, "a  1 c");
        size_t before = box.calls().size();
        d.press(severity_import, 1);
        ASSERT_EQ(box.calls().size(), before + 1);
        // The command passes the report through sort.
        EXPECT_EQ(box.calls().back().argv,
                  (std::vector<std::string>{"Report", "-vi", "config", "-raw", "-where", "type = 'severity'"}));
        std::vector<Widget> lists = findWidgets(xlumen.appShell, "choicesList");
        ASSERT_EQ(lists.size(), 1u);
        Widget choice = lists[0];
        // An item is made of the second and the last column of a row. The name is padded to the
        // longest name, 2 characters, and the description to 8, each followed by a blank.
        EXPECT_EQ(listItems(XmSelectionBoxGetChild(choice, XmDIALOG_LIST)),
                  (std::vector<std::string>{"1  very bad ", "22 bad      "}));
        EXPECT_TRUE(XtIsManaged(XmSelectionBoxGetChild(choice, XmDIALOG_APPLY_BUTTON)));
        screenshot(XtParent(choice), "choices-list");
        chooseIn(choice, XmNapplyCallback, "22 bad      ");
        // Of the chosen item only the first word counts. It goes to the front, and the remaining
        // words follow with single blanks.
        EXPECT_EQ(d.text(1), "22 a 1 c");
        chooseIn(choice, XmNapplyCallback, "1  very bad ");
        // The 1 was already the third word. It is taken out there and put in front, so a repeated
        // choice moves a word and does not add it twice.
        EXPECT_EQ(d.text(1), "1 22 a c");
        chooseIn(choice, XmNapplyCallback, "1  very bad ");
        EXPECT_EQ(d.text(1), "1 22 a c") << "no doubles";
        // A single-valued field: no Apply, OK replaces with the value only.
        d.set(0, "x y");
        d.press(severity_import, 0);
        lists = findWidgets(xlumen.appShell, "choicesList");
        // The first list still exists, so the new one is the second found. The counts further down
        // go up in the same way.
        ASSERT_EQ(lists.size(), 2u);
        EXPECT_FALSE(XtIsManaged(XmSelectionBoxGetChild(lists[1], XmDIALOG_APPLY_BUTTON)));
        char *preset = XmTextFieldGetString(XmSelectionBoxGetChild(lists[1], XmDIALOG_TEXT));
        EXPECT_STREQ(preset, "x y");
        XtFree(preset);
        chooseIn(lists[1], XmNokCallback, "x y");
        EXPECT_EQ(d.text(0), "x") << "OK without a choice leaves the first word";
        // A command that writes on standard error: its text, no list.
        box.can("Report", "", "no config view\n");
        // The number of lists stays at 2, and the error text is looked for among the message boxes
        // of the dialog's own shell.
        d.press(phase_import, 0);
        EXPECT_EQ(findWidgets(xlumen.appShell, "choicesList").size(), 2u);
        bool saw = false;
        for (Widget b : messageBoxes(d.shell)) saw |= boxText(b) == "no config view\n";
        EXPECT_TRUE(saw);
        EXPECT_EQ(d.text(0), "x");
        // A command that prints nothing: an empty list.
        box.can("Report", "");
        d.press(authority_import, 0);
        lists = findWidgets(xlumen.appShell, "choicesList");
        ASSERT_EQ(lists.size(), 3u);
        EXPECT_TRUE(listItems(XmSelectionBoxGetChild(lists[2], XmDIALOG_LIST)).empty());
    });
}

TEST(GuiInformation, OneWindowIsReusedOrOnePerOutput) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        information(nullptr, (XtPointer) "", nullptr);
        EXPECT_EQ(infoWindowCount(), 0) << "no output, no window";
        information(nullptr, (XtPointer) "first output\n", nullptr);
        information(nullptr, (XtPointer) "second output\nline two\n", nullptr);
        pump();
        EXPECT_EQ(infoWindowCount(), 1);
        // The second output replaces the first and is not appended to it. The single infoWindow
        // found below shows that the window was not built a second time either.
        EXPECT_EQ(infoText(), "second output\nline two\n");
        Widget shell = xlumen.window[WIN_INFORMATION];
        char *title = nullptr;
        XtVaGetValues(shell, XmNtitle, &title, nullptr);
        EXPECT_STREQ(title, "TAVO - Information");
        EXPECT_EQ(findWidgets(shell, "infoWindow").size(), 1u);
        screenshot(shell, "information-reused");
        // Find in the text, then Save it.
        snprintf(xlumen.findText, sizeof xlumen.findText, "line");
        process_find_info_text(nullptr, WIN_INFORMATION, 0);
        // "second output" and its newline take 14 characters, so the match at the start of the
        // second line has offset 14.
        EXPECT_EQ(XmTextGetInsertionPosition(xlumen.list[WIN_INFORMATION]), 14);
        // The last argument 1 continues behind the match just found. The word occurs once, so this
        // search ends in a message box.
        process_find_info_text(nullptr, WIN_INFORMATION, 1);
        EXPECT_EQ(messageBoxes(shell).size(), 1u) << "no further match";
        std::string path = box.work + "/info.txt";
        EXPECT_EQ(write_text_to_file(nullptr, WIN_INFORMATION, path.c_str()), 1);
        FILE *f = fopen(path.c_str(), "r");
        char buf[100] = "";
        ASSERT_NE(f, nullptr);
        // One byte less than the buffer is read and the buffer starts zeroed, so the text is
        // always terminated for the comparison.
        fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        // The saved file has one newline more than the text in the window.
        EXPECT_STREQ(buf, "second output\nline two\n\n");
        // Several windows: each output opens its own; closing one keeps the
        // others and empties the slot.
        putUdbMultipleInfoWindows(True);
        information(nullptr, (XtPointer) "third\n", nullptr);
        information(nullptr, (XtPointer) "fourth\n", nullptr);
        pump();
        // The window from before the setting changed still counts, so two more outputs make three.
        EXPECT_EQ(infoWindowCount(), 3);
        EXPECT_EQ(infoText(), "fourth\n");
        // shell was taken before the two later windows opened, so this closes the oldest one and
        // leaves those of the third and fourth output.
        close_window(shell, (XtPointer)(long)WIN_INFORMATION, nullptr);
        pump();
        EXPECT_EQ(infoWindowCount(), 2);
        EXPECT_EQ(xlumen.window[WIN_INFORMATION], nullptr);
    });
}

}  // namespace

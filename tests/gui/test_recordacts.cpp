// test_recordacts.cpp - the actions of the Fix Records, Sizing Records, Test
// Records, Verification Records, Users, Host Lists and Notification Lists
// windows, driven through their dialogs with the recording programs on
// PATH: the words each command line hands its program, the refusals that
// run nothing, a batch stopped by a failing line, the reports per selected
// line and the report dialogs, the kept create dialogs and the related
// windows.
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "actions.h"
#include "configfields.h"
#include "dialog.h"

namespace {

using Argv = std::vector<std::string>;
using Words = std::vector<std::string>;

// Links the recording program under each name into the sandbox's bin.
void record(GuiSandbox &box, std::initializer_list<const char *> names) {
    // One binary serves for each program, told apart by the name of its link: the recorded vector
    // begins with that name, so a call through the link "Fix" is compared with {"Fix", ...}.
    for (const char *n : names) symlink(RECORDER_BIN, (box.bin + "/" + n).c_str());
}

// The raw report text whose lines show the given words as the window's
// first columns (the other fields "x").
std::string rawLines(int w, const std::vector<Words> &lines) {
    // The words come in display order, while the report has its own field order, so displayMap
    // gives the raw field for each column. For window 18 the line {"smith"} puts "smith" into
    // field displayMap[18][0] and leaves "x" in the others. The fields are joined by "|" with none
    // before the first, and a newline ends each line. A line must not hold more words than the
    // window has columns.
    std::string raw;
    for (const Words &words : lines) {
        std::vector<std::string> fields((size_t)xlumen.rawFieldCount[w], "x");
        for (size_t i = 0; i < words.size(); i++) fields[(size_t)xlumen.displayMap[w][i]] = words[i];
        for (size_t f = 0; f < fields.size(); f++) raw += (f ? "|" : "") + fields[f];
        raw += '\n';
    }
    return raw;
}

// Opens list window w showing the lines.
void openWith(GuiSandbox &box, int w, const std::vector<Words> &lines) {
    // The canned report must be in place before the window opens, because opening it runs the
    // query. Once the lines are loaded the answer is emptied, so a test that wants output from a
    // later Report call has to set its own answer after openWith. A failing ASSERT here leaves
    // only this helper, not the test that called it.
    box.can("Report", rawLines(w, lines));
    ASSERT_NE(open_list_window(w, "1=1"), nullptr);
    pump(50);
    ASSERT_EQ(xlumen.itemTable[w].count, (int)lines.size());
    box.can("Report", "");
}

// The title of a dialog.
std::string titleOf(Widget d) {
    // The title is a resource of the box d that the actions return, not of the shell around it.
    // The shell is XtParent(d), which is what the tests destroy or take a picture of.
    XmString s = nullptr;
    XtVaGetValues(d, XmNdialogTitle, &s, nullptr);
    return compoundText(s);
}

// The label texts of every "label" under a dialog, joined.
std::string labelsOf(Widget d) {
    // The bar after each text keeps neighbouring labels apart, so a search for a question cannot
    // match across the end of one label and the start of the next.
    std::string all;
    for (Widget l : findWidgets(d, "label")) {
        XmString s = nullptr;
        XtVaGetValues(l, XmNlabelString, &s, nullptr);
        all += compoundText(s) + "|";
    }
    return all;
}

// The text of a dialog's field.
std::string fieldText(Widget d, int k) {
    // Motif hands out a copy of the text that the caller must free, hence the std::string made
    // before XtFree. The index k is not checked and has to be below the dialog's fieldCount.
    char *t = XmTextFieldGetString(dialogRecord(d)->texts[k]);
    std::string s = t;
    XtFree(t);
    return s;
}

// This replaces the whole text of the field, a preset from the slots included. Motif's prototype
// takes a plain char pointer but copies the text, so casting away the const does no harm to a
// literal.
void setField(Widget d, int k, const char *text) {
    XmTextFieldSetString(dialogRecord(d)->texts[k], const_cast<char *>(text));
}

// The argument vectors of the calls from index before on.
std::vector<Argv> argvsSince(const GuiSandbox &box, size_t before) {
    // The record of calls only grows during a test. A caller notes box.calls().size() just before
    // it presses a button and passes that number here, which leaves out the calls made by the
    // start-up and by opening windows. With no new call the result is empty.
    std::vector<Argv> out;
    std::vector<RecordedCall> calls = box.calls();
    for (size_t i = before; i < calls.size(); i++) out.push_back(calls[i].argv);
    return out;
}

// Forgets the kept create dialogs, so that each case builds its own.
void forgetKept() {
    // While one of these pointers is set, its action shows the old dialog again and returns null,
    // values and all. Destroying the shell and clearing the pointer makes the next call build a
    // fresh dialog and return it. Doing one without the other would leave a pointer to a destroyed
    // widget or an orphaned dialog.
    for (Widget *w : {&fixCreateW, &sizingCreateW, &hostCreateW, &notifyCreateW, &userCreateW, &userHostCreateW}) {
        if (*w) XtDestroyWidget(XtParent(*w));
        *w = nullptr;
    }
    pump(30);
}

// Each sandbox starts with the same family and user. Neither value turns up in the expected
// argument vectors, which hold just the words that the dialogs add.
const char *const SANDBOX_PREFS = "*family:\tfam1\n*userID:\tbob\n";

// The lines of the windows and what their keys are.
const std::vector<Words> FIX_LINES = {{"active", "123", "r1", "comp"},
                                      {"active", "456", "r1", "comp"},
                                      {"active", "789", "r2", "it's"}};

// One question box: the action opens it for the selected lines, and Yes fills the action's
// template once from the columns of each of them.
struct QuestionCase {
    const char *name;
    DispatchAction action;
    // The window's index into the xlumen tables, such as 9 for the fix records.
    int window;
    std::vector<Words> lines;
    // List positions count from 1, as Motif counts them. The order given here need not be the
    // order of the list.
    std::vector<int> selected;
    // Switches the window's confirmation on; it shows as "-verbose" at the end of each command
    // line.
    bool confirm;
    const char *title, *question;
    // The expected vectors stand in list order, whatever the order in selected.
    std::vector<Argv> argvs;
};

// For each case the lines are loaded and selected, the action is called as a menu would call it,
// and OK is pressed. The test then compares the recorded calls and checks that a full success
// closes the box and clears the selection.
TEST(GuiRecordActions, YesRunsTheTemplateOncePerSelectedLine) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    record(box, {"Fix", "Size", "Test", "Verify", "Host", "Notify"});
    // The first column is a state and does not reach the command line: {"active", "456", "r1",
    // "comp"} gives -defect 456 -release r1 -component comp. The fix delete case selects {3, 1}
    // yet expects 123 before 789, so the batch runs in list order. "it's" must arrive as one word
    // with its quote, and the host cases join two columns into "ann@hosta".
    const QuestionCase cases[] = {
        {"fix activate", fix_activate, 9, FIX_LINES, {1, 2, 3}, true, "Activate Fix Records",
         "Do you want to activate the fix\nrecords currently selected ?",
         {{"Fix", "-activate", "-defect", "123", "-release", "r1", "-component", "comp", "-verbose"},
          {"Fix", "-activate", "-defect", "456", "-release", "r1", "-component", "comp", "-verbose"},
          {"Fix", "-activate", "-defect", "789", "-release", "r2", "-component", "it's", "-verbose"}}},
        {"fix complete", fix_complete, 9, FIX_LINES, {2}, false, "Complete Fix Records",
         "Do you want to complete the fix\nrecords currently selected ?",
         {{"Fix", "-complete", "-defect", "456", "-release", "r1", "-component", "comp"}}},
        {"fix delete", fix_delete, 9, FIX_LINES, {3, 1}, false, "Delete Fix Records",
         "Do you want to delete the fix\nrecords currently selected ?",
         {{"Fix", "-delete", "-defect", "123", "-release", "r1", "-component", "comp"},
          {"Fix", "-delete", "-defect", "789", "-release", "r2", "-component", "it's"}}},
        {"sizing reject", sizing_reject, 15, {{"open", "f12", "comp", "r1"}}, {1}, true, "Reject Sizing Records",
         "Do you want to reject the sizing\nrecords currently selected ?",
         {{"Size", "-reject", "-feature", "f12", "-component", "comp", "-release", "r1", "-verbose"}}},
        {"sizing delete", sizing_delete, 15, {{"open", "f12", "comp", "r1"}}, {1}, false, "Delete Sizing Records",
         "Do you want to delete the sizing\nrecords currently selected ?",
         {{"Size", "-delete", "-feature", "f12", "-component", "comp", "-release", "r1"}}},
        {"test accept", test_rec_accept, 16, {{"ready", "123", "r1", "e1", "smith"}}, {1}, true,
         "Accept Test Records", "Do you want to accept the test\nrecords currently selected ?",
         {{"Test", "-accept", "-defect", "123", "-release", "r1", "-environment", "e1", "-tester", "smith",
           "-verbose"}}},
        {"test reject", test_rec_reject, 16, {{"ready", "123", "r1", "e1", "smith"}}, {1}, false,
         "Reject Test Records", "Do you want to reject the test\nrecords currently selected ?",
         {{"Test", "-reject", "-defect", "123", "-release", "r1", "-environment", "e1", "-tester", "smith"}}},
        {"test abstain", test_rec_abstain, 16, {{"ready", "123", "r1", "e1", "smith"}}, {1}, false,
         "Abstain From Test", "Do you want to abstain from testing the\nrecords currently selected ?",
         {{"Test", "-abstain", "-defect", "123", "-release", "r1", "-environment", "e1", "-tester", "smith"}}},
        {"verify accept", verify_accept, 19, {{"ready", "123", "smith"}}, {1}, false, "Accept Verification Records",
         "Do you want to accept the verification\nrecords currently selected ?",
         {{"Verify", "-accept", "-defect", "123", "-tester", "smith"}}},
        {"verify reject", verify_reject, 19, {{"ready", "123", "smith"}}, {1}, true, "Reject Verification Records",
         "Do you want to reject the verification\nrecords currently selected ?",
         {{"Verify", "-reject", "-defect", "123", "-tester", "smith", "-verbose"}}},
        {"verify abstain", verify_abstain, 19, {{"ready", "123", "smith"}}, {1}, false, "Abstain From Verification",
         "Do you want to abstain from verifying the\nrecords currently selected ?",
         {{"Verify", "-abstain", "-defect", "123", "-tester", "smith"}}},
        {"notify remove", notify_delete, 13, {{"c1", "smith", "i1"}, {"c1", "jones", "i1"}}, {1, 2}, false,
         "Remove Notification", "Do you want to remove the notification list entries\ncurrently selected ?",
         {{"Notify", "-delete", "-component", "c1", "-login", "smith", "-interest", "i1"},
          {"Notify", "-delete", "-component", "c1", "-login", "jones", "-interest", "i1"}}},
        {"host remove", host_delete, 10, {{"ann", "hosta", "jsmith"}, {"ann", "hostb", "jsmith"}}, {1, 2}, true,
         "Remove Host", "Do you want to remove the host list entries \ncurrently selected ?",
         {{"Host", "-delete", "ann@hosta", "-login", "jsmith", "-verbose"},
          {"Host", "-delete", "ann@hostb", "-login", "jsmith", "-verbose"}}},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const QuestionCase &c : cases) {
            SCOPED_TRACE(c.name);
            openWith(box, c.window, c.lines);
            selectLines(c.window, c.selected);
            // This has to come before the action is called and is set for each case, since the
            // cases share windows and the setting of the case before would otherwise still count.
            putUdbConfirmation(c.confirm, c.window);
            // The slots carry initial values for dialogs opened with nothing selected. Here they
            // stay null, so the keys can only come from the selected lines.
            char *slots[KEY_SLOTS] = {};
            Widget d = c.action(xlumen.window[c.window], slots);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(titleOf(d), c.title);
            EXPECT_NE(labelsOf(d).find(c.question), std::string::npos) << labelsOf(d);
            // The count is taken after the window was opened and the box built, so that just the
            // calls made by OK are compared.
            size_t before = box.calls().size();
            pressDialog(d, XmNokCallback);
            EXPECT_EQ(argvsSince(box, before), c.argvs);
            EXPECT_FALSE(shown(d)) << "the box closes after a full success";
            EXPECT_EQ(anySelection(c.window), 0);
            for (int p : c.selected) EXPECT_FALSE(XmListPosSelected(xlumen.list[c.window], p));
            EXPECT_TRUE(errorTexts(xlumen.appShell).empty());
            // The callback takes the window number as its client data, hence the cast through
            // long. Several cases in a row use the same window, so it is closed to let the next
            // one open with its own lines and no selection.
            close_window(nullptr, (XtPointer)(long)c.window, nullptr);
            clearBoxes(xlumen.appShell);
        }
    });
}

// A batch stops at the first line that fails. The lines already done lose their selection while
// the failing one and those after it keep theirs, so pressing Yes again resumes at the failure and
// does not repeat finished work.
TEST(GuiRecordActions, TheSecondOfThreeFailingStopsTheBatchAndKeepsTheRestSelected) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    // Fix records its call and refuses defect 456 while the file "refuse"
    // exists.
    mkdir((box.root + "/real").c_str(), 0700);
    // The recorder is linked outside the bin directory because bin/Fix is a script here. The link
    // is still named Fix, so the recorded vectors begin with the same word as in the other tests.
    symlink(RECORDER_BIN, (box.root + "/real/Fix").c_str());
    // In "-activate -defect 456" the third argument is the defect. The script records the call and
    // prints "done 456" before it refuses, so output and error come from the same run. It exits
    // with 0 even then: what makes the client stop is the text on standard error, not the exit
    // status.
    std::ofstream(box.bin + "/Fix") << "#!/bin/sh\n\"" << box.root << "/real/Fix\" \"$@\"\necho \"done $3\"\n"
                                    << "[ \"$3\" = 456 ] && [ -e \"$TAVO_REC_DIR/refuse\" ] && "
                                       "echo \"0010-333 Fix record 456 is not ready.\" >&2\nexit 0\n";
    // A file made by ofstream has no execute permission, and without it the client could not run
    // the script.
    chmod((box.bin + "/Fix").c_str(), 0755);
    // Just the existence of the file counts, so an empty one will do. The script looks for it
    // through TAVO_REC_DIR, which has to name the same directory as box.rec.
    std::ofstream(box.rec + "/refuse") << "";
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 9, FIX_LINES);
        selectLines(9, {1, 2, 3});
        char *slots[KEY_SLOTS] = {};
        Widget d = fix_activate(xlumen.window[9], slots);
        ASSERT_NE(d, nullptr);
        screenshot(XtParent(d), "fix-activate-question");
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        std::vector<Argv> argvs = argvsSince(box, before);
        // Defect 123 ran and 456 was refused, which makes two calls. In each vector the defect is
        // at index 3, after "Fix", "-activate" and "-defect".
        ASSERT_EQ(argvs.size(), 2u) << "the third line never ran";
        EXPECT_EQ(argvs[1][3], "456");
        EXPECT_TRUE(shown(d)) << "the box stays open";
        EXPECT_EQ(errorTexts(xlumen.appShell), std::vector<std::string>{"0010-333 Fix record 456 is not ready.\n"});
        EXPECT_FALSE(XmListPosSelected(xlumen.list[9], 1));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[9], 2));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[9], 3));
        // anySelection gives the number of selected lines, not just whether there are some; the
        // label above the list has to agree with it.
        EXPECT_EQ(anySelection(9), 2);
        XmString s = nullptr;
        XtVaGetValues(xlumen.recordArea[9], XmNlabelString, &s, nullptr);
        EXPECT_EQ(compoundText(s), "2 out of 3 selected");
        EXPECT_EQ(boxTexts(xlumen.appShell, XmDIALOG_INFORMATION), std::vector<std::string>{"done 123\ndone 456\n"})
            << "the output gathered before the failure is shown too";
        // Mended, Yes runs the rest from the line that failed.
        unlink((box.rec + "/refuse").c_str());
        // The old boxes are cleared and the count is taken anew, so that what follows concerns the
        // second press alone. It must run 456 and 789 and leave out 123, whose line is no longer
        // selected.
        clearBoxes(xlumen.appShell);
        before = box.calls().size();
        pressDialog(d, XmNokCallback);
        argvs = argvsSince(box, before);
        ASSERT_EQ(argvs.size(), 2u);
        EXPECT_EQ(argvs[0][3], "456");
        EXPECT_EQ(argvs[1][3], "789");
        EXPECT_FALSE(shown(d));
        EXPECT_EQ(anySelection(9), 0);
    });
}

// A dialog opened for a selected line: the keys come from the line, and the dialog asks for the
// one value that the line cannot give.
struct SelectionDialogCase {
    const char *name;
    DispatchAction action;
    int window;
    Words line;
    const char *title;
    const char *value;  // the dialog's one field
    bool confirm;
    Argv argv;          // empty: refused with message 1050, nothing runs
};

// The typed value goes to the end of the line's template as a single argument, before the -verbose
// of the confirmation. A blank value is refused before a program runs, and the refusal leaves both
// the dialog and the selection as they were.
TEST(GuiRecordActions, ASelectionDialogAppendsItsFieldToEveryLinesTemplate) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    record(box, {"Fix", "Size", "Test", "Verify"});
    // " %s " must arrive as "%s": the outer blanks are trimmed, and the text is not taken for a
    // format although it is added to a template. "two weeks" keeps its inner blank and stays one
    // argument. A field of two blanks counts as empty, just like "".
    const SelectionDialogCase cases[] = {
        {"fix owner", fix_reassign, 9, {"active", "123", "r1", "comp"}, "Modify Fix Record Owner", "jones", false,
         {"Fix", "-assign", "-defect", "123", "-release", "r1", "-component", "comp", "-to", "jones"}},
        {"fix owner typed %s", fix_reassign, 9, {"active", "123", "r1", "comp"}, "Modify Fix Record Owner", " %s ",
         true, {"Fix", "-assign", "-defect", "123", "-release", "r1", "-component", "comp", "-to", "%s", "-verbose"}},
        {"fix owner blank", fix_reassign, 9, {"active", "123", "r1", "comp"}, "Modify Fix Record Owner", "  ", false,
         {}},
        {"sizing accept", sizing_accept, 15, {"open", "f12", "comp", "r1"}, "Accept Sizing Records", "two weeks",
         true,
         {"Size", "-accept", "-feature", "f12", "-component", "comp", "-release", "r1", "-sizing", "two weeks",
          "-verbose"}},
        {"sizing accept blank", sizing_accept, 15, {"open", "f12", "comp", "r1"}, "Accept Sizing Records", "", true,
         {}},
        {"sizing owner", sizing_reassign, 15, {"open", "f12", "comp", "r1"}, "Modify Sizing Record Owner", "jones",
         false, {"Size", "-assign", "-feature", "f12", "-component", "comp", "-release", "r1", "-to", "jones"}},
        {"test owner", test_rec_reassign, 16, {"ready", "123", "r1", "e1", "smith"}, "Modify Test Record Owner",
         "jones", false,
         {"Test", "-assign", "-defect", "123", "-release", "r1", "-environment", "e1", "-tester", "smith", "-to",
          "jones"}},
        {"verify owner", verify_reassign, 19, {"ready", "123", "smith"}, "Modify Verification Record Owner", "jones",
         false, {"Verify", "-assign", "-defect", "123", "-tester", "smith", "-to", "jones"}},
        {"verify owner blank", verify_reassign, 19, {"ready", "123", "smith"}, "Modify Verification Record Owner", "",
         false, {}},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const SelectionDialogCase &c : cases) {
            SCOPED_TRACE(c.name);
            openWith(box, c.window, {c.line});
            selectLines(c.window, {1});
            putUdbConfirmation(c.confirm, c.window);
            char *slots[KEY_SLOTS] = {};
            Widget d = c.action(xlumen.window[c.window], slots);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(titleOf(d), c.title);
            // With a line selected there is one field. The same action with nothing selected has
            // more, as the owner cases of the next test show, where the keys are typed too.
            ASSERT_EQ(dialogRecord(d)->fieldCount, 1);
            setField(d, 0, c.value);
            size_t before = box.calls().size();
            pressDialog(d, XmNokCallback);
            std::vector<Argv> argvs = argvsSince(box, before);
            if (c.argv.empty()) {
                EXPECT_TRUE(argvs.empty());
                std::vector<std::string> errors = errorTexts(xlumen.appShell);
                ASSERT_EQ(errors.size(), 1u);
                // rfind with position 0 tests for a prefix. The text of message 1050 begins with
                // the id "2059-057", so the check does not depend on the wording after it.
                EXPECT_EQ(errors[0].rfind("2059-057 ", 0), 0u) << errors[0];
                EXPECT_TRUE(shown(d));
                EXPECT_EQ(anySelection(c.window), 1);
            } else {
                EXPECT_EQ(argvs, std::vector<Argv>{c.argv});
                EXPECT_FALSE(shown(d));
                EXPECT_EQ(anySelection(c.window), 0);
            }
            // These dialogs are built anew by each call and OK merely hides them, so the test
            // destroys the shell itself. Otherwise old dialogs would pile up under the application
            // shell from case to case.
            XtDestroyWidget(XtParent(d));
            close_window(nullptr, (XtPointer)(long)c.window, nullptr);
            clearBoxes(xlumen.appShell);
        }
    });
}

// A dialog opened with nothing selected: its fields supply the keys as well as the values, and one
// press makes one command line however many words a field holds.
struct FieldCase {
    const char *name;
    DispatchAction action;
    int window;
    // Values handed to the action as the dispatcher would do it; slots beyond the end of this list
    // stay null.
    std::vector<const char *> slots;   // the dispatcher's initial values
    // A null entry leaves the field's preset alone, while "" empties it. Fields past the end of
    // the list are not touched either.
    std::vector<const char *> values;  // typed into fields 0, 1, ...; none leaves a field
    std::vector<int> toggles;          // toggles switched on
    bool confirm;
    const char *title;
    Argv argv;        // empty: refused
    // Read only when argv is empty; the accepted cases carry 0 here.
    int refusal;      // the message of a refusal: 1050 or 999
};

// Each case opens the dialog without a list window, fills it and presses OK. The result is either
// exactly one recorded call and a closed dialog, or exactly one error box, no call and a dialog
// that stays open for correction.
TEST(GuiRecordActions, WithNothingSelectedAFieldDialogBuildsOneCommandLine) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    record(box, {"Fix", "Size", "Test", "Verify", "Host", "Notify"});
    // Fields that take a list are split at blanks: "123 456" becomes two words after -defect. A
    // field for one value refuses two words with message 999, as "a b" for the component, and a
    // required field left blank gives 1050. An empty optional field drops its flag too, so sizing
    // accept works without -sizing here, though it is refused for a selected line. Names and
    // sizings keep their blanks, and "o'b$(x)" must arrive untouched by the shell.
    const FieldCase cases[] = {
        {"fix create", fix_create, 9, {}, {"123 456", "r1", "comp", ""}, {}, true, "Create Fix Records",
         {"Fix", "-create", "-defect", "123", "456", "-release", "r1", "-component", "comp", "-verbose"}, 0},
        {"fix create developer", fix_create, 9, {}, {"123", "r1", "comp", "%s"}, {}, false, "Create Fix Records",
         {"Fix", "-create", "-defect", "123", "-release", "r1", "-component", "comp", "-developer", "%s"}, 0},
        {"fix activate", fix_activate, 9, {}, {"12 34", "r1", "comp"}, {}, false, "Activate Fix Records",
         {"Fix", "-activate", "-defect", "12", "34", "-release", "r1", "-component", "comp"}, 0},
        {"fix complete", fix_complete, 9, {}, {"12", "r1", "comp"}, {}, false, "Complete Fix Records",
         {"Fix", "-complete", "-defect", "12", "-release", "r1", "-component", "comp"}, 0},
        {"fix delete two components", fix_delete, 9, {}, {"12", "r1", "a b"}, {}, false, "Delete Fix Records", {},
         999},
        {"fix owner", fix_reassign, 9, {}, {"12", "r1", "comp", "jones"}, {}, true, "Modify Fix Record Owner",
         {"Fix", "-assign", "-defect", "12", "-release", "r1", "-component", "comp", "-to", "jones", "-verbose"}, 0},
        {"fix owner blank", fix_reassign, 9, {}, {"12", "r1", "comp", " "}, {}, false, "Modify Fix Record Owner", {},
         1050},
        {"sizing create", sizing_create, 15, {}, {"f1 f2", "c1 c2", "r1"}, {}, false, "Create Sizing Records",
         {"Size", "-create", "-feature", "f1", "f2", "-component", "c1", "c2", "-release", "r1"}, 0},
        {"sizing create two releases", sizing_create, 15, {}, {"f1", "c1", "r1 r2"}, {}, false,
         "Create Sizing Records", {}, 999},
        {"sizing accept no sizing", sizing_accept, 15, {}, {"f1", "c1", "r1", ""}, {}, false,
         "Accept Sizing Records", {"Size", "-accept", "-feature", "f1", "-component", "c1", "-release", "r1"}, 0},
        {"sizing accept", sizing_accept, 15, {}, {"f1", "c1", "r1", "two weeks"}, {}, false, "Accept Sizing Records",
         {"Size", "-accept", "-feature", "f1", "-component", "c1", "-release", "r1", "-sizing", "two weeks"}, 0},
        {"sizing reject", sizing_reject, 15, {}, {"f1", "c1", "r1"}, {}, false, "Reject Sizing Records",
         {"Size", "-reject", "-feature", "f1", "-component", "c1", "-release", "r1"}, 0},
        {"sizing owner", sizing_reassign, 15, {}, {"f1", "c1", "r1", "jones"}, {}, false,
         "Modify Sizing Record Owner",
         {"Size", "-assign", "-feature", "f1", "-component", "c1", "-release", "r1", "-to", "jones"}, 0},
        {"test accept", test_rec_accept, 16, {}, {"1 2", "r1", "e1 e2", ""}, {}, true, "Accept Test Records",
         {"Test", "-accept", "-defect", "1", "2", "-release", "r1", "-environment", "e1", "e2", "-verbose"}, 0},
        {"test tester two words", test_rec_reject, 16, {}, {"1", "r1", "e1", "a b"}, {}, false,
         "Reject Test Records", {}, 999},
        {"test owner", test_rec_reassign, 16, {}, {"123", "r1", "e1", "jones", "smith"}, {}, false,
         "Modify Test Record Owner",
         {"Test", "-assign", "-defect", "123", "-release", "r1", "-environment", "e1", "-to", "jones", "-tester",
          "smith"},
         0},
        {"test owner blank", test_rec_reassign, 16, {}, {"123", "r1", "e1", "", "smith"}, {}, false,
         "Modify Test Record Owner", {}, 1050},
        {"verify accept", verify_accept, 19, {}, {"1 2", ""}, {}, true, "Accept Verification Records",
         {"Verify", "-accept", "-defect", "1", "2", "-verbose"}, 0},
        {"verify abstain owner two words", verify_abstain, 19, {}, {"1", "a b"}, {}, false,
         "Abstain From Verification", {}, 999},
        {"verify owner", verify_reassign, 19, {}, {"123", "jones", "smith"}, {}, false,
         "Modify Verification Record Owner", {"Verify", "-assign", "-defect", "123", "-to", "jones", "-tester", "smith"},
         0},
        {"notify add", notify_create, 13, {}, {"comp1", "smith jones", "i1"}, {}, true, "Add Notification",
         {"Notify", "-create", "-component", "comp1", "-login", "smith", "jones", "-interest", "i1", "-verbose"}, 0},
        {"notify remove", notify_delete, 13, {}, {"c1", "smith", "i1"}, {}, false, "Remove Notification",
         {"Notify", "-delete", "-component", "c1", "-login", "smith", "-interest", "i1"}, 0},
        {"notify interest blank", notify_delete, 13, {}, {"c1", "smith", ""}, {}, false, "Remove Notification", {},
         1050},
        {"host add", host_create, 10, {}, {"ann", "hosta", "jsmith"}, {}, false, "Add Host",
         {"Host", "-create", "ann@hosta", "-login", "jsmith"}, 0},
        {"host add no user", host_create, 10, {}, {"ann", " hosta ", ""}, {}, true, "Add Host",
         {"Host", "-create", "ann@hosta", "-verbose"}, 0},
        {"host add odd words", host_create, 10, {}, {"o'b$(x)", "h;b", "`u`"}, {}, false, "Add Host",
         {"Host", "-create", "o'b$(x)@h;b", "-login", "`u`"}, 0},
        {"host add two words", host_create, 10, {}, {"ann", "host A", ""}, {}, false, "Add Host", {}, 999},
        {"host add no login", host_create, 10, {}, {"", "hosta", "jsmith"}, {}, false, "Add Host", {}, 1050},
        {"host remove", host_delete, 10, {}, {"ann", "hosta", "jsmith"}, {}, true, "Remove Host",
         {"Host", "-delete", "ann@hosta", "-login", "jsmith", "-verbose"}, 0},
        {"user create", user_create, 18, {}, {"jsmith", "js@example.org", "John Smith", ""}, {0}, false,
         "Create User",
         {"User", "-create", "-login", "jsmith", "-address", "js@example.org", "-name", "John Smith", "+super"}, 0},
        {"user create plain", user_create, 18, {}, {"jsmith", "js@example.org", "", "lab"}, {}, true, "Create User",
         {"User", "-create", "-login", "jsmith", "-address", "js@example.org", "-area", "lab", "-verbose"}, 0},
        {"user create no mail", user_create, 18, {}, {"jsmith", "", "", ""}, {}, false, "Create User", {}, 1050},
        {"user create two IDs", user_create, 18, {}, {"j smith", "m", "", ""}, {}, false, "Create User", {}, 999},
        {"user delete", user_delete, 18, {"smith jones "}, {}, {}, false, "Delete Users",
         {"User", "-delete", "smith", "jones"}, 0},
        {"user delete blank", user_delete, 18, {}, {}, {}, false, "Delete Users", {}, 1050},
        {"user recreate", user_recreate, 18, {"smith "}, {}, {}, false, "Recreate Users",
         {"User", "-recreate", "smith"}, 0},
        {"user rename", user_rename, 18, {"smith"}, {nullptr, "smyth"}, {}, false, "Modify User ID",
         {"User", "-modify", "smith", "-login", "smyth"}, 0},
        {"user rename two words", user_rename, 18, {"smith"}, {nullptr, "sm yth"}, {}, false, "Modify User ID", {},
         999},
        {"user properties revoke", user_modify, 18, {"jones "}, {nullptr, "", "J. Jones", ""}, {2}, false,
         "Modify User Properties", {"User", "-modify", "jones", "-name", "J. Jones", "-super"}, 0},
        {"user properties grant", user_modify, 18, {"jones "}, {nullptr, "j@x", "", ""}, {1}, false,
         "Modify User Properties", {"User", "-modify", "jones", "-address", "j@x", "+super"}, 0},
        {"user properties no change", user_modify, 18, {"smith "}, {}, {}, true, "Modify User Properties",
         {"User", "-modify", "smith", "-verbose"}, 0},
        {"user details", user_show_details, 18, {}, {"smith jones"}, {}, true, "Show User Details",
         {"User", "-long", "-view", "smith", "jones", "-verbose"}, 0},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const FieldCase &c : cases) {
            SCOPED_TRACE(c.name);
            putUdbConfirmation(c.confirm, c.window);
            char *slots[KEY_SLOTS] = {};
            // The array is zeroed first and then filled from the front, so a case must not list
            // more than KEY_SLOTS values. "smith jones " has the trailing blank that the joined
            // keys of selected users carry.
            for (size_t i = 0; i < c.slots.size(); i++) slots[i] = const_cast<char *>(c.slots[i]);
            Widget d = c.action(xlumen.appShell, slots);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(titleOf(d), c.title);
            // In the rename case field 0 keeps the preset "smith" from the slots and field 1 gets
            // "smyth", which makes "-modify smith -login smyth".
            for (size_t i = 0; i < c.values.size(); i++)
                if (c.values[i]) setField(d, (int)i, c.values[i]);
            DialogRec *r = dialogRecord(d);
            // The last argument makes Motif call the toggle's callbacks as a click would. On the
            // properties dialog toggle 1 gives "+super" and toggle 2 "-super"; with neither set,
            // no such word is sent.
            for (int t : c.toggles) XmToggleButtonSetState(r->toggles[t], True, True);
            size_t before = box.calls().size();
            pressDialog(d, XmNokCallback);
            std::vector<Argv> argvs = argvsSince(box, before);
            std::vector<std::string> errors = errorTexts(xlumen.appShell);
            if (c.argv.empty()) {
                EXPECT_TRUE(argvs.empty());
                ASSERT_EQ(errors.size(), 1u);
                // The two refusals are told apart by the id that begins their text: 1050 gives
                // "2059-057" and 999 gives "2059-006".
                EXPECT_EQ(errors[0].rfind(c.refusal == 1050 ? "2059-057 " : "2059-006 ", 0), 0u) << errors[0];
                EXPECT_TRUE(shown(d));
            } else {
                EXPECT_EQ(argvs, std::vector<Argv>{c.argv});
                EXPECT_TRUE(errors.empty());
                EXPECT_FALSE(shown(d));
            }
            // The create dialogs are kept in the client's own pointers and are left to forgetKept,
            // which also clears those pointers. Destroying them here would make forgetKept work on
            // a dead widget.
            if (d != fixCreateW && d != sizingCreateW && d != hostCreateW && d != notifyCreateW && d != userCreateW)
                XtDestroyWidget(XtParent(d));
            forgetKept();
            clearBoxes(xlumen.appShell);
        }
    });
}

// One Show item, in one of its two forms: with lines it runs a report for each selected line at
// once, without lines it opens a dialog and builds a single query from what is typed.
struct ReportCase {
    const char *name;
    DispatchAction action;
    int window;
    std::vector<Words> lines;  // none: the report dialog
    const char *value;         // the report dialog's field (first)
    // Null for the cases with lines, where no dialog opens.
    const char *title;
    std::vector<Argv> argvs;
};

// The client reads the configurable user fields at its start and adds them after the four fixed
// ones. The test covers a create, a change of properties, and a kept dialog that has to follow
// when the fields change.
TEST(GuiRecordActions, UserDialogsAddTheConfigurableFieldsAfterTheFixedOnes) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    // The answer must be set before startClient, which reads it. The cases below show what the
    // last two columns do: the fifth puts a field on the create dialog and the sixth makes it
    // required there. So Department (yes, yes) is on Create User and required, while Cost centre
    // (no, no) appears on the properties dialog only.
    box.can("User", "Department:|Department|dept|dept|yes|yes|\nCost centre:|Cost|cost|cost|no|no|\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        ASSERT_EQ(userConfigFields.count, 2);
        // The answer is emptied again, or each later User command would print the field list as
        // its output.
        box.can("User", "");
        putUdbConfirmation(True, 18);
        char *none[KEY_SLOTS] = {};
        Widget d = user_create(xlumen.appShell, none);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        // Four fixed fields and Department make five; Cost centre is left out.
        ASSERT_EQ(r->fieldCount, 5) << "the create set only";
        EXPECT_NE(r->scrolledArea, nullptr);
        setField(d, 0, "jsmith"), setField(d, 1, "js@example.org"), setField(d, 2, "John Smith");
        XmToggleButtonSetState(r->toggles[0], True, True);
        // The department is required on create.
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        // The fixed fields are filled in, so the empty Department alone holds the command back.
        EXPECT_EQ(argvsSince(box, before).size(), 0u);
        ASSERT_EQ(errorTexts(xlumen.appShell).size(), 1u);
        clearBoxes(xlumen.appShell);
        // Index 4 is the first configurable field. Its flag comes after the fixed flags and before
        // "+super", and the quote in the value must survive the shell. Field 3 stays empty, so no
        // -area is sent.
        setField(d, 4, "d'1");
        pump(50);
        screenshot(XtParent(d), "user-create-config");
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(argvsSince(box, before), (std::vector<Argv>{{"User", "-create", "-login", "jsmith", "-address",
                                                                "js@example.org", "-name", "John Smith", "-dept",
                                                                "d'1", "+super", "-verbose"}}));
        // Properties carries every configurable field.
        char jones[] = "jones ";
        char *slots[KEY_SLOTS] = {jones};
        Widget m = user_modify(xlumen.appShell, slots);
        DialogRec *mr = dialogRecord(m);
        // Four fixed fields and both configurable ones. Department is at 4 and Cost centre at 5;
        // Department stays empty below and does not stop the command, since it is required on
        // create only.
        ASSERT_EQ(mr->fieldCount, 6);
        setField(m, 5, "c9");
        XmToggleButtonSetState(mr->toggles[2], True, True);
        pump(50);
        screenshot(XtParent(m), "user-modify-config");
        before = box.calls().size();
        pressDialog(m, XmNokCallback);
        EXPECT_EQ(argvsSince(box, before),
                  (std::vector<Argv>{{"User", "-modify", "jones", "-cost", "c9", "-super", "-verbose"}}));
        // The family's fields change: the kept Create User shows the new rows.
        box.can("User", "Site:|Site|site|site|yes|no|\n");
        // Empty answers for the other three programs leave the one Site field as the whole
        // configuration when it is read again.
        box.can("Defect", ""), box.can("Feature", ""), box.can("File", "");
        get_config_info(xlumen.appShell);
        // The test raises the generation itself, after the new fields are read and before the kept
        // dialog is shown again. With get_config_info alone it would not have gone through the
        // same steps as a change of the family's fields.
        xlumen.configGeneration++;
        box.can("User", "");
        // Null means that no new dialog was built: d was shown again, and its record r is still
        // the valid one.
        EXPECT_EQ(user_create(xlumen.appShell, none), nullptr);
        EXPECT_TRUE(shown(d));
        // Still five, but the last row is now Site in the place of Department. The blanks around "
        // -site " let the flag be joined straight into a command line. Site has "no" in its last
        // column, so it has no text for a missing value.
        ASSERT_EQ(r->fieldCount, 5);
        EXPECT_STREQ(r->flagLiteral[4], " -site ");
        EXPECT_EQ(r->requiredTexts[4], nullptr);
        EXPECT_EQ(fieldText(d, 0), "jsmith") << "the fixed fields keep their values";
    });
}

// Selected lines run their reports directly and the action returns null, while the dialog form
// returns a widget and runs on OK. Both send their output to the Information window however short
// it is, and neither changes the selection.
TEST(GuiRecordActions, ShowItemsRunAReportPerLineOrBuildAWhereClause) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    const Argv NOTES = {"Report", "-stanza", "-view", "noteView", "-where"};
    // Builds the expected vector for a note report: the clause is the last argument and stays a
    // single word, blanks and quotes included.
    auto notes = [&](const char *clause) {
        Argv a = NOTES;
        a.push_back(clause);
        return a;
    };
    // Names go into the clause as SQL strings, so a quote inside is doubled: "o'brien" becomes
    // 'o''brien'. The dialog splits its field at blanks and commas, turning "12, 34" into in
    // ('12','34'), and orders by name first because several defects may be listed. Three lines
    // with the same interest run the same report three times; duplicates are not merged.
    const ReportCase cases[] = {
        {"fix notes of lines", fix_show_notes, 9, FIX_LINES, nullptr, nullptr,
         {notes("defectName = '123' order by addDate"), notes("defectName = '456' order by addDate"),
          notes("defectName = '789' order by addDate")}},
        {"fix notes dialog", fix_show_notes, 9, {}, "12, 34", "Show Note History",
         {notes("defectName in ('12','34') order by defectName, addDate")}},
        {"fix notes quote", fix_show_notes, 9, {}, "o'brien", "Show Note History",
         {notes("defectName in ('o''brien') order by defectName, addDate")}},
        {"sizing notes dialog", sizing_show_notes, 15, {}, "f1", "Show Note History",
         {notes("defectName in ('f1') order by defectName, addDate")}},
        {"sizing details of a line", sizing_show_details, 15, {{"open", "f12", "comp", "r1"}}, nullptr, nullptr,
         {{"Report", "-stanza", "-view", "sizeView", "-where",
           "featureName = 'f12' and compName = 'comp' and releaseName = 'r1' order by addDate"}}},
        {"sizing details dialog", sizing_show_details, 15, {}, "f12", "Show Sizing Record Details",
         {{"Report", "-stanza", "-view", "sizeView", "-where", "featureName = 'f12' and compName = 'comp' order by addDate"}}},
        {"test notes of a line", test_rec_show_notes, 16, {{"ready", "it's", "r1", "e1", "smith"}}, nullptr, nullptr,
         {notes("defectName = 'it''s' order by addDate")}},
        {"test notes dialog", test_rec_show_notes, 16, {}, "1 2", "Show Note History",
         {notes("defectName in ('1','2') order by defectName, addDate")}},
        {"verify notes of a line", verify_show_notes, 19, {{"ready", "123", "smith"}}, nullptr, nullptr,
         {notes("defectName = '123' order by addDate")}},
        {"verify notes dialog", verify_show_notes, 19, {}, "123", "Show Note History",
         {notes("defectName in ('123') order by defectName, addDate")}},
        {"interest actions of lines", notify_show_actions, 13,
         {{"c1", "smith", "i1"}, {"c2", "jones", "i1"}, {"c3", "ann", "i1"}}, nullptr, nullptr,
         {{"Report", "-view", "interest", "-where", "name = 'i1' order by action"},
          {"Report", "-view", "interest", "-where", "name = 'i1' order by action"},
          {"Report", "-view", "interest", "-where", "name = 'i1' order by action"}}},
        {"interest actions dialog", notify_show_actions, 13, {}, "i1", "Show Interest Actions",
         {{"Report", "-view", "interest", "-where", "name = 'i1' order by action"}}},
        {"user details of lines", user_show_details, 18, {{"smith"}, {"jones"}}, nullptr, nullptr,
         {{"User", "-long", "-view", "smith"}, {"User", "-long", "-view", "jones"}}},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const ReportCase &c : cases) {
            SCOPED_TRACE(c.name);
            // Confirmation is on for each case, yet none of the expected vectors ends in -verbose.
            // The user details dialog differs: the field cases above expect the flag there.
            putUdbConfirmation(True, c.window);  // never on a report
            int selected = 0;
            if (!c.lines.empty()) {
                openWith(box, c.window, c.lines);
                std::vector<int> all;
                for (size_t i = 1; i <= c.lines.size(); i++) all.push_back((int)i);
                selectLines(c.window, all);
                selected = (int)all.size();
            }
            // The answers come after openWith, which uses the Report answer for the list and then
            // empties it. Set earlier, they would be lost.
            box.can("Report", "a report line\n");
            box.can("User", "a report line\n");
            // Puts a known text into the Information window. The first report must replace it and
            // later ones must append, so "before" may not show up in the expected text, which has
            // one line for each command run.
            information(nullptr, (XtPointer) "before\n", nullptr);
            char *slots[KEY_SLOTS] = {};
            size_t before = box.calls().size();
            // The dialog cases open no list window, so the application shell serves as the parent.
            Widget d = c.action(xlumen.window[c.window] ? xlumen.window[c.window] : xlumen.appShell, slots);
            if (c.lines.empty()) {
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(titleOf(d), c.title);
                setField(d, 0, c.value);
                // The sizing details dialog needs the component as well. The release is left
                // empty, and the expected clause has no releaseName condition.
                if (c.action == sizing_show_details) setField(d, 1, "comp");
                pressDialog(d, XmNokCallback);
                EXPECT_FALSE(shown(d));
                XtDestroyWidget(XtParent(d));
            } else {
                EXPECT_EQ(d, nullptr);
                EXPECT_EQ(anySelection(c.window), selected) << "the selection does not change";
            }
            EXPECT_EQ(argvsSince(box, before), c.argvs);
            std::string expected;
            for (size_t i = 0; i < c.argvs.size(); i++) expected += "a report line\n";
            EXPECT_EQ(infoText(), expected) << "always the Information window, one output after the other";
            EXPECT_TRUE(boxTexts(xlumen.appShell, XmDIALOG_INFORMATION).empty());
            if (xlumen.window[c.window]) close_window(nullptr, (XtPointer)(long)c.window, nullptr);
            clearBoxes(xlumen.appShell);
        }
        // A report that fails: its error text in an error box.
        openWith(box, 9, FIX_LINES);
        selectLines(9, {1, 2});
        // The third argument is what the program writes to standard error. Two lines are selected
        // but one call is expected, so a report run stops at its first failure just as the batches
        // do.
        box.can("Report", "", "0010-404 No such view.\n");
        char *slots[KEY_SLOTS] = {};
        size_t before = box.calls().size();
        fix_show_notes(xlumen.window[9], slots);
        EXPECT_EQ(argvsSince(box, before).size(), 1u) << "the run stops at the first failure";
        EXPECT_EQ(errorTexts(xlumen.appShell), std::vector<std::string>{"0010-404 No such view.\n"});
    });
}

// Pins both sides of the limit: output of 25 lines is shown in a message box, and one line more
// moves it to the Information window. In each case the other place must stay untouched.
TEST(GuiRecordActions, OutputOf25LinesGoesToABoxAndOf26ToTheInformationWindow) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    record(box, {"Fix"});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (int lines : {25, 26}) {
            SCOPED_TRACE(lines);
            std::string out;
            for (int i = 1; i <= lines; i++) out += "line " + std::to_string(i) + "\n";
            box.can("Fix", out);
            // The marker text shows whether the Information window was written to: it survives the
            // 25 lines and is replaced by the 26.
            information(nullptr, (XtPointer) "before\n", nullptr);
            char *slots[KEY_SLOTS] = {};
            Widget d = fix_complete(xlumen.appShell, slots);
            setField(d, 0, "1"), setField(d, 1, "r1"), setField(d, 2, "c");
            pressDialog(d, XmNokCallback);
            if (lines == 25) {
                EXPECT_EQ(boxTexts(xlumen.appShell, XmDIALOG_INFORMATION), std::vector<std::string>{out});
                EXPECT_EQ(infoText(), "before\n");
            } else {
                EXPECT_TRUE(boxTexts(xlumen.appShell, XmDIALOG_INFORMATION).empty());
                EXPECT_EQ(infoText(), out);
            }
            XtDestroyWidget(XtParent(d));
            clearBoxes(xlumen.appShell);
        }
    });
}

// One create dialog that the client hides instead of destroying, so that its values are there at
// the next use.
struct KeptCase {
    const char *name;
    DispatchAction action;
    // The address of the client's own pointer, not its value: the table is built while the pointer
    // is still null, and the action sets it later.
    Widget *kept;
    // The number of fields to fill. Field k gets the text "v" and k, which shows in argv which
    // flag belongs to which field; for the host, fields 0 and 1 meet in "v0@v1".
    int fields;
    Argv argv;  // after typing "v0", "v1", ... into the fields
};

// The first call of an action builds the dialog, stores it and returns it. Later calls return null
// and show the stored one again with its old texts, whether OK or Cancel had hidden it.
TEST(GuiRecordActions, CreateDialogsAreKeptWithTheirValuesAndApplyLeavesThemOpen) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    record(box, {"Fix", "Size", "Host", "Notify"});
    const KeptCase cases[] = {
        {"fix", fix_create, &fixCreateW, 4,
         {"Fix", "-create", "-defect", "v0", "-release", "v1", "-component", "v2", "-developer", "v3"}},
        {"sizing", sizing_create, &sizingCreateW, 3,
         {"Size", "-create", "-feature", "v0", "-component", "v1", "-release", "v2"}},
        {"notify", notify_create, &notifyCreateW, 3,
         {"Notify", "-create", "-component", "v0", "-login", "v1", "-interest", "v2"}},
        {"host", host_create, &hostCreateW, 3, {"Host", "-create", "v0@v1", "-login", "v2"}},
        {"user", user_create, &userCreateW, 4,
         {"User", "-create", "-login", "v0", "-address", "v1", "-name", "v2", "-area", "v3"}},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const KeptCase &c : cases) {
            SCOPED_TRACE(c.name);
            char *slots[KEY_SLOTS] = {};
            Widget d = c.action(xlumen.appShell, slots);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(*c.kept, d);
            EXPECT_TRUE(XtIsManaged(dialogRecord(d)->applyButton));
            for (int k = 0; k < c.fields; k++) setField(d, k, ("v" + std::to_string(k)).c_str());
            // Apply: run, stay open; OK: run again, hide.
            size_t before = box.calls().size();
            pressOk(d, true);
            EXPECT_TRUE(shown(d));
            pressDialog(d, XmNokCallback);
            EXPECT_FALSE(shown(d));
            // Two equal vectors prove that Apply did not clear or change the fields before OK read
            // them again.
            EXPECT_EQ(argvsSince(box, before), (std::vector<Argv>{c.argv, c.argv}));
            // Cancel hides it; the next choice shows it again as it was left.
            EXPECT_EQ(c.action(xlumen.appShell, slots), nullptr);
            EXPECT_TRUE(shown(d));
            EXPECT_EQ(fieldText(d, 0), "v0");
            pressDialog(d, XmNcancelCallback);
            EXPECT_FALSE(shown(d));
            EXPECT_TRUE(XtIsWidget(d)) << "only hidden";
            EXPECT_EQ(c.action(xlumen.appShell, slots), nullptr);
            EXPECT_TRUE(shown(d));
            screenshot(XtParent(d), std::string("kept-create-") + c.name);
            clearBoxes(xlumen.appShell);
        }
        // The Import buttons of the dialogs that other windows open too.
        char *none[KEY_SLOTS] = {};
        // The same builder serves more than one window, and its window argument decides the
        // buttons: for 13, the notification window, the component field has its Import button, for
        // 4 it has none. The index of a button is that of its field, so buttons[2] belongs to the
        // interest.
        Widget own = build_create_notify_box(xlumen.appShell, none, 13, unmanageCB, 1, 396);
        Widget other = build_create_notify_box(xlumen.appShell, none, 4, unmanageCB, 1, 369);
        EXPECT_NE(dialogRecord(own)->buttons[0], nullptr);
        EXPECT_EQ(dialogRecord(other)->buttons[0], nullptr) << "no Import of components outside its window";
        EXPECT_NE(dialogRecord(other)->buttons[2], nullptr) << "the interests' Choices stay";
        // The same holds for the host dialog: the button of the user field exists when window 10
        // opens it and is missing for window 18, where the user comes from the selected line.
        Widget hostOwn = build_create_host_box(xlumen.appShell, none, 10, unmanageCB, 1, 423);
        Widget hostUsers = build_create_host_box(xlumen.appShell, none, 18, unmanageCB, 1, 412);
        EXPECT_NE(dialogRecord(hostOwn)->buttons[2], nullptr);
        EXPECT_EQ(dialogRecord(hostUsers)->buttons[2], nullptr);
        // Remove dialogs offer no buttons and no Apply.
        Widget remove = notify_delete(xlumen.appShell, none);
        for (int k = 0; k < 3; k++) EXPECT_EQ(dialogRecord(remove)->buttons[k], nullptr);
        EXPECT_FALSE(XtIsManaged(dialogRecord(remove)->applyButton));
    });
}

// Here the actions go through the dispatchers type_3 and type_1 instead of being called directly,
// so the test also covers how the selection becomes slot values. Add Host needs exactly one
// selected user.
TEST(GuiRecordActions, AddHostFromTheUsersWindowTakesTheOneSelectedUser) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    record(box, {"Host"});
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openWith(box, 18, {{"smith"}, {"jones"}});
        // Stands in for a menu item. Its user data holds the window number 18, which tells the
        // dispatcher whose selection to take. The widget is created but not managed, so it does
        // not appear on the screen.
        Widget item = XtVaCreateWidget("button", xmPushButtonWidgetClass, xlumen.appShell, XmNuserData,
                                       (XtPointer)18L, nullptr);
        // Two users selected: message 1057 and no dialog.
        selectLines(18, {1, 2});
        type_3(item, (XtPointer)user_host_create, nullptr);
        // The refusal comes before the action is called, so no kept dialog may exist yet. The
        // checks below rely on the next call being the first to build it.
        EXPECT_EQ(userHostCreateW, nullptr);
        std::vector<std::string> errors = errorTexts(xlumen.appShell);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("2059-064 ", 0), 0u) << errors[0];
        clearBoxes(xlumen.appShell);
        selectLines(18, {2});
        type_3(item, (XtPointer)user_host_create, nullptr);
        Widget d = userHostCreateW;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(titleOf(d), "Add Host");
        // The dispatcher puts a blank after each key, and the field shows it. The command line
        // further down has plain "jones", so the blank is dropped when the words are made.
        EXPECT_EQ(fieldText(d, 2), "jones ");
        EXPECT_EQ(dialogRecord(d)->buttons[2], nullptr);
        setField(d, 0, "ann"), setField(d, 1, "hosta");
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(argvsSince(box, before), (std::vector<Argv>{{"Host", "-create", "ann@hosta", "-login", "jones"}}));
        EXPECT_FALSE(shown(d));
        // The kept dialog comes back with the next selected user.
        selectLines(18, {1});
        // On the second use field 2 is filled anew from the selection, while the typed "ann" stays
        // in field 0. Keeping the old user as well would add the host to the wrong person.
        type_3(item, (XtPointer)user_host_create, nullptr);
        EXPECT_EQ(userHostCreateW, d);
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(fieldText(d, 2), "smith ");
        EXPECT_EQ(fieldText(d, 0), "ann");
        // Modify User ID through type_1: one dialog per selected user.
        selectLines(18, {1, 2});
        // Dialogs from the steps before may still be in the widget tree, so the new ones are found
        // by their place after the old count. This relies on findWidgets listing them in the order
        // they were made.
        size_t dialogs = findWidgets(xlumen.appShell, "prompt").size();
        type_1(item, (XtPointer)user_rename, nullptr);
        std::vector<Widget> prompts = findWidgets(xlumen.appShell, "prompt");
        ASSERT_EQ(prompts.size(), dialogs + 2);
        // type_1 calls the action once for each line with a single key, so there is no trailing
        // blank here as there is with type_3.
        EXPECT_EQ(fieldText(prompts[dialogs], 0), "smith");
        EXPECT_EQ(fieldText(prompts[dialogs + 1], 0), "jones");
    });
}

// Opening a related window turns the selected keys into a where clause. windowOpenings keeps the
// number of openings and the last clause for each window, so both are checked after each call.
TEST(GuiRecordActions, RelatedWindowsOpenOnTheSelectedKeys) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The related windows are first forms here: they record their clause.
        fix_show_change_history(nullptr, nullptr, nullptr);
        EXPECT_EQ(windowOpenings[3].count, 1);
        EXPECT_EQ(windowOpenings[3].where, "") << "nothing selected: the default query";
        openWith(box, 9, {{"active", "d1", "r1", "comp"}, {"active", "d2", "r2", "comp"}, {"active", "d'3", "r3", "c"}});
        selectLines(9, {1, 2, 3});
        fix_show_change_history(nullptr, nullptr, nullptr);
        EXPECT_EQ(windowOpenings[3].count, 2);
        // Defects and releases form two separate lists, each in the order of the lines, and the
        // quote in "d'3" is doubled. The clause does not keep the pairs together: it would also
        // match defect d1 in release r2.
        EXPECT_EQ(windowOpenings[3].where,
                  "defectName in ('d1','d2','d''3') and releaseName in ('r1','r2','r3') order by defectName, "
                  "pathName, versionSID");
        user_show_host_lists(nullptr, nullptr, nullptr);
        EXPECT_EQ(windowOpenings[10].count, 1);
        // hadWhere tells an opening without a clause from one with a clause, which the text alone
        // could not show.
        EXPECT_FALSE(windowOpenings[10].hadWhere) << "nothing selected: the default query";
        openWith(box, 18, {{"smith"}, {"jones"}});
        selectLines(18, {1, 2});
        user_show_host_lists(nullptr, nullptr, nullptr);
        EXPECT_EQ(windowOpenings[10].count, 2);
        EXPECT_EQ(windowOpenings[10].where, "userLogin in ('smith','jones') order by login, userLogin");
    });
}

// When the remarks cannot be written to the program, lumen_command has to report the error and
// still wait for its child.
TEST(GuiRecordActions, ARunnerFailureLeavesNoZombie) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(SANDBOX_PREFS);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Reaps whatever children the start-up left behind, so that the waitpid at the end can
        // only find the one that lumen_command started.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        // A child that closes its input before the remarks are written.
        std::string remarks(1 << 20, 'x');
        // One megabyte is more than a pipe holds by default, so the write cannot finish by filling
        // the buffer and must meet the closed end.
        char *out = nullptr, *err = nullptr;
        // The shell closes its standard input first and then lives on for 0.2 seconds. The write
        // therefore fails while the child is still running, and a runner that looked for its end
        // just once without waiting would miss it.
        lumen_command("exec 0<&-; sleep 0.2", &out, &err, remarks.c_str());
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(std::string(err).rfind("2059-004 ", 0), 0u) << err;
        XtFree(out), XtFree(err);
        // Half a second is well past the child's 0.2, so by now it has ended. Without the pause a
        // child that is still running would make waitpid return 0 and the check would pass for the
        // wrong reason.
        usleep(500 * 1000);
        // A positive result would be the id of an ended child that nobody had waited for. With no
        // child left, waitpid returns -1.
        EXPECT_LE(waitpid(-1, nullptr, WNOHANG), 0) << "the child was left unreaped";
    });
}

}  // namespace

// test_dialogs.cpp - field dialogs, report dialogs, selection actions,
// composite dialogs and the remarks editor, driven through their callbacks
// with the recording programs on PATH: the argument vector and standard
// input that each command line hands its program, the refusals that run
// nothing, which dialogs stay open, and the configurable rows of a kept
// create dialog.  Every dialog is also written as a PNG.
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "configfields.h"
#include "dialog.h"

namespace {

using Argv = std::vector<std::string>;

// Links the recording program under name into the sandbox's bin.
void record(GuiSandbox &box, const char *name) { symlink(RECORDER_BIN, (box.bin + "/" + name).c_str()); }

// The level dialog of the tests: name (several words), release (one word,
// required), description (one argument), remarks (standard input, with an
// Edit button), and a check box " -full ".
Widget levelDialog(XtCallbackProc ok = dialog_type1_OK) {
    // The tables are parallel: index i of each one describes row i, so a new row needs an entry in
    // every table and a higher count in the call below. Static storage keeps them valid after the
    // function returns.
    static const char *labels[] = {"Name:", "Release:", "Description:", "Remarks:"};
    static const int maxLengths[] = {64, 16, 20000, 16000}, columns[] = {21, 17, 31, 31};
    // The two flags decide how a value becomes arguments. Name has neither, so "l1 l2" arrives as
    // two words; Release is single, so "r1 r2" is refused; Description is quoted, so "two  words"
    // arrives as one argument with both blanks kept.
    static const int single[] = {0, 1, 0, 0}, quote[] = {0, 0, 1, 1};
    // The literal of Remarks carries its own "-" argument, because the value itself travels on
    // standard input and not on the command line.
    static const char *literals[] = {" -name ", " -release ", " -description ", " -remarks - "};
    static const char *initial[] = {nullptr, nullptr, nullptr, nullptr};
    static const char *buttonLabels[] = {nullptr, nullptr, nullptr, "Edit..."};
    static const XtCallbackProc callbacks[] = {nullptr, nullptr, nullptr, create_remarks};
    static const unsigned char required[] = {0, 1, 0, 0};
    static ToggleGroup toggles;
    // The group is static and therefore shared by all calls, so it is reset each time before its
    // one check box is described. The count is left as the reset sets it; the caller asserts that
    // one toggle results.
    init_toggle_input(&toggles);
    toggles.radio = 0;
    toggles.labels[0] = "Full";
    toggles.flags[0] = " -full ";
    // The 11 is the window number under which the confirmation setting is looked up; a caller that
    // wants " -verbose " has to set it for that same number.
    return create_dialog_type1("Level -create ", "TAVO - Create Level", nullptr, labels, maxLengths, columns, initial,
                               single, quote, literals, &toggles, callbacks, buttonLabels, 4, required,
                               xlumen.appShell, 11, 0, ok, cancelCB, 0, 1, 1);
}

// A description of 9,000 characters: the command buffer grows past its
// first 4,096 bytes.
const std::string LONG_VALUE = std::string(4500, 'a') + " " + std::string(4499, 'b');

// One row of input and the expected outcome. A row either runs a command, and then argv and input
// are compared, or is refused with an empty argv, and then only error is compared; the unused
// members stay null.
struct FieldCase {
    const char *name, *release, *description, *remarks;
    bool full, confirm;
    Argv argv;           // empty: nothing runs
    const char *input;
    const char *error;   // the start of the error box's text, or none
};

// Each case fills a new dialog, presses OK and compares the number of recorded calls before and
// after. A run must add exactly one call and close the dialog; a refusal must add none, leave it
// open and show one error. Afterwards a single dialog goes through Apply, a failure and a success
// with output.
TEST(GuiDialogs, AFieldDialogTurnsItsFieldsIntoOneCommand) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    record(box, "Level");
    // Besides plain values the rows cover trimming (" r1 " gives "r1"), a blank description that
    // drops its option altogether, and shell and printf characters that must arrive unchanged. The
    // last two rows are the refusals: a blank required release and two words where one is allowed.
    const FieldCase cases[] = {
        {"l1 l2", " r1 ", "it's $(touch x) %n%s", "fixed %s\tat once", true, false,
         {"Level", "-create", "-name", "l1", "l2", "-release", "r1", "-description", "it's $(touch x) %n%s",
          "-remarks", "-", "-full"},
         "fixed %s\tat once", nullptr},
        {"", "r1", "   ", "", false, true, {"Level", "-create", "-release", "r1", "-verbose"}, "", nullptr},
        {"a;b", "r`x`", "two  words", "", false, false,
         {"Level", "-create", "-name", "a;b", "-release", "r`x`", "-description", "two  words"}, "", nullptr},
        {"", "r1", LONG_VALUE.c_str(), "", false, false,
         {"Level", "-create", "-release", "r1", "-description", LONG_VALUE}, "", nullptr},
        {"l1", "   ", "", "", false, false, {}, nullptr, "2059-057"},
        {"l1", "r1 r2", "", "", false, false, {}, nullptr, "2059-006 The entry \"r1 r2\" is invalid."},
    };
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const FieldCase &c : cases) {
            // Set before the dialog is built and for the window number that levelDialog passes.
            // With True the command gains a final "-verbose", as the second case expects.
            putUdbConfirmation(c.confirm, 11);
            Widget d = levelDialog();
            DialogRec *r = dialogRecord(d);
            ASSERT_EQ(r->fieldCount, 4);
            ASSERT_EQ(r->toggleCount, 1);
            // The casts only satisfy Motif's non-const parameter; the widget copies the string and
            // leaves the case's text alone.
            XmTextFieldSetString(r->texts[0], const_cast<char *>(c.name));
            XmTextFieldSetString(r->texts[1], const_cast<char *>(c.release));
            XmTextFieldSetString(r->texts[2], const_cast<char *>(c.description));
            XmTextFieldSetString(r->texts[3], const_cast<char *>(c.remarks));
            XmToggleButtonSetState(r->toggles[0], c.full, False);
            // Recorded calls pile up over the cases, so each one is judged by the difference from
            // this count and not by the total.
            size_t before = box.calls().size();
            // Error boxes of earlier presses would be counted too, so they are cleared before the
            // press that is checked.
            clearBoxes(xlumen.appShell);
            pressDialog(d, XmNokCallback);
            std::vector<RecordedCall> calls = box.calls();
            if (c.argv.empty()) {
                EXPECT_EQ(calls.size(), before) << c.release << ": nothing runs";
                EXPECT_TRUE(shown(d)) << "the dialog stays open";
                std::vector<std::string> errors = errorTexts(xlumen.appShell);
                ASSERT_EQ(errors.size(), 1u) << c.release;
                // rfind with position 0 can match only at the start, so this is a prefix test: the
                // message must begin with the expected number and text.
                EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
            } else {
                ASSERT_EQ(calls.size(), before + 1) << c.name;
                EXPECT_EQ(calls.back().argv, c.argv);
                EXPECT_EQ(calls.back().input, c.input);
                EXPECT_FALSE(shown(d)) << "OK after a success closes the dialog";
            }
            // Had a shell expanded "$(touch x)" from the first case, the file x would now exist in
            // the working directory. The check follows every case, the refused ones too.
            EXPECT_EQ(access((box.work + "/x").c_str(), F_OK), -1) << "no value ran as a command";
            // The parent is destroyed and takes the dialog with it, so the next case starts from a
            // new record and no old text carries over.
            XtDestroyWidget(XtParent(d));
            pump(50);
        }
        putUdbConfirmation(False, 11);
        // Apply keeps the dialog open after a success; a failure keeps it
        // open whichever was pressed, with the error over it.
        Widget d = levelDialog();
        screenshot(XtParent(d), "dialog-field");
        DialogRec *r = dialogRecord(d);
        XmTextFieldSetString(r->texts[1], const_cast<char *>("r1"));
        // The true argument presses Apply instead of OK. Only the release is filled in, which is
        // enough because it is the one required field.
        pressOk(d, true);
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(r->success, 1);
        // The second argument is the canned standard output, the third the canned error text. That
        // error text is what must turn the next OK into a failure.
        box.can("Level", "", "0010-111 No such release r1.\n");
        clearBoxes(xlumen.appShell);
        pressDialog(d, XmNokCallback);
        EXPECT_TRUE(shown(d));
        EXPECT_EQ(r->success, 0);
        // The whole vector is compared, so there must be exactly one error box, and its text keeps
        // the trailing newline of the program's message.
        EXPECT_EQ(errorTexts(xlumen.appShell), std::vector<std::string>{"0010-111 No such release r1.\n"});
        EXPECT_EQ(XmTextFieldGetString(r->texts[1]), std::string("r1")) << "the texts stay";
        // Output of a success goes over the parent in an information box.
        box.can("Level", "Level l1 created.\n");
        clearBoxes(xlumen.appShell);
        pressDialog(d, XmNokCallback);
        EXPECT_FALSE(shown(d));
        bool sawInfo = false;
        // Type and text must match on the same box. The results are or-ed together, so other boxes
        // under the shell do not disturb the check.
        for (Widget b : messageBoxes(xlumen.appShell))
            sawInfo |= boxType(b) == XmDIALOG_INFORMATION && boxText(b) == "Level l1 created.\n";
        EXPECT_TRUE(sawInfo);
    });
}

// A report dialog over the notes view: name (one value), defects (several),
// with the ordering as the where tail.
Widget reportDialog() {
    static const char *labels[] = {"Name:", "Defects:", "Remarks Text:"};
    static const int maxLengths[] = {5000, 5000, 5000}, columns[] = {21, 31, 31};
    // A single value becomes an equality, as in name = 'n1'. The other two fields accept several
    // values and become lists, as in defectName in ('d1','d2','d3').
    static const int single[] = {1, 0, 0}, quote[] = {0, 0, 0};
    // These are column names for the where clause and not option flags, so they carry no dash and
    // no surrounding blanks.
    static const char *literals[] = {"name", "defectName", "remarks"};
    static const char *initial[] = {nullptr, nullptr, nullptr};
    static const char *buttonLabels[] = {nullptr, nullptr, nullptr};
    static const XtCallbackProc callbacks[] = {nullptr, nullptr, nullptr};
    static const unsigned char required[] = {1, 0, 0};
    // Here the third argument is in use: "order by addDate" ends every clause, after the last
    // condition. The OK callback is the report variant, which joins all fields into one argument
    // after -where.
    return create_dialog_type1("Report -stanza -view noteView -where ", "TAVO - Report Notes", "order by addDate",
                               labels, maxLengths, columns, initial, single, quote, literals, nullptr, callbacks,
                               buttonLabels, 3, required, xlumen.appShell, 5, 0, dialog1_report_OK, cancelCB, 1, 1,
                               1);
}

// The clause is compared as one element of the argument vector, so the test covers both the text
// that is built and its passage to the program as a single argument. Two cases must be refused:
// two words for the single name, and a value too long for a clause.
TEST(GuiDialogs, AReportDialogBuildsOneWhereClause) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    // Values are split at commas, blanks and tabs, so "d1, d2\td3" gives three of them, and a
    // field of separators alone, " , ,", adds no condition. Single quotes are doubled: o'brien
    // becomes 'o''brien'.
    struct Case {
        const char *name, *defects, *remarks;
        const char *clause;  // none: refused
    } cases[] = {
        {"n1", "d1, d2\td3", "", "name = 'n1' and defectName in ('d1','d2','d3') order by addDate"},
        {" o'brien ", "it's", "", "name = 'o''brien' and defectName in ('it''s') order by addDate"},
        {"n1", " , ,", "%s'%n", "name = 'n1' and remarks in ('%s''%n') order by addDate"},
        {"n1 n2", "", "", nullptr},
        {"n1", nullptr, "", nullptr},
    };
    // 4,100 characters stay under the field's own maximum of 5,000 but exceed the 4,095 that the
    // error message names, so the clause and not the field has to refuse them.
    std::string longValue(4100, 'x');
    // Fills the null left in the table. The string is declared outside the lambda, so the pointer
    // stays valid while the cases run.
    cases[4].defects = longValue.c_str();
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        putUdbConfirmation(True, 5);  // a report dialog adds no " -verbose "
        for (const Case &c : cases) {
            Widget d = reportDialog();
            DialogRec *r = dialogRecord(d);
            XmTextFieldSetString(r->texts[0], const_cast<char *>(c.name));
            XmTextFieldSetString(r->texts[1], const_cast<char *>(c.defects));
            XmTextFieldSetString(r->texts[2], const_cast<char *>(c.remarks));
            // Comparing addresses works because c is a reference into the array; with a copy in
            // the loop head neither this test nor the one for the last case would ever match.
            if (&c == &cases[0]) screenshot(XtParent(d), "dialog-report");
            size_t before = box.calls().size();
            clearBoxes(xlumen.appShell);
            pressOk(d, true);
            std::vector<RecordedCall> calls = box.calls();
            if (!c.clause) {
                EXPECT_EQ(calls.size(), before);
                std::vector<std::string> errors = errorTexts(xlumen.appShell);
                ASSERT_EQ(errors.size(), 1u);
                // The two refusals differ: the overlong value is reported with the limit of 4095,
                // the two-word name with message 2059-006.
                if (&c == &cases[4]) EXPECT_NE(errors[0].find("4095"), std::string::npos) << errors[0];
                else EXPECT_EQ(errors[0].rfind("2059-006", 0), 0u) << errors[0];
                EXPECT_TRUE(shown(d));
            } else {
                ASSERT_EQ(calls.size(), before + 1);
                // The vector ends with the clause although confirmation is on for window 5, which
                // shows that no "-verbose" was added.
                EXPECT_EQ(calls.back().argv,
                          (Argv{"Report", "-stanza", "-view", "noteView", "-where", c.clause}));
                EXPECT_FALSE(shown(d)) << "a report dialog closes after a success, Apply too";
            }
            XtDestroyWidget(XtParent(d));
            pump(50);
        }
    });
}

// Six fields separated by bars make one list line. The actions below use the first, second and
// fifth: component, login and authority.
const char *const ACCESS_RAW =
    "root|alice|Alice A|Lab 1|general|granted\n"
    "root|bob|Bob B|Lab 2|admin|restricted\n"
    "kernel|carol|Carol C|Lab 3|general|granted\n";
// The three %s are filled from the selected line, so the first line gives: Access -delete
// -component root -login alice -authority general.
const char *const REMOVE_TEMPLATE = "Access -delete -component %s -login %s -authority %s";

// Runs one command per selected line and stops at the first refusal. A line that succeeded loses
// its selection at once, so a second press goes on with what is left and repeats nothing. The same
// window then serves for the refill of the list and for a dialog whose field value is added to
// each command.
TEST(GuiDialogs, ASelectionActionRemovesTheSelectedLinesOneByOne) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    // The recorder gets a name of its own because Access is a script here: it calls AccessRec with
    // its arguments and then writes its own output. Recorded vectors therefore begin with
    // AccessRec.
    record(box, "AccessRec");
    // Access records its call and refuses the line of bob while the file
    // "refuse" exists.
    std::ofstream(box.bin + "/Access") << "#!/bin/sh\nAccessRec \"$@\"\necho \"removed $5\"\n"
                                          "[ \"$5\" = bob ] && [ -e \"$TAVO_REC_DIR/refuse\" ] && "
                                          "echo \"0010-222 $5 holds the last grant.\" >&2\nexit 0\n";
    // A file made by ofstream has no execute permission, so the script could not be run without
    // this. It exits with 0 even when it refuses, so the text on standard error alone has to count
    // as the failure.
    chmod((box.bin + "/Access").c_str(), 0755);
    // Only the existence of the file matters to the script, so it stays empty; unlinking it later
    // lifts the refusal.
    std::ofstream(box.rec + "/refuse") << "";
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(0, "1=1");
        pump();
        // List positions start at 1, as in Motif's list calls, so these are alice, bob and carol.
        selectLines(0, {1, 2, 3});
        ASSERT_EQ(anySelection(0), 3);
        Widget d = create_prompt_action(REMOVE_TEMPLATE, "tavo.question",
                                        "Do you want to remove the access list entries\ncurrently selected ?",
                                        "TAVO - Delete Access", nullptr, 1, xlumen.window[0], 0, single_actionCB, 1);
        ASSERT_NE(d, nullptr);
        screenshot(XtParent(d), "dialog-question");
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        std::vector<RecordedCall> calls = box.calls();
        // Alice succeeds, bob is refused and carol is not attempted, which makes two calls.
        ASSERT_EQ(calls.size(), before + 2) << "the third line never ran";
        EXPECT_EQ(calls[before].argv,
                  (Argv{"AccessRec", "-delete", "-component", "root", "-login", "alice", "-authority", "general"}));
        // Element 5 of the recorded vector is the login: program, -delete, -component, its value,
        // -login, login. It is the same word as $5 in the script.
        EXPECT_EQ(calls[before + 1].argv[5], "bob");
        EXPECT_TRUE(shown(d)) << "the dialog stays open with the error";
        EXPECT_EQ(errorTexts(xlumen.window[0]), std::vector<std::string>{"0010-222 bob holds the last grant.\n"});
        // Alice's line is deselected because its command succeeded, while the refused line and the
        // one not tried stay selected for another attempt.
        EXPECT_FALSE(XmListPosSelected(xlumen.list[0], 1));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[0], 2));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[0], 3));
        EXPECT_EQ(anySelection(0), 2);
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "2 out of 3 selected");
        // Mended, Yes again runs the two lines left; with auto-refresh on the
        // list is filled again and the dialog closes.
        unlink((box.rec + "/refuse").c_str());
        // Applies to window 0, the list this dialog acts on. Without it the list would not be read
        // again and the call count below would be two.
        putUdbAutoRefresh(True, 0);
        clearBoxes(xlumen.window[0]);
        before = box.calls().size();
        pressDialog(d, XmNokCallback);
        calls = box.calls();
        // Two removals, bob and carol, and then one Report that fills the list again with the
        // where clause given to open_list_window.
        ASSERT_EQ(calls.size(), before + 3);
        EXPECT_EQ(calls[before].argv[5], "bob");
        EXPECT_EQ(calls[before + 1].argv[5], "carol");
        EXPECT_EQ(calls[before + 2].argv, (Argv{"Report", "-raw", "-view", "AccessView", "-where", "1=1"}));
        EXPECT_FALSE(shown(d));
        EXPECT_EQ(anySelection(0), 0);
        // Still three lines, because the canned Report gives the same text whatever was removed;
        // only the selection is gone.
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "0 out of 3 selected");
        bool sawOutput = false;
        // The outputs are joined in the order of the commands. Alice's line is missing since her
        // command belonged to the earlier press.
        for (Widget b : messageBoxes(xlumen.window[0])) sawOutput |= boxText(b) == "removed bob\nremoved carol\n";
        EXPECT_TRUE(sawOutput) << "the outputs appear as one text over the window";
        // A field dialog of a selection action: the user's value is appended
        // to the template for every line, taken literally.
        putUdbAutoRefresh(False, 0);
        // Confirmation is set for window 0 this time, which accounts for the "-verbose" at the end
        // of the expected command.
        putUdbConfirmation(True, 0);
        // The positions are given backwards on purpose of the check below: the commands run in
        // list order, alice first and carol second.
        selectLines(0, {3, 1});
        static const char *labels[] = {"New Authority:"};
        static const int maxLengths[] = {64}, columns[] = {21}, single[] = {1}, quote[] = {1};
        // The literal and the value go behind the filled template. The value " %s'%n " is trimmed
        // to %s'%n and must not be taken for another place to fill, nor its quote for shell
        // syntax.
        static const char *literals[] = {" -new "};
        static const char *initial[] = {nullptr}, *buttonLabels[] = {nullptr};
        static const XtCallbackProc callbacks[] = {nullptr};
        static const unsigned char required[] = {1};
        Widget f = create_dialog_type1(REMOVE_TEMPLATE, "TAVO - Change Access", nullptr, labels, maxLengths,
                                       columns, initial, single, quote, literals, nullptr, callbacks, buttonLabels,
                                       1, required, xlumen.window[0], 0, 0, single_actionCB, cancelCB, 0, 0, 1);
        DialogRec *fr = dialogRecord(f);
        XmTextFieldSetString(fr->texts[0], const_cast<char *>(" %s'%n "));
        before = box.calls().size();
        pressDialog(f, XmNokCallback);
        calls = box.calls();
        // Two lines make two commands, and no Report follows because auto-refresh was switched off
        // above.
        ASSERT_EQ(calls.size(), before + 2);
        EXPECT_EQ(calls[before].argv, (Argv{"AccessRec", "-delete", "-component", "root", "-login", "alice",
                                            "-authority", "general", "-new", "%s'%n", "-verbose"}));
        EXPECT_EQ(calls[before + 1].argv[5], "carol");
        EXPECT_FALSE(shown(f));
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "0 out of 3 selected") << "the list is left, nothing selected";
        // Neither a parent nor a selected line is given here, and the result is a null widget
        // instead of a dialog; callers have to check for it.
        EXPECT_EQ(create_prompt_action(REMOVE_TEMPLATE, "tavo.question", "?", "t", nullptr, 1, nullptr, 0,
                                       single_actionCB, 1),
                  nullptr);
    });
}

// Checks that a large selection is worked through completely and in order. The commands write to a
// file instead of being recorded, so the file's line count is the number of runs.
TEST(GuiDialogs, AThousandSelectedLinesRunAThousandCommands) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    std::string raw;
    // The keys count from c0 while list positions count from 1, so position 1000 holds c999, the
    // value expected in the last line.
    for (int i = 0; i < 1000; i++) raw += "c" + std::to_string(i) + "|u|U|A|general|granted\n";
    box.can("Report", raw);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(0, "1=1");
        pump();
        std::vector<int> all;
        for (int i = 1; i <= 1000; i++) all.push_back(i);
        selectLines(0, all);
        ASSERT_EQ(anySelection(0), 1000);
        // The doubled %% becomes a single % when the template is filled, so the first line runs
        // printf '%s\n' c0 >> keys. The append keeps one line per run, and the relative name puts
        // the file in the working directory.
        Widget d = create_prompt_action("printf '%%s\\n' %s >> keys", "tavo.question", "Go?", "t", nullptr, 1,
                                        xlumen.window[0], 0, single_actionCB, 1);
        pressDialog(d, XmNokCallback);
        std::ifstream keys(box.work + "/keys");
        int n = 0;
        std::string line, last;
        while (std::getline(keys, line)) n++, last = line;
        EXPECT_EQ(n, 1000);
        EXPECT_EQ(last, "c999");
        EXPECT_EQ(anySelection(0), 0);
    });
}

// The value callback of the tests' composite dialog.
std::vector<std::string> valuesSeen;
// Stores the text as it is handed over, without trimming. The vector is shared by all fields and
// presses, so it has to be cleared before a second press is checked.
void seeValue(const char *text) { valuesSeen.push_back(text); }

// The radio box of the Return dialog: the first toggle switches the
// release row on, the second off.
void switchRows(Widget, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    // The whole row is switched, and Xt passes the insensitive state on to the text field inside
    // it. The state is read from the first toggle whichever button called, so one callback serves
    // both.
    XtSetSensitive(XtParent(r->texts[1]), XmToggleButtonGetState(r->toggles[0]));
}

// Assembles a dialog from single groups instead of the ready-made field dialog, sharing one record
// that the OK callback reads. Three presses follow: one refused, one Apply with all rows enabled,
// and one OK with the release row switched off.
TEST(GuiDialogs, ACompositeDialogReadsOnlyItsEnabledFields) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // XtCalloc zeroes the record, so rows, callbacks and counts that are not set below stay
        // null or zero.
        auto *r = (DialogRec *)XtCalloc(1, sizeof(DialogRec));
        // The stem ends in a blank, and the literals below bring their own blanks, so the words of
        // the command never run together.
        strcpy(r->stem, "Defect -return ");
        Widget d = init_dialog(xlumen.appShell, 5, "TAVO - Return Defect", r, 1, dialog_type3_OK, cancelCB, 0, 1);
        Widget main = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, d, XmNspacing, 5, nullptr);
        TextGroup texts;
        init_text_input(&texts);
        texts.title = "Defect";
        texts.frame = 1;
        texts.count = 2;
        texts.labels[0] = "Defect Name:", texts.labels[1] = "Release:";
        texts.required[0] = 1;
        // The last argument is the index in the record at which the group's rows begin. Two rows
        // from 0 fill slots 0 and 1, so the remarks row further down has to start at 2.
        create_label_text(main, &texts, r, 0);
        ToggleGroup toggles;
        init_toggle_input(&toggles);
        toggles.title = "Return to";
        toggles.frame = 1;
        toggles.count = 2;
        toggles.labels[0] = "Release owner", toggles.labels[1] = "Originator";
        // The first toggle starts set, in step with the release row, which starts enabled. The
        // second has no flag, so choosing it adds nothing to the command.
        toggles.setStates[0] = 1;
        toggles.flags[0] = " -full ";
        toggles.valueChanged = switchRows;
        create_label_toggle(main, &toggles, r, 0);
        // The group only describes what to build, so the variable can be used again; the flags of
        // the first group still work after this reset. Without it the title and the callback would
        // carry over to the check box.
        init_toggle_input(&toggles);
        toggles.radio = 0;
        toggles.labels[0] = "Keep keys";
        toggles.flags[0] = " -nokeys ";
        // Reverses the meaning of the flag: " -nokeys " is added while the box is not set and left
        // out once it is set.
        toggles.selectStates[0] = 0;
        create_label_toggle(main, &toggles, r, 2);
        init_text_input(&texts);
        texts.count = 1;
        texts.labels[0] = "Remarks:";
        texts.maxLengths[0] = 16000;
        texts.buttonLabels[0] = "Edit...";
        texts.callbacks[0] = create_remarks;
        create_label_text(main, &texts, r, 2);
        ListGroup list;
        init_list_input(&list);
        list.title = "Tasks";
        XmString items[2] = {XmStringCreateLocalized(const_cast<char *>("first")),
                             XmStringCreateLocalized(const_cast<char *>("second"))};
        list.items = items, list.itemCount = 2;
        create_list_widget(main, &list, r, 0);
        // The strings can be freed at once, since a Motif list keeps its own copies of its items.
        XmStringFree(items[0]), XmStringFree(items[1]);
        ArrowGroup arrows = {};
        arrows.orientation = XmHORIZONTAL;
        arrows.count = 2;
        arrows.directions[0] = XmARROW_UP, arrows.directions[1] = XmARROW_DOWN;
        create_arrow_buttons(main, &arrows, r, 0);
        const char *literals[] = {" -defect ", " -release ", " -remarks - "};
        // A dialog put together by hand has to supply the literals and flags itself, at the same
        // indexes as its text rows. With quote set, each value becomes one argument.
        for (int i = 0; i < 3; i++) r->flagLiteral[i] = literals[i], r->quote[i] = 1;
        r->singleValue[0] = r->singleValue[1] = 1;
        r->valueCallbacks[0] = r->valueCallbacks[1] = r->valueCallbacks[2] = seeValue;
        // Gives the number of rows to read and has to agree with the slots filled above. The
        // toggle count is not set here, yet three toggles are expected below.
        r->fieldCount = 3;
        // Managed last, when all children exist, so the dialog is laid out with its complete
        // contents.
        XtManageChild(d);
        pump();
        // Every field of a group starts at one x position; the list shows five lines.
        Position x0 = 0, x1 = 0;
        XtVaGetValues(r->texts[0], XmNx, &x0, nullptr);
        XtVaGetValues(r->texts[1], XmNx, &x1, nullptr);
        EXPECT_EQ(x0, x1);
        int visible = 0;
        // 9 is not a selection policy, so the check cannot pass by accident if nothing is read.
        // The type must be one byte wide, because XtVaGetValues writes exactly the size of the
        // resource.
        unsigned char policy = 9;
        XtVaGetValues(r->choiceList, XmNvisibleItemCount, &visible, XmNselectionPolicy, &policy, nullptr);
        EXPECT_EQ(visible, 5);
        EXPECT_EQ(policy, XmSINGLE_SELECT);
        EXPECT_NE(r->arrows[1], nullptr);
        EXPECT_EQ(r->toggleCount, 3);
        XmTextFieldSetString(r->texts[0], const_cast<char *>(" d1 d2"));
        XmTextFieldSetString(r->texts[1], const_cast<char *>("r1"));
        XmTextFieldSetString(r->texts[2], const_cast<char *>("because"));
        screenshot(XtParent(d), "dialog-composite");
        record(box, "Defect");
        // Two words in a single-value field: nothing runs.
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_EQ(errorTexts(xlumen.appShell).size(), 1u);
        EXPECT_TRUE(valuesSeen.empty()) << "the refused field's callback does not run";
        // The first toggle adds " -full "; the unset "Keep keys" adds " -nokeys ".
        XmTextFieldSetString(r->texts[0], const_cast<char *>(" d1 "));
        pressOk(d, true);
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_EQ(calls.size(), before + 1);
        // The fields come first in row order, then the flags of the toggles in theirs; the remarks
        // give only "-" here and their text on standard input.
        EXPECT_EQ(calls.back().argv,
                  (Argv{"Defect", "-return", "-defect", "d1", "-release", "r1", "-remarks", "-", "-full", "-nokeys"}));
        EXPECT_EQ(calls.back().input, "because");
        // The callbacks receive the text as typed, so " d1 " keeps its blanks although the command
        // carries "d1".
        EXPECT_EQ(valuesSeen, (std::vector<std::string>{" d1 ", "r1", "because"}));
        EXPECT_TRUE(shown(d)) << "Apply keeps it open";
        // The second toggle switches the release row off: it adds nothing,
        // and its callback does not run; the blank remarks' callback does.
        XmToggleButtonSetState(r->toggles[1], True, True);
        // This box is set without notification, as it has no callback to run. The radio button
        // above needs notification so that switchRows disables the release row.
        XmToggleButtonSetState(r->toggles[2], True, False);
        EXPECT_FALSE(XmToggleButtonGetState(r->toggles[0])) << "a radio box";
        XmTextFieldSetString(r->texts[2], const_cast<char *>(""));
        valuesSeen.clear();
        pressDialog(d, XmNokCallback);
        calls = box.calls();
        ASSERT_EQ(calls.size(), before + 2);
        // The release field still holds "r1" but its row is off. "-full" goes with the first
        // toggle, "-nokeys" with the box now set, and the blank remarks drop their "-" as well.
        EXPECT_EQ(calls.back().argv, (Argv{"Defect", "-return", "-defect", "d1"}));
        EXPECT_EQ(valuesSeen, (std::vector<std::string>{" d1 ", ""}));
        EXPECT_FALSE(shown(d));
    });
}

// Follows several editors opened from one field dialog. Each starts with a copy of the field's
// text, and only OK writes it back. Between opening and closing, files are inserted: good ones,
// unreadable ones, special files, and ones at the exact limit.
TEST(GuiDialogs, TheRemarksEditorEditsACopyOfTheField) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    // One file on each side of the limit: 15,999 characters must go in, 16,000 must not.
    std::string file15999(15999, 'a'), file16000(16000, 'b');
    std::ofstream(box.work + "/f15999") << file15999;
    std::ofstream(box.work + "/f16000") << file16000;
    std::ofstream(box.work + "/mid") << "MID";
    // The byte e9 followed by a blank is not valid UTF-8, so under the locale set below this file
    // cannot be read as text.
    std::ofstream(box.work + "/bad") << "caf\xe9 au lait";
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Has to be in force before "bad" is inserted, as its refusal depends on a UTF-8 locale.
        // setlocale returns null if the system lacks it, which fails here instead of in a puzzling
        // way later.
        ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
        Widget d = levelDialog();
        DialogRec *fr = dialogRecord(d);
        XmTextFieldSetString(fr->texts[3], const_cast<char *>("old text"));
        // Presses Edit beside the remarks field and returns the dialog of the new editor. It
        // compares the number of editor texts before and after, and takes the last one found as
        // the newest.
        auto open = [&]() {
            size_t n = findWidgets(d, "remarksWindow").size();
            press(fr->buttons[3]);
            std::vector<Widget> editors = findWidgets(d, "remarksWindow");
            EXPECT_EQ(editors.size(), n + 1) << "every press builds a new editor";
            Widget text = editors.back();
            Widget e = XtParent(XtParent(XtParent(text)));  // scrolled window, form, dialog
            return dialogRecord(e)->dialog;
        };
        // XmTextGetString returns memory that the caller must release, so the text is copied into
        // a string before XtFree.
        auto editorText = [](Widget e) {
            char *t = XmTextGetString(dialogRecord(e)->texts[0]);
            std::string s = t;
            XtFree(t);
            return s;
        };
        // In an editor, text 0 is the large text and text 1 the file name; button 1 does the
        // insertion. Relative names are found in the working directory, where the files were
        // written.
        auto insert = [](Widget e, const char *name) {
            XmTextFieldSetString(dialogRecord(e)->texts[1], const_cast<char *>(name));
            press(dialogRecord(e)->buttons[1]);
        };
        Widget e = open();
        EXPECT_EQ(editorText(e), "old text");
        pump();
        screenshot(XtParent(e), "dialog-remarks");
        // Inserting in the middle keeps the text on both sides.
        XmTextSetInsertionPosition(dialogRecord(e)->texts[0], 4);
        // The blanks around the name are trimmed. Position 4 lies just behind "old ", so the
        // result is "old " + "MID" + "text".
        insert(e, "  mid  ");
        EXPECT_EQ(editorText(e), "old MIDtext");
        clearBoxes(d);
        insert(e, "no-such-file");
        insert(e, "two words");
        insert(e, "bad");
        std::vector<std::string> errors = errorTexts(d);
        // The boxes are expected in the order of the three attempts: a missing file, a name of two
        // words, and a file that is not valid text.
        ASSERT_EQ(errors.size(), 3u) << (errors.size() > 1 ? errors[1] : "");
        EXPECT_EQ(errors[0].rfind("2059-016 Cannot open \"no-such-file\"", 0), 0u) << errors[0];
        EXPECT_EQ(errors[1].rfind("2059-006", 0), 0u);
        EXPECT_EQ(errors[2].rfind("2059-056", 0), 0u);
        EXPECT_EQ(editorText(e), "old MIDtext");
        // A fifo that nobody writes and a directory are no files to insert:
        // refused at once, the client never waits on the fifo.
        std::string fifo = box.work + "/remarks.fifo", dir = box.work + "/remarks.dir";
        // Opening a fifo for reading normally blocks until some process opens it for writing, and
        // here none ever does.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        for (const std::string &name : {fifo, dir}) {
            SCOPED_TRACE(name);
            clearBoxes(d);
            alarm(20);  // a client that waits on the fifo ends here
            insert(e, name.c_str());
            // Withdraws the alarm after the insertion returned; left pending, it would end the
            // process in the middle of a later step.
            alarm(0);
            errors = errorTexts(d);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("2059-016 Cannot open \"" + name + "\"", 0), 0u) << errors[0];
            EXPECT_EQ(editorText(e), "old MIDtext");
        }
        // Cancel with text asks; Yes closes and the field keeps its text.
        clearBoxes(d);
        pressDialog(e, XmNcancelCallback);
        // The question hangs under the editor and not under the field dialog, so it is looked for
        // there.
        std::vector<Widget> questions = messageBoxes(e);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(boxText(questions[0]), "Do you want to exit from the Remarks Editor \nwithout saving your changes?");
        pressDialog(questions[0], XmNokCallback);
        EXPECT_FALSE(shown(e));
        EXPECT_EQ(XmTextFieldGetString(fr->texts[3]), std::string("old text"));
        // The limit: 15,999 characters go in whole into an empty editor, one
        // more is refused naming 15,999; with 100 in the editor, 15,899 fit.
        e = open();
        XmTextSetString(dialogRecord(e)->texts[0], const_cast<char *>(""));
        clearBoxes(e);
        // The file is one character too long and is refused as a whole, not cut to fit; the editor
        // stays empty.
        insert(e, "f16000");
        errors = errorTexts(e);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("limit of 15999 characters"), std::string::npos) << errors[0];
        EXPECT_EQ(editorText(e), "");
        insert(e, "f15999");
        EXPECT_EQ(editorText(e), file15999);
        std::string hundred(100, 'h');
        std::ofstream(box.work + "/f15899") << std::string(15899, 'c');
        std::ofstream(box.work + "/f15900") << std::string(15900, 'c');
        XmTextSetString(dialogRecord(e)->texts[0], hundred.data());
        clearBoxes(e);
        insert(e, "f15900");
        // 100 characters present and 15,900 in the file make 16,000, one over the limit, so the
        // text stays as it was.
        EXPECT_EQ(errorTexts(e).size(), 1u);
        EXPECT_EQ(editorText(e), hundred);
        XmTextSetInsertionPosition(dialogRecord(e)->texts[0], 100);
        // 100 + 15,899 is exactly 15,999, so this file still fits; the insertion position was
        // moved behind the existing text first.
        insert(e, "f15899");
        EXPECT_EQ(editorText(e).size(), 15999u);
        // OK copies the text into the field; an empty editor empties it,
        // and Cancel of an empty editor asks nothing.
        pressDialog(e, XmNokCallback);
        EXPECT_FALSE(shown(e));
        // The full 15,999 characters come back, which the remarks field of levelDialog can hold
        // with its maximum of 16,000.
        EXPECT_EQ(strlen(XmTextFieldGetString(fr->texts[3])), 15999u);
        e = open();
        XmTextSetString(dialogRecord(e)->texts[0], const_cast<char *>(""));
        pressDialog(e, XmNokCallback);
        EXPECT_EQ(XmTextFieldGetString(fr->texts[3]), std::string(""));
        // The field was emptied just before, so this editor opens empty and there is nothing for
        // Cancel to ask about.
        e = open();
        clearBoxes(e);
        pressDialog(e, XmNcancelCallback);
        EXPECT_TRUE(messageBoxes(e).empty());
        EXPECT_FALSE(shown(e));
        // Destroying the field dialog destroys its editors with it.
        XtDestroyWidget(XtParent(d));
        pump(50);
    });
}

// Of the five lines only Phase and Risk become rows of the create dialog. Prefix and Severity are
// built-in fields, and Notes is switched off by its first "no". The second yes or no tells whether
// a value is required, and the last column names the type that offers Choices.
const char *const DEFECT_INFO =
    "Prefix:|Prefix|prefix|prefix|yes|no|defectPrefix\n"
    "Severity:|Severity|severity|severity|yes|yes|severity\n"
    "Phase:|Phase|phase|phase|yes|yes|phase\n"
    "Risk:|Risk|risk|risk|yes|no|\n"
    "Notes:|Notes|notes|notes|no|no|\n";

// The create dialog of defects as the Components window's action builds
// it: component and abstract, then the configurable rows of kind 1.
Widget defectCreate(Widget parent, char **presets, int window, XtCallbackProc cancel, unsigned char apply, int help) {
    // Two built-in rows come first, so the configurable rows begin at index 2 of the record. The
    // function has the shape common_create_box expects of a builder, and the presets become the
    // initial texts.
    static const char *labels[] = {"Component:", "Abstract:"};
    static const int maxLengths[] = {33, 64}, columns[] = {17, 41}, single[] = {1, 0}, quote[] = {0, 1};
    static const char *literals[] = {" -component ", " -abstract "};
    static const char *buttonLabels[] = {nullptr, nullptr};
    static const XtCallbackProc callbacks[] = {nullptr, nullptr};
    static const unsigned char required[] = {1, 1};
    return create_dialog_type1("Defect -open ", "TAVO - Open Defect", nullptr, labels, maxLengths, columns, presets,
                               single, quote, literals, nullptr, callbacks, buttonLabels, 2, required, parent, window,
                               1, dialog_type1_OK, cancel, 0, apply, help);
}

// A dialog is built once, kept in cached and used again on later calls. After it has run a command
// and been closed, the family's fields are changed, and the same widget must come back with rows
// that match the new fields and no trace of the old ones.
TEST(GuiDialogs, AKeptCreateDialogFollowsTheConfigurableFields) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    // The answers are prepared before the client starts, because the count of configurable fields
    // is already checked right after startClient.
    box.can("Defect", DEFECT_INFO);
    box.can("Report", ACCESS_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        ASSERT_EQ(defectConfigFields.createCount, 2);
        Widget cached = nullptr;
        // Writable arrays, since the presets are passed as char pointers without const. The second
        // one fills Abstract, which is overwritten before the press.
        char k0[] = "kernel", k1[] = "x";
        char *keys[2] = {k0, k1};
        // cached starts out null, so this call has to build the dialog; later calls find it there.
        Widget d = common_create_box(xlumen.appShell, keys, 4, 0, 0, &cached, defectCreate, 1);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        // Two built-in rows plus Phase at index 2 and Risk at index 3.
        ASSERT_EQ(r->fieldCount, 4);
        EXPECT_EQ(r->configRowCount, 2);
        EXPECT_STREQ(r->flagLiteral[2], " -phase ");
        // For a required row the slot holds the text widget itself, otherwise null. Phase has
        // "yes|yes" and Risk "yes|no".
        EXPECT_EQ(r->requiredTexts[2], r->texts[2]) << "Phase is required on create";
        EXPECT_EQ(r->requiredTexts[3], nullptr);
        EXPECT_NE(r->buttons[2], nullptr) << "a typed field has Choices";
        // The '\'' sequences close the quoted string, add one quote and open it again, so the
        // shell passes the where argument as type = 'phase'.
        EXPECT_EQ(r->choicesCommand[2],
                  std::string("Report -vi config  -raw -where 'type = '\\''phase'\\'''  | sort +0 -1 "));
        EXPECT_EQ(r->buttons[3], nullptr);
        EXPECT_EQ(XmTextFieldGetString(r->texts[0]), std::string("kernel"));
        Position x0 = 0, x2 = 0;
        XtVaGetValues(r->texts[0], XmNx, &x0, nullptr);
        XtVaGetValues(r->texts[2], XmNx, &x2, nullptr);
        EXPECT_EQ(x0, x2) << "all text fields start at one x position";
        pump();
        screenshot(XtParent(d), "dialog-create-config");
        XmTextFieldSetString(r->texts[1], const_cast<char *>("it fails"));
        XmTextFieldSetString(r->texts[2], const_cast<char *>("design"));
        XmTextFieldSetString(r->texts[3], const_cast<char *>("high"));
        record(box, "Defect");
        // Clears the canned field list; without this the open command would answer with those
        // lines as if they were its output.
        box.can("Defect", "");
        size_t before = box.calls().size();
        pressDialog(d, XmNokCallback);
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().argv, (Argv{"Defect", "-open", "-component", "kernel", "-abstract", "it fails",
                                           "-phase", "design", "-risk", "high"}));
        // Closed but not destroyed: the same widget is expected again further down.
        EXPECT_FALSE(shown(d));
        // Several lines selected: refused with message 1057.
        open_list_window(0, "1=1");
        pump();
        selectLines(0, {1, 2});
        clearBoxes(xlumen.appShell);
        // The third argument is 0, the window with two lines selected, and the call is refused
        // although a dialog is already kept. The later call passes 4 and succeeds while those
        // lines are still selected.
        EXPECT_EQ(common_create_box(xlumen.appShell, keys, 0, 0, 0, &cached, defectCreate, 1), nullptr);
        EXPECT_EQ(errorTexts(xlumen.appShell),
                  std::vector<std::string>{"2059-064 This action requires that only one item be selected."});
        // The family's fields change: the kept dialog shows the new rows.
        box.can("Defect", "Prefix:|Prefix|prefix|prefix|yes|no|defectPrefix\nSeverity:|Severity|severity|severity|"
                          "yes|yes|severity\nImpact:|Impact|impact|impact|yes|no|\n");
        box.can("Feature", "");
        box.can("User", "");
        box.can("File", "");
        get_config_info(xlumen.appShell);
        // Raised by hand after the fields were read again and before the dialog is requested, so
        // that the rows of the kept dialog count as out of date.
        xlumen.configGeneration++;
        EXPECT_EQ(common_create_box(xlumen.appShell, keys, 4, 0, 0, &cached, defectCreate, 1), d);
        EXPECT_TRUE(shown(d));
        // Component, Abstract and the new Impact row; the record is the same one as before, so r
        // can still be used.
        EXPECT_EQ(r->fieldCount, 3);
        EXPECT_STREQ(r->flagLiteral[2], " -impact ");
        EXPECT_EQ(r->requiredTexts[2], nullptr) << "the new field is not required";
        // The slot of the former fourth row must be null again, or later code would reach a text
        // widget that no longer belongs to the dialog.
        EXPECT_EQ(r->texts[3], nullptr);
        pump();
        screenshot(XtParent(d), "dialog-create-config-new");
    });
}

// Two separate dialogs: a modify dialog with more fields than a record holds, for the limit and
// the scrolling, and a small create dialog whose built-in fields take their required mark from the
// family's settings.
TEST(GuiDialogs, ManyConfigurableRowsScrollAndBuiltInMarksFollowTheFlags) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    std::string many;
    for (int i = 0; i < 30; i++)
        many += "Field " + std::to_string(i) + ":|T" + std::to_string(i) + "|a" + std::to_string(i) + "|c" +
                std::to_string(i) + "|yes|yes|\n";
    box.can("User", many);
    box.can("Defect", "Prefix:|Prefix|prefix|prefix|yes|yes|defectPrefix\nSeverity:|Severity|severity|severity|"
                      "yes|no|severity\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Thirty lines were supplied but only 23 are kept, so the surplus is dropped when the
        // fields are read.
        ASSERT_EQ(userConfigFields.count, 23);
        // Modify a user: 17 built-in fields and 23 configurable ones make
        // 40; the dialog holds 39, none of them required on modify.
        const char *labels[17];
        int maxLengths[17], columns[17], single[17], quote[17];
        const char *literals[17], *initial[17] = {}, *buttonLabels[17] = {};
        XtCallbackProc callbacks[17] = {};
        unsigned char required[17] = {};
        // Owns the characters that labels points to, so it has to live until the dialog is built.
        // Its fixed size means that no pointer moves while the loop fills it.
        std::string names[17];
        for (int i = 0; i < 17; i++) {
            names[i] = "Built-in " + std::to_string(i) + ":";
            labels[i] = names[i].c_str(), maxLengths[i] = 17, columns[i] = 17, single[i] = 1, quote[i] = 0;
            literals[i] = " -b ";
        }
        // The 7 selects the fields for modifying a user. They go behind the 17 built-in rows until
        // the record is full: 17 + 22 = 39, so one of the 23 is left out.
        Widget d = create_dialog_type1("User -modify ", "TAVO - Modify User", nullptr, labels, maxLengths, columns,
                                       initial, single, quote, literals, nullptr, callbacks, buttonLabels, 17,
                                       required, xlumen.appShell, 18, 7, dialog_type1_OK, cancelCB, 0, 1, 1);
        DialogRec *r = dialogRecord(d);
        pump();
        EXPECT_EQ(r->fieldCount, 39);
        EXPECT_EQ(r->configRowCount, 22);
        // Index 20 lies behind the 17 built-in rows and is thus a configurable one. Its line says
        // "yes|yes", yet on modify it is not required.
        EXPECT_EQ(r->requiredTexts[20], nullptr);
        Dimension height = 0;
        XtVaGetValues(r->scrolledArea, XmNheight, &height, nullptr);
        EXPECT_EQ(height, 460) << "a field area higher than 500 pixels scrolls in 460";
        Pixel shadow = 0;
        XtVaGetValues(r->scrolledArea, XmNtopShadowColor, &shadow, nullptr);
        EXPECT_EQ(shadow, r->topShadow) << "a scrolling area keeps its frame";
        screenshot(XtParent(d), "dialog-config-scrolled");
        // The record goes out of use with its dialog, so r is not touched again until it is set
        // for the next one.
        XtDestroyWidget(XtParent(d));
        // A defect create dialog marks its built-in Prefix and Severity
        // fields from the family's flags: Prefix required, Severity not.
        static const char *dl[] = {"Prefix:", "Severity:"};
        static const int dm[] = {17, 17}, dc[] = {17, 17}, ds[] = {1, 1}, dq[] = {0, 0};
        static const char *dlit[] = {" -prefix ", " -severity "}, *di[] = {nullptr, nullptr};
        static const XtCallbackProc dcb[] = {nullptr, nullptr};
        static const unsigned char dr[] = {0, 0};
        // The kind is 0, so no configurable rows are added while the dialog is built. The array di
        // holds only nulls and serves for both the initial texts and the button labels.
        d = create_dialog_type1("Defect -open ", "TAVO - Open Defect", nullptr, dl, dm, dc, di, ds, dq, dlit, nullptr,
                                dcb, di, 2, dr, xlumen.appShell, 4, 0, dialog_type1_OK, cancelCB, 0, 1, 1);
        r = dialogRecord(d);
        // Has to be set before create_config_fields, which marks these fields. It points to the
        // start of the texts, so entry 0 is Prefix and entry 1 is Severity.
        r->builtinFlagFields = r->texts;
        create_config_fields(r, 1);
        // 9 is neither of the expected widths, so a resource that was not read cannot look like a
        // correct mark.
        Dimension prefixBorder = 9, severityBorder = 9;
        XtVaGetValues(r->texts[0], XmNborderWidth, &prefixBorder, nullptr);
        XtVaGetValues(r->texts[1], XmNborderWidth, &severityBorder, nullptr);
        EXPECT_EQ(prefixBorder, 1);
        EXPECT_EQ(severityBorder, 0);
        EXPECT_EQ(r->requiredTexts[0], nullptr) << "only the mark changes";
    });
}

}  // namespace

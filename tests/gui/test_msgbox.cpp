// test_msgbox.cpp - message boxes, text windows and the help lookup, built
// over the running client's Tasks window and pressed through their
// callbacks; each kind is also written as a screenshot.
#include "guikit.h"  // gtest before the X headers

#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <glob.h>

#include <fstream>

#include "stal.h"

namespace {

// The managed text windows ("prompt") under the Tasks window.
std::vector<Widget> textWindows() {
    // The order findWidgets gives is kept, and tests lean on it: they take back() or index 1 as
    // the window opened last. Hidden windows are dropped, so a closed one doesn't count.
    std::vector<Widget> out;
    for (Widget w : findWidgets(xlumen.appShell, "prompt"))
        if (XtIsManaged(w)) out.push_back(w);
    return out;
}

// The text of the named text widget of a text window.
std::string windowText(Widget window, const char *textName) {
    // Only the first match is read, so textName has to be unique inside the window.
    std::vector<Widget> t = findWidgets(window, textName);
    // A placeholder keeps t[0] from being read on an empty vector, and a failed comparison then
    // says what was missing.
    if (t.empty()) return "(no text widget)";
    // XmTextGetString returns an allocated copy that the caller owns, so it is copied into out
    // before XtFree releases it.
    char *s = XmTextGetString(t[0]);
    std::string out = s;
    XtFree(s);
    return out;
}

// Which of a selection box's buttons are managed, as "OK Print Cancel Help".
std::string buttons(Widget w) {
    std::string out;
    // The table order fixes the order of the words, whatever the layout on screen. With OK, Cancel
    // and Help managed the result is "OK Cancel Help".
    const std::pair<unsigned char, const char *> kinds[] = {{XmDIALOG_OK_BUTTON, "OK"},
                                                            {XmDIALOG_APPLY_BUTTON, "Print"},
                                                            {XmDIALOG_CANCEL_BUTTON, "Cancel"},
                                                            {XmDIALOG_HELP_BUTTON, "Help"}};
    for (auto [kind, name] : kinds)
        if (XtIsManaged(XmSelectionBoxGetChild(w, kind))) out += std::string(out.empty() ? "" : " ") + name;
    return out;
}

// A text of n lines.
std::string lines(int n) {
    std::string t;
    for (int i = 0; i < n; i++) t += "line " + std::to_string(i) + "\n";
    return t;
}

// Records what the Yes callback was given. Nothing here resets it, so count adds up over the
// presses made in one process.
struct YesCall {
    int count = 0;
    Widget widget = nullptr;
    XtPointer data = nullptr;
} yes;

// Deliberately leaves the box open, which lets the question test see that pressing Yes doesn't
// close it by itself.
void yesCB(Widget w, XtPointer data, XtPointer) { yes.count++, yes.widget = w, yes.data = data; }

TEST(GuiBoxes, BoxesShowTheirLinesAndCloseWithEitherButton) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget top = xlumen.appShell;
        // One call has an empty text with a good parent, the other a good text with no parent;
        // neither may create a box.
        stdError("", top);
        stdError("text", nullptr);
        EXPECT_TRUE(messageBoxes(top).empty()) << "an empty text or no parent shows nothing";
        stdError("first line\nsecond line\nthird line", top);
        std::vector<Widget> boxes = messageBoxes(top);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxText(boxes[0]), "first line\nsecond line\nthird line");
        EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(boxes[0], XmDIALOG_HELP_BUTTON)));
        unsigned char style;
        XtVaGetValues(boxes[0], XmNdialogStyle, &style, nullptr);
        EXPECT_EQ(style, XmDIALOG_MODELESS);
        screenshot(XtParent(boxes[0]), "error-box-three-lines");
        // Cancel is pressed on this box and OK on an information box further down, so both ways of
        // closing are covered.
        pressDialog(boxes[0], XmNcancelCallback);
        EXPECT_FALSE(shown(boxes[0]));
        stdInfo("one", top);
        stdInfo("two", top);
        // The search goes by type and visibility, so the error box closed above can't be counted
        // even if its widget still exists.
        std::vector<Widget> infos;
        for (Widget b : messageBoxes(top))
            if (boxType(b) == XmDIALOG_INFORMATION && shown(b)) infos.push_back(b);
        ASSERT_EQ(infos.size(), 2u) << "two calls, two boxes";
        screenshot(XtParent(infos[1]), "information-box");
        // Closing the first box must leave the second up, which shows that the two calls don't
        // share one widget.
        pressDialog(infos[0], XmNokCallback);
        EXPECT_FALSE(shown(infos[0]));
        EXPECT_TRUE(shown(infos[1]));
    });
}

TEST(GuiBoxes, QuestionCallsYesOnlyOnYesAndStaysOpenUntilTheCallbackClosesIt) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget top = xlumen.appShell;
        question("Really?", top, yesCB);
        // The newest box is expected at the end of the list; the same holds for each later back().
        Widget q = messageBoxes(top).back();
        EXPECT_EQ(boxType(q), XmDIALOG_QUESTION);
        unsigned char style;
        XtVaGetValues(q, XmNdialogStyle, &style, nullptr);
        EXPECT_EQ(style, XmDIALOG_FULL_APPLICATION_MODAL);
        screenshot(XtParent(q), "question-box");
        // Cancel is the No answer: the box closes and the callback is not run.
        pressDialog(q, XmNcancelCallback);
        EXPECT_EQ(yes.count, 0);
        EXPECT_FALSE(shown(q));
        question("Really?", top, yesCB);
        q = messageBoxes(top).back();
        pressDialog(q, XmNokCallback);
        EXPECT_EQ(yes.count, 1);
        // The callback gets the question box as its widget and the parent passed to question() as
        // its client data.
        EXPECT_EQ(yes.widget, q);
        EXPECT_EQ(yes.data, (XtPointer)top);
        EXPECT_TRUE(XtIsManaged(q)) << "Yes leaves the closing to the callback";
        // File > Exit... asks message 1069.
        lumen_exit(nullptr, top, nullptr);
        EXPECT_EQ(boxText(messageBoxes(top).back()), "Do you want to exit the TAVO GUI program?");
    });
}

TEST(GuiBoxes, ShortTextsGoToBoxesAndLongOnesToWindows) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget top = xlumen.appShell;
        // The text is passed as an Xt heap copy that the test never frees. 25 lines is the longest
        // text that still gets a box.
        display_error(XtNewString(lines(25).c_str()), top);
        EXPECT_EQ(messageBoxes(top).size(), 1u);
        EXPECT_TRUE(textWindows().empty());
        // One line more tips it over: 26 lines open a text window.
        display_error(XtNewString(lines(26).c_str()), top);
        ASSERT_EQ(textWindows().size(), 1u);
        Widget w = textWindows()[0];
        EXPECT_EQ(windowText(w, "errorWindow"), lines(26));
        EXPECT_EQ(buttons(w), "OK Print Cancel");
        screenshot(XtParent(w), "error-text-window");
        // With mode 0 the length decides, at the same limit as for errors: 25 lines give a box, 26
        // go to the Information window.
        display_info(XtNewString(lines(25).c_str()), top, 0);
        EXPECT_EQ(boxType(messageBoxes(top).back()), XmDIALOG_INFORMATION);
        EXPECT_EQ(infoWindowCount(), 0);
        display_info(XtNewString(lines(26).c_str()), top, 0);
        // The Information window is read only after the toolkit has run for a while.
        pump(100);
        EXPECT_EQ(infoText(), lines(26)) << "long output goes to the Information window";
        display_info(XtNewString("short\n"), top, 1);
        pump(300);
        // Still one window: the second output reuses it instead of opening another.
        EXPECT_EQ(infoWindowCount(), 1);
        EXPECT_EQ(infoText(), "short\n") << "mode 1 goes there too, and the newest output is shown";
        // Two outputs in a row, before the toolkit runs again: the window
        // ends with the second.
        display_info(XtNewString("one\n"), top, 1);
        // There is no pump between the two calls, so both outputs are pending together and the
        // later one has to win.
        display_info(XtNewString("two\n"), top, 1);
        pump(300);
        EXPECT_EQ(infoText(), "two\n");
    });
}

TEST(GuiBoxes, PrintSendsTheTextToThePrintCommandAndRemovesItsFile) {
    NEED_XVFB();
    GuiSandbox box;
    // The print command is a cat into the sandbox, so what would have gone to a printer can be
    // read back.
    box.tavorc("*userID:\tbob\n*family:\tfam1\n*printCommand:\tcat > " + box.root + "/printed\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        auto count = [] {
            glob_t g;
            // glob returns nonzero when nothing matches, which counts as 0 files.
            size_t n = glob("/var/tmp/InfoWindow*", 0, nullptr, &g) == 0 ? g.gl_pathc : 0;
            globfree(&g);
            return n;
        };
        // Files of this name may already lie in /var/tmp, so the count is compared with this one
        // and not with zero.
        size_t before = count();
        error(lines(30).c_str(), xlumen.appShell);
        Widget w = textWindows().back();
        // The Apply button is the one that buttons() reports as Print.
        pressDialog(w, XmNapplyCallback);
        // The file is read straight after the press without a pump, so the command must have
        // finished by the time the callback returns.
        std::ifstream f(box.root + "/printed");
        std::string printed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(printed, lines(30));
        EXPECT_EQ(count(), before) << "the temporary print file was left in /var/tmp";
    });
}

TEST(GuiBoxes, HelpShowsThePageAndHelpOnHelpShowsEntry37) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The help entry travels as the callback's client data; the call data is null.
        FmHelpCB(xlumen.list[WIN_TASKS], &help_entries[6], nullptr);
        ASSERT_EQ(textWindows().size(), 1u);
        Widget help = textWindows()[0];
        EXPECT_EQ(windowText(help, "helpWindow"), help_entries[6].defaultText);
        // A help window has a Help button where the error window has Print.
        EXPECT_EQ(buttons(help), "OK Cancel Help");
        screenshot(XtParent(help), "help-window-file-menu");
        pressDialog(help, XmNhelpCallback);
        // Help on help opens a second window and leaves the first one up.
        ASSERT_EQ(textWindows().size(), 2u);
        EXPECT_EQ(windowText(textWindows()[1], "helpWindow"), help_entries[37].defaultText);
    });
}

TEST(GuiBoxes, TheTextAreaOfATextWindowGrowsAndShrinksWithTheWindow) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The help window and the error text window are both text windows.
        FmHelpCB(xlumen.list[WIN_TASKS], &help_entries[1], nullptr);
        error(lines(40).c_str(), xlumen.appShell);
        pump();
        ASSERT_EQ(textWindows().size(), 2u);
        for (const char *name : {"helpWindow", "errorWindow"}) {
            SCOPED_TRACE(name);
            Widget window = nullptr;
            // Both windows are named "prompt", so the right one is found by the text widget inside
            // it.
            for (Widget w : textWindows())
                if (!findWidgets(w, name).empty()) window = w;
            ASSERT_NE(window, nullptr);
            Widget text = findWidgets(window, name)[0], shell = XtParent(window);
            // The area the text shows in: its scrolled window.
            auto area = [&] {
                // XtVaGetValues writes through these pointers, so they must have the resource's
                // own type, Dimension; the int casts let the checks below add to the sizes.
                Dimension w = 0, h = 0;
                XtVaGetValues(XtParent(text), XmNwidth, &w, XmNheight, &h, nullptr);
                return std::make_pair((int)w, (int)h);
            };
            auto [w0, h0] = area();
            Dimension sw = 0, sh = 0;
            XtVaGetValues(shell, XmNwidth, &sw, XmNheight, &sh, nullptr);
            XtVaSetValues(shell, XmNwidth, (Dimension)(sw + 200), XmNheight, (Dimension)(sh + 150), nullptr);
            // The resize reaches the children only through event handling, so the area is measured
            // after a pump.
            pump();
            auto [w1, h1] = area();
            if (std::string(name) == "helpWindow") screenshot(shell, "help-window-resized");
            // 10 pixels of slack are allowed: 200 wider at the shell must give at least 190 in the
            // text area, and 150 higher at least 140.
            EXPECT_GE(w1, w0 + 190) << "the text area takes the window's new width";
            EXPECT_GE(h1, h0 + 140) << "the text area takes the window's new height";
            XtVaSetValues(shell, XmNwidth, sw, XmNheight, sh, nullptr);
            pump();
            auto [w2, h2] = area();
            // Going back allows no slack: the first size must return exactly.
            EXPECT_EQ(w2, w0) << "and gives it back";
            EXPECT_EQ(h2, h0);
        }
    });
}

TEST(GuiBoxes, HelpOnProcessesAppendsTheTwoProcessTables) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    box.can("Report.view", "name|config\nprocA|design\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        FmHelpCB(xlumen.appShell, &help_entries[34], nullptr);
        ASSERT_EQ(textWindows().size(), 1u);
        std::string page = windowText(textWindows()[0], "helpWindow");
        // Both reports get the same canned output, so it appears twice, each time followed by an
        // empty line.
        std::string tables = "name|config\nprocA|design\n\nname|config\nprocA|design\n\n";
        EXPECT_EQ(page, help_entries[34].defaultText + tables);
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_GE(calls.size(), 2u);
        // Only the last two calls are checked, since starting the client may have recorded others
        // before them.
        EXPECT_EQ(calls[calls.size() - 2].argv,
                  (std::vector<std::string>{"Report", "-view", "cfgcomproc", "-where", "name like '%' order by name, config"}));
        EXPECT_EQ(calls.back().argv[2], "cfgrelproc");
    });
    // Now the report fails with a message and status 1; the message must show in a box and no help
    // window may open.
    box.can("Report.view", "", "0010-108 The report failed.\n", 1);
    // The client is started anew, so the counts of windows and boxes below begin at zero.
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        FmHelpCB(xlumen.appShell, &help_entries[34], nullptr);
        EXPECT_TRUE(textWindows().empty());
        ASSERT_EQ(messageBoxes(xlumen.appShell).size(), 1u);
        EXPECT_EQ(boxText(messageBoxes(xlumen.appShell)[0]), "0010-108 The report failed.\n");
    });
}

}  // namespace

// test_tasks.cpp - the Tasks window and its task list: slots shown in order
// with their gaps, the Actions buttons that follow the selection, running a
// query task, a program task and a task whose window does not exist, the
// list helpers, and a second call that builds nothing.
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>

#include <cstring>

#include "stal.h"

namespace {

// The push button of the Tasks window labelled label.
Widget buttonLabelled(const char *label) {
    // Returns the first match in the order findWidgets gives, so a label used by several buttons,
    // such as "Sizing Records...", gives just one of them. With no match the result is null, which
    // callers must check before handing it to Xt.
    for (Widget b : findWidgets(xlumen.appShell, "button")) {
        XmString s = nullptr;
        XtVaGetValues(b, XmNlabelString, &s, nullptr);
        if (compoundText(s) == label) return b;
    }
    return nullptr;
}

// The lines of the task list.
std::vector<std::string> listLines(Widget list) {
    std::vector<std::string> out;
    // Motif list positions run from 1 to the count inclusive; position 0 does not mean the first
    // line.
    for (int i = 1; i <= list_get_itemCount(list); i++) {
        char *t = list_get_item(list, i);
        // std::string cannot be built from a null pointer, so a null item is recorded as an empty
        // line and looks the same as a blank one in the result.
        out.push_back(t ? t : "");
        XtFree(t);
    }
    return out;
}

// Double-clicks line pos: selects it and runs Execute as the menu would.
void runLine(int pos) {
    // False keeps the list from calling its selection callbacks; only the selection itself changes
    // before Execute is pressed.
    XmListSelectPos(xlumen.list[WIN_TASKS], pos, False);
    press(buttonLabelled("Execute"));
}

// Slots 1 and 6 are filled and 2 to 5 are left out, which gives the tests a gap. The query of task
// 1 is a condition for a list window, that of task 6 a whole command line.
const char *const TASKS =
    "*userID:\tbob\n*family:\tfam1\n"
    "*task1_description:\tMy open defects\n*task1_window:\tdefect\n*task1_query:\townerLogin = 'bob'\n"
    "*task6_description:\tProcess tables\n*task6_window:\tinformation\n*task6_query:\tReport -view cfgrelproc\n";

TEST(GuiTasks, SlotsAreShownInOrderWithTheirGapsAndTheButtonsFollowTheSelection) {
    NEED_XVFB();
    GuiSandbox box;
    // The preferences must be in place before startClient, as the task list is checked straight
    // after the start.
    box.tavorc(TASKS);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget list = xlumen.list[WIN_TASKS];
        // The count reaches to the highest used slot: two stored tasks, the last in slot 6, count
        // as 6.
        EXPECT_EQ(numOfTasks(), 6);
        EXPECT_EQ(listLines(list), (std::vector<std::string>{"My open defects", "", "", "", "", "Process tables"}));
        EXPECT_EQ(xlumen.itemTable[WIN_TASKS].count, 6);
        const char *selectionBound[] = {"Execute", "Modify...", "Delete..."};
        for (const char *b : selectionBound) {
            ASSERT_NE(buttonLabelled(b), nullptr) << b;
            EXPECT_FALSE(XtIsSensitive(buttonLabelled(b))) << b;
        }
        EXPECT_TRUE(XtIsSensitive(buttonLabelled("Create...")));
        EXPECT_TRUE(XtIsSensitive(buttonLabelled("Reorder...")));
        // True runs the selection callbacks as a user's click would, so the buttons get their
        // chance to react to the new selection.
        XmListSelectPos(list, 1, True);
        for (const char *b : selectionBound) EXPECT_TRUE(XtIsSensitive(buttonLabelled(b))) << b;
        // Sizing and verification records sit under Defects and Features,
        // in the Windows menu and in the task list's Windows popup.
        int sizing = 0, inPopup = 0;
        ASSERT_EQ(findWidgets(xlumen.appShell, "popup").size(), 1u);
        // Starting at the popup's parent rather than the popup takes in menus that hang beside it
        // under the same parent.
        for (Widget b : findWidgets(XtParent(findWidgets(xlumen.appShell, "popup")[0]), "button")) {
            XmString s = nullptr;
            XtVaGetValues(b, XmNlabelString, &s, nullptr);
            // The comparison adds 1 for a match and 0 otherwise.
            inPopup += compoundText(s) == "Sizing Records...";
        }
        EXPECT_EQ(inPopup, 2);
        for (Widget b : findWidgets(xlumen.appShell, "button")) {
            XmString s = nullptr;
            XtVaGetValues(b, XmNlabelString, &s, nullptr);
            sizing += compoundText(s) == "Sizing Records...";
        }
        // The search from the shell takes in the popup as well, so its 2 entries are part of the
        // 4; the other 2 belong to the Windows menu.
        EXPECT_EQ(sizing, 4);
        char *accelerator = nullptr;
        XtVaGetValues(buttonLabelled("Exit..."), XmNaccelerator, &accelerator, nullptr);
        EXPECT_STREQ(accelerator, "<Key>F3");
        screenshot(xlumen.appShell, "tasks-window-with-tasks");
        // Each menu of the menu bar, posted as a press on its cascade would.
        const char *menus[] = {"file", "actions", "options", "windows", "help"};
        std::vector<Widget> cascades = findWidgets(xlumen.appShell, "cascade");
        // Also keeps menus[i] in range below, since the loop runs over the cascades but takes the
        // screenshot names from that array.
        ASSERT_EQ(cascades.size(), 5u);
        for (size_t i = 0; i < cascades.size(); i++) {
            // The actions are called directly, with no real pointer event behind them, so the
            // fields that describe the press are filled in by hand.
            XEvent ev = {};
            ev.xbutton.type = ButtonPress;
            ev.xbutton.display = xlumen.display;
            ev.xbutton.window = XtWindow(XtParent(cascades[i]));
            ev.xbutton.button = Button1;
            ev.xbutton.time = CurrentTime;
            ev.xbutton.x = 5, ev.xbutton.y = 5;
            XtCallActionProc(cascades[i], "MenuBarSelect", &ev, nullptr, 0);
            pump(200);
            Widget pulldown = nullptr;
            XtVaGetValues(cascades[i], XmNsubMenuId, &pulldown, nullptr);
            // The pulldown's parent is the menu shell, the window that is on the screen while the
            // menu is posted.
            screenshot(XtParent(pulldown), std::string("tasks-menu-") + menus[i]);
            ev.xbutton.type = ButtonRelease;
            XtCallActionProc(cascades[i], "DoSelect", &ev, nullptr, 0);
            // Takes the menu down so that the next cascade starts with none posted and its picture
            // shows one menu.
            XtUnmanageChild(pulldown);
            pump(100);
        }
        // A second call raises the window and builds nothing.
        task(nullptr, nullptr, nullptr);
        EXPECT_EQ(findWidgets(xlumen.appShell, "scrolled_list").size(), 1u);
    });
}

// A double click with the pointer on line pos of the task list.
void doubleClickLine(Widget list, int pos) {
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    // Fails when the line is not visible in the list. The assertion leaves only this helper, so
    // the calling test goes on without a click.
    ASSERT_TRUE(XmListPosToBounds(list, pos, &x, &y, &w, &h));
    // Half the line's height puts the pointer in its middle: with y 20 and h 14 it is at 27, clear
    // of the neighbouring lines.
    userClickAt(list, x + 10, y + h / 2, 1, 2);
}

TEST(GuiTasks, ADoubleClickRunsTheTaskClickedAlsoWhenItWasSelected) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TASKS);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget list = xlumen.list[WIN_TASKS];
        // Line 6 selected first (as a new task starts), then double-clicked.
        XmListSelectPos(list, 6, True);
        pump();
        // Calls made during the start are recorded too, so the tests compare against a count taken
        // just before the action.
        size_t before = box.calls().size();
        doubleClickLine(list, 6);
        pump();
        std::vector<RecordedCall> calls = box.calls();
        // Exactly one more call: the two clicks together must not run the task twice.
        ASSERT_EQ(calls.size(), before + 1) << "the double click ran the task";
        EXPECT_EQ(calls.back().argv, (std::vector<std::string>{"Report", "-view", "cfgrelproc"}));
        EXPECT_EQ(list_get_selPos(list), 6) << "the line stays selected";
        EXPECT_TRUE(XtIsSensitive(buttonLabelled("Execute")));
        // A double click on a line that was not selected runs that one.
        for (Widget b : messageBoxes(xlumen.appShell)) XtUnmanageChild(b);
        // The first task's output went to the Information window, which could cover the list and
        // catch the next click. The null check covers a window that was not built.
        for (int w = 0; w < WIN_COUNT; w++)
            if (w == WIN_INFORMATION && xlumen.window[w]) XtPopdown(xlumen.window[w]);
        pump();
        XtVaSetValues(xlumen.appShell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        XRaiseWindow(xlumen.display, XtWindow(xlumen.appShell));
        pump();
        before = box.calls().size();
        doubleClickLine(list, 1);
        pump();
        calls = box.calls();
        ASSERT_GT(calls.size(), before);
        EXPECT_EQ(calls.back().argv[0], "Report");
        EXPECT_EQ(list_get_selPos(list), 1);
    });
}

TEST(GuiTasks, NoStoredTasksGiveAnEmptyList) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        EXPECT_EQ(numOfTasks(), 0);
        EXPECT_EQ(list_get_itemCount(xlumen.list[WIN_TASKS]), 0);
        runLine(1);
        EXPECT_TRUE(messageBoxes(xlumen.appShell).empty());
    });
}

TEST(GuiTasks, RunningTasks) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TASKS);
    box.can("Report.view", "name|config\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        size_t callsBefore = box.calls().size();
        // A query task opens its list window with the query.
        runLine(1);
        // Index 5 is the window that task 1 names as "defect".
        EXPECT_NE(xlumen.window[5], nullptr);
        ASSERT_EQ(box.calls().size(), callsBefore + 1);
        // The condition stays one argument in spite of its blanks and quotes, while the command
        // line of task 6 is split at its blanks.
        EXPECT_EQ(box.calls().back().argv,
                  (std::vector<std::string>{"Report", "-raw", "-view", "DefectView", "-where", "ownerLogin = 'bob'"}));
        // Accounts for the call just checked, so that the next comparison again asks for exactly
        // one more.
        callsBefore++;
        // A program task runs its command line; its output goes to the
        // Information window.
        runLine(6);
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_EQ(calls.size(), callsBefore + 1);
        EXPECT_EQ(calls.back().argv, (std::vector<std::string>{"Report", "-view", "cfgrelproc"}));
        EXPECT_EQ(infoText(), "name|config\n");
        EXPECT_TRUE(messageBoxes(xlumen.appShell).empty());
        pump(200);
        screenshot(xlumen.appShell, "tasks-window-after-program-task");
        // An empty line names no window.
        runLine(3);
        std::vector<Widget> boxes = messageBoxes(xlumen.appShell);
        ASSERT_EQ(boxes.size(), 1u);
        // Slot 3 stores nothing, so the window name between the quotes is empty.
        EXPECT_EQ(boxText(boxes[0]),
                  "2059-015 The \"\" window does not exist or cannot be\n         specified in the task list.\n");
    });
}

TEST(GuiTasks, TasksForWindowsThatCannotBeOpenedAndFailingPrograms) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n*task1_description:\tSelf\n*task1_window:\ttavo\n"
               "*task2_description:\tTree\n*task2_window:\tCompTreeView\n"
               "*task3_description:\tBroken\n*task3_window:\tinformation\n*task3_query:\tReport -bad\n");
    // The canned program gives its standard output, its error text and exit status 1. The checks
    // below expect the first in the Information window and the second in a message box.
    box.can("Report.bad", "partial\n", "0011-001 Unknown flag -bad.\n", 1);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        runLine(1);
        runLine(2);
        runLine(3);
        std::vector<std::string> texts;
        // No box is dismissed between the runs, so all three are still there, in the order the
        // tasks ran.
        for (Widget b : messageBoxes(xlumen.appShell)) texts.push_back(boxText(b));
        EXPECT_EQ(texts, (std::vector<std::string>{
                             "2059-015 The \"tavo\" window does not exist or cannot be\n         specified in the task list.\n",
                             "2059-015 The \"CompTreeView\" window does not exist or cannot be\n         specified in the task list.\n",
                             "0011-001 Unknown flag -bad.\n"}));
        EXPECT_EQ(xlumen.window[22], nullptr) << "the tree window is not opened from a task";
        EXPECT_EQ(infoText(), "partial\n") << "the output still goes to the Information window";
    });
}

TEST(GuiTasks, ListHelpersKeepTheCountInStep) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget list = xlumen.list[WIN_TASKS];
        // The helpers that add or delete a line take this table and adjust its count; replacing a
        // line leaves the count alone and needs no table.
        ListItemTable *table = &xlumen.itemTable[WIN_TASKS];
        // Position 0 appends and position 1 inserts at the front, so the list grows from b to b, c
        // and then to a, b, c.
        list_add_item(list, "b", table, 0);
        list_add_item(list, "c", table, 0);
        list_add_item(list, "a", table, 1);
        EXPECT_EQ(listLines(list), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(table->count, 3);
        list_replace_item(list, 2, "B");
        list_delete_item(list, 3, table);
        EXPECT_EQ(listLines(list), (std::vector<std::string>{"a", "B"}));
        EXPECT_EQ(table->count, 2);
        // With no line selected the position is 0, which no real line can have.
        EXPECT_EQ(list_get_selPos(list), 0);
        XmListSelectPos(list, 2, False);
        EXPECT_EQ(list_get_selPos(list), 2);
    });
}

}  // namespace

// test_listframe.cpp - the list-window frame and its menus (File, View,
// Options, Help, the Windows popup), related-list navigation and the
// default actions, with the recording programs on PATH.
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/ToggleBG.h>
#include <unistd.h>

#include <cstring>

#include "stal.h"

namespace {

const char *const ACCESS_RAW =
    "root|alice|Alice A|Lab 1|general|granted\n"
    "root|bob|Bob B|Lab 2|admin|restricted\n"
    "kernel|carol|Carol C|Lab 3|general|granted\n";

// The widget named name under root whose label is text, or none.
Widget labelled(Widget root, const char *name, const std::string &text) {
    for (Widget w : findWidgets(root, name))
        if (labelOf(w) == text) return w;
    return nullptr;
}

// Calls a toggle gadget's value-changed callbacks after setting it.
void toggle(Widget t, bool on) {
    XmToggleButtonGadgetSetState(t, on, False);
    XmToggleButtonCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    cb.set = on;
    XtCallCallbacks(t, XmNvalueChangedCallback, &cb);
}

TEST(GuiFrame, AListWindowHasItsFrameMenusAndSwitches) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*access.autoRefresh:\tFalse\n*access.confirmation:\tTrue\n");
    box.can("Report", ACCESS_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget shell = open_list_window(0, "compName = 'root'");
        pump();
        ASSERT_EQ(shell, xlumen.window[0]);
        EXPECT_STREQ(XtName(shell), "access");
        char *title = nullptr;
        XtVaGetValues(shell, XmNtitle, &title, nullptr);
        EXPECT_STREQ(title, "TAVO - Access Lists");
        ASSERT_EQ(findWidgets(shell, "work_region").size(), 1u);
        Dimension width = 0;
        XtVaGetValues(findWidgets(shell, "work_region")[0], XmNwidth, &width, nullptr);
        EXPECT_GE(width, 800);
        EXPECT_EQ(labelOf(xlumen.statusArea[0]), std::string("bob@") + xlumen.hostName + "    fam1");
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "0 out of 3 selected");
        // The menu bar: File, View, Options, Help in that order.
        std::vector<std::string> cascades;
        for (Widget c : findWidgets(findWidgets(shell, "menubar")[0], "cascade")) cascades.push_back(labelOf(c));
        EXPECT_EQ(cascades, (std::vector<std::string>{"File", "View", "Options", "Help"}));
        // The five list items follow the list; the others are always usable.
        for (int s = 0; s < 5; s++) {
            ASSERT_NE(xlumen.recordButton[0][s], nullptr);
            EXPECT_TRUE(XtIsSensitive(xlumen.recordButton[0][s])) << s;
        }
        EXPECT_EQ(xlumen.recordButton[0][5], nullptr);
        const char *slotLabels[] = {"Save", "Save As...", "Find...", "Find Next", "Print..."};
        for (int s = 0; s < 5; s++) EXPECT_EQ(labelOf(xlumen.recordButton[0][s]), slotLabels[s]);
        char *accel = nullptr;
        XtVaGetValues(xlumen.recordButton[0][0], XmNaccelerator, &accel, nullptr);
        EXPECT_STREQ(accel, "Ctrl<Key>S");
        // The switches show the preferences.
        Widget confirm = findWidgets(shell, "confirmation")[0], autoRefresh = findWidgets(shell, "autoRefresh")[0];
        EXPECT_TRUE(XmToggleButtonGadgetGetState(confirm));
        EXPECT_FALSE(XmToggleButtonGadgetGetState(autoRefresh));
        EXPECT_EQ(help_entries[375].widget, shell) << "On Window... shows the window's page";
        EXPECT_EQ(help_entries[376].widget, nullptr);
        screenshot(shell, "list-access-frame");
        // Each menu of the menu bar, posted as a press on its cascade would.
        const char *menus[] = {"file", "view", "options", "help"};
        std::vector<Widget> bar = findWidgets(findWidgets(shell, "menubar")[0], "cascade");
        for (size_t i = 0; i < bar.size(); i++) {
            XEvent ev = {};
            ev.xbutton.type = ButtonPress;
            ev.xbutton.display = xlumen.display;
            ev.xbutton.window = XtWindow(XtParent(bar[i]));
            ev.xbutton.button = Button1;
            ev.xbutton.time = CurrentTime;
            ev.xbutton.x = 5, ev.xbutton.y = 5;
            XtCallActionProc(bar[i], "MenuBarSelect", &ev, nullptr, 0);
            pump(200);
            Widget pulldown = nullptr;
            XtVaGetValues(bar[i], XmNsubMenuId, &pulldown, nullptr);
            screenshot(XtParent(pulldown), std::string("list-access-menu-") + menus[i]);
            ev.xbutton.type = ButtonRelease;
            XtCallActionProc(bar[i], "DoSelect", &ev, nullptr, 0);
            XtUnmanageChild(pulldown);
            pump(100);
        }
        // Auto Refresh on writes its preference and reruns the list at once;
        // off runs nothing.
        size_t before = box.calls().size();
        toggle(autoRefresh, true);
        EXPECT_NE(box.readTavorc().find("*access.autoRefresh:\tTrue"), std::string::npos) << box.readTavorc();
        ASSERT_EQ(box.calls().size(), before + 1);
        EXPECT_EQ(box.calls().back().argv.back(), "compName = 'root'");
        toggle(autoRefresh, false);
        EXPECT_EQ(box.calls().size(), before + 1);
        toggle(confirm, false);
        EXPECT_NE(box.readTavorc().find("*access.confirmation:\tFalse"), std::string::npos);
        // A failing refresh keeps the list and the clause.
        box.can("Report", "", "the server is down\n");
        press(labelled(shell, "button", "Refresh Now"));
        EXPECT_STREQ(xlumen.whereClause[0], "compName = 'root'");
        EXPECT_EQ(xlumen.itemTable[0].count, 3);
        // A report with no lines makes the list items insensitive again.
        box.can("Report", "");
        refresh(nullptr, (XtPointer)0L, nullptr);
        for (int s = 0; s < 5; s++) EXPECT_FALSE(XtIsSensitive(xlumen.recordButton[0][s])) << s;
        // Save As Default, then Delete... with Yes.
        press(labelled(shell, "button", "Save As Default"));
        EXPECT_NE(box.readTavorc().find("compName = 'root'"), std::string::npos);
        press(labelled(shell, "button", "Delete..."));
        std::vector<Widget> q = findWidgets(shell, "tavo.question");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(boxText(q[0]), "Do you want to delete the default query\ncurrently set ?");
        pressDialog(q[0], XmNokCallback);
        EXPECT_STREQ(getUdbQuery(0), "");
        // An open window is raised and its list rerun with the new clause.
        box.can("Report", ACCESS_RAW);
        before = box.calls().size();
        EXPECT_EQ(open_list_window(0, "userLogin = 'bob'"), shell);
        EXPECT_EQ(box.calls().size(), before + 1);
        EXPECT_STREQ(xlumen.whereClause[0], "userLogin = 'bob'");
        // Closing frees the selection and empties the slot; reopening builds
        // a new frame with an empty selection.
        selectLines(0, {1, 2});
        ASSERT_EQ(anySelection(0), 2);
        press(labelled(shell, "button", "Close"));
        pump();
        EXPECT_EQ(xlumen.window[0], nullptr);
        EXPECT_EQ(anySelection(0), 0);
        EXPECT_EQ(xlumen.selection[0].head, nullptr);
        Widget again = open_list_window(0, "1=1");
        pump();
        EXPECT_NE(again, nullptr);
        EXPECT_EQ(anySelection(0), 0);
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "0 out of 3 selected");
    });
}

TEST(GuiFrame, TheWindowsPopupOpensEveryWindow) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget shell = open_list_window(0, "1=1");
        pump();
        std::vector<Widget> popups = findWidgets(shell, "popup");
        ASSERT_EQ(popups.size(), 1u);
        Widget menuShell = XtParent(popups[0]);
        EXPECT_EQ(labelOf(findWidgets(popups[0], "label")[0]), "Windows");
        // Each item calls its window's builder without a clause: a built
        // window comes up (an open one stays) and, with no default query,
        // runs nothing; a first form records its call.
        struct Item {
            const char *label;
            int window;
        } const items[] = {{"Defects...", 5},       {"Features...", 6},       {"Files...", 8},
                           {"Tracks...", 17},       {"Approval Records...", 1}, {"Fix Records...", 9},
                           {"Test Records...", 16}, {"Levels...", 11},        {"Level Members...", 12},
                           {"Releases...", 14},     {"Approver Lists...", 2}, {"Environment Lists...", 7},
                           {"Components...", 4},    {"Access Lists...", 0},   {"Notification Lists...", 13},
                           {"Users...", 18},        {"Host Lists...", 10},    {"Change History...", 3},
                           {"Component Tree...", 22}};
        for (const Item &i : items) {
            Widget b = labelled(menuShell, "button", i.label);
            ASSERT_NE(b, nullptr) << i.label;
            if (i.window == 22) {  // the Component Tree is built: its window opens
                ASSERT_EQ(xlumen.window[22], nullptr);
                press(b);
                EXPECT_NE(xlumen.window[22], nullptr) << i.label;
                continue;
            }
            int before = windowOpenings[i.window].count;
            Widget wasOpen = xlumen.window[i.window];
            size_t ran = box.calls().size();
            press(b);
            if (wasOpen) EXPECT_EQ(xlumen.window[i.window], wasOpen) << i.label;
            else EXPECT_TRUE(xlumen.window[i.window] || windowOpenings[i.window].count == before + 1) << i.label;
            EXPECT_FALSE(windowOpenings[i.window].hadWhere) << i.label;
            EXPECT_EQ(box.calls().size(), ran) << i.label;
        }
        // Button 3 posts the popup; button 1 does not.
        XButtonEvent e = {};
        e.type = ButtonPress;
        e.button = Button1;
        e.display = XtDisplay(shell);
        post_menu(xlumen.list[0], popups[0], (XEvent *)&e, nullptr);
        EXPECT_FALSE(XtIsManaged(popups[0]));
        e.button = Button3;
        e.x_root = 300, e.y_root = 200;
        post_menu(xlumen.list[0], popups[0], (XEvent *)&e, nullptr);
        pump();
        EXPECT_TRUE(XtIsManaged(popups[0]));
        screenshotWindow(kitServer->display, XtWindow(menuShell), "list-access-windows-popup");
        XtUnmanageChild(popups[0]);
    });
}

TEST(GuiRelated, ClausesAreBuiltFromTheSelectionAndOpenTheTarget) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", "root|o'neil|O N|Lab|general|granted\nroot|$(touch${IFS}x)|X|Lab|general|granted\n"
                      "kernel|carol|Carol C|Lab 3|admin|granted\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(0, "1=1");
        pump();
        char buffer[4096] = "";
        // Nothing selected: the closed target's builder runs without a clause
        // (the window opens; no default query, so nothing runs).
        size_t ran = box.calls().size();
        show_query_window(0, 18, buffer, "login", "order by login", 1);
        EXPECT_NE(xlumen.window[18], nullptr);
        EXPECT_EQ(box.calls().size(), ran);
        selectLines(0, {1, 2, 3});
        show_query_window(0, 18, buffer, "login", "order by login", 1);
        ASSERT_EQ(box.calls().size(), ran + 1);
        EXPECT_EQ(box.calls().back().argv.back(), "login in ('o''neil','$(touch${IFS}x)','carol') order by login");
        // Two lists: every combination of the keys matches.
        buffer[0] = '\0';
        ran = box.calls().size();
        show_query_window2(0, 5, buffer, "compName", "userLogin", "order by name", 0);
        ASSERT_EQ(box.calls().size(), ran + 1);
        EXPECT_EQ(box.calls().back().argv.back(), "compName in ('root','root','kernel') and userLogin in "
                                                  "('o''neil','$(touch${IFS}x)','carol') order by name");
        // An open target is raised and rerun; the clause reaches the report
        // program as one argument, literally.
        size_t before = box.calls().size();
        buffer[0] = '\0';
        show_query_window(0, 0, buffer, "userLogin", "", 1);
        ASSERT_EQ(box.calls().size(), before + 1);
        EXPECT_EQ(box.calls().back().argv.back(), "userLogin in ('o''neil','$(touch${IFS}x)','carol') ");
        EXPECT_EQ(access("x", F_OK), -1) << "nothing ran in a shell";
        // Two lists with nothing selected: the target is shown with the empty
        // buffer (its default query; none stored: nothing runs).
        selectLines(0, {});
        before = box.calls().size();
        buffer[0] = '\0';
        show_query_window2(0, 0, buffer, "compName", "userLogin", "", 0);
        EXPECT_EQ(box.calls().size(), before);
        // A clause that would not fit is refused with message 1100.
        std::string big;
        for (int i = 0; i < 10; i++) big += std::string(500, (char)('a' + i)) + "|u|n|a|t|s\n";
        box.can("Report", big);
        open_list_window(0, "2=2");
        selectLines(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        size_t reported = box.calls().size();
        buffer[0] = '\0';
        show_query_window(0, 4, buffer, "name", "", 0);
        EXPECT_EQ(xlumen.window[4], nullptr);
        EXPECT_EQ(box.calls().size(), reported);
        bool saw = false;
        for (Widget b : messageBoxes(xlumen.appShell)) saw |= boxText(b).find("longer than 4095") != std::string::npos;
        EXPECT_TRUE(saw);
    });
}

TEST(GuiDefaults, ADoubleClickShowsTheFirstSelectedLine) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(0, "1=1");
        pump();
        Widget list = xlumen.list[0];
        XmListCallbackStruct cb = {};
        cb.reason = XmCR_DEFAULT_ACTION;
        size_t before = box.calls().size();
        XtCallCallbacks(list, XmNdefaultActionCallback, &cb);
        EXPECT_EQ(box.calls().size(), before) << "no selection, nothing runs";
        selectLines(0, {3, 2});
        box.can("Report", "action|general\nfile -create\n");
        XtCallCallbacks(list, XmNdefaultActionCallback, &cb);
        pump();
        ASSERT_EQ(box.calls().size(), before + 1);
        EXPECT_EQ(box.calls().back().argv,
                  (std::vector<std::string>{"Report", "-view", "authority", "-where", "name = 'admin' order by action"}))
            << "key 3 of the first selected line";
        EXPECT_EQ(infoText(), "action|general\nfile -create\n");
        screenshot(xlumen.window[WIN_INFORMATION], "information-window");
        // Only an error: an error box, the Information window keeps its text.
        box.can("Report", "", "no such authority\n");
        XtCallCallbacks(list, XmNdefaultActionCallback, &cb);
        EXPECT_EQ(infoText(), "action|general\nfile -create\n");
        bool saw = false;
        for (Widget b : messageBoxes(xlumen.window[0])) saw |= boxText(b) == "no such authority\n";
        EXPECT_TRUE(saw);
        // The windows without an action have none.
        for (int w : {2, 3, 7, 10}) EXPECT_EQ(xlumen.defaultAction[w], nullptr) << w;
    });
}

}  // namespace

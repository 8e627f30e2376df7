// test_texts.cpp - the built-in texts of the UI and help catalogues: the
// MessageId rule of the numbered messages, formatting into the shared
// buffer, the help pages, and the multibyte measures.
#include "guikit.h"  // gtest before the X headers

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/CompositeP.h>
#include <Xm/BulletinB.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Text.h>
#include <Xm/ToggleBG.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <functional>
#include <map>
#include <set>

#include "builders.h"
#include "dialog.h"
#include "stal.h"
#include "treeview.h"

namespace {

TEST(GuiTexts, NumberedMessagesCarryTheirMessageId) {
    initialize();
    xlumen.uiCatalog = catalogOpen("/nonexistent/tavoui.cat", 0);
    for (int n = 993; n <= 1062; n++) {
        char id[16];
        snprintf(id, sizeof id, "2059-%03d ", n - 993);
        EXPECT_EQ(strncmp(uiText(n), id, 9), 0) << n << ": " << uiText(n);
    }
    EXPECT_STREQ(msgGet(993), "2059-000 Cannot create another process at this time.\n"
                              "         Try again later or use local problem reporting\n         procedures.\n");
    EXPECT_STREQ(msgGet(1097, 3, 10), "3 out of 10 selected");
    EXPECT_STREQ(uiText(1099), "");
    EXPECT_STREQ(uiText(444), "TAVO - Information");
    EXPECT_STREQ(uiText(960), "Tasks");
    EXPECT_STREQ(uiText(1056), "2059-063 This action requires that an item be selected.");
    // A user's text is an argument, never the format.
    EXPECT_STREQ(msgGet(1008, "%s%n%x"), "2059-015 The \"%s%n%x\" window does not exist or cannot be\n"
                                         "         specified in the task list.\n");
}

TEST(GuiTexts, HelpPagesStartWithTheirTitleAndAnEmptyLine) {
    initialize();
    EXPECT_EQ(help_entries[0].defaultText, nullptr);
    for (int n = 1; n < 435; n++) {
        const char *page = help_entries[n].defaultText;
        ASSERT_NE(page, nullptr) << n;
        EXPECT_EQ(help_entries[n].number, n);
        EXPECT_EQ(help_entries[n].set, 1);
        if (*page) EXPECT_NE(strstr(page, "\n\n"), nullptr) << n;
    }
    EXPECT_STREQ(help_entries[435].defaultText, "");
    EXPECT_EQ(strncmp(help_entries[37].defaultText, "Help Dialog Box\n\nThe help information", 36), 0);
    EXPECT_EQ(strncmp(help_entries[1].defaultText, "TAVO - Tasks Window\n\n", 21), 0);
}

TEST(GuiTexts, MultibyteMeasuresCountCharacters) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(get_MB_strlen("", 4), 0);
    EXPECT_EQ(get_MB_strlen("abcdefghij", 4), 5);
    EXPECT_EQ(get_MB_strlen("ab\xff" "cd", 10), -1);
    EXPECT_EQ(get_dsp_width("\xc3\xa9t\xc3\xa9"), 3);
    EXPECT_EQ(get_dsp_width("ab\xff"), 3) << "an invalid text counts its bytes";
    EXPECT_EQ(get_dsp_width("\xe4\xb8\xad"), 1) << "a double-width character is one column";
    setlocale(LC_CTYPE, "C");
}

// Calls visit for w and every widget below it, popups included.
void eachWidget(Widget w, const std::function<void(Widget)> &visit) {
    if (w->core.being_destroyed) return;
    visit(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; i++) eachWidget(c->composite.children[i], visit);
    }
    if (XtIsWidget(w))
        for (Cardinal i = 0; i < w->core.num_popups; i++) eachWidget(w->core.popup_list[i], visit);
}

// The help entry bound to w by its help callback, or -1.
int helpEntryOf(Widget w) {
    if (XtHasCallbacks(w, XmNhelpCallback) != XtCallbackHasSome) return -1;
    XtCallbackList list = nullptr;
    XtVaGetValues(w, XmNhelpCallback, &list, nullptr);
    for (int i = 0; list && list[i].callback; i++)
        if (list[i].callback == FmHelpCB) return (int)(static_cast<HelpEntry *>(list[i].closure) - help_entries);
    return -1;
}

bool isItem(Widget c) {
    return XtIsManaged(c) && (XmIsPushButton(c) || XmIsPushButtonGadget(c) || XmIsCascadeButton(c) ||
                              XmIsCascadeButtonGadget(c) || XmIsToggleButton(c) || XmIsToggleButtonGadget(c));
}

// Sets box up so that every window of the client shows a line: a
// preference file of a user, and one raw Report line long enough for
// every window's fields.
void fillEveryWindow(GuiSandbox &box) {
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    std::string line = "root";
    for (int i = 1; i < 45; i++) line += "|f" + std::to_string(i);
    box.can("Report", line + "\n");
}

// Opens every list window and the Component Tree of the started client.
void openEveryWindow() {
    for (int w = 0; w < 20; w++) show_window(w, "1=1");
    comp_TreeView(nullptr, nullptr, nullptr);
    pump();
}

// The names that the page bound to w must hold: the menus of a menu bar,
// the items of a menu, the field labels of a dialog.
std::vector<std::string> namesOf(Widget w) {
    std::vector<std::string> names;
    unsigned char type = 0;
    if (XmIsRowColumn(w)) XtVaGetValues(w, XmNrowColumnType, &type, nullptr);
    if (XmIsRowColumn(w) && type == XmMENU_BAR) {
        for (Widget c : children(w))
            if (isItem(c)) names.push_back(labelOf(c));
    } else if (XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w)) {
        if (subMenu(w))
            for (Widget c : children(subMenu(w)))
                if (isItem(c)) names.push_back(labelOf(c));
    } else if (XmIsBulletinBoard(w)) {
        eachWidget(w, [&](Widget c) {
            if (c == w || !XtIsManaged(c) || (XtClass(c) != xmLabelWidgetClass && XtClass(c) != xmLabelGadgetClass))
                return;
            std::string l = labelOf(c);
            // Unnamed labels, symbols and the question of a prompt.
            if (l.size() > 1 && l.back() == ':') names.push_back(l);
        });
    }
    return names;
}

TEST(GuiTexts, EveryPageBoundToAMenuOrDialogNamesItsItems) {
    NEED_XVFB();
    GuiSandbox box;
    fillEveryWindow(box);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Every list window, the Component Tree, and dialogs opened as a
        // user opens them.
        openEveryWindow();
        XtVaSetValues(xlumen.appShell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        XRaiseWindow(xlumen.display, XtWindow(xlumen.appShell));
        pump();
        userMenu(xlumen.appShell, "Actions", "Create...");
        userMenu(xlumen.appShell, "Options", "Set Family...");
        Widget defects = xlumen.window[5];
        ASSERT_NE(defects, nullptr);
        XtVaSetValues(defects, XmNx, (Position)300, XmNy, (Position)0, nullptr);
        XRaiseWindow(xlumen.display, XtWindow(defects));
        pump();
        userMenu(defects, "File", "Open List...");
        Widget tree = compTreeView->shell;
        XtVaSetValues(tree, XmNx, (Position)0, XmNy, (Position)300, nullptr);
        XRaiseWindow(xlumen.display, XtWindow(tree));
        pump();
        userMenu(tree, "Actions", "Create...");
        int pages = 0, menus = 0, dialogs = 0;
        std::set<int> seen;
        eachWidget(xlumen.appShell, [&](Widget w) {
            int e = helpEntryOf(w);
            if (e < 0) return;
            ASSERT_GT(e, 0);
            ASSERT_LT(e, HELP_COUNT);
            std::string page = help_entries[e].defaultText;
            size_t gap = page.find("\n\n");
            ASSERT_NE(gap, std::string::npos) << e;
            std::string body = page.substr(gap + 2);
            EXPECT_GT(body.size(), 40u) << "page " << e << " has no body";
            std::vector<std::string> names = namesOf(w);
            for (const std::string &n : names)
                EXPECT_NE(body.find(n), std::string::npos) << "page " << e << " does not name " << n;
            if (!names.empty()) (XmIsBulletinBoard(w) ? dialogs : menus)++;
            pages += seen.insert(e).second;
        });
        EXPECT_GT(pages, 140);
        EXPECT_GT(menus, 100);
        EXPECT_GE(dialogs, 4);
        // The help of a window as a user asks for it.
        userMenu(defects, "Help", "On Window...");
        pump();
        Widget help = nullptr;
        for (Widget t : findWidgets(xlumen.appShell, "helpWindow")) help = t;
        ASSERT_NE(help, nullptr);
        char *text = XmTextGetString(help);
        EXPECT_EQ(std::string(text), help_entries[75].defaultText);
        XtFree(text);
        // Every page fits the help window's width: no line is cut off.
        short columns = 0;
        XtVaGetValues(help, XmNcolumns, &columns, nullptr);
        EXPECT_EQ(columns, 70);
        for (int n = 1; n < HELP_COUNT; n++) {
            std::string page = help_entries[n].defaultText;
            for (size_t at = 0, nl; at < page.size(); at = nl + 1) {
                nl = page.find('\n', at);
                if (nl == std::string::npos) nl = page.size();
                EXPECT_LE((int)(nl - at), columns) << "page " << n << ": " << page.substr(at, nl - at);
            }
        }
        screenshot(defects, "window-defects");
        screenshot(xlumen.window[8], "window-files-list");
        screenshot(compTreeView->shell, "tree-component-window");
        screenshot(GetTopShell(help), "help-window-defects");
    });
}

// One row of a table of a help page: the item's label and its purpose,
// the purpose's wrapped lines joined by blanks.
struct PageRow {
    std::string label, purpose;
};

// The rows of the tables of a page body: a line of a label, two blanks or
// more and a text, then the lines that go on at the text's column.
std::vector<PageRow> pageRows(const std::string &body) {
    std::vector<std::string> lines;
    for (size_t at = 0, nl; at <= body.size(); at = nl + 1) {
        nl = body.find('\n', at);
        if (nl == std::string::npos) nl = body.size();
        lines.push_back(body.substr(at, nl - at));
    }
    std::vector<PageRow> rows;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &l = lines[i];
        size_t start = l.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        size_t gap = l.find("  ", start);
        if (gap == std::string::npos) continue;
        size_t column = l.find_first_not_of(' ', gap);
        if (column == std::string::npos) continue;
        PageRow row{l.substr(start, gap - start), l.substr(column)};
        while (i + 1 < lines.size() && lines[i + 1].size() > column &&
               lines[i + 1].find_first_not_of(' ') == column) {
            row.purpose += " " + lines[i + 1].substr(column);
            i++;
        }
        rows.push_back(row);
    }
    return rows;
}

// True when a purpose is rule text that names no action of its item: the
// toggle's own label behind "Select or clear:", and nothing else.
bool ruleText(const PageRow &row) {
    const std::string rule = "Select or clear:";
    if (row.purpose.rfind(rule, 0) != 0) return false;
    std::string rest = row.purpose.substr(rule.size());
    while (!rest.empty() && (rest.back() == '.' || rest.back() == ' ')) rest.pop_back();
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    std::string label = row.label;
    while (!label.empty() && (label.back() == ':' || label.back() == '.')) label.pop_back();
    return strcasecmp(rest.c_str(), label.c_str()) == 0 || rest.find(' ') == std::string::npos ||
           label.rfind(rest, 0) == 0;
}

// True when a purpose only restates its label: "Type the x for the
// command.", "Choose the x.", "Type the name of the x.", "Type a x." and
// the like, x being the label itself, and nothing more.
bool restatesLabel(const PageRow &row) {
    auto lower = [](std::string s) {
        for (char &c : s) c = (char)tolower((unsigned char)c);
        return s;
    };
    std::string label = lower(row.label), text = lower(row.purpose);
    while (!label.empty() && (label.back() == ':' || label.back() == '.')) label.pop_back();
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    auto strip = [&text](const std::string &head) {
        if (text.rfind(head, 0) != 0) return false;
        text.erase(0, head.size());
        return true;
    };
    if (!strip("type the ") && !strip("type a ") && !strip("type an ") && !strip("choose the ") && !strip("choose a "))
        return false;
    strip("name of the ") || strip("names of the ") || strip("user id of the ");
    const std::string tail = " for the command";
    if (text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        text.erase(text.size() - tail.size());
    return text == label || "new " + text == label || text == "new " + label;
}

TEST(GuiTexts, FieldRowsSayWhatTheFieldDoesNotOnlyItsLabel) {
    std::vector<PageRow> sample = pageRows("   FIELD          PURPOSE\n"
                                           "   Releases:      Type the releases for the command.\n"
                                           "   Severity:      Choose the severity.\n"
                                           "   Owner:         Type the user ID of the owner.\n"
                                           "   New owner:     Type the new owner.\n"
                                           "   Level:         Type the name of the level.\n"
                                           "   Path names:    Type the path names\n"
                                           "                  for the command.\n"
                                           "   Releases:      The releases of the tracks, one or more\n"
                                           "                  (-release).\n"
                                           "   Name:          Type the name of the new defect. It goes as\n"
                                           "                  -name.\n"
                                           "   Prefix:        Choose the prefix of the defect.\n"
                                           "   Description:   Type a description.\n");
    ASSERT_EQ(sample.size(), 11u);  // the heading row first
    for (size_t i = 1; i < sample.size(); i++)
        EXPECT_EQ(restatesLabel(sample[i]), i <= 6 || i == 10) << sample[i].label << "  " << sample[i].purpose;
    initialize();
    for (int n = 1; n < HELP_COUNT; n++) {
        if (!help_entries[n].defaultText) continue;
        std::string page = help_entries[n].defaultText;
        size_t gap = page.find("\n\n");
        if (gap == std::string::npos) continue;
        for (const PageRow &row : pageRows(page.substr(gap + 2))) {
            EXPECT_FALSE(restatesLabel(row)) << "page " << n << ": " << row.label << "  " << row.purpose;
        }
    }
}

TEST(GuiTexts, HelpPagesSayWhatEachItemDoesAndNoPageRepeatsAnother) {
    // The reader of the rows itself: a wrapped purpose is one, and the
    // rule text of a toggle is told from a purpose that says something.
    std::vector<PageRow> sample = pageRows("   FIELD      PURPOSE\n   Binary     Select or clear: Binary.\n"
                                           "   Text       Creates the files as text\n              files.\n"
                                           "   Break common link  Select or clear: Break\n"
                                           "                      common link.\n");
    ASSERT_EQ(sample.size(), 4u);
    EXPECT_EQ(sample[2].purpose, "Creates the files as text files.");
    EXPECT_TRUE(ruleText(sample[1]));
    EXPECT_FALSE(ruleText(sample[2]));
    EXPECT_TRUE(ruleText(sample[3])) << sample[3].purpose;
    initialize();
    std::map<std::string, int> bodies;
    for (int n = 1; n < HELP_COUNT; n++) {
        if (!help_entries[n].defaultText) continue;
        std::string page = help_entries[n].defaultText;
        size_t gap = page.find("\n\n");
        if (gap == std::string::npos) continue;
        std::string body = page.substr(gap + 2);
        for (const PageRow &row : pageRows(body))
            EXPECT_FALSE(ruleText(row)) << "page " << n << ": " << row.label << "  " << row.purpose;
        if (body.empty()) continue;
        auto [at, fresh] = bodies.emplace(body, n);
        EXPECT_TRUE(fresh) << "page " << n << " repeats page " << at->second;
    }
}

// The page of each list window's list tells what a double click does in
// that window: the window's default action, or nothing where it has none;
// running a task is the Tasks window's alone.
TEST(GuiTexts, TheListPagesSayWhatADoubleClickDoesInTheirWindow) {
    initialize();
    for (int w = 0; w < 20; w++) {
        int n = list_window_help(w) + 2;
        ASSERT_NE(help_entries[n].defaultText, nullptr) << n;
        std::string page = help_entries[n].defaultText;
        for (char &c : page) c = c == '\n' ? ' ' : c;
        EXPECT_EQ(page.find("runs the task"), std::string::npos) << "page " << n << " of window " << w;
        size_t says = page.find("A double click ");
        ASSERT_NE(says, std::string::npos) << "page " << n << " of window " << w;
        bool nothing = page.find("does nothing more", says) != std::string::npos;
        EXPECT_EQ(nothing, xlumen.defaultAction[w] == nullptr)
            << "page " << n << " of window " << w << ": " << page.substr(says, 80);
    }
}

TEST(GuiTexts, TheTasksPagesSpeakOfWhatTheTasksWindowOffers) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", "root|f1|f2|f3|f4|f5|f6|f7|f8|f9|f10\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The page of the task list: the list selects one task at a time,
        // so the page offers no way to select more.
        Widget tasks = xlumen.list[WIN_TASKS];
        ASSERT_NE(tasks, nullptr);
        unsigned char policy = 0;
        XtVaGetValues(tasks, XmNselectionPolicy, &policy, nullptr);
        ASSERT_EQ(policy, XmSINGLE_SELECT);
        int listPage = helpEntryOf(tasks);
        ASSERT_GT(listPage, 0);
        // The Windows menu of the Tasks window opens windows: its items
        // take no selection.
        Widget windows = nullptr;
        eachWidget(xlumen.appShell, [&](Widget w) {
            if ((XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w)) && labelOf(w) == "Windows" &&
                GetTopShell(w) == xlumen.appShell)
                windows = w;
        });
        ASSERT_NE(windows, nullptr);
        int windowsPage = helpEntryOf(windows);
        ASSERT_GT(windowsPage, 0);
        // Delete Default Query deletes a stored query, no records.
        show_window(0, "1=1");
        pump();
        delete_query(nullptr, (XtPointer)0L, nullptr);
        pump();
        int queryPage = -1;
        for (Widget q : findWidgets(xlumen.window[0], "tavo.question"))
            if (XtIsManaged(q)) queryPage = helpEntryOf(q);
        ASSERT_GT(queryPage, 0);
        struct Case {
            int page;
            const char *phrase;
            const char *why;
        } const cases[] = {
            {listPage, "Control or Shift", "the task list selects one task at a time"},
            {listPage, "select more", "the task list selects one task at a time"},
            {windowsPage, "selected", "the Windows menu takes no selection"},
            {queryPage, "record", "the default query is no record"},
        };
        for (const Case &c : cases) {
            std::string page = help_entries[c.page].defaultText;
            for (char &ch : page) ch = ch == '\n' ? ' ' : ch;
            while (page.find("  ") != std::string::npos) page.replace(page.find("  "), 2, " ");
            EXPECT_EQ(page.find(c.phrase), std::string::npos)
                << "page " << c.page << " speaks of \"" << c.phrase << "\": " << c.why;
        }
    });
}

// The menu-bar items of shell that open a dialog (labels ending in "..."),
// cascades' items included; Exit is left alone.
std::vector<Widget> dialogItems(Widget shell) {
    std::vector<Widget> items;
    std::function<void(Widget)> menu = [&](Widget pulldown) {
        for (Widget c : children(pulldown)) {
            if (!XtIsManaged(c)) continue;
            if (XmIsCascadeButton(c) || XmIsCascadeButtonGadget(c)) {
                if (subMenu(c)) menu(subMenu(c));
                continue;
            }
            std::string l = labelOf(c);
            if ((XmIsPushButton(c) || XmIsPushButtonGadget(c)) && l.size() > 3 &&
                l.compare(l.size() - 3, 3, "...") == 0 && l != "Exit...")
                items.push_back(c);
        }
    };
    eachWidget(shell, [&](Widget w) {
        unsigned char type = 0;
        if (!XmIsRowColumn(w)) return;
        XtVaGetValues(w, XmNrowColumnType, &type, nullptr);
        if (type != XmMENU_BAR) return;
        for (Widget c : children(w))
            if (subMenu(c)) menu(subMenu(c));
    });
    return items;
}

// The record of a dialog made by the dialog builder (its destroy callback
// frees it), or none.
DialogRec *recordOf(Widget w) {
    if (XtHasCallbacks(w, XmNdestroyCallback) != XtCallbackHasSome) return nullptr;
    XtCallbackList list = nullptr;
    XtVaGetValues(w, XmNdestroyCallback, &list, nullptr);
    for (int i = 0; list && list[i].callback; i++)
        if (list[i].callback == free_storage && list[i].closure == w) return dialogRecord(w);
    return nullptr;
}

// "Program -verb" of the command a dialog runs: the verb of its stem, or
// else the flag of its first field when that is a verb.
std::string commandOf(const DialogRec *r) {
    std::string stem = r->stem, command = stem.substr(0, stem.find(' '));
    if (stem.empty()) return "";
    size_t verb = stem.find(" -");
    std::string flag = r->fieldCount > 0 && r->flagLiteral[0] ? r->flagLiteral[0] : "";
    // The parent of a new component comes before its verb.
    bool option = verb != std::string::npos && stem.compare(verb, 9, " -parent ") == 0;
    if (verb != std::string::npos && !option) return command + stem.substr(verb, stem.find(' ', verb + 1) - verb);
    if (flag.rfind(" -", 0) == 0) return command + flag.substr(0, flag.find(' ', 1));
    return command;
}

TEST(GuiTexts, EveryDialogOfTheMenusHasItsFieldsAndItsCommandOnItsPage) {
    NEED_XVFB();
    GuiSandbox box;
    fillEveryWindow(box);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        openEveryWindow();
        // Every window with its line selected, then every item of its
        // menu bar that opens a dialog.
        std::vector<Widget> shells = {xlumen.appShell, compTreeView->shell};
        for (int w = 0; w < 20; w++) {
            if (!xlumen.window[w]) continue;
            if (xlumen.list[w] && listItems(xlumen.list[w]).size() > 0) selectLines(w, {1});
            shells.push_back(xlumen.window[w]);
        }
        int pressed = 0;
        for (Widget shell : shells)
            for (Widget item : dialogItems(shell)) {
                press(item);
                pressed++;
            }
        pump();
        int dialogs = 0;
        std::set<int> pages;
        eachWidget(xlumen.appShell, [&](Widget w) {
            if (!XmIsBulletinBoard(w) || !XtIsManaged(w)) return;
            int e = helpEntryOf(w);
            if (e <= 0) return;
            std::string page = help_entries[e].defaultText;
            std::vector<std::string> names = namesOf(w);
            for (const std::string &n : names)
                EXPECT_NE(page.find("\n   " + n + " "), std::string::npos)
                    << "page " << e << " has no field row " << n;
            // A group's title labels no field: its row says what the group
            // chooses, never to type the title's words.
            eachWidget(w, [&](Widget c) {
                if (c == w || !XtIsManaged(c) || !XtParent(c)) return;
                std::string name = XtName(c), parent = XtName(XtParent(c));
                bool title = name == "toggleTitle" || name == "listTitle" ||
                             (name == "label" && parent == "titleTextRowCol");
                if (!title) return;
                std::string label = labelOf(c);
                for (const PageRow &row : pageRows(page))
                    if (row.label == label)
                        EXPECT_NE(row.purpose.rfind("Type ", 0), 0u)
                            << "page " << e << ": the group " << label << " has no field to type into: "
                            << row.purpose;
            });
            // A field that the page sends the user to is one of the dialog.
            {
                std::string flat = page;
                for (char &ch : flat) ch = ch == '\n' ? ' ' : ch;
                while (flat.find("  ") != std::string::npos) flat.replace(flat.find("  "), 2, " ");
                std::set<std::string> labels(names.begin(), names.end());
                for (size_t at = flat.find(" field"); at != std::string::npos; at = flat.find(" field", at + 1)) {
                    size_t the = flat.rfind("the ", at);
                    if (the == std::string::npos || at - the > 40) continue;
                    std::string name = flat.substr(the + 4, at - the - 4);
                    if (name.empty() || !isupper((unsigned char)name[0])) continue;
                    EXPECT_TRUE(labels.count(name + ":")) << "page " << e << " names the " << name << " field";
                }
            }
            DialogRec *r = recordOf(w);
            std::string command = r ? commandOf(r) : "";
            if (command.find(' ') != std::string::npos && page.find("\nAuthority:") != std::string::npos) {
                // The page names the command the dialog runs.
                std::string flat = page;
                for (char &c : flat) c = c == '\n' ? ' ' : c;
                while (flat.find("  ") != std::string::npos) flat.replace(flat.find("  "), 2, " ");
                EXPECT_NE(flat.find("Authority: the command " + command + " "), std::string::npos)
                    << "page " << e << " does not name " << command;
            }
            // An open dialog's Name is the name of the new record of its kind.
            if (command.size() > 6 && command.compare(command.size() - 6, 6, " -open") == 0) {
                std::string kind = command.substr(0, command.find(' '));
                kind[0] = (char)tolower(kind[0]);
                size_t row = page.find("\n   Name: ");
                ASSERT_NE(row, std::string::npos) << "page " << e;
                size_t text = page.find_first_not_of(' ', row + 10);
                EXPECT_EQ(page.compare(text, 25 + kind.size() + 1, "Type the name of the new " + kind + "."), 0)
                    << "page " << e;
            }
            if (!names.empty()) dialogs++, pages.insert(e);
        });
        EXPECT_GT(pressed, 100);
        EXPECT_GT(dialogs, 100);
        EXPECT_GT(pages.size(), 90u);
    });
}

// The installed catalogues hold the built-in texts byte for byte, so that
// a client with NLSPATH set shows what it shows without it.
TEST(GuiTexts, TheBuiltCataloguesHoldTheDefaultTexts) {
    initialize();
    setenv("NLSPATH", NLS_DIR "/C/%N", 1);
    nl_catd ui = catalogOpen("tavoui.cat", 0), help = catalogOpen("tavohelp.cat", 0);
    ASSERT_NE(ui, (nl_catd)-1);
    ASSERT_NE(help, (nl_catd)-1);
    const char *missing = "\x01missing";
    int found = 0;
    for (int n = 1; n <= UI_MSG_COUNT; n++) {
        if (!*msg_entries[n]) continue;
        EXPECT_STREQ(catalogGet(ui, 1, n, missing), msg_entries[n]) << "UI message " << n;
        found++;
    }
    EXPECT_GT(found, 500);
    for (int n = 1; n < HELP_COUNT; n++) {
        if (!*help_entries[n].defaultText) continue;
        EXPECT_STREQ(catalogGet(help, 1, n, missing), help_entries[n].defaultText) << "help page " << n;
    }
    catalogClose(ui);
    catalogClose(help);
    unsetenv("NLSPATH");
}

}  // namespace

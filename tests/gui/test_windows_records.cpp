// test_windows_records.cpp - the Defects, Features and record-list windows
// (access, approval, approver, change history, environment, fix, host,
// notification, sizing, test and verification records) opened by their
// builders: titles, columns, menus item by item, the keys of a selected
// line, the query-field tables, raising an open window, the default query,
// double-clicks without a default action and repeated opening and closing.
#include "guikit.h"  // gtest before the X headers

#include <X11/IntrinsicP.h>
#include <X11/CompositeP.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <malloc.h>

#include <cstring>
#include <map>
#include <sstream>

#include "actions.h"
#include "builders.h"
#include "objwin.h"
#include "query.h"
#include "stal.h"

namespace {

// One expected item of an object menu: kind '3' or '4' (dispatcher
// type_3 or type_4), 'D' (a direct item) or '-' (separator).
struct Item {
    // Decides which of the checks apply to the item: '3' and '4' compare the callback with type_3
    // or type_4, 'D' expects a null closure and null user data, '-' checks the widget name and
    // nothing further.
    char kind;
    const char *label;
    const char *mnemonic;
    // Printed when the check after the press fails; it is not compared with anything in the
    // widget.
    const char *action;
};
struct Menu {
    // The widget name as XtName gives it, as opposed to the label the user reads. The Show cascade
    // of the Features window is named "cascade" where the other object menus have "button".
    const char *cascadeName;
    const char *label;
    const char *mnemonic;
    // Index into help_entries; after the build the widget of that entry must be the window's
    // shell.
    int help;
    std::vector<Item> items;
};
// One window: number, builder, shell name, title, icon name, own help page,
// whether it has a View menu, its object menus, its column titles, the
// title of its Open List dialog and the number of static query rows.
struct Win {
    // Index of the window in the xlumen arrays (window, list, itemTable, selection, queryTable),
    // and also the client data that close_window takes.
    int number;
    XtCallbackProc builder;
    const char *shellName, *title, *icon;
    int helpPage;
    // Shifts the object menus in the bar: they start at index 2 with a View menu and at index 1
    // without one, as in Change History.
    bool view;
    std::vector<Menu> menus;
    std::vector<const char *> columns;
    const char *queryTitle;
    // Counts the rows of kind 2 that stand before the closing row of kind 0, which is not
    // included.
    int queryRows;
};

// Its strings are null, so code that walks a menu must test the kind before it reads label,
// mnemonic or action.
const Item SEP = {'-', nullptr, nullptr, nullptr};

// The menus of the Defects (prefix "defect") and Features windows.
std::vector<Menu> defectMenus(const std::string &p, int actions, int modify, int show, const char *showName) {
    // Static because the Item entries keep bare c_str() pointers into these strings, and the table
    // built from them lives as long as the process.
    static std::vector<std::string> names;  // keeps the action names alive
    // Stores the joined name and returns a pointer to its characters: prefix "defect" and "design"
    // give "defect_design". The pointer stays good only while the vector does not move its
    // strings.
    auto a = [&](const char *n) {
        names.push_back(p + "_" + n);
        return names.back().c_str();
    };
    // Must come before the first a(): a growing vector moves its strings, and short strings hold
    // their characters inside the object, so pointers already handed out would dangle. One call
    // adds 25 names, the two calls in windows() make 50, and both fit in 100. Further prefixes or
    // many more items need a larger reserve.
    names.reserve(100);
    // The two windows share all labels, mnemonics and action suffixes; what differs is the prefix,
    // the three help pages and the widget name of the Show cascade.
    return {
        {"button", "Actions", "A", actions,
         {{'4', "Open...", "O", a("create")}, {'3', "Design...", "D", a("design")}, {'3', "Size...", "S", a("size")},
          {'3', "Review...", "R", a("review")}, {'3', "Accept...", "A", a("accept")}, {'3', "Verify...", "V", a("verify")},
          SEP, {'3', "Return...", "t", a("return")}, {'3', "Reopen...", "p", a("reopen")},
          {'3', "Add Remarks...", "m", a("add_note")}, SEP, {'3', "Cancel...", "n", a("cancel")}, SEP,
          {'3', "Create Tracks...", "k", a("track_create")}}},
        {"button", "Modify", "M", modify,
         {{'3', "Owner...", "O", a("reassign_owner")}, {'3', "Originator...", "r", a("reassign_orig")},
          {'3', "Component...", "C", a("reassign_comp")}, {'3', "Properties...", "P", a("modify")}}},
        {showName, "Show", "S", show,
         {{'4', "Details", "i", a("show_details")}, {'4', "Process Configurations", "g", a("show_process")}, SEP,
          {'D', "Change History...", "H", a("show_change_history")},
          {'D', "Sizing Records...", "z", a("show_sizing_records")},
          {'D', "Verification Records...", "V", a("show_verify_records")}, {'D', "Tracks...", "k", a("show_tracks")},
          {'D', "Approval Records...", "A", a("show_approval_records")},
          {'D', "Fix Records...", "F", a("show_fix_records")}, {'D', "Test Records...", "T", a("show_test_records")},
          {'D', "Level Members...", "M", a("show_inclusions")}}},
    };
}

// Built on the first call and shared by the tests as one constant table. The numbers have gaps,
// and number 4 is one of them, which the test of the common builder uses for its own window. Each
// window listed here also has an entry in keyCases(), whose loops look the builder up by number,
// so a new case there needs its row here first.
const std::vector<Win> &windows() {
    static const std::vector<Win> all = {
        {0, accessl, "access", "TAVO - Access Lists", "Access Lists", 375, true,
         {{"button", "Actions", "A", 381,
           {{'4', "Add...", "A", "access_create"}, SEP, {'4', "Remove...", "R", "access_delete"},
            {'4', "Restrict...", "e", "access_restrict"}}},
          {"button", "Show", "S", 382, {{'4', "Authority Actions", "A", "access_show_actions"}}}},
         {"Component", "User ID", "Authority", "Type", "User's Name", "Area"}, "Open Access List", 6},
        {1, approval, "approval", "TAVO - Approval Records", "Approval Records", 217, true,
         {{"button", "Actions", "A", 223,
           {{'4', "Create...", "C", "approval_create"}, {'4', "Accept...", "A", "approval_accept"},
            {'4', "Reject...", "R", "approval_reject"}, {'4', "Abstain...", "b", "approval_abstain"}, SEP,
            {'4', "Delete...", "D", "approval_delete"}}},
          {"button", "Modify", "M", 233, {{'4', "Owner...", "O", "approval_reassign"}}},
          {"button", "Show", "S", 236, {{'4', "Note History", "N", "approval_show_notes"}}}},
         {"Prefix", "Name", "Release", "Owner", "State", "Reference", "Created", "Updated", "Abstract"},
         "Open Approval Record List", 9},
        {2, approver, "approver", "TAVO - Approver Lists", "Approver Lists", 329, true,
         {{"button", "Actions", "A", 334,
           {{'4', "Add...", "A", "approver_create"}, SEP, {'4', "Remove...", "R", "approver_delete"}}}},
         {"Release", "Approver", "Approver's Name", "Area"}, "Open Approver List", 4},
        {3, change, "change", "TAVO - Change History", "Change History", 426, false, {},
         {"Prefix", "Name", "Path Name", "Version", "Type", "Release", "Level", "Reference", "Abstract"},
         "Open Change History List", 9},
        {5, defect, "defect", "TAVO - Defects", "Defects", 75, true, defectMenus("defect", 80, 81, 83, "button"),
         {"Prefix", "Name", "Component", "State", "Originator", "Owner", "Severity", "Age", "Reference", "Abstract"},
         "Open Defect List", 16},
        {6, feature, "feature", "TAVO - Features", "Features", 119, true,
         defectMenus("feature", 124, 125, 127, "cascade"),
         {"Prefix", "Name", "Component", "State", "Originator", "Owner", "Age", "Reference", "Abstract"},
         "Open Feature List", 11},
        {7, environment, "environment", "TAVO - Environment Lists", "Environment Lists", 339, true,
         {{"button", "Actions", "A", 344,
           {{'4', "Add...", "A", "environment_create"}, SEP, {'4', "Remove...", "R", "environment_delete"}}},
          {"button", "Modify", "M", 345, {{'4', "Tester...", "T", "environment_reassign"}}}},
         {"Environment", "Release", "Tester", "Tester's Name", "Area"}, "Open Environment List", 5},
        {9, fix, "fix", "TAVO - Fix Records", "Fix Records", 238, true,
         {{"button", "Actions", "A", 244,
           {{'4', "Create...", "C", "fix_create"}, {'4', "Complete...", "p", "fix_complete"}, SEP,
            {'4', "Activate...", "A", "fix_activate"}, SEP, {'4', "Delete...", "D", "fix_delete"}}},
          {"button", "Modify", "M", 252, {{'4', "Owner...", "O", "fix_reassign"}}},
          {"button", "Show", "S", 255,
           {{'4', "Note History", "N", "fix_show_notes"}, SEP,
            {'D', "Change History...", "H", "fix_show_change_history"}}}},
         {"Prefix", "Name", "Release", "Component", "State", "Owner", "Reference", "Created", "Updated", "Abstract"},
         "Open Fix Record List", 10},
        {10, host, "host", "TAVO - Host Lists", "Host Lists", 416, true,
         {{"button", "Actions", "A", 421,
           {{'4', "Add...", "A", "host_create"}, SEP, {'4', "Remove...", "R", "host_delete"}}}},
         {"Login", "Host Name", "User ID", "User's Name", "Area"}, "Open Host List", 5},
        {13, notify, "notification", "TAVO - Notification Lists", "Notification Lists", 388, true,
         {{"button", "Actions", "A", 394,
           {{'4', "Add...", "A", "notify_create"}, SEP, {'4', "Remove...", "R", "notify_delete"}}},
          {"button", "Show", "S", 395, {{'4', "Interest Actions", "I", "notify_show_actions"}}}},
         {"Component", "User ID", "Interest", "User's Name", "Area", "User's Mail Address"}, "Open Notification List",
         6},
        {15, sizing, "sizing", "TAVO - Sizing Records", "Sizing Records", 145, true,
         {{"button", "Actions", "A", 151,
           {{'4', "Create...", "C", "sizing_create"}, {'4', "Accept...", "A", "sizing_accept"},
            {'4', "Reject...", "R", "sizing_reject"}, SEP, {'4', "Delete...", "D", "sizing_delete"}}},
          {"button", "Modify", "M", 152, {{'4', "Owner...", "O", "sizing_reassign"}}},
          {"button", "Show", "S", 153,
           {{'4', "Details", "i", "sizing_show_details"}, {'4', "Note History", "N", "sizing_show_notes"}}}},
         {"Prefix", "Name", "Component", "Release", "State", "Owner", "Reference", "Created", "Updated", "Abstract"},
         "Open Sizing Record List", 11},
        {16, test_rec, "test", "TAVO - Test Records", "Test Records", 257, true,
         {{"button", "Actions", "A", 263,
           {{'4', "Accept...", "A", "test_rec_accept"}, {'4', "Reject...", "R", "test_rec_reject"},
            {'4', "Abstain...", "b", "test_rec_abstain"}}},
          {"button", "Modify", "M", 270, {{'4', "Owner...", "O", "test_rec_reassign"}}},
          {"button", "Show", "S", 273, {{'4', "Note History", "N", "test_rec_show_notes"}}}},
         {"Prefix", "Name", "Release", "Environment", "Owner", "State", "Reference", "Created", "Updated", "Abstract"},
         "Open Test Record List", 10},
        {19, verify, "verification", "TAVO - Verification Records", "Verification Records", 101, true,
         {{"button", "Actions", "A", 107,
           {{'4', "Accept...", "A", "verify_accept"}, {'4', "Reject...", "R", "verify_reject"},
            {'4', "Abstain...", "b", "verify_abstain"}}},
          {"button", "Modify", "M", 108, {{'4', "Owner...", "O", "verify_reassign"}}},
          {"button", "Show", "S", 109, {{'4', "Note History", "N", "verify_show_notes"}}}},
         {"Prefix", "Name", "Owner", "Component", "State", "Type", "Reference", "Created", "Updated", "Abstract"},
         "Open Verification Record List", 10},
    };
    return all;
}

// The first procedure and closure of a widget's activate callbacks.
std::pair<XtCallbackProc, XtPointer> activateOf(Widget w) {
    // The resource gives the toolkit's own list, ended by an entry with a null callback, so it is
    // read here and neither changed nor freed.
    XtCallbackList cbs = nullptr;
    XtVaGetValues(w, XmNactivateCallback, &cbs, nullptr);
    // A widget without callbacks can show up as a null list or as a list that holds just the
    // terminator; both give a pair of nulls, which callers can compare without a crash.
    if (!cbs || !cbs[0].callback) return {nullptr, nullptr};
    return {cbs[0].callback, cbs[0].closure};
}

// The column-title line of a window with each run of blanks made one.
std::string titleWords(int w) {
    // Reading word by word drops the padding that lines the titles up with their columns. A title
    // of two words keeps one blank, so "User ID" followed by "Authority" reads "User ID
    // Authority", the same text the test gets by joining the expected titles with single blanks.
    std::istringstream words(titleLine(w));
    std::string line, word;
    while (words >> word) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The window's menu-bar cascades, File to Help.
std::vector<Widget> barCascades(Widget shell) {
    // Takes the first widget named "menubar" under the shell, so the shell must exist and have its
    // bar already. The order of the children is what the tests index by.
    return children(findWidgets(shell, "menubar")[0]);
}

// A raw report line of n fields: the given ones, "v<i>" for the others.
std::string rawLine(int n, const std::map<int, std::string> &fields, int variant = 0) {
    // The variant keeps lines of one report apart. With 4 fields, {0: "r1", 1: "jdoe"} and variant
    // 1 the result is "r11|jdoe1|v2_1|v3_1" and a newline; with variant 0 the given values stay
    // bare and the line is "r1|jdoe|v2_0|v3_0".
    std::string line;
    for (int i = 0; i < n; i++) {
        auto f = fields.find(i);
        line += f != fields.end() ? f->second + (variant ? std::to_string(variant) : "")
                                  : "v" + std::to_string(i) + "_" + std::to_string(variant);
        // The last field ends in a newline instead of a bar, so lines can simply be appended to
        // one another to form a whole report.
        line += i + 1 < n ? "|" : "\n";
    }
    return line;
}

// Each entry ends with its newline so that a test can append further ones, as the default-query
// test does with fix_query.
const char *const TAVORC = "*family:\tfam1\n*userID:\tbob\n";

// Builds each window of the table in turn, holds its widgets against the table row and closes it
// before the next one is built, all within one started client.
TEST(GuiObjectWindows, EachWindowHasItsTitleColumnsMenusAndQueryTable) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        // A failed ASSERT leaves the lambda, not just the current loop round, so after one the
        // remaining windows are not tried. EXPECT is used wherever the following lines can still
        // run.
        ASSERT_EQ(startClient(), 0);
        for (const Win &win : windows()) {
            SCOPED_TRACE(win.shellName);
            // A builder has the signature of an Xt callback: the widget and call data are unused
            // here and the client data carries the where clause. The cast is needed because
            // XtPointer is a pointer to non-const void.
            win.builder(nullptr, const_cast<char *>("1=1"), nullptr);
            pump(50);
            Widget shell = xlumen.window[win.number];
            ASSERT_NE(shell, nullptr);
            EXPECT_STREQ(XtName(shell), win.shellName);
            char *title = nullptr, *icon = nullptr;
            XtVaGetValues(shell, XmNtitle, &title, XmNiconName, &icon, nullptr);
            EXPECT_STREQ(title, win.title);
            EXPECT_STREQ(icon, win.icon);
            // Building the window must enter its shell in the help table under the window's own
            // page; the pages of the object menus are checked with the menus below.
            EXPECT_EQ(help_entries[win.helpPage].widget, shell);
            std::string columns;
            for (const char *c : win.columns) columns += (columns.empty() ? "" : " ") + std::string(c);
            EXPECT_EQ(titleWords(win.number), columns);
            // The menu bar: File, View, the object menus, Options, Help.
            std::vector<Widget> bar = barCascades(shell);
            // File comes first and Options and Help come last for each window; View and the object
            // menus in between depend on the table row.
            std::vector<std::string> labels, expected = {"File"};
            if (win.view) expected.push_back("View");
            for (const Menu &m : win.menus) expected.push_back(m.label);
            expected.push_back("Options");
            expected.push_back("Help");
            for (Widget c : bar) labels.push_back(labelOf(c));
            // Fatal on purpose: equal vectors also have equal length, which keeps bar[first + m]
            // in range in the loop below.
            ASSERT_EQ(labels, expected);
            // Skips File, and View where there is one. For Change History the value is 1, but it
            // has no object menus, so the loop does not run.
            size_t first = win.view ? 2 : 1;
            for (size_t m = 0; m < win.menus.size(); m++) {
                const Menu &menu = win.menus[m];
                SCOPED_TRACE(menu.label);
                Widget cascade = bar[first + m];
                EXPECT_STREQ(XtName(cascade), menu.cascadeName);
                EXPECT_EQ(mnemonicOf(cascade), menu.mnemonic);
                EXPECT_EQ(XtHasCallbacks(cascade, XmNhelpCallback), XtCallbackHasSome);
                EXPECT_EQ(help_entries[menu.help].widget, shell);
                Widget pulldown = nullptr;
                XtVaGetValues(cascade, XmNsubMenuId, &pulldown, nullptr);
                ASSERT_NE(pulldown, nullptr);
                EXPECT_STREQ(XtName(pulldown), "pulldown");
                std::vector<Widget> items = children(pulldown);
                // Separators count as children of the pulldown, so they need their own entries in
                // the table. The check is fatal because the loop indexes menu.items by the
                // position of the widget.
                ASSERT_EQ(items.size(), menu.items.size());
                for (size_t i = 0; i < items.size(); i++) {
                    const Item &want = menu.items[i];
                    Widget got = items[i];
                    EXPECT_TRUE(XtIsManaged(got));
                    // Must come before the label checks, since a separator entry has null strings
                    // that must not reach SCOPED_TRACE or the comparisons.
                    if (want.kind == '-') {
                        EXPECT_STREQ(XtName(got), "separator") << i;
                        continue;
                    }
                    SCOPED_TRACE(want.label);
                    EXPECT_STREQ(XtName(got), "button");
                    EXPECT_EQ(labelOf(got), want.label);
                    EXPECT_EQ(mnemonicOf(got), want.mnemonic);
                    XmString accel = nullptr;
                    XtVaGetValues(got, XmNacceleratorText, &accel, nullptr);
                    EXPECT_EQ(compoundText(accel), "") << "no item has an accelerator";
                    // Starts at -1 so that a null found below was really read from the widget.
                    // This also matters for Access Lists, whose window number 0 looks like a null
                    // pointer.
                    XtPointer userData = (XtPointer)-1L;
                    XtVaGetValues(got, XmNuserData, &userData, nullptr);
                    // What is looked at depends on the kind: a dispatched item shares its
                    // procedure with other items and differs by closure, while a direct item has a
                    // procedure of its own.
                    auto [proc, closure] = activateOf(got);
                    if (want.kind == 'D') {
                        EXPECT_EQ(userData, nullptr);
                        EXPECT_EQ(closure, nullptr);
                    } else {
                        // The same dispatchers serve the items of many windows, so the item itself
                        // must say which window it belongs to; it does so through its user data.
                        EXPECT_EQ((long)userData, win.number);
                        EXPECT_EQ(proc, want.kind == '3' ? type_3 : type_4);
                    }
                    // The item reaches its action, with nothing selected:
                    // the action is the item's own client data.
                    press(got);
                    // For a direct item the closure was just found null, so the procedure is the
                    // thing to prove. For a dispatched item the procedure was compared above and
                    // the closure must hold the action.
                    EXPECT_TRUE(want.kind == 'D' ? proc != nullptr : closure != nullptr) << want.action;
                }
            }
            // The File menu's Open List... is given the window's table.
            QueryViewRec *q = xlumen.queryTable[win.number];
            // The table belongs to the window's entry in xlumen and must be there once the window
            // is built; the rows below are read through it.
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(q->window, win.number);
            EXPECT_STREQ(q->title, win.queryTitle);
            int rows = 0;
            // Walks the rows until the kind changes from 2. For Access Lists rows 0 to 5 are
            // counted, giving 6, and row 6 must then be the end mark of kind 0.
            while (q->rows[rows].kind == 2) {
                EXPECT_TRUE(q->rows[rows].label && *q->rows[rows].label) << rows;
                rows++;
            }
            EXPECT_EQ(rows, win.queryRows);
            EXPECT_EQ(q->rows[rows].kind, 0);
            Widget filePulldown = nullptr;
            XtVaGetValues(bar[0], XmNsubMenuId, &filePulldown, nullptr);
            // The first item of the File menu carries the query table as its closure, and it must
            // be the very same object, not an equal copy.
            EXPECT_EQ(activateOf(children(filePulldown)[0]).second, q);
            // The window number travels as a pointer; going through long first matches the
            // pointer's width and avoids a cast from a narrower int.
            close_window(nullptr, (XtPointer)(long)win.number, nullptr);
        }
    });
}

// A sample line of each window, its raw field count and the keys that
// selecting it gives (the prefix is never a key; a blank in a later
// column never shifts a key).
struct KeyCase {
    // Must be a number that windows() also has, because the tests call the result of builderOf
    // without testing it for null.
    int window;
    int fields;
    // Keyed by the position in the raw report line, which need not be the order of the columns on
    // screen: a fix record has its prefix in raw field 10 and its name in field 0, yet shows the
    // prefix first.
    std::map<int, std::string> values;
    // Four entries, matching the four key slots of a selection record; a slot that is null is
    // written here as an empty string.
    std::vector<std::string> keys;
};
const std::vector<KeyCase> &keyCases() {
    // The keys follow an order of their own, not that of the raw fields. For test records (window
    // 16) raw fields 2, 0, 3 and 7 become the keys "123", "r1", "env1" and "jdoe", while the
    // prefix "d" in field 1 is left out. Change History (window 3) gives no keys at all, although
    // its line has a name and a path.
    static const std::vector<KeyCase> cases = {
        {0, 6, {{0, "root"}, {1, "jdoe"}, {2, "John Doe"}, {4, "general"}}, {"root", "jdoe", "general", ""}},
        {1, 12, {{0, "d"}, {1, "123"}, {2, "r1"}, {3, "jdoe"}}, {"123", "r1", "jdoe", ""}},
        {2, 4, {{0, "r1"}, {1, "jdoe"}, {2, "John Doe"}}, {"r1", "jdoe", "", ""}},
        {3, 12, {{8, "d"}, {1, "123"}, {4, "src/a.c"}}, {"", "", "", ""}},
        {5, 47, {{0, "d"}, {1, "123"}, {2, "comp1"}}, {"123", "", "", ""}},
        {6, 42, {{0, "f"}, {1, "456"}, {2, "comp1"}}, {"456", "", "", ""}},
        {7, 5, {{0, "env1"}, {1, "r1"}, {2, "jdoe"}}, {"env1", "r1", "", ""}},
        {9, 13, {{10, "d"}, {0, "123"}, {1, "r1"}, {2, "comp1"}}, {"123", "r1", "comp1", ""}},
        {10, 5, {{0, "jd"}, {1, "box.example"}, {2, "jdoe"}, {3, "John Doe"}}, {"jd", "box.example", "jdoe", ""}},
        {13, 6, {{0, "root"}, {1, "jdoe"}, {2, "John Doe"}, {5, "open"}}, {"root", "jdoe", "open", ""}},
        {15, 13, {{11, "f"}, {0, "456"}, {1, "ref9"}, {2, "comp1"}, {3, "r1"}}, {"456", "comp1", "r1", ""}},
        {16, 12, {{1, "d"}, {2, "123"}, {0, "r1"}, {3, "env1"}, {7, "jdoe"}}, {"123", "r1", "env1", "jdoe"}},
        {19, 12, {{9, "d"}, {0, "123"}, {3, "jdoe"}, {11, "comp1"}}, {"123", "jdoe", "", ""}},
    };
    return cases;
}

// The builder of a window of the table.
XtCallbackProc builderOf(int window) {
    // A linear search that ends in null for an unknown number; the callers pass numbers from
    // keyCases() and the list of kept dialogs, which are all in the table.
    for (const Win &w : windows())
        if (w.number == window) return w.builder;
    return nullptr;
}

// Feeds each window a report of six lines, selects two of them and reads the keys back from the
// first selection record.
TEST(GuiObjectWindows, FilledWindowsGiveTheKeysOfTheirLines) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const KeyCase &c : keyCases()) {
            SCOPED_TRACE(c.window);
            std::string out;
            for (int v = 0; v < 6; v++) out += rawLine(c.fields, c.values, v);
            // The output has to be set before the builder is called, because building the window
            // with a clause is what runs the report.
            box.can("Report", out);
            builderOf(c.window)(nullptr, const_cast<char *>("1=1"), nullptr);
            pump(100);
            ASSERT_NE(xlumen.window[c.window], nullptr);
            EXPECT_EQ(xlumen.itemTable[c.window].count, 6);
            // Positions count from 1, as in a Motif list. Selecting two lines also shows that the
            // head of the selection is the first of them.
            selectLines(c.window, {1, 3});
            ASSERT_EQ(anySelection(c.window), 2);
            const SelectionRecord *r = xlumen.selection[c.window].head;
            std::vector<std::string> keys;
            // Constructing a std::string from a null pointer is undefined, so empty slots are
            // turned into "" first.
            for (int k = 0; k < 4; k++) keys.push_back(r->key[k] ? r->key[k] : "");
            EXPECT_EQ(keys, c.keys);
            pump(100);
            screenshot(xlumen.window[c.window], std::string("objwin-") + xlumen.windowName[c.window]);
            close_window(nullptr, (XtPointer)(long)c.window, nullptr);
            // Checked without pumping events: the slot must be null as soon as close_window
            // returns, since a builder that finds it filled would just raise the window.
            EXPECT_EQ(xlumen.window[c.window], nullptr);
        }
    });
}

// Opens Defects twice to see that the second call changes nothing, then marks the kept dialog
// variables and rebuilds their windows to see each one reset.
TEST(GuiObjectWindows, AnOpenWindowIsOnlyRaisedAndARebuildForgetsTheKeptDialogs) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    box.can("Report", rawLine(47, {{0, "d"}, {1, "123"}}));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        defect(nullptr, const_cast<char *>("state = 'open'"), nullptr);
        pump();
        Widget shell = xlumen.window[5];
        ASSERT_NE(shell, nullptr);
        // Taken after the first build, whose report has already been recorded, so any further call
        // shows up as a difference.
        size_t ran = box.calls().size();
        defect(nullptr, const_cast<char *>("state = 'closed'"), nullptr);
        EXPECT_EQ(xlumen.window[5], shell);
        EXPECT_EQ(box.calls().size(), ran) << "no report runs for an open window";
        // The clause of the second call is dropped, so the window still describes the records it
        // really shows.
        EXPECT_STREQ(xlumen.whereClause[5], "state = 'open'");
        // Every kept dialog of the windows is none after their next build.
        struct Kept {
            int window;
            // Address of the global variable that holds the dialog, so that one loop can set and
            // another can check them all.
            Widget *dialog;
        } const kept[] = {{5, &defectCreateW},      {5, &defectTrackCreateW}, {6, &featureCreateW},
                          {6, &featureTrackCreateW}, {0, &accessCreateW},      {0, &accessRestrictW},
                          {1, &approvalCreateW},    {2, &approverCreateW},    {7, &environmentCreateW},
                          {9, &fixCreateW},         {10, &hostCreateW},       {13, &notifyCreateW},
                          {15, &sizingCreateW}};
        // The application shell serves as a convenient non-null marker. Without it the variables
        // might be null from the start, and the check after the builds would prove nothing.
        for (const Kept &k : kept) *k.dialog = xlumen.appShell;
        // Defects is still open from above, and a builder leaves an open window as it is, so the
        // window has to be closed before a build can reset its two variables.
        close_window(nullptr, (XtPointer)5L, nullptr);
        for (const Kept &k : kept) {
            // Access Lists and Features each own two dialogs and are therefore called twice; the
            // second call meets an open window, which does no harm. Defects is left for its own
            // build after the loop.
            if (k.window != 5) builderOf(k.window)(nullptr, nullptr, nullptr);
        }
        defect(nullptr, nullptr, nullptr);
        for (const Kept &k : kept) EXPECT_EQ(*k.dialog, nullptr) << k.window;
        EXPECT_NE(xlumen.window[5], shell);
    });
}

// Opens each window with a null clause and again with an empty one, counting the commands run,
// while a default query is configured for one window.
TEST(GuiObjectWindows, TheDefaultQueryFillsAWindowOpenedWithoutAClause) {
    NEED_XVFB();
    GuiSandbox box;
    // Only the Fix Records window has a default query.
    box.tavorc(std::string(TAVORC) + "*fix_query:\tstate = 'active'\n");
    box.can("Report", rawLine(13, {{10, "d"}, {0, "123"}}));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const Win &win : windows()) {
            SCOPED_TRACE(win.shellName);
            // Counted anew for each window, because the record of calls keeps growing over the
            // whole loop.
            size_t ran = box.calls().size();
            win.builder(nullptr, nullptr, nullptr);
            pump(50);
            ASSERT_NE(xlumen.window[win.number], nullptr);
            if (win.number == 9) {
                // Fatal because back() in the next check must be the call that this window made,
                // not one left from earlier.
                ASSERT_EQ(box.calls().size(), ran + 1);
                EXPECT_EQ(box.calls().back().argv,
                          (std::vector<std::string>{"Report", "-raw", "-view", "FixView", "-where", "state = 'active'"}));
                // The canned report has a single line, so one item shows that the output of the
                // default query really reached the window.
                EXPECT_EQ(xlumen.itemTable[9].count, 1);
            } else {
                EXPECT_EQ(box.calls().size(), ran) << "an empty default query runs nothing";
                EXPECT_EQ(list_get_itemCount(xlumen.list[win.number]), 0);
            }
            // An empty clause is no clause.
            close_window(nullptr, (XtPointer)(long)win.number, nullptr);
            win.builder(nullptr, const_cast<char *>(""), nullptr);
            // The window was closed just before, so this is a full build and not a raise. Counting
            // from ran, Fix Records has then run two reports, one for each build, and the other
            // windows none.
            EXPECT_EQ(box.calls().size(), ran + (win.number == 9 ? 2 : 0));
        }
        EXPECT_TRUE(messageBoxes(xlumen.appShell).empty());
    });
}

TEST(GuiObjectWindows, ADoubleClickWithoutADefaultActionDoesNothing) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const KeyCase &c : keyCases()) {
            // Limits the test to the four windows that have nothing to open on a double-click:
            // Approver Lists, Change History, Environment Lists and Host Lists.
            if (c.window != 2 && c.window != 3 && c.window != 7 && c.window != 10) continue;
            SCOPED_TRACE(c.window);
            box.can("Report", rawLine(c.fields, c.values) + rawLine(c.fields, c.values, 1));
            builderOf(c.window)(nullptr, const_cast<char *>("1=1"), nullptr);
            pump(50);
            Widget list = xlumen.list[c.window];
            // XtHasCallbacks can answer that there is no list or that the list is empty; comparing
            // against XtCallbackHasSome accepts both.
            EXPECT_NE(XtHasCallbacks(list, XmNdefaultActionCallback), XtCallbackHasSome);
            selectLines(c.window, {1});
            size_t ran = box.calls().size();
            // The double-click is simulated by calling the list's callbacks with a filled-in
            // structure, so no pointer events or timing are involved. The fields not set below
            // stay zero.
            XmListCallbackStruct cb = {};
            cb.reason = XmCR_DEFAULT_ACTION;
            cb.item_position = 1;
            XtCallCallbacks(list, XmNdefaultActionCallback, &cb);
            pump(100);
            EXPECT_EQ(box.calls().size(), ran);
            // Dialogs may exist as widgets without being shown, so the test looks at whether each
            // one is managed and not at whether any is found.
            for (Widget p : findWidgets(xlumen.appShell, "prompt")) EXPECT_FALSE(XtIsManaged(p)) << "no dialog opens";
            EXPECT_EQ(infoWindowCount(), 0);
            EXPECT_TRUE(messageBoxes(xlumen.appShell).empty());
            EXPECT_EQ(anySelection(c.window), 1) << "the selection stays";
        }
    });
}

// The toolkit keeps a little memory for every widget it ever made, so the
// heap may grow with the rounds; what the windows keep of their records
// would grow with the records, so 25 rounds with long lists must not grow
// the heap more than 25 rounds with short ones.
TEST(GuiObjectWindows, OpeningAndClosingFiftyTimesLeaksNothing) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::map<int, std::string> outputs[2];
        // Two lines against 300 for each window: the rounds make the same widgets in both sizes,
        // and the number of records is the difference.
        const int lines[2] = {2, 300};
        for (int size = 0; size < 2; size++)
            for (const KeyCase &c : keyCases())
                for (int v = 0; v < lines[size]; v++) outputs[size][c.window] += rawLine(c.fields, c.values, v);
        // Positions 1 to 300; a round takes the first 2 or all 300 of them, so each line of each
        // window is selected and gets its selection record.
        std::vector<int> all(lines[1]);
        for (int i = 0; i < lines[1]; i++) all[i] = i + 1;
        // One round opens all 13 windows, selects their lines and then closes them all, so the
        // windows exist side by side before the first one goes. Events are pumped after both
        // halves, which lets pending work finish before the heap is measured.
        auto cycle = [&](int size) {
            for (const KeyCase &c : keyCases()) {
                // Replaced before each builder call, since all windows run the same Report command
                // but need lines with their own number of fields.
                box.can("Report", outputs[size][c.window]);
                builderOf(c.window)(nullptr, const_cast<char *>("1=1"), nullptr);
                selectLines(c.window, std::vector<int>(all.begin(), all.begin() + lines[size]));
            }
            pump(20);
            for (const KeyCase &c : keyCases()) close_window(nullptr, (XtPointer)(long)c.window, nullptr);
            pump(20);
        };
        // One round of each size runs before anything is measured, so that memory and widgets made
        // once on first use are not counted as growth.
        cycle(0);
        cycle(1);
        int widgets = countWidgets(xlumen.appShell);
        long grown[2];
        for (int size = 0; size < 2; size++) {
            // uordblks is the number of bytes currently allocated from malloc. The difference is
            // taken in size_t and then cast to long, so a heap that shrank comes out negative
            // instead of huge.
            size_t heap = mallinfo2().uordblks;
            for (int i = 0; i < 25; i++) cycle(size);
            grown[size] = (long)(mallinfo2().uordblks - heap);
        }
        // The number of widgets must be back where it was after the first two rounds, which is a
        // separate matter from the memory the toolkit keeps.
        EXPECT_EQ(countWidgets(xlumen.appShell), widgets);
        for (const KeyCase &c : keyCases()) {
            EXPECT_EQ(xlumen.window[c.window], nullptr);
            EXPECT_EQ(xlumen.selection[c.window].head, nullptr);
            EXPECT_EQ(xlumen.itemTable[c.window].items, nullptr);
        }
        // Subtracting the short rounds cancels the growth that both sizes share. The long rounds
        // handle 25 * 13 * 298 = 96850 more lines, so even 3 bytes kept for each line would come
        // to 290550 and exceed the limit of 262144, while small variations in the heap still pass.
        EXPECT_LT(grown[1] - grown[0], 256 * 1024)
            << "short lists: " << grown[0] << " bytes, long lists: " << grown[1] << " bytes";
    });
}

// What the items of the description below were called with.
std::vector<std::string> probeCalls;
// Records whether the dispatcher passed the shell of window 4 as the parent, and returns null
// because it makes no dialog.
Widget probeAction(Widget parent, char **) {
    probeCalls.push_back(parent == xlumen.window[4] ? "action over the window" : "action elsewhere");
    return nullptr;
}
// The closure is a string literal from the item's description, so the text recorded tells which
// item was called.
void probeCallback(Widget, XtPointer data, XtPointer) { probeCalls.push_back(static_cast<const char *>(data)); }

// Describes a small window of its own under number 4 and builds it with build_list_window, to
// reach item kinds and options that the tables of the real windows above do not check.
TEST(GuiObjectWindows, TheCommonBuilderMakesSubmenusAcceleratorsAndViewItems) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        using I = ObjectItem;
        // The first two numbers select the label and the mnemonic; the checks below expect 273 to
        // read "Component Tree...". The last value is the closure that probeCallback receives.
        static const ObjectItem view[] = {{I::DIRECT, 273, 357, probeCallback, nullptr, (XtPointer) "view item"}};
        // The six entries make four children of the menu: the item with F5, the submenu's cascade,
        // the separator and the direct item. SUBMENU sends the entries after it into a new
        // pulldown until END, which makes no widget itself and returns to the outer menu.
        static const ObjectItem items[] = {
            {I::DISPATCH, 34, 98, type_4, probeAction, nullptr, 931, "<Key>F5"},
            {I::SUBMENU, 87, 152, nullptr, nullptr},
            {I::DISPATCH, 35, 99, type_4, probeAction},
            {I::END, 0, 0, nullptr, nullptr},
            {I::SEPARATOR, 0, 0, nullptr, nullptr},
            {I::DIRECT, 68, 133, probeCallback, nullptr, (XtPointer) "direct item"},
        };
        // After the build, 253 must read "Defects" and 355 must be the help page entered for this
        // shell; "objects" is the widget name of the cascade.
        static const ObjectMenu menus[] = {{253, 362, 355, "objects", OBJ_LIST(items)}};
        static Widget kept = nullptr;
        // Holds addresses of dialog variables, not their values, so that the builder can set the
        // variables themselves to null.
        static Widget *const cached[] = {&kept};
        static const ListWindowDesc desc = {4, OBJ_LIST(cached), OBJ_LIST(view), OBJ_LIST(menus)};
        // Non-null before the build, so that the null found afterwards can come from the builder
        // alone.
        kept = xlumen.appShell;
        Widget shell = build_list_window(desc, nullptr);
        pump();
        ASSERT_EQ(shell, xlumen.window[4]);
        EXPECT_EQ(kept, nullptr);
        std::vector<Widget> bar = barCascades(shell);
        // File, View, the one object menu, Options and Help; the object menu is therefore at index
        // 2.
        ASSERT_EQ(bar.size(), 5u);
        EXPECT_STREQ(XtName(bar[2]), "objects");
        EXPECT_EQ(labelOf(bar[2]), "Defects");
        EXPECT_EQ(help_entries[355].widget, shell);
        Widget pd = nullptr;
        XtVaGetValues(bar[2], XmNsubMenuId, &pd, nullptr);
        std::vector<Widget> got = children(pd);
        // Fatal, because the checks and presses below index up to got[3].
        ASSERT_EQ(got.size(), 4u);
        // An item with an accelerator carries its text and translation.
        XmString text = nullptr;
        char *accel = nullptr;
        XtVaGetValues(got[0], XmNacceleratorText, &text, XmNaccelerator, &accel, nullptr);
        EXPECT_EQ(compoundText(text), "F5");
        EXPECT_STREQ(accel, "<Key>F5");
        // The submenu: a cascade "button" over its own "subPulldown".
        EXPECT_STREQ(XtName(got[1]), "button");
        EXPECT_EQ(labelOf(got[1]), "Default Query");
        EXPECT_EQ(mnemonicOf(got[1]), "D");
        Widget sub = nullptr;
        XtVaGetValues(got[1], XmNsubMenuId, &sub, nullptr);
        ASSERT_NE(sub, nullptr);
        EXPECT_STREQ(XtName(sub), "subPulldown");
        std::vector<Widget> inner = children(sub);
        // The one item between SUBMENU and END went into the inner pulldown, so it is not among
        // the four children of the outer one.
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(labelOf(inner[0]), "Add...");
        EXPECT_STREQ(XtName(got[2]), "separator");
        // Items after the submenu's end go back into the menu.
        EXPECT_EQ(labelOf(got[3]), "Details");
        press(got[0]);
        press(inner[0]);
        press(got[3]);
        // The View menu: the common items, then the window's own.
        Widget viewPd = nullptr;
        XtVaGetValues(bar[1], XmNsubMenuId, &viewPd, nullptr);
        std::vector<Widget> viewItems = children(viewPd);
        // Three common items followed by the one from the description, which therefore sits at
        // index 3.
        ASSERT_EQ(viewItems.size(), 4u);
        EXPECT_STREQ(XtName(viewItems[0]), "confirmation");
        EXPECT_STREQ(XtName(viewItems[1]), "autoRefresh");
        EXPECT_EQ(labelOf(viewItems[2]), "Refresh Now");
        EXPECT_EQ(labelOf(viewItems[3]), "Component Tree...");
        press(viewItems[3]);
        // The order is that of the presses: the F5 item and the submenu's item both go through
        // type_4 to probeAction, then come the two direct items with their own texts. It also
        // shows that an item inside a submenu still gets the window as its parent.
        EXPECT_EQ(probeCalls, (std::vector<std::string>{"action over the window", "action over the window",
                                                        "direct item", "view item"}));
    });
}

// What an action behind the Defects window's Design... item was handed.
std::vector<std::string> handedKeys;
// Copies the four key slots into strings right away, so the test does not depend on how long the
// dispatcher keeps them, and marks a null slot as "(none)" to tell it from an empty one.
Widget keysAction(Widget, char **slots) {
    for (int i = 0; i < 4; i++) handedKeys.push_back(slots[i] ? slots[i] : "(none)");
    return nullptr;
}

// Four defects are loaded and three selected, so a dispatcher that passed every line, or more than
// the names, would be noticed.
TEST(GuiObjectWindows, TheDefectsActionsReceiveTheSelectedNamesOnly) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    std::string out;
    // Just the name differs between the lines; all of them share the component "comp1", which must
    // not turn up among the keys.
    for (const char *name : {"123", "124", "125", "126"}) out += rawLine(47, {{0, "d"}, {1, name}, {2, "comp1"}});
    box.can("Report", out);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        defect(nullptr, const_cast<char *>("1=1"), nullptr);
        pump();
        selectLines(5, {1, 2, 3});
        Widget actions = nullptr;
        // Index 2 is the Actions cascade, after File and View; its second child is Design...,
        // after Open....
        XtVaGetValues(barCascades(xlumen.window[5])[2], XmNsubMenuId, &actions, nullptr);
        Widget design = children(actions)[1];
        // Guards the indexes above: if the menu is rearranged, the test stops here instead of
        // calling the dispatcher of another item.
        ASSERT_EQ(labelOf(design), "Design...");
        // The item's dispatcher with a recording action in place of its own.
        auto [proc, closure] = activateOf(design);
        ASSERT_NE(proc, nullptr);
        // The real button is passed as the widget because its user data tells the dispatcher which
        // window's selection to use; the closure is replaced so that no dialog is built.
        proc(design, (XtPointer)keysAction, nullptr);
        // The names of the three selected lines arrive joined in slot 0, each followed by a blank,
        // the last one too. The unselected "126" is missing and the other three slots are null.
        EXPECT_EQ(handedKeys, (std::vector<std::string>{"123 124 125 ", "(none)", "(none)", "(none)"}));
    });
}

}  // namespace

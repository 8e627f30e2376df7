// test_windows_objects.cpp - the Levels, Level Members, Components, Users,
// Files, Releases and Tracks windows: their object menus item by item, the
// keys their lines give, opening once and raising, their kept dialogs, the
// default query, double-clicks without a selection, and fifty rounds of
// opening and closing all of them; each filled from the recording program
// and written as a screenshot.
#include "guikit.h"  // gtest before the X headers

#include <X11/IntrinsicP.h>
#include <Xm/List.h>
#include <malloc.h>

#include <cstring>

#include "actions.h"
#include "builders.h"
#include "stal.h"

namespace {

// The smallest profile the tests share. It sets no default query; the test that needs one appends
// its own lines.
const char *const TAVORC = "*family:\tfam1\n*userID:\tbob\n";

// ---- reading the widgets ----

// ---- what the windows must hold ----

// One entry: "-" a separator, ">label" a submenu (its entries follow up to
// "<"), otherwise a push button calling call with data.  userData -1 means
// the window's number (a dispatcher entry), else the value itself.
struct Want {
    const char *label;
    // The empty defaults serve the separators and the "<" marks, which are written as a label
    // alone.
    const char *mnemonic = "";
    XtCallbackProc call = nullptr;
    XtPointer data = nullptr;
    // The Change History entry of the Files window is the one that gives a real value here, 8;
    // direct callbacks made with C expect 0.
    long userData = 0;
    // Null is a claim too: the button must then have no accelerator, and its accelerator text must
    // be missing or empty.
    const char *accelerator = nullptr;
    const char *acceleratorText = nullptr;
};
// A dispatcher entry: the button calls one of the type_ functions and passes the action as client
// data. The -1 is replaced by the window's number when the entry is checked.
#define D(label, mn, type, action) {label, mn, type, (XtPointer)action, -1}
// An entry that calls its function directly. The number goes through long so that it has the width
// of a pointer.
#define C(label, mn, callback, data) {label, mn, callback, (XtPointer)(long)(data), 0}
const Want SEP = {"-"};
// Closes the submenu opened by the last ">" entry. It stands for no widget, so it uses up no
// position.
const Want END = {"<"};

struct WantMenu {
    const char *label;
    const char *mnemonic;
    // Motif resources can be set by widget name, so the name is checked as well. Most cascades are
    // called "button", some "cascade".
    const char *name;  // widget name of the cascade
    // Index into help_entries. The entry must both belong to the window's shell and be the client
    // data of the cascade's help callback.
    int helpEntry;
    std::vector<Want> entries;
};

struct WantWindow {
    int window;
    XtCallbackProc builder;
    const char *title;
    // Empty for all windows but Components, which adds a separator and its Tree entry.
    std::vector<Want> viewExtra;  // after Confirmation, Auto Refresh and Refresh Now
    std::vector<WantMenu> menus;
};

// Ten entries shared by the Defects and Features submenus. The kind is pasted into the function
// names: STATES(defect) gives component_show_defects for All and component_show_defect_open for
// Open.
#define STATES(kind)                                                                                         \
    C("All...", "A", component_show_##kind##s, 0), C("Open...", "O", component_show_##kind##_open, 0),       \
        C("Design...", "D", component_show_##kind##_design, 0), C("Size...", "S", component_show_##kind##_size, 0), \
        C("Review...", "e", component_show_##kind##_review, 0),                                              \
        C("Working...", "W", component_show_##kind##_working, 0),                                            \
        C("Verify...", "V", component_show_##kind##_verify, 0),                                              \
        C("Returned...", "R", component_show_##kind##_returned, 0),                                          \
        C("Canceled...", "l", component_show_##kind##_canceled, 0),                                          \
        C("Closed...", "C", component_show_##kind##_closed, 0)

// Built on the first call and then shared by reference. As an example of a row, D("Create...",
// "C", type_4, level_create) under Levels expects a button that calls type_4 with level_create as
// client data and 11 as user data.
const std::vector<WantWindow> &wantWindows() {
    static const std::vector<WantWindow> windows = {
        {11, level, "TAVO - Levels", {},
         {{"Actions", "A", "button", 280,
           {D("Create...", "C", type_4, level_create), D("Extract...", "E", type_2, level_extract),
            D("Check...", "h", type_2, level_check), D("Commit...", "m", type_2, level_commit),
            D("Complete...", "p", type_2, level_complete), SEP, D("Delete...", "D", type_2, level_delete), SEP,
            D("Add Level Members...", "b", type_2, level_inclusion_create)}},
          {"Modify", "M", "button", 281,
           {D("Name...", "N", type_1, level_rename), D("Owner...", "O", type_2, level_reassign_owner),
            D("Properties...", "P", type_2, level_modify)}},
          {"Show", "S", "cascade", 283,
           {D("Details", "i", type_4, level_details), SEP, C("Change History...", "H", level_TreeView, 11),
            C("Level Members...", "M", level_show_members, 0)}}}},
        {12, inclusion, "TAVO - Level Members", {},
         {{"Actions", "A", "button", 301,
           {D("Add...", "A", type_4, inclusion_create), D("Remove...", "R", type_4, inclusion_delete)}},
          {"Show", "S", "button", 302, {C("Change History...", "H", inclusion_show_change_history, 0)}}}},
        {4, component, "TAVO - Components", {SEP, C("Tree...", "T", comp_TreeView, 4)},
         {{"Actions", "A", "button", 357,
           {D("Create...", "C", type_4, component_create), D("Link...", "n", type_3, component_link),
            D("Unlink...", "U", type_3, component_unlink), D("Recreate...", "R", type_3, component_recreate), SEP,
            D("Delete...", "D", type_3, component_delete), SEP,
            D("Open Defect...", "O", type_3, component_defect_create),
            D("Open Feature...", "F", type_3, component_feature_create),
            D("Add Access...", "A", type_3, component_access_create),
            D("Add Notification...", "t", type_3, component_notify_create)}},
          {"Modify", "M", "button", 358,
           {D("Name...", "N", type_1, component_rename), D("Owner...", "O", type_3, component_reassign_owner),
            D("Properties...", "P", type_3, component_modify)}},
          {"Show", "S", "button", 360,
           {D("Details", "i", type_4, component_show_details),
            D("Process Configurations", "g", type_4, component_show_process), SEP,
            C("Access Lists...", "A", component_show_access_lists, 0),
            C("Notification Lists...", "N", component_show_notify_lists, 0), {">Defects", "D"}, STATES(defect),
            END, {">Features", "e"}, STATES(feature), END, C("Files...", "F", component_show_files, 0),
            C("Releases...", "R", component_show_releases, 0)}}}},
        {18, user, "TAVO - Users", {},
         {{"Actions", "A", "button", 405,
           {D("Create...", "C", type_4, user_create), D("Recreate...", "R", type_3, user_recreate), SEP,
            D("Delete...", "D", type_3, user_delete), SEP, D("Add Host...", "H", type_3, user_host_create)}},
          {"Modify", "M", "button", 406,
           {D("User ID...", "U", type_1, user_rename), D("Properties...", "P", type_3, user_modify)}},
          {"Show", "S", "cascade", 407,
           {D("Details", "i", type_4, user_show_details), SEP, C("Host Lists...", "H", user_show_host_lists, 0)}}}},
        {8, file, "TAVO - Files", {},
         {{"Actions", "A", "button", 171,
           {D("Create...", "C", type_4, file_create),
            {"Check Out...", "O", type_2, (XtPointer)file_out, -1, "Shift Alt <Key>L", "Shift+Alt+L"},
            {"Check In...", "I", type_2, (XtPointer)file_in, -1, "Shift Alt <Key>N", "Shift+Alt+N"},
            D("Extract...", "E", type_2, file_extract), D("Lock...", "L", type_2, file_lock),
            D("Unlock...", "k", type_2, file_unlock), SEP, D("Link...", "n", type_2, file_link),
            D("Undo...", "U", type_2, file_undo), D("Recreate...", "R", type_2, file_recreate), SEP,
            D("Delete...", "D", type_2, file_delete), D("Destroy...", "y", type_2, file_destroy)}},
          {"Modify", "M", "button", 184,
           {D("Path Name...", "P", type_1, file_rename), D("Component...", "C", type_2, file_reassign_comp),
            D("Properties...", "r", type_2, file_modify)}},
          {"Show", "S", "button", 188,
           {D("Contents...", "C", type_2, file_show_content), D("Details", "i", type_4, file_show_details),
            D("Differences...", "D", type_1, file_show_differences), SEP,
            {"Change History...", "H", file_TreeView, (XtPointer)8L, 8}}}}},
        {14, release, "TAVO - Releases", {},
         {{"Actions", "A", "button", 311,
           {D("Create...", "C", type_4, release_create), D("Extract...", "E", type_3, release_extract),
            D("Link...", "n", type_3, release_link), SEP, D("Recreate...", "R", type_3, release_recreate), SEP,
            D("Delete...", "D", type_3, release_delete), SEP,
            D("Add Approvers...", "A", type_3, release_approver_create),
            D("Add Environments...", "v", type_3, release_environment_create)}},
          {"Modify", "M", "button", 312,
           {D("Name...", "N", type_1, release_rename), D("Owner...", "O", type_3, release_reassign_owner),
            D("Component...", "C", type_3, release_reassign_comp), D("Properties...", "P", type_3, release_modify)}},
          {"Show", "S", "button", 314,
           {D("Details", "i", type_4, release_show_details), D("Files Locked", "o", type_4, release_show_locked),
            D("Process Configurations", "g", type_4, release_show_process), SEP,
            C("Approver Lists...", "p", release_show_approver_lists, 0),
            C("Environment Lists...", "E", release_show_env_lists, 0), C("Files...", "F", release_show_files, 0),
            C("Tracks...", "k", release_show_tracks, 0), C("Levels...", "L", release_show_levels, 0)}}}},
        {17, track, "TAVO - Tracks", {},
         {{"Actions", "A", "button", 198,
           {D("Create...", "C", type_4, track_create), D("Integrate...", "I", type_2, track_integrate),
            D("Check...", "h", type_2, track_linkage), D("Commit...", "m", type_2, track_commit),
            D("Test...", "s", type_2, track_test), D("Complete...", "p", type_2, track_complete), SEP,
            D("Fix...", "F", type_2, track_fix), SEP, D("Cancel...", "n", type_2, track_cancel)}},
          {"Modify", "M", "button", 207,
           {D("Owner...", "O", type_2, track_reassign_owner), D("Properties...", "P", type_2, track_modify)}},
          {"Couplings", "C", "button", 210,
           {D("Add...", "A", type_2, track_create_linkage), SEP, D("Remove...", "R", type_2, track_delete_linkage)}},
          {"Show", "S", "cascade", 214,
           {D("Details", "i", type_4, track_show_details), D("Note History", "N", type_4, track_show_notes), SEP,
            C("Change History...", "H", track_show_change_history, 0),
            C("Approval Records...", "A", track_show_approval_records, 0),
            C("Fix Records...", "F", track_show_fix_records, 0),
            C("Test Records...", "T", track_show_test_records, 0),
            C("Level Members...", "M", track_show_inclusions, 0)}}}},
    };
    return windows;
}

// Compares the entries of pulldown (from index first) with want, where
// names the window and menu for the messages.
void checkEntries(Widget pulldown, size_t first, const std::vector<Want> &want, int window, const std::string &where) {
    // The walk keeps two stacks in step, the open pulldowns and the next position in each. In the
    // Show menu of Components, ">Defects" is position 5; its ten entries count from 0 in the
    // submenu, "<" drops that level, and ">Features" goes on at 6.
    std::vector<Widget> got = children(pulldown);
    // Without this check a menu shorter than first would still be walked from a position behind
    // its end.
    ASSERT_GE(got.size(), first) << where;
    std::vector<Widget> stack = {pulldown};
    std::vector<size_t> index = {first};
    for (const Want &w : want) {
        std::string at = where + " / " + w.label;
        if (!strcmp(w.label, "<")) {
            std::vector<Widget> rest = children(stack.back());
            // Entries of the table were all found by now, so any position left over is a button
            // the table does not know.
            EXPECT_EQ(index.back(), rest.size()) << at << ": the submenu has more entries";
            stack.pop_back(), index.pop_back();
            continue;
        }
        // Read again for every entry, because the current level changes with each submenu opened
        // or closed.
        std::vector<Widget> here = children(stack.back());
        // Ends the function, since the next line would otherwise read behind the last child.
        ASSERT_LT(index.back(), here.size()) << at << ": missing";
        // The position moves on before a submenu is pushed, so after its "<" the parent continues
        // with the next sibling.
        Widget g = here[index.back()++];
        if (!strcmp(w.label, "-")) {
            EXPECT_STREQ(XtName(g), "separator") << at;
            continue;
        }
        EXPECT_STREQ(XtName(g), "button") << at;
        EXPECT_EQ(mnemonicOf(g), w.mnemonic) << at;
        if (w.label[0] == '>') {
            // The label without its leading ">" mark.
            EXPECT_EQ(labelOf(g), w.label + 1) << at;
            Widget sub = subMenu(g);
            ASSERT_NE(sub, nullptr) << at;
            EXPECT_STREQ(XtName(sub), "subPulldown") << at;
            // XtCallbackHasNone says that the button has a help callback list and that it is
            // empty. Help is expected on the cascades of the menu bar, not on submenus.
            EXPECT_EQ(XtHasCallbacks(g, XmNhelpCallback), XtCallbackHasNone) << at;
            // Pushed as a pair; the two stacks must have the same depth for back() to mean the
            // same level.
            stack.push_back(sub), index.push_back(0);
            continue;
        }
        EXPECT_EQ(labelOf(g), w.label) << at;
        // Xt returns a list that ends with a null callback. It is only read here and not freed.
        XtCallbackList calls = nullptr;
        XtVaGetValues(g, XmNactivateCallback, &calls, nullptr);
        ASSERT_NE(calls, nullptr) << at;
        EXPECT_EQ(calls[0].callback, w.call) << at;
        // The closure tells apart entries that share a dispatcher: several buttons call type_2 and
        // differ in nothing but the action passed.
        EXPECT_EQ(calls[0].closure, w.data) << at;
        // A null second entry is the end mark of the list. A second callback would make one click
        // act twice.
        EXPECT_EQ(calls[1].callback, nullptr) << at << ": one callback only";
        XtPointer user = nullptr;
        XtVaGetValues(g, XmNuserData, &user, nullptr);
        // The dispatcher finds its window through this number, so a wrong value would act on the
        // selection of another window.
        EXPECT_EQ((long)user, w.userData == -1 ? window : w.userData) << at;
        XmString text = nullptr;
        char *accel = nullptr;
        XtVaGetValues(g, XmNacceleratorText, &text, XmNaccelerator, &accel, nullptr);
        if (w.accelerator) {
            EXPECT_STREQ(accel, w.accelerator) << at;
            EXPECT_EQ(compoundText(text), w.acceleratorText) << at;
        } else {
            EXPECT_EQ(accel, nullptr) << at;
            // Motif may report a missing text as null or as an empty string; both are accepted.
            if (text) EXPECT_EQ(compoundText(text), "") << at;
        }
    }
    // All submenus are closed again, so the front position belongs to the pulldown itself. It
    // started at first and must have reached the last child.
    EXPECT_EQ(index.front(), got.size()) << where << ": more entries than the table";
}

// Compares the real widget tree with the table in both directions: an entry missing from the
// window fails, and so does one missing from the table.
TEST(GuiObjectWindowsB, EachWindowHasTheMenusOfItsTable) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const WantWindow &ww : wantWindows()) {
            std::string name = "window " + std::to_string(ww.window);
            // No clause is given and the profile has no default query, so the windows come up
            // empty; the menus do not depend on list lines.
            ww.builder(nullptr, nullptr, nullptr);
            pump(100);
            Widget shell = xlumen.window[ww.window];
            ASSERT_NE(shell, nullptr) << name;
            char *title = nullptr;
            XtVaGetValues(shell, XmNtitle, &title, nullptr);
            EXPECT_STREQ(title, ww.title) << name;
            std::vector<Widget> menubars = findWidgets(shell, "menubar");
            ASSERT_EQ(menubars.size(), 1u) << name;
            // Its size is asserted before it is indexed. Tracks, with four object menus, must have
            // eight children.
            std::vector<Widget> bar = children(menubars[0]);
            // File, View, the object menus, Options, Help.
            ASSERT_EQ(bar.size(), ww.menus.size() + 4) << name;
            EXPECT_EQ(labelOf(bar[0]), "File") << name;
            EXPECT_EQ(labelOf(bar[1]), "View") << name;
            EXPECT_EQ(labelOf(bar[bar.size() - 2]), "Options") << name;
            EXPECT_EQ(labelOf(bar.back()), "Help") << name;
            for (size_t m = 0; m < ww.menus.size(); m++) {
                const WantMenu &wm = ww.menus[m];
                // The object menus start behind File and View, hence the offset of 2.
                Widget c = bar[m + 2];
                std::string at = name + " " + wm.label;
                EXPECT_EQ(labelOf(c), wm.label) << at;
                EXPECT_EQ(mnemonicOf(c), wm.mnemonic) << at;
                EXPECT_STREQ(XtName(c), wm.name) << at;
                // Building the window must enter its shell here. An entry that still held an older
                // shell would point to a widget that is gone.
                EXPECT_EQ(help_entries[wm.helpEntry].widget, shell) << at;
                XtCallbackList help = nullptr;
                XtVaGetValues(c, XmNhelpCallback, &help, nullptr);
                ASSERT_NE(help, nullptr) << at;
                EXPECT_EQ(help[0].callback, FmHelpCB) << at;
                EXPECT_EQ(help[0].closure, &help_entries[wm.helpEntry]) << at;
                Widget pd = subMenu(c);
                ASSERT_NE(pd, nullptr) << at;
                EXPECT_STREQ(XtName(pd), "pulldown") << at;
                // Starts at 0, since an object menu has no common items in front of its own.
                checkEntries(pd, 0, wm.entries, ww.window, at);
            }
            // The View menu: its three common items, then the window's own.
            checkEntries(subMenu(bar[1]), 3, ww.viewExtra, ww.window, name + " View");
        }
    });
}

// ---- filled windows ----

// A raw report line of n fields, fields[i] given, the rest "x<i>".
std::string rawLine(int n, std::vector<std::pair<int, std::string>> fields) {
    // rawLine(3, {{1, "b"}}) gives "x0|b|x2" and a newline. The fillers name their column, so a
    // window that reads the wrong one shows it. Given positions may come in any order but must be
    // below n, as they are not checked.
    std::vector<std::string> f(n);
    for (int i = 0; i < n; i++) f[i] = "x" + std::to_string(i);
    for (auto &p : fields) f[p.first] = p.second;
    std::string line;
    // The bar goes in front of every field but the first, so n fields have n - 1 bars and none at
    // the end.
    for (int i = 0; i < n; i++) line += (i ? "|" : "") + f[i];
    return line + "\n";
}

struct Filled {
    int window;
    XtCallbackProc builder;
    const char *view;       // list view, as the report program gets it
    std::string raw;        // two lines
    // Four strings are needed, as the test reads that many; an empty one says that the line gives
    // no such key.
    std::vector<std::string> keys;  // keys 1 to 4 of the second line
    // Also used as the name of the window in the failure messages.
    const char *shot;
};

// The key columns differ from view to view: Files takes its name from column 11 and the release
// from 1, while Tracks has the number in 1 and the release in 0. The second line's values differ
// from the first's, so keys taken from the wrong line are noticed.
std::vector<Filled> filledWindows() {
    return {
        {11, level, "LevelView",
         rawLine(10, {{0, "L0"}, {1, "R0"}, {2, "production"}, {3, "alice"}, {9, "working"}}) +
             rawLine(10, {{0, "L1"}, {1, "R1"}, {2, "test"}, {3, "bob"}, {9, "committed"}}),
         {"L1", "R1", "", ""}, "window-levels"},
        {12, inclusion, "InclusionView",
         rawLine(8, {{0, "L0"}, {1, "R0"}, {7, "d"}, {2, "T5"}, {4, "alice"}}) +
             rawLine(8, {{0, "L1"}, {1, "R1"}, {7, "f"}, {2, "T7"}, {4, "bob"}}),
         {"L1", "R1", "T7", ""}, "window-level-members"},
        {4, component, "CompView",
         rawLine(13, {{0, "root"}, {1, "alice"}, {8, "prod"}, {7, "the root"}}) +
             rawLine(13, {{0, "kernel"}, {1, "bob"}, {8, "prod"}, {7, "the kernel"}}),
         {"kernel", "", "", ""}, "window-components"},
        {18, user, "Users",
         rawLine(31, {{0, "alice"}, {1, "Alice A"}, {7, "yes"}}) + rawLine(31, {{0, "jsmith"}, {1, "John Smith"}, {7, "no"}}),
         {"jsmith", "", "", ""}, "window-users"},
        {8, file, "FileView",
         rawLine(37, {{11, "src/main.c"}, {1, "r0"}, {2, "root"}, {8, "1.2"}}) +
             rawLine(37, {{11, "src/a.c"}, {1, "r1"}, {2, "kernel"}, {8, "1.4"}}),
         {"src/a.c", "r1", "", ""}, "window-files"},
        {14, release, "ReleaseView",
         rawLine(15, {{0, "r0"}, {1, "root"}, {3, "alice"}, {9, "the base"}}) +
             rawLine(15, {{0, "r1"}, {1, "kernel"}, {3, "bob"}, {9, "the first"}}),
         {"r1", "", "", ""}, "window-releases"},
        {17, track, "TrackView",
         rawLine(13, {{11, "d"}, {1, "122"}, {0, "r0"}, {3, "approve"}}) +
             rawLine(13, {{11, "d"}, {1, "123"}, {0, "r1"}, {3, "fix"}}),
         {"123", "r1", "", ""}, "window-tracks"},
    };
}

// Selects line position of window w as a click would.
void selectLine(int w, int position) {
    Widget list = xlumen.list[w];
    // Clears what was selected before, so the count passed on covers the new line alone.
    XmListDeselectAllItems(list);
    // Positions count from 1. Notify is off, so Motif does not run the callback itself; it is
    // called once below with a structure filled in by hand.
    XmListSelectPos(list, position, False);
    int *pos = nullptr, count = 0;
    // This allocates the position array, which is freed at the end. The item table read next
    // belongs to the list and must not be freed.
    XmListGetSelectedPos(list, &pos, &count);
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNselectedItems, &items, nullptr);
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    cb.selected_items = items;
    cb.selected_item_count = count;
    cb.selected_item_positions = pos;
    // The window number is the client data, as for the callback on the real list. The array must
    // still exist here, since the structure points to it.
    selectionCB(list, (XtPointer)(long)w, &cb);
    XtFree((char *)pos);
}

// Opens each window with a clause, selects the second line and reads its keys, then calls the
// builder again on the open window.
TEST(GuiObjectWindowsB, FilledWindowsGiveTheirKeysAndOpenOnlyOnce) {
    NEED_XVFB();
    for (const Filled &f : filledWindows()) {
        // A sandbox and a client of its own for each window, so neither recorded calls nor open
        // windows carry over.
        GuiSandbox box;
        box.tavorc(TAVORC);
        box.can("Report", f.raw);
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            std::string name = f.shot;
            // Starting the client may run programs too, so counting begins after it.
            size_t start = box.calls().size();  // what start-up ran
            f.builder(nullptr, (XtPointer) "state = 'open'", nullptr);
            pump();
            Widget shell = xlumen.window[f.window];
            ASSERT_NE(shell, nullptr) << name;
            // Exactly one report for one opening; the argument check below then looks at that
            // call.
            ASSERT_EQ(box.calls().size(), start + 1) << name;
            EXPECT_EQ(box.calls().back().argv,
                      (std::vector<std::string>{"Report", "-raw", "-view", f.view, "-where", "state = 'open'"}))
                << name;
            int lines = 0;
            XtVaGetValues(xlumen.list[f.window], XmNitemCount, &lines, nullptr);
            // The raw answer has two lines and both must arrive in the list.
            EXPECT_EQ(lines, 2) << name;
            screenshot(shell, f.shot);
            // The second line is taken because its keys are the ones in the table.
            selectLine(f.window, 2);
            ASSERT_EQ(anySelection(f.window), 1) << name;
            SelectionRecord *r = xlumen.selection[f.window].head;
            // A key the line does not have may be null and counts as an empty string. Constructing
            // a std::string from null would be undefined, hence the test.
            for (int k = 0; k < 4; k++) EXPECT_EQ(r->key[k] ? r->key[k] : "", f.keys[k]) << name << " key " << k + 1;
            // Open already: raised, the clause of the second call unused and
            // nothing run, the selection kept.
            f.builder(nullptr, (XtPointer) "1=1", nullptr);
            pump(100);
            // The same shell widget shows that the window was raised and not built a second time.
            EXPECT_EQ(xlumen.window[f.window], shell) << name;
            EXPECT_EQ(box.calls().size(), start + 1) << name;
            EXPECT_STREQ(xlumen.whereClause[f.window], "state = 'open'") << name;
            EXPECT_EQ(anySelection(f.window), 1) << name;
        });
    }
}

// The kept dialogs of each window and a builder that opens it.
struct Kept {
    XtCallbackProc builder;
    int window;
    // Addresses of the global widget pointers, so the test can both set them and watch the builder
    // clear them.
    std::vector<Widget *> dialogs;
};

// The pointers outlive the dialogs they name. The test plants a non-null value before each build
// and checks that a fresh build clears it, while a call for an open window leaves it.
TEST(GuiObjectWindowsB, EveryBuildForgetsTheKeptDialogs) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        const Kept kept[] = {
            {level, 11, {&levelCreateW, &levelInclusionCreateW}},
            {inclusion, 12, {&inclusionCreateW}},
            {component, 4,
             {&componentCreateW, &componentDefectCreateW, &componentFeatureCreateW, &componentAccessCreateW,
              &componentNotifyCreateW}},
            {user, 18, {&userCreateW, &userHostCreateW}},
            {file, 8, {&fileCreateW}},
            {release, 14, {&releaseCreateW, &releaseApproverCreateW, &releaseEnvironmentCreateW}},
            {track, 17, {&trackCreateW}},
        };
        for (const Kept &k : kept) {
            std::string name = "window " + std::to_string(k.window);
            // The second round is a rebuild after a close, with the values planted while the
            // window was open still in place.
            for (int round = 0; round < 2; round++) {
                // appShell is used simply because it is a live widget that is not null; the
                // pointer is compared and no dialog is shown through it.
                for (Widget *d : k.dialogs) *d = xlumen.appShell;  // a dialog of an earlier build
                k.builder(nullptr, nullptr, nullptr);
                pump(50);
                ASSERT_NE(xlumen.window[k.window], nullptr) << name;
                for (Widget *d : k.dialogs) EXPECT_EQ(*d, nullptr) << name << " round " << round;
                // While the window is open its dialogs are kept.
                for (Widget *d : k.dialogs) *d = xlumen.appShell;
                // The window exists, so this call only raises it. If it cleared the pointers here,
                // the text kept in the dialogs would be lost.
                k.builder(nullptr, nullptr, nullptr);
                for (Widget *d : k.dialogs) EXPECT_EQ(*d, xlumen.appShell) << name << " open";
                close_window(nullptr, (XtPointer)(long)k.window, nullptr);
                // The destruction is finished from the event loop, so the window counts as gone
                // after this.
                pump(50);
                EXPECT_EQ(xlumen.window[k.window], nullptr) << name;
            }
            // Takes the planted value out again, so that nothing later treats the application
            // shell as a dialog.
            for (Widget *d : k.dialogs) *d = nullptr;
        }
    });
}

// The clause given decides first; null and "" both count as none. Then the window's own default
// query is used, and without one no report runs and the list stays empty.
TEST(GuiObjectWindowsB, TheDefaultQueryFillsAWindowOpenedWithoutAClause) {
    NEED_XVFB();
    GuiSandbox box;
    // Levels and Tracks have a default query, the others none.
    box.tavorc(std::string(TAVORC) + "*level_query:\tstate = 'working'\n*track_query:\tstate in ('fix')\n");
    // One answer for both reports. Just the clause of the call is checked, so the columns need not
    // fit the Tracks view.
    box.can("Report", rawLine(10, {{0, "L1"}, {1, "R1"}}));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        struct Case {
            XtCallbackProc builder;
            int window;
            const char *where;  // given to the builder
            const char *ran;    // the clause the report got, none: no report
        } const cases[] = {
            {level, 11, nullptr, "state = 'working'"}, {track, 17, "", "state in ('fix')"},
            {inclusion, 12, nullptr, nullptr},        {component, 4, "", nullptr},
            {user, 18, nullptr, nullptr},             {file, 8, nullptr, nullptr},
            {release, 14, "", nullptr},
        };
        for (const Case &c : cases) {
            size_t before = box.calls().size();
            c.builder(nullptr, (XtPointer)c.where, nullptr);
            pump(50);
            ASSERT_NE(xlumen.window[c.window], nullptr) << c.window;
            if (!c.ran) {
                EXPECT_EQ(box.calls().size(), before) << c.window << ": no default query, nothing runs";
                // The window must still open, with an empty item table, and not fail for want of a
                // clause.
                EXPECT_EQ(xlumen.itemTable[c.window].count, 0) << c.window;
                continue;
            }
            ASSERT_EQ(box.calls().size(), before + 1) << c.window;
            // The clause is the last word of the report command, after "-where".
            EXPECT_EQ(box.calls().back().argv.back(), c.ran) << c.window;
        }
    });
}

// A double-click acts on the selected line. With none, the callback must return before it uses the
// selection, or it would read a record that is not there.
TEST(GuiObjectWindowsB, ADoubleClickWithoutASelectionDoesNothing) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    // 37 fields are as many as the widest view in the table has, so the same line fills every
    // window.
    box.can("Report", rawLine(37, {{0, "a"}, {1, "b"}, {11, "c"}}));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        for (const Filled &f : filledWindows()) {
            f.builder(nullptr, (XtPointer) "1=1", nullptr);
            pump(50);
            ASSERT_NE(xlumen.window[f.window], nullptr) << f.shot;
            // Makes sure that the line in the list is there but not selected, which is the state
            // under test.
            ASSERT_EQ(anySelection(f.window), 0) << f.shot;
            size_t before = box.calls().size();
            // All zero apart from the reason, so the callback gets no item and no position.
            // XtCallCallbacks runs what the window registered on its list, without a need for real
            // mouse events.
            XmListCallbackStruct cb = {};
            cb.reason = XmCR_DEFAULT_ACTION;
            XtCallCallbacks(xlumen.list[f.window], XmNdefaultActionCallback, &cb);
            pump(50);
            EXPECT_EQ(box.calls().size(), before) << f.shot;
            // Searched from the application shell, so a dialog opened under another window is
            // found too. The windows of earlier rounds stay open.
            for (Widget p : findWidgets(xlumen.appShell, "prompt")) EXPECT_FALSE(XtIsManaged(p)) << f.shot;
            EXPECT_EQ(xlumen.window[WIN_INFORMATION], nullptr) << f.shot;
            EXPECT_EQ(xlumen.window[3], nullptr) << f.shot << ": no Change History window";
            EXPECT_TRUE(messageBoxes(xlumen.window[f.window]).empty()) << f.shot;
        }
    });
}

// Opens, fills, selects and closes all seven windows, with a short and a long list, and compares
// how much the heap grows for each.
TEST(GuiObjectWindowsB, OpeningAndClosingFiftyTimesLeaksNothing) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(TAVORC);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Two sizes of list: what the windows keep per line shows as the
        // difference; the toolkit's own per-widget caches do not.
        const int sizes[2] = {2, 300};
        std::string raw[2];
        // The line number goes into columns 0, 1, 2 and 11, which between them hold the keys of
        // all seven views. So each line has keys of its own and allocates them.
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < sizes[s]; i++) {
                std::string n = std::to_string(i);
                raw[s] += rawLine(37, {{0, "w" + n}, {1, "r" + n}, {2, "p" + n}, {11, "c" + n}});
            }
        std::vector<Filled> windows = filledWindows();
        // One round leaves every window closed again. The argument picks the size: 0 for 2 lines,
        // 1 for 300.
        auto round = [&](int s) {
            box.can("Report", raw[s]);
            for (const Filled &f : windows) {
                f.builder(nullptr, (XtPointer) "1=1", nullptr);
                Widget list = xlumen.list[f.window];
                // Under the extended policy, selecting a position replaces the selection before
                // it. Multiple select lets the calls add up; the window's own policy is restored
                // before the callback runs.
                XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
                for (int p = 1; p <= sizes[s]; p++) XmListSelectPos(list, p, False);
                XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
                int *pos = nullptr, count = 0;
                XmListGetSelectedPos(list, &pos, &count);
                XmStringTable items = nullptr;
                XtVaGetValues(list, XmNselectedItems, &items, nullptr);
                XmListCallbackStruct cb = {};
                cb.reason = XmCR_EXTENDED_SELECT;
                cb.selected_items = items, cb.selected_item_count = count, cb.selected_item_positions = pos;
                // One callback for the whole selection, as Motif makes after a drag, builds a
                // record for each of the lines.
                selectionCB(list, (XtPointer)(long)f.window, &cb);
                // A list of positions left here would itself appear as growth per line and spoil
                // the measurement.
                XtFree((char *)pos);
                // Shows that the records were really made; without them the heap comparison would
                // prove nothing.
                EXPECT_EQ(anySelection(f.window), sizes[s]) << f.shot;
            }
            pump(20);
            for (const Filled &f : windows) close_window(nullptr, (XtPointer)(long)f.window, nullptr);
            // Lets the destruction of all the windows finish before the next round opens them or
            // the heap is measured.
            pump(20);
        };
        // A round of each size first: fonts, pixmaps and the toolkit's caches.
        round(0), round(1);
        // Taken after the warm-up with every list window closed, so widgets the client keeps for
        // good are part of the base.
        int widgets = countWidgets(xlumen.appShell);
        // Subtracting the two cancels growth that does not depend on list length. The long list
        // has 298 lines more; over 7 windows and 25 rounds one byte each makes 52,150 bytes, above
        // the bound of 49,152.
        long grown[2];
        for (int s = 0; s < 2; s++) {
            // uordblks is the number of bytes in use in malloc's heap, so memory that was freed
            // but kept by the allocator does not count.
            long heap = (long)mallinfo2().uordblks;
            for (int i = 0; i < 25; i++) round(s);
            grown[s] = (long)mallinfo2().uordblks - heap;
        }
        // Heap growth alone might hide a few forgotten widgets, so they are counted separately.
        EXPECT_EQ(countWidgets(xlumen.appShell), widgets) << "every window's widgets were destroyed";
        for (const Filled &f : windows) {
            EXPECT_EQ(xlumen.window[f.window], nullptr) << f.shot;
            // Closing must release the selection records and reset the count with them, or the
            // next window of that number would start with lines it does not have.
            EXPECT_EQ(xlumen.selection[f.window].head, nullptr) << f.shot;
            EXPECT_EQ(xlumen.selection[f.window].count, 0) << f.shot;
        }
        // 300 lines in seven windows for 25 rounds: a byte kept per line
        // would be 52 kilobytes.
        EXPECT_LT(grown[1] - grown[0], 48L * 1024) << "2 lines: " << grown[0] << " bytes, 300 lines: " << grown[1];
    });
}

}  // namespace

// realeveryaction.cpp - a client process for the tests against a running
// tavod that goes through every action of the windows named on its command
// line (window numbers, comma-separated): each window is opened showing
// two lines, and every action of its menus is dispatched as its menu item
// would, with both lines selected and with none, each time once as its
// dialogs open and once with each of their toggles turned.  Every dialog
// the action opens gets each of its fields filled with a value chosen by
// the field's flag (several names where the field takes a list) and its OK
// pressed; a question box gets its OK.  The window's confirmation is on
// while lines are selected, so both forms of every line are built.  The recording program
// stands in for every command-line program on PATH, so the words of every
// line are left in its log for the test program to run for real.
// Prints "ran <action> <selected|none> <toggle> <dialogs>" per dispatch
// and the message boxes met.
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/DialogS.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushBG.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "actions.h"
#include "dialog.h"
#include "probekit.h"

namespace {

// One item of an object menu: its window, its dispatcher and its action.
struct MenuAction {
    int window;
    XtCallbackProc dispatch;
    DispatchAction action;
    const char *name;
};

#define A(w, d, a) {w, d, a, #a}
// Every dispatcher item of the list windows' object menus, by window.
const MenuAction menuActions[] = {
    A(0, type_4, access_create),
    A(0, type_4, access_delete),
    A(0, type_4, access_restrict),
    A(0, type_4, access_show_actions),
    A(1, type_4, approval_create),
    A(1, type_4, approval_accept),
    A(1, type_4, approval_reject),
    A(1, type_4, approval_abstain),
    A(1, type_4, approval_delete),
    A(1, type_4, approval_reassign),
    A(1, type_4, approval_show_notes),
    A(2, type_4, approver_create),
    A(2, type_4, approver_delete),
    A(4, type_4, component_create),
    A(4, type_3, component_link),
    A(4, type_3, component_unlink),
    A(4, type_3, component_recreate),
    A(4, type_3, component_delete),
    A(4, type_3, component_defect_create),
    A(4, type_3, component_feature_create),
    A(4, type_3, component_access_create),
    A(4, type_3, component_notify_create),
    A(4, type_1, component_rename),
    A(4, type_3, component_reassign_owner),
    A(4, type_3, component_modify),
    A(4, type_4, component_show_details),
    A(4, type_4, component_show_process),
    A(5, type_4, defect_create),
    A(5, type_3, defect_design),
    A(5, type_3, defect_size),
    A(5, type_3, defect_review),
    A(5, type_3, defect_accept),
    A(5, type_3, defect_verify),
    A(5, type_3, defect_return),
    A(5, type_3, defect_reopen),
    A(5, type_3, defect_add_note),
    A(5, type_3, defect_cancel),
    A(5, type_3, defect_track_create),
    A(5, type_3, defect_reassign_owner),
    A(5, type_3, defect_reassign_orig),
    A(5, type_3, defect_reassign_comp),
    A(5, type_3, defect_modify),
    A(5, type_4, defect_show_details),
    A(5, type_4, defect_show_process),
    A(6, type_4, feature_create),
    A(6, type_3, feature_design),
    A(6, type_3, feature_size),
    A(6, type_3, feature_review),
    A(6, type_3, feature_accept),
    A(6, type_3, feature_verify),
    A(6, type_3, feature_return),
    A(6, type_3, feature_reopen),
    A(6, type_3, feature_add_note),
    A(6, type_3, feature_cancel),
    A(6, type_3, feature_track_create),
    A(6, type_3, feature_reassign_owner),
    A(6, type_3, feature_reassign_orig),
    A(6, type_3, feature_reassign_comp),
    A(6, type_3, feature_modify),
    A(6, type_4, feature_show_details),
    A(6, type_4, feature_show_process),
    A(7, type_4, environment_create),
    A(7, type_4, environment_delete),
    A(7, type_4, environment_reassign),
    A(8, type_4, file_create),
    A(8, type_2, file_out),
    A(8, type_2, file_in),
    A(8, type_2, file_extract),
    A(8, type_2, file_lock),
    A(8, type_2, file_unlock),
    A(8, type_2, file_link),
    A(8, type_2, file_undo),
    A(8, type_2, file_recreate),
    A(8, type_2, file_delete),
    A(8, type_2, file_destroy),
    A(8, type_1, file_rename),
    A(8, type_2, file_reassign_comp),
    A(8, type_2, file_modify),
    A(8, type_2, file_show_content),
    A(8, type_4, file_show_details),
    A(8, type_1, file_show_differences),
    A(9, type_4, fix_create),
    A(9, type_4, fix_complete),
    A(9, type_4, fix_activate),
    A(9, type_4, fix_delete),
    A(9, type_4, fix_reassign),
    A(9, type_4, fix_show_notes),
    A(10, type_4, host_create),
    A(10, type_4, host_delete),
    A(11, type_4, level_create),
    A(11, type_2, level_extract),
    A(11, type_2, level_check),
    A(11, type_2, level_commit),
    A(11, type_2, level_complete),
    A(11, type_2, level_delete),
    A(11, type_2, level_inclusion_create),
    A(11, type_1, level_rename),
    A(11, type_2, level_reassign_owner),
    A(11, type_2, level_modify),
    A(11, type_4, level_details),
    A(12, type_4, inclusion_create),
    A(12, type_4, inclusion_delete),
    A(13, type_4, notify_create),
    A(13, type_4, notify_delete),
    A(13, type_4, notify_show_actions),
    A(14, type_4, release_create),
    A(14, type_3, release_extract),
    A(14, type_3, release_link),
    A(14, type_3, release_recreate),
    A(14, type_3, release_delete),
    A(14, type_3, release_approver_create),
    A(14, type_3, release_environment_create),
    A(14, type_1, release_rename),
    A(14, type_3, release_reassign_owner),
    A(14, type_3, release_reassign_comp),
    A(14, type_3, release_modify),
    A(14, type_4, release_show_details),
    A(14, type_4, release_show_locked),
    A(14, type_4, release_show_process),
    A(15, type_4, sizing_create),
    A(15, type_4, sizing_accept),
    A(15, type_4, sizing_reject),
    A(15, type_4, sizing_delete),
    A(15, type_4, sizing_reassign),
    A(15, type_4, sizing_show_details),
    A(15, type_4, sizing_show_notes),
    A(16, type_4, test_rec_accept),
    A(16, type_4, test_rec_reject),
    A(16, type_4, test_rec_abstain),
    A(16, type_4, test_rec_reassign),
    A(16, type_4, test_rec_show_notes),
    A(17, type_4, track_create),
    A(17, type_2, track_integrate),
    A(17, type_2, track_linkage),
    A(17, type_2, track_commit),
    A(17, type_2, track_test),
    A(17, type_2, track_complete),
    A(17, type_2, track_fix),
    A(17, type_2, track_cancel),
    A(17, type_2, track_reassign_owner),
    A(17, type_2, track_modify),
    A(17, type_2, track_create_linkage),
    A(17, type_2, track_delete_linkage),
    A(17, type_4, track_show_details),
    A(17, type_4, track_show_notes),
    A(18, type_4, user_create),
    A(18, type_3, user_recreate),
    A(18, type_3, user_delete),
    A(18, type_3, user_host_create),
    A(18, type_1, user_rename),
    A(18, type_3, user_modify),
    A(18, type_4, user_show_details),
    A(19, type_4, verify_accept),
    A(19, type_4, verify_reject),
    A(19, type_4, verify_abstain),
    A(19, type_4, verify_reassign),
    A(19, type_4, verify_show_notes),
};
#undef A

// The value typed into a field by its flag: one name, or two where the
// field takes a list.  Flags without a value of their own get "x1".
std::string valueFor(const char *flagLiteral, bool single) {
    std::string flag;
    if (flagLiteral) {
        std::istringstream words(flagLiteral);
        words >> flag;
    }
    struct Row {
        const char *flag, *one, *two;
    };
    static const Row rows[] = {
        {"-release", "r1", "r1 r2"},       {"-component", "root", "root lib"}, {"-defect", "1234", "1234 1240"},
        {"-feature", "1234", "1234 1240"}, {"-level", "l1", "l1 l2"},          {"-environment", "lab1", "lab1 lab2"},
        {"-login", "jsmith", "jsmith jdoe"}, {"-to", "root", "root"},          {"-owner", "root", "root"},
        {"-developer", "root", "root"},    {"-tester", "root", "root"},        {"-approver", "root", "root"},
        {"-become", "root", "root"},       {"-parent", "root", "root"},        {"-process", "none", "none"},
        {"-prefix", "d", "d"},             {"-severity", "2", "2"},            {"-date", "96/05/13", "96/05/13"},
        {"-uid", "1001", "1001"},          {"-gid", "100", "100"},             {"-fmask", "022", "022"},
        {"-dmask", "022", "022"},          {"-fmode", "0644", "0644"},         {"-version", "1.1", "1.1"},
        {"-path", "src/c.c", "src/c.c"},   {"-address", "js@example.org", "js@example.org"},
        {"-area", "lab", "lab"},           {"-interest", "FixCreate", "FixCreate"},
        {"-authority", "FixCreate", "FixCreate"}, {"-name", "n1", "n1 n2"}, {"-target", "t1", "t1"},
        {"-abstract", "an abstract", "an abstract"}, {"-description", "made here", "made here"},
        {"-remarks", "some remarks", "some remarks"}, {"-reference", "ref1", "ref1"},
        {"-answer", "program_defect", "program_defect"}, {"-duplicate", "1240", "1240"},
        {"-type", "development", "development"}, {"-where", "1=0", "1=0"},
    };
    for (const Row &r : rows)
        if (flag == r.flag) return single ? r.one : r.two;
    return single ? "x1" : "x1 x2";
}

// The text of a line's column by the column's title: two lines that
// share release and component but name different objects.
std::string columnValue(int window, const char *title, int line) {
    std::string t = title ? title : "";
    bool second = line == 1;
    bool tracked = window == 1 || window == 5 || window == 6 || window == 9 || window == 15 || window == 16 ||
                   window == 17 || window == 19;
    if (t == "Component") return "root";
    if (t == "Release") return "r1";
    if (t == "User ID" || t == "Login") return second ? "jdoe" : "jsmith";
    if (t == "Host Name") return "localhost";
    if (t == "Name") return tracked ? (second ? "1240" : "1234") : (second ? "n2" : "n1");
    if (t == "Level") return second ? "l2" : "l1";
    if (t == "Environment") return second ? "lab2" : "lab1";
    if (t == "Path Name") return second ? "src/b.c" : "src/a.c";
    if (t == "Owner" || t == "Approver" || t == "Tester" || t == "Track Owner") return "root";
    if (t == "Prefix") return "d";
    if (t == "Version") return "1.1";
    if (t == "Interest" || t == "Authority") return "FixCreate";
    if (t == "Process") return "none";
    return "x";
}

// Two raw report lines of the window, each field by its column title.
std::string rawLines(int window) {
    std::string raw;
    for (int line = 0; line < 2; line++) {
        for (int f = 0; f < xlumen.rawFieldCount[window]; f++)
            raw += (f ? "|" : "") + columnValue(window, xlumen.columnTitle[window][f], line);
        raw += '\n';
    }
    return raw;
}

// Selects every line of the window's list as presses with Control would.
void selectAll(int window) {
    Widget list = xlumen.list[window];
    int count = 0;
    XtVaGetValues(list, XmNitemCount, &count, nullptr);
    XmListDeselectAllItems(list);
    XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    for (int p = 1; p <= count; p++) XmListSelectPos(list, p, False);
    XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    int *pos = nullptr, n = 0;
    XmListGetSelectedPos(list, &pos, &n);
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNselectedItems, &items, nullptr);
    cb.selected_items = items;
    cb.selected_item_count = n;
    cb.selected_item_positions = pos;
    XtCallCallbacks(list, XmNextendedSelectionCallback, &cb);
    XtFree((char *)pos);
}

// Drops the window's selection.
void selectNone(int window) {
    XmListDeselectAllItems(xlumen.list[window]);
    kill_list(&xlumen.selection[window]);
}

// Calls visit for every managed child of a dialog shell under w.
void eachDialog(Widget w, const std::function<void(Widget)> &visit) {
    if (!XtIsWidget(w) || w->core.being_destroyed) return;
    if (XtParent(w) && XtIsSubclass(XtParent(w), xmDialogShellWidgetClass) && XtIsManaged(w)) visit(w);
    if (XtIsComposite(w)) {
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; i++) eachDialog(children[i], visit);
    }
    for (Cardinal i = 0; i < w->core.num_popups; i++) eachDialog(w->core.popup_list[i], visit);
}

// The dialogs open now.
std::vector<Widget> openDialogs() {
    std::vector<Widget> open;
    eachDialog(xlumen.appShell, [&](Widget d) { open.push_back(d); });
    return open;
}

// The record of a dialog of the client's own, or none for a message box.
DialogRec *recordOf(Widget d) {
    XtPointer data = nullptr;
    XtVaGetValues(d, XmNuserData, &data, nullptr);
    auto *r = static_cast<DialogRec *>(data);
    return r && r->dialog == d ? r : nullptr;
}

// Turns toggle number toggle of the dialog (-1: none) into the state that
// adds its flag, or the other state where it has none, fills every field
// that takes input by its flag (a field without a flag keeps a text it was
// given), then presses OK.  Returns the dialog's number of toggles.
int confirm(Widget d, int toggle) {
    DialogRec *r = recordOf(d);
    if (r) {
        // The toggle first: it may make fields take input.
        if (toggle >= 0 && toggle < r->toggleCount && r->toggles[toggle]) {
            Widget t = r->toggles[toggle];
            bool state = r->toggleFlags[toggle] ? r->toggleSelect[toggle] : !XmToggleButtonGetState(t);
            XmToggleButtonSetState(t, state, True);
        }
        for (int i = 0; i < r->fieldCount && i < DIALOG_FIELDS; i++) {
            Widget t = r->texts[i];
            if (!t || !XtIsSensitive(t) || !XmTextFieldGetEditable(t)) continue;
            if (!r->flagLiteral[i]) {
                char *kept = XmTextFieldGetString(t);
                bool given = kept && *kept;
                XtFree(kept);
                if (given) continue;
            }
            std::string v = valueFor(r->flagLiteral[i], r->singleValue[i]);
            XmTextFieldSetString(t, v.data());
        }
    }
    pumpEvents();
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    if (XtHasCallbacks(d, XmNokCallback) == XtCallbackHasSome) XtCallCallbacks(d, XmNokCallback, &cb);
    else if (r && r->okButton) XtCallCallbacks(r->okButton, XmNactivateCallback, &cb);
    pumpEvents();
    return r ? r->toggleCount : 0;
}

// Dispatches the action as its menu item would (item stands in for the
// menu item) and answers every dialog it opens, and those that their OK
// opens, up to four rounds, with the toggle given turned (-1: none); then
// closes what is still open.  Returns the number of dialogs answered; the
// most toggles of one of them go to toggles.
int dispatch(const MenuAction &a, Widget item, int toggle, int *toggles) {
    std::vector<Widget> before = openDialogs();
    std::set<Widget> answered(before.begin(), before.end());
    a.dispatch(item, reinterpret_cast<XtPointer>(a.action), nullptr);
    pumpEvents();
    int count = 0;
    for (int round = 0; round < 4; round++) {
        std::vector<Widget> fresh;
        for (Widget d : openDialogs())
            if (!answered.count(d)) fresh.push_back(d);
        if (fresh.empty()) break;
        for (Widget d : fresh) {
            answered.insert(d);
            if (d->core.being_destroyed || !XtIsManaged(d)) continue;
            *toggles = std::max(*toggles, confirm(d, toggle));
            count++;
        }
    }
    printBoxes(xlumen.appShell);
    for (Widget d : openDialogs()) {
        DialogRec *r = recordOf(d);
        if (r) printf("left open %s\n", a.name);
        XtUnmanageChild(d);
    }
    pumpEvents();
    return count;
}

// The window numbers of a comma-separated list.
std::vector<int> windowsOf(const char *text) {
    std::vector<int> out;
    std::istringstream in(text);
    std::string w;
    while (std::getline(in, w, ',')) out.push_back(atoi(w.c_str()));
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    const char *dir = getenv("TAVO_REC_DIR");
    if (argc != 2 || !dir) return 2;
    if (startProbeClient() != 0) return 3;
    std::string canned = std::string(dir) + "/Report.out";
    for (int w : windowsOf(argv[1])) {
        std::ofstream(canned) << rawLines(w);
        if (!open_list_window(w, "1=0")) return 5;
        pumpEvents();
        // What a menu item of the window carries: the window as userData.
        Widget item = XmCreatePushButtonGadget(XtParent(xlumen.list[w]), const_cast<char *>("probe"), nullptr, 0);
        XtVaSetValues(item, XmNuserData, (XtPointer)(long)w, nullptr);
        for (const MenuAction &a : menuActions) {
            if (a.window != w) continue;
            for (bool selected : {true, false}) {
                // Once as it opens, then once with each toggle turned.
                int toggles = 0;
                for (int k = -1; k < toggles; k++) {
                    // The confirmation preference adds -verbose: on for
                    // the selected lines, off without.
                    putUdbConfirmation(selected, w);
                    if (selected) selectAll(w);
                    else selectNone(w);
                    int answered = dispatch(a, item, k, &toggles);
                    printf("ran %s %s %d %d\n", a.name, selected ? "selected" : "none", k, answered);
                }
            }
            fflush(stdout);
        }
        XtDestroyWidget(item);
        close_window(nullptr, (XtPointer)(long)w, nullptr);
        pumpEvents();
        remove(canned.c_str());
    }
    return 0;
}

// realeveryaction.cpp - a client process for the tests against a running
// tavod that goes through every action of the windows named on its command
// line (window numbers, comma-separated): each window is opened by its own
// builder showing two lines, and every item of its menus that goes to a
// selection dispatcher, as the menus hold them, is pressed with both lines
// selected and with none, each time once as its dialogs open and once with
// each of their toggles turned.  Every dialog the action opens gets each
// of its fields filled with a value chosen by the field's flag (several
// names where the field takes a list) and its OK pressed; a question box
// gets its OK.  The window's confirmation is on while lines are selected,
// so both forms of every line are built.  The recording program stands in
// for every command-line program on PATH, so the words of every line are
// left in its log for the test program to run for real.  With "kept"
// after the windows, the presets stay as a user leaves them: only a
// required field that is empty is filled, and the first line's path holds
// a blank ("src/a b.c"), so that a name cut at its blank shows.  Prints
// "ran <window>:<menu>/<item> <selected|none> <toggle> <dialogs>" per
// press, and the message boxes met.
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/DialogS.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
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
#include "xlumen.h"

namespace {

// Set by "kept": the dialogs' presets are left as they open.
bool keptPresets = false;

// One dispatcher item of a window's menus: its push button and its path
// of labels ("Actions/Create...").
struct MenuAction {
    Widget button;
    std::string name;
};

// The text of a label.
std::string labelText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    if (!s) return "";
    char *t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string text = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return text;
}

// Adds the items of pulldown (and of its submenus) whose press goes to one
// of the selection dispatchers, as their menus built them, to out.
void collectItems(Widget pulldown, const std::string &path, std::vector<MenuAction> &out) {
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(pulldown, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; i++) {
        Widget c = children[i];
        if (XmIsCascadeButton(c) || XmIsCascadeButtonGadget(c)) {
            Widget sub = nullptr;
            XtVaGetValues(c, XmNsubMenuId, &sub, nullptr);
            if (sub) collectItems(sub, path + labelText(c) + "/", out);
            continue;
        }
        if (!XmIsPushButton(c) && !XmIsPushButtonGadget(c)) continue;
        XtCallbackList calls = nullptr;
        XtVaGetValues(c, XmNactivateCallback, &calls, nullptr);
        for (; calls && calls->callback; calls++)
            if (calls->callback == type_1 || calls->callback == type_2 || calls->callback == type_3 ||
                calls->callback == type_4) {
                out.push_back({c, path + labelText(c)});
                break;
            }
    }
}

// Every dispatcher item of the menus of the window built on shell, in menu
// bar order.
std::vector<MenuAction> menuActions(Widget shell) {
    std::vector<MenuAction> out;
    std::function<Widget(Widget)> bar = [&](Widget w) -> Widget {
        if (XmIsRowColumn(w) && !strcmp(XtName(w), "menubar")) return w;
        if (!XtIsComposite(w)) return nullptr;
        WidgetList children = nullptr;
        Cardinal n = 0;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; i++)
            if (Widget found = bar(children[i])) return found;
        return nullptr;
    };
    Widget menubar = bar(shell);
    if (menubar) collectItems(menubar, "", out);
    return out;
}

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
    if (t == "Path Name") return second ? "src/b.c" : keptPresets ? "src/a b.c" : "src/a.c";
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
            if (keptPresets) {
                // As a user leaves them: a preset stays, and only a
                // required field that is empty is typed into.
                char *kept = XmTextFieldGetString(t);
                bool given = kept && *kept;
                XtFree(kept);
                if (given || !r->requiredTexts[i]) continue;
            } else if (!r->flagLiteral[i]) {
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
int dispatch(const MenuAction &a, int toggle, int *toggles) {
    std::vector<Widget> before = openDialogs();
    std::set<Widget> answered(before.begin(), before.end());
    XmPushButtonCallbackStruct press = {XmCR_ACTIVATE, nullptr, 0};
    XtCallCallbacks(a.button, XmNactivateCallback, &press);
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
        if (r) printf("left open %s\n", a.name.c_str());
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
    if ((argc != 2 && argc != 3) || !dir) return 2;
    keptPresets = argc == 3 && strcmp(argv[2], "kept") == 0;
    if (startProbeClient() != 0) return 3;
    std::string canned = std::string(dir) + "/Report.out";
    for (int w : windowsOf(argv[1])) {
        std::ofstream(canned) << rawLines(w);
        windowRegistry[w].builder(nullptr, const_cast<char *>("1=0"), nullptr);
        if (!xlumen.window[w]) return 5;
        pumpEvents();
        // The items as the window's own menus hold them, each named by its
        // window and labels.
        for (const MenuAction &menu : menuActions(xlumen.window[w])) {
            MenuAction a = {menu.button, std::to_string(w) + ":" + menu.name};
            for (char &c : a.name)
                if (c == ' ') c = '_';
            for (bool selected : {true, false}) {
                // Once as it opens, then once with each toggle turned.
                int toggles = 0;
                for (int k = -1; k < toggles; k++) {
                    // The confirmation preference adds -verbose: on for
                    // the selected lines, off without.
                    putUdbConfirmation(selected, w);
                    if (selected) selectAll(w);
                    else selectNone(w);
                    int answered = dispatch(a, k, &toggles);
                    printf("ran %s %s %d %d\n", a.name.c_str(), selected ? "selected" : "none", k, answered);
                }
            }
            fflush(stdout);
        }
        close_window(nullptr, (XtPointer)(long)w, nullptr);
        pumpEvents();
        remove(canned.c_str());
    }
    return 0;
}

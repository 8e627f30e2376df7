// listframe.cpp - the list-window frame: the fixed texts and help pages of
// each list window (0 to 19) and the sequence that builds one: frame, list
// area, File, View, Options and Help menus, the window's object menus, the
// first report, the delete-window protocol and the focus.
//
// The window builders apply a window description to that sequence and
// only raise a window that is open; open_list_window, for callers that
// bring a window up with a clause, also reruns an open window's list.
// Runs on the toolkit's event loop; the report blocks under the busy cursor.
#include <Xm/Protocols.h>

#include "objwin.h"
#include "stal.h"

// The fixed texts and help pages of one list window.
struct ListWindowText {
    int title;     // title message
    int iconName;  // icon-name message
    int helpPage;  // the window's page; the menu bar's is the next, then the list's, then the File menu's
    int viewHelp;  // the View menu's page, 0 for a window without a View menu
};

static constexpr ListWindowText listWindowTexts[20] = {
    {431, 945, 375, 380}, {432, 946, 217, 222}, {433, 947, 329, 333}, {434, 950, 426, 0},
    {435, 951, 352, 359}, {436, 952, 75, 82},   {437, 953, 119, 126}, {438, 954, 339, 343},
    {439, 955, 165, 170}, {440, 956, 238, 243}, {441, 957, 416, 420}, {442, 948, 275, 282},
    {443, 949, 295, 300}, {445, 959, 388, 393}, {446, 961, 306, 313}, {447, 962, 145, 150},
    {448, 963, 257, 262}, {449, 964, 193, 213}, {451, 966, 400, 404}, {450, 965, 101, 106},
};

// The window's own help page (On Window...); 0 for no list window.
int list_window_help(int window) { return window >= 0 && window < 20 ? listWindowTexts[window].helpPage : 0; }

// Builds the frame of window w: shell, list, File menu, View menu with
// its common items and the description's additions, the object menus (from
// the description, or through objectMenus), Options and Help, pop-up, first
// report, close protocol and focus.  Returns the shell.
static Widget buildFrame(int w, const char *where, const ListWindowDesc *desc, ObjectMenus objectMenus) {
    const ListWindowText &t = listWindowTexts[w];
    Widget shell, menubar, work;
    std::string title = uiText(t.title), icon = uiText(t.iconName);
    create_toplevel(title.c_str(), icon.c_str(), windowFormat(w), w, &shell, &menubar, &work, t.helpPage + 1);
    if (desc)
        for (int i = 0; i < desc->cachedCount; i++) *desc->cachedDialogs[i] = nullptr;
    xlumen.list[w] = create_list(work, w, t.helpPage + 2);
    create_file(menubar, shell, w, xlumen.queryTable[w], t.helpPage + 3);
    Widget view = nullptr;
    if (t.viewHelp) {
        view = create_view_cascade(menubar, shell, w, t.viewHelp);
        add_confirmation_menu(view, w);
        add_refresh_menu(view, w);
        if (desc && desc->viewCount) {
            ObjectMenu additions = {0, 0, 0, nullptr, desc->viewItems, desc->viewCount};
            add_object_items(view, w, additions);
        }
    }
    if (desc)
        for (int m = 0; m < desc->menuCount; m++) add_object_menu(menubar, shell, w, desc->menus[m]);
    if (objectMenus) objectMenus(menubar, shell, view, w);
    create_options(menubar, shell);
    create_help(menubar, shell, t.helpPage);
    XtPopup(shell, XtGrabNone);
    issue_report(where, w, shell, True);
    if (!xlumen.deleteWindow)
        xlumen.deleteWindow = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, xlumen.deleteWindow, close_window, (XtPointer)(long)w);
    setfocus(shell);
    return shell;
}

// Opens list window number window with the where clause (none or empty: its
// default query).  An open window is raised and its list rerun, with the
// clause entering the query dialog's history.  Otherwise the frame is built
// with its shared menus; objectMenus (none for none) adds the window's own
// menus between View and Options, given the View pulldown for its items.
// Returns the window's shell.
Widget open_list_window(int window, const char *where, ObjectMenus objectMenus) {
    if (window < 0 || window >= 20) return nullptr;
    note_window_opening(window, where);
    if (Widget open = xlumen.window[window]) {
        if (XtIsRealized(open)) XMapRaised(XtDisplay(open), XtWindow(open));
        issue_report(where, window, open, True);
        return open;
    }
    return buildFrame(window, where, nullptr, objectMenus);
}

// The window builders' common sequence: an open window is only raised (the
// clause is not used and no report runs); otherwise the window is built
// from its description, and waits for the X server when it asks to.
Widget build_list_window(const ListWindowDesc &desc, const char *where) {
    int w = desc.window;
    if (w < 0 || w >= 20) return nullptr;
    note_window_opening(w, where);
    if (Widget open = xlumen.window[w]) {
        if (XtIsRealized(open)) XMapRaised(XtDisplay(open), XtWindow(open));
        return open;
    }
    Widget shell = buildFrame(w, where, &desc, nullptr);
    if (shell && desc.syncAfterBuild) XSync(XtDisplay(shell), False);
    return shell;
}

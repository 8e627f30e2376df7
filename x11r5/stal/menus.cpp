// menus.cpp - the menus that every list window shares: the File menu, the
// View menu with the window's Confirmation and Auto Refresh switches, the
// Options and Help menus (also on the Tasks, Information and tree windows)
// and the Windows popup that opens every window of the client.
//
// Every label, mnemonic and accelerator text is a message of the UI
// catalogue; a mnemonic is the keysym its message names.  The widgets live
// as long as their window's shell.  Nothing here can fail: each item's
// callback handles its own errors.
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/Label.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/ToggleBG.h>

#include "builders.h"
#include "objwin.h"
#include "stal.h"

void lumen_set_become(Widget, XtPointer, XtPointer);
void lumen_set_top(Widget, XtPointer, XtPointer);
void lumen_set_printer(Widget, XtPointer, XtPointer);
void set_logFileName(Widget, XtPointer, XtPointer);
void create_task_query(Widget, XtPointer, XtPointer);
void report_create(Widget, XtPointer, XtPointer);


// One item of a menu table: a push button, a separator, or a cascade whose
// items follow up to the matching end row.
struct MenuRow {
    enum Kind { BUTTON, SEPARATOR, CASCADE, END } kind;
    int label;              // message of the label
    int mnemonic;           // message naming the mnemonic's keysym
    int acceleratorText;    // message of the accelerator text, 0 for none
    const char *accelerator;  // translation of the accelerator
    XtCallbackProc action;
    int data;               // client data: see the table's own use
    bool recordButton;      // a list item: insensitive at first, kept in a File-menu slot
};

// A compound string of a catalogue text; the caller frees it.
static XmString label(int message) { return XmStringCreateSimple(const_cast<char *>(uiText(message))); }

// A push-button gadget "button" with its label, mnemonic and accelerator.
static Widget pushItem(Widget menu, const MenuRow &r, XtPointer data) {
    XmString l = label(r.label);
    XmString a = r.acceleratorText ? label(r.acceleratorText) : nullptr;
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNlabelString, l), n++;
    XtSetArg(args[n], XmNmnemonic, XStringToKeysym(uiText(r.mnemonic))), n++;
    if (a) {
        XtSetArg(args[n], XmNacceleratorText, a), n++;
        XtSetArg(args[n], XmNaccelerator, r.accelerator), n++;
    }
    if (r.recordButton) XtSetArg(args[n], XmNsensitive, False), n++;
    Widget b = XmCreatePushButtonGadget(menu, const_cast<char *>("button"), args, n);
    if (r.action) XtAddCallback(b, XmNactivateCallback, r.action, data);
    XtManageChild(b);
    XmStringFree(l);
    if (a) XmStringFree(a);
    return b;
}

// Makes the push button of a menu table's row in menu; context is the
// caller's of add_menu_rows.
typedef void (*MenuButton)(Widget menu, const MenuRow &row, void *context);

// Adds the rows of a menu table to menu: separators, push buttons made by
// button, and cascades whose rows up to their end row go into a pulldown
// named pulldown.
static void add_menu_rows(Widget menu, const MenuRow *rows, int count, const char *pulldown, MenuButton button,
                          void *context) {
    Widget into = menu;
    for (int i = 0; i < count; i++) {
        const MenuRow &r = rows[i];
        switch (r.kind) {
        case MenuRow::SEPARATOR:
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, into, nullptr);
            break;
        case MenuRow::CASCADE: {
            Widget sub = XmCreatePulldownMenu(menu, const_cast<char *>(pulldown), nullptr, 0);
            XmString s = label(r.label);
            XtVaCreateManagedWidget("button", xmCascadeButtonGadgetClass, menu, XmNlabelString, s, XmNmnemonic,
                                    XStringToKeysym(uiText(r.mnemonic)), XmNsubMenuId, sub, nullptr);
            XmStringFree(s);
            into = sub;
            break;
        }
        case MenuRow::END: into = menu; break;
        case MenuRow::BUTTON: button(into, r, context); break;
        }
    }
}

// A cascade button on the menu bar with its pulldown "pulldown" and help
// entry; returns the pulldown, the cascade through cascade.
static Widget barCascade(Widget menubar, int text, int mnemonic, int helpEntry, Widget *cascade) {
    Widget pd = XmCreatePulldownMenu(menubar, const_cast<char *>("pulldown"), nullptr, 0);
    XmString s = label(text);
    *cascade = XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menubar, XmNlabelString, s,
                                       XmNmnemonic, XStringToKeysym(uiText(mnemonic)), XmNsubMenuId, pd, nullptr);
    XmStringFree(s);
    if (helpEntry > 0) XtAddCallback(*cascade, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    return pd;
}

// Creates the items of an object menu in pulldown and manages each: push
// gadgets "button" (a dispatcher item with the window as userData and its
// action as client data, a direct item with its own data, and with the
// window as userData too when it is a DIRECT_WINDOW item), separators
// "separator", and submenus "subPulldown" with their cascade "button".
void add_object_items(Widget pulldown, int window, const ObjectMenu &menu) {
    Widget into = pulldown;
    for (int i = 0; i < menu.count; i++) {
        const ObjectItem &it = menu.items[i];
        switch (it.kind) {
        case ObjectItem::SEPARATOR:
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, into, nullptr);
            break;
        case ObjectItem::SUBMENU: {
            Widget sub = XmCreatePulldownMenu(into, const_cast<char *>("subPulldown"), nullptr, 0);
            XmString s = label(it.label);
            XtVaCreateManagedWidget("button", xmCascadeButtonGadgetClass, into, XmNlabelString, s, XmNsubMenuId, sub,
                                    XmNmnemonic, XStringToKeysym(uiText(it.mnemonic)), nullptr);
            XmStringFree(s);
            into = sub;
            break;
        }
        case ObjectItem::END: into = pulldown; break;
        case ObjectItem::DISPATCH:
        case ObjectItem::DIRECT:
        case ObjectItem::DIRECT_WINDOW: {
            XmString l = label(it.label);
            XmString a = it.acceleratorText ? label(it.acceleratorText) : nullptr;
            Arg args[5];
            int n = 0;
            XtSetArg(args[n], XmNlabelString, l), n++;
            if (a) {
                XtSetArg(args[n], XmNacceleratorText, a), n++;
                XtSetArg(args[n], XmNaccelerator, it.accelerator), n++;
            }
            XtSetArg(args[n], XmNmnemonic, XStringToKeysym(uiText(it.mnemonic))), n++;
            bool dispatch = it.kind == ObjectItem::DISPATCH;
            if (dispatch || it.kind == ObjectItem::DIRECT_WINDOW)
                XtSetArg(args[n], XmNuserData, (XtPointer)(long)window), n++;
            Widget b = XmCreatePushButtonGadget(into, const_cast<char *>("button"), args, n);
            if (it.callback)
                XtAddCallback(b, XmNactivateCallback, it.callback,
                              dispatch ? reinterpret_cast<XtPointer>(it.action) : it.data);
            XtManageChild(b);
            XmStringFree(l);
            if (a) XmStringFree(a);
            break;
        }
        }
    }
}

// Adds an object menu to a list window's menu bar: its pulldown
// "pulldown", its cascade (the menu's name) bound to the menu's help entry,
// whose widget becomes the shell, and its items.
void add_object_menu(Widget menubar, Widget shell, int window, const ObjectMenu &menu) {
    Widget pd = XmCreatePulldownMenu(menubar, const_cast<char *>("pulldown"), nullptr, 0);
    XmString s = label(menu.label);
    Widget cascade = XtVaCreateWidget(menu.cascadeName ? menu.cascadeName : "button", xmCascadeButtonWidgetClass,
                                      menubar, XmNlabelString, s, XmNsubMenuId, pd, XmNmnemonic,
                                      XStringToKeysym(uiText(menu.mnemonic)), nullptr);
    XmStringFree(s);
    if (menu.helpEntry > 0 && menu.helpEntry < HELP_COUNT) {
        help_entries[menu.helpEntry].widget = shell;
        XtAddCallback(cascade, XmNhelpCallback, FmHelpCB, &help_entries[menu.helpEntry]);
    }
    XtManageChild(cascade);
    add_object_items(pd, window, menu);
}

// Client data of a File-menu row.
enum { DATA_WINDOW, DATA_SHELL, DATA_QUERY, DATA_NONE };

// The File menu of a list window, in the order of its items.
static const MenuRow fileMenu[] = {
    {MenuRow::BUTTON, 29, 95, 938, "Ctrl<Key>O", report_create, DATA_QUERY, false},
    {MenuRow::CASCADE, 87, 152, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 172, 209, 933, "Ctrl<Key>D", def_list, DATA_WINDOW, false},
    {MenuRow::BUTTON, 79, 144, 0, nullptr, delete_query, DATA_WINDOW, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 88, 153, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 62, 127, 0, nullptr, save_query, DATA_WINDOW, false},
    {MenuRow::BUTTON, 63, 128, 0, nullptr, create_task_query, DATA_WINDOW, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 60, 125, 941, "Ctrl<Key>S", save_to_file, DATA_WINDOW, true},
    {MenuRow::BUTTON, 61, 126, 0, nullptr, save_as_to_file, DATA_WINDOW, true},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 65, 130, 934, "Ctrl<Key>F", find_text, DATA_WINDOW, true},
    {MenuRow::BUTTON, 66, 131, 937, "Ctrl<Key>N", find_next, DATA_WINDOW, true},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 83, 148, 939, "Ctrl<Key>P", print_list, DATA_WINDOW, true},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 84, 149, 0, nullptr, iconifyCB, DATA_NONE, false},
    {MenuRow::BUTTON, 85, 150, 932, "Alt<Key>F4", close_window, DATA_WINDOW, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 86, 151, 930, "<Key>F3", lumen_exit, DATA_SHELL, false},
};

// What the File menu's buttons take their client data from, and the next
// File-menu slot of a list item.
struct FileMenuContext {
    int window;
    Widget shell;
    QueryViewRec *queryTable;
    int slot;
};

// A File-menu button (FileMenuContext): its data the window, the shell or
// the query table; a list item kept in the window's next slot.
static void fileButton(Widget menu, const MenuRow &r, void *context) {
    auto *c = static_cast<FileMenuContext *>(context);
    XtPointer data = nullptr;
    if (r.data == DATA_WINDOW) data = (XtPointer)(long)c->window;
    else if (r.data == DATA_SHELL) data = c->shell;
    else if (r.data == DATA_QUERY) data = c->queryTable;
    Widget b = pushItem(menu, r, data);
    if (r.recordButton) xlumen.recordButton[c->window][c->slot++] = b;
}

// Adds the File cascade and menu to a list window's menu bar; the five list
// items go into the window's File-menu slots 0 to 4, insensitive.
void create_file(Widget menubar, Widget shell, int window, QueryViewRec *queryTable, int helpEntry) {
    Widget cascade;
    Widget file = barCascade(menubar, 1, 15, helpEntry, &cascade);
    FileMenuContext c = {window, shell, queryTable, 0};
    for (int w = 0; w < RECORD_BUTTONS; w++) xlumen.recordButton[window][w] = nullptr;
    add_menu_rows(file, fileMenu, (int)XtNumber(fileMenu), "subPulldown", fileButton, &c);
}

// Value change of View > Confirmation: stores the window's switch.
void confirmationVC(Widget toggle, XtPointer window, XtPointer) {
    putUdbConfirmation(XmToggleButtonGadgetGetState(toggle), (int)(long)window);
}

// Value change of View > Auto Refresh: stores the window's switch and, when
// it is now on, reruns the window's list at once.
void refreshVC(Widget toggle, XtPointer window, XtPointer) {
    Boolean on = XmToggleButtonGadgetGetState(toggle);
    putUdbAutoRefresh(on, (int)(long)window);
    if (on) refresh(nullptr, window, nullptr);
}

// Adds the View cascade to a menu bar; returns its pulldown.
Widget create_view_cascade(Widget menubar, Widget, int, int helpEntry) {
    Widget cascade;
    return barCascade(menubar, 11, 25, helpEntry, &cascade);
}

// A toggle gadget of the View menu set from a switch.
static Widget viewToggle(Widget menu, const char *name, int text, int mnemonic, Boolean set, XtCallbackProc changed,
                         int window) {
    XmString s = label(text);
    Widget t = XtVaCreateManagedWidget(name, xmToggleButtonGadgetClass, menu, XmNlabelString, s, XmNmnemonic,
                                       XStringToKeysym(uiText(mnemonic)), XmNvisibleWhenOff, True, XmNset, set,
                                       nullptr);
    XmStringFree(s);
    XtAddCallback(t, XmNvalueChangedCallback, changed, (XtPointer)(long)window);
    return t;
}

// Adds View > Confirmation, set from the window's switch.
void add_confirmation_menu(Widget menu, int window) {
    viewToggle(menu, "confirmation", 51, 116, getUdbConfirmation(window), confirmationVC, window);
}

// Adds View > Auto Refresh and Refresh Now (F5).
void add_refresh_menu(Widget menu, int window) {
    viewToggle(menu, "autoRefresh", 49, 114, getUdbAutoRefresh(window), refreshVC, window);
    MenuRow now = {MenuRow::BUTTON, 50, 115, 931, "<Key>F5", refresh, DATA_WINDOW, false};
    pushItem(menu, now, (XtPointer)(long)window);
}

// Adds the Options menu to a menu bar; the shell is the dialogs' parent.
void create_options(Widget menubar, Widget shell) {
    static const MenuRow rows[] = {
        {MenuRow::BUTTON, 305, 368, 0, nullptr, lumen_set_family, 0, false},
        {MenuRow::BUTTON, 307, 350, 0, nullptr, lumen_set_become, 0, false},
        {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
        {MenuRow::BUTTON, 306, 392, 0, nullptr, lumen_set_top, 0, false},
        {MenuRow::BUTTON, 308, 387, 0, nullptr, lumen_set_printer, 0, false},
        {MenuRow::BUTTON, 309, 395, 0, nullptr, set_logFileName, 0, false},
    };
    Widget cascade;
    Widget pd = barCascade(menubar, 6, 20, 23, &cascade);
    for (const MenuRow &r : rows) {
        if (r.kind == MenuRow::SEPARATOR) XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
        else pushItem(pd, r, shell);
    }
}

// Help > On Context: lets the user point at a widget of the shell and calls
// its help callbacks where it has some.
void query_help(Widget, XtPointer shell, XtPointer) {
    Widget s = static_cast<Widget>(shell);
    Cursor c = XCreateFontCursor(XtDisplay(s), 92 /* XC_question_arrow */);
    Widget w = XmTrackingLocate(s, c, False);
    if (w && XtHasCallbacks(w, XmNhelpCallback) == XtCallbackHasSome) {
        XmAnyCallbackStruct cb = {XmCR_HELP, nullptr};
        XtCallCallbacks(w, XmNhelpCallback, &cb);
    }
    XFreeCursor(XtDisplay(s), c);
}

// Adds the Help menu, the menu bar's help cascade; helpEntry is the page of
// the window, bound to the shell.
void create_help(Widget menubar, Widget shell, int helpEntry) {
    Widget cascade;
    Widget pd = barCascade(menubar, 10, 24, 30, &cascade);
    XtVaSetValues(menubar, XmNmenuHelpWidget, cascade, nullptr);
    help_entries[helpEntry].widget = shell;
    struct {
        int text, mnemonic;
        XtCallbackProc action;
        XtPointer data;
    } const rows[] = {
        {89, 154, query_help, shell},
        {90, 155, FmHelpCB, &help_entries[helpEntry]},
        {94, 159, FmHelpCB, &help_entries[34]},
        {91, 156, FmHelpCB, &help_entries[31]},
        {92, 157, FmHelpCB, &help_entries[32]},
        {93, 158, FmHelpCB, &help_entries[33]},
    };
    for (const auto &r : rows) {
        MenuRow m = {MenuRow::BUTTON, r.text, r.mnemonic, 0, nullptr, r.action, 0, false};
        pushItem(pd, m, r.data);
    }
}

// The Windows items, in order; a cascade's items follow it up to its end
// row.  Every item calls its window's builder without a where clause,
// Component Tree... with client data 25 (no window).
static const MenuRow windowsMenu[] = {
    {MenuRow::BUTTON, 252, 260, 0, nullptr, task, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 253, 362, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 277, 363, 0, nullptr, defect, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 297, 389, 0, nullptr, sizing, 0, false},
    {MenuRow::BUTTON, 304, 402, 0, nullptr, verify, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 254, 364, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 278, 365, 0, nullptr, feature, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 297, 389, 0, nullptr, sizing, 0, false},
    {MenuRow::BUTTON, 304, 402, 0, nullptr, verify, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 282, 369, 0, nullptr, file, 0, false},
    {MenuRow::CASCADE, 255, 398, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 301, 398, 0, nullptr, track, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 263, 345, 0, nullptr, approval, 0, false},
    {MenuRow::BUTTON, 286, 375, 0, nullptr, fix, 0, false},
    {MenuRow::BUTTON, 300, 391, 0, nullptr, test_rec, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 258, 351, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 268, 352, 0, nullptr, level, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 269, 353, 0, nullptr, inclusion, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 257, 384, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 294, 385, 0, nullptr, release, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 265, 347, 0, nullptr, approver, 0, false},
    {MenuRow::BUTTON, 279, 366, 0, nullptr, environment, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 256, 358, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 274, 359, 0, nullptr, component, 0, false},
    {MenuRow::BUTTON, 273, 357, 0, nullptr, comp_TreeView, NO_WINDOW, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 261, 343, 0, nullptr, accessl, 0, false},
    {MenuRow::BUTTON, 291, 382, 0, nullptr, notify, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::CASCADE, 259, 399, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 311, 400, 0, nullptr, user, 0, false},
    {MenuRow::SEPARATOR, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 287, 376, 0, nullptr, host, 0, false},
    {MenuRow::END, 0, 0, 0, nullptr, nullptr, 0, false},
    {MenuRow::BUTTON, 271, 355, 0, nullptr, change, 0, false},
};

// A Windows-menu button: its data the window number, none for 0.
static void windowsButton(Widget menu, const MenuRow &r, void *) {
    pushItem(menu, r, r.data ? (XtPointer)(long)r.data : nullptr);
}

// Adds the Windows items to a popup menu or pulldown.
void create_popup_core(Widget menu) {
    add_menu_rows(menu, windowsMenu, (int)XtNumber(windowsMenu), "popupPulldown", windowsButton, nullptr);
}

// Button-press handler of a widget with the Windows popup: button 3 posts
// the popup at the pointer; other buttons pass on.
void post_menu(Widget, XtPointer popup, XEvent *event, Boolean *) {
    if (event->type != ButtonPress || event->xbutton.button != Button3) return;
    XmMenuPosition(static_cast<Widget>(popup), &event->xbutton);
    XtManageChild(static_cast<Widget>(popup));
}

// Gives a widget (a list, the Information text, the task list) the Windows
// popup menu "popup", posted by button 3.
void create_popup(Widget widget) {
    Widget popup = XmCreatePopupMenu(widget, const_cast<char *>("popup"), nullptr, 0);
    XtAddEventHandler(widget, ButtonPressMask, False, post_menu, popup);
    XmString s = label(12);
    XtVaCreateManagedWidget("label", xmLabelWidgetClass, popup, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, popup, nullptr);
    create_popup_core(popup);
}

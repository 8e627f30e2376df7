// objwindow.cpp - the builder of the object list windows that are given as
// data (objwindow.h): the frame of open_list_window with the window's own
// menus between View and Options, its kept dialogs forgotten at each build.
//
// Labels are catalogue texts, mnemonics the keysyms their messages name;
// the compound strings live only while an entry is made.  Runs on the
// toolkit's event loop; nothing here can fail.
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include "objwindow.h"

// The description being built: open_list_window calls back without one.
static const ObjectWindow *building;

// A compound string of a catalogue text; the caller frees it.
static XmString text(int message) { return XmStringCreateSimple(const_cast<char *>(uiText(message))); }

// One push-button gadget "button" of an entry in menu.
static void pushEntry(Widget menu, const MenuEntry &e, int window) {
    XmString l = text(e.label);
    XmString a = e.acceleratorText ? text(e.acceleratorText) : nullptr;
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNlabelString, l), n++;
    if (a) {
        XtSetArg(args[n], XmNacceleratorText, a), n++;
        XtSetArg(args[n], XmNaccelerator, e.accelerator), n++;
    }
    XtSetArg(args[n], XmNmnemonic, XStringToKeysym(uiText(e.mnemonic))), n++;
    if (e.kind == MenuEntry::DISPATCH || e.withUserData) XtSetArg(args[n], XmNuserData, (XtPointer)(long)window), n++;
    Widget b = XmCreatePushButtonGadget(menu, const_cast<char *>("button"), args, n);
    XtPointer data = e.kind == MenuEntry::DISPATCH ? (XtPointer)e.action : (XtPointer)e.data;
    if (e.callback) XtAddCallback(b, XmNactivateCallback, e.callback, data);
    XtManageChild(b);
    XmStringFree(l);
    if (a) XmStringFree(a);
}

// Creates entries in pulldown; a submenu gets a pulldown "subPulldown" and
// a cascade "button" of its own and takes the entries up to its end row.
static void addEntries(Widget pulldown, const MenuEntry *entries, int count, int window) {
    Widget into = pulldown;
    for (int i = 0; i < count; i++) {
        const MenuEntry &e = entries[i];
        switch (e.kind) {
        case MenuEntry::SEPARATOR:
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, into, nullptr);
            break;
        case MenuEntry::SUBMENU: {
            Widget sub = XmCreatePulldownMenu(into, const_cast<char *>("subPulldown"), nullptr, 0);
            XmString l = text(e.label);
            XtVaCreateManagedWidget("button", xmCascadeButtonGadgetClass, into, XmNlabelString, l, XmNsubMenuId, sub,
                                    XmNmnemonic, XStringToKeysym(uiText(e.mnemonic)), nullptr);
            XmStringFree(l);
            into = sub;
            break;
        }
        case MenuEntry::END: into = pulldown; break;
        case MenuEntry::DISPATCH:
        case MenuEntry::DIRECT: pushEntry(into, e, window); break;
        }
    }
}

// The window's View additions and object menus (an ObjectMenus callback of
// open_list_window).
static void addObjectMenus(Widget menubar, Widget shell, Widget view, int window) {
    const ObjectWindow &d = *building;
    if (view && d.viewCount) addEntries(view, d.viewEntries, d.viewCount, window);
    for (int m = 0; m < d.menuCount; m++) {
        const EntryMenu &menu = d.menus[m];
        Widget pd = XmCreatePulldownMenu(menubar, const_cast<char *>("pulldown"), nullptr, 0);
        XmString l = text(menu.label);
        Widget c = XtVaCreateWidget(menu.cascadeName, xmCascadeButtonWidgetClass, menubar, XmNlabelString, l,
                                    XmNsubMenuId, pd, XmNmnemonic, XStringToKeysym(uiText(menu.mnemonic)), nullptr);
        XmStringFree(l);
        help_entries[menu.helpEntry].widget = shell;
        XtAddCallback(c, XmNhelpCallback, FmHelpCB, &help_entries[menu.helpEntry]);
        XtManageChild(c);
        addEntries(pd, menu.entries, menu.count, window);
    }
}

// Builds the window of desc, or raises it when it is open.
Widget build_object_window(const ObjectWindow &desc, const char *where) {
    if (Widget open = xlumen.window[desc.window]) {
        if (XtIsRealized(open)) XMapRaised(XtDisplay(open), XtWindow(open));
        return open;
    }
    for (int i = 0; i < desc.cachedCount; i++) *desc.cachedDialogs[i] = nullptr;
    building = &desc;
    Widget shell = open_list_window(desc.window, where, addObjectMenus);
    building = nullptr;
    if (shell && desc.syncAfterBuild) XSync(XtDisplay(shell), False);
    return shell;
}

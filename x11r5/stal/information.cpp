// information.cpp - the Information window (window 20): the text that
// commands print, in a scrolled text under its own File menu,
// the Options and Help menus and the Windows popup; the user may edit the
// text, and Save, Find and Print work on what it holds then.
//
// By default one Information window exists and each output replaces its
// text; with the multipleInfoWindows preference on every output opens a
// window of its own, the newest being the one that xlumen's slots of window
// 20 name.  Runs on the toolkit's event loop.
#include <Xm/CascadeB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/Protocols.h>
#include <Xm/Text.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "stal.h"

// Builds the Information window's work area: the status label at the
// bottom and the scrolled, editable text "infoWindow" holding text above
// it, with its help page and the Windows popup.  Returns the text widget.
Widget create_info_text(Widget workArea, int window, int helpEntry, const char *text) {
    Widget status;
    createTaskStatusArea(workArea, &status);
    xlumen.statusArea[window] = status;
    setStatusArea(status, getUdbUserID(), xlumen.hostName, getUdbFamily());
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), n++;
    XtSetArg(args[n], XmNeditable, True), n++;
    XtSetArg(args[n], XmNvalue, text ? text : ""), n++;
    XtSetArg(args[n], XmNcursorPositionVisible, True), n++;
    Widget t = XmCreateScrolledText(workArea, const_cast<char *>("infoWindow"), args, n);
    XtVaSetValues(XtParent(t), XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5, XmNleftAttachment, XmATTACH_FORM,
                  XmNleftOffset, 5, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, status, XmNbottomOffset, 5, nullptr);
    help_entries[helpEntry].widget = workArea;
    XtAddCallback(t, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtManageChild(t);
    create_popup(t);
    return t;
}

// One push-button gadget "button" of the Information window's File menu.
static void infoItem(Widget menu, int text, int mnemonic, int accelText, const char *accel, XtCallbackProc action,
                     XtPointer data) {
    XmString l = XmStringCreateSimple(const_cast<char *>(uiText(text)));
    XmString a = accelText ? XmStringCreateSimple(const_cast<char *>(uiText(accelText))) : nullptr;
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, menu, XmNlabelString, l, XmNmnemonic,
                                       XStringToKeysym(uiText(mnemonic)), nullptr);
    if (a) XtVaSetValues(b, XmNacceleratorText, a, XmNaccelerator, accel, nullptr);
    XtAddCallback(b, XmNactivateCallback, action, data);
    XmStringFree(l);
    if (a) XmStringFree(a);
}

// The Information window's File menu: Save, Save As..., Find..., Find
// Next, Print..., Minimize All, Close and Exit....
void create_info_file(Widget menubar, Widget shell, int window, int helpEntry) {
    Widget pd = XmCreatePulldownMenu(menubar, const_cast<char *>("pulldown"), nullptr, 0);
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(1)));
    Widget cascade = XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menubar, XmNlabelString, s,
                                             XmNmnemonic, XStringToKeysym(uiText(15)), XmNsubMenuId, pd, nullptr);
    XmStringFree(s);
    XtAddCallback(cascade, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtPointer w = (XtPointer)(long)window;
    infoItem(pd, 60, 125, 941, "Ctrl<Key>S", save_to_file, w);
    infoItem(pd, 61, 126, 0, nullptr, save_as_to_file, w);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
    infoItem(pd, 65, 130, 934, "Ctrl<Key>F", find_text, w);
    infoItem(pd, 66, 131, 937, "Ctrl<Key>N", find_next, w);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
    infoItem(pd, 83, 148, 939, "Ctrl<Key>P", print_list, w);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
    infoItem(pd, 84, 149, 0, nullptr, iconifyCB, nullptr);
    infoItem(pd, 85, 150, 932, "Alt<Key>F4", close_window, w);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
    infoItem(pd, 86, 151, 930, "<Key>F3", lumen_exit, shell);
}

// Writes the whole text of the window's text widget and a newline to path,
// whole or not at all (saveResults).  1, or 0 after message 1032 naming
// the path; the file is then as it was.
int write_text_to_file(Widget, int window, const char *path) {
    Widget shell = xlumen.window[window] ? xlumen.window[window] : xlumen.appShell;
    set_cursor(150, shell, nullptr);
    char *text = xlumen.list[window] ? XmTextGetString(xlumen.list[window]) : nullptr;
    std::string whole = text ? text : "";
    whole += '\n';
    XtFree(text);
    set_cursor(0, shell, nullptr);
    return saveResults(path, whole, shell);
}

// Searches the Information window's text for the find string from the
// insertion point (one further with next); a match takes the insertion
// point and is scrolled into view, a miss shows message 1066.
void process_find_info_text(Widget, int window, int next) {
    Widget text = xlumen.list[window];
    Widget shell = xlumen.window[window] ? xlumen.window[window] : xlumen.appShell;
    if (!text) return;
    XmTextPosition at = XmTextGetInsertionPosition(text), last = XmTextGetLastPosition(text), found = -1;
    if (next && at < last) at++;
    if (xlumen.findText[0] && XmTextFindString(text, at, xlumen.findText, XmTEXT_FORWARD, &found) && found >= 0) {
        XmTextSetInsertionPosition(text, found);
        XmTextShowPosition(text, found);
        return;
    }
    stdInfo(msgGet(1066, xlumen.findText), shell);
}

// Shows text in the Information window; an empty text shows nothing.
// Returns 1 (done, as a work procedure).
Boolean infoWorkProc(XtPointer data) {
    const char *text = static_cast<const char *>(data);
    if (!text || !*text) return True;
    Widget open = xlumen.window[WIN_INFORMATION];
    if (!getUdbMultipleInfoWindows() && open && xlumen.list[WIN_INFORMATION]) {
        if (XtIsRealized(open)) XMapRaised(XtDisplay(open), XtWindow(open));
        XmTextSetString(xlumen.list[WIN_INFORMATION], const_cast<char *>(text));
        XmTextSetInsertionPosition(xlumen.list[WIN_INFORMATION], 0);
        XmTextShowPosition(xlumen.list[WIN_INFORMATION], 0);
        return True;
    }
    Widget shell, menubar, work;
    std::string title = uiText(444), icon = uiText(958);
    create_toplevel(title.c_str(), icon.c_str(), "", WIN_INFORMATION, &shell, &menubar, &work, 432);
    xlumen.list[WIN_INFORMATION] = create_info_text(work, WIN_INFORMATION, 433, text);
    create_info_file(menubar, shell, WIN_INFORMATION, 434);
    create_options(menubar, shell);
    create_help(menubar, shell, 431);
    XtPopup(shell, XtGrabNone);
    if (!xlumen.deleteWindow)
        xlumen.deleteWindow = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, xlumen.deleteWindow, close_window, (XtPointer)(long)WIN_INFORMATION);
    setfocus(shell);
    return True;
}

// The Information window's entry point and window builder: shows text.
void information(Widget, XtPointer text, XtPointer) { infoWorkProc(text); }

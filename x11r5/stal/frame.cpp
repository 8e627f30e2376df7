// frame.cpp - the parts of the window frame that the shell uses: status
// areas, the client's icon, minimizing, the Options and Help menus, and
// opening a window by number.
#include <Xm/CascadeB.h>
#include <Xm/Label.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstring>

#include "stal.h"

void lumen_set_become(Widget, XtPointer, XtPointer);
void lumen_set_top(Widget, XtPointer, XtPointer);
void lumen_set_printer(Widget, XtPointer, XtPointer);
void set_logFileName(Widget, XtPointer, XtPointer);

// Sets a status area's label to "user@host    family".
void setStatusArea(Widget statusArea, const char *user, const char *host, const char *family) {
    if (!statusArea) return;
    char text[1024];
    snprintf(text, sizeof text, "%s@%s    %s", user, host, family);
    XmString s = XmStringCreateSimple(text);
    XtVaSetValues(statusArea, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Sets the status area of every open window.
void setAllStatusAreas(const char *user, const char *host, const char *family) {
    for (int w = 0; w < WIN_COUNT; w++)
        if (xlumen.window[w]) setStatusArea(xlumen.statusArea[w], user, host, family);
}

// Builds the Tasks window's status area at the bottom of the work area.
void createTaskStatusArea(Widget workArea, Widget *statusArea) {
    *statusArea = XtVaCreateManagedWidget("statusArea", xmLabelWidgetClass, workArea, XmNbottomAttachment,
                                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                          XmATTACH_FORM, XmNalignment, XmALIGNMENT_BEGINNING, XmNmarginHeight, 5,
                                          XmNmarginLeft, 17, nullptr);
    XtAddCallback(*statusArea, XmNhelpCallback, FmHelpCB, &help_entries[3]);
}

// Gives a window's shell its icon image when the image search finds it.
void set_icon(int window) {
    Widget shell = xlumen.window[window];
    if (!shell) return;
    const char *name = window >= 22 ? "tavo.tree" : "tavo.icon";
    Pixmap p = XmGetPixmap(XtScreen(shell), const_cast<char *>(name), BlackPixelOfScreen(XtScreen(shell)),
                           WhitePixelOfScreen(XtScreen(shell)));
    if (p != XmUNSPECIFIED_PIXMAP) XtVaSetValues(shell, XmNiconPixmap, p, nullptr);
}

// Iconifies every open window of the client.
void iconifyCB(Widget, XtPointer, XtPointer) {
    for (int w = 0; w < WIN_COUNT; w++) {
        Widget shell = xlumen.window[w];
        if (shell && XtIsRealized(shell))
            XIconifyWindow(XtDisplay(shell), XtWindow(shell), XScreenNumberOfScreen(XtScreen(shell)));
    }
}

// One push button of a pulldown with its label and mnemonic messages.
static Widget menuButton(Widget pulldown, int label, int mnemonic, XtCallbackProc action, XtPointer data) {
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(label)));
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, pulldown, XmNlabelString, s, XmNmnemonic,
                                       XStringToKeysym(uiText(mnemonic)), nullptr);
    XmStringFree(s);
    XtAddCallback(b, XmNactivateCallback, action, data);
    return b;
}

// A pulldown under a cascade of the menu bar; the cascade through cascade.
static Widget menuPulldown(Widget menubar, int label, int mnemonic, int helpEntry, Widget *cascade) {
    Widget pd = XmCreatePulldownMenu(menubar, const_cast<char *>("pulldown"), nullptr, 0);
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(label)));
    *cascade = XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menubar, XmNlabelString, s,
                                       XmNmnemonic, XStringToKeysym(uiText(mnemonic)), XmNsubMenuId, pd, nullptr);
    XmStringFree(s);
    XtAddCallback(*cascade, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    return pd;
}

// Adds the Options menu to a menu bar.
void create_options(Widget menubar, Widget shell) {
    Widget cascade;
    Widget pd = menuPulldown(menubar, 6, 20, 23, &cascade);
    menuButton(pd, 305, 368, lumen_set_family, shell);
    menuButton(pd, 307, 350, lumen_set_become, shell);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
    menuButton(pd, 306, 392, lumen_set_top, shell);
    menuButton(pd, 308, 387, lumen_set_printer, shell);
    menuButton(pd, 309, 395, set_logFileName, shell);
}

// Help > On Context: lets the user point at a widget and calls its help
// callbacks where it has some.
static void queryHelpCB(Widget, XtPointer shell, XtPointer) {
    Cursor c = XCreateFontCursor(XtDisplay((Widget)shell), 92 /* XC_question_arrow */);
    Widget w = XmTrackingLocate((Widget)shell, c, False);
    XFreeCursor(XtDisplay((Widget)shell), c);
    if (w && XtHasCallbacks(w, XmNhelpCallback) == XtCallbackHasSome) {
        XmAnyCallbackStruct cb = {XmCR_HELP, nullptr};
        XtCallCallbacks(w, XmNhelpCallback, &cb);
    }
}

// Adds the Help menu (the menu bar's help cascade) to a menu bar.
void create_help(Widget menubar, Widget shell, int helpEntry) {
    Widget cascade;
    Widget pd = menuPulldown(menubar, 10, 24, 30, &cascade);
    XtVaSetValues(menubar, XmNmenuHelpWidget, cascade, nullptr);
    menuButton(pd, 89, 154, queryHelpCB, shell);
    menuButton(pd, 90, 155, FmHelpCB, &help_entries[helpEntry]);
    help_entries[helpEntry].widget = shell;
    menuButton(pd, 94, 159, FmHelpCB, &help_entries[34]);
    menuButton(pd, 91, 156, FmHelpCB, &help_entries[31]);
    menuButton(pd, 92, 157, FmHelpCB, &help_entries[32]);
    menuButton(pd, 93, 158, FmHelpCB, &help_entries[33]);
}

// Gives a list the Windows popup menu (built by the object windows).
void create_popup(Widget) {}

// Opens window number window with the where clause: the builder opens or
// raises it and runs the clause into its list.
void show_window(int window, const char *where) {
    if (xlumen.window[window] && XtIsRealized(xlumen.window[window]))
        XMapRaised(XtDisplay(xlumen.window[window]), XtWindow(xlumen.window[window]));
    xlumen.windowBuilder[window](nullptr, const_cast<char *>(where), nullptr);
}

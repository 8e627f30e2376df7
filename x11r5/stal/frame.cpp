// frame.cpp - the window frame: the top-level shell with its main window,
// menu bar and work area, the status and record areas, the client's icon,
// Minimize All and closing a window.
//
// A window is open exactly while its shell slot in xlumen is set: the frame
// fills the slot and closing (or the shell's destruction) empties it.
#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/Label.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstring>

#include "stal.h"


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

// Sets a record area's label to message 1097 with selected and total.
void setRecordArea(Widget recordArea, int total, int selected) {
    if (!recordArea) return;
    XmString s = XmStringCreateSimple(msgGet(1097, selected, total));
    XtVaSetValues(recordArea, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Builds the record area (bottom right) and the status area (bottom left,
// up to the record area) of a list or tree window directly in its work
// area form and records both labels in the window's slots.  Their texts
// are set by the caller.
void createStatusArea(Widget workArea, int window) {
    Widget record = XtVaCreateManagedWidget(
        "statusArea", xmLabelWidgetClass, workArea, XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
        XmATTACH_FORM, XmNtopAttachment, XmATTACH_NONE, XmNleftAttachment, XmATTACH_NONE, XmNalignment,
        XmALIGNMENT_BEGINNING, XmNmarginHeight, 5, XmNmarginRight, 17, nullptr);
    XtAddCallback(record, XmNhelpCallback, FmHelpCB, &help_entries[4]);
    Widget status = XtVaCreateManagedWidget(
        "statusArea", xmLabelWidgetClass, workArea, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
        XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, record, XmNtopAttachment,
        XmATTACH_NONE, XmNalignment, XmALIGNMENT_BEGINNING, XmNmarginHeight, 5, XmNmarginLeft, 17, nullptr);
    XtAddCallback(status, XmNhelpCallback, FmHelpCB, &help_entries[3]);
    xlumen.recordArea[window] = record;
    xlumen.statusArea[window] = status;
}

// Popup callback of a window's shell: a window placed at the pointer that
// would reach past an edge of the screen is moved back onto it (its top
// left corner first), once its size is known.
static void keepOnScreenCB(Widget shell, XtPointer, XtPointer) {
    Dimension w = 0, h = 0, border = 0;
    Position x = 0, y = 0;
    XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, XmNborderWidth, &border, nullptr);
    int screenW = WidthOfScreen(XtScreen(shell)), screenH = HeightOfScreen(XtScreen(shell));
    int nx = x, ny = y;
    if (nx + w + 2 * border > screenW) nx = screenW - w - 2 * border;
    if (ny + h + 2 * border > screenH) ny = screenH - h - 2 * border;
    if (nx < 0) nx = 0;
    if (ny < 0) ny = 0;
    if (nx != x || ny != y) XtVaSetValues(shell, XmNx, (Position)nx, XmNy, (Position)ny, nullptr);
}

// Moves a shell to the mouse pointer: 100 pixels left of it, at its height,
// kept on the screen when it pops up.
void PositionWindow(Widget shell) {
    XtRemoveCallback(shell, XmNpopupCallback, keepOnScreenCB, nullptr);
    XtAddCallback(shell, XmNpopupCallback, keepOnScreenCB, nullptr);
    Widget anchor = xlumen.appShell ? xlumen.appShell : shell;
    if (!anchor || !XtIsRealized(anchor)) return;
    Window root, child;
    int rootX = 0, rootY = 0, x, y;
    unsigned int mask;
    if (!XQueryPointer(XtDisplay(anchor), RootWindowOfScreen(XtScreen(anchor)), &root, &child, &rootX, &rootY, &x,
                       &y, &mask))
        return;
    XtVaSetValues(shell, XmNx, (Position)(rootX - 100), XmNy, (Position)rootY, nullptr);
}

// Destroy callback of a window's shell: forgets the window's slots and its
// selection, unless the slot already holds a newer shell (a window built
// again before the old shell's destruction ended, or a later Information
// window).
static void windowDestroyedCB(Widget shell, XtPointer window, XtPointer) {
    int w = (int)(long)window;
    if (xlumen.window[w] && xlumen.window[w] != shell) return;
    if (w < 20) kill_list(&xlumen.selection[w]);
    xlumen.window[w] = xlumen.list[w] = xlumen.titleWindow[w] = nullptr;
    xlumen.statusArea[w] = xlumen.recordArea[w] = nullptr;
    for (Widget &b : xlumen.recordButton[w]) b = nullptr;
    xlumen.itemTable[w].count = 0;
    if (w < 20) xlumen.queryBox[w] = nullptr;
}

// Builds the frame of a window: a top-level popup shell named after the
// window under the Tasks window's shell, its main window "window" with the
// menu bar "menubar" and the 800 x 500 form "work_region"; stores the shell
// in the window's slot, empties its list and selection and keeps a copy of
// the selection format (none stays none).  The shell goes to the pointer.
void create_toplevel(const char *title, const char *iconName, const char *format, int window, Widget *shell,
                     Widget *menubar, Widget *workArea, int helpEntry) {
    Widget s = XtVaCreatePopupShell(xlumen.windowName[window], topLevelShellWidgetClass, xlumen.appShell, XmNtitle,
                                    title, XmNiconName, iconName, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    *shell = s;
    xlumen.window[window] = s;
    set_icon(window);
    xlumen.itemTable[window].count = 0;
    if (window < 20) kill_list(&xlumen.selection[window]);
    XtFree(xlumen.selection[window].format);
    xlumen.selection[window].format = format ? XtNewString(format) : nullptr;
    Widget main = XtVaCreateManagedWidget("window", xmMainWindowWidgetClass, s, nullptr);
    *menubar = XmCreateMenuBar(main, const_cast<char *>("menubar"), nullptr, 0);
    XtAddCallback(*menubar, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    XtManageChild(*menubar);
    *workArea = XtVaCreateManagedWidget("work_region", xmFormWidgetClass, main, XmNheight, 500, XmNwidth, 800,
                                        nullptr);
    XmMainWindowSetAreas(main, *menubar, nullptr, nullptr, nullptr, *workArea);
    XtAddCallback(s, XmNdestroyCallback, windowDestroyedCB, (XtPointer)(long)window);
    PositionWindow(s);
}

// Closes a window (File > Close, the delete-window protocol, Close All):
// frees its selection, forgets its query dialog, empties its shell slot and
// destroys the shell with every widget of the window.  With several
// Information windows the one whose widget fired is closed.
void close_window(Widget w, XtPointer window, XtPointer) {
    int n = (int)(long)window;
    if (n < 0 || n >= WIN_COUNT) return;
    bool several = n == WIN_INFORMATION && getUdbMultipleInfoWindows();
    Widget taken = several ? w : xlumen.window[n];
    if (n < 20) {
        kill_list(&xlumen.selection[n]);
        xlumen.queryBox[n] = nullptr;
    }
    Widget shell = taken ? GetTopShell(taken) : nullptr;
    if (!several || xlumen.window[n] == shell) {
        xlumen.window[n] = xlumen.list[n] = xlumen.titleWindow[n] = nullptr;
        xlumen.statusArea[n] = xlumen.recordArea[n] = nullptr;
        for (Widget &b : xlumen.recordButton[n]) b = nullptr;
    }
    if (several) xlumen.window[n] = nullptr;
    if (!taken) return;
    if (!several && XtIsShell(taken)) XtPopdown(taken);
    XSync(XtDisplay(taken), False);
    if (shell) XtDestroyWidget(shell);
}

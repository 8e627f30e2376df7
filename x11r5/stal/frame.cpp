// frame.cpp - the window frame: the top-level shell with its main window,
// menu bar and work area, the status and record areas, the client's icon,
// Minimize All, keeping a new window's frame on the screen and closing a
// window.
//
// A window is open exactly while its shell slot in xlumen is set: the frame
// fills the slot and closing (or the shell's destruction) empties it.
#include <X11/Shell.h>
#include <X11/Xatom.h>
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

// What a window manager adds around a top-level window: its frame's
// width on each side, the title bar in top.
struct FrameExtents {
    int left, right, top, bottom;
};

// The frame that the window manager gave the top-level X window win, when
// it did: the extents the manager announces (_NET_FRAME_EXTENTS), else
// read from the frame window it put win into (the ancestor of win just
// below the root).  All zero for a window without a frame.
static FrameExtents frameOf(Display *display, Window win) {
    FrameExtents f = {0, 0, 0, 0};
    if (!win) return f;
    Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True), type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (extents != None &&
        XGetWindowProperty(display, win, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && count == 4) {
        const long *v = reinterpret_cast<const long *>(data);
        f = {(int)v[0], (int)v[1], (int)v[2], (int)v[3]};
        XFree(data);
        return f;
    }
    if (data) XFree(data);
    Window root = None, parent = None, *kids = nullptr, frame = win;
    unsigned int n = 0;
    for (Window w = win;;) {
        if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return f;
        if (kids) XFree(kids);
        if (parent == root || parent == None) break;
        frame = w = parent;
    }
    if (frame == win) return f;
    XWindowAttributes fa, wa;
    Window child;
    int wx = 0, wy = 0;
    if (!XGetWindowAttributes(display, frame, &fa) || !XGetWindowAttributes(display, win, &wa) ||
        !XTranslateCoordinates(display, win, frame, -wa.border_width, -wa.border_width, &wx, &wy, &child))
        return f;
    int outerW = wa.width + 2 * wa.border_width, outerH = wa.height + 2 * wa.border_width;
    f.left = wx + fa.border_width;
    f.top = wy + fa.border_width;
    f.right = fa.width + 2 * fa.border_width - outerW - f.left;
    f.bottom = fa.height + 2 * fa.border_width - outerH - f.top;
    if (f.right < 0) f.right = 0;
    if (f.bottom < 0) f.bottom = 0;
    return f;
}

// Moves shell so that its whole frame, the window manager's title bar and
// borders included, is on the screen: from the right and bottom edges
// first, then from the left and top.  A framed shell's position is its
// window's, inside the frame; one not yet framed stands where it asked to.
// The position asked for is the frame's top left corner, as the manager
// takes it for a window of the default gravity.  The frame expected for a
// window not yet framed is that of the client's first top-level window:
// one manager gives every window the same.
static void keepFrameOnScreen(Widget shell) {
    Dimension w = 0, h = 0, border = 0;
    Position x = 0, y = 0;
    XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, XmNborderWidth, &border, nullptr);
    Display *display = XtDisplay(shell);
    FrameExtents f = XtIsRealized(shell) ? frameOf(display, XtWindow(shell)) : FrameExtents{0, 0, 0, 0};
    int fx = x, fy = y;
    if (f.left || f.right || f.top || f.bottom) {
        fx -= f.left;
        fy -= f.top;
    } else if (xlumen.appShell && xlumen.appShell != shell && XtIsRealized(xlumen.appShell)) {
        f = frameOf(display, XtWindow(xlumen.appShell));
    }
    int outerW = w + 2 * border + f.left + f.right, outerH = h + 2 * border + f.top + f.bottom;
    int screenW = WidthOfScreen(XtScreen(shell)), screenH = HeightOfScreen(XtScreen(shell));
    int nx = fx, ny = fy;
    if (nx + outerW > screenW) nx = screenW - outerW;
    if (ny + outerH > screenH) ny = screenH - outerH;
    if (nx < 0) nx = 0;
    if (ny < 0) ny = 0;
    if (nx != fx || ny != fy) XtVaSetValues(shell, XmNx, (Position)nx, XmNy, (Position)ny, nullptr);
}

// Event handler of a shell placed at the pointer, until it is first
// mapped: then its own frame is known, and a frame larger than the one
// expected at its popup still comes back onto the screen.
static void framedEH(Widget shell, XtPointer, XEvent *event, Boolean *) {
    if (event->type != MapNotify) return;
    XtRemoveEventHandler(shell, StructureNotifyMask, False, framedEH, nullptr);
    keepFrameOnScreen(shell);
}

// Popup callback of a window's shell: a window placed at the pointer that
// would reach past an edge of the screen, with the frame the window
// manager adds, is moved back onto it once its size is known, and again
// once it is framed should its frame be larger.
static void keepOnScreenCB(Widget shell, XtPointer, XtPointer) {
    keepFrameOnScreen(shell);
    XtRemoveEventHandler(shell, StructureNotifyMask, False, framedEH, nullptr);
    XtAddEventHandler(shell, StructureNotifyMask, False, framedEH, nullptr);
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
// frees its selection and the fields behind its lines, forgets its query
// dialog, empties its shell slot and destroys the shell with every widget
// of the window.  With several
// Information windows the one whose widget fired is closed.
void close_window(Widget w, XtPointer window, XtPointer) {
    int n = (int)(long)window;
    if (n < 0 || n >= WIN_COUNT) return;
    bool several = n == WIN_INFORMATION && getUdbMultipleInfoWindows();
    Widget taken = several ? w : xlumen.window[n];
    if (n < 20) {
        kill_list(&xlumen.selection[n]);
        set_list_rows(n, {});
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

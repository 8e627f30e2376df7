// treeviewUtil.cpp - the frame that the three tree windows share: start-up
// of the tree windows, the window skeleton with its spacing scales, status
// area and scrolled work area, the File and View menus, re-creation of the
// Tree widget before a load, layout and spacing, centring of the current
// node, single and double click timing on nodes, the command wrapper, the
// choices dialog, node colours, and the Print Nodes dialog with the
// xwd | xpr | print-command pipeline.
#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/SelectioB.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "TreeP.h"
#include "stal.h"
#include "treeview.h"

// The dialog is a field dialog without stem or flag: its OK reads the
// field itself.
Widget open_root_dialog(TreeViewRec *view, int window, int title, int label, int maxLength, const char *initial,
                        XtCallbackProc matched, XtCallbackProc ok, int help) {
    // These one-element arrays run in parallel: index 0 of each describes the single field, and
    // the count of 1 passed below must match them. A second field would need an entry in each
    // array as well as a higher count.
    const char *labels[] = {uiText(label)};
    const int maxLengths[] = {maxLength}, columns[] = {32}, single[] = {1}, quote[] = {0};
    const char *initials[] = {initial};
    const char *flags[] = {""};
    const char *buttons[] = {uiText(717)};
    const XtCallbackProc callbacks[] = {matched};
    const unsigned char required[] = {1};
    std::string titleText = uiText(title);
    Widget d = create_dialog_type1("", titleText.c_str(), nullptr, labels, maxLengths, columns, initials, single,
                                   quote, flags, nullptr, callbacks, buttons, 1, required, view->shell, window, -1, ok,
                                   cancelCB, 0, 0, help);
    // The matched and ok callbacks get at the tree window through this link in the dialog's
    // record, so it is set before the dialog is handed back. When no dialog was made there is no
    // record to fill, and the null goes back to the caller.
    if (d) dialogRecord(d)->treeView = view;
    return d;
}

Pixel focus_fg_color, focus_bg_color, node_fg_color, node_bg_color;
// Milliseconds that a first Button1 press waits for a second one. The 250 holds until InitTreeView
// replaces it with the display's own multi-click time.
int doubleClickInterval = 250;
char xprDevices[XPR_DEVICES][XPR_DEVICE_BYTES];
int xprDeviceCount;

// The directory of bin/xwd and bin/xpr when OPENWINHOME is not set: the
// installed one beside the running program (<prefix>/bin/tavo beside
// <prefix>/lib/tavo/openwin), else the one the build was configured with.
static std::string openwinDefault() {
    char self[4096];
    // readlink does not terminate its result, so one byte of the buffer is held back for the '\0'
    // written below. A failure returns -1 and falls through to the configured directory.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string dir(self);
        // Cuts the program's own name off the path: /opt/x/bin/tavo becomes /opt/x/bin, and the
        // directory tried is then /opt/x/bin/../lib/tavo/openwin. A path without a slash is erased
        // completely.
        dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
        std::string installed = dir + "/../lib/tavo/openwin";
        // The installed directory is chosen when its bin/xpr exists and may be executed; bin/xwd
        // is not probed, so the two have to be installed together.
        if (access((installed + "/bin/xpr").c_str(), X_OK) == 0) return installed;
    }
    return TAVO_OPENWIN;
}

// ---- start-up ----

// Start-up of the tree windows: the focus colours, the multi-click time and
// the eight standard xpr devices.
void InitTreeView() {
    // Without an application shell there is no resource database or display to ask. The colours
    // and the click time then keep their static values, but the device table below is still
    // filled.
    Widget top = xlumen.appShell;
    if (top) {
        // The two entries write into the colors array through their offsets: 0 for the foreground
        // and sizeof(Pixel) for the background. The order here must therefore match the indexes
        // read after the call. Black and White apply when the user's resources name nothing else.
        XtResource res[] = {
            {const_cast<char *>("nodeHighlight_fg"), const_cast<char *>("NodeHighlight_fg"), XmRPixel, sizeof(Pixel),
             0, XmRString, const_cast<char *>("Black")},
            {const_cast<char *>("nodeHighlight_bg"), const_cast<char *>("NodeHighlight_bg"), XmRPixel, sizeof(Pixel),
             sizeof(Pixel), XmRString, const_cast<char *>("White")},
        };
        Pixel colors[2] = {0, 0};
        XtGetApplicationResources(top, colors, res, 2, nullptr, 0);
        focus_fg_color = colors[0], focus_bg_color = colors[1];
        doubleClickInterval = XtGetMultiClickTime(XtDisplay(top));
    }
    // The devices that the print helper (bin/xpr) writes: PostScript for
    // a printer (ps) and for a LaserWriter (lw).
    static constexpr int printableDevices[] = {244, 247};
    // Counting restarts at zero, so a repeated call rebuilds the same table instead of appending
    // to it. The message list must not grow beyond XPR_DEVICES entries, the size of the table.
    xprDeviceCount = 0;
    for (int m : printableDevices) {
        // A device name is cut to 59 bytes plus terminator. This text serves as the toggle's
        // label, as the stored preference and as the argument of -device.
        snprintf(xprDevices[xprDeviceCount], XPR_DEVICE_BYTES, "%s", uiText(m));
        xprDeviceCount++;
    }
}

// ---- small helpers ----

// A compound string of a catalogue text; the caller frees it.
static XmString msgString(int message) { return XmStringCreateLocalized(const_cast<char *>(uiText(message))); }

// Frees the n strings but not the array that holds them, which stays with the caller.
void FreeXmStringStorage(XmString *strings, int n) {
    for (int i = 0; i < n; i++) XmStringFree(strings[i]);
}

// The client data, not the widget that was activated, is what gets managed. For a dialog, managing
// the child of its shell also pops it up, which is how the Print item opens the print dialog.
void ShowWindow(Widget, XtPointer shown, XtPointer) { XtManageChild(static_cast<Widget>(shown)); }

void set_node_colors(Widget node, Pixel foreground, Pixel background) {
    XtVaSetValues(node, XmNforeground, foreground, XmNbackground, background, nullptr);
}

// Each node is a window: mapping or moving one among thousands of mapped
// siblings costs the X server a walk over all of them, so a load keeps the
// Tree widget unmapped and unlaid-out until its last node is made.
void hold_tree(TreeViewRec *view, int on) {
    // Before the first reset_tree there is no Tree widget, and both hold and release do nothing. A
    // hold acts on the widget of that moment, so it belongs after reset_tree, which replaces the
    // widget.
    if (!view->tree) return;
    if (on) {
        XtSetMappedWhenManaged(view->tree, False);
        XacHoldLayout(view->tree, 1);
    } else {
        // The layout is released first and mapping comes second, so the tree appears with its
        // nodes already in their places. The other order would map it before the layout had been
        // done.
        XacHoldLayout(view->tree, 0);
        XtSetMappedWhenManaged(view->tree, True);
    }
}

void define_colors(TreeViewRec *view, Pixel *foreground, Pixel *background) {
    // The colours are read once per window, from the first current node found, while it still has
    // its normal look. On later calls, or without a current node, the outputs are left untouched,
    // so callers should pass variables that already hold usable values.
    if (view->colorsKnown || !view->currentNode) return;
    XtVaGetValues(view->currentNode, XmNforeground, foreground, XmNbackground, background, nullptr);
    view->colorsKnown = 1;
}

// Appends the text only; the enclosing quotes are up to the caller. For example, it's is appended
// as it''s, and a null text appends nothing.
void sqlInside(std::string &line, const char *text) {
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '\'') line += '\'';
        line += *p;
    }
}

// ---- the skeleton ----

// Protocol callback of a tree shell: File > Close.
static void closeTreeWindow(Widget w, XtPointer window, XtPointer callData) { close_window(w, window, callData); }

// Resets the record, then builds the shell, the spacing scales, the status area and the scrolled
// window. It must run before Create_Print_Dialog, which needs view->shell, and that in turn must
// run before create_tree_file_pulldown, which copies view->print.dialog into its menu item. The
// Tree widget itself is left to reset_tree.
Widget create_skeleton(const char *title, const char *iconName, Widget *menubar, Widget *workRegion,
                       TreeViewRec *view, int window, int menubarHelp, int clientHelp) {
    // The record may hold anything on entry, so the fields that later code tests are given their
    // empty state here: -1 for no drawing mode and no pointer position, null for missing widgets
    // and arrays. Old pointers are overwritten, not freed, so a record that still owns arrays must
    // not be passed in.
    view->drawingMode = -1;
    view->layout = getUdbLayout() ? 1 : 0;
    view->nodeCount = view->selectedCount = view->selectedCapacity = 0;
    view->selected = nullptr;
    view->tree = nullptr;
    view->nodePopup = view->backgroundPopup = nullptr;
    view->colorsKnown = 0;
    view->anchors = nullptr;
    view->anchorCount = 0;
    view->pointerX = view->pointerY = -1;
    view->currentNode = nullptr;
    view->window = window;
    for (Widget &w : view->popupItems) w = nullptr;
    Widget shell;
    create_toplevel(title, iconName, nullptr, window, &shell, menubar, workRegion, menubarHelp);
    Widget work = *workRegion;
    // The form starts insensitive because the scales have nothing to act on until a tree is
    // loaded; change_spacing returns at once when there is no Tree widget.
    Widget form = XtVaCreateManagedWidget("work_region", xmFormWidgetClass, work, XmNtopOffset, 5, XmNtopAttachment,
                                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                          XmATTACH_FORM, XmNsensitive, False, nullptr);
    XmString h = msgString(234), v = msgString(233);
    Widget hl = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, XmNlabelString, h, XmNleftOffset, 5,
                                        XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                        XmNalignment, XmALIGNMENT_BEGINNING, XmNrecomputeSize, True, nullptr);
    // The user data tells change_spacing which direction a scale controls: 0 here for horizontal,
    // 1 on the second scale for vertical.
    Widget hs = XtVaCreateManagedWidget("scale", xmScaleWidgetClass, form, XmNleftAttachment, XmATTACH_WIDGET,
                                        XmNleftWidget, hl, XmNorientation, XmHORIZONTAL, XmNminimum, 1, XmNmaximum,
                                        300, XmNvalue, 25, XmNwidth, 200, XmNhighlightOnEnter, True, XmNuserData,
                                        (XtPointer)0, nullptr);
    Widget vl = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, XmNlabelString, v, XmNleftAttachment,
                                        XmATTACH_POSITION, XmNleftPosition, 50, XmNalignment, XmALIGNMENT_BEGINNING,
                                        nullptr);
    Widget vs = XtVaCreateManagedWidget("scale", xmScaleWidgetClass, form, XmNleftAttachment, XmATTACH_WIDGET,
                                        XmNleftWidget, vl, XmNorientation, XmHORIZONTAL, XmNminimum, 1, XmNmaximum,
                                        300, XmNvalue, 15, XmNwidth, 200, XmNhighlightOnEnter, True, XmNuserData,
                                        (XtPointer)1, nullptr);
    XmStringFree(h), XmStringFree(v);
    // Dragging and releasing share one callback, so the tree follows the slider while it moves and
    // also takes the final value.
    for (Widget s : {hs, vs}) {
        XtAddCallback(s, XmNdragCallback, change_spacing, view);
        XtAddCallback(s, XmNvalueChangedCallback, change_spacing, view);
    }
    // These must equal the XmNvalue settings of the two scales above. The Tree widget is created
    // from the record, so a difference would show sliders that disagree with the actual spacing.
    view->hSpacing = 25, view->vSpacing = 15;
    view->spacingForm = form;
    // The status area has to exist before the scrolled window is created, because the bottom edge
    // of that window is attached to it.
    createStatusArea(work, window);
    setStatusArea(xlumen.statusArea[window], getUdbUserID(), xlumen.hostName, getUdbFamily());
    setRecordArea(xlumen.recordArea[window], 0, 0);
    Widget sw = XtVaCreateManagedWidget(
        "swindow", xmScrolledWindowWidgetClass, work, XmNtopOffset, 5, XmNtopAttachment, XmATTACH_WIDGET,
        XmNtopWidget, form, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
        XmATTACH_WIDGET, XmNbottomWidget, xlumen.statusArea[window], XmNscrollingPolicy, XmAUTOMATIC,
        XmNscrollBarDisplayPolicy, XmSTATIC, XmNtraversalOn, True, XmNnavigationType, XmSTICKY_TAB_GROUP,
        XmNuserData, view, nullptr);
    view->swindow = sw;
    // Registers the scrolled window in the slot that belongs to this window number, so code that
    // knows just the number can find it.
    xlumen.list[window] = sw;
    Widget clip = nullptr;
    XtVaGetValues(sw, XmNclipWindow, &clip, nullptr);
    if (clip) XtAddCallback(clip, XmNhelpCallback, FmHelpCB, &help_entries[clientHelp]);
    view->shell = shell;
    // The atom is looked up once and kept in the shared xlumen record, so later windows reuse it
    // without another request to the server.
    if (!xlumen.deleteWindow)
        xlumen.deleteWindow = XmInternAtom(XtDisplay(shell), const_cast<char *>("WM_DELETE_WINDOW"), False);
    XmAddWMProtocolCallback(shell, xlumen.deleteWindow, closeTreeWindow, (XtPointer)(long)window);
    return shell;
}

// A push-button gadget "button" of a tree menu.
static Widget treeItem(Widget menu, const char *text, char mnemonic, const char *accel, const char *accelText,
                       XtCallbackProc cb, XtPointer data, XtPointer userData = nullptr) {
    XmString l = XmStringCreateLocalized(const_cast<char *>(text));
    XmString a = accelText ? XmStringCreateLocalized(const_cast<char *>(accelText)) : nullptr;
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNlabelString, l), n++;
    // The cast to unsigned char prevents sign extension where char is signed. A mnemonic byte of
    // 0xE9 would otherwise be -23 and widen into a huge KeySym instead of 233.
    XtSetArg(args[n], XmNmnemonic, (KeySym)(unsigned char)mnemonic), n++;
    XtSetArg(args[n], XmNuserData, userData), n++;
    if (a) {
        XtSetArg(args[n], XmNacceleratorText, a), n++;
        XtSetArg(args[n], XmNaccelerator, accel), n++;
    }
    Widget b = XmCreatePushButtonGadget(menu, const_cast<char *>("button"), args, n);
    if (cb) XtAddCallback(b, XmNactivateCallback, cb, data);
    XtManageChild(b);
    // The gadget has made its own copies of the compound strings, so the local ones can be freed
    // as soon as it exists.
    XmStringFree(l);
    if (a) XmStringFree(a);
    return b;
}

// A menu-bar cascade "cascade" with its pulldown "popupPulldown".
static Widget treeCascade(Widget menubar, int text, int mnemonic, int helpEntry) {
    Widget pd = XmCreatePulldownMenu(menubar, const_cast<char *>("popupPulldown"), nullptr, 0);
    XmString s = msgString(text);
    Widget c = XtVaCreateManagedWidget("cascade", xmCascadeButtonWidgetClass, menubar, XmNlabelString, s,
                                       XmNmnemonic, XStringToKeysym(uiText(mnemonic)), XmNsubMenuId, pd, nullptr);
    XmStringFree(s);
    // Zero or a negative helpEntry means that the cascade gets no help callback.
    if (helpEntry > 0) XtAddCallback(c, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    return pd;
}

void create_tree_file_pulldown(Widget menubar, Widget shell, int window, TreeFileItemRec *item, TreeViewRec *view,
                               int helpEntry) {
    Widget pd = treeCascade(menubar, 1, 15, helpEntry);
    treeItem(pd, item->label, item->mnemonic, item->accelerator, item->acceleratorText, item->callback, view);
    // The dialog is passed by value at this moment, so the print dialog must have been created
    // already. If it were made later, the item would go on calling ShowWindow with the old
    // pointer.
    view->printItem = treeItem(pd, uiText(83), uiText(148)[0], "Ctrl <Key>P", uiText(939), ShowWindow,
                               view->print.dialog);
    // Printing stays disabled until a load has produced nodes; reset_tree returns the item to this
    // state before the next load.
    XtSetSensitive(view->printItem, False);
    treeItem(pd, uiText(84), uiText(149)[0], nullptr, nullptr, iconifyCB, nullptr);
    treeItem(pd, uiText(85), uiText(150)[0], "Alt <Key>F4", uiText(932), close_window, (XtPointer)(long)window);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pd, nullptr);
    treeItem(pd, uiText(86), uiText(151)[0], "<Key>F3", uiText(930), lumen_exit, shell);
}

void create_tree_view_pulldown(Widget menubar, TreeViewRec *view, int listWindow, int helpEntry) {
    Widget pd = treeCascade(menubar, 11, 25, helpEntry);
    // A window without a companion list passes NO_WINDOW and simply lacks this item. Otherwise the
    // number of the list window rides in the item's user data, since the client data is already
    // taken by the record.
    if (listWindow != NO_WINDOW)
        treeItem(pd, uiText(55), uiText(120)[0], nullptr, nullptr, invoke_other_windows, view,
                 (XtPointer)(long)listWindow);
    Widget sub = XmCreatePulldownMenu(pd, const_cast<char *>("popupPulldown"), nullptr, 0);
    XmString s = msgString(52);
    XtVaCreateManagedWidget("cascade", xmCascadeButtonGadgetClass, pd, XmNlabelString, s, XmNmnemonic,
                            XStringToKeysym(uiText(117)), XmNsubMenuId, sub, nullptr);
    XmStringFree(s);
    // Both items call change_layout with the same record; the user data, 0 for left to right and 1
    // for top down, is what distinguishes them.
    treeItem(sub, uiText(53), uiText(118)[0], "Ctrl <Key>H", uiText(935), change_layout, view, (XtPointer)0);
    treeItem(sub, uiText(54), uiText(119)[0], "Ctrl <Key>V", uiText(942), change_layout, view, (XtPointer)1);
}

// ---- the Tree widget of a load ----

void reset_tree(TreeViewRec *view) {
    // Destroying the Tree widget takes the node widgets with it, so the references and counts
    // below are cleared at the same time. The destroy callback of a node with a waiting click runs
    // pendingNodeGone, which cancels that click.
    if (view->tree) XtDestroyWidget(view->tree);
    view->currentNode = nullptr;
    // The selected array and its capacity are kept for the next load; with a count of 0 its old
    // entries are not to be read.
    view->nodeCount = view->selectedCount = 0;
    if (view->spacingForm) XtSetSensitive(view->spacingForm, False);
    if (view->printItem) XtSetSensitive(view->printItem, False);
    // The new widget takes its spacing and layout from the record, so what the user set with the
    // scales or the View menu carries over from one load to the next.
    view->tree = XtVaCreateManagedWidget("tree", XstreeWidgetClass, view->swindow, XtNhorizontalSpace,
                                         (Dimension)view->hSpacing, XtNverticalSpace, (Dimension)view->vSpacing,
                                         XtNtreeLayout, view->layout, "marginHeight", (Dimension)10, "marginWidth",
                                         (Dimension)10, nullptr);
}

// Recomputes the drawing-mode anchors from the selected nodes.
static void recompute_anchors(TreeViewRec *view) {
    // Outside a drawing mode there are no lines to anchor. Anchor i belongs to selected node i,
    // and the loop stops at the shorter of the two counts so that neither array is overrun.
    if (view->drawingMode < 0 || !view->anchors) return;
    for (int i = 0; i < view->anchorCount && i < view->selectedCount; i++) {
        Widget n = view->selected[i];
        // An anchor is the node's centre in Tree coordinates: a node at x 100 with width 60 gives
        // 130.
        view->anchors[i].x = n->core.x + n->core.width / 2;
        view->anchors[i].y = n->core.y + n->core.height / 2;
    }
}

void change_layout(Widget item, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (!view->tree) return;
    XtPointer ud = nullptr;
    XtVaGetValues(item, XmNuserData, &ud, nullptr);
    view->layout = (int)(long)ud ? 1 : 0;
    // The choice is also stored as a preference, which create_skeleton reads, so tree windows
    // opened afterwards start with the same layout.
    putUdbLayout(view->layout);
    // draw_line has to run while the anchors still describe the old layout. After the relayout
    // they are recomputed and would no longer match the line that is on the screen. The pointer
    // goes back to -1, the value for no known position.
    if (view->drawingMode >= 0 && !view->lineHidden) {
        draw_line(view);
        view->pointerX = view->pointerY = -1;
    }
    XtVaSetValues(view->tree, XtNtreeLayout, view->layout, nullptr);
    recompute_anchors(view);
    center_node(view);
}

void change_spacing(Widget scale, XtPointer data, XtPointer callData) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (!view->tree) return;
    // Both scale callbacks deliver the new value in callData. A direct call may pass null, in
    // which case the value is read from the scale.
    int value = callData ? static_cast<XmScaleCallbackStruct *>(callData)->value : 0;
    if (!callData) XmScaleGetValue(scale, &value);
    XtPointer ud = nullptr;
    XtVaGetValues(scale, XmNuserData, &ud, nullptr);
    if ((long)ud == 1) {
        view->vSpacing = (Dimension)value;
        XtVaSetValues(view->tree, XtNverticalSpace, (Dimension)value, nullptr);
    } else {
        view->hSpacing = (Dimension)value;
        XtVaSetValues(view->tree, XtNhorizontalSpace, (Dimension)value, nullptr);
    }
    // New spacing moves the nodes, so the anchors are recomputed first and the current node is
    // then brought back into view at its new position.
    recompute_anchors(view);
    center_node(view);
}

// Scrolls one axis so that the node's centre is in the middle.
static void centerAxis(Widget bar, int nodePos, int nodeSize, int treeSize, int clipSize) {
    // A tree that fits into the clip window on this axis needs no scrolling, and its bar is left
    // as it is.
    if (!bar || treeSize <= clipSize) return;
    int minimum = 0, maximum = 0, slider = 0, inc = 0, page = 0, value = 0;
    XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    XmScrollBarGetValues(bar, &value, &slider, &inc, &page);
    // The tree coordinate that should lie at the near edge of the view. A node at 500 with size 40
    // in a clip of 400 gives 500 + 20 - 200 = 320. Values below 1 would scroll past the beginning,
    // so they select the minimum instead.
    int start = nodePos + nodeSize / 2 - clipSize / 2;
    int v;
    if (start < 1) {
        v = minimum;
    } else if (start + clipSize < treeSize) {
        int range = maximum - slider - minimum;
        if (range < 1) range = 1;
        // Pixels of tree per unit of the bar. With a tree of 1000, a clip of 400 and a bar range
        // of 100, the step is 6 and a start of 320 becomes 53. Range and step are both kept at 1
        // or more to avoid a division by zero.
        int step = (treeSize - clipSize) / range;
        if (step < 1) step = 1;
        v = minimum + start / step;
        // The integer division can round the step down and so push v too far: with a range of 350
        // the step is 600 / 350 = 1, and a start of 500 would exceed the bar. The largest legal
        // value is maximum minus slider size.
        if (v > maximum - slider) v = maximum - slider;
    } else {
        v = maximum - slider;
    }
    // The final True makes the bar notify its callbacks, through which the scrolled window moves
    // the tree. Without it the slider would move and the contents would stay where they are.
    XmScrollBarSetValues(bar, v, slider, inc, page, True);
}

void center_node(TreeViewRec *view) {
    // Does nothing when no node is current, so callers need not check first. Node positions are
    // relative to the Tree widget, which makes them directly comparable with its scroll offset.
    Widget n = view->currentNode;
    if (!n || !view->tree) return;
    Widget clip = nullptr, hbar = nullptr, vbar = nullptr;
    XtVaGetValues(view->swindow, XmNclipWindow, &clip, XmNhorizontalScrollBar, &hbar, XmNverticalScrollBar, &vbar,
                  nullptr);
    if (!clip) return;
    centerAxis(hbar, n->core.x, n->core.width, view->tree->core.width, clip->core.width);
    centerAxis(vbar, n->core.y, n->core.height, view->tree->core.height, clip->core.height);
}

void SubNodes(Widget item, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (!view->currentNode) return;
    XtPointer ud = nullptr;
    XtVaGetValues(item, XmNuserData, &ud, nullptr);
    // User data of 1 on the menu item means show, anything else means hide. Either one changes the
    // extent of the tree, hence the centring afterwards.
    if ((long)ud == 1)
        XacShowSubNodes(view->currentNode);
    else
        XacHideSubNodes(view->currentNode);
    center_node(view);
}

// ---- click timing ----

namespace {
// The one Button1 press that may still become a double click. The single static instance is shared
// by the tree windows, so at most one press waits at a time. A count of 1 goes with a running
// timer and a destroy watch on the node; clearPending takes all three back together.
struct PendingClick {
    int count;
    XtIntervalId timer;
    Widget node;
    TreeViewRec *view;
    XEvent event;
    int code;
};
PendingClick pending;
}  // namespace

static void pendingNodeGone(Widget, XtPointer, XtPointer);

// Forgets the pending click (its timer and its node's destroy watch).
static void clearPending() {
    // Both releases are conditional because callers reach this point with part of the state
    // already spent: single_click zeroes the timer and pendingNodeGone clears the node beforehand.
    if (pending.timer) XtRemoveTimeOut(pending.timer);
    if (pending.node) XtRemoveCallback(pending.node, XmNdestroyCallback, pendingNodeGone, nullptr);
    pending.count = 0;
    pending.timer = 0;
    pending.node = nullptr;
    pending.view = nullptr;
}

// A node with a pending click is destroyed (its window closed or its tree
// replaced): the click is dropped, so the timer never sees a freed node.
static void pendingNodeGone(Widget w, XtPointer, XtPointer) {
    if (w == pending.node) {
        // The node is cleared first so that clearPending does not try to remove a callback from a
        // widget that is just running its destroy callbacks.
        pending.node = nullptr;
        clearPending();
    }
}

int pendingClickCount() { return pending.count; }

void single_click(XtPointer, XtIntervalId *) {
    // Xt has already discarded a timer that fired, so its id must not reach XtRemoveTimeOut in
    // clearPending.
    pending.timer = 0;
    // The click is copied out and cleared before the handler is called. The handler may destroy
    // the node or run an event loop that takes in a new press, and either would otherwise meet the
    // old pending state.
    Widget node = pending.node;
    TreeViewRec *view = pending.view;
    XEvent ev = pending.event;
    int code = pending.code;
    clearPending();
    if (node && view && view->handler) view->handler(node, view, &ev, code);
}

// Turns button presses into the handler's click codes: 0 single click, 1 Button2, 2 Button3, 3
// double click, 4 Button1 with Control. Button2 and Button3 are passed on at once; a Button1 press
// waits in pending until single_click fires or a second press arrives.
void handle_button_event(Widget node, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (event->type != ButtonPress) return;
    switch (event->xbutton.button) {
    case Button1:
        if (pending.count == 1) {
            // Dropping the first press here stops its timer, so a double click reaches the handler
            // once, as code 3, and is not followed by a single click.
            clearPending();
            if (view->handler) view->handler(node, view, event, 3);
            return;
        }
        pending.count = 1;
        pending.node = node;
        pending.view = view;
        // The whole event is copied because the caller's XEvent is not valid any more when the
        // timer fires. The Control state is likewise judged now, at the time of the press.
        pending.event = *event;
        pending.code = (event->xbutton.state & ControlMask) ? 4 : 0;
        // If the node is destroyed during the wait, this watch cancels the timer; single_click
        // would otherwise use a dead widget.
        XtAddCallback(node, XmNdestroyCallback, pendingNodeGone, nullptr);
        pending.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(node), doubleClickInterval, single_click, nullptr);
        break;
    case Button2:
        if (view->handler) view->handler(node, view, event, 1);
        break;
    case Button3:
        if (view->handler) view->handler(node, view, event, 2);
        break;
    default: break;
    }
}

// ---- commands and choices ----

int send_command(const char *commandLine, char **outputText, Widget parent) {
    char *out = nullptr, *err = nullptr;
    lumen_command(commandLine, &out, &err, nullptr);
    // Non-empty error text is what counts as failure here. Any normal output that came with it is
    // discarded, and the caller's pointer is set to null so that it can be freed without a check.
    if (err && *err) {
        stdError(err, parent);
        XtFree(err);
        XtFree(out);
        if (outputText) *outputText = nullptr;
        return 0;
    }
    XtFree(err);
    // Empty output is turned into null, so callers have one test for nothing found. A caller that
    // passes no outputText leaves the freeing to this function.
    if (out && !*out) XtFree(out), out = nullptr;
    if (outputText)
        *outputText = out;
    else
        XtFree(out);
    return 1;
}

void list_selection(Widget, XtPointer text, XtPointer callData) {
    // The target may be a text field or a full text widget, and each kind needs its own setter. An
    // item that yields no string empties the target, and the converted string is freed here.
    auto *cb = static_cast<XmListCallbackStruct *>(callData);
    char *value = getNLstring(cb->item);
    if (XmIsTextField(static_cast<Widget>(text)))
        XmTextFieldSetString(static_cast<Widget>(text), value ? value : const_cast<char *>(""));
    else
        XmTextSetString(static_cast<Widget>(text), value ? value : const_cast<char *>(""));
    XtFree(value);
}

Widget DisplayChoices(const char *title, const char *listLabel, const char *commandLine, TreeViewRec *view,
                      Widget parent, Widget text, int fieldsPerLine, int fieldIndex, int helpEntry) {
    char *out = nullptr;
    // On failure send_command has already shown the error text, so there is nothing to release and
    // no dialog to build.
    if (!send_command(commandLine, &out, parent)) return nullptr;
    XmString t = XmStringCreateLocalized(const_cast<char *>(title));
    XmString ok = msgString(712), apply = msgString(713), cancel = msgString(718), help = msgString(720);
    XmString sel = msgString(971), lab = XmStringCreateLocalized(const_cast<char *>(listLabel));
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, t), n++;
    XtSetArg(args[n], XmNallowOverlap, False), n++;
    XtSetArg(args[n], XmNlistVisibleItemCount, 10), n++;
    XtSetArg(args[n], XmNtextColumns, 32), n++;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNapplyLabelString, apply), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNselectionLabelString, sel), n++;
    XtSetArg(args[n], XmNlistLabelString, lab), n++;
    Widget d = XmCreateSelectionDialog(parent, const_cast<char *>("choicesList"), args, n);
    XmStringFree(t), XmStringFree(ok), XmStringFree(apply), XmStringFree(cancel), XmStringFree(help);
    XmStringFree(sel), XmStringFree(lab);
    XtUnmanageChild(XmSelectionBoxGetChild(d, XmDIALOG_APPLY_BUTTON));
    XtVaSetValues(XmSelectionBoxGetChild(d, XmDIALOG_TEXT), XmNeditable, False, nullptr);
    Widget list = XmSelectionBoxGetChild(d, XmDIALOG_LIST);
    XtVaSetValues(list, XmNscrollBarDisplayPolicy, XmSTATIC, nullptr);
    XtAddCallback(list, XmNbrowseSelectionCallback, list_selection, text);
    // OK needs no callback of its own: list_selection wrote the value into the caller's text
    // widget when the item was selected, so there is nothing left to transfer.
    XtAddCallback(d, XmNokCallback, cancelCB, d);
    XtAddCallback(d, XmNcancelCallback, cancelCB, d);
    XtAddCallback(d, XmNhelpCallback, FmHelpCB, &help_entries[helpEntry]);
    if (out) {
        // The fields array below has MAX_COLUMNS slots, and the parser is given this count as its
        // limit.
        if (fieldsPerLine > MAX_COLUMNS) fieldsPerLine = MAX_COLUMNS;
        size_t len = strlen(out);
        // A multibyte character takes at least one byte, so the byte length plus a terminator is
        // enough room for the wide text.
        std::vector<wchar_t> wide(len + 1);
        convertToWideChar(out, wide.data(), (int)len + 1, parent);
        std::set<std::string> seen;
        std::vector<XmString> batch;
        auto flush = [&] {
            if (batch.empty()) return;
            // Position 0 appends at the end, which preserves the order of the command's output.
            // The list copies the items, so the batch can be freed straight away.
            XmListAddItems(list, batch.data(), (int)batch.size(), 0);
            FreeXmStringStorage(batch.data(), (int)batch.size());
            batch.clear();
        };
        wchar_t *p = wide.data();
        wchar_t *fields[MAX_COLUMNS];
        while (p && *p) {
            p = fill_raw_record(p, fields, fieldsPerLine);
            char value[588] = "";
            // A fieldIndex outside the line leaves the value empty; such lines then collapse into
            // one blank item through the duplicate check.
            if (fieldIndex >= 0 && fieldIndex < fieldsPerLine) convertToString(value, fields[fieldIndex], 588, parent);
            // Two lines with the same chosen field give one item, at the place of the first. New
            // values are added in groups of 100 to spare the list repeated updates: 250 distinct
            // values go in as 100, 100 and, by the last flush, 50.
            if (seen.insert(value).second) {
                batch.push_back(XmStringCreateLocalized(value));
                if (batch.size() == 100) flush();
            }
        }
        flush();
        XtFree(out);
    }
    if (view) set_cursor(0, view->shell, nullptr);
    XtManageChild(d);
    return d;
}

// ---- printing ----

// The preference setter a toggle stores into.
typedef void (*FlagSetter)(Boolean);

// The client data is the setter function itself, cast to a pointer at registration. A function
// registered this way must take exactly one Boolean, as the call through FlagSetter assumes.
void record_new_toggleValue(Widget, XtPointer setter, XtPointer callData) {
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(callData);
    reinterpret_cast<FlagSetter>(setter)(cb->set ? True : False);
}

void record_new_device(Widget toggle, XtPointer data, XtPointer callData) {
    auto *view = static_cast<TreeViewRec *>(data);
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(callData);
    // In a radio box the toggle being switched off reports a change too; just the one switched on
    // is recorded.
    if (!cb->set) return;
    XtPointer ud = nullptr;
    XtVaGetValues(toggle, XmNuserData, &ud, nullptr);
    int i = (int)(long)ud;
    if (i < 0 || i >= xprDeviceCount) return;
    view->print.device = i;
    // The name is stored rather than the index, so the choice can be found again by comparison
    // even if the order of the table changes.
    putUdbXprDevName(xprDevices[i]);
}

void Create_Print_Dialog(TreeViewRec *view) {
    PrintDialogRec &p = view->print;
    XmString t = msgString(466), ok = msgString(712), apply = msgString(713), cancel = msgString(718),
             help = msgString(720), sel = msgString(884);
    Arg args[10];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, t), n++;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNapplyLabelString, apply), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNallowOverlap, False), n++;
    // Motif would otherwise take the dialog down on every button. Here print_nodes closes it
    // itself, and the dialog stays open when there are no nodes to print.
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNselectionLabelString, sel), n++;
    p.dialog = XmCreatePromptDialog(view->shell, const_cast<char *>("prompt"), args, n);
    XmStringFree(t), XmStringFree(ok), XmStringFree(apply), XmStringFree(cancel), XmStringFree(help);
    XmStringFree(sel);
    Widget rc = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, p.dialog, nullptr);
    XmString s = msgString(235);
    p.reverse = XtVaCreateManagedWidget("toggle", xmToggleButtonWidgetClass, rc, XmNlabelString, s, XmNspacing, 8,
                                        XmNset, getUdbXprReverse(), nullptr);
    XmStringFree(s);
    XtAddCallback(p.reverse, XmNvalueChangedCallback, record_new_toggleValue, (XtPointer)putUdbXprReverse);
    Widget lrc = XtVaCreateManagedWidget("mainRowCol", xmRowColumnWidgetClass, rc, nullptr);
    s = msgString(236);
    XtVaCreateManagedWidget("label", xmLabelWidgetClass, lrc, XmNlabelString, s, nullptr);
    XmStringFree(s);
    Widget frame = XtVaCreateManagedWidget("Frame", xmFrameWidgetClass, rc, XmNmarginWidth, 5, XmNmarginHeight, 5,
                                           nullptr);
    Widget radio = XmCreateRadioBox(frame, const_cast<char *>("radio"), nullptr, 0);
    XtVaSetValues(radio, XmNnumColumns, 2, nullptr);
    const char *want = getUdbXprDevName() ? getUdbXprDevName() : "";
    int chosen = -1;
    for (int i = 0; i < xprDeviceCount; i++)
        if (chosen < 0 && strcmp(xprDevices[i], want) == 0) chosen = i;
    // A stored device that the print helper does not print is not offered:
    // the first device is chosen in its place.
    if (chosen < 0) chosen = 0;
    // Slots beyond xprDeviceCount stay null, so the array can be walked in full with a null test.
    for (Widget &w : p.devices) w = nullptr;
    for (int i = 0; i < xprDeviceCount; i++) {
        s = XmStringCreateLocalized(xprDevices[i]);
        p.devices[i] = XtVaCreateWidget("toggle", xmToggleButtonWidgetClass, radio, XmNlabelString, s, XmNuserData,
                                        (XtPointer)(long)i, XmNset, i == chosen, nullptr);
        XmStringFree(s);
        XtAddCallback(p.devices[i], XmNvalueChangedCallback, record_new_device, view);
    }
    // The toggles were created unmanaged and are managed in one call, so the radio box works out
    // its layout once.
    XtManageChildren(p.devices, xprDeviceCount);
    XtManageChild(radio);
    p.device = chosen;
    s = msgString(237);
    p.date = XtVaCreateManagedWidget("toggle", xmToggleButtonWidgetClass, rc, XmNlabelString, s, XmNspacing, 8,
                                     XmNnavigationType, XmTAB_GROUP, XmNset, getUdbPrintDate(), nullptr);
    XmStringFree(s);
    XtAddCallback(p.date, XmNvalueChangedCallback, record_new_toggleValue, (XtPointer)putUdbPrintDate);
    p.title = XmSelectionBoxGetChild(p.dialog, XmDIALOG_TEXT);
    XtVaSetValues(p.title, XmNcolumns, 32, XmNmaxLength, 4096, nullptr);
    XtAddCallback(p.dialog, XmNokCallback, print_nodes, view);
    XtAddCallback(p.dialog, XmNcancelCallback, unmanageCB, p.dialog);
    XtAddCallback(p.dialog, XmNhelpCallback, FmHelpCB, &help_entries[38]);
}

int print_command_line(TreeViewRec *view, unsigned long windowId, std::string &line) {
    PrintDialogRec &p = view->print;
    std::string fallback;
    const char *dir = getenv("OPENWINHOME");
    // dir points into fallback, which is declared outside this statement so that the text lives
    // until the function returns.
    if (!dir) dir = (fallback = openwinDefault()).c_str();
    // Without a title widget an allocated empty string takes its place, so the XtFree calls below
    // are valid in both cases.
    char *title = p.title ? XmTextGetString(p.title) : XtNewString("");
    char id[32];
    snprintf(id, sizeof id, "0x%lx", windowId);
    line.clear();
    shellWord(line, (std::string(dir) + "/bin/xwd").c_str());
    line += " -xy -nobdrs -id ";
    line += id;
    line += " | ";
    shellWord(line, (std::string(dir) + "/bin/xpr").c_str());
    line += " -device ";
    shellWord(line, xprDevices[p.device]);
    if (p.reverse && XmToggleButtonGetState(p.reverse)) line += " -rv";
    bool header = !is_blank(title);
    if (header) {
        // This check just catches a title that is hopeless by itself. One of 4095 bytes passes
        // here but still fails the length test at the end, because the rest of the command is
        // added to it.
        if (strlen(title) >= 4096) return XtFree(title), 0;
        line += " -header ";
        shellWord(line, title);
    }
    XtFree(title);
    if (p.date && XmToggleButtonGetState(p.date)) {
        char when[2048];
        time_t now = time(nullptr);
        strftime(when, sizeof when, "%a %b %d %H:%M:%S %Z %Y", localtime(&now));
        line += " -trailer ";
        shellWord(line, when);
    }
    line += " | ";
    line += getUdbPrintCommand() ? getUdbPrintCommand() : "lpr";
    // Together with its terminator the line must fit into 4096 bytes, so 4095 characters are
    // accepted and 4096 are refused. The text is left in line even when the result is 0.
    return line.size() < 4096;
}

void print_nodes(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (!view->tree || view->nodeCount == 0) {
        stdError(msgGet(1058), view->shell);
        return;
    }
    // xwd copies what the screen shows, so the dialog is taken down and the shell raised before
    // the pipeline starts; a window lying on top would end up in the picture.
    XtUnmanageChild(view->print.dialog);
    if (XtIsRealized(view->shell)) XRaiseWindow(XtDisplay(view->shell), XtWindow(view->shell));
    set_cursor(150, view->shell, nullptr);
    Widget clip = nullptr;
    XtVaGetValues(view->swindow, XmNclipWindow, &clip, nullptr);
    std::string line;
    // The order of the tests matters: an unrealized clip window has no window id to put into the
    // command, so XtWindow is asked only after XtIsRealized has succeeded.
    if (!clip || !XtIsRealized(clip) || !print_command_line(view, XtWindow(clip), line)) {
        stdError(msgGet(1100, 4095), view->shell);
    } else {
        // No output is requested, so send_command frees whatever the pipeline prints. Error text
        // from it is shown over the shell, and the cursor is reset below in either case.
        send_command(line.c_str(), nullptr, view->shell);
    }
    set_cursor(0, view->shell, nullptr);
}

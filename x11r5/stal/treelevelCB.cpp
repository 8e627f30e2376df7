// treelevelCB.cpp - what the two change history trees share: the node of
// each kind with its label, the reaction of nodes and of the empty tree
// area to the mouse, the node popup with its items by kind, and the note
// history and file contents of a node.
#include <Xm/CascadeBG.h>
#include <Xm/Label.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstring>
#include <string>

#include "TreeP.h"
#include "stal.h"
#include "treeview.h"

// The catalogue message of a kind's popup title.
static int popupTitle(int kind) {
    // Indexed by node kind: 0 and 6 share a title, as do 3 and 7; a kind outside 0 to 7 gets the
    // title of kind 0.
    static const int titles[8] = {337, 338, 339, 341, 342, 340, 337, 341};
    return kind >= 0 && kind < 8 ? titles[kind] : 337;
}

// Makes each node a label directly under view->tree; the tree's shape comes only from the
// superNode constraint, which a null parentNode leaves unset. A TreeNodeRec with the node's texts
// travels as userData, and the popup actions read it back through nodeRecord.
Widget create_new_node(TreeViewRec *view, Widget parentNode, const char *name, int kind, const char *detail,
                       const char *extra, const char *release, XtEventHandler handler) {
    auto *r = reinterpret_cast<TreeNodeRec *>(XtCalloc(1, sizeof(TreeNodeRec)));
    snprintf(r->name, sizeof r->name, "%s", name ? name : "");
    snprintf(r->detail, sizeof r->detail, "%s", detail ? detail : "");
    snprintf(r->release, sizeof r->release, "%s", release ? release : "");
    r->kind = kind;
    r->selectionIndex = -1;
    r->treeView = view;
    std::string text;
    // The label depends on the kind: with detail 1.2 and extra delta, kind 3 shows "1.2 delta" and
    // leaves the name out, while kind 7 named a.c shows "a.c - 1.2 (delta)".
    switch (kind) {
    case 0:
    case 6: text = std::string(uiText(710)) + " " + r->name; break;
    case 1: text = std::string(uiText(711)) + " " + r->name; break;
    case 3: text = std::string(r->detail) + " " + (extra ? extra : ""); break;
    case 4: text = std::string(uiText(709)) + " \n" + r->name; break;
    case 7: text = std::string(r->name) + " - " + r->detail + " (" + (extra ? extra : "") + ")"; break;
    default: text = r->name; break;
    }
    XmString s = createNLstring(text.c_str());
    Arg args[7];
    int n = 0;
    // The increment stands apart because XtSetArg is a macro that uses its first argument twice.
    XtSetArg(args[n], XmNuserData, r), n++;
    XtSetArg(args[n], XmNlabelString, s), n++;
    if (parentNode) XtSetArg(args[n], XtNsuperNode, parentNode), n++;
    XtSetArg(args[n], XmNtraversalOn, True), n++;
    XtSetArg(args[n], XmNhighlightThickness, 2), n++;
    XtSetArg(args[n], XmNborderWidth, 1), n++;
    Widget label = XtCreateManagedWidget("Node", xmLabelWidgetClass, view->tree, args, n);
    XmStringFree(s);
    XtAddEventHandler(label, ButtonPressMask, False, handler, view);
    XtAddCallback(label, XmNdestroyCallback, return_storage, r);
    view->nodeCount++;
    return label;
}

static TreeNodeRec *nodeRecord(Widget node) {
    XtPointer ud = nullptr;
    XtVaGetValues(node, XmNuserData, &ud, nullptr);
    return static_cast<TreeNodeRec *>(ud);
}

// Selects the pressed node, then acts on the current one: reason 3 opens its details, 2 its popup,
// and other values only select. A press that did not hit a node keeps the current node and acts on
// that.
void tree_button_event(Widget w, TreeViewRec *view, XEvent *event, int reason) {
    bool isNode = w && XtIsSubclass(w, xmLabelWidgetClass) && view->tree && XtParent(w) == view->tree;
    if (isNode && w != view->currentNode) {
        if (view->currentNode) set_node_colors(view->currentNode, node_fg_color, node_bg_color);
        set_node_colors(w, focus_fg_color, focus_bg_color);
        view->currentNode = w;
    }
    Widget cur = view->currentNode;
    if (!cur) return;
    TreeNodeRec *r = nodeRecord(cur);
    if (reason == 3) {
        if (r->kind != 6) ShowDetails(cur, view, nullptr);
        return;
    }
    if (reason != 2 || !view->nodePopup) return;
    Widget *it = view->popupItems;  // 0 hide, 1 show, 2 title, 3 contents, 4 notes, 5 details
    XmString t = XmStringCreateLocalized(const_cast<char *>(uiText(popupTitle(r->kind))));
    XtVaSetValues(it[2], XmNlabelString, t, nullptr);
    XmStringFree(t);
    // Both start disabled and at most one is enabled below: hide when the children are managed,
    // show when they are not; a node without children leaves both off.
    XtSetSensitive(it[0], False);
    XtSetSensitive(it[1], False);
    // Only kinds 3 and 7 carry a version in detail, which ShowFileContents needs.
    if (r->kind == 3 || r->kind == 7)
        XtManageChild(it[3]);
    else
        XtUnmanageChild(it[3]);
    // Kind 5 loses the details item altogether; kind 6, the level without a name, keeps it greyed.
    if (r->kind == 5) {
        XtUnmanageChild(it[5]);
    } else {
        XtManageChild(it[5]);
        XtSetSensitive(it[5], r->kind != 6);
    }
    if (r->kind == 1)
        XtManageChild(it[4]);
    else
        XtUnmanageChild(it[4]);
    if (XacHasSubNodes(cur)) XtSetSensitive(XacSubNodesManaged(cur) ? it[0] : it[1], True);
    XmMenuPosition(view->nodePopup, &event->xbutton);
    XtManageChild(view->nodePopup);
}

void handle_tree_button3_event(Widget, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (event->type != ButtonPress) return;
    if (!view->tree || !view->currentNode) {
        if (!view->backgroundPopup) return;
        XmMenuPosition(view->backgroundPopup, &event->xbutton);
        XtManageChild(view->backgroundPopup);
        return;
    }
    Display *d = event->xbutton.display;
    Window root = RootWindow(d, DefaultScreen(d)), win = root, child = 0;
    int x, y;
    // Each pass asks which child window of win lies under the pointer and steps into it, until
    // none is left; the innermost window identifies the node. Over the bare tree this yields no
    // label, and tree_button_event then uses the current node.
    while (XTranslateCoordinates(d, root, win, event->xbutton.x_root, event->xbutton.y_root, &x, &y, &child) &&
           child)
        win = child;
    tree_button_event(XtWindowToWidget(d, win), view, event, 2);
}

// A push-button gadget "button" of the node popup.
static Widget popupItem(Widget popup, int label, int mnemonic, XtCallbackProc cb, TreeViewRec *view, long data) {
    XmString l = XmStringCreateLocalized(const_cast<char *>(uiText(label)));
    // The client data is already the view, so the item's own number goes into userData; it is what
    // tells the two SubNodes items apart, 0 to hide and 1 to show.
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, popup, XmNlabelString, l, XmNmnemonic,
                                       XStringToKeysym(uiText(mnemonic)), XmNuserData, (XtPointer)data, nullptr);
    XmStringFree(l);
    XtAddCallback(b, XmNactivateCallback, cb, view);
    return b;
}

// Fills view->popupItems by the slot numbers tree_button_event uses, which differ from the order
// on screen: slots 2, 0, 1, 5, 4, 3.
Widget create_tree_common_popup1(Widget parent, TreeViewRec *view) {
    Widget popup = XmCreatePopupMenu(parent, const_cast<char *>("popup"), nullptr, 0);
    Widget *it = view->popupItems;
    it[2] = XtVaCreateManagedWidget("label", xmLabelWidgetClass, popup, nullptr);
    XmString dummy = XmStringCreateLocalized(const_cast<char *>("Dummy"));
    XtVaSetValues(it[2], XmNlabelString, dummy, nullptr);
    XmStringFree(dummy);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, popup, nullptr);
    it[0] = popupItem(popup, 335, 429, SubNodes, view, 0);
    it[1] = popupItem(popup, 336, 430, SubNodes, view, 1);
    it[5] = popupItem(popup, 326, 422, ShowDetails, view, 0);
    it[4] = popupItem(popup, 327, 423, ShowNoteHistory, view, 0);
    it[3] = popupItem(popup, 328, 424, ShowFileContents, view, 0);
    Widget pd = XmCreatePulldownMenu(popup, const_cast<char *>("popupPulldown"), nullptr, 0);
    XmString w = XmStringCreateLocalized(const_cast<char *>(uiText(12)));
    XtVaCreateManagedWidget("button", xmCascadeButtonGadgetClass, popup, XmNlabelString, w, XmNmnemonic,
                            XStringToKeysym(uiText(26)), XmNsubMenuId, pd, nullptr);
    XmStringFree(w);
    create_popup_core(pd);
    return popup;
}

// Runs line under the busy cursor and shows its output in the Information window.
static void showOutput(TreeViewRec *view, const std::string &line) {
    set_cursor(150, view->shell, nullptr);
    char *out = nullptr;
    // The output is freed right after, so information must be done with the text when it returns.
    if (send_command(line.c_str(), &out, view->shell) && out) information(view->shell, out, nullptr);
    XtFree(out);
    set_cursor(0, view->shell, nullptr);
}

// Takes the current node's name as the defect name, which fits only kind 1, the kind for which the
// popup shows this item.
void ShowNoteHistory(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (!view->currentNode) return;
    std::string clause = "defectName = '";
    sqlInside(clause, nodeRecord(view->currentNode)->name);
    clause += "' order by addDate";
    std::string line = "Report -stanza -view noteView -where ";
    shellWord(line, clause.c_str());
    showOutput(view, line);
}

// Builds the command from the node's record: name as path, release, and detail as version. The
// loaders must keep passing these meanings to create_new_node for kinds 3 and 7.
void ShowFileContents(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (!view->currentNode) return;
    TreeNodeRec *r = nodeRecord(view->currentNode);
    std::string line = "File -stdout  -extract ";
    shellWord(line, r->name);
    line += " -release ";
    shellWord(line, r->release);
    line += " -version ";
    shellWord(line, r->detail);
    showOutput(view, line);
}

// The background popup of an empty history tree: the Windows menu.
Widget history_background_popup(Widget clip) {
    Widget popup = XmCreatePopupMenu(clip, const_cast<char *>("popup"), nullptr, 0);
    XmString s = XmStringCreateLocalized(const_cast<char *>(uiText(12)));
    XtVaCreateManagedWidget("label", xmLabelWidgetClass, popup, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, popup, nullptr);
    create_popup_core(popup);
    return popup;
}

// After a load: colours, sensitivity, centring, the popup, the areas.
void history_loaded(TreeViewRec *view) {
    // Needs a current node, which both loaders set to the root. The colours are defined first
    // because the next line uses them.
    define_colors(view, &node_fg_color, &node_bg_color);
    set_node_colors(view->currentNode, focus_fg_color, focus_bg_color);
    view->selectedCount = 1;
    XtSetSensitive(view->printItem, True);
    XtSetSensitive(view->spacingForm, True);
    center_node(view);
    Widget clip = nullptr;
    XtVaGetValues(view->swindow, XmNclipWindow, &clip, nullptr);
    // Made on the first load and kept for later ones; until then tree_button_event returns before
    // using it.
    if (!view->nodePopup) view->nodePopup = create_tree_common_popup1(clip ? clip : view->swindow, view);
    setStatusArea(xlumen.statusArea[view->window], getUdbUserID(), xlumen.hostName, getUdbFamily());
    // create_new_node has counted the nodes by now, so this must follow the load.
    setRecordArea(xlumen.recordArea[view->window], view->nodeCount, view->selectedCount);
}

// A fresh marker for the previous-value buffers.
extern const char *const HISTORY_MARKER;
// The extern declaration above gives this const external linkage, without which the other files
// could not link to it. Its control characters keep it unequal to an ordinary name and to an empty
// value.
const char *const HISTORY_MARKER = "\t\v\b\n\f\r";

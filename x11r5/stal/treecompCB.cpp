// treecompCB.cpp - the Component Tree window: its builder, menus and
// popups; editing the hierarchy by drawing lines (Link and Reparent),
// Unlink and Delete; details, process configurations and the related list
// windows of the selected components; the component dialogs and the open
// dialogs of the list windows preset with the selected component.
#include <Xm/CascadeBG.h>
#include <Xm/Label.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TreeP.h"
#include "actions.h"
#include "dialog.h"
#include "actionkit.h"
#include "builders.h"
#include "stal.h"
#include "treeview.h"

static TreeNodeRec *nodeRecord(Widget node) {
    XtPointer ud = nullptr;
    XtVaGetValues(node, XmNuserData, &ud, nullptr);
    return static_cast<TreeNodeRec *>(ud);
}

static GC xorGC;

// The XOR graphics context of the rubber-band lines, made once.
static void makeXorGC(TreeViewRec *view) {
    if (xorGC || !view->tree) return;
    Pixel fg = 0, bg = view->tree->core.background_pixel;
    fg = reinterpret_cast<XstreeWidget>(view->tree)->tree.foreground;
    XGCValues v;
    v.function = GXxor;
    v.foreground = fg ^ bg;
    v.background = bg;
    v.line_style = LineOnOffDash;
    Widget top = xlumen.appShell ? xlumen.appShell : view->shell;
    xorGC = XCreateGC(XtDisplay(top), RootWindowOfScreen(XtScreen(top)),
                      GCFunction | GCForeground | GCBackground | GCLineStyle, &v);
}

// ---- drawing mode ----

void draw_line(TreeViewRec *view) {
    if (view->pointerX == -1 || view->pointerY == -1 || !view->tree || !XtIsRealized(view->tree)) return;
    makeXorGC(view);
    for (int i = 0; i < view->anchorCount; i++)
        XDrawLine(XtDisplay(view->tree), XtWindow(view->tree), xorGC, view->anchors[i].x, view->anchors[i].y,
                  view->pointerX, view->pointerY);
}

static void move_in_window(Widget, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (event->type != MotionNotify) return;
    draw_line(view);
    view->pointerX = event->xmotion.x, view->pointerY = event->xmotion.y;
    draw_line(view);
}

static void enter_window(Widget, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (event->type != EnterNotify || event->xcrossing.subwindow) return;
    if (event->xcrossing.detail == NotifyInferior)
        draw_line(view);
    else
        view->lineHidden = 0;
    view->pointerX = event->xcrossing.x, view->pointerY = event->xcrossing.y;
    draw_line(view);
}

static void leave_window(Widget, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (event->type != LeaveNotify || event->xcrossing.subwindow) return;
    if (event->xcrossing.detail == NotifyInferior)
        view->lineHidden = 1;
    else
        draw_line(view);
}

// Destroy callback of the Tree widget during the drawing mode.
static void anchorsGone(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    XtFree(reinterpret_cast<char *>(view->anchors));
    view->anchors = nullptr;
    view->anchorCount = 0;
    view->drawingMode = -1;
}

void start_drawing_mode(Widget item, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (view->selectedCount == 0 || !view->tree) {
        stdError(msgGet(1056), view->shell);
        return;
    }
    XtPointer ud = nullptr;
    XtVaGetValues(item, XmNuserData, &ud, nullptr);
    if (view->drawingMode >= 0) reset_tree_events(view);
    view->drawingMode = (int)(long)ud ? 1 : 0;
    view->anchorCount = view->selectedCount;
    view->anchors = reinterpret_cast<LineAnchor *>(XtMalloc(view->anchorCount * sizeof(LineAnchor)));
    XtAddCallback(view->tree, XmNdestroyCallback, anchorsGone, view);
    for (int i = 0; i < view->anchorCount; i++) {
        Widget n = view->selected[i];
        view->anchors[i].x = n->core.x + n->core.width / 2;
        view->anchors[i].y = n->core.y + n->core.height / 2;
    }
    view->pointerX = view->pointerY = -1;
    view->lineHidden = 1;
    XtAddEventHandler(view->tree, EnterWindowMask, False, enter_window, view);
    XtAddEventHandler(view->tree, LeaveWindowMask, False, leave_window, view);
    XtAddEventHandler(view->tree, PointerMotionMask, False, move_in_window, view);
    XtAddEventHandler(view->tree, ButtonPressMask, False, handle_treecomp_button3_event, view);
}

void reset_tree_events(TreeViewRec *view) {
    view->drawingMode = -1;
    XtFree(reinterpret_cast<char *>(view->anchors));
    view->anchors = nullptr;
    view->anchorCount = 0;
    if (!view->tree) return;
    XtRemoveCallback(view->tree, XmNdestroyCallback, anchorsGone, view);
    XtRemoveEventHandler(view->tree, EnterWindowMask, False, enter_window, view);
    XtRemoveEventHandler(view->tree, LeaveWindowMask, False, leave_window, view);
    XtRemoveEventHandler(view->tree, PointerMotionMask, False, move_in_window, view);
    XtRemoveEventHandler(view->tree, ButtonPressMask, False, handle_treecomp_button3_event, view);
}

// "Component -<verb> S -parent T" with both names as words.
static std::string componentLine(const char *verb, const char *child, const char *parent) {
    std::string line = std::string("Component -") + verb + " ";
    shellWord(line, child);
    line += " -parent ";
    shellWord(line, parent);
    return line;
}

// The selection as it is when an action begins.
static std::vector<Widget> selectionNow(TreeViewRec *view) {
    return std::vector<Widget>(view->selected, view->selected + view->selectedCount);
}

// The tree shown was found out of date: says so and loads it again from
// its top component, fully expanded, as the server now has it.
static void reloadTree(TreeViewRec *view) {
    if (!view->tree) return;
    Widget root = reinterpret_cast<XstreeWidget>(view->tree)->tree.tree_root;
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(root, &n, &subs);
    if (n < 1) return;
    std::string top = nodeRecord(subs[0])->name;
    stdInfo(msgGet(1254), view->shell);
    if (treecomp_init_node(top.c_str(), view, view->shell)) extend_fully(nullptr, view, nullptr);
}

static void nodesNamed(Widget node, const char *name, std::vector<Widget> &found);
static void removeLink(TreeViewRec *view, const std::string &child, const std::string &parent);

// Every node of the tree shown named name (none below another of them).
static std::vector<Widget> copiesOf(TreeViewRec *view, const std::string &name) {
    std::vector<Widget> found;
    if (view->tree) nodesNamed(reinterpret_cast<XstreeWidget>(view->tree)->tree.tree_root, name.c_str(), found);
    return found;
}

// Whether the tree shown cannot draw child below parent: the server took
// the link although the tree holds parent below child (or they are one),
// so the tree is out of date, and a copy of child there would draw a tree
// that the server does not hold.
static bool cannotDraw(TreeViewRec *view, const std::string &child, const std::string &parent) {
    if (child == parent) return true;
    std::vector<Widget> below;
    for (Widget c : copiesOf(view, child)) nodesNamed(c, parent.c_str(), below);
    return !below.empty();
}

// The node to copy a component's subtree from: node itself while the tree
// still shows it (a node destroyed by an earlier step is not in the list,
// and is never read), else the first copy shown; null when none is.
static Widget liveCopy(TreeViewRec *view, Widget node, const std::string &name) {
    std::vector<Widget> copies = copiesOf(view, name);
    for (Widget c : copies)
        if (c == node) return c;
    return copies.empty() ? nullptr : copies[0];
}

// One selected component of a Link or Reparent: its node as selected, its
// name and the name of the parent it is shown below (Reparent only); read
// before the first command, since a step can destroy the nodes.
struct DrawnFrom {
    Widget node;
    std::string name, parent;
};

// Link: links every selected component under target with the Component
// program, once for each name (two selected copies are one link), until
// one is refused, and copies its subtree below every copy of target shown,
// since the server puts it below the component itself; a tree shown out of
// date is loaded again instead, with message 1254.
void link_nodes(Widget target, TreeViewRec *view) {
    draw_line(view);
    set_cursor(150, view->shell, nullptr);
    bool outOfDate = false;
    const std::string t = nodeRecord(target)->name;
    std::vector<DrawnFrom> links;
    for (Widget s : selectionNow(view)) {
        bool seen = false;
        for (const DrawnFrom &l : links) seen |= l.name == nodeRecord(s)->name;
        if (!seen) links.push_back({s, nodeRecord(s)->name, ""});
    }
    for (const DrawnFrom &l : links) {
        if (!send_command(componentLine("link", l.name.c_str(), t.c_str()).c_str(), nullptr, view->shell)) break;
        if (cannotDraw(view, l.name, t)) {
            outOfDate = true;
            continue;
        }
        Widget source = liveCopy(view, l.node, l.name);
        if (!source) continue;
        for (Widget copy : copiesOf(view, t)) clone_all_subnodes(clone_node(copy, source), source);
    }
    reset_tree_events(view);
    if (outOfDate) reloadTree(view);
    set_cursor(0, view->shell, nullptr);
}

// Reparent: links every selected component under target and unlinks it
// from the parent it is shown below, each pair of names once, until one is
// refused.  The tree shows it below every copy of target (the selected node
// itself moves below the copy clicked) and no longer below any copy of its
// old parent; a tree shown out of date is loaded again instead.
void reparent_nodes(Widget target, TreeViewRec *view) {
    draw_line(view);
    set_cursor(150, view->shell, nullptr);
    bool outOfDate = false, noParent = false;
    const std::string t = nodeRecord(target)->name;
    std::vector<DrawnFrom> moves;
    for (Widget s : selectionNow(view)) {
        if (!XacHasParent(s)) {
            noParent = true;
            break;
        }
        DrawnFrom m = {s, nodeRecord(s)->name, nodeRecord(TREE_CONSTRAINT(s)->tree.super_node)->name};
        bool seen = false;
        for (const DrawnFrom &o : moves) seen |= o.name == m.name && o.parent == m.parent;
        if (!seen) moves.push_back(m);
    }
    std::vector<std::string> linked;
    for (const DrawnFrom &m : moves) {
        bool linkNow = true;
        for (const std::string &l : linked) linkNow &= l != m.name;
        if (linkNow && !send_command(componentLine("link", m.name.c_str(), t.c_str()).c_str(), nullptr, view->shell))
            break;
        if (linkNow) linked.push_back(m.name);
        if (!send_command(componentLine("unlink", m.name.c_str(), m.parent.c_str()).c_str(), nullptr, view->shell)) {
            // The link was taken and the unlink refused: the server holds
            // the component below both, and so does the tree.
            if (linkNow && cannotDraw(view, m.name, t)) outOfDate = true;
            else if (linkNow) {
                Widget source = liveCopy(view, m.node, m.name);
                for (Widget c : copiesOf(view, t))
                    if (source) clone_all_subnodes(clone_node(c, source), source);
            }
            break;
        }
        if (cannotDraw(view, m.name, t)) {
            outOfDate = true;
            continue;
        }
        if (linkNow) {
            // The node selected moves below the copy clicked when both are
            // still shown and it is still below its old parent; every other
            // copy of target gets a copy of it.
            Widget source = liveCopy(view, m.node, m.name);
            std::vector<Widget> targets = copiesOf(view, t);
            bool move = source == m.node && source && XacHasParent(source) &&
                        nodeRecord(TREE_CONSTRAINT(source)->tree.super_node)->name == m.parent;
            bool clickedShown = false;
            for (Widget c : targets) clickedShown |= c == target;
            move &= clickedShown;
            for (Widget c : targets)
                if (source && !(move && c == target)) clone_all_subnodes(clone_node(c, source), source);
            if (move) {
                XtVaSetValues(source, XtNsuperNode, target, nullptr);
                XtUnmanageChild(source);
                XtManageChild(source);
            }
        }
        removeLink(view, m.name, m.parent);
    }
    reset_tree_events(view);
    if (noParent) stdError(msgGet(1062), view->shell);
    if (outOfDate) reloadTree(view);
    set_cursor(0, view->shell, nullptr);
}

// Takes the component child off the tree shown from below every copy of
// the component parent, with what the tree shows below it: the tree shows
// a linked parent once below each of its own parents, and an unlink takes
// the child from the parent itself.
static void removeLink(TreeViewRec *view, const std::string &child, const std::string &parent) {
    if (!view->tree) return;
    std::vector<Widget> parents, gone;
    nodesNamed(reinterpret_cast<XstreeWidget>(view->tree)->tree.tree_root, parent.c_str(), parents);
    for (Widget p : parents) {
        int n = 0;
        WidgetList subs = nullptr;
        XacGetSubNodes(p, &n, &subs);
        for (int i = 0; i < n; i++)
            if (strcmp(nodeRecord(subs[i])->name, child.c_str()) == 0) gone.push_back(subs[i]);
    }
    for (Widget g : gone) XacDeleteNode(g);
}

// Unlink: unlinks every selected component from the parent it is shown
// below, once for each pair of names (two selected copies below two copies
// of one parent are one unlink), until one is refused.
void unlink_nodes(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (view->selectedCount == 0) return stdError(msgGet(1056), view->shell);
    set_cursor(150, view->shell, nullptr);
    std::vector<std::pair<std::string, std::string>> links;
    for (Widget s : selectionNow(view)) {
        if (!XacHasParent(s)) {
            set_cursor(0, view->shell, nullptr);
            return stdError(msgGet(1062), view->shell);
        }
        std::pair<std::string, std::string> link(nodeRecord(s)->name,
                                                 nodeRecord(TREE_CONSTRAINT(s)->tree.super_node)->name);
        bool seen = false;
        for (const auto &l : links) seen |= l == link;
        if (!seen) links.push_back(link);
    }
    for (const auto &[child, parent] : links) {
        if (!send_command(componentLine("unlink", child.c_str(), parent.c_str()).c_str(), nullptr, view->shell))
            break;
        removeLink(view, child, parent);
    }
    set_cursor(0, view->shell, nullptr);
}

void delete_nodes(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (view->selectedCount == 0) return stdError(msgGet(1056), view->shell);
    std::string q = uiText(1095), title = uiText(479);
    Widget box = create_prompt_action(nullptr, "tavo.question", q.c_str(), title.c_str(), nullptr, 0, view->shell,
                                      WIN_COMP_TREE, delete_nodes_OK, 49);
    if (box) dialogRecord(box)->treeView = view;
}

// Adds to found every node below node named name; the nodes below a
// match are not searched.
static void nodesNamed(Widget node, const char *name, std::vector<Widget> &found) {
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(node, &n, &subs);
    for (int i = 0; i < n; i++) {
        TreeNodeRec *r = nodeRecord(subs[i]);
        if (r && strcmp(r->name, name) == 0) found.push_back(subs[i]);
        else nodesNamed(subs[i], name, found);
    }
}

// Takes every copy of a deleted component off the tree shown, with what
// the tree shows below each: the tree shows a linked component once below
// each of its parents, and the server takes a deleted one from below all.
static void removeComponent(TreeViewRec *view, const char *name) {
    if (!view->tree) return;
    std::vector<Widget> copies;
    nodesNamed(reinterpret_cast<XstreeWidget>(view->tree)->tree.tree_root, name, copies);
    for (Widget c : copies) XacDeleteNode(c);
}

// Whether the tree shown holds a node named lower below a node named upper.
static bool shownBelow(TreeViewRec *view, const std::string &upper, const std::string &lower) {
    std::vector<Widget> uppers, below;
    nodesNamed(reinterpret_cast<XstreeWidget>(view->tree)->tree.tree_root, upper.c_str(), uppers);
    for (Widget u : uppers) nodesNamed(u, lower.c_str(), below);
    return !below.empty();
}

// The names in the order of their deletes: a component shown below another
// of the names goes before it, since the server refuses to delete one that
// still has another below it; else in the order given.
static std::vector<std::string> lowerFirst(TreeViewRec *view, std::vector<std::string> names) {
    std::vector<std::string> order;
    while (!names.empty()) {
        size_t pick = 0;
        bool free = false;
        for (size_t i = 0; i < names.size() && !free; i++) {
            free = true;
            for (size_t k = 0; k < names.size() && free; k++)
                if (k != i && shownBelow(view, names[i], names[k])) free = false;
            if (free) pick = i;
        }
        order.push_back(names[pick]);
        names.erase(names.begin() + (long)pick);
    }
    return order;
}

// Yes of the Delete question: deletes each selected component once (two
// selected copies of one component are one delete), the lower ones first,
// until one is refused.
void delete_nodes_OK(Widget, XtPointer clientData, XtPointer) {
    Widget box = static_cast<Widget>(clientData);
    TreeViewRec *view = dialogRecord(box)->treeView;
    set_cursor(150, view->shell, nullptr);
    std::vector<std::string> names;
    for (Widget s : selectionNow(view)) {
        std::string name = nodeRecord(s)->name;
        bool seen = false;
        for (const std::string &n : names) seen |= n == name;
        if (!seen) names.push_back(name);
    }
    if (view->tree) names = lowerFirst(view, names);
    bool all = true;
    for (const std::string &name : names) {
        std::string line = "Component -delete ";
        shellWord(line, name.c_str());
        if (!send_command(line.c_str(), nullptr, box)) {
            all = false;
            break;
        }
        removeComponent(view, name.c_str());
    }
    set_cursor(0, view->shell, nullptr);
    if (all) {
        XtUnmanageChild(box);
        cancelCB(box, nullptr, nullptr);
    }
}

// ---- details and related lists ----

// The details command of a node; "" for a kind without one.
static std::string detailsLine(const TreeNodeRec *r) {
    static const char *const verbs[8] = {"Level -long -view ", "Track -long -view -defect ", "Component -long -view ",
                                         "File -long -view ", "Release -view ", "File -long -view ", nullptr,
                                         "File -long -view "};
    if (r->kind < 0 || r->kind > 7 || !verbs[r->kind]) return "";
    std::string line = verbs[r->kind];
    shellWord(line, r->name);
    if (r->kind != 2 && r->kind != 4) {
        line += " -release ";
        shellWord(line, r->release);
    }
    return line;
}

void ShowDetails(Widget w, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    std::vector<Widget> nodes;
    bool fromMenu = w && XmIsPushButtonGadget(w);
    if (fromMenu && view->window == WIN_COMP_TREE && (view->selected || view->selectedCount != 1)) {
        if (view->selectedCount == 0) return stdError(msgGet(1056), view->shell);
        nodes = selectionNow(view);
    } else if (view->currentNode) {
        nodes.push_back(view->currentNode);
    }
    set_cursor(150, view->shell, nullptr);
    std::string text;
    for (Widget n : nodes) {
        std::string line = detailsLine(nodeRecord(n));
        if (line.empty()) continue;
        char *out = nullptr;
        if (!send_command(line.c_str(), &out, view->shell)) break;
        if (out) text += out;
        XtFree(out);
    }
    if (!text.empty()) information(view->shell, const_cast<char *>(text.c_str()), nullptr);
    set_cursor(0, view->shell, nullptr);
}

void treecomp_show_process(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (view->selectedCount == 0) return stdError(msgGet(1056), view->shell);
    set_cursor(150, view->shell, nullptr);
    std::string text;
    for (Widget n : selectionNow(view)) {
        std::string line = "Component -processInfo -view ";
        shellWord(line, nodeRecord(n)->name);
        char *out = nullptr;
        if (!send_command(line.c_str(), &out, view->shell)) break;
        if (out) text += out;
        XtFree(out);
    }
    if (!text.empty()) information(view->shell, const_cast<char *>(text.c_str()), nullptr);
    set_cursor(0, view->shell, nullptr);
}

static long itemData(Widget item) {
    XtPointer ud = nullptr;
    if (item) XtVaGetValues(item, XmNuserData, &ud, nullptr);
    return (long)ud;
}

void ShowDefsAndFeas(Widget item, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    static const char *const states[10] = {"like '%'",       "in ('open')",    "in ('design')",   "in ('size')",
                                           "in ('review')",  "in ('working')", "in ('verify')",   "in ('returned')",
                                           "in ('canceled')", "in ('closed')"};
    long number = itemData(item);
    int state = (int)(number % 10), window = number / 10 ? 6 : 5;
    set_cursor(150, view->shell, nullptr);
    if (view->selectedCount == 0) {
        xlumen.windowBuilder[window](nullptr, nullptr, nullptr);
    } else {
        char list[4096];
        construct_components(view, list);
        std::string clause = std::string("compName in (") + list + ") and state " + states[state] + " order by name";
        show_window(window, clause.c_str());
    }
    set_cursor(0, view->shell, nullptr);
}

void invoke_other_windows(Widget item, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    int window = (int)itemData(item);
    set_cursor(150, view->shell, nullptr);
    if (window != 4 && view->selectedCount > 0) {
        char list[4096];
        construct_components(view, list);
        const char *tail = window == 0    ? " order by compName, userLogin, authorityName"
                           : window == 13 ? " order by compName, userLogin, interestName"
                           : window == 8  ? " order by nuPathName, releaseName, compName"
                           : window == 14 ? " order by name, compName, userLogin"
                                          : "";
        std::string clause = std::string("compName in (") + list + ")" + tail;
        show_window(window, clause.c_str());
    } else if (window >= 0 && window < WIN_COUNT) {
        xlumen.windowBuilder[window](nullptr, nullptr, nullptr);
    }
    set_cursor(0, view->shell, nullptr);
}

// ---- component dialogs ----
//
// The dialog record keeps: treeView, nodeIndex = the names field (-1 none,
// DIALOG_FIELDS for Modify Name), workCount = commands that succeeded in
// the last press, workFlag = 1 when it was Apply, success = 1 when every
// command of the last press succeeded.

static Widget treeComponentCreateW;

// Runs prefix (with the node's name for its "%s") followed by rest for each
// selected node until one fails; 1 when all succeeded, else 0 and the
// standard-error text in errorText.
static int treeBoxCmd(const char *prefix, const std::string &rest, int *successes, TreeViewRec *view,
                      char **errorText) {
    for (Widget n : selectionNow(view)) {
        std::string line;
        const char *at = strstr(prefix, "%s");
        line.assign(prefix, at ? (size_t)(at - prefix) : strlen(prefix));
        if (at) {
            shellWord(line, nodeRecord(n)->name);
            line += at + 2;
        }
        line += rest;
        char *out = nullptr, *err = nullptr;
        lumen_command(line.c_str(), &out, &err, nullptr);
        XtFree(out);
        if (err && *err) return *errorText = err, 0;
        XtFree(err);
        (*successes)++;
    }
    return 1;
}

// OK and Apply of a component dialog.
static void treeBoxOK(Widget, XtPointer dialog, XtPointer callData) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *rec = dialogRecord(d);
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    rec->workFlag = cb && cb->reason == XmCR_APPLY;
    TreeViewRec *view = rec->treeView;
    rec->workCount = 0;
    rec->success = 0;
    for (int k = 0; k < rec->fieldCount; k++) {
        if (!rec->requiredTexts[k]) continue;
        char *t = XmTextFieldGetString(rec->requiredTexts[k]);
        bool blank = is_blank(t);
        XtFree(t);
        if (blank) return stdError(msgGet(1050), d);
    }
    if (view->selectedCount == 0) return stdError(msgGet(1056), d);
    if (!fields_fit_columns(rec)) return;
    set_cursor(150, d, view->shell, nullptr);
    std::string rest, names;
    char buffer[4096];
    for (int k = 0; k < rec->fieldCount; k++) {
        if (!get_text(rec, buffer, k)) return set_cursor(0, d, view->shell, nullptr);
        if (is_blank(buffer)) continue;
        if (k == rec->nodeIndex) {
            names = buffer;
            continue;
        }
        rest += rec->flagLiteral[k];
        if (rec->quote[k] || rec->singleValue[k])
            shellWord(rest, rec->quote[k] ? buffer : remove_blanks(buffer));
        else
            shell_words(rest, buffer, false);
    }
    char *err = nullptr;
    int ok = 1;
    if (!names.empty()) {
        std::vector<std::string> words;
        field_words(names.c_str(), words);
        for (size_t i = 0; i < words.size() && ok; i++) {
            std::string line = rest + " " + rec->flagLiteral[rec->nodeIndex] + " ";
            shellWord(line, words[i].c_str());
            ok = treeBoxCmd(rec->stem, line, &rec->workCount, view, &err);
        }
    } else {
        ok = treeBoxCmd(rec->stem, rest, &rec->workCount, view, &err);
    }
    set_cursor(0, d, view->shell, nullptr);
    rec->success = ok ? 1 : 0;
    if (ok) {
        if (!rec->workFlag && rec->nodeIndex == -1) {
            XtUnmanageChild(d);
            cancelCB(d, nullptr, nullptr);
        }
    } else {
        stdError(err, d);
        XtFree(err);
    }
}

// After Create (OK or Apply) and Recreate: a node per name that succeeded.
static void new_node_created(Widget, XtPointer record, XtPointer) {
    auto *rec = static_cast<DialogRec *>(record);
    TreeViewRec *view = rec->treeView;
    if (view->selectedCount < 1 || rec->workCount < 1) return;
    view->currentNode = view->selected[0];
    char *t = XmTextFieldGetString(rec->texts[0]);
    std::vector<std::string> words;
    field_words(t, words);
    for (int made = 0; made < (int)words.size() && made < rec->workCount; made++) {
        auto *r = reinterpret_cast<TreeNodeRec *>(XtCalloc(1, sizeof(TreeNodeRec)));
        snprintf(r->name, sizeof r->name, "%s", words[(size_t)made].c_str());
        r->childrenLoaded = r->parentsShown = 1;
        XtManageChild(create_comp_node(view->currentNode, view, r));
    }
    XtFree(t);
    center_node(view);
    if (rec->success && !rec->workFlag) cancelCB(rec->dialog, nullptr, nullptr);
}

// After Modify Name: the first selected node shows the new name.
static void node_name_modified(Widget, XtPointer record, XtPointer) {
    auto *rec = static_cast<DialogRec *>(record);
    TreeViewRec *view = rec->treeView;
    if (view->selectedCount >= 1 && rec->workCount >= 1) {
        char *t = XmTextFieldGetString(rec->texts[0]);
        Widget n = view->selected[0];
        snprintf(nodeRecord(n)->name, sizeof nodeRecord(n)->name, "%s", remove_blanks(t));
        XmString s = XmStringCreateLocalized(nodeRecord(n)->name);
        XtVaSetValues(n, XmNlabelString, s, nullptr);
        XmStringFree(s);
        XtFree(t);
    }
    if (rec->success) cancelCB(rec->dialog, nullptr, nullptr);
}

// Builds one component dialog from its rows; none after a selection message.
struct CompField {
    int label;
    const char *flag;
    int maxLength, columns, single, quote, required, button;
    XtCallbackProc callback;
    int bytes = 0;  // a text of the column table: its column's width (DialogRec::textBytes)
};

// The description row of the tree's component dialogs, held to its column.
const CompField DESCRIPTION_FIELD = {733, " -description ", textChars(COLTEXT_DESCRIPTION), 32, 0, 1, 0, 0,
                                     nullptr, textColumn(COLTEXT_DESCRIPTION)};

static Widget compDialog(TreeViewRec *view, int title, const std::vector<CompField> &fields, int helpEntry,
                         bool apply, XtCallbackProc cancel, int namesField, XtCallbackProc after, bool exactlyOne) {
    if (view->selectedCount == 0) return stdError(msgGet(1056), view->shell), nullptr;
    if (exactlyOne && view->selectedCount > 1) return stdError(msgGet(1057), view->shell), nullptr;
    const char *labels[8], *flags[8], *buttons[8], *initial[8] = {};
    int maxLengths[8], columns[8], single[8], quote[8];
    unsigned char required[8];
    XtCallbackProc callbacks[8];
    int n = (int)fields.size();
    for (int k = 0; k < n; k++) {
        const CompField &f = fields[k];
        labels[k] = uiText(f.label), flags[k] = f.flag, buttons[k] = f.button ? uiText(f.button) : nullptr;
        maxLengths[k] = f.maxLength, columns[k] = f.columns, single[k] = f.single, quote[k] = f.quote;
        required[k] = (unsigned char)f.required, callbacks[k] = f.callback;
    }
    std::string t = uiText(title);
    const char *stem = namesField == DIALOG_FIELDS ? "Component -modify %s " : (title == 472 || title == 475)
                                                                                 ? "Component -parent %s "
                                                                                 : "Component -modify %s ";
    Widget d = create_dialog_type1(stem, t.c_str(), nullptr, labels, maxLengths, columns, initial, single, quote,
                                   flags, nullptr, callbacks, buttons, n, required, view->shell, WIN_COMP_TREE, -1,
                                   treeBoxOK, cancel, 0, apply ? 1 : 0, helpEntry);
    if (!d) return nullptr;
    DialogRec *rec = dialogRecord(d);
    rec->treeView = view;
    rec->nodeIndex = namesField;
    for (int k = 0; k < n; k++) rec->textBytes[k] = fields[k].bytes;
    if (after) {
        XtAddCallback(d, XmNokCallback, after, rec);
        if (apply) XtAddCallback(d, XmNapplyCallback, after, rec);
    }
    return d;
}

void treecomp_create_comp(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (view->selectedCount == 0) return stdError(msgGet(1056), view->shell);
    if (view->selectedCount > 1) return stdError(msgGet(1057), view->shell);
    if (treeComponentCreateW) return XtManageChild(treeComponentCreateW);
    Widget d = compDialog(view, 472,
                          {{731, " -create ", 4096, 32, 0, 0, 1, 0, nullptr},
                           {751, " -process ", PROCESS_NAME_LIMIT, 16, 1, 0, 1, 716, comprocess_import},
                           {742, " -owner ", LOGIN_NAME_LIMIT, 16, 1, 0, 0, 714, user_import},
                           DESCRIPTION_FIELD},
                          47, true, nullptr, 0, new_node_created, true);
    if (!d) return;
    XtRemoveAllCallbacks(d, XmNcancelCallback);
    XtAddCallback(d, XmNcancelCallback, unmanageCB, d);
    treeComponentCreateW = d;
    XtAddCallback(d, XmNdestroyCallback, [](Widget, XtPointer, XtPointer) { treeComponentCreateW = nullptr; }, nullptr);
}

void treecomp_recreate_comp(Widget, XtPointer data, XtPointer) {
    compDialog(static_cast<TreeViewRec *>(data), 475, {{731, " -recreate ", 4096, 32, 0, 0, 1, 0, nullptr}}, 48,
               false, cancelCB, 0, new_node_created, true);
}

void treecomp_modify_name(Widget, XtPointer data, XtPointer) {
    compDialog(static_cast<TreeViewRec *>(data), 474, {{748, " -name ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 0, nullptr}}, 55, false,
               cancelCB, DIALOG_FIELDS, node_name_modified, true);
}

void treecomp_reassign_owner(Widget, XtPointer data, XtPointer) {
    compDialog(static_cast<TreeViewRec *>(data), 478, {{743, " -owner ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import}}, 56,
               false, cancelCB, -1, nullptr, false);
}

void treecomp_modify_properties(Widget, XtPointer data, XtPointer) {
    compDialog(static_cast<TreeViewRec *>(data), 473,
               {{751, " -process ", PROCESS_NAME_LIMIT, 16, 1, 0, 0, 716, comprocess_import},
                DESCRIPTION_FIELD},
               57, false, cancelCB, -1, nullptr, false);
}

// ---- the open dialogs of the list windows ----

// Kept from their first use until the window goes (or is built anew).
static Widget treeDefectCreateW, treeFeatureCreateW, treeAccessCreateW, treeNotifyCreateW;

// Opens the kept dialog in *cached (built with builder at the first use)
// with the selected node's component in its first field, emptied when no
// node is selected; message 1057 when several nodes are selected.  A kept
// Open Defect or Open Feature dialog gets its configurable rows anew when
// the family's fields were reloaded since it was built.
static void treecomp_create_actions(Widget *cached, TreeViewRec *view, int window, CreateBuilder builder,
                                    int helpEntry) {
    if (view->selectedCount > 1) return stdError(msgGet(1057), view->shell);
    std::string name = field_word(view->selectedCount == 1 ? nodeRecord(view->selected[0])->name : nullptr);
    char *keys[1] = {name.empty() ? nullptr : name.data()};
    kept_create_box(view->shell, keys, window, 1, 0, cached, builder, helpEntry);
}

// Open Defect...: the kept dialog for the selected component.
void treecomp_defect_create(Widget, XtPointer data, XtPointer) {
    treecomp_create_actions(&treeDefectCreateW, static_cast<TreeViewRec *>(data), WIN_COMP_TREE,
                            build_create_defect_box, 50);
}

// Open Feature...: the kept dialog for the selected component.
void treecomp_feature_create(Widget, XtPointer data, XtPointer) {
    treecomp_create_actions(&treeFeatureCreateW, static_cast<TreeViewRec *>(data), WIN_COMP_TREE,
                            build_create_feature_box, 51);
}

// Add Access...: the kept dialog for the selected component.
void treecomp_access_create(Widget, XtPointer data, XtPointer) {
    treecomp_create_actions(&treeAccessCreateW, static_cast<TreeViewRec *>(data), WIN_COMP_TREE,
                            build_create_access_box, 52);
}

// Add Notification...: the kept dialog for the selected component.
void treecomp_notify_create(Widget, XtPointer data, XtPointer) {
    treecomp_create_actions(&treeNotifyCreateW, static_cast<TreeViewRec *>(data), WIN_COMP_TREE,
                            build_create_notify_box, 53);
}

// ---- menus ----

namespace {
struct Item {
    int label, mnemonic;
    XtCallbackProc cb;
    long data;  // userData; -1 none
};
}  // namespace

// A push-button gadget "button" with a catalogue label and mnemonic.
static Widget compItem(Widget menu, const Item &it, TreeViewRec *view) {
    XmString l = XmStringCreateLocalized(const_cast<char *>(uiText(it.label)));
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, menu, XmNlabelString, l, XmNmnemonic,
                                       XStringToKeysym(uiText(it.mnemonic)), XmNuserData,
                                       (XtPointer)(it.data < 0 ? 0 : it.data), nullptr);
    XmStringFree(l);
    if (it.cb) XtAddCallback(b, XmNactivateCallback, it.cb, view);
    return b;
}

static void separator(Widget menu) { XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, menu, nullptr); }

// A cascade "button" with its pulldown inside a menu; returns the pulldown,
// the cascade through cascade when asked.
static Widget subCascade(Widget menu, int label, int mnemonic, const char *name = "button",
                         Widget *cascade = nullptr) {
    Widget pd = XmCreatePulldownMenu(menu, const_cast<char *>("popupPulldown"), nullptr, 0);
    XmString l = XmStringCreateLocalized(const_cast<char *>(uiText(label)));
    Widget c = XtVaCreateManagedWidget(name, xmCascadeButtonGadgetClass, menu, XmNlabelString, l, XmNmnemonic,
                                       XStringToKeysym(uiText(mnemonic)), XmNsubMenuId, pd, nullptr);
    XmStringFree(l);
    if (cascade) *cascade = c;
    return pd;
}

void create_action_items(Widget menu, TreeViewRec *view) {
    const Item items[] = {{34, 98, treecomp_create_comp, 22}, {176, 212, start_drawing_mode, 0},
                          {189, 225, unlink_nodes, -1},       {48, 113, start_drawing_mode, 1},
                          {47, 112, treecomp_recreate_comp, 22}};
    for (const Item &i : items) compItem(menu, i, view);
    separator(menu);
    compItem(menu, {79, 144, delete_nodes, -1}, view);
}

void create_open_def_and_fea_items(Widget menu, TreeViewRec *view) {
    compItem(menu, {312, 404, treecomp_defect_create, 22}, view);
    compItem(menu, {313, 405, treecomp_feature_create, 22}, view);
}

void create_add_access_and_notify_items(Widget menu, TreeViewRec *view) {
    compItem(menu, {314, 406, treecomp_access_create, 22}, view);
    compItem(menu, {315, 407, treecomp_notify_create, 22}, view);
}

void create_modify_items(Widget menu, TreeViewRec *view) {
    compItem(menu, {58, 123, treecomp_modify_name, 22}, view);
    compItem(menu, {41, 106, treecomp_reassign_owner, 22}, view);
    compItem(menu, {45, 110, treecomp_modify_properties, 22}, view);
}

void create_defAndfea_items(Widget menu, TreeViewRec *view, int base) {
    const int order[10][3] = {{316, 408, 0}, {317, 409, 1}, {323, 415, 2}, {324, 416, 3}, {325, 417, 4},
                              {320, 412, 5}, {321, 413, 6}, {318, 410, 7}, {319, 411, 8}, {322, 414, 9}};
    for (auto &o : order) compItem(menu, {o[0], o[1], ShowDefsAndFeas, base + o[2]}, view);
}

void create_show_items(Widget menu, TreeViewRec *view) {
    compItem(menu, {68, 133, ShowDetails, -1}, view);
    compItem(menu, {71, 136, treecomp_show_process, 22}, view);
    separator(menu);
    compItem(menu, {261, 343, invoke_other_windows, 0}, view);
    compItem(menu, {291, 382, invoke_other_windows, 13}, view);
    create_defAndfea_items(subCascade(menu, 253, 362), view, 0);
    create_defAndfea_items(subCascade(menu, 254, 364), view, 10);
    compItem(menu, {282, 370, invoke_other_windows, 8}, view);
    compItem(menu, {294, 385, invoke_other_windows, 14}, view);
}

// A menu-bar cascade "cascade" with its pulldown and help entry.
static Widget barPulldown(Widget menubar, int label, int mnemonic, int help) {
    Widget cascade = nullptr;
    Widget pd = subCascade(menubar, label, mnemonic, "cascade", &cascade);
    XtAddCallback(cascade, XmNhelpCallback, FmHelpCB, &help_entries[help]);
    return pd;
}

void create_treecomp_actions_pulldown(Widget menubar, TreeViewRec *view) {
    Widget pd = barPulldown(menubar, 2, 16, 46);
    create_action_items(pd, view);
    separator(pd);
    create_open_def_and_fea_items(pd, view);
    create_add_access_and_notify_items(pd, view);
}

void create_treecomp_modify_pulldown(Widget menubar, TreeViewRec *view) {
    create_modify_items(barPulldown(menubar, 13, 27, 54), view);
}

void create_treecomp_show_pulldown(Widget menubar, TreeViewRec *view) {
    create_show_items(barPulldown(menubar, 3, 17, 58), view);
}

// A popup menu "popup" with its title label "label" and a separator.
static Widget titledPopup(Widget parent, int title) {
    Widget popup = XmCreatePopupMenu(parent, const_cast<char *>("popup"), nullptr, 0);
    XmString s = XmStringCreateLocalized(const_cast<char *>(uiText(title)));
    XtVaCreateManagedWidget("label", xmLabelWidgetClass, popup, XmNlabelString, s, nullptr);
    XmStringFree(s);
    separator(popup);
    return popup;
}

Widget create_popup2(Widget parent, TreeViewRec *view) {
    Widget popup = titledPopup(parent, 330);
    create_open_def_and_fea_items(popup, view);
    separator(popup);
    Widget a = subCascade(popup, 2, 16);
    create_action_items(a, view);
    separator(a);
    create_add_access_and_notify_items(a, view);
    create_modify_items(subCascade(popup, 13, 27), view);
    create_show_items(subCascade(popup, 3, 17), view);
    create_popup_core(subCascade(popup, 12, 26));
    return popup;
}

void popup_change_state(Widget, XtPointer, XtPointer);

Widget create_treecomp_popup1(Widget parent, TreeViewRec *view) {
    Widget popup = titledPopup(parent, 329);
    Widget downFully = compItem(popup, {331, 425, extend_fully, -1}, view);
    Widget downOne = compItem(popup, {332, 426, extend_one_level, -1}, view);
    Widget upFully = compItem(popup, {333, 427, get_all_parent, -1}, view);
    Widget upOne = compItem(popup, {334, 428, get_parent, -1}, view);
    Widget hide = compItem(popup, {335, 429, SubNodes, 0}, view);
    Widget show = compItem(popup, {336, 430, SubNodes, 1}, view);
    Widget *it = view->popupItems;
    it[0] = upOne, it[1] = upFully, it[2] = downOne, it[3] = downFully, it[4] = hide, it[5] = show;
    XtAddCallback(popup, XmNmapCallback, popup_change_state, view);
    XtAddCallback(popup, XmNunmapCallback, popup_change_state, view);
    return popup;
}

// Destroy callback of the window's shell: the selected array and the record.
static void FreeResources(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (compTreeView == view) compTreeView = nullptr;
    XtFree(reinterpret_cast<char *>(view->selected));
    XtFree(reinterpret_cast<char *>(view->anchors));
    XtFree(reinterpret_cast<char *>(view));
}

void comp_TreeView(Widget, XtPointer, XtPointer) {
    if (xlumen.window[WIN_COMP_TREE]) {
        Widget s = xlumen.window[WIN_COMP_TREE];
        if (XtIsRealized(s)) XMapRaised(XtDisplay(s), XtWindow(s));
        return;
    }
    treeComponentCreateW = treeDefectCreateW = treeFeatureCreateW = treeAccessCreateW = treeNotifyCreateW = nullptr;
    auto *view = reinterpret_cast<TreeViewRec *>(XtCalloc(1, sizeof(TreeViewRec)));
    view->tree = nullptr;
    view->handler = treecomp_button_event;
    Widget menubar, work;
    std::string title = uiText(452), icon = uiText(967);
    Widget shell = create_skeleton(title.c_str(), icon.c_str(), &menubar, &work, view, WIN_COMP_TREE, 40, 41);
    Create_Print_Dialog(view);
    TreeFileItemRec item{};
    snprintf(item.label, sizeof item.label, "%s", uiText(30));
    snprintf(item.accelerator, sizeof item.accelerator, "Ctrl <Key>I");
    snprintf(item.acceleratorText, sizeof item.acceleratorText, "%s", uiText(936));
    item.mnemonic = uiText(96)[0];
    item.callback = Create_Open_Dialog;
    create_tree_file_pulldown(menubar, shell, WIN_COMP_TREE, &item, view, 44);
    create_tree_view_pulldown(menubar, view, 4, 45);
    create_treecomp_actions_pulldown(menubar, view);
    create_treecomp_modify_pulldown(menubar, view);
    create_treecomp_show_pulldown(menubar, view);
    create_options(menubar, shell);
    create_help(menubar, shell, 39);
    Widget clip = nullptr;
    XtVaGetValues(view->swindow, XmNclipWindow, &clip, nullptr);
    view->backgroundPopup = create_popup2(clip, view);
    XtAddEventHandler(clip, ButtonPressMask, False, handle_treecomp_button3_event, view);
    XtAddCallback(shell, XmNdestroyCallback, FreeResources, view);
    compTreeView = view;
    XtPopup(shell, XtGrabNone);
    set_cursor(150, shell, nullptr);
    const char *initial = getUdbInitialComponent();
    std::string name = initial ? initial : "";
    treecomp_init_node(name.c_str(), view, shell);
    set_cursor(0, shell, nullptr);
    setfocus(shell);
}

// treecomp.cpp - the Component Tree's nodes: the component node, loading a
// tree from one component, the Set Initial Component dialog with its Match
// search, clicks, the selection and the Control sweep, the popup menus'
// item states, the four expansions, the selected-name list and copies of
// nodes.  Every piece of information comes from "Report -raw" through the
// frame's send_command.
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TreeP.h"
#include "namelimits.h"
#include "stal.h"
#include "treeview.h"

// Shows components as label widgets in a Tree widget, built from the rows of raw reports. Each
// label carries its TreeNodeRec in XmNuserData, while the TreeViewRec holds what the functions
// share: the current node, the selected array and the counts. A click or popup first sets
// currentNode; the expansions then send a report for that node, turn its rows into records and
// pass them to create_comp_node. A record's selectionIndex and its slot in view->selected must
// agree at all times. commandSuccessful carries the result of get_parent to get_all_parent, which
// climbs until it turns 0.
int commandSuccessful;
// Set by comp_TreeView when the window is built, and nulled by FreeResources when its shell is
// destroyed.
TreeViewRec *compTreeView;

// Appends "Report -raw -view CompView -where " and the clause as one word.
static std::string compReport(const std::string &clause, const char *view = "CompView") {
    std::string line = std::string("Report -raw -view ") + view + " -where ";
    // This makes the clause one word of the command line only; names inside it must already have
    // gone through sqlInside, which is a separate level of quoting.
    shellWord(line, clause.c_str());
    return line;
}

static TreeNodeRec *nodeRecord(Widget node) {
    // Starts null so that a widget without user data gives null. Most callers use the result
    // unchecked, so they must pass labels made by create_comp_node.
    XtPointer ud = nullptr;
    XtVaGetValues(node, XmNuserData, &ud, nullptr);
    return static_cast<TreeNodeRec *>(ud);
}

static void updateRecordArea(TreeViewRec *view) {
    setRecordArea(xlumen.recordArea[WIN_COMP_TREE], view->nodeCount, view->selectedCount);
}

// Destroy callback of a component node: the counts of the present tree and
// the record.
static void deleting_comp_node(Widget node, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    TreeNodeRec *rec = nodeRecord(node);
    // Xt runs destroy callbacks in a late phase, when view->tree may already be another widget.
    // The parent test keeps a node of an earlier tree from lowering the counts of the one now
    // shown.
    if (view && XtParent(node) == view->tree) {
        view->nodeCount--;
        remove_from_selected(node, view);
        // The expansions and popup_change_state test currentNode for null, so it must not go on
        // pointing at a destroyed label.
        if (view->currentNode == node) view->currentNode = nullptr;
        updateRecordArea(view);
    }
    // Freed last, because remove_from_selected above still reads the record through the label's
    // user data.
    XtFree(reinterpret_cast<char *>(rec));
}

// Takes ownership of record, which must come from an Xt allocator since the destroy callback frees
// it with XtFree. A null parent leaves XtNsuperNode out. The label is returned unmanaged: the
// caller manages it, alone or through manageBatch.
Widget create_comp_node(Widget parent, TreeViewRec *view, TreeNodeRec *record) {
    record->kind = 2;
    // -1 means not selected. Zero, as XtCalloc leaves it, would mean the first selected slot, and
    // a record copied by clone_node would otherwise carry its source's slot.
    record->selectionIndex = -1;
    record->treeView = view;
    Arg args[6];
    int n = 0;
    if (parent) XtSetArg(args[n], XtNsuperNode, parent), n++;
    XtSetArg(args[n], XmNtraversalOn, True), n++;
    XtSetArg(args[n], XmNhighlightThickness, 2), n++;
    XtSetArg(args[n], XmNborderWidth, 1), n++;
    XtSetArg(args[n], XmNuserData, record), n++;
    Widget label = XtCreateWidget(record->name, xmLabelWidgetClass, view->tree, args, n);
    XtAddEventHandler(label, ButtonPressMask, False, handle_button_event, view);
    XtAddEventHandler(label, EnterWindowMask, False, handle_drag_select, view);
    XtAddCallback(label, XmNdestroyCallback, deleting_comp_node, view);
    // Counted at creation, managed or not; deleting_comp_node takes it back.
    view->nodeCount++;
    updateRecordArea(view);
    return label;
}

// A new record with the name (cut to fit) and the two flags.
static TreeNodeRec *newRecord(const char *name, int childrenLoaded, int parentsShown) {
    auto *r = reinterpret_cast<TreeNodeRec *>(XtCalloc(1, sizeof(TreeNodeRec)));
    snprintf(r->name, sizeof r->name, "%s", name);
    // The flags drive the node popup: childrenLoaded greys the one-level downward item and
    // parentsShown the one-level upward item.
    r->childrenLoaded = (unsigned char)childrenLoaded;
    r->parentsShown = (unsigned char)parentsShown;
    return r;
}

// Gives a node a new name: record and label text.
static void renameNode(Widget node, const char *name) {
    TreeNodeRec *r = nodeRecord(node);
    snprintf(r->name, sizeof r->name, "%s", name);
    // Built from the record, not from the argument, so that the label shows the name as it was cut
    // to fit.
    XmString s = XmStringCreateLocalized(r->name);
    XtVaSetValues(node, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Loads a tree whose only node is the named component; returns 1 when done and 0 when the command
// failed or gave no row. The component is looked up before anything is torn down, so on 0 the tree
// already shown stays.
int treecomp_init_node(const char *name, TreeViewRec *view, Widget parent) {
    std::string clause = "name='";
    sqlInside(clause, name);
    clause += "'";
    char *out = nullptr;
    if (!send_command(compReport(clause).c_str(), &out, parent)) return 0;
    if (!out) {
        stdError(msgGet(1055, name), parent);
        // With no node shown the node popup has nothing to act on. It is made again by the next
        // load that succeeds.
        if (view->nodePopup && view->nodeCount < 1) {
            XtDestroyWidget(view->nodePopup);
            view->nodePopup = nullptr;
        }
        return 0;
    }
    XtFree(out);
    std::string keep = name;  // name may live in a record of the old tree
    // Drawing mode has handlers and a destroy callback on the present Tree widget, so it is ended
    // before that tree is reset.
    if (view->drawingMode >= 0) reset_tree_events(view);
    reset_tree(view);
    TreeNodeRec *r = newRecord(keep.c_str(), 0, 0);
    Widget node = create_comp_node(nullptr, view, r);
    XtManageChild(node);
    // reloadTree calls extend_fully straight after this function and relies on the new node being
    // the current one.
    view->currentNode = node;
    define_colors(view, &node_fg_color, &node_bg_color);
    putUdbInitialComponent(keep.c_str());
    add_selected(node, view, r);
    if (!view->nodePopup) {
        Widget clip = nullptr;
        XtVaGetValues(view->swindow, XmNclipWindow, &clip, nullptr);
        view->nodePopup = create_treecomp_popup1(clip ? clip : view->swindow, view);
    }
    setStatusArea(xlumen.statusArea[WIN_COMP_TREE], getUdbUserID(), xlumen.hostName, getUdbFamily());
    XtSetSensitive(view->printItem, True);
    XtSetSensitive(view->spacingForm, True);
    return 1;
}

// ---- the Set Initial Component dialog ----

static void show_matched_components(Widget, XtPointer dialog, XtPointer);

// OK of Set Initial Component.
static void treecomp_input_okay_callback(Widget, XtPointer dialog, XtPointer) {
    Widget d = static_cast<Widget>(dialog);
    DialogRec *rec = dialogRecord(d);
    set_cursor(150, d, nullptr);
    // A blank field is caught before any command is sent: message 1050 appears and the dialog
    // stays open.
    char *t = XmTextFieldGetString(rec->texts[0]);
    bool blank = is_blank(t);
    XtFree(t);
    if (blank) {
        stdError(msgGet(1050), d);
        set_cursor(0, d, nullptr);
        return;
    }
    char buffer[4096];
    if (!get_text(rec, buffer, 0)) return set_cursor(0, d, nullptr);
    remove_blanks(buffer);
    int ok = treecomp_init_node(buffer, rec->treeView, d);
    set_cursor(0, d, nullptr);
    // Closed only after a successful load, so a name that was not found can be corrected in place.
    if (ok) cancelCB(d, nullptr, nullptr);
}

static void show_matched_components(Widget, XtPointer dialog, XtPointer) {
    // The client data here is the dialog's record, whereas the OK callback receives the dialog
    // widget.
    auto *rec = static_cast<DialogRec *>(dialog);
    set_cursor(150, rec->dialog, nullptr);
    char buffer[4096];
    if (!get_text(rec, buffer, 0)) return set_cursor(0, rec->dialog, nullptr);
    remove_blanks(buffer);
    int err = 0;
    std::string clause = "name like '";
    sqlInside(clause, buffer);
    // Text without a wildcard becomes a prefix search: ab gives name like 'ab%', while a%b is kept
    // as 'a%b'. An empty field gives '%', which matches every name.
    clause += ILSstrchr(buffer, '%', rec->dialog, &err) ? "'" : "%'";
    clause += " and dropDate is null order by name";
    std::string line = compReport(clause);
    std::string title = uiText(985), label = uiText(989);
    DisplayChoices(title.c_str(), label.c_str(), line.c_str(), rec->treeView, rec->dialog, rec->texts[0], 13, 0, 43);
    set_cursor(0, rec->dialog, nullptr);
}

// File > Open...: the dialog of the component whose tree to show, preset
// with the initial component of the preferences.
void Create_Open_Dialog(Widget, XtPointer data, XtPointer) {
    open_root_dialog(static_cast<TreeViewRec *>(data), WIN_COMP_TREE, 660, 729, COMPONENT_NAME_LIMIT, getUdbInitialComponent(),
                     show_matched_components, treecomp_input_okay_callback, 42);
}

// ---- selection and clicks ----

void add_selected(Widget node, TreeViewRec *view, TreeNodeRec *record) {
    // Appends node without checking whether it is already there, so callers first make sure that
    // selectionIndex is negative or that the selection was cleared.
    if (view->selectedCount == view->selectedCapacity) {
        // The added 2 lets the array grow from nothing: the capacity goes 0, 2, 5, 9.
        view->selectedCapacity += view->selectedCapacity / 2 + 2;
        view->selected = reinterpret_cast<Widget *>(
            XtRealloc(reinterpret_cast<char *>(view->selected), view->selectedCapacity * sizeof(Widget)));
    }
    record->selectionIndex = view->selectedCount;
    view->selected[view->selectedCount++] = node;
    set_node_colors(node, focus_fg_color, focus_bg_color);
    updateRecordArea(view);
}

// Takes node out and closes the gap, keeping the order of the others: removing slot 1 of 4 moves
// slots 2 and 3 to 1 and 2. Colours are left to the caller, since the node may be in the middle of
// its destruction.
void remove_from_selected(Widget node, TreeViewRec *view) {
    TreeNodeRec *r = nodeRecord(node);
    int i = r->selectionIndex;
    // Makes the call harmless for a node that is not selected or whose slot holds another widget.
    if (i < 0 || i >= view->selectedCount || view->selected[i] != node) return;
    view->selectedCount--;
    for (int k = i; k < view->selectedCount; k++) {
        view->selected[k] = view->selected[k + 1];
        nodeRecord(view->selected[k])->selectionIndex = k;
    }
    r->selectionIndex = -1;
    updateRecordArea(view);
}

// Clears the selection, giving every selected node the node colours.
static void clearSelection(TreeViewRec *view) {
    for (int i = 0; i < view->selectedCount; i++) {
        set_node_colors(view->selected[i], node_fg_color, node_bg_color);
        nodeRecord(view->selected[i])->selectionIndex = -1;
    }
    // The array itself is kept for the next selection; FreeResources frees it with the window.
    view->selectedCount = 0;
    updateRecordArea(view);
}

// Acts on a click by its code: 0 selects this node alone, 4 toggles it, 3 shows its details and 2
// opens the popup. In drawing mode code 0 instead completes the Link or Reparent on this node, and
// the other codes cancel it.
void treecomp_button_event(Widget node, TreeViewRec *view, XEvent *event, int code) {
    if (code == 2) {
        Boolean go = True;
        handle_treecomp_button3_event(node, view, event, &go);
        return;
    }
    // drawingMode is -1 when off, 0 for Link and 1 for Reparent.
    if (view->drawingMode >= 0) {
        if (code == 0) {
            if (view->drawingMode == 0)
                link_nodes(node, view);
            else
                reparent_nodes(node, view);
        } else {
            // The lines are drawn with XOR, so drawing them again erases them. When lineHidden is
            // set they are already off the screen, and another draw would leave them there.
            if (!view->lineHidden) draw_line(view);
            reset_tree_events(view);
        }
        return;
    }
    view->currentNode = node;
    TreeNodeRec *r = nodeRecord(node);
    bool selected = r->selectionIndex >= 0;
    switch (code) {
    case 0:
        if (selected && view->selectedCount == 1) return;
        clearSelection(view);
        add_selected(node, view, r);
        break;
    case 4:
        // Toggling off needs at least two selected nodes, so a toggle never empties the selection.
        if (selected && view->selectedCount >= 2) {
            remove_from_selected(node, view);
            set_node_colors(node, node_fg_color, node_bg_color);
        } else if (!selected) {
            add_selected(node, view, r);
        }
        break;
    // ShowDetails gets the label and not a menu gadget, so it shows currentNode, set above,
    // instead of the whole selection.
    case 3: ShowDetails(node, view, nullptr); break;
    default: break;
    }
}

void handle_drag_select(Widget node, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    // Runs whenever the pointer enters a node, but selects only while Control is held. Nodes are
    // only added, so sweeping back over one does not deselect it.
    if (event->type != EnterNotify || !(event->xcrossing.state & ControlMask)) return;
    TreeNodeRec *r = nodeRecord(node);
    if (r->selectionIndex >= 0) return;
    add_selected(node, view, r);
    view->currentNode = node;
}

// The innermost widget under the pointer of a button event.
static Widget widgetUnderPointer(XEvent *event) {
    Display *d = event->xbutton.display;
    Window win = event->xbutton.window, child = 0;
    int x = event->xbutton.x, y = event->xbutton.y;
    for (;;) {
        int cx, cy;
        // Each pass asks which child of win holds the pointer and steps into it; no child means
        // that win is the innermost window. The starting coordinates are always those of the event
        // window, so nothing accumulates between passes.
        if (!XTranslateCoordinates(d, event->xbutton.window, win, event->xbutton.x, event->xbutton.y, &cx, &cy,
                                   &child) ||
            !child)
            break;
        win = child;
        x = cx, y = cy;
    }
    (void)x, (void)y;
    return XtWindowToWidget(d, win);
}

// Sets the node popup's item states for the current node.
static void setNodePopupStates(TreeViewRec *view) {
    Widget n = view->currentNode;
    TreeNodeRec *r = nodeRecord(n);
    Widget *it = view->popupItems;  // 0 up one, 1 up fully, 2 down one, 3 down fully, 4 hide, 5 show
    XtSetSensitive(it[2], !r->childrenLoaded);
    XtSetSensitive(it[0], !r->parentsShown);
    XtSetSensitive(it[4], False);
    XtSetSensitive(it[5], False);
    // Hide is enabled when the subnodes are managed and Show when they are not; a node without
    // subnodes gets neither.
    if (XacHasSubNodes(n)) XtSetSensitive(XacSubNodesManaged(n) ? it[4] : it[5], True);
    XtSetSensitive(it[1], True);
    XtSetSensitive(it[3], True);
}

void handle_treecomp_button3_event(Widget, XtPointer data, XEvent *event, Boolean *) {
    auto *view = static_cast<TreeViewRec *>(data);
    if (event->type != ButtonPress) return;
    // Any button press that arrives here ends drawing mode, and only Button3 goes on to open a
    // menu.
    if (view->drawingMode >= 0) {
        if (!view->lineHidden) draw_line(view);
        reset_tree_events(view);
    }
    if (event->xbutton.button != Button3) return;
    Widget w = widgetUnderPointer(event);
    Widget popup = nullptr;
    if (w && XtIsSubclass(w, xmLabelWidgetClass) && view->tree && XtParent(w) == view->tree && view->nodePopup) {
        // Must be set before the popup is managed: the item states, the reversed colours on
        // mapping and the menu items all use currentNode.
        view->currentNode = w;
        setNodePopupStates(view);
        popup = view->nodePopup;
    } else {
        popup = view->backgroundPopup;
    }
    if (!popup) return;
    XmMenuPosition(popup, &event->xbutton);
    XtManageChild(popup);
}

// Map and unmap of the node popup: the current node is shown reversed.
void popup_change_state(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    Widget n = view->currentNode;
    if (!n) return;
    Pixel fg, bg;
    // Swaps whatever colours the node has now, so the same callback works for selected and plain
    // nodes, and the second call, on unmap, restores them.
    XtVaGetValues(n, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    set_node_colors(n, bg, fg);
}

// ---- expansions ----

// Manages the collected labels, 500 at a time.
static void manageBatch(std::vector<Widget> &labels, bool all) {
    // XtManageChildren lets the tree lay out once for each batch instead of once for each label.
    // For 1200 labels the calls manage 500, 500 and, with all set, the last 200.
    if (labels.size() >= 500 || (all && !labels.empty())) {
        XtManageChildren(labels.data(), (Cardinal)labels.size());
        labels.clear();
    }
}

// Brings the direct subnodes of the current node in line with the server. With A and B shown and
// rows A and C reported, A stays with what is below it, C is created and B is deleted.
void extend_one_level(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    Widget node = view->currentNode;
    if (!node) return;
    TreeNodeRec *r = nodeRecord(node);
    set_cursor(150, view->shell, nullptr);
    std::string clause = "id in (select childId from CompMemberView where parentCompName='";
    sqlInside(clause, r->name);
    clause += "' and rank=1 )";
    char *out = nullptr;
    if (!send_command(compReport(clause).c_str(), &out, view->shell)) return set_cursor(0, view->shell, nullptr);
    // Set even when no row comes back: a component without children counts as loaded too.
    r->childrenLoaded = 1;
    if (!out) return set_cursor(0, view->shell, nullptr);
    int count = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(node, &count, &subs);
    if (count > 1500) count = 1500;
    // A copy, because the loop below reparents and creates nodes while it still indexes this list.
    std::vector<Widget> noted(subs, subs + count);
    // Lets each shown node answer for one row only.
    std::vector<bool> matched(noted.size(), false);
    size_t len = strlen(out);
    // A multibyte string never has more characters than bytes, so len + 1 wide characters hold the
    // text and its terminator.
    std::vector<wchar_t> wide(len + 1);
    convertToWideChar(out, wide.data(), (int)len + 1, view->shell);
    std::vector<Widget> fresh;
    wchar_t *p = wide.data();
    wchar_t *fields[13];
    while (p && *p) {
        p = fill_raw_record(p, fields, 13);
        char name[96] = "";
        convertToString(name, fields[0], sizeof name, view->shell);
        bool found = false;
        for (size_t i = 0; i < noted.size() && !found; i++) {
            if (!matched[i] && strcmp(nodeRecord(noted[i])->name, name) == 0) {
                XacReparentNode(noted[i], node);
                matched[i] = found = true;
            }
        }
        if (!found) {
            // The flags say that the children of the new node are not loaded yet and that its
            // parent is already shown.
            fresh.push_back(create_comp_node(node, view, newRecord(name, 0, 1)));
            manageBatch(fresh, false);
        }
    }
    manageBatch(fresh, true);
    center_node(view);
    XtFree(out);
    // Left until all rows are read, since only then is it known which shown nodes the report no
    // longer lists.
    for (size_t i = 0; i < noted.size(); i++)
        if (!matched[i]) XacDeleteNode(noted[i]);
    set_cursor(0, view->shell, nullptr);
}

// Reads "depth name" of a full-expansion line: a decimal depth of 0 to 248
// (a sign, a hexadecimal or an octal form is refused) and the name, cut to
// fit; 0 for any other line.
static int decimalDepth(const char *line, int *depth, char *name) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p < '0' || *p > '9') return 0;
    // Refuses forms such as 03. A form such as 0x1 passes here but fails at the blank test after
    // the digits.
    if (*p == '0' && p[1] >= '0' && p[1] <= '9') return 0;
    long d = 0;
    while (*p >= '0' && *p <= '9') {
        d = d * 10 + (*p++ - '0');
        // Tested after each digit, so a long number cannot overflow. The limit follows from the
        // 250 slots in extend_fully: depth 248 writes slot 249, the last one.
        if (d > 248) return 0;
    }
    if (*p != ' ' && *p != '\t') return 0;
    if (sscanf(p, "%95s", name) != 1) return 0;
    *depth = (int)d;
    return 1;
}

void extend_fully(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    Widget node = view->currentNode;
    if (!node) return;
    TreeNodeRec *r = nodeRecord(node);
    set_cursor(150, view->shell, nullptr);
    std::string clause = "name='";
    sqlInside(clause, r->name);
    clause += "'";
    std::string line = "Report -view bCompView -raw -where ";
    shellWord(line, clause.c_str());
    char *out = nullptr;
    if (!send_command(line.c_str(), &out, view->shell)) return set_cursor(0, view->shell, nullptr);
    // Done only after the command succeeded, so a failure leaves the present subtree alone. The
    // report then rebuilds everything below the node.
    if (XacHasSubNodes(node)) XacDeleteSubNodes(node);
    r->childrenLoaded = 1;
    if (out) {
        // A line may only go one level below the line before it: the
        // slots past the deepest one so far are empty.
        Widget slots[250] = {};
        slots[0] = node;
        std::vector<Widget> fresh;
        char *save = nullptr;
        for (char *l = strtok_r(out, "\n", &save); l; l = strtok_r(nullptr, "\n", &save)) {
            int depth = 0;
            char name[96] = "";
            // The slot is empty when a line skips a level, as 2 x straight after 0 c would.
            // Reading stops with message 1230, and the nodes made so far stay and are managed
            // below.
            if (!decimalDepth(l, &depth, name) || !slots[depth]) {
                stdError(msgGet(1230, l), view->shell);
                break;
            }
            Widget parent = slots[depth];
            // Both flags are 1, since the report covers the whole subtree and each node is made
            // below its parent.
            Widget made = create_comp_node(parent, view, newRecord(name, 1, 1));
            slots[depth + 1] = made;
            // Without this a later line could attach to a node of a branch already finished.
            for (int k = depth + 2; k < 250; k++) slots[k] = nullptr;
            fresh.push_back(made);
            manageBatch(fresh, false);
        }
        manageBatch(fresh, true);
        XtFree(out);
    }
    center_node(view);
    set_cursor(0, view->shell, nullptr);
}

// Shows one parent above the current node, or checks the one shown. commandSuccessful ends as 0
// when the command fails, no parent is reported or the step would make a cycle, which is also what
// stops get_all_parent.
void get_parent(Widget, XtPointer data, XtPointer) {
    auto *view = static_cast<TreeViewRec *>(data);
    Widget node = view->currentNode;
    commandSuccessful = 1;
    if (!node) return void(commandSuccessful = 0);
    TreeNodeRec *r = nodeRecord(node);
    set_cursor(150, view->shell, nullptr);
    std::string clause = "id in (select parentId from CompMemberView where childCompName='";
    sqlInside(clause, r->name);
    clause += "' and rank=1)";
    char *out = nullptr;
    if (!send_command(compReport(clause).c_str(), &out, view->shell)) {
        set_cursor(0, view->shell, nullptr);
        commandSuccessful = 0;
        return;
    }
    // No row means that the component has no parent, so the climb ends without a message.
    if (!out) {
        commandSuccessful = 0;
        return set_cursor(0, view->shell, nullptr);
    }
    std::vector<std::string> names;
    char *save = nullptr;
    for (char *l = strtok_r(out, "\n", &save); l && names.size() < 34; l = strtok_r(nullptr, "\n", &save)) {
        // The name is the first field of the row, up to the bar.
        int k = ILSstrcspn(l, "|", view->shell);
        if (k < 0) break;
        names.emplace_back(l, (size_t)k);
    }
    XtFree(out);
    if (names.empty()) {
        commandSuccessful = 0;
        return set_cursor(0, view->shell, nullptr);
    }
    if (r->parentsShown && XacHasParent(node)) {
        Widget parent = TREE_CONSTRAINT(node)->tree.super_node;
        bool listed = false;
        // A component can have several parents, so the one shown is right if it is any of those
        // reported. With P shown, rows Q and P change nothing, while rows Q and R rename P to Q.
        for (auto &n : names) listed |= n == nodeRecord(parent)->name;
        if (!listed) renameNode(parent, names[0].c_str());
    } else {
        Widget above = XacHasParent(node) ? TREE_CONSTRAINT(node)->tree.super_node : nullptr;
        // A parent that is the node itself or already above it would make
        // a cycle (and Expand Upward Fully would never end): no step.
        for (Widget n = node; n; n = XacHasParent(n) ? TREE_CONSTRAINT(n)->tree.super_node : nullptr)
            if (names[0] == nodeRecord(n)->name) {
                commandSuccessful = 0;
                return set_cursor(0, view->shell, nullptr);
            }
        // The new node goes between node and whatever was above it. Its flags are 0 because only
        // this one child is below it; extend_one_level can later add the others and keep this one.
        Widget made = create_comp_node(above, view, newRecord(names[0].c_str(), 0, 0));
        XtUnmanageChild(node);
        XacReparentNode(node, made);
        XtManageChild(made);
        XtManageChild(node);
        r->parentsShown = 1;
    }
    set_cursor(0, view->shell, nullptr);
}

// Repeats get_parent from node to node. For A below B below the top component it adds or checks B,
// then the top, and the third call finds no parent and ends the loop. currentNode is left on the
// last node tried.
void get_all_parent(Widget item, XtPointer data, XtPointer callData) {
    auto *view = static_cast<TreeViewRec *>(data);
    commandSuccessful = 1;
    Widget node = view->currentNode;
    while (node && commandSuccessful) {
        view->currentNode = node;
        get_parent(item, view, callData);
        if (!commandSuccessful) break;
        node = XacHasParent(node) ? TREE_CONSTRAINT(node)->tree.super_node : nullptr;
    }
}

// Writes the selected names as a quoted list, such as 'a', 'b', for an SQL in clause. buffer must
// hold 4096 bytes; an empty selection gives an empty string, so callers test selectedCount first.
void construct_components(TreeViewRec *view, char *buffer) {
    std::string list;
    for (int i = 0; i < view->selectedCount; i++) {
        std::string item = i ? ", '" : "'";
        sqlInside(item, nodeRecord(view->selected[i])->name);
        item += "'";
        // Stops before a name that would not fit with the terminator, so the list never ends
        // inside a quoted name; the remaining names are left out.
        if (list.size() + item.size() >= 4096) break;
        list += item;
    }
    memcpy(buffer, list.c_str(), list.size() + 1);
}

Widget clone_node(Widget newParent, Widget node) {
    TreeNodeRec *src = nodeRecord(node);
    // Each label frees its own record when destroyed, so the copy needs a separate one.
    // create_comp_node then resets the copied selectionIndex.
    auto *r = reinterpret_cast<TreeNodeRec *>(XtMalloc(sizeof(TreeNodeRec)));
    *r = *src;
    Widget copy = create_comp_node(newParent, src->treeView, r);
    XtManageChild(copy);
    return copy;
}

// 1 when a node named name is copy or above it: a tree shown out of date
// (another user changed the hierarchy) can hold the copy's own ancestors
// below the source, and copying them again would never end.
static int onPath(Widget copy, const char *name) {
    for (Widget n = copy; n; n = XacHasParent(n) ? TREE_CONSTRAINT(n)->tree.super_node : nullptr) {
        TreeNodeRec *r = nodeRecord(n);
        if (r && strcmp(r->name, name) == 0) return 1;
    }
    return 0;
}

// Copies everything below source to below copy, depth first: each subnode is cloned and the clone
// becomes the target for that subnode's own children. A subnode whose name is already on the path
// above is skipped with all that is below it.
void clone_all_subnodes(Widget copy, Widget source) {
    int count = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(source, &count, &subs);
    // A snapshot, since cloning adds nodes to the same tree while the loop runs.
    std::vector<Widget> list(subs, subs + count);
    for (Widget s : list)
        if (!onPath(copy, nodeRecord(s)->name)) clone_all_subnodes(clone_node(copy, s), s);
}

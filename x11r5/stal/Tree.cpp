// Tree.cpp - the Tree constraint widget: resources, the two-pass tidy
// layout (breadth positions bottom up, then depth positions and the moves),
// the connecting lines, and the public node functions with which the tree
// windows hide, show, inspect, delete and move sub-trees.
//
// Every layout value is a 16-bit X protocol quantity: positions are signed,
// sizes and table entries unsigned, and arithmetic on them wraps modulo
// 2^16, so that trees beyond 32767 pixels still get defined (wrapped)
// positions instead of undefined ones.
#include "TreeP.h"

#include <X11/StringDefs.h>

#include <cstdio>
#include <cstdlib>

// Each child's constraint record holds its parent link, its sub-node list and its computed
// position, and the class methods edit those links or start xstreeLayout. That function resets two
// per-level tables, compute_positions fills them from the leaves upward, and set_positions reads
// them to move the children and ask for room. Tables and laid-out extent live in the widget and
// are shared by both passes, so pass 1 must run first. Clearing the window afterwards raises the
// expose event through which Redisplay draws the lines. The hold flag stops only ChangeManaged
// from starting a layout.
static void Initialize(Widget request, Widget created, ArgList args, Cardinal *numArgs);
static void Destroy(Widget w);
static void Redisplay(Widget w, XEvent *event, Region region);
static Boolean SetValues(Widget current, Widget request, Widget updated, ArgList args, Cardinal *numArgs);
static XtGeometryResult GeometryManager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply);
static void ChangeManaged(Widget w);
static void ConstraintInitialize(Widget request, Widget created, ArgList args, Cardinal *numArgs);
static void ConstraintDestroy(Widget w);
static Boolean ConstraintSetValues(Widget current, Widget request, Widget updated, ArgList args, Cardinal *numArgs);

#define OFFSET(field) XtOffsetOf(XstreeRec, tree.field)
// The two spaces keep their screen direction in both layouts. Axes decides which one separates
// siblings: verticalSpace when the tree runs left to right, horizontalSpace when it runs top down.
static XtResource resources[] = {
    {const_cast<char *>(XtNhorizontalSpace), const_cast<char *>(XtCSpace), XtRDimension, sizeof(Dimension),
     OFFSET(h_min_space), XtRString, const_cast<char *>("15")},
    {const_cast<char *>(XtNverticalSpace), const_cast<char *>(XtCSpace), XtRDimension, sizeof(Dimension),
     OFFSET(v_min_space), XtRString, const_cast<char *>("15")},
    {const_cast<char *>(XtNforeground), const_cast<char *>(XtCForeground), XtRPixel, sizeof(Pixel), OFFSET(foreground),
     XtRString, const_cast<char *>("Black")},
    {const_cast<char *>("marginHeight"), const_cast<char *>(XtCMarginHeight), XtRDimension, sizeof(Dimension),
     OFFSET(margin_height), XtRString, const_cast<char *>("2")},
    {const_cast<char *>("marginWidth"), const_cast<char *>(XtCMarginWidth), XtRDimension, sizeof(Dimension),
     OFFSET(margin_width), XtRString, const_cast<char *>("2")},
    {const_cast<char *>(XtNtreeLayout), const_cast<char *>(XtCTreeLayout), XtRInt, sizeof(int), OFFSET(layout),
     XtRString, const_cast<char *>("0")},
};
#undef OFFSET

// A node created without superNode gets null here, and ConstraintInitialize then hangs it under
// the hidden root.
static XtResource treeConstraintResources[] = {
    {const_cast<char *>(XtNsuperNode), const_cast<char *>(XtCSuperNode), XtRPointer, sizeof(Widget),
     XtOffsetOf(XstreeConstraintRec, tree.super_node), XtRPointer, nullptr},
};

// The entries are positional and must keep the order of the Xt class records. visible_interest is
// True so that Xt maintains core.visible, which Redisplay tests. The resize method is null, so a
// new size of the tree widget by itself moves no node.
XstreeClassRec xstreeClassRec = {
    {
        // core
        reinterpret_cast<WidgetClass>(&constraintClassRec),  // superclass
        const_cast<char *>("Tree"),                           // class_name
        sizeof(XstreeRec),                                    // widget_size
        nullptr,                                              // class_initialize
        nullptr,                                              // class_part_initialize
        False,                                                // class_inited
        Initialize,                                           // initialize
        nullptr,                                              // initialize_hook
        XtInheritRealize,                                     // realize
        nullptr,                                              // actions
        0,                                                    // num_actions
        resources,                                            // resources
        XtNumber(resources),                                  // num_resources
        NULLQUARK,                                            // xrm_class
        True,                                                 // compress_motion
        True,                                                 // compress_exposure
        True,                                                 // compress_enterleave
        True,                                                 // visible_interest
        Destroy,                                              // destroy
        nullptr,                                              // resize
        Redisplay,                                            // expose
        SetValues,                                            // set_values
        nullptr,                                              // set_values_hook
        XtInheritSetValuesAlmost,                             // set_values_almost
        nullptr,                                              // get_values_hook
        XtInheritAcceptFocus,                                 // accept_focus
        XtVersion,                                            // version
        nullptr,                                              // callback_private
        XtInheritTranslations,                                // tm_table
        nullptr,                                              // query_geometry
        nullptr,                                              // display_accelerator
        nullptr,                                              // extension
    },
    {
        // composite
        GeometryManager, ChangeManaged, XtInheritInsertChild, XtInheritDeleteChild, nullptr,
    },
    {
        // constraint
        treeConstraintResources, XtNumber(treeConstraintResources), sizeof(XstreeConstraintRec),
        ConstraintInitialize, ConstraintDestroy, ConstraintSetValues, nullptr,
    },
    {0},
};

WidgetClass XstreeWidgetClass = reinterpret_cast<WidgetClass>(&xstreeClassRec);

static XstreeWidget tw(Widget w) { return reinterpret_cast<XstreeWidget>(w); }
// Valid only for children of a Tree widget, because the parent's class determines the layout of a
// constraint record. Never pass the tree widget itself.
static XstreeConstraintPart *tc(Widget w) { return &TREE_CONSTRAINT(w)->tree; }

// ---- offset tables ----

// A new table of 10 zero entries; allocation failure ends the program.
static XstreeOffset *create_offset(int size) {
    auto *t = static_cast<XstreeOffset *>(malloc(sizeof(XstreeOffset)));
    Dimension *a = static_cast<Dimension *>(calloc(size, sizeof(Dimension)));
    if (!t || !a) {
        fputs("system allocation failed!!\n", stderr);
        exit(1);
    }
    t->array = a;
    t->size = size;
    return t;
}

// Frees a table and its array.
static void destroy_offset(XstreeOffset *t) {
    if (!t) return;
    free(t->array);
    free(t);
}

// Writes entry level, growing the array to level + level/2 entries when
// the level lies at or beyond its end; new entries take fill.
static void set_offset(XstreeOffset *t, int level, Dimension value, Dimension fill) {
    if (level >= t->size) {
        // Level 10 in a table of 10 gives 10 + 5 = 15 entries. For levels 0 and 1 the half is
        // zero, so level + 1 is used to make sure the level fits.
        int size = level + level / 2 > level ? level + level / 2 : level + 1;
        auto *a = static_cast<Dimension *>(realloc(t->array, size * sizeof(Dimension)));
        if (!a) {
            fputs("system allocation failed!!\n", stderr);
            exit(1);
        }
        for (int i = t->size; i < size; i++) a[i] = fill;
        t->array = a;
        t->size = size;
    }
    t->array[level] = value;
}

// Entry level, or fill for a level the table does not reach yet.
static Dimension get_offset(const XstreeOffset *t, int level, Dimension fill) {
    return level < t->size ? t->array[level] : fill;
}

// Keeps the size the table has grown to, so repeated layouts of a deep tree need no new
// allocation.
static void reset_offset(XstreeOffset *t, Dimension value) {
    for (int i = 0; i < t->size; i++) t->array[i] = value;
}

// ---- linking ----

// Appends node to parent's sub-nodes and makes parent its superNode.
static void insert_new_node(Widget parent, Widget node) {
    // The node is not taken out of an earlier parent's list, nor is a duplicate noticed. Callers
    // that move a node must run delete_node first.
    XstreeConstraintPart *p = tc(parent);
    tc(node)->super_node = parent;
    if (p->n_sub_nodes == p->max_sub_nodes) {
        // Capacity goes 0, 2, 5, 9 and so on. The reallocation may move the array, so a list
        // obtained earlier from XacGetSubNodes must not be used after an insertion.
        p->max_sub_nodes += p->max_sub_nodes / 2 + 2;
        p->sub_nodes = reinterpret_cast<WidgetList>(
            XtRealloc(reinterpret_cast<char *>(p->sub_nodes), p->max_sub_nodes * sizeof(Widget)));
    }
    p->sub_nodes[p->n_sub_nodes++] = node;
}

// Removes the first entry equal to node from parent's sub-nodes; nothing
// when node is not there.
static void delete_node(Widget parent, Widget node) {
    if (!parent) return;
    XstreeConstraintPart *p = tc(parent);
    int i = 0;
    while (i < p->n_sub_nodes && p->sub_nodes[i] != node) i++;
    if (i == p->n_sub_nodes) return;
    // Closes the gap by shifting rather than swapping in the last entry, because the array order
    // is the order of the siblings on screen. The node's own super_node is left for the caller to
    // change.
    for (; i + 1 < p->n_sub_nodes; i++) p->sub_nodes[i] = p->sub_nodes[i + 1];
    p->n_sub_nodes--;
}

// ---- layout ----

namespace {
// The axis roles of one layout: breadth is y left to right, x top down.
struct Axes {
    XstreeWidget w;
    bool topDown;
    // Holds, for each level, the next free breadth coordinate, where the following node of that
    // level may start.
    XstreeOffset *breadth() const { return topDown ? w->tree.horizontal : w->tree.vertical; }
    // Holds, for each level, the largest node size along the depth axis. Pass 2 adds these up to
    // find where a level starts.
    XstreeOffset *extent() const { return topDown ? w->tree.vertical : w->tree.horizontal; }
    Dimension breadthMargin() const { return topDown ? w->tree.margin_width : w->tree.margin_height; }
    Dimension breadthSpace() const { return topDown ? w->tree.h_min_space : w->tree.v_min_space; }
    Dimension size(Widget n) const { return topDown ? n->core.width : n->core.height; }
    Dimension depthSize(Widget n) const { return topDown ? n->core.height : n->core.width; }
    // Refers to the computed position in the constraint record, not to core.x or core.y, so pass 1
    // can place and shift nodes without touching a window.
    Position &pos(Widget n) const { return topDown ? tc(n)->x : tc(n)->y; }
};
}  // namespace

// The hidden root is created but not managed, so it needs its own case; without it both passes
// would stop at level 0.
static bool shownNode(XstreeWidget w, Widget n) { return n == w->tree.tree_root || XtIsManaged(n); }

// Moves the shown subtree of node by shift along the breadth axis.
static void shift_subtree(const Axes &a, Widget node, Dimension shift) {
    // Pass 1 does not descend below an unmanaged node, so there are no fresh positions under it to
    // shift.
    if (!XtIsManaged(node)) return;
    // The sum is cut to 16 bits and then read as signed: 32760 + 10 becomes -32766.
    a.pos(node) = static_cast<Position>(static_cast<Dimension>(a.pos(node) + shift));
    XstreeConstraintPart *c = tc(node);
    for (int i = 0; i < c->n_sub_nodes; i++) shift_subtree(a, c->sub_nodes[i], shift);
}

// Pass 1: the breadth positions, bottom up; returns the deepest level seen.
static int compute_positions(const Axes &a, Widget node, int level, int deepest) {
    XstreeWidget w = a.w;
    if (!shownNode(w, node)) return deepest > level ? deepest : level;
    Dimension margin = a.breadthMargin();
    // A level that has had no node yet starts at the margin.
    Dimension freeAt = get_offset(a.breadth(), level, margin);
    Dimension ext = get_offset(a.extent(), level, 0);
    Dimension depth = a.depthSize(node);
    set_offset(a.extent(), level, ext > depth ? ext : depth, 0);
    XstreeConstraintPart *c = tc(node);
    Dimension size = a.size(node);
    Position place;
    // The first sub-node decides for all of them. When it is unmanaged the node counts as
    // collapsed and is placed like a leaf.
    if (c->n_sub_nodes > 0 && XtIsManaged(c->sub_nodes[0])) {
        // The sub-nodes come first because the node is centred over them. The running deepest
        // level is passed along, so it covers the whole tree walked so far and not just this
        // subtree.
        for (int i = 0; i < c->n_sub_nodes; i++) deepest = compute_positions(a, c->sub_nodes[i], level + 1, deepest);
        Widget first = c->sub_nodes[0], last = c->sub_nodes[c->n_sub_nodes - 1];
        Dimension c1 = static_cast<Dimension>(a.pos(first) + a.size(first) / 2);
        Dimension c2 = static_cast<Dimension>(a.pos(last) + a.size(last) / 2);
        // Centres the node on the midpoint between the centres of its first and last sub-node.
        // With margin 2, space 15 and heights of 20, two leaves lie at 2 and 37, their centres at
        // 12 and 47; 59 / 2 = 29, less 10, puts the parent at 19.
        place = static_cast<Position>(static_cast<Dimension>(static_cast<Dimension>(c1 + c2) / 2 - size / 2));
        // The node would overlap its left or upper neighbour on this level, or the margin. Moving
        // the subtree instead of only the node keeps it centred. If the parent above were 60 high,
        // its place would be 29 - 30 = -1; with 2 free, the sub-nodes shift by 3 to 5 and 40, and
        // the parent lands on 2.
        if (place < static_cast<int>(freeAt)) {
            Dimension shift = static_cast<Dimension>(freeAt - place);
            for (int i = 0; i < c->n_sub_nodes; i++) shift_subtree(a, c->sub_nodes[i], shift);
            // The free positions of the deeper levels must move with the subtree, otherwise the
            // next subtree would be laid over the shifted nodes.
            for (int l = level + 1; l <= deepest; l++)
                set_offset(a.breadth(), l, static_cast<Dimension>(get_offset(a.breadth(), l, margin) + shift), margin);
            place = static_cast<Position>(freeAt);
        }
    } else {
        place = static_cast<Position>(freeAt);
    }
    a.pos(node) = place;
    // Reserves the node's size plus the sibling space. The 20 high node placed at 19 makes 54 the
    // next free position.
    set_offset(a.breadth(), level, static_cast<Dimension>(place + size + a.breadthSpace()), margin);
    return deepest > level ? deepest : level;
}

// Pass 2: the depth positions; moves every shown node (when move is set)
// and grows the laid-out extent.
static void set_positions(const Axes &a, Widget node, int level, bool move) {
    XstreeWidget w = a.w;
    if (!shownNode(w, node)) return;
    // No space is added between the hidden root and the top-level nodes, so level 1 counts zero
    // gaps, level 2 one, and so on.
    int d = level > 0 ? level - 1 : 0;
    Dimension space = a.topDown ? w->tree.v_min_space : w->tree.h_min_space;
    Dimension margin = a.topDown ? w->tree.margin_height : w->tree.margin_width;
    Dimension depth = static_cast<Dimension>(d * space + margin);
    // All nodes of a level start at the same depth, behind the largest nodes of the levels before
    // it. With margin 2, space 15 and extents 1 and 80, level 1 starts at 2 + 1 = 3 and level 2 at
    // 15 + 2 + 1 + 80 = 98.
    for (int l = 0; l < level; l++) depth = static_cast<Dimension>(depth + get_offset(a.extent(), l, 0));
    XstreeConstraintPart *c = tc(node);
    if (a.topDown)
        c->y = static_cast<Position>(depth);
    else
        c->x = static_cast<Position>(depth);
    if (move) XtMoveWidget(node, c->x, c->y);
    Dimension needW = static_cast<Dimension>(c->x + node->core.width + w->tree.margin_width);
    Dimension needH = static_cast<Dimension>(c->y + node->core.height + w->tree.margin_height);
    if (needW > w->tree.laid_width) w->tree.laid_width = needW;
    if (needH > w->tree.laid_height) w->tree.laid_height = needH;
    // Asks for room as soon as a node sticks out. Neither side is asked to go below its present
    // size, so this step only grows the widget; the final request in xstreeLayout may shrink it.
    if (move && (w->core.width < needW || w->core.height < needH)) {
        Dimension rw = 0, rh = 0;
        Dimension askW = w->core.width > needW ? w->core.width : needW;
        Dimension askH = w->core.height > needH ? w->core.height : needH;
        // Almost means the parent offers a compromise in rw and rh, which takes effect only when
        // it is requested again. The extent is raised to that size so that the final request does
        // not ask for less.
        if (XtMakeResizeRequest(reinterpret_cast<Widget>(w), askW, askH, &rw, &rh) == XtGeometryAlmost) {
            XtMakeResizeRequest(reinterpret_cast<Widget>(w), rw, rh, nullptr, nullptr);
            if (rw > w->tree.laid_width) w->tree.laid_width = rw;
            if (rh > w->tree.laid_height) w->tree.laid_height = rh;
        }
    }
    for (int i = 0; i < c->n_sub_nodes; i++) set_positions(a, c->sub_nodes[i], level + 1, move);
}

// Resets the tables and the extent and runs pass 1.
static Axes first_pass(Widget tree) {
    XstreeWidget w = tw(tree);
    Axes a{w, w->tree.layout != 0};
    // Must match the fill value compute_positions passes for levels beyond the table, so that old
    // and new entries start alike.
    reset_offset(a.breadth(), a.breadthMargin());
    reset_offset(a.extent(), 0);
    // The extent only grows during pass 2, so 10 by 10 is the smallest size a layout asks for.
    w->tree.laid_width = w->tree.laid_height = 10;
    compute_positions(a, w->tree.tree_root, 0, 0);
    return a;
}

// Pass 2 runs as well, with moving switched off: depth positions and the laid-out extent are
// filled in, but no widget is moved and no resize is requested.
void xstreeComputeOnly(Widget tree) {
    Axes a = first_pass(tree);
    set_positions(a, a.w->tree.tree_root, 0, false);
}

void xstreePasses(Widget tree) {
    Axes a = first_pass(tree);
    set_positions(a, a.w->tree.tree_root, 0, true);
}

void xstreeLayout(Widget tree) {
    XstreeWidget w = tw(tree);
    xstreePasses(tree);
    // Shrinks the widget too, for example after a subtree was hidden. The answer is not examined,
    // so the parent may leave the size as it was.
    XtMakeResizeRequest(tree, w->tree.laid_width, w->tree.laid_height, nullptr, nullptr);
    // Zero width and height mean the whole window, and True asks for expose events, which erase
    // the old lines and lead to Redisplay. An unrealized widget has no window to clear.
    if (XtIsRealized(tree)) XClearArea(XtDisplay(tree), XtWindow(tree), 0, 0, 0, 0, True);
}

// ---- class methods ----

// Obtains the shared line GC from the foreground and the background.
static void get_line_gc(XstreeWidget w) {
    XGCValues values;
    values.foreground = w->tree.foreground;
    values.background = w->core.background_pixel;
    w->tree.gc = XtGetGC(reinterpret_cast<Widget>(w), GCForeground | GCBackground, &values);
}

static void Initialize(Widget, Widget created, ArgList, Cardinal *) {
    XstreeWidget w = tw(created);
    // X does not allow a window of zero width or height.
    if (w->core.width == 0) w->core.width = 5;
    if (w->core.height == 0) w->core.height = 5;
    get_line_gc(w);
    // ConstraintInitialize runs for the root while it is being created and reads this field. Null
    // makes it leave the root without a parent instead of linking it to an undefined widget.
    w->tree.tree_root = nullptr;
    w->tree.tree_root = XtVaCreateWidget("root", widgetClass, created, XtNwidth, 1, XtNheight, 1, nullptr);
    w->tree.horizontal = create_offset(10);
    w->tree.vertical = create_offset(10);
    w->tree.hold = 0;
    if (w->tree.layout != 0 && w->tree.layout != 1) w->tree.layout = 0;
}

static void Destroy(Widget widget) {
    XstreeWidget w = tw(widget);
    destroy_offset(w->tree.horizontal);
    destroy_offset(w->tree.vertical);
    w->tree.horizontal = w->tree.vertical = nullptr;
    // The GC comes from Xt's shared cache, so it is released and not freed. The hidden root needs
    // no handling here because Xt destroys it as a child.
    XtReleaseGC(widget, w->tree.gc);
}

static void Redisplay(Widget widget, XEvent *, Region) {
    XstreeWidget w = tw(widget);
    if (!w->core.visible || !XtIsRealized(widget)) return;
    bool topDown = w->tree.layout != 0;
    for (Cardinal i = 0; i < w->composite.num_children; i++) {
        Widget p = w->composite.children[i];
        // Skipping the hidden root leaves the top-level nodes without incoming lines.
        if (p == w->tree.tree_root || !XtIsManaged(p)) continue;
        XstreeConstraintPart *c = tc(p);
        for (int j = 0; j < c->n_sub_nodes; j++) {
            Widget s = c->sub_nodes[j];
            if (!XtIsManaged(s)) continue;
            // Lines run from the middle of the parent's far edge to the middle of the sub-node's
            // near edge. They use the actual widget geometry, not the computed positions in the
            // constraint records.
            if (topDown)
                XDrawLine(XtDisplay(widget), XtWindow(widget), w->tree.gc, p->core.x + p->core.width / 2,
                          p->core.y + p->core.height, s->core.x + s->core.width / 2, s->core.y);
            else
                XDrawLine(XtDisplay(widget), XtWindow(widget), w->tree.gc, p->core.x + p->core.width,
                          p->core.y + p->core.height / 2, s->core.x, s->core.y + s->core.height / 2);
        }
    }
}

static Boolean SetValues(Widget current, Widget, Widget updated, ArgList, Cardinal *) {
    XstreeWidget cur = tw(current), w = tw(updated);
    Boolean redraw = False;
    if (cur->tree.foreground != w->tree.foreground || cur->core.background_pixel != w->core.background_pixel) {
        // Both records hold the same GC at this point, so the old reference is released once and
        // the new one is stored in the updated widget.
        XtReleaseGC(current, cur->tree.gc);
        get_line_gc(w);
        redraw = True;
    }
    // These values change positions, so a layout is needed. It clears the window itself, which is
    // why redraw stays unset here.
    if (cur->tree.h_min_space != w->tree.h_min_space || cur->tree.v_min_space != w->tree.v_min_space ||
        cur->tree.margin_width != w->tree.margin_width || cur->tree.margin_height != w->tree.margin_height ||
        cur->tree.layout != w->tree.layout)
        xstreeLayout(updated);
    return redraw;
}

static XtGeometryResult GeometryManager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *) {
    // Positions belong to the layout, so a child cannot move itself. A request that merely repeats
    // the current position passes.
    if (((request->request_mode & CWX) && request->x != child->core.x) ||
        ((request->request_mode & CWY) && request->y != child->core.y))
        return XtGeometryNo;
    // The new size has to be in the child's core record before the layout, because both passes
    // read it from there.
    if (request->request_mode & CWWidth) child->core.width = request->width;
    if (request->request_mode & CWHeight) child->core.height = request->height;
    if (request->request_mode & CWBorderWidth) child->core.border_width = request->border_width;
    // Runs even while the layout is held.
    xstreeLayout(XtParent(child));
    return XtGeometryYes;
}

static void ChangeManaged(Widget w) {
    if (!tw(w)->tree.hold) xstreeLayout(w);
}

static void ConstraintInitialize(Widget, Widget created, ArgList, Cardinal *) {
    XstreeConstraintPart *c = tc(created);
    XstreeWidget w = tw(XtParent(created));
    c->sub_nodes = nullptr;
    c->n_sub_nodes = c->max_sub_nodes = 0;
    c->x = c->y = 0;
    // Either branch ends in insert_new_node, so a top-level node gets the hidden root as its
    // super_node. Neither applies to the root itself.
    if (c->super_node)
        insert_new_node(c->super_node, created);
    else if (w->tree.tree_root)
        insert_new_node(w->tree.tree_root, created);
}

static void ConstraintDestroy(Widget w) {
    XstreeConstraintPart *c = tc(w);
    // Frees the array only; the sub-nodes are widgets of the tree and live on. The node also stays
    // in its parent's list, so it must be unlinked before it is destroyed, as XacDeleteNode does.
    XtFree(reinterpret_cast<char *>(c->sub_nodes));
    c->sub_nodes = nullptr;
    c->n_sub_nodes = c->max_sub_nodes = 0;
}

static Boolean ConstraintSetValues(Widget current, Widget, Widget updated, ArgList, Cardinal *) {
    Widget before = tc(current)->super_node, after = tc(updated)->super_node;
    // The resource value has already been changed in updated, so the old parent can be found only
    // through current. Only the links change here; nodes move at the next layout.
    if (before != after) {
        if (before) delete_node(before, updated);
        if (after)
            insert_new_node(after, updated);
        else
            tc(updated)->super_node = nullptr;
    }
    return False;
}

// ---- public node functions ----

// Manages or unmanages every descendant of node, level by level.
static void change_state(Widget node, bool manage) {
    XstreeConstraintPart *c = tc(node);
    if (c->n_sub_nodes == 0) return;
    if (manage)
        XtManageChildren(c->sub_nodes, c->n_sub_nodes);
    else
        XtUnmanageChildren(c->sub_nodes, c->n_sub_nodes);
    for (int i = 0; i < c->n_sub_nodes; i++) change_state(c->sub_nodes[i], manage);
}

// Holds the layout while the descendants change, then lays out once.
static void change_held(Widget node, bool manage) {
    XstreeWidget w = tw(XtParent(node));
    // A flag and not a counter: it is cleared below whatever it was before, so an outer hold ends
    // with this call.
    w->tree.hold = 1;
    change_state(node, manage);
    w->tree.hold = 0;
    xstreeLayout(reinterpret_cast<Widget>(w));
}

void XacHideSubNodes(Widget node) { change_held(node, false); }

void XacShowSubNodes(Widget node) { change_held(node, true); }

// The array belongs to the node. Deleting or moving a sub-node shifts its entries, so copy the
// list before changing the tree in a loop over it.
void XacGetSubNodes(Widget node, int *count, WidgetList *subNodes) {
    XstreeConstraintPart *c = tc(node);
    *count = c->n_sub_nodes;
    *subNodes = c->n_sub_nodes ? c->sub_nodes : nullptr;
}

int XacHasSubNodes(Widget node) { return tc(node)->n_sub_nodes > 0; }

// Uses the same first sub-node test as compute_positions, so the answer agrees with whether the
// layout treats the node as open.
int XacSubNodesManaged(Widget node) {
    XstreeConstraintPart *c = tc(node);
    return c->n_sub_nodes > 0 && XtIsManaged(c->sub_nodes[0]);
}

// Destroys node's descendants before node itself.
static void delete_subnodes(Widget node) {
    XstreeConstraintPart *c = tc(node);
    // The node must outlive this loop, because its destruction frees the array being walked.
    for (int i = 0; i < c->n_sub_nodes; i++) delete_subnodes(c->sub_nodes[i]);
    XtDestroyWidget(node);
}

void XacDeleteSubNodes(Widget node) {
    XstreeConstraintPart *c = tc(node);
    int n = c->n_sub_nodes;
    // Emptied before anything is destroyed, so that a layout started by the destruction cannot
    // reach a dying sub-node. The array itself stays allocated for later insertions.
    c->n_sub_nodes = 0;
    for (int i = 0; i < n; i++) delete_subnodes(c->sub_nodes[i]);
    Widget tree = XtParent(node);
    if (XtIsRealized(tree)) xstreeLayout(tree);
}

void XacDeleteNode(Widget node) {
    Widget tree = XtParent(node);
    // Unlinking first keeps layouts started during the destruction away from the subtree.
    delete_node(tc(node)->super_node, node);
    tc(node)->super_node = nullptr;
    delete_subnodes(node);
    if (XtIsRealized(tree)) xstreeLayout(tree);
}

void XacReparentNode(Widget node, Widget newParent) {
    // Must precede the insertion, which overwrites super_node. With the same parent the node just
    // moves to the end. newParent must not be null or lie inside node's own subtree, since a ring
    // of links would be cut off from the root.
    delete_node(tc(node)->super_node, node);
    insert_new_node(newParent, node);
    Widget tree = XtParent(node);
    if (XtIsRealized(tree)) xstreeLayout(tree);
}

// Top-level nodes carry the hidden root as super_node, so a comparison with null would not tell
// them apart.
int XacHasParent(Widget node) { return tc(node)->super_node != tw(XtParent(node))->tree.tree_root; }

void XacHoldLayout(Widget tree, int hold) {
    XstreeWidget w = tw(tree);
    w->tree.hold = hold ? 1 : 0;
    // Lays out on every release, even when no hold was set or nothing changed meanwhile.
    if (!hold) xstreeLayout(tree);
}

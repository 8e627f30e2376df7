// TreeP.h - the private part of the Tree widget: class and instance
// records, the constraint record of every node, and the two-pass layout
// that the tests and the figures call directly.
#pragma once

#include <X11/IntrinsicP.h>
#include <X11/ConstrainP.h>
#include <X11/CoreP.h>
#include <X11/CompositeP.h>

#include "Tree.h"

struct XstreeClassPart {
    int ignore;
};

struct XstreeClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ConstraintClassPart constraint_class;
    XstreeClassPart tree_class;
};

extern XstreeClassRec xstreeClassRec;

// One offset per depth level (level 0 is the hidden root).
struct XstreeOffset {
    Dimension *array;
    int size;
};

struct XstreePart {
    Dimension h_min_space;
    Dimension v_min_space;
    Dimension laid_width;
    Dimension laid_height;
    Dimension margin_width;
    Dimension margin_height;
    Pixel foreground;
    GC gc;
    XstreeOffset *horizontal;
    XstreeOffset *vertical;
    Widget tree_root;
    int hold;
    int layout;
};

struct XstreeRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XstreePart tree;
};
typedef XstreeRec *XstreeWidget;

struct XstreeConstraintPart {
    Widget super_node;
    WidgetList sub_nodes;
    int n_sub_nodes;
    int max_sub_nodes;
    Position x, y;
};

struct XstreeConstraintRec {
    XstreeConstraintPart tree;
};
typedef XstreeConstraintRec *XstreeConstraints;

#define TREE_CONSTRAINT(w) (reinterpret_cast<XstreeConstraints>((w)->core.constraints))

// Lays the tree out: both passes, then asks for the laid-out size.
void xstreeLayout(Widget tree);
// Only the two passes (positions computed and the nodes moved).
void xstreePasses(Widget tree);
// Only the first pass: the computed positions, no node is moved.
void xstreeComputeOnly(Widget tree);

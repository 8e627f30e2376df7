// Tree.h - the client's Tree constraint widget: its managed children (the
// nodes) are laid out as a tidy tree, left to right or top down, with a
// line from every shown node to each of its shown sub-nodes.  The tree
// relation is the constraint resource superNode; a hidden child "root" is
// the parent of every top-level node.
#pragma once

#include <X11/Intrinsic.h>

#define XtNhorizontalSpace "horizontalSpace"
#define XtNverticalSpace "verticalSpace"
#define XtNsuperNode "superNode"
#define XtNtreeLayout "treeLayout"
#ifndef XtCSpace
#define XtCSpace "Space"
#endif
#define XtCSuperNode "SuperNode"
#define XtCTreeLayout "TreeLayout"
#define XtCMarginHeight "MarginHeight"
#define XtCMarginWidth "MarginWidth"

extern WidgetClass XstreeWidgetClass;

// Hides (unmanages) every descendant of node, then lays the tree out once.
void XacHideSubNodes(Widget node);
// Shows (manages) every descendant of node, then lays the tree out once.
void XacShowSubNodes(Widget node);
// The node's own sub-node array (not a copy) and its length; 0 and none for a leaf.
void XacGetSubNodes(Widget node, int *count, WidgetList *subNodes);
// 1 when the node has a sub-node.
int XacHasSubNodes(Widget node);
// 1 when the node has a sub-node and its first sub-node is managed.
int XacSubNodesManaged(Widget node);
// Destroys every sub-node of node with its descendants.
void XacDeleteSubNodes(Widget node);
// Removes node from its parent and destroys it with its descendants.
void XacDeleteNode(Widget node);
// Moves node (with its subtree) to the end of newParent's sub-nodes.
void XacReparentNode(Widget node, Widget newParent);
// 1 when the node's parent is a node (0 for a top-level node).
int XacHasParent(Widget node);
// Holds (hold non-zero) or releases the layout of a Tree widget: while it
// is held, changes of the managed set lay nothing out; the release lays the
// tree out once.  Loaders that make thousands of nodes hold it around the
// whole load.
void XacHoldLayout(Widget tree, int hold);

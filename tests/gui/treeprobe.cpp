// treeprobe.cpp - a client process for the tests against a running tavod:
// starts the client, opens the Component Tree on the initial component of
// the user's preferences, expands it fully with the real Report program,
// prints every node as "node <depth> <name>" in tree order, and writes the
// window as the PNG argv[1].
#include <X11/Intrinsic.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TreeP.h"
#include "builders.h"
#include "probekit.h"
#include "stal.h"
#include "treeview.h"

// Prints node and its sub-nodes, depth first.
static void printNode(Widget node, int depth) {
    TreeNodeRec *r = nullptr;
    XtVaGetValues(node, XmNuserData, &r, nullptr);
    printf("node %d %s\n", depth, r ? r->name : "?");
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(node, &n, &subs);
    for (int i = 0; i < n; i++) printNode(subs[i], depth + 1);
}

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    if (startProbeClient() != 0) return 3;
    comp_TreeView(nullptr, nullptr, nullptr);
    pumpEvents();
    TreeViewRec *v = compTreeView;
    if (!v || !v->currentNode) return 5;
    extend_fully(nullptr, v, nullptr);
    pumpEvents();
    Widget root = reinterpret_cast<XstreeWidget>(v->tree)->tree.tree_root;
    int n = 0;
    WidgetList tops = nullptr;
    XacGetSubNodes(root, &n, &tops);
    for (int i = 0; i < n; i++) printNode(tops[i], 0);
    printf("count %d\n", v->nodeCount);
    return writeShot(v->shell, argv[1], true);
}

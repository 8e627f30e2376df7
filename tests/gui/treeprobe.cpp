// treeprobe.cpp - a client process for the tests against a running tavod:
// starts the client, opens the Component Tree on the initial component of
// the user's preferences, expands it fully with the real Report program,
// prints every node as "node <depth> <name>" in tree order, and writes the
// window as the PNG argv[1].  With a component name as argv[2] (or several
// separated by commas, selected in that order), it then selects the first
// node of that name alone (every node of that name with
// "every" as argv[3]), deletes the selection through Delete and the Yes of
// its question, prints "deleted" and the tree again, and every message box
// the delete left.
#include <X11/IntrinsicP.h>
#include <X11/CompositeP.h>
#include <X11/CoreP.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TreeP.h"
#include "builders.h"
#include "probekit.h"
#include "stal.h"
#include "treeview.h"

// The record of a node.
static TreeNodeRec *nodeRecord(Widget node) {
    TreeNodeRec *r = nullptr;
    XtVaGetValues(node, XmNuserData, &r, nullptr);
    return r;
}

// Prints node and its sub-nodes, depth first.
static void printNode(Widget node, int depth) {
    TreeNodeRec *r = nodeRecord(node);
    printf("node %d %s\n", depth, r ? r->name : "?");
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(node, &n, &subs);
    for (int i = 0; i < n; i++) printNode(subs[i], depth + 1);
}

// Prints the whole tree of v and its node count.
static void printTree(TreeViewRec *v) {
    Widget root = reinterpret_cast<XstreeWidget>(v->tree)->tree.tree_root;
    int n = 0;
    WidgetList tops = nullptr;
    XacGetSubNodes(root, &n, &tops);
    for (int i = 0; i < n; i++) printNode(tops[i], 0);
    printf("count %d\n", v->nodeCount);
}

// Adds the nodes below node named name to found, depth first.
static void nodesNamed(Widget node, const char *name, std::vector<Widget> &found) {
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(node, &n, &subs);
    for (int i = 0; i < n; i++) {
        TreeNodeRec *r = nodeRecord(subs[i]);
        if (r && strcmp(r->name, name) == 0) found.push_back(subs[i]);
        nodesNamed(subs[i], name, found);
    }
}

// The managed question box "prompt" popped up from shell; none when no
// question is open.
static Widget openQuestion(Widget shell) {
    for (Cardinal i = 0; i < shell->core.num_popups; i++) {
        Widget popup = shell->core.popup_list[i];
        if (popup->core.being_destroyed || !XtIsComposite(popup)) continue;
        CompositeWidget c = reinterpret_cast<CompositeWidget>(popup);
        for (Cardinal k = 0; k < c->composite.num_children; k++) {
            Widget w = c->composite.children[k];
            if (!w->core.being_destroyed && XtIsManaged(w) && strcmp(XtName(w), "prompt") == 0) return w;
        }
    }
    return nullptr;
}

// Selects the first node named name alone, or every one with every, and
// deletes the selection as the Delete item and the Yes of its question do;
// names may hold several names separated by commas, selected in that
// order.  0, or 6 when there is no such node or no question.
static int deleteNodes(TreeViewRec *v, const char *names, bool every) {
    std::vector<Widget> nodes;
    std::string list = names;
    for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::vector<Widget> named;
        nodesNamed(reinterpret_cast<XstreeWidget>(v->tree)->tree.tree_root, list.substr(at, comma - at).c_str(),
                   named);
        if (named.empty()) return 6;
        if (!every) named.resize(1);
        nodes.insert(nodes.end(), named.begin(), named.end());
        at = comma + 1;
    }
    while (v->selectedCount > 0) remove_from_selected(v->selected[0], v);
    for (Widget node : nodes) add_selected(node, v, nodeRecord(node));
    delete_nodes(nullptr, v, nullptr);
    pumpEvents();
    Widget question = openQuestion(v->shell);
    if (!question) return 6;
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(question, XmNokCallback, &cb);
    pumpEvents();
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4 || (argc == 4 && strcmp(argv[3], "every") != 0)) return 2;
    if (startProbeClient() != 0) return 3;
    comp_TreeView(nullptr, nullptr, nullptr);
    pumpEvents();
    TreeViewRec *v = compTreeView;
    if (!v || !v->currentNode) return 5;
    extend_fully(nullptr, v, nullptr);
    pumpEvents();
    printTree(v);
    if (argc >= 3) {
        if (int rc = deleteNodes(v, argv[2], argc == 4)) return rc;
        printf("deleted\n");
        printTree(v);
        printBoxes(v->shell);
    }
    return writeShot(v->shell, argv[1], true);
}

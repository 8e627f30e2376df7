// test_treewin.cpp - the tree windows under Xvfb with the recording
// programs: the Component Tree loaded, expanded and edited with the
// pointer (link and reparent by drawing a line, unlink, delete), an
// unknown initial component, a depth that is not decimal, a window closed
// while a click is pending, the two change history trees built from raw
// report lines with their popups, printing with a title passed literally,
// the multibyte helpers, the component and open dialogs, the help of the
// menu-bar cascades, and a screenshot of each window.
#include "guikit.h"  // gtest before the X headers

#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <fstream>

#include "TreeP.h"
#include "builders.h"
#include "namelimits.h"
#include "stal.h"
#include "treeview.h"

// The level tree's File > Open... (treefileCB.cpp).
void level_open_dialog(Widget item, XtPointer view, XtPointer callData);

namespace {

// A component record of 13 raw fields.
std::string comp(const std::string &name) { return name + "|o|Owner|area|proc|c|d|u|desc|a|b|c|d\n"; }

TreeNodeRec *rec(Widget node) {
    XtPointer ud = nullptr;
    XtVaGetValues(node, XmNuserData, &ud, nullptr);
    return static_cast<TreeNodeRec *>(ud);
}

std::string labelText(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return compoundText(s);
}

// The tree below node as "name(child child(...))" by record name.
std::string shape(Widget node) {
    std::string s = rec(node)->name;
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(node, &n, &subs);
    if (n) {
        s += "(";
        for (int i = 0; i < n; i++) s += (i ? " " : "") + shape(subs[i]);
        s += ")";
    }
    return s;
}

// The top nodes of a view's tree.
std::vector<Widget> tops(TreeViewRec *v) {
    Widget root = reinterpret_cast<XstreeWidget>(v->tree)->tree.tree_root;
    int n = 0;
    WidgetList subs = nullptr;
    XacGetSubNodes(root, &n, &subs);
    return std::vector<Widget>(subs, subs + n);
}

// The node of the view whose record has this name (the first one).
Widget nodeNamed(TreeViewRec *v, const std::string &name) {
    CompositeWidget t = reinterpret_cast<CompositeWidget>(v->tree);
    for (Cardinal i = 0; i < t->composite.num_children; i++) {
        Widget c = t->composite.children[i];
        if (c != reinterpret_cast<XstreeWidget>(v->tree)->tree.tree_root && !c->core.being_destroyed &&
            rec(c)->name == name)
            return c;
    }
    return nullptr;
}

// A press of button on a node, through the frame's click timing.
void click(Widget node, TreeViewRec *v, unsigned button, unsigned state = 0) {
    XButtonEvent e = {};
    e.type = ButtonPress;
    e.button = button;
    e.state = state;
    e.display = XtDisplay(node);
    e.window = XtWindow(node);
    handle_button_event(node, v, reinterpret_cast<XEvent *>(&e), nullptr);
}

// Lets the toolkit run until no click is pending (the double-click
// interval has passed in real time), at most five seconds.
void waitClick() {
    auto start = std::chrono::steady_clock::now();
    while (pendingClickCount() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) pump(20);
    pump(50);
}

// A single click: the press, then the double-click interval passes.
void singleClick(Widget node, TreeViewRec *v, unsigned state = 0) {
    click(node, v, Button1, state);
    waitClick();
}

std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (Widget b : messageBoxes(xlumen.appShell)) out.push_back(boxText(b));
    return out;
}

void closeBoxes() {
    for (Widget b : messageBoxes(xlumen.appShell)) XtUnmanageChild(b);
}

std::vector<std::vector<std::string>> argvsOf(const std::vector<RecordedCall> &calls, size_t from) {
    std::vector<std::vector<std::string>> out;
    for (size_t i = from; i < calls.size(); i++) out.push_back(calls[i].argv);
    return out;
}

// A menu item stand-in with userData.
Widget item(long data) {
    return XtVaCreateWidget("button", xmLabelWidgetClass, xlumen.appShell, XmNuserData, (XtPointer)data, nullptr);
}

using Argv = std::vector<std::string>;

TEST(GuiCompTree, LoadsExpandsAndIsEditedWithThePointer) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        auto calls = box.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().argv, (Argv{"Report", "-raw", "-view", "CompView", "-where", "name='root'"}));
        ASSERT_EQ(tops(v).size(), 1u);
        Widget root = tops(v)[0];
        EXPECT_EQ(std::string(XtName(root)), "root");
        EXPECT_EQ(v->currentNode, root);
        EXPECT_EQ(v->selectedCount, 1);
        EXPECT_TRUE(XtIsSensitive(v->printItem));
        // Expand Downward Fully: depth-first lines with decimal depths.
        box.can("Report.view", "0 a\n1 s\n2 s1\n0 t\n");
        extend_fully(nullptr, v, nullptr);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"Report", "-view", "bCompView", "-raw", "-where", "name='root'"}));
        EXPECT_EQ(shape(root), "root(a(s(s1)) t)");
        EXPECT_EQ(v->nodeCount, 5);
        // Select s by a click; a Control click adds t; another removes it.
        Widget s = nodeNamed(v, "s"), t = nodeNamed(v, "t"), a = nodeNamed(v, "a");
        singleClick(s, v);
        ASSERT_EQ(v->selectedCount, 1);
        EXPECT_EQ(v->selected[0], s);
        singleClick(t, v, ControlMask);
        EXPECT_EQ(v->selectedCount, 2);
        singleClick(t, v, ControlMask);
        EXPECT_EQ(v->selectedCount, 1);
        singleClick(s, v, ControlMask);
        EXPECT_EQ(v->selectedCount, 1) << "a Control click never empties the selection";
        // Link: draw the line from s and click t.
        size_t before = box.calls().size();
        start_drawing_mode(item(0), v, nullptr);
        EXPECT_EQ(v->drawingMode, 0);
        ASSERT_EQ(v->anchorCount, 1);
        EXPECT_EQ(v->anchors[0].x, s->core.x + s->core.width / 2);
        singleClick(t, v);
        EXPECT_EQ(v->drawingMode, -1);
        EXPECT_EQ(argvsOf(box.calls(), before), (std::vector<Argv>{{"Component", "-link", "s", "-parent", "t"}}));
        EXPECT_EQ(shape(root), "root(a(s(s1)) t(s(s1)))") << "the subtree is copied under t";
        EXPECT_EQ(v->selectedCount, 1) << "the copies are not selected";
        // Reparent s (the first one, under a) to t: link, then unlink from a.
        before = box.calls().size();
        start_drawing_mode(item(1), v, nullptr);
        singleClick(t, v);
        EXPECT_EQ(argvsOf(box.calls(), before), (std::vector<Argv>{{"Component", "-link", "s", "-parent", "t"},
                                                                  {"Component", "-unlink", "s", "-parent", "a"}}));
        EXPECT_EQ(shape(root), "root(a t(s(s1) s(s1)))");
        // A double click in the drawing mode ends it without a change.
        start_drawing_mode(item(0), v, nullptr);
        before = box.calls().size();
        click(a, v, Button1);
        click(a, v, Button1);
        EXPECT_EQ(pendingClickCount(), 0) << "the second press is the double click";
        waitClick();
        EXPECT_EQ(v->drawingMode, -1);
        EXPECT_EQ(box.calls().size(), before);
        // Unlink the selected s: the node goes with its subtree, and so
        // does the other s that the tree shows below t, since the link of
        // s to t is gone.
        singleClick(s, v);
        before = box.calls().size();
        unlink_nodes(nullptr, v, nullptr);
        pump();
        EXPECT_EQ(argvsOf(box.calls(), before), (std::vector<Argv>{{"Component", "-unlink", "s", "-parent", "t"}}));
        EXPECT_EQ(shape(root), "root(a t)");
        EXPECT_EQ(v->selectedCount, 0) << "the destroyed node left the selection";
        EXPECT_EQ(v->nodeCount, 3);
        // Delete a component that the program refuses: the box stays open.
        singleClick(a, v);
        box.can("Component", "", "0010-100 The component a has children.\n", 1);
        delete_nodes(nullptr, v, nullptr);
        std::vector<Widget> prompts = findWidgets(v->shell, "prompt");
        Widget question = nullptr;
        for (Widget p : prompts)
            if (XtIsManaged(p) && dialogRecord(p) && dialogRecord(p)->treeView == v) question = p;
        ASSERT_NE(question, nullptr);
        pressDialog(question, XmNokCallback);
        pump();
        EXPECT_EQ(box.calls().back().argv, (Argv{"Component", "-delete", "a"}));
        EXPECT_NE(nodeNamed(v, "a"), nullptr);
        EXPECT_TRUE(XtIsManaged(question));
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"0010-100 The component a has children.\n"}));
        closeBoxes();
        box.can("Component", "");
        pressDialog(question, XmNokCallback);
        pump();
        EXPECT_EQ(nodeNamed(v, "a"), nullptr);
        EXPECT_EQ(shape(root), "root(t)");
        screenshot(v->shell, "tree-component");
    });
}

TEST(GuiCompTree, ALinkOrAReparentOnATreeShownOutOfDateLoadsTheTreeAgain) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        // A copy that never ends would spin until killed: stop it here.
        alarm(60);
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        XtVaSetValues(v->shell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        pump();
        box.can("Report.view", "0 a\n1 s\n2 t\n");
        extend_fully(nullptr, v, nullptr);
        pump();
        ASSERT_EQ(shape(tops(v)[0]), "root(a(s(t)))");
        // Meanwhile another user unlinked t from s, so the server takes a
        // below t; the window still shows t under a.
        Widget a = nodeNamed(v, "a"), t = nodeNamed(v, "t");
        userClick(a);
        waitClick();
        ASSERT_EQ(v->selectedCount, 1);
        ASSERT_EQ(v->selected[0], a);
        size_t before = box.calls().size();
        userMenu(v->shell, "Actions", "Link");
        EXPECT_EQ(v->drawingMode, 0);
        // The server took the link, a copy the tree cannot draw: the tree
        // is loaded again as the server has it (root holds a and s), and
        // the user is told why.
        box.can("Report.view", "0 a\n1 s\n");
        userClick(t);
        waitClick();
        EXPECT_EQ(argvsOf(box.calls(), before),
                  (std::vector<Argv>{{"Component", "-link", "a", "-parent", "t"},
                                     {"Report", "-raw", "-view", "CompView", "-where", "name='root'"},
                                     {"Report", "-view", "bCompView", "-raw", "-where", "name='root'"}}));
        EXPECT_EQ(shape(tops(v)[0]), "root(a(s))") << "no copy of a stands below itself";
        EXPECT_EQ(v->drawingMode, -1);
        EXPECT_TRUE(errorTexts(xlumen.appShell).empty());
        EXPECT_EQ(::boxTexts(xlumen.appShell, XmDIALOG_INFORMATION),
                  (std::vector<std::string>{std::string(uiText(1254))}));
        clearBoxes(xlumen.appShell);
        // Out of date again: the window shows t under s, the server not.
        box.can("Report.view", "0 a\n1 s\n2 t\n");
        extend_fully(nullptr, v, nullptr);
        pump();
        ASSERT_EQ(shape(tops(v)[0]), "root(a(s(t)))");
        t = nodeNamed(v, "t");
        // Reparent a to t, below it: the server takes both commands, a move
        // the tree cannot draw; the tree is loaded again as the server has
        // it (root holds b alone now).
        Widget first = tops(v)[0];
        int n = 0;
        WidgetList subs = nullptr;
        XacGetSubNodes(first, &n, &subs);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(rec(subs[0])->name, std::string("a"));
        userClick(subs[0]);
        waitClick();
        ASSERT_EQ(v->selectedCount, 1);
        before = box.calls().size();
        userMenu(v->shell, "Actions", "Reparent");
        EXPECT_EQ(v->drawingMode, 1);
        box.can("Report.view", "0 b\n");
        userClick(t);
        waitClick();
        EXPECT_EQ(argvsOf(box.calls(), before),
                  (std::vector<Argv>{{"Component", "-link", "a", "-parent", "t"},
                                     {"Component", "-unlink", "a", "-parent", "root"},
                                     {"Report", "-raw", "-view", "CompView", "-where", "name='root'"},
                                     {"Report", "-view", "bCompView", "-raw", "-where", "name='root'"}}));
        EXPECT_EQ(shape(tops(v)[0]), "root(b)");
        EXPECT_EQ(v->drawingMode, -1);
        EXPECT_TRUE(errorTexts(xlumen.appShell).empty());
        EXPECT_EQ(::boxTexts(xlumen.appShell, XmDIALOG_INFORMATION),
                  (std::vector<std::string>{std::string(uiText(1254))}));
        alarm(0);
    });
}

// Every node of the view whose record has this name.
std::vector<Widget> nodesNamed(TreeViewRec *v, const std::string &name) {
    std::vector<Widget> out;
    CompositeWidget t = reinterpret_cast<CompositeWidget>(v->tree);
    for (Cardinal i = 0; i < t->composite.num_children; i++) {
        Widget c = t->composite.children[i];
        if (c != reinterpret_cast<XstreeWidget>(v->tree)->tree.tree_root && !c->core.being_destroyed &&
            rec(c)->name == name)
            out.push_back(c);
    }
    return out;
}

// Delete of a component linked below two parents: one delete, whichever
// copies are selected, and no copy stays on the tree.
TEST(GuiCompTree, ADeleteTakesEveryCopyOfTheComponentOffTheTree) {
    NEED_XVFB();
    struct Case {
        const char *name;
        int selected;  // how many copies of l are selected, the first one first
        const char *after;
    } const cases[] = {
        {"the copy below a", 1, "root(a b(k))"},
        {"both copies", 2, "root(a b(k))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiSandbox box;
        box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
        box.can("Report", comp("root"));
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            comp_TreeView(nullptr, nullptr, nullptr);
            pump();
            TreeViewRec *v = compTreeView;
            ASSERT_NE(v, nullptr);
            box.can("Report.view", "0 a\n1 l\n0 b\n1 l\n1 k\n");
            extend_fully(nullptr, v, nullptr);
            pump();
            Widget root = tops(v)[0];
            ASSERT_EQ(shape(root), "root(a(l) b(l k))");
            std::vector<Widget> copies = nodesNamed(v, "l");
            ASSERT_EQ(copies.size(), 2u);
            singleClick(copies[0], v);
            if (c.selected == 2) singleClick(copies[1], v, ControlMask);
            ASSERT_EQ(v->selectedCount, c.selected);
            size_t before = box.calls().size();
            box.can("Component", "");
            delete_nodes(nullptr, v, nullptr);
            Widget question = nullptr;
            for (Widget p : findWidgets(v->shell, "prompt"))
                if (XtIsManaged(p) && dialogRecord(p) && dialogRecord(p)->treeView == v) question = p;
            ASSERT_NE(question, nullptr);
            pressDialog(question, XmNokCallback);
            pump();
            EXPECT_EQ(argvsOf(box.calls(), before), (std::vector<Argv>{{"Component", "-delete", "l"}}))
                << "one delete for the component";
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_EQ(shape(root), c.after) << "no copy of l stays";
            EXPECT_TRUE(nodesNamed(v, "l").empty());
            EXPECT_EQ(v->selectedCount, 0);
            EXPECT_EQ(v->nodeCount, 4);
            EXPECT_FALSE(XtIsManaged(question)) << "the question closed";
        });
    }
}

// Delete of a component with its parent in one selection: the server
// refuses a component with another below it, so whatever the order of the
// clicks the lower one is deleted first, then its parent.
TEST(GuiCompTree, ADeleteOfAComponentWithItsParentDeletesTheLowerOneFirst) {
    NEED_XVFB();
    struct Case {
        const char *name;
        std::vector<std::string> clicks;  // the names clicked, the first copy of each
        std::vector<Argv> deletes;
        const char *after;
    } const cases[] = {
        {"the parent clicked first", {"a", "l"}, {{"Component", "-delete", "l"}, {"Component", "-delete", "a"}},
         "root(b(k))"},
        {"the lower one clicked first", {"l", "a"}, {{"Component", "-delete", "l"}, {"Component", "-delete", "a"}},
         "root(b(k))"},
        {"a parent, a sibling and the one below", {"b", "a", "k"},
         {{"Component", "-delete", "a"}, {"Component", "-delete", "k"}, {"Component", "-delete", "b"}},
         "root"},
        {"no one below another", {"a", "k"}, {{"Component", "-delete", "a"}, {"Component", "-delete", "k"}},
         "root(b(l))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiSandbox box;
        box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
        box.can("Report", comp("root"));
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            comp_TreeView(nullptr, nullptr, nullptr);
            pump();
            TreeViewRec *v = compTreeView;
            ASSERT_NE(v, nullptr);
            box.can("Report.view", "0 a\n1 l\n0 b\n1 l\n1 k\n");
            extend_fully(nullptr, v, nullptr);
            pump();
            Widget root = tops(v)[0];
            ASSERT_EQ(shape(root), "root(a(l) b(l k))");
            bool first = true;
            for (const std::string &name : c.clicks) {
                Widget node = nodesNamed(v, name).at(0);
                singleClick(node, v, first ? 0 : ControlMask);
                first = false;
            }
            ASSERT_EQ(v->selectedCount, (int)c.clicks.size());
            size_t before = box.calls().size();
            box.can("Component", "");
            delete_nodes(nullptr, v, nullptr);
            Widget question = nullptr;
            for (Widget p : findWidgets(v->shell, "prompt"))
                if (XtIsManaged(p) && dialogRecord(p) && dialogRecord(p)->treeView == v) question = p;
            ASSERT_NE(question, nullptr);
            pressDialog(question, XmNokCallback);
            pump();
            EXPECT_EQ(argvsOf(box.calls(), before), c.deletes);
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_EQ(shape(root), c.after);
            EXPECT_EQ(v->selectedCount, 0);
        });
    }
}

// Unlink below a component linked below two parents: the tree shows that
// parent, with what is below it, once below each; the link goes from the
// parent itself, so no copy of the unlinked one stays below any copy of
// the parent, and the server is asked once.
TEST(GuiCompTree, AnUnlinkTakesTheComponentFromBelowEveryCopyOfItsParent) {
    NEED_XVFB();
    struct Case {
        const char *name;
        int selected;  // how many copies of x are selected, the first one first
    } const cases[] = {{"the copy below a", 1}, {"both copies", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiSandbox box;
        box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
        box.can("Report", comp("root"));
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            comp_TreeView(nullptr, nullptr, nullptr);
            pump();
            TreeViewRec *v = compTreeView;
            ASSERT_NE(v, nullptr);
            box.can("Report.view", "0 a\n1 p\n2 x\n2 y\n0 b\n1 p\n2 x\n2 y\n");
            extend_fully(nullptr, v, nullptr);
            pump();
            Widget root = tops(v)[0];
            ASSERT_EQ(shape(root), "root(a(p(x y)) b(p(x y)))");
            std::vector<Widget> copies = nodesNamed(v, "x");
            ASSERT_EQ(copies.size(), 2u);
            singleClick(copies[0], v);
            if (c.selected == 2) singleClick(copies[1], v, ControlMask);
            ASSERT_EQ(v->selectedCount, c.selected);
            size_t before = box.calls().size();
            box.can("Component", "");
            unlink_nodes(nullptr, v, nullptr);
            pump();
            EXPECT_EQ(argvsOf(box.calls(), before), (std::vector<Argv>{{"Component", "-unlink", "x", "-parent", "p"}}))
                << "one unlink from the parent";
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_EQ(shape(root), "root(a(p(y)) b(p(y)))") << "no copy of x stays below p";
            EXPECT_EQ(v->selectedCount, 0);
        });
    }
}

// Link and Reparent onto a component linked below two parents: the tree
// shows that parent, with what is below it, once below each; the server
// puts the child below the parent itself, so it shows below every copy of
// the new parent, a reparented one is gone from below every copy of its
// old one, and each pair of names is sent once however many copies are
// selected or clicked.
TEST(GuiCompTree, ALinkOrAReparentActsOnEveryCopyOfEachParent) {
    NEED_XVFB();
    struct Case {
        const char *name;
        long reparent;         // the drawing mode's item: 0 Link, 1 Reparent
        const char *selected;  // the component drawn from
        int copies;            // how many of its copies are selected, the first one first
        const char *target;
        int targetCopy;  // which copy of the target is clicked
        std::vector<Argv> calls;
        const char *shape;
    } const cases[] = {
        {"link below the first copy", 0, "z", 1, "p", 0, {{"Component", "-link", "z", "-parent", "p"}},
         "root(a(p(x y z(z1))) b(p(x y z(z1))) c(z(z1)))"},
        {"link below the second copy", 0, "z", 1, "p", 1, {{"Component", "-link", "z", "-parent", "p"}},
         "root(a(p(x y z(z1))) b(p(x y z(z1))) c(z(z1)))"},
        {"link of both copies", 0, "x", 2, "c", 0, {{"Component", "-link", "x", "-parent", "c"}},
         "root(a(p(x y)) b(p(x y)) c(z(z1) x))"},
        {"reparent below a copy",
         1,
         "z",
         1,
         "p",
         1,
         {{"Component", "-link", "z", "-parent", "p"}, {"Component", "-unlink", "z", "-parent", "c"}},
         "root(a(p(x y z(z1))) b(p(x y z(z1))) c)"},
        {"reparent of one copy",
         1,
         "x",
         1,
         "c",
         0,
         {{"Component", "-link", "x", "-parent", "c"}, {"Component", "-unlink", "x", "-parent", "p"}},
         "root(a(p(y)) b(p(y)) c(z(z1) x))"},
        {"reparent of both copies",
         1,
         "x",
         2,
         "c",
         0,
         {{"Component", "-link", "x", "-parent", "c"}, {"Component", "-unlink", "x", "-parent", "p"}},
         "root(a(p(y)) b(p(y)) c(z(z1) x))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiSandbox box;
        box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
        box.can("Report", comp("root"));
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            comp_TreeView(nullptr, nullptr, nullptr);
            pump();
            TreeViewRec *v = compTreeView;
            ASSERT_NE(v, nullptr);
            box.can("Report.view", "0 a\n1 p\n2 x\n2 y\n0 b\n1 p\n2 x\n2 y\n0 c\n1 z\n2 z1\n");
            extend_fully(nullptr, v, nullptr);
            pump();
            Widget root = tops(v)[0];
            ASSERT_EQ(shape(root), "root(a(p(x y)) b(p(x y)) c(z(z1)))");
            std::vector<Widget> from = nodesNamed(v, c.selected), to = nodesNamed(v, c.target);
            ASSERT_GE((int)from.size(), c.copies);
            ASSERT_GT((int)to.size(), c.targetCopy);
            singleClick(from[0], v);
            if (c.copies == 2) singleClick(from[1], v, ControlMask);
            ASSERT_EQ(v->selectedCount, c.copies);
            size_t before = box.calls().size();
            box.can("Component", "");
            start_drawing_mode(item(c.reparent), v, nullptr);
            singleClick(to[c.targetCopy], v);
            EXPECT_EQ(v->drawingMode, -1);
            EXPECT_EQ(argvsOf(box.calls(), before), c.calls) << "each pair once";
            EXPECT_TRUE(boxTexts().empty());
            EXPECT_EQ(shape(root), c.shape);
        });
    }
}


// Link and Reparent of selections that mix copies of a linked component
// with nodes below them, onto copies of related nodes: the nodes an earlier
// step takes off the tree are never read, what the server took is what the
// tree shows, and a refusal half-way leaves on screen what was done.
TEST(GuiCompTree, MixedSelectionsOfCopiesAndWhatIsBelowThem) {
    NEED_XVFB();
    struct Pick {
        const char *name;
        int copy;
    };
    struct Case {
        const char *name;
        long reparent;  // 0 Link, 1 Reparent
        std::vector<Pick> selected;
        Pick target;
        const char *refused;  // the Component flag the server refuses, "" none
        std::vector<Argv> calls;
        const char *shape;
        std::vector<std::string> boxes;  // "#n": the text of message n
    } const cases[] = {
        {"reparent of both copies of p and an x below the second",
         1,
         {{"p", 0}, {"p", 1}, {"x", 1}},
         {"c", 0},
         "",
         {{"Component", "-link", "p", "-parent", "c"},
          {"Component", "-unlink", "p", "-parent", "a"},
          {"Component", "-unlink", "p", "-parent", "b"},
          {"Component", "-link", "x", "-parent", "c"},
          {"Component", "-unlink", "x", "-parent", "p"}},
         "root(a b c(z(z1) p(y) x))",
         {}},
        {"link onto a node below the component loads the tree again",
         0,
         {{"p", 0}},
         {"x", 0},
         "",
         {{"Component", "-link", "p", "-parent", "x"},
          {"Report", "-raw", "-view", "CompView", "-where", "name='root'"},
          {"Report", "-view", "bCompView", "-raw", "-where", "name='root'"}},
         "root(a(p(x y)) b(p(x y)) c(z(z1)))",
         {"#1254"}},
        {"reparent onto the other copy of its own parent: the server refuses the link",
         1,
         {{"x", 0}},
         {"p", 1},
         "link",
         {{"Component", "-link", "x", "-parent", "p"}},
         "root(a(p(x y)) b(p(x y)) c(z(z1)))",
         {"0010-100 refused.\n"}},
        {"reparent whose unlink is refused keeps the link the server took",
         1,
         {{"z", 0}},
         {"p", 0},
         "unlink",
         {{"Component", "-link", "z", "-parent", "p"}, {"Component", "-unlink", "z", "-parent", "c"}},
         "root(a(p(x y z(z1))) b(p(x y z(z1))) c(z(z1)))",
         {"0010-100 refused.\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiSandbox box;
        box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
        box.can("Report", comp("root"));
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            comp_TreeView(nullptr, nullptr, nullptr);
            pump();
            TreeViewRec *v = compTreeView;
            ASSERT_NE(v, nullptr);
            box.can("Report.view", "0 a\n1 p\n2 x\n2 y\n0 b\n1 p\n2 x\n2 y\n0 c\n1 z\n2 z1\n");
            extend_fully(nullptr, v, nullptr);
            pump();
            Widget root = tops(v)[0];
            ASSERT_EQ(shape(root), "root(a(p(x y)) b(p(x y)) c(z(z1)))");
            bool first = true;
            for (const Pick &p : c.selected) {
                std::vector<Widget> nodes = nodesNamed(v, p.name);
                ASSERT_GT((int)nodes.size(), p.copy);
                singleClick(nodes[p.copy], v, first ? 0 : ControlMask);
                first = false;
            }
            ASSERT_EQ(v->selectedCount, (int)c.selected.size());
            std::vector<Widget> to = nodesNamed(v, c.target.name);
            ASSERT_GT((int)to.size(), c.target.copy);
            size_t before = box.calls().size();
            box.can("Component", "");
            if (*c.refused) box.can(std::string("Component.") + c.refused, "", "0010-100 refused.\n", 1);
            start_drawing_mode(item(c.reparent), v, nullptr);
            singleClick(to[c.target.copy], v);
            EXPECT_EQ(v->drawingMode, -1);
            EXPECT_EQ(argvsOf(box.calls(), before), c.calls);
            std::vector<std::string> boxes = c.boxes;
            for (std::string &b : boxes)
                if (b[0] == '#') b = uiText(std::stoi(b.substr(1)));
            EXPECT_EQ(boxTexts(), boxes);
            EXPECT_EQ(shape(tops(v)[0]), c.shape);
        });
    }
}
TEST(GuiCompTree, RefusedLoadsAndBadDepthsKeepTheTree) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        Widget tree = v->tree;
        // An unknown component: message 1055, the tree on show stays.
        box.can("Report", "");
        EXPECT_EQ(treecomp_init_node("it's", v, v->shell), 0);
        EXPECT_EQ(box.calls().back().argv, (Argv{"Report", "-raw", "-view", "CompView", "-where", "name='it''s'"}));
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"2059-062 The component \"it's\" does not exist in this family.\n"}));
        closeBoxes();
        EXPECT_EQ(v->tree, tree);
        EXPECT_EQ(shape(tops(v)[0]), "root");
        EXPECT_STREQ(getUdbInitialComponent(), "root") << "the preference names the last tree loaded";
        // A failing report (standard error) changes nothing either.
        box.can("Report", "", "0011-002 The server is down.\n", 1);
        EXPECT_EQ(treecomp_init_node("x", v, v->shell), 0);
        EXPECT_EQ(v->tree, tree);
        closeBoxes();
        // Depths that are not decimal: a clear error; nodes before it stay.
        struct Case {
            const char *out;
            const char *shape;
        } const cases[] = {
            {"0 a\n0x1 b\n", "root(a)"},   // hexadecimal
            {"0 a\n01 b\n", "root(a)"},    // octal form
            {"0 a\n-1 b\n", "root(a)"},    // a sign
            {"0 a\nb\n", "root(a)"},       // no depth
            {"0 a\n2 b\n", "root(a)"},     // below no listed component
            {"0 a\n249 b\n", "root(a)"},   // beyond the limit
            {"1 b\n0 a\n", "root"},        // the first line below no listed component
            {"0 a\n1 b\n", "root(a(b))"},  // good
        };
        for (const Case &c : cases) {
            box.can("Report.view", c.out);
            v->currentNode = tops(v)[0];
            extend_fully(nullptr, v, nullptr);
            EXPECT_EQ(shape(tops(v)[0]), c.shape) << c.out;
            auto texts = boxTexts();
            if (std::string(c.shape) == "root(a(b))") {
                EXPECT_TRUE(texts.empty()) << c.out;
            } else {
                ASSERT_EQ(texts.size(), 1u) << c.out;
                EXPECT_EQ(texts[0].substr(0, 8), "2059-237") << texts[0];
            }
            closeBoxes();
        }
        // Expand Downward One Level keeps shown children and their
        // subtrees, adds new ones in report order and drops the missing.
        box.can("Report", comp("c") + comp("a"));
        v->currentNode = tops(v)[0];
        extend_one_level(nullptr, v, nullptr);
        EXPECT_EQ(box.calls().back().argv[5],
                  "id in (select childId from CompMemberView where parentCompName='root' and rank=1 )");
        EXPECT_EQ(shape(tops(v)[0]), "root(c a(b))");
        EXPECT_TRUE(rec(tops(v)[0])->childrenLoaded);
        // Expand Upward: a new parent above the top.
        box.can("Report", comp("top") + comp("other"));
        get_all_parent(nullptr, v, nullptr);
        EXPECT_EQ(commandSuccessful, 0);
        ASSERT_EQ(tops(v).size(), 1u);
        EXPECT_EQ(shape(tops(v)[0]), "top(root(c a(b)))");
    });
}

TEST(GuiCompTree, AWindowClosedDuringAPendingClickForgetsTheClick) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        click(tops(v)[0], v, Button1);
        EXPECT_EQ(pendingClickCount(), 1);
        close_window(nullptr, (XtPointer)22L, nullptr);
        pump();
        usleep((doubleClickInterval + 100) * 1000);
        pump();
        EXPECT_EQ(pendingClickCount(), 0);
        EXPECT_EQ(compTreeView, nullptr);
        EXPECT_EQ(xlumen.window[22], nullptr);
        // The window opens again and takes clicks as before.
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        ASSERT_NE(compTreeView, nullptr);
        click(tops(compTreeView)[0], compTreeView, Button1);
        // A reload replaces the tree while the click waits.
        treecomp_init_node("root", compTreeView, compTreeView->shell);
        pump();
        usleep((doubleClickInterval + 100) * 1000);
        pump();
        EXPECT_EQ(pendingClickCount(), 0);
    });
}

// Raw bChangeView lines: defect, component, path, SID, change type.
const char *const LEVEL_RAW =
    "d1|c1|src/p1.c|1.2|delta\n"
    "d1|c2|src/p2.c|1.1|create\n"
    "d2|c1|src/p3.c|1.4|delta\n";

TEST(GuiHistoryTree, ALevelTreeIsBuiltFromTheChangeLines) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", LEVEL_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        kill_list(&xlumen.selection[11]);
        add_link(&xlumen.selection[11], 1, "l'1", "r1", "", "");
        xlumen.selection[11].count = 1;
        level_TreeView(nullptr, (XtPointer)11L, nullptr);
        pump();
        TreeViewRec *v = levelTreeView;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"Report", "-view", "bChangeView", "-raw", "-where",
                        "releaseName in ('r1') and levelName in  ('l''1') order by defectName,compName,pathName"}));
        ASSERT_EQ(tops(v).size(), 1u);
        Widget r = tops(v)[0];
        EXPECT_EQ(shape(r), "r1(l'1(d1(c1(src/p1.c) c2(src/p2.c)) d2(c1(src/p3.c))))");
        EXPECT_EQ(labelText(r), "Release \nr1");
        Widget p1 = nodeNamed(v, "src/p1.c");
        EXPECT_EQ(labelText(p1), "src/p1.c - 1.2 (delta)");
        EXPECT_EQ(rec(p1)->kind, 7);
        EXPECT_STREQ(rec(p1)->release, "r1");
        EXPECT_EQ(labelText(nodeNamed(v, "d1")), "Track d1");
        EXPECT_EQ(labelText(nodeNamed(v, "l'1")), "Level l'1");
        EXPECT_EQ(v->nodeCount, 10);
        EXPECT_EQ(v->currentNode, r);
        // The level is remembered for the Open Level dialog.
        ASSERT_EQ(xlumen.selection[23].count, 1);
        EXPECT_STREQ(xlumen.selection[23].head->key[0], "l'1");
        EXPECT_STREQ(xlumen.selection[23].head->key[1], "r1");
        // The popup of a track offers the note history, not the contents.
        XButtonEvent e = {};
        e.type = ButtonPress;
        e.button = Button3;
        e.display = XtDisplay(v->shell);
        Widget d1 = nodeNamed(v, "d1");
        tree_button_event(d1, v, reinterpret_cast<XEvent *>(&e), 2);
        EXPECT_EQ(v->currentNode, d1);
        EXPECT_EQ(labelText(v->popupItems[2]), "Track Menu");
        EXPECT_TRUE(XtIsManaged(v->popupItems[4]));
        EXPECT_FALSE(XtIsManaged(v->popupItems[3]));
        EXPECT_TRUE(XtIsSensitive(v->popupItems[0])) << "Hide Subnodes";
        EXPECT_FALSE(XtIsSensitive(v->popupItems[1]));
        XtUnmanageChild(v->nodePopup);
        ShowNoteHistory(nullptr, v, nullptr);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"Report", "-stanza", "-view", "noteView", "-where", "defectName = 'd1' order by addDate"}));
        SubNodes(item(0), v, nullptr);
        tree_button_event(d1, v, reinterpret_cast<XEvent *>(&e), 2);
        EXPECT_FALSE(XtIsSensitive(v->popupItems[0]));
        EXPECT_TRUE(XtIsSensitive(v->popupItems[1])) << "only Show Subnodes after a hide";
        XtUnmanageChild(v->nodePopup);
        SubNodes(item(1), v, nullptr);
        // A changed file: its contents.
        tree_button_event(p1, v, reinterpret_cast<XEvent *>(&e), 2);
        EXPECT_TRUE(XtIsManaged(v->popupItems[3]));
        XtUnmanageChild(v->nodePopup);
        ShowFileContents(nullptr, v, nullptr);
        EXPECT_EQ(box.calls().back().argv,
                  (Argv{"File", "-stdout", "-extract", "src/p1.c", "-release", "r1", "-version", "1.2"}));
        // A level without committed changes keeps the tree.
        box.can("Report", "");
        EXPECT_EQ(GetLevelInfo("r1", "l9", v, v->shell), 0);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                                  "2059-068 The level \"l9\" for release \"r1\"\n         either does not exist or has no committed changes."}));
        closeBoxes();
        EXPECT_EQ(shape(tops(v)[0]).substr(0, 8), "r1(l'1(d");
        // Two Levels lines selected: nothing opens or loads.
        add_link(&xlumen.selection[11], 2, "l2", "r1", "", "");
        xlumen.selection[11].count = 2;
        size_t before = box.calls().size();
        level_TreeView(nullptr, (XtPointer)11L, nullptr);
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"2059-064 This action requires that only one item be selected."}));
        closeBoxes();
        screenshot(v->shell, "tree-level-history");
    });
}

// Raw changeView lines of 12 fields: release, defect, level, SID, -, type.
const char *const FILE_RAW =
    "r1|d1|l1|1.1|x|create|7|8|9|10|11|12\n"
    "r1|d2|l1|1.2|x|delta|7|8|9|10|11|12\n"
    "r1|d3||1.3|x|delta|7|8|9|10|11|12\n"
    "r2|d1|l1|1.1|x|create|7|8|9|10|11|12\n";

TEST(GuiHistoryTree, AFileTreeGroupsChangesByReleaseLevelAndTrack) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", FILE_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        file_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = fileTreeView;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->tree, nullptr) << "opened empty";
        ASSERT_EQ(get_file_change_history("src/$(x)'a.c", nullptr, v, v->shell), 1);
        EXPECT_EQ(box.calls().back().argv[5],
                  "fileId in (select f.id from Files f, Path p where f.nuPathId=p.id and p.name='src/$(x)''a.c') "
                  "order by releaseName, levelName, versionSID");
        Widget root = tops(v)[0];
        EXPECT_EQ(shape(root), "src/$(x)'a.c(r1(l1(d1(src/$(x)'a.c) d2(src/$(x)'a.c)) (NULL)(d3(src/$(x)'a.c))) "
                               "r2(l1(d1(src/$(x)'a.c))))");
        EXPECT_STREQ(rec(root)->release, "r1") << "the release of the first change";
        Widget null = nodeNamed(v, "(NULL)");
        EXPECT_EQ(rec(null)->kind, 6);
        EXPECT_EQ(labelText(null), "Level (NULL)");
        XButtonEvent e = {};
        e.type = ButtonPress;
        e.button = Button3;
        e.display = XtDisplay(v->shell);
        tree_button_event(null, v, reinterpret_cast<XEvent *>(&e), 2);
        EXPECT_TRUE(XtIsManaged(v->popupItems[5]));
        EXPECT_FALSE(XtIsSensitive(v->popupItems[5])) << "Show Details greyed out";
        XtUnmanageChild(v->nodePopup);
        tree_button_event(root, v, reinterpret_cast<XEvent *>(&e), 2);
        EXPECT_FALSE(XtIsManaged(v->popupItems[5])) << "the file root offers no details";
        XtUnmanageChild(v->nodePopup);
        // A double click on (NULL) shows nothing; on a version its details.
        size_t before = box.calls().size();
        tree_button_event(null, v, reinterpret_cast<XEvent *>(&e), 3);
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_EQ(v->currentNode, null);
        Widget version = nodeNamed(v, "src/$(x)'a.c");  // the root comes first
        EXPECT_EQ(version, root);
        tree_button_event(root, v, reinterpret_cast<XEvent *>(&e), 3);
        EXPECT_EQ(box.calls().back().argv, (Argv{"File", "-long", "-view", "src/$(x)'a.c", "-release", "r1"}));
        // From the Files window with one line: only that release.
        kill_list(&xlumen.selection[8]);
        add_link(&xlumen.selection[8], 1, "src/b.c", "r2", "", "");
        xlumen.selection[8].count = 1;
        file_TreeView(nullptr, (XtPointer)8L, nullptr);
        EXPECT_EQ(box.calls().back().argv[5],
                  "releaseName='r2' and fileId in (select f.id from Files f, Path p where f.nuPathId=p.id and "
                  "p.name='src/b.c') order by levelName, versionSID ");
        screenshot(v->shell, "tree-file-history");
    });
}

TEST(GuiTreeFrame, PrintingPassesTheTitleAndDateLiterally) {
    NEED_XVFB();
    GuiSandbox box;
    std::string ow = box.root + "/openwin";
    mkdir(ow.c_str(), 0700);
    mkdir((ow + "/bin").c_str(), 0700);
    for (const char *p : {"xwd", "xpr"}) symlink(RECORDER_BIN, (ow + "/bin/" + p).c_str());
    symlink(RECORDER_BIN, (box.bin + "/lpr").c_str());
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n*XprPrintDev:\tljet\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        setenv("OPENWINHOME", ow.c_str(), 1);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        // The devices our xpr prints, and only those: a stored device it
        // does not print (ljet) is not offered, and ps is chosen.
        ASSERT_EQ(xprDeviceCount, 2) << "the preference's device is not added";
        EXPECT_STREQ(xprDevices[0], "ps");
        EXPECT_STREQ(xprDevices[1], "lw");
        EXPECT_EQ(v->print.device, 0);
        std::vector<std::string> offered;
        for (Widget t : findWidgets(v->print.dialog, "toggle"))
            if (XtIsManaged(t) && XtParent(t) == XtParent(v->print.devices[0])) offered.push_back(labelOf(t));
        EXPECT_EQ(offered, (std::vector<std::string>{"ps", "lw"}));
        EXPECT_TRUE(XmToggleButtonGetState(v->print.devices[0]));
        const char *title = "it's $(touch /tmp/tavo-pwned) `id` \"q\"";
        XmTextSetString(v->print.title, const_cast<char *>(title));
        XmToggleButtonSetState(v->print.reverse, True, False);
        XmToggleButtonSetState(v->print.date, True, False);
        size_t before = box.calls().size();
        print_nodes(v->print.dialog, v, nullptr);
        pump();
        auto calls = box.calls();
        ASSERT_EQ(calls.size(), before + 3) << "xwd, xpr and the print command";
        Argv xwd, xpr, lpr;
        for (size_t i = before; i < calls.size(); i++) {
            std::string n = calls[i].argv[0];
            n = n.substr(n.rfind('/') + 1);
            (n == "xwd" ? xwd : n == "xpr" ? xpr : lpr) = calls[i].argv;
        }
        ASSERT_EQ(xwd.size(), 5u);
        EXPECT_EQ(xwd[1], "-xy");
        EXPECT_EQ(xwd[2], "-nobdrs");
        EXPECT_EQ(xwd[3], "-id");
        EXPECT_EQ(xwd[4].substr(0, 2), "0x");
        ASSERT_EQ(xpr.size(), 8u);
        EXPECT_EQ(Argv(xpr.begin() + 1, xpr.begin() + 6), (Argv{"-device", "ps", "-rv", "-header", title}));
        EXPECT_EQ(xpr[6], "-trailer");
        EXPECT_EQ(xpr[7].size() > 20, true) << xpr[7];
        EXPECT_FALSE(lpr.empty());
        EXPECT_NE(access("/tmp/tavo-pwned", F_OK), 0);
        // Both toggles off, a blank title, device lw: just -device lw.
        XmTextSetString(v->print.title, const_cast<char *>("   "));
        XmToggleButtonSetState(v->print.reverse, False, False);
        XmToggleButtonSetState(v->print.date, False, False);
        v->print.device = 1;
        std::string line;
        ASSERT_TRUE(print_command_line(v, 0x2a, line));
        EXPECT_NE(line.find("-id 0x2a |"), std::string::npos) << line;
        EXPECT_NE(line.find("/bin/xpr' -device 'lw' | lpr"), std::string::npos) << line;
        // Choosing a device stores its name; the toggles store their flags.
        XmToggleButtonSetState(v->print.devices[1], True, True);
        EXPECT_STREQ(getUdbXprDevName(), "lw");
        XmToggleButtonSetState(v->print.date, True, True);
        EXPECT_TRUE(getUdbPrintDate());
        // Nothing loaded: message 1058.
        reset_tree(v);
        print_nodes(v->print.dialog, v, nullptr);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"2059-065 There are no nodes to print."}));
    });
}

TEST(GuiTreeFrame, MultibyteHelpersCountCharactersAndReportBadTextOnce) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        ASSERT_NE(setlocale(LC_CTYPE, "C"), nullptr);
        EXPECT_EQ(ILSstrcspn("abcde|x|y", "|", xlumen.appShell), 5);
        int err = 1;
        const char *t = "ab%c";
        EXPECT_EQ(ILSstrchr(t, '%', xlumen.appShell, &err), t + 2);
        EXPECT_EQ(err, 0);
        ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        const char *jp = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e|x";  // three characters of three bytes
        EXPECT_EQ(ILSstrcspn(jp, "|", xlumen.appShell), 9);
        EXPECT_EQ(ILSstrlen("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", xlumen.appShell), 3);
        EXPECT_EQ(ILSstrrchr(jp, 'x', xlumen.appShell, &err), jp + 10);
        char tok[] = "||\xc3\xa9t\xc3\xa9||b|";
        EXPECT_STREQ(ILSstrtok(tok, "|", xlumen.appShell, &err), "\xc3\xa9t\xc3\xa9");
        EXPECT_STREQ(ILSstrtok(nullptr, "|", xlumen.appShell, &err), "b");
        EXPECT_EQ(ILSstrtok(nullptr, "|", xlumen.appShell, &err), nullptr);
        EXPECT_STREQ(tok, "\xc3\xa9t\xc3\xa9") << "tokens are packed from the start";
        EXPECT_STREQ(tok + strlen(tok) + 1, "b");
        char dest[16];
        memset(dest, 'z', sizeof dest);
        EXPECT_STREQ(ILSstrncpy(dest, "\xc3\xa9t", 10, xlumen.appShell), "\xc3\xa9t");
        EXPECT_EQ(dest[5], 'z') << "nothing written after the end mark";
        EXPECT_TRUE(boxTexts().empty());
        // Invalid text: message 1049 once per call, and the failure results.
        const char *bad = "ab\xff\xfe";
        EXPECT_EQ(ILSstrlen(bad, xlumen.appShell), -1);
        EXPECT_EQ(boxTexts().size(), 1u);
        closeBoxes();
        EXPECT_EQ(ILSstrchr(bad, 'a', xlumen.appShell, &err), nullptr);
        EXPECT_EQ(err, -1);
        auto texts = boxTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].substr(0, 8), "2059-056");
        closeBoxes();
        EXPECT_EQ(ILSstrcspn(bad, "|", nullptr), -1);
        EXPECT_TRUE(boxTexts().empty()) << "no parent, no box";
    });
}

// Runs a shell line and gives its standard output.
std::string runOut(const std::string &line) {
    std::string out;
    FILE *p = popen(line.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(GuiTreeFrame, OurXprTurnsXyAndZDumpsIntoTheSamePostScriptPage) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", LEVEL_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        kill_list(&xlumen.selection[11]);
        add_link(&xlumen.selection[11], 1, "l1", "r1", "", "");
        xlumen.selection[11].count = 1;
        level_TreeView(nullptr, (XtPointer)11L, nullptr);
        pump();
        TreeViewRec *v = levelTreeView;
        ASSERT_NE(v, nullptr);
        XRaiseWindow(XtDisplay(v->shell), XtWindow(v->shell));
        pump();
        Widget clip = nullptr;
        XtVaGetValues(v->swindow, XmNclipWindow, &clip, nullptr);
        char id[32];
        snprintf(id, sizeof id, "0x%lx", XtWindow(clip));
        std::string dump = "xwd -silent -nobdrs -display " + kitServer->display + " -id " + id;
        std::string xpr = std::string(" | ") + XPR_BIN + " -device ps -header 'a (b) \\c' -trailer 'Sat'";
        std::string xy = runOut(dump + " -xy" + xpr), z = runOut(dump + xpr);
        ASSERT_EQ(xy.substr(0, 11), "%!PS-Adobe-") << xy.substr(0, 200);
        EXPECT_NE(xy.find("(a \\(b\\) \\\\c) show"), std::string::npos) << xy.substr(0, 400);
        EXPECT_NE(xy.find("(Sat) show"), std::string::npos);
        EXPECT_NE(xy.find("} image\n"), std::string::npos);
        EXPECT_EQ(xy, z) << "the two dump formats give the same grey image";
        // The tree's black lines and white node faces are both in the image.
        std::string hex = xy.substr(xy.find("} image\n") + 8);
        EXPECT_NE(hex.find("00"), std::string::npos);
        EXPECT_NE(hex.find("ff"), std::string::npos);
        std::string rv = runOut(dump + std::string(" | ") + XPR_BIN + " -rv");
        EXPECT_NE(rv, xy) << "reverse colours";
        // A device it cannot serve, or no dump at all, is refused on standard error.
        EXPECT_EQ(runOut(std::string("echo junk | ") + XPR_BIN + " 2>&1"), "xpr: the input is not a window dump\n");
        EXPECT_NE(runOut(dump + " | " + XPR_BIN + " -device ln03 2>&1").find("not supported"), std::string::npos);
        // Every device the Print dialog offers of its own is one it prints.
        for (int i = 0; i < xprDeviceCount; i++)
            EXPECT_EQ(runOut(dump + " | " + XPR_BIN + " -device " + xprDevices[i] + " | head -c 11"), "%!PS-Adobe-")
                << xprDevices[i];
    });
}

// A window dump of version 7 with no colours: the 25 header fields given
// by name over a 4x2 Z pixmap of 32 bits, and image bytes of imageSize.
std::string fakeDump(const std::vector<std::pair<int, uint32_t>> &changes, size_t imageSize) {
    uint32_t f[25] = {100, 7, 2, 24, 4, 2, 0, 0, 32, 0, 32, 32, 16, 4, 0xff0000, 0xff00, 0xff, 8, 0, 0, 4, 2, 0, 0, 0};
    for (auto &c : changes) f[c.first] = c.second;
    std::string d;
    for (uint32_t v : f)
        for (int s = 24; s >= 0; s -= 8) d += (char)(v >> s & 0xff);
    return d + std::string(imageSize, '\x40');
}

TEST(GuiTreeFrame, OurXprRefusesADumpWhoseHeaderDoesNotDescribeItsImage) {
    enum { FORMAT = 2, DEPTH = 3, WIDTH = 4, HEIGHT = 5, UNIT = 8, BITORDER = 9, BPP = 11, BPL = 12, HSIZE = 0 };
    const char *const refused = "xpr: the dump's header does not describe its image\n";
    struct Case {
        const char *what;
        std::vector<std::pair<int, uint32_t>> header;
        size_t image;
        bool good;
    } const cases[] = {
        {"a sound Z dump", {}, 32, true},
        {"a sound XY dump", {{FORMAT, 1}, {DEPTH, 1}, {BPL, 4}}, 8, true},
        {"XY, a bitmap unit of 0", {{FORMAT, 1}, {DEPTH, 1}, {UNIT, 0}, {BPL, 4}}, 8, false},
        {"XY, a bitmap unit of 12", {{FORMAT, 1}, {DEPTH, 1}, {UNIT, 12}, {BPL, 4}}, 8, false},
        {"XY, lines shorter than the width", {{FORMAT, 1}, {DEPTH, 1}, {WIDTH, 4000}, {BPL, 4}}, 8, false},
        {"XY, 40 planes", {{FORMAT, 1}, {DEPTH, 40}, {BPL, 4}}, 320, false},
        {"Z, lines shorter than the width", {{WIDTH, 3000}, {BPL, 1}}, 2, false},
        {"Z, 12 bits per pixel", {{BPP, 12}}, 32, false},
        {"Z, a bit order of 7", {{BITORDER, 7}}, 32, false},
        {"a header size below the header", {{HSIZE, 40}}, 32, false},
    };
    char path[] = "/tmp/tavoxprdump.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const char *xpr : {XPR_BIN, XPR_ASAN_BIN}) {
        for (const Case &c : cases) {
            std::ofstream(path, std::ios::binary) << fakeDump(c.header, c.image);
            std::string out = runOut(std::string(xpr) + " < " + path + " 2>&1 >/dev/null; echo status $?");
            if (c.good)
                EXPECT_EQ(out, "status 0\n") << xpr << ": " << c.what;
            else
                EXPECT_EQ(out, refused + std::string("status 1\n")) << xpr << ": " << c.what;
        }
    }
    unlink(path);
}

// The managed dialog of the view whose names field is names.
Widget compDialogOf(TreeViewRec *v, int names) {
    for (Widget p : findWidgets(v->shell, "prompt")) {
        DialogRec *r = dialogRecord(p);
        if (XtIsManaged(p) && r && r->treeView == v && r->nodeIndex == names && r->fieldCount > 0) return p;
    }
    return nullptr;
}

TEST(GuiCompTree, ComponentDialogsRunOneCommandPerNameAndFollowInTheTree) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        Widget root = tops(v)[0];
        // Create Components: three names, Apply keeps the dialog open.
        treecomp_create_comp(nullptr, v, nullptr);
        Widget d = compDialogOf(v, 0);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        XmTextFieldSetString(r->texts[0], const_cast<char *>("n1 n2 n3"));
        XmTextFieldSetString(r->texts[1], const_cast<char *>("proc"));
        XmTextFieldSetString(r->texts[3], const_cast<char *>("it's $(id)"));
        size_t before = box.calls().size();
        XmAnyCallbackStruct cb = {XmCR_APPLY, nullptr};
        XtCallCallbacks(d, XmNapplyCallback, &cb);
        pump();
        std::vector<Argv> want;
        for (const char *n : {"n1", "n2", "n3"})
            want.push_back({"Component", "-parent", "root", "-process", "proc", "-description", "it's $(id)", "-create", n});
        EXPECT_EQ(argvsOf(box.calls(), before), want);
        EXPECT_EQ(shape(root), "root(n1 n2 n3)");
        EXPECT_TRUE(XtIsManaged(d)) << "Apply keeps the dialog";
        // A refused name: no node, the error shows and the dialog stays.
        box.can("Component", "", "0010-200 The component n4 exists.\n", 1);
        XmTextFieldSetString(r->texts[0], const_cast<char *>("n4"));
        cb.reason = XmCR_OK;
        XtCallCallbacks(d, XmNokCallback, &cb);
        pump();
        EXPECT_EQ(shape(root), "root(n1 n2 n3)");
        EXPECT_TRUE(XtIsManaged(d));
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"0010-200 The component n4 exists.\n"}));
        closeBoxes();
        box.can("Component", "");
        // Modify Name: the selected node takes the new name.
        singleClick(nodeNamed(v, "n2"), v);
        treecomp_modify_name(nullptr, v, nullptr);
        Widget m = compDialogOf(v, DIALOG_FIELDS);
        ASSERT_NE(m, nullptr);
        XmTextFieldSetString(dialogRecord(m)->texts[0], const_cast<char *>("m2"));
        XtCallCallbacks(m, XmNokCallback, &cb);
        pump();
        EXPECT_EQ(box.calls().back().argv, (Argv{"Component", "-modify", "n2", "-name", "m2"}));
        EXPECT_EQ(shape(root), "root(n1 m2 n3)");
        EXPECT_EQ(std::string(XtName(nodeNamed(v, "m2"))), "n2") << "the widget keeps its name";
        // Modify Owner for two nodes: one command each.
        singleClick(nodeNamed(v, "n3"), v, ControlMask);
        ASSERT_EQ(v->selectedCount, 2);
        before = box.calls().size();
        treecomp_modify_name(nullptr, v, nullptr);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"2059-064 This action requires that only one item be selected."}));
        closeBoxes();
        treecomp_reassign_owner(nullptr, v, nullptr);
        Widget o = compDialogOf(v, -1);
        ASSERT_NE(o, nullptr);
        XmTextFieldSetString(dialogRecord(o)->texts[0], const_cast<char *>("carol"));
        XtCallCallbacks(o, XmNokCallback, &cb);
        pump();
        EXPECT_EQ(argvsOf(box.calls(), before), (std::vector<Argv>{{"Component", "-modify", "m2", "-owner", "carol"},
                                                                  {"Component", "-modify", "n3", "-owner", "carol"}}));
        EXPECT_FALSE(XtIsManaged(o)) << "all succeeded: the dialog closes";
    });
}

// The managed dialog under the view's shell whose command starts with stem.
Widget openDialogOf(TreeViewRec *v, const std::string &stem) {
    for (Widget p : findWidgets(v->shell, "prompt")) {
        DialogRec *r = dialogRecord(p);
        if (XtIsManaged(p) && r && stem == r->stem) return p;
    }
    return nullptr;
}

std::string fieldText(Widget d, int k) {
    char *t = XmTextFieldGetString(dialogRecord(d)->texts[k]);
    std::string s = t;
    XtFree(t);
    return s;
}

TEST(GuiCompTree, OpenDialogsRunTheirCommandsForTheSelectedComponent) {
    NEED_XVFB();
    GuiSandbox box;
    for (const char *p : {"Access", "Notify"}) symlink(RECORDER_BIN, (box.bin + "/" + p).c_str());
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->selectedCount, 1);
        struct Case {
            XtCallbackProc open;
            const char *stem;
            int help;
            std::vector<std::pair<int, std::string>> typed;
            Argv want;
            std::string input;
        };
        const Case cases[] = {
            {treecomp_defect_create, "Defect -open ", 50, {{1, "it breaks"}, {2, "a \"quoted\" $(id)"}},
             {"Defect", "-open", "-component", "root", "-remarks", "-", "-abstract", "a \"quoted\" $(id)"},
             "it breaks"},
            {treecomp_feature_create, "Feature -open ", 51, {{1, "wanted"}, {3, "f9"}},
             {"Feature", "-open", "-component", "root", "-remarks", "-", "-name", "f9"}, "wanted"},
            {treecomp_access_create, "Access -create ", 52, {{1, "u1 u2"}, {2, "developer"}},
             {"Access", "-create", "-component", "root", "-login", "u1", "u2", "-authority", "developer"}, ""},
            {treecomp_notify_create, "Notify -create ", 53, {{1, "u1"}, {2, "open"}},
             {"Notify", "-create", "-component", "root", "-login", "u1", "-interest", "open"}, ""},
        };
        for (const Case &c : cases) {
            c.open(item(22), v, nullptr);
            pump();
            Widget d = openDialogOf(v, c.stem);
            ASSERT_NE(d, nullptr) << c.stem;
            DialogRec *r = dialogRecord(d);
            EXPECT_EQ(fieldText(d, 0), "root") << c.stem;
            EXPECT_EQ(r->buttons[0], nullptr) << c.stem << "no Import beside Component here";
            XtCallbackList help = nullptr;
            XtVaGetValues(d, XmNhelpCallback, &help, nullptr);
            ASSERT_NE(help, nullptr) << c.stem;
            EXPECT_EQ(help[0].closure, &help_entries[c.help]) << c.stem;
            for (auto &t : c.typed)
                XmTextFieldSetString(r->texts[t.first], const_cast<char *>(t.second.c_str()));
            size_t before = box.calls().size();
            pressDialog(d, XmNokCallback);
            pump(30);
            auto calls = box.calls();
            ASSERT_EQ(calls.size(), before + 1) << c.stem << ::testing::PrintToString(boxTexts());
            EXPECT_EQ(calls[before].argv, c.want);
            EXPECT_EQ(calls[before].input, c.input) << c.stem;
            EXPECT_EQ(shape(tops(v)[0]), "root") << "the tree is not changed";
            // Opened again: the kept dialog, its first field set anew.
            XmTextFieldSetString(r->texts[0], const_cast<char *>("other"));
            c.open(item(22), v, nullptr);
            EXPECT_EQ(openDialogOf(v, c.stem), d) << c.stem;
            EXPECT_EQ(fieldText(d, 0), "root") << c.stem;
            XtUnmanageChild(d);
        }
        // Two nodes selected: message 1057 and no dialog; none selected: an
        // empty Component field.
        box.can("Report.view", "0 a\n");
        extend_fully(nullptr, v, nullptr);
        Widget root = tops(v)[0], a = nodeNamed(v, "a");
        ASSERT_NE(a, nullptr);
        singleClick(a, v, ControlMask);
        ASSERT_EQ(v->selectedCount, 2);
        closeBoxes();
        treecomp_defect_create(item(22), v, nullptr);
        EXPECT_EQ(openDialogOf(v, "Defect -open "), nullptr);
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"2059-064 This action requires that only one item be selected."}));
        closeBoxes();
        remove_from_selected(root, v);
        remove_from_selected(a, v);
        ASSERT_EQ(v->selectedCount, 0);
        treecomp_notify_create(item(22), v, nullptr);
        Widget n = openDialogOf(v, "Notify -create ");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(fieldText(n, 0), "");
        // A window built anew builds its dialogs anew.
        close_window(nullptr, (XtPointer)(long)WIN_COMP_TREE, nullptr);
        pump();
        ASSERT_EQ(xlumen.window[WIN_COMP_TREE], nullptr);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        v = compTreeView;
        ASSERT_NE(v, nullptr);
        treecomp_notify_create(item(22), v, nullptr);
        n = openDialogOf(v, "Notify -create ");
        ASSERT_NE(n, nullptr) << "the dialog of the window closed went with it";
        EXPECT_EQ(fieldText(n, 0), "root");
    });
}

// The dialogs that name the object of a tree: titled, labelled and preset
// for their tree (the initial component; the one selected file), Matching
// beside the field, OK and Help of their tree, the record knowing its view.
TEST(GuiTreeFrame, NameDialogsArePresetAndBelongToTheirTree) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        file_TreeView(nullptr, nullptr, nullptr);
        pump();
        ASSERT_NE(compTreeView, nullptr);
        ASSERT_NE(fileTreeView, nullptr);
        add_link(&xlumen.selection[WIN_FILE_TREE], 1, "src/a b.c", nullptr, nullptr, nullptr);
        xlumen.selection[WIN_FILE_TREE].count = 1;
        struct Case {
            XtCallbackProc open;
            TreeViewRec *view;
            const char *title, *label, *preset;
            int maxLength, help;
        };
        const Case cases[] = {
            {Create_Open_Dialog, compTreeView, "Set Initial Component", "Component:", "root", COMPONENT_NAME_LIMIT,
             42},
            {file_open_dialog, fileTreeView, "Set Path Name", "Path name:", "src/a b.c", 196, 71},
        };
        for (const Case &c : cases) {
            c.open(nullptr, c.view, nullptr);
            pump();
            Widget d = openDialogOf(c.view, "");
            ASSERT_NE(d, nullptr) << c.title;
            DialogRec *r = dialogRecord(d);
            XmString t = nullptr;
            XtVaGetValues(d, XmNdialogTitle, &t, nullptr);
            EXPECT_EQ(compoundText(t), c.title);
            XmStringFree(t);
            EXPECT_EQ(r->fieldCount, 1) << c.title;
            EXPECT_EQ(labelText(r->labels[0]), c.label) << c.title;
            EXPECT_EQ(fieldText(d, 0), c.preset) << c.title;
            int maxLength = 0;
            XtVaGetValues(r->texts[0], XmNmaxLength, &maxLength, nullptr);
            EXPECT_EQ(maxLength, c.maxLength - 1) << c.title << "one character fewer than its size";
            EXPECT_EQ(r->singleValue[0], 1) << c.title;
            ASSERT_NE(r->buttons[0], nullptr) << c.title;
            EXPECT_EQ(labelText(r->buttons[0]), uiText(717)) << c.title;
            EXPECT_EQ(r->treeView, c.view) << c.title;
            XtCallbackList help = nullptr;
            XtVaGetValues(d, XmNhelpCallback, &help, nullptr);
            ASSERT_NE(help, nullptr) << c.title;
            EXPECT_EQ(help[0].closure, &help_entries[c.help]) << c.title;
            XtUnmanageChild(d);
        }
    });
}

// The name fields of the tree windows' own dialogs (the component tree's
// node dialogs, the level tree's Open dialog) take the name table's limits
// as the list windows' dialogs and the programs do: each dialog's field
// table as it built it, every field that carries a name of the table.
TEST(GuiTreeFrame, TheTreeDialogsNameFieldsTakeTheNameTableLimits) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        kill_list(&xlumen.selection[11]);
        add_link(&xlumen.selection[11], 1, "l1", "r1", "", "");
        xlumen.selection[11].count = 1;
        level_TreeView(nullptr, (XtPointer)11L, nullptr);
        pump();
        ASSERT_NE(compTreeView, nullptr);
        ASSERT_NE(levelTreeView, nullptr);
        ASSERT_EQ(compTreeView->selectedCount, 1);
        const std::pair<int, NameKind> labels[] = {
            {745, NAME_RELEASE}, {773, NAME_LEVEL}, {748, NAME_COMPONENT}, {751, NAME_PROCESS},
            {742, NAME_LOGIN},   {743, NAME_LOGIN}, {867, NAME_AUTHORITY}, {865, NAME_INTEREST},
        };
        struct Case {
            XtCallbackProc open;
            TreeViewRec *view;
            int names;  // fields that carry a name of the table
        };
        const Case cases[] = {
            {treecomp_create_comp, compTreeView, 2},       {treecomp_modify_name, compTreeView, 1},
            {treecomp_reassign_owner, compTreeView, 1},    {treecomp_modify_properties, compTreeView, 1},
            {level_open_dialog, levelTreeView, 2},
        };
        for (const Case &c : cases) {
            c.open(item(22), c.view, nullptr);
            pump();
            int seen = 0;
            for (Widget d : findWidgets(c.view->shell, "prompt")) {
                DialogRec *r = dialogRecord(d);
                if (!XtIsManaged(d) || !r) continue;
                for (int k = 0; k < r->fieldCount && k < DIALOG_FIELDS; k++) {
                    if (!r->texts[k] || !r->labels[k] || !r->singleValue[k]) continue;
                    for (const auto &[label, kind] : labels) {
                        if (labelText(r->labels[k]) != uiText(label)) continue;
                        int maxLength = 0;
                        XtVaGetValues(r->texts[k], XmNmaxLength, &maxLength, nullptr);
                        EXPECT_EQ(maxLength, nameLimit(kind) - 1) << labelText(r->labels[k]);
                        seen++;
                    }
                }
                XtUnmanageChild(d);
            }
            EXPECT_EQ(seen, c.names) << "dialog " << &c - cases;
        }
    });
}

// The description fields of the component tree's own dialogs take the
// column table's limit and refuse on OK a multi-byte description one byte
// past its column, with the programs' width message, before any command
// runs; one byte less passes the check.
TEST(GuiTreeFrame, TheTreeDialogsHoldADescriptionToItsColumnsBytes) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        ASSERT_NE(compTreeView, nullptr);
        ASSERT_EQ(compTreeView->selectedCount, 1);
        const int column = textColumn(COLTEXT_DESCRIPTION);
        // 42 three-byte characters and one of two: 128 bytes in 43 characters.
        std::string over, at;
        for (int i = 0; i < (column - 2) / 3; i++) over += "\xe2\x82\xac";
        at = over + "x";
        over += "\xc3\xa9";
        ASSERT_EQ(static_cast<int>(over.size()), column);
        for (XtCallbackProc open : {treecomp_create_comp, treecomp_modify_properties}) {
            open(item(22), compTreeView, nullptr);
            pump();
            int seen = 0;
            for (Widget d : findWidgets(compTreeView->shell, "prompt")) {
                DialogRec *r = dialogRecord(d);
                if (!XtIsManaged(d) || !r) continue;
                for (int k = 0; k < r->fieldCount && k < DIALOG_FIELDS; k++) {
                    if (!r->texts[k] || !r->labels[k]) continue;
                    if (r->requiredTexts[k]) XmTextFieldSetString(r->texts[k], const_cast<char *>("x"));
                    if (labelText(r->labels[k]) != uiText(733)) continue;
                    int maxLength = 0;
                    XtVaGetValues(r->texts[k], XmNmaxLength, &maxLength, nullptr);
                    EXPECT_EQ(maxLength, textChars(COLTEXT_DESCRIPTION) - 1);
                    EXPECT_EQ(r->textBytes[k], column);
                    XmTextFieldSetString(r->texts[k], const_cast<char *>(over.c_str()));
                    seen++;
                }
                if (seen == 0) continue;
                clearBoxes(xlumen.appShell);
                size_t ran = box.calls().size();  // the tree's own reads
                pressOk(d);
                pump(50);
                EXPECT_EQ(box.calls().size(), ran);
                const std::string message = tavoMessageNumbers(1154, column, column - 1);
                EXPECT_EQ(errorTexts(xlumen.appShell), std::vector<std::string>{message});
                clearBoxes(xlumen.appShell);
                for (int k = 0; k < r->fieldCount && k < DIALOG_FIELDS; k++) {
                    if (r->texts[k] && r->labels[k] && labelText(r->labels[k]) == uiText(733))
                        XmTextFieldSetString(r->texts[k], const_cast<char *>(at.c_str()));
                }
                EXPECT_EQ(fields_fit_columns(r), 1);
                XtUnmanageChild(d);
            }
            EXPECT_EQ(seen, 1);
        }
    });
}

TEST(GuiCompTree, MenuBarCascadesShowTheirHelpPages) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*initialComponent:\troot\n");
    box.can("Report", comp("root"));
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        comp_TreeView(nullptr, nullptr, nullptr);
        pump();
        TreeViewRec *v = compTreeView;
        ASSERT_NE(v, nullptr);
        std::vector<Widget> bar = findWidgets(findWidgets(v->shell, "menubar")[0], "cascade");
        const std::pair<const char *, int> want[] = {{"Actions", 46}, {"Modify", 54}, {"Show", 58}};
        for (auto &w : want) {
            Widget c = nullptr;
            for (Widget b : bar)
                if (labelText(b) == w.first) c = b;
            ASSERT_NE(c, nullptr) << w.first;
            XtCallbackList help = nullptr;
            XtVaGetValues(c, XmNhelpCallback, &help, nullptr);
            ASSERT_NE(help, nullptr) << w.first;
            EXPECT_EQ(help[0].callback, FmHelpCB) << w.first;
            EXPECT_EQ(help[0].closure, &help_entries[w.second]) << w.first;
            XmAnyCallbackStruct cb = {XmCR_HELP, nullptr};
            XtCallCallbacks(c, XmNhelpCallback, &cb);
            pump();
            bool shown = false;
            for (Widget t : findWidgets(xlumen.appShell, "helpWindow")) {
                char *text = XmTextGetString(t);
                shown = shown || std::string(text) == help_entries[w.second].defaultText;
                XtFree(text);
            }
            EXPECT_TRUE(shown) << w.first;
        }
    });
}

}  // namespace

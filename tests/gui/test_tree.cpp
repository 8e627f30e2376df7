// test_tree.cpp - the Tree widget under Xvfb: golden node positions of both
// layouts (with a parent wider than its children, whose subtree and level
// tables are shifted), hiding and showing closing and reopening the gap,
// structural changes, size requests, a 1,000-level chain and 2,000
// siblings (16-bit positions wrap in a defined way).
#include "guikit.h"  // gtest before the X headers

#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdint>
#include <map>

#include "TreeP.h"
#include "stal.h"

namespace {

// A realized shell holding one Tree widget with the given resources.
struct TestTree {
    Widget shell, tree;
    std::map<std::string, Widget> nodes;
    explicit TestTree(int layout, Dimension hs = 15, Dimension vs = 15) {
        shell = XtVaAppCreateShell("treetest", "TreeTest", topLevelShellWidgetClass, xlumen.display, XtNwidth, 400,
                                   XtNheight, 300, nullptr);
        tree = XtVaCreateManagedWidget("tree", XstreeWidgetClass, shell, XtNtreeLayout, layout, XtNhorizontalSpace, hs,
                                       XtNverticalSpace, vs, nullptr);
        XtRealizeWidget(shell);
    }
    ~TestTree() { XtDestroyWidget(shell); }
    // A node of a fixed size under parent ("" for the top).
    Widget add(const std::string &name, const std::string &parent, Dimension w, Dimension h) {
        Widget p = parent.empty() ? nullptr : nodes.at(parent);
        Widget n = XtVaCreateManagedWidget(name.c_str(), widgetClass, tree, XtNwidth, w, XtNheight, h, XtNborderWidth,
                                           0, XtNsuperNode, p, nullptr);
        nodes[name] = n;
        return n;
    }
    // "x,y" of a node as the widget placed it.
    std::string at(const std::string &name) {
        Widget n = nodes.at(name);
        return std::to_string(n->core.x) + "," + std::to_string(n->core.y);
    }
    std::string all() {
        std::string s;
        for (auto &[name, w] : nodes) s += name + "=" + at(name) + " ";
        return s;
    }
    XstreePart &part() { return reinterpret_cast<XstreeWidget>(tree)->tree; }
};

// A (40x20) over B and C (30x10 each), then D (50x20) at the top.
void buildSample(TestTree &t) {
    t.add("A", "", 40, 20);
    t.add("B", "A", 30, 10);
    t.add("C", "A", 30, 10);
    t.add("D", "", 50, 20);
}

struct GoldenCase {
    int layout;
    const char *positions;
    Dimension width, height;
};

TEST(GuiTree, BothLayoutsPlaceTheNodesAtTheirGoldenPositions) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        const GoldenCase cases[] = {
            // left to right: depth along x (margin 2 + the 1-pixel root), parents centred on their children in y
            {0, "A=3,9 B=68,2 C=68,27 D=3,44 ", 100, 66},
            // top down: depth along y, siblings side by side in x
            {1, "A=19,3 B=2,38 C=47,38 D=74,3 ", 126, 50},
        };
        for (const GoldenCase &c : cases) {
            TestTree t(c.layout);
            buildSample(t);
            EXPECT_EQ(t.all(), c.positions) << "layout " << c.layout;
            EXPECT_EQ(t.part().laid_width, c.width) << "layout " << c.layout;
            EXPECT_EQ(t.part().laid_height, c.height) << "layout " << c.layout;
            EXPECT_GE(t.tree->core.width, c.width);
        }
        // Switching the layout of a built tree lays it out the other way.
        TestTree t(0);
        buildSample(t);
        XtVaSetValues(t.tree, XtNtreeLayout, 1, nullptr);
        EXPECT_EQ(t.all(), cases[1].positions);
        XtVaSetValues(t.tree, XtNtreeLayout, 0, nullptr);
        EXPECT_EQ(t.all(), cases[0].positions);
        // A single leaf stands at the margin, one pixel below the hidden root.
        TestTree one(1);
        one.add("L", "", 30, 10);
        EXPECT_EQ(one.at("L"), "2,3");
        EXPECT_EQ(one.part().laid_width, 34);
    });
}

TEST(GuiTree, AWideParentPushesItsSubtreeAndTheLevelsBelowIt) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        TestTree t(1);
        t.add("P", "", 100, 20);
        t.add("Q", "P", 20, 10);
        t.add("R", "P", 20, 10);
        t.add("P2", "", 20, 20);
        t.add("S", "P2", 20, 10);
        // P would start at -21: its children move right by 23 and P sits at
        // the margin; the next free x of level 2 moves with them, so S (and
        // then P2 over it) is placed after P's end.
        EXPECT_EQ(t.all(), "P=2,3 P2=117,3 Q=25,38 R=60,38 S=117,38 ");
        // One child: centred on each other unless the parent is larger.
        TestTree u(0);
        u.add("p", "", 30, 10);
        u.add("c", "p", 30, 30);
        EXPECT_EQ(u.at("p"), "3,12");
        EXPECT_EQ(u.at("c"), "48,2");
    });
}

TEST(GuiTree, HidingClosesTheGapAndShowingReopensEveryLevel) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        TestTree t(0);
        buildSample(t);
        t.add("E", "B", 20, 10);
        std::string full = t.all();
        Widget A = t.nodes["A"], B = t.nodes["B"];
        XacHideSubNodes(B);
        EXPECT_FALSE(XtIsManaged(t.nodes["E"]));
        EXPECT_FALSE(XacSubNodesManaged(B));
        XacHideSubNodes(A);
        EXPECT_FALSE(XacSubNodesManaged(A));
        EXPECT_TRUE(XacHasSubNodes(A));
        EXPECT_EQ(t.at("A"), "3,2") << "a leaf now";
        EXPECT_EQ(t.at("D"), "3,37") << "the gap is closed: 2 + 20 + 15";
        XacShowSubNodes(A);
        EXPECT_TRUE(XtIsManaged(t.nodes["E"])) << "showing reveals the whole subtree";
        EXPECT_EQ(t.all(), full);
        // A leaf has no sub-nodes to give.
        int n = -1;
        WidgetList subs = reinterpret_cast<WidgetList>(1);
        XacGetSubNodes(t.nodes["D"], &n, &subs);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(subs, nullptr);
        XacGetSubNodes(A, &n, &subs);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(subs[0], B);
    });
}

TEST(GuiTree, DeleteReparentAndSizeRequestsKeepTheStructure) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        TestTree t(0);
        t.add("A", "", 40, 20);
        for (const char *c : {"B", "C", "F"}) t.add(c, "A", 30, 10);
        t.add("E", "C", 20, 10);
        t.add("G", "E", 20, 10);
        t.add("D", "", 50, 20);
        Widget A = t.nodes["A"], D = t.nodes["D"];
        int childrenBefore = (int)reinterpret_cast<CompositeWidget>(t.tree)->composite.num_children;
        XacDeleteNode(t.nodes["C"]);
        int n = 0;
        WidgetList subs;
        XacGetSubNodes(A, &n, &subs);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(subs[0], t.nodes["B"]);
        EXPECT_EQ(subs[1], t.nodes["F"]) << "the remaining sub-nodes keep their order";
        EXPECT_EQ((int)reinterpret_cast<CompositeWidget>(t.tree)->composite.num_children, childrenBefore - 3)
            << "C, E and G are destroyed";
        for (const char *gone : {"C", "E", "G"}) t.nodes.erase(gone);
        // Reparenting appends the node as the new parent's last sub-node.
        XacReparentNode(t.nodes["B"], D);
        XacGetSubNodes(D, &n, &subs);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(subs[0], t.nodes["B"]);
        EXPECT_TRUE(XacHasParent(t.nodes["B"]));
        EXPECT_FALSE(XacHasParent(D));
        EXPECT_EQ(TREE_CONSTRAINT(t.nodes["B"])->tree.super_node, D);
        // Changing superNode moves the node too.
        XtVaSetValues(t.nodes["F"], XtNsuperNode, D, nullptr);
        XacGetSubNodes(D, &n, &subs);
        EXPECT_EQ(n, 2);
        XacGetSubNodes(A, &n, &subs);
        EXPECT_EQ(n, 0);
        // A node that asks to move is refused; a node that grows lays the tree out again.
        std::string before = t.all();
        XtWidgetGeometry move = {};
        move.request_mode = CWX;
        move.x = 200;
        EXPECT_EQ(XtMakeGeometryRequest(A, &move, nullptr), XtGeometryNo);
        EXPECT_EQ(t.all(), before);
        XtVaSetValues(t.nodes["B"], XtNheight, 60, nullptr);
        EXPECT_EQ(t.nodes["B"]->core.height, 60);
        EXPECT_NE(t.at("F"), "68,27") << t.all();
        EXPECT_EQ(t.at("F"), "68,77") << "F follows B's new height: 2 + 60 + 15";
        XacDeleteSubNodes(D);
        XacGetSubNodes(D, &n, &subs);
        EXPECT_EQ(n, 0);
    });
}

TEST(GuiTree, DeepChainsAndWideFamiliesGetDefinedPositions) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        {
            // 1,000 levels: every level starts at the margin (the tables grow).
            TestTree t(0);
            Widget parent = nullptr;
            std::vector<Widget> chain;
            reinterpret_cast<XstreeWidget>(t.tree)->tree.hold = 1;
            for (int i = 0; i < 1000; i++) {
                parent = XtVaCreateManagedWidget("n", widgetClass, t.tree, XtNwidth, 10, XtNheight, 10,
                                                 XtNborderWidth, 0, XtNsuperNode, parent, nullptr);
                chain.push_back(parent);
            }
            reinterpret_cast<XstreeWidget>(t.tree)->tree.hold = 0;
            xstreeLayout(t.tree);
            for (int level = 1; level <= 1000; level++) {
                Widget n = chain[level - 1];
                ASSERT_EQ(n->core.x, 25 * (level - 1) + 3) << level;
                ASSERT_EQ(n->core.y, 2) << level;
            }
            EXPECT_GE(t.part().horizontal->size, 1001);
            EXPECT_EQ(t.part().laid_width, 25 * 999 + 3 + 10 + 2);
            // Deleting the chain from its top destroys all of it.
            XacDeleteNode(chain[0]);
            EXPECT_EQ(reinterpret_cast<CompositeWidget>(t.tree)->composite.num_children, 1u) << "the hidden root";
        }
        {
            // 2,000 siblings need 70,000 pixels: positions wrap modulo 2^16.
            TestTree t(0);
            std::vector<Widget> kids;
            reinterpret_cast<XstreeWidget>(t.tree)->tree.hold = 1;
            for (int i = 0; i < 2000; i++)
                kids.push_back(XtVaCreateManagedWidget("k", widgetClass, t.tree, XtNwidth, 10, XtNheight, 20,
                                                       XtNborderWidth, 0, nullptr));
            reinterpret_cast<XstreeWidget>(t.tree)->tree.hold = 0;
            xstreeLayout(t.tree);
            for (int i = 0; i < 2000; i++) {
                auto expected = static_cast<int16_t>(static_cast<uint16_t>(2 + 35 * i));
                ASSERT_EQ(TREE_CONSTRAINT(kids[i])->tree.y, expected) << i;
                ASSERT_EQ(kids[i]->core.y, expected) << i;
                ASSERT_EQ(kids[i]->core.x, 3) << i;
            }
        }
    });
}

}  // namespace

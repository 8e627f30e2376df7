// test_lists.cpp - the list windows: the column layouts of all twenty
// windows, the raw-line parser (short, long and unterminated lines, invalid
// text, wide fields), a window filled through "Report -raw" with the
// recording programs, selections read back by the window's format, show
// actions that stop at the first failure, and the configurable-field
// answers that extend the layouts.
#include "guikit.h"  // gtest before the X headers

#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <Xm/List.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <fstream>
#include <map>

#include "configfields.h"
#include "stal.h"

namespace {

// The titles of a window's displayed columns, joined by ", ".
std::string shownTitles(int w) {
    std::string out;
    for (int c = 0; c < xlumen.displayCount[w]; c++) {
        if (c) out += ", ";
        const char *t = xlumen.columnTitle[w][xlumen.displayMap[w][c]];
        out += t ? t : "(none)";
    }
    return out;
}

TEST(GuiLists, EveryWindowShowsItsColumnsInOrder) {
    initialize();
    init_list();
    const char *expected[20] = {
        "Component, User ID, Authority, Type, User's Name, Area",
        "Prefix, Name, Release, Owner, State, Reference, Created, Updated, Abstract",
        "Release, Approver, Approver's Name, Area",
        "Prefix, Name, Path Name, Version, Type, Release, Level, Reference, Abstract",
        "Component, Owner, Owner's Name, Area, Process, Created, Deleted, Updated, Description",
        "Prefix, Name, Component, State, Originator, Owner, Severity, Age, Reference, Abstract",
        "Prefix, Name, Component, State, Originator, Owner, Age, Reference, Abstract",
        "Environment, Release, Tester, Tester's Name, Area",
        "Path Name, Release, Component, Current, Committed, Locked by, Mode, Created, Deleted, Updated",
        "Prefix, Name, Release, Component, State, Owner, Reference, Created, Updated, Abstract",
        "Login, Host Name, User ID, User's Name, Area",
        "Level, Release, State, Level Type, Owner, Area, Created, Committed, Updated",
        "Level, Release, Prefix, Name, Reference, Track Owner, Track Owner's Name, Area",
        "Component, User ID, Interest, User's Name, Area, User's Mail Address",
        "Release, Component, Owner, Owner's Name, Area, Process, Created, Deleted, Updated, Description",
        "Prefix, Name, Component, Release, State, Owner, Reference, Created, Updated, Abstract",
        "Prefix, Name, Release, Environment, Owner, State, Reference, Created, Updated, Abstract",
        "Prefix, Name, Release, State, Target, Level, Owner, Reference, Created, Updated, Abstract",
        "User ID, User's Name, Area, User's Mail Address, Superuser, Created, Deleted, Updated",
        "Prefix, Name, Owner, Component, State, Type, Reference, Created, Updated, Abstract",
    };
    const int rawCounts[20] = {6, 12, 4, 12, 13, 47, 42, 5, 37, 13, 5, 10, 8, 6, 15, 13, 12, 13, 31, 12};
    for (int w = 0; w < 20; w++) {
        EXPECT_EQ(shownTitles(w), expected[w]) << "window " << w;
        EXPECT_EQ(xlumen.rawFieldCount[w], rawCounts[w]) << "window " << w;
        EXPECT_EQ(get_num_fields(xlumen.rawFieldCount[w], xlumen.displayMap[w]), xlumen.displayCount[w]);
    }
    EXPECT_EQ(xlumen.displayMap[8][0], 11) << "the files window starts with the path name";
    EXPECT_EQ(xlumen.baseWidth[12][5], 19) << "Track Owner's Name + 1";
    EXPECT_EQ(xlumen.baseWidth[5][6], 1) << "an untitled field";
    for (int w = 20; w < WIN_COUNT; w++) {
        EXPECT_EQ(xlumen.rawFieldCount[w], 0);
        EXPECT_EQ(xlumen.displayCount[w], 0);
        EXPECT_EQ(xlumen.displayMap[w][0], -1);
    }
    EXPECT_STREQ(xlumen.selection[0].key[2], "authorityName");
}

// The lines that fill_choices makes of raw text for a layout of three raw
// fields shown as 2, 0 with base widths 1.
std::vector<std::string> choices(const char *raw, int *widthsOut = nullptr) {
    int widths[MAX_COLUMNS], map[MAX_COLUMNS];
    for (int i = 0; i < MAX_COLUMNS; i++) widths[i] = 1, map[i] = -1;
    map[0] = 2, map[1] = 0;
    ListItemTable table;
    char *copy = strdup(raw);
    fill_choices(copy, widths, map, 3, &table);
    std::vector<std::string> out;
    for (int i = 0; i < table.count; i++) {
        char *t = getNLstring(table.items[i]);
        out.push_back(t ? t : "");
        XtFree(t);
    }
    free_table(&table);
    if (widthsOut) {
        size_t n = strlen(raw);
        std::vector<wchar_t> wide(n + 1);
        mbstowcs(wide.data(), raw, n + 1);
        analyse_buffer(wide.data(), widths, 3, nullptr);
        memcpy(widthsOut, widths, 3 * sizeof(int));
    }
    free(copy);
    return out;
}

struct ParseCase {
    const char *raw;
    std::vector<std::string> lines;
};

TEST(GuiLists, RawLinesAreSplitByPositionAndPadded) {
    initialize();
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const ParseCase cases[] = {
        {"a|bb|ccc\nxx|y|z\n", {"ccc a  ", "z   xx "}},
        {"a|bb|ccc\nxx\n", {"ccc a  ", "    xx "}},            // fewer fields: empty, padded
        {"a|bb|ccc|extra|more\n", {"ccc a "}},                // more fields: the rest is not read
        {"a|bb|ccc", {"ccc a "}},                             // no final newline
        {"|bb|\n", {"  "}},                                   // empty fields
        {"", {}},
        {"\xc3\xa9t\xc3\xa9|b|\xe4\xb8\xad\n", {"\xe4\xb8\xad \xc3\xa9t\xc3\xa9 "}},  // characters, not bytes
    };
    for (const ParseCase &c : cases) EXPECT_EQ(choices(c.raw), c.lines) << c.raw;
    int widths[3];
    choices("abc|x|y\nabcdefgh|x|y\n", widths);
    EXPECT_EQ(widths[0], 9) << "the widest value plus one";
    choices("a|x|y\n", widths);
    EXPECT_EQ(widths[0], 2) << "a value as wide as the column still widens it";
    // A field of more than 196 characters is padded as if it were 196 wide.
    std::string longField(300, 'q');
    std::vector<std::string> l = choices((longField + "|b|c\n").c_str());
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].size(), 2u + 300u + (301u - 196u));
    setlocale(LC_CTYPE, "C");
}

// The lines of a window's list.
std::vector<std::string> listLines(int w) {
    std::vector<std::string> out;
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(xlumen.list[w], XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        out.push_back(t ? t : "");
        XtFree(t);
    }
    return out;
}

const char *const ACCESS_RAW =
    "root|alice|Alice A|Lab 1|general|granted\n"
    "root|bob|Bob B|Lab 2|admin|restricted\n"
    "kernel|carol|Carol C|Lab 3|general|granted\n";

TEST(GuiLists, AWindowIsFilledFromTheReportAndItsSelectionReadBack) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        size_t before = box.calls().size();
        open_list_window(0, "compName in ('root','kernel') and userLogin <> 'x'");
        pump();
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().argv, (std::vector<std::string>{"Report", "-raw", "-view", "AccessView", "-where",
                                                               "compName in ('root','kernel') and userLogin <> 'x'"}));
        // Columns: Component 10, User ID 8, Authority 10, Type 11 ("restricted"
        // + 1), User's Name 12, Area 6 ("Lab 1" as wide as "Area " + 1).
        auto pad = [](std::vector<std::pair<std::string, size_t>> cols) {
            std::string l;
            for (auto &c : cols) l += c.first + std::string(c.second - c.first.size(), ' ');
            return l;
        };
        const size_t W[6] = {10, 8, 10, 11, 12, 6};
        auto line = [&](const char *a, const char *b, const char *c, const char *d, const char *e, const char *f) {
            return pad({{a, W[0]}, {b, W[1]}, {c, W[2]}, {d, W[3]}, {e, W[4]}, {f, W[5]}});
        };
        EXPECT_EQ(listLines(0), (std::vector<std::string>{line("root", "alice", "general", "granted", "Alice A", "Lab 1"),
                                                          line("root", "bob", "admin", "restricted", "Bob B", "Lab 2"),
                                                          line("kernel", "carol", "general", "granted", "Carol C", "Lab 3")}));
        EXPECT_EQ(titleLine(0), line("Component", "User ID", "Authority", "Type", "User's Name", "Area"));
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "0 out of 3 selected");
        EXPECT_STREQ(xlumen.whereClause[0], "compName in ('root','kernel') and userLogin <> 'x'");
        selectLines(0, {3, 1});
        ASSERT_EQ(anySelection(0), 2);
        SelectionRecord *r = xlumen.selection[0].head;
        EXPECT_STREQ(r->key[0], "root");
        EXPECT_STREQ(r->key[1], "alice");
        EXPECT_STREQ(r->key[2], "general");
        EXPECT_STREQ(r->key[3], "");
        EXPECT_EQ(r->position, 1);
        EXPECT_STREQ(r->next->key[1], "carol");
        EXPECT_EQ(labelOf(xlumen.recordArea[0]), "2 out of 3 selected");
        screenshot(xlumen.window[0], "list-access");
        selectLines(0, {});
        EXPECT_EQ(anySelection(0), 0);
        // A failing report leaves the list and shows its error.
        box.can("Report", "", "no such view\n");
        EXPECT_EQ(issue_report("x = 1", 0, xlumen.window[0], False), -1);
        EXPECT_EQ(listLines(0).size(), 3u);
        // Invalid text: message 1049 and an empty list.
        box.can("Report", "root|\xff\xfe|x\n");
        EXPECT_EQ(issue_report("x = 2", 0, xlumen.window[0], False), 0);
        EXPECT_TRUE(listLines(0).empty());
        std::vector<Widget> boxes = messageBoxes(xlumen.appShell);
        bool saw1049 = false;
        for (Widget b : boxes) saw1049 |= boxText(b).rfind("2059-056", 0) == 0;
        EXPECT_TRUE(saw1049);
        // A clause that would pass the command buffer is refused, nothing runs.
        before = box.calls().size();
        std::string huge(4100, 'x');
        EXPECT_EQ(issue_report(huge.c_str(), 0, xlumen.window[0], False), -1);
        EXPECT_EQ(box.calls().size(), before);
    });
}

// The root x of the leftmost pixel of w, in rows y0 to y1 of w and from
// column fromX on, that differs from the pixel at (fromX, y0): where the
// first character of a line begins on the screen; -1 for none.
// With last set, the rightmost such pixel before column toX: where the
// line ends.  The pixels are read from the window of w's shell, as the
// screen shows them, so that a part of w outside its clip counts as what
// covers it there.
int firstInk(Widget w, int fromX, int y0, int y1, bool last = false, int toX = -1) {
    Widget shell = GetTopShell(w);
    Position sx = 0, sy = 0, wx = 0, wy = 0;
    XtTranslateCoords(shell, 0, 0, &sx, &sy);
    XtTranslateCoords(w, 0, 0, &wx, &wy);
    Dimension width = 0, height = 0, sw = 0, shh = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XtVaGetValues(shell, XmNwidth, &sw, XmNheight, &shh, nullptr);
    XImage *img = XGetImage(XtDisplay(shell), XtWindow(shell), 0, 0, sw, shh, AllPlanes, ZPixmap);
    if (!img) return -1;
    int dx = wx - sx, dy = wy - sy;
    if (fromX + dx < 0) fromX = -dx;
    unsigned long bg = XGetPixel(img, fromX + dx, y0 + dy);
    int found = -1, end = toX < 0 ? width : toX;
    if (end + dx > sw) end = sw - dx;
    for (int x = fromX; x < end && (last || found < 0); x++)
        for (int y = y0; y <= y1 && y < height && y + dy < shh; y++)
            if (XGetPixel(img, x + dx, y + dy) != bg) {
                found = x;
                break;
            }
    XDestroyImage(img);
    if (found < 0) return -1;
    return wx + found;
}

// The columns of ink of rows y0 to y1 of w from root column rootX on,
// count columns, read as firstInk reads them.  Element i is set when
// root column rootX + i has a pixel unlike that row's first.
std::vector<bool> inkColumns(Widget w, int rootX, int y0, int y1, int count) {
    Widget shell = GetTopShell(w);
    Position sx = 0, sy = 0, wx = 0, wy = 0;
    XtTranslateCoords(shell, 0, 0, &sx, &sy);
    XtTranslateCoords(w, 0, 0, &wx, &wy);
    Dimension width = 0, height = 0;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, nullptr);
    std::vector<bool> ink((size_t)count, false);
    XImage *img = XGetImage(XtDisplay(shell), XtWindow(shell), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!img) return ink;
    int x0 = rootX - sx;
    for (int y = wy - sy + y0; y <= wy - sy + y1 && y < height; y++) {
        unsigned long bg = XGetPixel(img, x0, y);
        for (int i = 0; i < count && x0 + i < width; i++)
            if (XGetPixel(img, x0 + i, y) != bg) ink[(size_t)i] = true;
    }
    XDestroyImage(img);
    return ink;
}

TEST(GuiLists, TheColumnTitlesStandOverTheirColumns) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    // A line with the words of the title line.
    box.can("Report", "Component|User ID|User's Name|Area|Authority|Type\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget shell = open_list_window(0, "1=1");
        pump();
        XtVaSetValues(shell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        XRaiseWindow(xlumen.display, XtWindow(shell));
        pump(300);
        Widget text = nullptr, list = xlumen.list[0];
        XtVaGetValues(xlumen.titleWindow[0], XmNworkWindow, &text, nullptr);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(titleLine(0).rfind("Component User ID", 0), 0u) << titleLine(0);
        Dimension th = 0, shadow = 0, highlight = 0;
        XtVaGetValues(text, XmNheight, &th, nullptr);
        XtVaGetValues(list, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, nullptr);
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        ASSERT_TRUE(XmListPosToBounds(list, 1, &x, &y, &w, &h));
        int title = firstInk(text, 0, 1, th - 2);
        int line = firstInk(list, shadow + highlight + 1, y + 1, y + h - 2);
        ASSERT_GT(title, 0);
        ASSERT_GT(line, 0);
        // The list draws its compound strings a pixel further in than the
        // text field draws its text: a pixel either way is aligned.
        EXPECT_LE(abs(line - title), 1) << "the title begins " << line - title << " pixels left of its column";
        // Title and line read alike, so they end alike: the two are drawn
        // in one font.
        ASSERT_EQ(listItems(list)[0], titleLine(0));
        Dimension lw = 0;
        XtVaGetValues(list, XmNwidth, &lw, nullptr);
        int titleEnd = firstInk(text, 0, 1, th - 2, true);
        int lineEnd = firstInk(list, shadow + highlight + 1, y + 1, y + h - 2, true, lw - shadow - highlight - 1);
        EXPECT_LE(abs(lineEnd - titleEnd), 1) << "the title line ends " << lineEnd - titleEnd << " pixels before its line";
        screenshot(shell, "list-access-aligned");
    });
}

// The shift (in pixels, -limit to limit) that best lays the ink columns
// of b onto those of a: 0 when the two show the same text at one place.
int bestShift(const std::vector<bool> &a, const std::vector<bool> &b, int limit) {
    int best = 0, bestScore = -1, n = (int)a.size();
    for (int d = -limit; d <= limit; d++) {
        int score = 0;
        for (int i = limit; i < n - limit; i++) score += a[(size_t)i] == b[(size_t)(i + d)];
        if (score > bestScore || (score == bestScore && abs(d) < abs(best))) best = d, bestScore = score;
    }
    return best;
}

TEST(GuiLists, TheColumnTitlesScrollWithTheirColumns) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    // A line with the words of the title line, far wider than the window.
    box.can("Report", "Component|User ID|User's Name|Area|Authority|Type\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget shell = open_list_window(0, "1=1");
        pump();
        XtVaSetValues(shell, XmNx, (Position)0, XmNy, (Position)0, XmNwidth, (Dimension)260, nullptr);
        XRaiseWindow(xlumen.display, XtWindow(shell));
        pump(300);
        Widget text = nullptr, list = xlumen.list[0], bar = nullptr;
        XtVaGetValues(xlumen.titleWindow[0], XmNworkWindow, &text, nullptr);
        XtVaGetValues(XtParent(list), XmNhorizontalScrollBar, &bar, nullptr);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(listItems(list)[0], titleLine(0)) << "title and line read alike";
        Dimension th = 0, barW = 0, barH = 0, lw = 0;
        XtVaGetValues(text, XmNheight, &th, nullptr);
        XtVaGetValues(bar, XmNwidth, &barW, XmNheight, &barH, nullptr);
        XtVaGetValues(list, XmNwidth, &lw, nullptr);
        Position x = 0, y = 0, listX = 0, listY = 0;
        Dimension w = 0, h = 0;
        ASSERT_TRUE(XmListPosToBounds(list, 1, &x, &y, &w, &h));
        XtTranslateCoords(list, 0, 0, &listX, &listY);
        // Title and line are compared over the inside of the list: the
        // shift that lays the title's ink onto the line's is 0 (a pixel
        // either way) while the title stands over its columns.
        int from = listX + 20, count = lw - 40;
        // The list's text lies inside its shadow, highlight and margin.
        Dimension shadow = 0, highlight = 0, margin = 0, barW0 = 0;
        XtVaGetValues(list, XmNshadowThickness, &shadow, XmNhighlightThickness, &highlight, XmNlistMarginWidth,
                      &margin, nullptr);
        Widget vbar = nullptr;
        XtVaGetValues(XtParent(list), XmNverticalScrollBar, &vbar, nullptr);
        if (vbar) XtVaGetValues(vbar, XmNwidth, &barW0, nullptr);
        int inset = shadow + highlight + margin - 1;
        ASSERT_GT(count, 120);
        auto check = [&](const char *how) {
            pump(300);
            XtVaGetValues(list, XmNwidth, &lw, nullptr);
            XtTranslateCoords(list, 0, 0, &listX, &listY);
            count = lw - 40;
            int value = 0, slider = 0, inc = 0, page = 0;
            XmScrollBarGetValues(bar, &value, &slider, &inc, &page);
            std::vector<bool> title = inkColumns(text, from, 1, th - 2, count);
            std::vector<bool> line = inkColumns(list, from, y + 1, y + h - 2, count);
            EXPECT_GT(std::count(line.begin(), line.end(), true), 20) << how << ": the line shows";
            int shift = bestShift(line, title, 60);
            // Nothing of the title shows over the list's margins or its
            // vertical bar, where the list shows no text.
            std::vector<bool> left = inkColumns(text, listX, 1, th - 2, inset);
            std::vector<bool> right = inkColumns(text, listX + lw - inset, 1, th - 2, inset + barW0);
            EXPECT_EQ(std::count(left.begin(), left.end(), true), 0) << how << ": the title shows left of the list's text";
            EXPECT_EQ(std::count(right.begin(), right.end(), true), 0) << how << ": the title shows right of the list's text";
            EXPECT_LE(abs(shift), 1) << how << " (list scrolled to " << value << "): the title stands " << shift
                                     << " pixels off its columns";
            return value;
        };
        int start = check("unscrolled");
        // Each way a user scrolls sideways.  Clicks on the bar: its right
        // arrow, the trough right of the slider; keys in the list; then the
        // slider dragged back a little.
        userClickAt(bar, barW - barH / 2, barH / 2);
        int arrow = check("the right arrow");
        EXPECT_GT(arrow, start) << "the click scrolled the list";
        // The keys go to the list, as after a click with a window manager
        // that gives the window the focus.
        userClick(list);
        XSetInputFocus(xlumen.display, XtWindow(shell), RevertToParent, CurrentTime);
        XmProcessTraversal(list, XmTRAVERSE_CURRENT);
        pump();
        userKeys("Right Right Right");
        int keys = check("the Right key");
        EXPECT_GT(keys, arrow) << "the keys scrolled the list";
        userClickAt(bar, barW - barH - 3, barH / 2);
        int trough = check("a page right");
        EXPECT_GT(trough, keys);
        userKeys("ctrl+Left");
        EXPECT_LT(check("a page left by key"), trough);
        int value = 0, slider = 0, inc = 0, page = 0;
        XmScrollBarGetValues(bar, &value, &slider, &inc, &page);
        XmScrollBarSetValues(bar, value / 2 + 7, slider, inc, page, True);
        check("the slider set");
        userKeys("End");
        check("the End key");
        // A wider window: the list scrolls back as far as it must.
        XtVaSetValues(shell, XmNwidth, (Dimension)330, nullptr);
        check("the window widened");
        screenshot(shell, "list-access-scrolled");
    });
}

TEST(GuiLists, AWindowOpenedAtTheScreensCornerStaysOnTheScreen) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        int sw = WidthOfScreen(XtScreen(xlumen.appShell)), sh = HeightOfScreen(XtScreen(xlumen.appShell));
        // The user leaves the pointer near the lower right corner, then the
        // window opens at the pointer.
        std::string move = "xdotool mousemove --sync " + std::to_string(sw - 3) + " " + std::to_string(sh - 3);
        ASSERT_EQ(system(move.c_str()), 0);
        Widget shell = open_list_window(0, "1=1");
        pump();
        Position x = 0, y = 0;
        Dimension w = 0, h = 0;
        XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, nullptr);
        ASSERT_GT(w, 100);
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(xlumen.display, XtWindow(shell), &a));
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.width, sw) << "the window reaches past the right edge";
        EXPECT_LE(a.y + a.height, sh) << "the window reaches past the bottom";
        EXPECT_GT(a.x, sw / 4) << "the window stays near the pointer";
    });
}

// How a window manager's frame shows itself to the client: the extents it
// announces on the window, or the frame window it puts the window into.
enum class FrameGiven { Announced, FrameWindow };

TEST(GuiLists, AWindowOpenedLowOnTheScreenKeepsItsWholeFrameOnIt) {
    NEED_XVFB();
    struct Case {
        const char *name;
        FrameGiven given;
        int left, right, top, bottom;
        double pointerX;  // where the pointer stands, as a share of the screen's width
    } const cases[] = {
        {"announced extents, pointer low in the middle", FrameGiven::Announced, 4, 4, 21, 4, 0.5},
        {"announced extents, pointer at the lower right", FrameGiven::Announced, 5, 7, 30, 5, 1.0},
        {"a frame window, pointer low in the middle", FrameGiven::FrameWindow, 6, 6, 24, 6, 0.5},
        {"a frame window, pointer at the lower right", FrameGiven::FrameWindow, 3, 9, 28, 8, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GuiSandbox box;
        box.tavorc("*family:\tfam1\n*userID:\tbob\n");
        box.can("Report", ACCESS_RAW);
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            Display *d = xlumen.display;
            Window tasks = XtWindow(xlumen.appShell), root = DefaultRootWindow(d);
            // The manager frames the Tasks window, the client's first.
            if (c.given == FrameGiven::Announced) {
                long v[4] = {c.left, c.right, c.top, c.bottom};
                XChangeProperty(d, tasks, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                                PropModeReplace, reinterpret_cast<unsigned char *>(v), 4);
            } else {
                XWindowAttributes a;
                ASSERT_TRUE(XGetWindowAttributes(d, tasks, &a));
                Window frame = XCreateSimpleWindow(d, root, 10, 10, a.width + c.left + c.right,
                                                   a.height + c.top + c.bottom, 0, 0, 0);
                XReparentWindow(d, tasks, frame, c.left, c.top);
                XMapWindow(d, frame);
            }
            pump();
            int sw = WidthOfScreen(XtScreen(xlumen.appShell)), sh = HeightOfScreen(XtScreen(xlumen.appShell));
            std::string move = "xdotool mousemove --sync " + std::to_string((int)(c.pointerX * (sw - 3))) + " " +
                               std::to_string(sh - 3);
            ASSERT_EQ(system(move.c_str()), 0);
            Widget shell = open_list_window(0, "1=1");
            pump();
            XWindowAttributes a;
            ASSERT_TRUE(XGetWindowAttributes(d, XtWindow(shell), &a));
            ASSERT_GT(a.width, 100);
            // No manager runs here: the window stands where it asked to be,
            // and its frame's top left corner would stand there.
            int outerW = a.width + 2 * a.border_width, outerH = a.height + 2 * a.border_width;
            EXPECT_GE(a.x, 0);
            EXPECT_GE(a.y, 0);
            EXPECT_LE(a.x + outerW + c.left + c.right, sw) << "the frame reaches past the right edge";
            EXPECT_LE(a.y + outerH + c.top + c.bottom, sh) << "the frame reaches past the bottom";
            EXPECT_GT(a.y + outerH + c.top + c.bottom, sh - 3) << "the window stays as low as it can";
        });
    }
}

// The frame window that a window manager put the top-level window win
// into: its ancestor just below the root; win itself when unframed.
Window frameWindow(Display *d, Window win) {
    Window frame = win;
    for (Window w = win;;) {
        Window root = None, parent = None, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return frame;
        if (kids) XFree(kids);
        if (parent == root || parent == None) return frame;
        frame = w = parent;
    }
}

// Under a real window manager (twm, which gives every window a title bar
// and borders of its own and announces no extents), a window opened at
// the pointer near each edge has its whole frame on the screen.
TEST(GuiLists, UnderAWindowManagerAWindowOpenedAtAnEdgeHasItsFrameOnTheScreen) {
    NEED_XVFB();
    if (access("/usr/bin/twm", X_OK) != 0) TEST_CANNOT_RUN("twm is not installed");
    struct Case {
        const char *name;
        double x, y;  // where the pointer stands, as shares of the screen's width and height
    } const cases[] = {
        {"bottom", 0.5, 1.0},  {"right", 1.0, 0.5},      {"lower right corner", 1.0, 1.0},
        {"lower left corner", 0.0, 1.0}, {"upper right corner", 1.0, 0.0},
    };
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    std::string rc = box.home + "/twmrc";
    // The machine's X server has the one font "fixed": twm ends at start-up
    // without a font it can open.
    std::ofstream(rc) << "UsePPosition \"on\"\nRandomPlacement\nNoGrabServer\nBorderWidth 3\n"
                         "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\nIconFont \"fixed\"\n"
                         "IconManagerFont \"fixed\"\n";
    pid_t wm = fork();
    if (wm == 0) {
        setenv("DISPLAY", kitServer->display.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        execl("/usr/bin/twm", "twm", "-f", rc.c_str(), (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(wm, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            Display *d = xlumen.display;
            Window tasks = XtWindow(xlumen.appShell);
            // The manager frames the Tasks window, the client's first.
            for (int i = 0; i < 100 && frameWindow(d, tasks) == tasks; i++) pump(100);
            ASSERT_NE(frameWindow(d, tasks), tasks) << "twm framed the Tasks window";
            int sw = WidthOfScreen(XtScreen(xlumen.appShell)), sh = HeightOfScreen(XtScreen(xlumen.appShell));
            std::string move = "xdotool mousemove --sync " + std::to_string((int)(c.x * (sw - 3)) + 1) + " " +
                               std::to_string((int)(c.y * (sh - 3)) + 1);
            ASSERT_EQ(system(move.c_str()), 0);
            Widget shell = open_list_window(0, "1=1");
            Window win = XtWindow(shell), frame = win;
            for (int i = 0; i < 100 && (frame = frameWindow(d, win)) == win; i++) pump(100);
            ASSERT_NE(frame, win) << "twm framed the window";
            // The placement is checked again once framed: wait for the
            // frame to settle.
            XWindowAttributes a = {}, was = {};
            for (int i = 0; i < 20; i++) {
                pump(150);
                was = a;
                ASSERT_TRUE(XGetWindowAttributes(d, frame, &a));
                if (i > 2 && a.x == was.x && a.y == was.y) break;
            }
            int outerW = a.width + 2 * a.border_width, outerH = a.height + 2 * a.border_width;
            EXPECT_GE(a.x, 0) << "the frame reaches past the left edge";
            EXPECT_GE(a.y, 0) << "the frame reaches past the top";
            EXPECT_LE(a.x + outerW, sw) << "the frame reaches past the right edge";
            EXPECT_LE(a.y + outerH, sh) << "the frame reaches past the bottom";
            screenshotWindow(kitServer->display, DefaultRootWindow(d),
                             std::string("list-access-framed-") + (c.x > 0.9 ? "right" : "left") +
                                 (c.y > 0.9 ? "-bottom" : c.y < 0.1 ? "-top" : ""));
        });
    }
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
}

// The frame that a stand-in manager announces: its width on each side,
// the title bar in top.
struct Extents {
    long left, right, top, bottom;
};

// Starts a stand-in window manager on display that frames no window but
// announces a frame on each one it is asked to map (_NET_FRAME_EXTENTS):
// the first window gets first, every later one later.  It places a window
// inside its frame as a manager does for the default gravity (the place a
// window asks for is its frame's top left corner) and grants every
// configure request in that sense.  Returns its pid once it holds the
// root's redirection, or -1; the caller ends it.
pid_t startAnnouncingManager(const std::string &display, Extents first, Extents later) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        Display *d = XOpenDisplay(display.c_str());
        if (!d) _exit(1);
        Window root = DefaultRootWindow(d);
        // A second manager gets BadAccess here, and the default handler
        // ends the process before it says it is ready.
        XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(d, False);
        if (write(ready[1], "y", 1) != 1) _exit(1);
        close(ready[1]);
        Atom atom = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        std::map<Window, Extents> framed;
        for (;;) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapRequest) {
                Window w = e.xmaprequest.window;
                if (!framed.count(w)) {
                    Extents f = framed.empty() ? first : later;
                    framed[w] = f;
                    long v[4] = {f.left, f.right, f.top, f.bottom};
                    XChangeProperty(d, w, atom, XA_CARDINAL, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char *>(v), 4);
                    XWindowAttributes a;
                    if (XGetWindowAttributes(d, w, &a)) XMoveWindow(d, w, a.x + (int)f.left, a.y + (int)f.top);
                }
                XMapWindow(d, w);
            } else if (e.type == ConfigureRequest) {
                const XConfigureRequestEvent &r = e.xconfigurerequest;
                XWindowChanges c = {};
                c.x = r.x, c.y = r.y, c.width = r.width, c.height = r.height;
                c.border_width = r.border_width, c.sibling = r.above, c.stack_mode = r.detail;
                auto at = framed.find(r.window);
                if (at != framed.end()) c.x += (int)at->second.left, c.y += (int)at->second.top;
                XConfigureWindow(d, r.window, (unsigned)r.value_mask, &c);
            } else if (e.type == DestroyNotify) {
                framed.erase(e.xdestroywindow.window);
            }
            XFlush(d);
        }
    }
    close(ready[1]);
    char c = 0;
    bool up = pid > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (pid > 0 && !up) waitpid(pid, nullptr, 0);
    return up ? pid : -1;
}

// The manager frames a later window more thickly than the client's first:
// the place chosen when the window pops up, from the first window's frame,
// is checked again once the window has its own frame, which then comes
// back onto the screen whole.
TEST(GuiLists, AWindowFramedMoreThicklyThanTheFirstComesBackOnTheScreenOnceFramed) {
    NEED_XVFB();
    const Extents first = {2, 2, 18, 2}, later = {6, 14, 70, 9};
    struct Case {
        const char *name;
        double x;  // where the pointer stands, as a share of the screen's width; it stands at the bottom
    } const cases[] = {{"pointer low in the middle", 0.5}, {"pointer at the lower right", 1.0}};
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each client: the Tasks window is the first
        // window it maps.
        pid_t wm = startAnnouncingManager(kitServer->display, first, later);
        ASSERT_GT(wm, 0) << "the stand-in manager holds the root";
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            Display *d = xlumen.display;
            int sw = WidthOfScreen(XtScreen(xlumen.appShell)), sh = HeightOfScreen(XtScreen(xlumen.appShell));
            std::string move = "xdotool mousemove --sync " + std::to_string((int)(c.x * (sw - 3))) + " " +
                               std::to_string(sh - 3);
            ASSERT_EQ(system(move.c_str()), 0);
            Widget shell = open_list_window(0, "1=1");
            Window win = XtWindow(shell);
            Atom atom = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
            auto announced = [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char *data = nullptr;
                bool has = XGetWindowProperty(d, win, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                                              &data) == Success && count == 4;
                if (data) XFree(data);
                return has;
            };
            for (int i = 0; i < 100 && !announced(); i++) pump(100);
            ASSERT_TRUE(announced()) << "the manager framed the window";
            // The place is checked again once framed: wait for the window
            // to settle.
            XWindowAttributes a = {}, was = {};
            for (int i = 0; i < 20; i++) {
                pump(150);
                was = a;
                ASSERT_TRUE(XGetWindowAttributes(d, win, &a));
                if (i > 2 && a.x == was.x && a.y == was.y) break;
            }
            int outerW = a.width + 2 * a.border_width, outerH = a.height + 2 * a.border_width;
            ASSERT_GT(outerW, 100);
            int frameX = a.x - (int)later.left, frameY = a.y - (int)later.top;
            int frameRight = a.x + outerW + (int)later.right, frameBottom = a.y + outerH + (int)later.bottom;
            EXPECT_GE(frameX, 0) << "the frame reaches past the left edge";
            EXPECT_GE(frameY, 0) << "the frame reaches past the top";
            EXPECT_LE(frameRight, sw) << "the frame reaches past the right edge";
            EXPECT_LE(frameBottom, sh) << "the frame reaches past the bottom";
            EXPECT_GT(frameBottom, sh - 3) << "the window stays as low as it can";
            screenshotWindow(kitServer->display, DefaultRootWindow(d),
                             std::string("list-access-thick-frame-") + (c.x > 0.9 ? "right" : "middle"));
        });
        kill(wm, SIGTERM);
        waitpid(wm, nullptr, 0);
    }
}

TEST(GuiLists, ShowActionsStopAtTheFirstFailure) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        SelectionBlock block = {};
        for (const char *k : {"one", "two", "three"}) add_link(&block, 1, k, "", "", "");
        block.count = 3;
        show_action(xlumen.appShell, &block.head, [](char *command, SelectionRecord *r) {
            snprintf(command, 4096, "echo out-%s; test %s != two || echo bad-%s >&2", r->key[0], r->key[0], r->key[0]);
        });
        EXPECT_EQ(infoWindowCount(), 1);
        EXPECT_EQ(infoText(), "out-one\nout-two\n") << "the third never ran";
        bool sawError = false;
        for (Widget b : messageBoxes(xlumen.appShell)) sawError |= boxText(b) == "bad-two\n";
        EXPECT_TRUE(sawError);
        show_action(xlumen.appShell, &block.head, [](char *command, SelectionRecord *) { strcpy(command, "true"); });
        EXPECT_EQ(infoText(), "out-one\nout-two\n") << "no output, the window keeps its text";
        SelectionRecord *second = block.head->next;
        remove_link(&block, nullptr, block.head);
        EXPECT_EQ(block.head, second);
        EXPECT_EQ(block.head->previous, nullptr);
        EXPECT_EQ(block.count, 2);
        kill_list(&block);
        EXPECT_EQ(block.head, nullptr);
    });
}

TEST(GuiLists, SelectionFormatsReadTheKeyFields) {
    struct Case {
        std::vector<std::string> fields;
        const char *format;
        std::vector<std::string> keys;
        const char *why;
    };
    const Case cases[] = {
        {{"pfx", "d17", "comp", "open"}, "%*s %s", {"d17", ""}, "a skipped column"},
        {{"", "d17", "comp", "open"}, "%*s %s %s", {"d17", "comp"}, "an empty prefix column is not the name"},
        {{"lvl", "rel"}, "%s %s %*s %s", {"lvl", "rel", ""}, "a short line gives empty keys"},
        {{"a", "b", "c", "d", "e"}, "", {""}, "no format, no keys"},
        {{"src/a b.c", "r1", "open"}, "%s %s", {"src/a b.c", "r1"}, "a blank inside a name stays in it"},
        {{"it's", "", "r2"}, "%s %s %s", {"it's", "", "r2"}, "an empty middle column keeps its place"},
    };
    for (const Case &c : cases) {
        std::string keys[4];
        scan_keys(c.fields, c.format, keys);
        for (size_t k = 0; k < c.keys.size(); k++) EXPECT_EQ(keys[k], c.keys[k]) << c.why;
    }
}

const char *const DEFECT_INFO =
    "Prefix:|Prefix|prefix|prefix|yes|no|defectPrefix\n"
    "Severity:|Severity|severity|severity|yes|yes|severity\n"
    "Phase:|Phase|phase|phase|yes|yes|phase\n"
    "Hidden:||hidden|hidden_col|no|no|\n"
    "Bad column:|Risk|risk|x; drop table|yes|no|\n";

TEST(GuiLists, ConfigurableFieldsExtendTheLayouts) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Defect", DEFECT_INFO);
    std::string many;
    for (int i = 0; i < 30; i++) many += "F" + std::to_string(i) + ":|T" + std::to_string(i) + "|a" + std::to_string(i) + "|c" + std::to_string(i) + "|yes|no|\n";
    box.can("User", many);
    box.can("Feature", "", "no feature fields\n");
    box.can("File", "", "0010-068 The attribute flag -configInfo is not valid.\n", 1);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        EXPECT_EQ(xlumen.builtinFlags[0], 0);
        EXPECT_EQ(xlumen.builtinFlags[1], 1);
        ASSERT_EQ(defectConfigFields.count, 3);
        EXPECT_STREQ(defectConfigFields.records[0].label, "Phase:");
        EXPECT_EQ(defectConfigFields.records[0].required, 1);
        EXPECT_STREQ(defectConfigFields.records[1].title, "");
        EXPECT_STREQ(defectConfigFields.records[2].column, "") << "a column that is no identifier is not kept";
        EXPECT_EQ(defectConfigFields.createCount, 2);
        EXPECT_EQ(defectConfigFields.createList[1], &defectConfigFields.records[2]);
        EXPECT_EQ(shownTitles(5), "Prefix, Name, Component, State, Originator, Owner, Severity, Age, Reference, "
                                  "Abstract, Phase, Risk");
        EXPECT_EQ(xlumen.displayMap[5][11], 26) << "the untitled field keeps its raw field";
        EXPECT_EQ(featureConfigFields.count, 0);
        EXPECT_EQ(fileConfigFields.count, 0);
        // The commands after a failing one run: more than 23 lines, the
        // first 23 are loaded.
        EXPECT_EQ(userConfigFields.count, 23);
        EXPECT_EQ(xlumen.displayCount[18], 8 + 23);
        // One box names each failing command and gives its program's text.
        EXPECT_EQ(errorTexts(xlumen.appShell),
                  (std::vector<std::string>{
                      "2059-260 The configurable fields could not be read with \"Feature -raw -configInfo\";\n"
                      "         the other kinds of fields are shown:\n"
                      "no feature fields\n"
                      "2059-260 The configurable fields could not be read with \"File -raw -configInfo\";\n"
                      "         the other kinds of fields are shown:\n"
                      "0010-068 The attribute flag -configInfo is not valid.\n"}));
        clearBoxes(xlumen.appShell);
        box.can("Feature", "");
        box.can("File", "");
        box.can("Defect", "");
        get_config_info(xlumen.appShell);
        EXPECT_EQ(defectConfigFields.count, 0);
        EXPECT_EQ(xlumen.displayCount[5], 10) << "no column of the old answer remains";
        EXPECT_EQ(userConfigFields.count, 23);
        EXPECT_EQ(xlumen.displayCount[18], 8 + 23);
        EXPECT_STREQ(xlumen.columnTitle[18][30], "T22");
        EXPECT_TRUE(errorTexts(xlumen.appShell).empty());
    });
}

}  // namespace

namespace {

TEST(GuiLists, ABatchRunsLineByLineAndStopsAtTheFirstFailure) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    box.can("Report", ACCESS_RAW);
    // Access records its call and refuses the line of bob.
    symlink(RECORDER_BIN, (box.bin + "/AccessRec").c_str());
    std::ofstream(box.bin + "/Access") << "#!/bin/sh\nAccessRec \"$@\"\necho \"removed $5\"\n"
                                          "[ \"$5\" = bob ] && echo \"refused $5\" >&2\nexit 0\n";
    chmod((box.bin + "/Access").c_str(), 0755);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(0, "1=1");
        pump();
        selectLines(0, {1, 2, 3});
        ASSERT_EQ(anySelection(0), 3);
        size_t before = box.calls().size();
        int done = 0;
        char *errors = nullptr, *output = nullptr;
        const char *templ = "Access -delete -component %s -login %s -authority %s";
        EXPECT_EQ(issue_batch_commands(templ, xlumen.list[0], &done, &xlumen.selection[0], &errors, &output), 0);
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_EQ(calls.size(), before + 2) << "the third line never ran";
        EXPECT_EQ(calls[before].argv, (std::vector<std::string>{"AccessRec", "-delete", "-component", "root", "-login",
                                                                "alice", "-authority", "general"}));
        EXPECT_EQ(calls[before + 1].argv[5], "bob");
        EXPECT_EQ(done, 1);
        EXPECT_STREQ(output, "removed alice\nremoved bob\n");
        EXPECT_STREQ(errors, "refused bob\n");
        XtFree(errors), XtFree(output);
        EXPECT_EQ(anySelection(0), 2);
        EXPECT_STREQ(xlumen.selection[0].head->key[1], "bob");
        EXPECT_FALSE(XmListPosSelected(xlumen.list[0], 1)) << "the done line is deselected";
        EXPECT_TRUE(XmListPosSelected(xlumen.list[0], 2));
        EXPECT_TRUE(XmListPosSelected(xlumen.list[0], 3));
        // Keys are one shell word each, whatever they hold.
        std::string command;
        char k1[] = "it's $(rm -rf x)", k2[] = "%n%s", k3[] = "";
        char *keys[4] = {k1, k2, k3, nullptr};
        EXPECT_EQ(fill_template(command, "A %s %s %s", keys), 0);
        EXPECT_EQ(command, "A 'it'\\''s $(rm -rf x)' '%n%s' ''");
        std::string big(5000, 'k');
        keys[0] = big.data();
        EXPECT_EQ(fill_template(command, "A %s", keys), 1100);
    });
}

// After setLeft the Left arrow key moves nothing in the widget; before, it
// moves the text cursor.
TEST(GuiLists, SetLeftTurnsTheLeftKeyIntoNothing) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget shell = XtVaAppCreateShell("left", "Left", topLevelShellWidgetClass, XtDisplay(xlumen.appShell), nullptr);
        Widget field = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, shell, XmNvalue, "abcd", nullptr);
        XtRealizeWidget(shell);
        pump();
        auto pressLeft = [&] {
            XKeyEvent e{};
            e.type = KeyPress;
            e.display = XtDisplay(field);
            e.window = XtWindow(field);
            e.root = DefaultRootWindow(e.display);
            e.keycode = XKeysymToKeycode(e.display, XK_Left);
            e.same_screen = True;
            XtDispatchEvent(reinterpret_cast<XEvent *>(&e));
        };
        XmTextFieldSetInsertionPosition(field, 3);
        pressLeft();
        EXPECT_EQ(XmTextFieldGetInsertionPosition(field), 2) << "the key works before";
        setLeft(field);
        pressLeft();
        EXPECT_EQ(XmTextFieldGetInsertionPosition(field), 2) << "and does nothing after";
        XtDestroyWidget(shell);
    });
}

}  // namespace

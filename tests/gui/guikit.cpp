// guikit.cpp - the test kit of the graphical client (see guikit.h).
#include "guikit.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/CompositeP.h>
#include <X11/ShellP.h>
#include <X11/Shell.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "needs.h"
#include "sandbox.h"
#include "stal.h"

namespace fs = std::filesystem;

// Drives an X11/Motif client from inside a test and reads back what it shows. One Xvfb server is
// started for the whole run and published through kitServer. A sandbox supplies a private home, a
// work directory and recorder programs on PATH, and inChild runs the client in a forked process so
// that its global state ends with that process. There, enter must set the environment before
// startClient opens the display. Tests then act either by calling callback lists directly or by
// sending real pointer and key input, and they read results from the live widget tree. Input and
// most changes take effect only while pump runs the event loop.
XvfbServer *kitServer = nullptr;

// Starts the test program's Xvfb on a display it picks and reports itself
// (sandbox.h xvfbStart), with -noreset: a server that resets when its last
// client leaves breaks the next test client that connects meanwhile.
std::string XvfbServer::start() {
    // xvfbStart fills in display as well as returning the process id. The result is empty on
    // success, otherwise the reason for the failure.
    std::string why;
    pid = xvfbStart(&display, &why);
    return pid > 0 ? "" : why;
}

// Ends the server.
void XvfbServer::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        // Reaping the child here leaves no zombie, and the -1 set below makes a second stop do
        // nothing.
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// The environment of the test program: one Xvfb for all its tests.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, because kitServer keeps pointing at this object until TearDown, long after SetUp
        // has returned.
        static XvfbServer server;
        // Tries up to three times and ends at the first success. If all three fail, kitServer
        // stays null and each reason is on stderr.
        for (int attempt = 0; attempt < 3 && !kitServer; attempt++) {
            std::string why = server.start();
            if (why.empty()) kitServer = &server;
            else fprintf(stderr, "Xvfb: %s\n", why.c_str());
        }
    }
    void TearDown() override {
        if (kitServer) kitServer->stop();
    }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here.
static ::testing::Environment *const xvfbEnv = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Writes a file whole.
static void writeFile(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads a file whole ("" when missing).
static std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

GuiSandbox::GuiSandbox() {
    // mkdtemp writes the unique name over the X characters, so the template must be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/tavogui.XXXXXX";
    root = mkdtemp(tmpl);
    bin = root + "/bin", rec = root + "/rec", home = root + "/home", work = root + "/work";
    for (const std::string &d : {bin, rec, home, work}) mkdir(d.c_str(), 0700);
    // Every program name links to the same recorder binary, and bin comes first on the PATH that
    // enter sets, so these names find the recorder first.
    for (const char *p : {"Report", "Defect", "Feature", "File", "User", "Release", "Component"})
        symlink(RECORDER_BIN, (bin + "/" + p).c_str());
}

// The error_code overload keeps a failed removal from throwing out of the destructor. Symbolic
// links are removed as links, so the recorder binary itself stays.
GuiSandbox::~GuiSandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
}

void GuiSandbox::can(const std::string &program, const std::string &out, const std::string &err, int status) {
    writeFile(rec + "/" + program + ".out", out);
    writeFile(rec + "/" + program + ".err", err);
    writeFile(rec + "/" + program + ".status", std::to_string(status));
}

void GuiSandbox::tavorc(const std::string &text) { writeFile(home + "/.tavorc", text); }
std::string GuiSandbox::readTavorc() const { return readFile(home + "/.tavorc"); }

// Parses calls.log.
std::vector<RecordedCall> GuiSandbox::calls() const {
    std::vector<RecordedCall> out;
    std::string log = readFile(rec + "/calls.log");
    size_t at = 0;
    // Reads one field, a tag, a space, a byte count and a newline, then that many bytes and a
    // closing newline. For "A 3", newline, "a", newline, "b", newline, the value is the three
    // bytes with the newline inside, and at moves past the closing one. Going by length is what
    // lets values hold newlines.
    auto fieldAt = [&](char &tag, std::string &value) {
        tag = log[at];
        size_t nl = log.find('\n', at);
        size_t len = std::stoul(log.substr(at + 2, nl - at - 2));
        value = log.substr(nl + 1, len);
        at = nl + 1 + len + 1;
    };
    // A missing or empty log gives no calls. Anything but a CALL line where a record should begin
    // ends the parse, keeping the calls read so far.
    while (at < log.size()) {
        if (log.compare(at, 5, "CALL\n") != 0) break;
        at += 5;
        RecordedCall c;
        while (at < log.size() && log.compare(at, 4, "END\n") != 0) {
            char tag;
            std::string v;
            fieldAt(tag, v);
            if (tag == 'A') c.argv.push_back(v);
            else if (tag == 'I') c.input = v;
            else if (v.rfind("TAVO_FAMILY=", 0) == 0) c.family = v.substr(12);
            else if (v.rfind("TAVO_BECOME=", 0) == 0) c.become = v.substr(12);
            else if (v.rfind("TAVO_TOP=", 0) == 0) c.top = v.substr(9);
        }
        at += 4;
        out.push_back(c);
    }
    return out;
}

// Changes the environment and working directory of the calling process. Inside an inChild body the
// change ends with the child. PATH is replaced, not extended, and TAVO_REC_DIR names the directory
// where calls looks for its log.
void GuiSandbox::enter(const std::string &display) const {
    setenv("HOME", home.c_str(), 1);
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    setenv("TAVO_REC_DIR", rec.c_str(), 1);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("TAVO_FAMILY");
    unsetenv("TAVO_BECOME");
    if (chdir(work.c_str()) != 0) ADD_FAILURE() << "cannot enter " << work;
}

void inChild(const std::function<void()> &body) {
    // Flushes before the fork, since output still buffered would be copied into the child and
    // printed twice.
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        // _exit runs no destructors or exit handlers, so the child leaves objects such as the
        // parent's sandbox alone. It does not flush stdio either, hence the flush here. The exit
        // status carries the child's test result to the parent.
        fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "the client's process ended by signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the client's process reported failures above";
    }
}

int startClient(std::vector<std::string> args) {
    // These are static so that the argument strings, the pointer array and argc stay valid after
    // the return, for as long as the client may refer to them.
    static std::vector<std::string> keep;
    keep = {"tavo", "-xrm", "*forkCM: False"};
    keep.insert(keep.end(), args.begin(), args.end());
    static std::vector<char *> argv;
    argv.clear();
    // Pointers are taken only once keep is complete, because growing it could move the strings.
    // The closing null is not counted in argc: with two extra arguments argc is 5.
    for (std::string &a : keep) argv.push_back(a.data());
    argv.push_back(nullptr);
    static int argc;
    argc = (int)keep.size();
    int status = tavoStart(&argc, argv.data());
    if (status == 0) pump();
    return status;
}

// A timer that only wakes the event loop.
static void wake(XtPointer, XtIntervalId *) {}

// Counts passes of at most about 20 ms each, not measured time: pump(50) makes three passes, at 0,
// 20 and 40. An event can end a pass early, and pump(0) does nothing.
void pump(int ms) {
    // Each pass waits for one event or the timer; while it waits, the
    // toolkit runs its work procedures.
    for (int waited = 0; waited < ms; waited += 20) {
        XSync(xlumen.display, False);
        // Without this timer XtAppProcessEvent would block for good when no event arrives.
        XtAppAddTimeOut(xlumen.app, 20, wake, nullptr);
        XtAppProcessEvent(xlumen.app, XtIMAll);
        while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
    }
}

// Walks a widget's children and popups.
static void walk(Widget w, const std::function<void(Widget)> &visit) {
    visit(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = (CompositeWidget)w;
        for (Cardinal i = 0; i < c->composite.num_children; i++) walk(c->composite.children[i], visit);
    }
    // Gadgets are not full widgets and have no popup list, so the check must come before those
    // fields are read. Popup shells are not among the composite's children and need this second
    // loop.
    if (XtIsWidget(w)) {
        for (Cardinal i = 0; i < w->core.num_popups; i++) walk(w->core.popup_list[i], visit);
    }
}

std::vector<Widget> findWidgets(Widget root, const char *name) {
    std::vector<Widget> out;
    walk(root, [&](Widget w) {
        // A widget whose destruction has begun can remain in the tree until Xt finishes it, so it
        // is left out.
        if (!w->core.being_destroyed && strcmp(XtName(w), name) == 0) out.push_back(w);
    });
    return out;
}

std::vector<Widget> messageBoxes(Widget root) {
    std::vector<Widget> out;
    for (Widget w : findWidgets(root, "message"))
        if (XtIsManaged(w)) out.push_back(w);
    return out;
}

std::string boxText(Widget box) {
    XmString s = nullptr;
    XtVaGetValues(box, XmNmessageString, &s, nullptr);
    return compoundText(s);
}

// Takes ownership of s and frees it, so callers must pass a copy, such as the one Motif returns
// for a label or message string. Null gives "". Segments are joined, with a newline wherever a
// separator follows one.
std::string compoundText(XmString s) {
    if (!s) return "";
    std::string out;
    XmStringContext context;
    if (XmStringInitContext(&context, s)) {
        char *text;
        XmStringCharSet charset;
        XmStringDirection direction;
        Boolean separator;
        while (XmStringGetNextSegment(context, &text, &charset, &direction, &separator)) {
            out += text;
            if (separator) out += "\n";
            XtFree(text);
            XtFree(charset);
        }
        XmStringFreeContext(context);
    }
    XmStringFree(s);
    return out;
}

unsigned char boxType(Widget box) {
    unsigned char t = 0;
    XtVaGetValues(box, XmNdialogType, &t, nullptr);
    return t;
}

// A dialog can be managed while its shell is popped down, so when the parent is a shell that shell
// must be up too. For other parents, being managed is enough.
bool shown(Widget w) {
    if (!XtIsManaged(w)) return false;
    Widget shell = XtParent(w);
    return !XtIsShell(shell) || ((ShellWidget)shell)->shell.popped_up;
}

std::string infoText() {
    if (!xlumen.window[WIN_INFORMATION] || !xlumen.list[WIN_INFORMATION]) return "";
    char *t = XmTextGetString(xlumen.list[WIN_INFORMATION]);
    std::string out = t ? t : "";
    XtFree(t);
    return out;
}

int infoWindowCount() {
    int n = 0;
    for (Widget w : findWidgets(xlumen.appShell, "information")) n += XtIsShell(w) && ((ShellWidget)w)->shell.popped_up;
    return n;
}

// A negative type matches boxes of every type. Only managed boxes are considered.
std::vector<std::string> boxTexts(Widget root, int type) {
    std::vector<std::string> out;
    for (Widget b : messageBoxes(root))
        if (type < 0 || boxType(b) == type) out.push_back(boxText(b));
    return out;
}

std::vector<std::string> errorTexts(Widget root) { return boxTexts(root, XmDIALOG_ERROR); }

void clearBoxes(Widget root) {
    // Destroys the parent, so the shell around a box goes with it. The boxes were gathered into a
    // vector beforehand, so changing the tree during the loop is harmless.
    for (Widget b : messageBoxes(root)) XtDestroyWidget(XtParent(b));
    pump(50);
}

std::string labelOf(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    return compoundText(s);
}

std::string mnemonicOf(Widget w) {
    KeySym k = NoSymbol;
    XtVaGetValues(w, XmNmnemonic, &k, nullptr);
    const char *s = k == NoSymbol ? nullptr : XKeysymToString(k);
    return s ? s : "";
}

// The array Xt returns belongs to the parent and must not be freed. Copying it lets callers go on
// while the widget tree changes.
std::vector<Widget> children(Widget parent) {
    WidgetList list = nullptr;
    Cardinal n = 0;
    XtVaGetValues(parent, XmNchildren, &list, XmNnumChildren, &n, nullptr);
    std::vector<Widget> out;
    for (Cardinal i = 0; i < n; i++)
        if (!list[i]->core.being_destroyed) out.push_back(list[i]);
    return out;
}

Widget subMenu(Widget cascade) {
    Widget pd = nullptr;
    XtVaGetValues(cascade, XmNsubMenuId, &pd, nullptr);
    return pd;
}

int countWidgets(Widget root) {
    int n = 0;
    walk(root, [&](Widget) { n++; });
    return n;
}

std::string titleLine(int w) {
    Widget text = nullptr;
    XtVaGetValues(xlumen.titleWindow[w], XmNworkWindow, &text, nullptr);
    char *value = XmTextGetString(text);
    std::string out = value ? value : "";
    XtFree(value);
    return out;
}

std::vector<std::string> listItems(Widget list) {
    std::vector<std::string> out;
    int n = 0;
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNitemCount, &n, XmNitems, &items, nullptr);
    for (int i = 0; i < n; i++) {
        char *t = getNLstring(items[i]);
        out.push_back(t ? t : "");
        XtFree(t);
    }
    return out;
}

void selectLines(int w, const std::vector<int> &positions) {
    Widget list = xlumen.list[w];
    XmListDeselectAllItems(list);
    // Each press adds to the selection, as a press with the Control key does.
    XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
    // Positions count from 1. False suppresses the callback for each position, so the client hears
    // of the whole selection once, through the call below.
    for (int p : positions) XmListSelectPos(list, p, False);
    XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_EXTENDED_SELECT;
    int *pos = nullptr, count = 0;
    XmListGetSelectedPos(list, &pos, &count);
    XmStringTable items = nullptr;
    XtVaGetValues(list, XmNselectedItems, &items, nullptr);
    // The selected items still belong to the list and are only lent to the callback. The position
    // array was allocated for this call and is freed at the end.
    cb.selected_items = items;
    cb.selected_item_count = count;
    cb.selected_item_positions = pos;
    XtCallCallbacks(list, XmNextendedSelectionCallback, &cb);
    XtFree((char *)pos);
}

// Replaces the selection of window w without touching its list widget. Positions run from 1 and
// missing keys become "": a line {"7", "x"} is added with keys "7", "x", "" and "".
void setSelection(int w, const std::vector<std::vector<const char *>> &lines) {
    kill_list(&xlumen.selection[w]);
    int pos = 1;
    for (const auto &l : lines) {
        auto key = [&](size_t i) { return i < l.size() ? l[i] : ""; };
        add_link(&xlumen.selection[w], pos++, key(0), key(1), key(2), key(3));
    }
    xlumen.selection[w].count = (int)lines.size();
}

// The button is created but not managed, so it never appears. It carries the window number as user
// data, for callbacks that read it when press is called on it.
Widget menuItem(int w, const char *name) {
    return XtVaCreateWidget(name, xmPushButtonWidgetClass, xlumen.appShell, XmNuserData, (XtPointer)(long)w, nullptr);
}

// Runs the callbacks at once in this process, with no X event, so cb.event is null. userClick is
// the way to send a real pointer click.
void press(Widget button) {
    XmPushButtonCallbackStruct cb = {};
    cb.reason = XmCR_ACTIVATE;
    XtCallCallbacks(button, XmNactivateCallback, &cb);
}

void pressOk(Widget dialog, bool apply) {
    XmAnyCallbackStruct cb = {apply ? XmCR_APPLY : XmCR_OK, nullptr};
    XtCallCallbacks(dialog, apply ? XmNapplyCallback : XmNokCallback, &cb);
}

// The reason is XmCR_OK whichever callback list is named.
void pressDialog(Widget dialog, const char *callbackName) {
    XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
    XtCallCallbacks(dialog, callbackName, &cb);
}

void screenshotWindow(const std::string &display, unsigned long window, const std::string &name) {
    fs::create_directories(SHOT_DIR);
    char id[32];
    snprintf(id, sizeof id, "0x%lx", window);
    std::string png = std::string(SHOT_DIR) + "/" + name + ".png";
    std::string cmd = "xwd -silent -display " + display + " -id " + id + " | xwdtopnm 2>/dev/null | pnmtopng > " +
                      png + " 2>/dev/null";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    // A window that came out as one flat colour shows nothing.
    std::string count = "pngtopnm " + png + " 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l";
    // ppmhist prints one line for each colour, so the line count is the number of colours.
    // Unreadable output counts as 0 and fails the check below.
    FILE *p = popen(count.c_str(), "r");
    int colours = 0;
    if (p) {
        if (fscanf(p, "%d", &colours) != 1) colours = 0;
        pclose(p);
    }
    EXPECT_GE(colours, 3) << "the screenshot " << png << " shows nothing";
}

// Runs xdotool on the client's display without waiting for the client.
static void xdotool(const std::string &args) {
    std::string cmd = "DISPLAY=" + std::string(DisplayString(xlumen.display)) + " xdotool " + args;
    // Makes the server handle the client's pending requests first, so that the input meets the
    // current windows. The client cannot react while system blocks, which is why callers pump
    // afterwards.
    XSync(xlumen.display, False);
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
}

void userClickAt(Widget w, int x, int y, int button, int count) {
    Position rx = 0, ry = 0;
    // x and y are relative to the widget, while xdotool needs positions on the root window.
    XtTranslateCoords(w, (Position)x, (Position)y, &rx, &ry);
    xdotool("mousemove --sync " + std::to_string(rx) + " " + std::to_string(ry));
    // Lets the client handle the pointer's arrival before the button goes down.
    pump(60);
    xdotool("click --repeat " + std::to_string(count) + " --delay 40 " + std::to_string(button));
    pump(150);
}

void userClick(Widget w, int button, int count) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    userClickAt(w, width / 2, height / 2, button, count);
}

// The child of menu (a menu bar or pulldown) labelled label, or none.
static Widget labelledChild(Widget menu, const std::string &label) {
    // The class test comes before labelOf, since only labels and their subclasses, such as cascade
    // buttons, have the label string. Unmanaged entries are skipped because they cannot be
    // clicked.
    for (Widget c : children(menu))
        if (XtIsManaged(c) && (XmIsLabel(c) || XmIsLabelGadget(c)) && labelOf(c) == label) return c;
    return nullptr;
}

void userMenu(Widget shell, const std::string &menu, const std::string &item) {
    Widget bar = nullptr;
    walk(shell, [&](Widget w) {
        unsigned char type = 0;
        if (!bar && XmIsRowColumn(w) && (XtVaGetValues(w, XmNrowColumnType, &type, nullptr), type == XmMENU_BAR))
            bar = w;
    });
    ASSERT_NE(bar, nullptr) << "no menu bar";
    Widget at = labelledChild(bar, menu);
    ASSERT_NE(at, nullptr) << "no menu " << menu;
    userClick(at);
    std::string rest = item;
    for (;;) {
        // A slash separates menu levels. For "Sort/Name" the first pass clicks Sort and moves into
        // its submenu, and the second finds no slash, clicks Name and stops. A label that itself
        // contains a slash can therefore not be reached.
        size_t slash = rest.find('/');
        Widget next = labelledChild(subMenu(at), rest.substr(0, slash));
        ASSERT_NE(next, nullptr) << "no item " << rest << " in " << menu;
        userClick(next);
        if (slash == std::string::npos) break;
        at = next;
        rest = rest.substr(slash + 1);
    }
}

void userKeys(const std::string &keys) {
    xdotool("key --delay 30 " + keys);
    pump(150);
}

void screenshot(Widget shell, const std::string &name) {
    ASSERT_TRUE(XtIsRealized(shell)) << name;
    // Without a window manager nothing else redraws what another window
    // hid: bring the window to the top first.
    XRaiseWindow(XtDisplay(shell), XtWindow(shell));
    // A window placed at the pointer may reach past the screen's edge,
    // where it would come out cut: move it on to the screen first.
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, nullptr);
    Screen *screen = XtScreen(shell);
    // On a screen 1024 wide, a window at x 900 with width 200 would reach 1100, so it is moved to
    // the top left corner. The pump lets the move and the redraw happen before the picture is
    // taken.
    if (x + w > WidthOfScreen(screen) || y + h > HeightOfScreen(screen) || x < 0 || y < 0) {
        XtVaSetValues(shell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        pump(200);
    }
    pump(200);
    screenshotWindow(DisplayString(XtDisplay(shell)), XtWindow(shell), name);
}

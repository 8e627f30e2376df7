// test_runner.cpp - the command runner: success and failure by standard
// error alone, both streams collected whole at once, remarks on standard
// input (also to a child that stops reading), and values quoted so that
// the programs receive them literally (checked on the recorded argv).
#include "guikit.h"  // gtest before the X headers

#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "stal.h"

namespace {

// The results of one run, the texts freed.
struct RunResult {
    bool hasOutput = false, hasError = false;
    std::string output, error;
};

RunResult run(const char *command, const char *input = nullptr) {
    char *out = nullptr, *err = nullptr;
    lumen_command(command, &out, &err, input);
    RunResult r;
    if (out) r.hasOutput = true, r.output = out;
    if (err) r.hasError = true, r.error = err;
    XtFree(out), XtFree(err);
    return r;
}

struct OutcomeCase {
    const char *command;
    const char *output;  // none: no output text
    const char *error;   // none: no error text (success); else its beginning
};

TEST(GuiRunner, SuccessAndFailureFollowStandardErrorOnly) {
    initialize();
    const OutcomeCase cases[] = {
        {"true", nullptr, nullptr},
        {"echo hi", "hi\n", nullptr},
        {"echo warn >&2; exit 0", nullptr, "warn\n"},
        {"echo out; exit 3", "out\n", nullptr},
        {"printf 'a\\0b'", "a", nullptr},
        {"no_such_program_here_xyz", nullptr, "sh: 1: no_such_program_here_xyz: not found"},
    };
    for (const OutcomeCase &c : cases) {
        RunResult r = run(c.command);
        EXPECT_EQ(r.hasOutput, c.output != nullptr) << c.command;
        if (c.output) {
            EXPECT_EQ(r.output, c.output) << c.command;
        }
        EXPECT_EQ(r.hasError, c.error != nullptr) << c.command;
        if (c.error) {
            EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.command << ": " << r.error;
        }
    }
    RunResult none = run(nullptr);
    EXPECT_FALSE(none.hasOutput);
    EXPECT_FALSE(none.hasError);
}

TEST(GuiRunner, FiveMegabytesOnBothStreamsAtOnce) {
    initialize();
    RunResult r = run("head -c 5242880 /dev/zero | tr '\\0' a & head -c 5242880 /dev/zero | tr '\\0' b >&2; wait");
    ASSERT_EQ(r.output.size(), 5242880u);
    ASSERT_EQ(r.error.size(), 5242880u);
    EXPECT_EQ(r.output.find_first_not_of('a'), std::string::npos);
    EXPECT_EQ(r.error.find_first_not_of('b'), std::string::npos);
}

TEST(GuiRunner, RemarksReachTheProgramWhole) {
    initialize();
    GuiSandbox box;
    box.enter("");
    std::string remarks;
    for (int i = 0; remarks.size() < 40 * 1024; i++) remarks += "line " + std::to_string(i) + " 'q' $(x)\n";
    RunResult r = run("Release -create -remarks - ", remarks.c_str());
    EXPECT_FALSE(r.hasError) << r.error;
    std::vector<RecordedCall> calls = box.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].input, remarks);
    // A child that writes much before it reads its input does not stall.
    std::string big(1 << 20, 'r');
    RunResult echo = run("head -c 300000 /dev/zero | tr '\\0' a; cat >/dev/null", big.c_str());
    EXPECT_EQ(echo.output.size(), 300000u);
    EXPECT_FALSE(echo.hasError);
}

TEST(GuiRunner, AChildThatClosesItsInputGivesMessage997AndTheClientGoesOn) {
    initialize();
    std::string remarks(1 << 20, 'x');
    RunResult r = run("exec 0<&-; sleep 0.2", remarks.c_str());
    EXPECT_FALSE(r.hasOutput);
    EXPECT_EQ(r.error.rfind("2059-004 Cannot write remarks to \"stdin\" of the child process.", 0), 0u) << r.error;
    // 40 KB fit a pipe: whether the child closed first or not, the run ends.
    std::string small(40 * 1024, 'y');
    run("exec 0<&-; exit 0", small.c_str());
    EXPECT_EQ(run("echo alive").output, "alive\n");
}

TEST(GuiRunner, QuotedValuesReachTheProgramLiterally) {
    initialize();
    GuiSandbox box;
    box.enter("");
    const char *values[] = {"it's",   "$(touch pwned)", "`touch pwned`", "a;touch pwned", "\"dq\"",
                            "back\\slash", "two\nlines", "",   "*",             "-x",
                            "'''",    "name like '%' order by name"};
    for (const char *v : values) {
        std::string line = "Report -where ";
        shellWord(line, v);
        RunResult r = run(line.c_str());
        EXPECT_FALSE(r.hasError) << v << ": " << r.error;
    }
    std::vector<RecordedCall> calls = box.calls();
    ASSERT_EQ(calls.size(), std::size(values));
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(calls[i].argv, (std::vector<std::string>{"Report", "-where", values[i]})) << values[i];
    EXPECT_NE(access("pwned", F_OK), 0);
}

// Whether process pid runs (a zombie has ended).
bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

// The middle of the working box's Cancel on the screen; the box is made
// by a first command of a second, which shows it for a moment.
void cancelPoint(Position &cx, Position &cy) {
    char *out = nullptr, *err = nullptr;
    lumen_command("sleep 1", &out, &err, nullptr);
    XtFree(out), XtFree(err);
    Widget working = runnerWorkingBox();
    ASSERT_NE(working, nullptr);
    EXPECT_FALSE(XtIsManaged(working)) << "the box goes with the command";
    Widget cancel = XmMessageBoxGetChild(working, XmDIALOG_CANCEL_BUTTON);
    Dimension w = 0, h = 0;
    XtVaGetValues(cancel, XmNwidth, &w, XmNheight, &h, nullptr);
    XtTranslateCoords(cancel, (Position)(w / 2), (Position)(h / 2), &cx, &cy);
}

// Has xdotool click (x, y) of the screen after seconds, in the background.
void clickLater(double seconds, int x, int y, int count = 1) {
    std::string line = "(sleep " + std::to_string(seconds) + "; xdotool mousemove --sync " + std::to_string(x) + " " +
                       std::to_string(y) + " click --repeat " + std::to_string(count) +
                       " --delay 40 1) >/dev/null 2>&1 &";
    ASSERT_EQ(system(line.c_str()), 0);
}

// The screen point of the middle of line position of the Tasks list.
void taskPoint(int position, Position &x, Position &y) {
    Widget list = xlumen.list[WIN_TASKS];
    Position lx = 0, ly = 0;
    Dimension iw = 0, ih = 0;
    ASSERT_TRUE(XmListPosToBounds(list, position, &lx, &ly, &iw, &ih));
    XtTranslateCoords(list, (Position)(lx + 10), (Position)(ly + ih / 2), &x, &y);
}

// Double-clicks the first line of the Tasks list as a user does; returns
// the seconds until the click's handling came back (the task's run).
double doubleClickFirstTask() {
    Position x = 0, y = 0;
    Dimension iw = 0, ih = 0;
    if (!XmListPosToBounds(xlumen.list[WIN_TASKS], 1, &x, &y, &iw, &ih)) {
        ADD_FAILURE() << "the Tasks list has no first line";
        return -1;
    }
    auto start = std::chrono::steady_clock::now();
    userClickAt(xlumen.list[WIN_TASKS], x + 10, y + ih / 2, 1, 2);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Has a process of its own ask, after seconds, through its own connection,
// that window be closed, as a window manager does.
pid_t closeLater(double seconds, Window window) {
    std::string display = DisplayString(xlumen.display);
    pid_t pid = fork();
    if (pid == 0) {
        usleep((useconds_t)(seconds * 1e6));
        Display *d = XOpenDisplay(display.c_str());
        if (!d) _exit(1);
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, window, False, NoEventMask, &e);
        XCloseDisplay(d);
        _exit(0);
    }
    return pid;
}

// The process numbers written to file pids, each checked to have ended.
int endedPids(const std::string &pids) {
    std::ifstream f(pids);
    int pid = 0, count = 0;
    while (f >> pid) {
        count++;
        EXPECT_FALSE(running(pid)) << "process " << pid << " still runs";
    }
    return count;
}

// Whether the working box showed when a window's close came.
bool boxUpAtClose = false, closeCame = false;
void closeSeen(Widget, XtPointer, XtPointer) {
    closeCame = true;
    boxUpAtClose = runnerWorkingBox() && XtIsManaged(runnerWorkingBox());
}

TEST(GuiRunner, ALongCommandLeavesTheClientAliveAndCancelEndsIt) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n"
               "*task1_description:\tSlow\n*task1_window:\tinformation\n*task1_query:\tSlow\n"
               "*task2_description:\tSecond\n*task2_window:\tinformation\n*task2_query:\tReport -second\n");
    // A program that hangs (as one does on a server that is gone), with
    // a child of its own; both write their process numbers.
    std::string pids = box.root + "/pids";
    std::ofstream(box.bin + "/Slow") << "#!/bin/sh\nsleep 60 & echo $! >> " << pids << "\necho $$ >> " << pids
                                     << "\nwait\n";
    chmod((box.bin + "/Slow").c_str(), 0755);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        XtVaSetValues(xlumen.appShell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        show_window(5, "1=1");
        Widget defects = xlumen.window[5];
        ASSERT_NE(defects, nullptr);
        XmAddWMProtocolCallback(defects, XmInternAtom(xlumen.display, const_cast<char *>("WM_DELETE_WINDOW"), False),
                                closeSeen, nullptr);
        pump();
        Position cx = 0, cy = 0, sx = 0, sy = 0;
        cancelPoint(cx, cy);
        taskPoint(2, sx, sy);
        size_t callsBefore = box.calls().size();
        // One second into the slow task the user double-clicks the second
        // task and closes the Defects window; at three seconds, Cancel.
        clickLater(1, sx, sy, 2);
        pid_t closer = closeLater(1.2, XtWindow(defects));
        clickLater(3, cx, cy);
        double took = doubleClickFirstTask();
        waitpid(closer, nullptr, 0);
        pump();
        EXPECT_LT(took, 20.0) << "Cancel ended the command";
        EXPECT_EQ(errorTexts(xlumen.appShell),
                  (std::vector<std::string>{"2059-257 The command was cancelled before it finished.\n"}));
        EXPECT_FALSE(XtIsManaged(runnerWorkingBox()));
        // The input of the run was held: the second task never ran, and
        // the close came once the command had ended.
        EXPECT_EQ(box.calls().size(), callsBefore) << "no second command started during the first";
        EXPECT_TRUE(closeCame);
        EXPECT_FALSE(boxUpAtClose) << "the close waited for the command's end";
        // The program and its child are gone.
        EXPECT_EQ(endedPids(pids), 2);
        // The client goes on: the next command runs.
        EXPECT_EQ(run("echo alive").output, "alive\n");
    });
}

TEST(GuiRunner, ACommandThatClosesItsStreamsAndRunsOnKeepsItsCancel) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n"
               "*task1_description:\tQuiet\n*task1_window:\tinformation\n*task1_query:\texec Quiet\n");
    std::string pids = box.root + "/pids";
    std::ofstream(box.bin + "/Quiet") << "#!/bin/sh\necho $$ >> " << pids
                                      << "\nexec >/dev/null 2>&1 </dev/null\nsleep 6\n";
    chmod((box.bin + "/Quiet").c_str(), 0755);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        XtVaSetValues(xlumen.appShell, XmNx, (Position)0, XmNy, (Position)0, nullptr);
        pump();
        Position cx = 0, cy = 0;
        cancelPoint(cx, cy);
        clickLater(2, cx, cy);
        double took = doubleClickFirstTask();
        EXPECT_LT(took, 5.0) << "Cancel ended the command before its six seconds";
        EXPECT_EQ(errorTexts(xlumen.appShell),
                  (std::vector<std::string>{"2059-257 The command was cancelled before it finished.\n"}));
        EXPECT_EQ(endedPids(pids), 1);
        EXPECT_EQ(run("echo alive").output, "alive\n");
    });
}

TEST(GuiRunner, CountLinesCountsNewlines) {
    EXPECT_EQ(countLines(nullptr), 0);
    EXPECT_EQ(countLines(""), 0);
    EXPECT_EQ(countLines("a\nb\n"), 2);
    EXPECT_EQ(countLines("no newline"), 0);
}

}  // namespace

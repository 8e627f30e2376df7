// test_startup.cpp - softtavo's start-up as a program: the display, the
// tool scope, the bus and the host of the tool context, each failure with
// its message and status; a valid start registers its patterns and serves;
// an unknown option only warns, the scope is no leftover; the end of the
// broker ends softtavo with its message.
#include "intgkit.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "softtavo.h"

namespace {

// Checks how softtavo starts and ends, in two ways. Some tests run it as a process and judge it by
// its exit status, the beginning of its standard error and its answer to a ping over the bus.
// Others call the start-up functions directly inside inChild and look at the message boxes or the
// main loop. Where a bus is used, it has to be up before the process or the library connects. A
// wait that gives -1 means the process is still running.
#define NEED_BUS(bus)                                          \
    do {                                                       \
        std::string why = (bus).start();                       \
        if (!why.empty()) TEST_CANNOT_RUN("tool bus: " + why); \
    } while (0)

// The local host name up to its first ".".
std::string shortHost() {
    // The zeroed array and the size less one keep the name terminated even if it is cut. strcspn
    // gives the whole length when there is no dot.
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    return std::string(name, strcspn(name, "."));
}

// One start-up that must end: its arguments, whether it has a display and
// a bus, the status and the beginning of standard error.
struct EndCase {
    std::vector<std::string> args;
    bool display, bus;
    int status;
    // Compared as a prefix only, so a row may hold just the message number or stop before text
    // that varies.
    std::string message;
};

TEST(SofttavoStartup, EachFailureEndsWithItsMessageAndStatus) {
    NEED_XVFB();
    const std::string local = shortHost();
    // The rows also fix the order of the checks: the first has neither display nor scope and must
    // report the display. With two -scope options the last one counts, so "bad" is named although
    // HOST came first. "Host" is refused because only the two spellings HOST and host are valid.
    const EndCase cases[] = {
        {{}, false, true, 1, "2059-023 Cannot make a connection to the X server."},
        {{"-scope", "HOST"}, false, true, 1, "2059-023"},
        {{}, true, true, 1, "2059-034 The -scope flag is missing."},
        {{"-display", "unused", "-name", "x"}, true, true, 1, "2059-034"},
        {{"-scope", "Host"}, true, true, 1, "2059-036 The tool scope \"Host\" is not valid."},
        {{"-scope", "HOST", "-scope", "bad"}, true, true, 1, "2059-036 The tool scope \"bad\" is not valid."},
        {{"-scope"}, true, true, 1, "2059-036 The tool scope \"\" is not valid."},
        {{"-scope", "host", "-host", "elsewhere"}, true, true, 1,
         "2059-052 The execution host, " + local + ", and data host, elsewhere,"},
        {{"-scope", "HOST"}, true, false, 1, "2059-108 Cannot connect to the tool bus at "},
    };
    for (const EndCase &c : cases) {
        TestBus bus;
        if (c.bus) NEED_BUS(bus);
        else setenv("TAVO_TOOLBUS", "/nonexistent/tavo-bus", 1);
        GuiSandbox box;
        SofttavoProcess p;
        std::vector<std::string> args = c.args;
        // The display name is known only at run time, so the row holds a placeholder that is
        // replaced in the copy of its arguments.
        if (c.display && args.size() > 1 && args[0] == "-display") args[1] = kitServer->display;
        p.start(box, c.display ? kitServer->display : "", args);
        // Standard error is read after this wait, so that the message has been written by then.
        int status = p.wait(20000);
        std::string err = p.stderrText();
        EXPECT_EQ(status, c.status) << testing::PrintToString(c.args) << ": " << err;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << testing::PrintToString(c.args) << ": " << err;
    }
}

TEST(SofttavoStartup, BothScopeWordsStartAndServe) {
    NEED_XVFB();
    for (const char *scope : {"HOST", "host"}) {
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        SofttavoProcess p;
        p.start(box, kitServer->display, {"-scope", scope, "-bogus", "-nowindows", "-class", "X"});
        // An answered ping shows that start-up got as far as serving requests, which a process
        // that is merely alive would not prove.
        ProbeRun run = runProbe(step({"ping", "20000", "CM", "WINDOW"}));
        ASSERT_EQ(run.lines.back(), "PING\tanswered") << scope << ": " << p.stderrText();
        EXPECT_EQ(p.wait(0), -1) << "softtavo ended: " << p.stderrText();
    }
}

TEST(SofttavoStartup, ContextHostIsComparedWithTheLocalNameUpToItsFirstDot) {
    NEED_XVFB();
    // The test gives the process a host name of its own, which an ordinary user may not set.
    if (geteuid() != 0) TEST_CANNOT_RUN("root is needed for a host name of its own");
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    {
        // The context host carries the domain part: not equal.
        SofttavoProcess p;
        p.hostName = "box.example.org";
        // The local name is cut to "box" but the -host value is compared whole, so the two differ
        // although both name the same machine.
        p.start(box, kitServer->display, {"-scope", "HOST", "-host", "box.example.org"});
        EXPECT_EQ(p.wait(20000), 1);
        EXPECT_EQ(p.stderrText().rfind("2059-052 The execution host, box, and data host, box.example.org,", 0), 0u)
            << p.stderrText();
    }
    {
        // The library's own host is the local name cut the same way.
        SofttavoProcess p;
        p.hostName = "box.example.org";
        p.start(box, kitServer->display, {"-scope", "HOST"});
        // Success here is that nothing ends, so the full wait is spent before -1 comes back.
        EXPECT_EQ(p.wait(3000), -1) << p.stderrText();
    }
}

TEST(SofttavoStartup, LeftoverArgumentsAreShownInAWarningBox) {
    NEED_XVFB();
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::vector<std::string> keep = {"softtavo", "-bogus", "two words"};
        std::vector<char *> argv;
        // argv only points into the strings of keep, which must stay unchanged as long as argv is
        // in use.
        for (std::string &a : keep) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = 3;
        check_encap_args(&argc, argv.data(), xlumen.appShell);
        pump();
        std::vector<Widget> boxes = messageBoxes(xlumen.appShell);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxType(boxes[0]), XmDIALOG_WARNING);
        std::string text = boxText(boxes[0]);
        // Each leftover is followed by one blank and gets no quotes, so "two words" can't be told
        // from two arguments.
        EXPECT_EQ(text.rfind("The following command line options could not be resolved:\n-bogus two words \nUsage: softtavo "
                             "-scope HOST|host",
                             0),
                  0u)
            << text;
        screenshot(XtParent(boxes[0]), "softtavo-leftover-arguments");
        // Nothing is left over: no box.
        argc = 1;
        check_encap_args(&argc, argv.data(), xlumen.appShell);
        pump();
        // The first box is still up, so a count of one, not zero, means that no second box was
        // added.
        EXPECT_EQ(messageBoxes(xlumen.appShell).size(), 1u);
    });
}

TEST(SofttavoStartup, MainLoopEndsOnItsFlagAfterTheWakeUp) {
    NEED_XVFB();
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // Static, so that the timer callback can reach it: a lambda with captures would not
        // convert to the plain function pointer Xt takes.
        static char flag;
        // Set already: returns at once without taking an event.
        flag = 1;
        EXPECT_EQ(MainLoop(&flag), &flag);
        // Set by a timer while the loop waits, then woken.
        flag = 0;
        // The flag is set before the wake-up, because a loop woken first could find it still 0 and
        // go back to waiting.
        XtAppAddTimeOut(
            xlumen.app, 100, [](XtPointer, XtIntervalId *) {
                flag = 1;
                EXPECT_EQ(BreakMainLoop(&flag), &flag);
            },
            nullptr);
        EXPECT_EQ(MainLoop(&flag), &flag);
        EXPECT_EQ(flag, 1);
    });
}

TEST(SofttavoStartup, TheScopeIsTakenOutOfTheArgumentsAndIsNoLeftover) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        struct {
            std::vector<std::string> args;
            std::string leftover;  // "" for no box
        } cases[] = {
            {{"softtavo", "-scope", "HOST"}, ""},
            {{"softtavo", "-scope", "host", "-bogus", "-scope", "HOST", "-nowindows"}, "-bogus "},
        };
        for (auto &c : cases) {
            std::vector<char *> argv;
            for (std::string &a : c.args) argv.push_back(a.data());
            argv.push_back(nullptr);
            int argc = (int)c.args.size();
            // init_encap must come first: it takes out the options it knows, and check_encap_args
            // then shows what remains. In the second case both -scope pairs and -nowindows vanish,
            // and only "-bogus " is left for the box.
            init_encap(&argc, argv.data());
            check_encap_args(&argc, argv.data(), xlumen.appShell);
            pump();
            std::vector<Widget> boxes = messageBoxes(xlumen.appShell);
            if (c.leftover.empty()) {
                EXPECT_TRUE(boxes.empty()) << "a correct start shows: " << (boxes.empty() ? "" : boxText(boxes[0]));
                EXPECT_EQ(argc, 1);
                continue;
            }
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxText(boxes[0]).rfind("The following command line options could not be resolved:\n" +
                                                  c.leftover + "\nUsage:",
                                              0),
                      0u)
                << boxText(boxes[0]);
        }
        edl_finish();
    });
}

TEST(SofttavoStartup, TheEndOfTheBrokerEndsSofttavoWithItsMessage) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    SofttavoProcess p;
    p.start(box, kitServer->display, {"-scope", "HOST"});
    // The ping makes sure that softtavo is connected before the broker is killed. Otherwise the
    // test could meet the failed connection of a start without a bus, which has another message.
    ProbeRun run = runProbe(step({"ping", "20000", "CM", "WINDOW"}));
    ASSERT_EQ(run.lines.back(), "PING\tanswered") << p.stderrText();
    kill(bus.broker, SIGKILL);
    // Once reaped, the process number may be given to another process, so bus.broker must not keep
    // it.
    waitpid(bus.broker, nullptr, 0);
    bus.broker = -1;
    // Status 1 within the time shows that softtavo noticed the loss by itself, as no request is
    // sent after the kill.
    EXPECT_EQ(p.wait(10000), 1) << p.stderrText();
    EXPECT_EQ(p.stderrText().rfind("2059-111 The connection to the tool bus at " + bus.dir + "/bus has ended: ", 0), 0u)
        << p.stderrText();
}

}  // namespace

// test_startup.cpp - start-up of the graphical client under Xvfb: the
// preferences of a first start, a stored family checked with the server
// (the recording Report), a refused family, a stored directory that is gone,
// values that must reach the programs literally, leftover arguments, an
// unwritable log, no display, detaching and closing the Tasks window.
#include "guikit.h"  // gtest before the X headers

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "needs.h"
#include "stal.h"

// The login of the real user, as start-up takes it.
static std::string login() {
    // Asks by the real user id, so LOGNAME or USER in the environment does not change the answer.
    // A user id without a password entry gives an empty string.
    struct passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

// The calls of one program among the recorded ones.
static std::vector<RecordedCall> callsOf(const GuiSandbox &box, const std::string &program) {
    std::vector<RecordedCall> out;
    for (const RecordedCall &c : box.calls())
        if (c.argv[0] == program) out.push_back(c);
    return out;
}

// No preferences are written before the start, so whatever readTavorc finds afterwards was stored
// by the start itself.
TEST(GuiStartup, FirstStartStoresLoginAndDirectoryAndAsksForTheFamily) {
    NEED_XVFB();
    GuiSandbox box;
    inChild([&] {
        box.enter(kitServer->display);
        // A fatal assertion in here returns from the lambda alone and skips its remaining checks,
        // which is why the lambda must return void.
        ASSERT_EQ(startClient(), 0);
        EXPECT_EQ(getUdbUserID(), login());
        EXPECT_STREQ(getenv("TAVO_BECOME"), login().c_str());
        EXPECT_STREQ(getUdbDirectory(), box.work.c_str());
        // EXPECT_STREQ tells a null pointer from an empty string, so this and the next check
        // demand variables that are set but empty; an unset one would fail.
        EXPECT_STREQ(getenv("TAVO_FAMILY"), "");
        EXPECT_STREQ(getenv("TAVO_TOP"), "");
        std::string rc = box.readTavorc();
        // The tab before and the newline after the value make this a match of the whole entry: a
        // stored "bobby" would not pass for the login "bob".
        EXPECT_NE(rc.find("*userID:\t" + login() + "\n"), std::string::npos) << rc;
        EXPECT_NE(rc.find("*directory:\t" + box.work + "\n"), std::string::npos) << rc;
        ASSERT_NE(setFamilyDialog(), nullptr);
        EXPECT_TRUE(XtIsManaged(setFamilyDialog()));
        EXPECT_TRUE(box.calls().empty()) << "no family: no check and no configuration commands";
        EXPECT_TRUE(errorTexts(xlumen.appShell).empty());
        // The registry before any list window opened.
        for (int w = 0; w < WIN_COUNT; w++) EXPECT_EQ(xlumen.window[w] != nullptr, w == WIN_TASKS) << w;
        // The dialog belongs to no entry of the window registry, so the lookup must answer
        // NO_WINDOW and not fall back to the Tasks window, whose shell is looked up next.
        EXPECT_EQ(get_window_ndx(setFamilyDialog()), NO_WINDOW);
        EXPECT_EQ(get_window_ndx(xlumen.appShell), WIN_TASKS);
        char *title = nullptr;
        XtVaGetValues(xlumen.appShell, XmNtitle, &title, nullptr);
        EXPECT_STREQ(title, "TAVO - Tasks");
        screenshotWindow(kitServer->display, DefaultRootWindow(xlumen.display), "screen-first-start");
        screenshot(XtParent(setFamilyDialog()), "set-family-dialog");
    });
}

TEST(GuiStartup, StoredFamilyIsCheckedAndTheConfigurationIsRead) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tfam1\n*userID:\tbob\n*directory:\t" + box.work + "\n*logFileName:\t" + box.root +
               "/cmd.log\n");
    // Only Defect gets an answer with text here. That is why builtinFlags[0] is expected to be 1
    // further down while builtinFlags[1] stays 0.
    box.can("Defect", "Prefix:|Prefix|prefix|prefix|yes|yes|defectPrefix\nSeverity:|Severity|severity|severity|yes|no|severity\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::vector<RecordedCall> calls = box.calls();
        // One check of the family and four configuration commands. The loop below reads calls[i +
        // 1] because calls[0] is the check, and the fatal assertion keeps those indexes in range.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"Report", "-help", "-family", "fam1", "-become", "bob"}));
        const char *kinds[] = {"Defect", "Feature", "File", "User"};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(calls[i + 1].argv, (std::vector<std::string>{kinds[i], "-raw", "-configInfo"}));
        // The configuration commands name neither family nor user among their arguments, so these
        // values can reach them only through the environment, which has to be set before the
        // programs start.
        for (const RecordedCall &c : calls) {
            EXPECT_EQ(c.family, "fam1");
            EXPECT_EQ(c.become, "bob");
            EXPECT_EQ(c.top, "");
        }
        EXPECT_EQ(xlumen.builtinFlags[0], 1) << "the defect answer was read";
        EXPECT_EQ(xlumen.builtinFlags[1], 0);
        // A dialog that was never made and one that was made but is not shown both pass. The null
        // test comes first so that XtIsManaged is not handed a null widget.
        EXPECT_TRUE(setFamilyDialog() == nullptr || !XtIsManaged(setFamilyDialog()));
        EXPECT_TRUE(errorTexts(xlumen.appShell).empty());
        // Commands run after the log opened are logged before they run.
        char *out, *err;
        lumen_command("Report -help", &out, &err, nullptr);
        XtFree(out), XtFree(err);
        std::ifstream f(box.root + "/cmd.log");
        std::string line;
        // The first line of the log has to be this very command, so the five commands of the
        // start-up must have left no line before it.
        std::getline(f, line);
        EXPECT_EQ(line, "Report -help");
        char status[1024];
        XmString s;
        XtVaGetValues(xlumen.statusArea[WIN_TASKS], XmNlabelString, &s, nullptr);
        // Four blanks separate the user and host from the family: on a host named box1 the text is
        // "bob@box1    fam1".
        snprintf(status, sizeof status, "bob@%s    fam1", xlumen.hostName);
        EXPECT_EQ(compoundText(s), status);
        screenshot(xlumen.appShell, "tasks-window-family-fam1");
    });
}

TEST(GuiStartup, RefusedFamilyShowsTheCheckErrorAndTheSetFamilyDialog) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*family:\tgone\n*userID:\tbob\n");
    // The answer has no output, an error text and status 1. The runner goes by standard error
    // alone, so it is the text that makes this a refusal; the status without it would count as
    // success.
    box.can("Report.help", "", "0011-004 The family gone is not known.\n", 1);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        EXPECT_EQ(box.calls().size(), 1u) << "no configuration commands after a refusal";
        EXPECT_EQ(errorTexts(xlumen.appShell), (std::vector<std::string>{"0011-004 The family gone is not known.\n"}));
        ASSERT_NE(setFamilyDialog(), nullptr);
        EXPECT_TRUE(XtIsManaged(setFamilyDialog()));
        screenshot(XtParent(messageBoxes(xlumen.appShell)[0]), "error-box-family-refused");
    });
}

TEST(GuiStartup, StoredDirectoryThatIsGoneIsReplacedByTheCurrentOne) {
    NEED_XVFB();
    GuiSandbox box;
    // No family is stored, so no check with the server can add an error box of its own, and the
    // single error expected below must come from the directory.
    box.tavorc("*userID:\tbob\n*directory:\t/nonexistent/gone\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::vector<std::string> errors = errorTexts(xlumen.appShell);
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can match only at the very beginning, so this is a prefix test:
        // the message may go on after this sentence without failing the check.
        EXPECT_EQ(errors[0].rfind("2059-007 Cannot change directory to \"/nonexistent/gone\".", 0), 0u) << errors[0];
        EXPECT_STREQ(getUdbDirectory(), box.work.c_str());
        EXPECT_NE(box.readTavorc().find("*directory:\t" + box.work + "\n"), std::string::npos);
        screenshot(XtParent(messageBoxes(xlumen.appShell)[0]), "error-box-directory-gone");
    });
}

TEST(GuiStartup, FamilyAndUserReachTheCheckLiterally) {
    NEED_XVFB();
    // With ${IFS} in place of a blank, the first three values hold no white space, yet would
    // create the file pwned if a shell evaluated them. The quote in the first would also end a
    // single-quoted word early, and the last holds an unpaired double quote.
    const char *hostile[] = {"a'b;touch${IFS}pwned", "$(touch${IFS}pwned)", "`touch${IFS}pwned`", "x\"y"};
    for (const char *family : hostile) {
        // Each family gets a new box, so the calls and preferences of one round do not count in
        // the next; the check for exactly one Report call relies on this.
        GuiSandbox box;
        box.tavorc(std::string("*family:\t") + family + "\n*userID:\tu;'$(id)'\n");
        inChild([&] {
            box.enter(kitServer->display);
            ASSERT_EQ(startClient(), 0);
            // Only the Report calls are taken, since an accepted family is followed by the
            // configuration commands of the other programs.
            std::vector<RecordedCall> report = callsOf(box, "Report");
            ASSERT_EQ(report.size(), 1u) << family;
            EXPECT_EQ(report[0].argv, (std::vector<std::string>{"Report", "-help", "-family", family, "-become",
                                                                 "u;'$(id)'"}));
            EXPECT_EQ(report[0].family, family);
            // The path is relative, so it must be tested inside the child, in the directory where
            // a command run by the client would have made the file.
            EXPECT_NE(access("pwned", F_OK), 0) << "the shell ran text of the family " << family;
        });
    }
}

TEST(GuiStartup, LeftoverArgumentsAreListedInAWarning) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient({"-bogus", "extra"}), 0);
        std::vector<Widget> warnings;
        // Boxes of other types may hang on the same shell, so only the warnings are counted.
        for (Widget b : messageBoxes(xlumen.appShell))
            if (boxType(b) == XmDIALOG_WARNING) warnings.push_back(b);
        ASSERT_EQ(warnings.size(), 1u);
        std::string text = boxText(warnings[0]);
        // Every listed argument is followed by a blank, hence the one between "extra" and the
        // newline. Only the beginning is compared, so the usage text may change after its first
        // words.
        EXPECT_EQ(text.rfind("The following command line options could not be resolved:\n-bogus extra \nUsage: tavo", 0),
                  0u)
            << text;
        screenshot(XtParent(warnings[0]), "warning-box-leftover-arguments");
    });
}

TEST(GuiStartup, UnwritableLogIsReportedOnceAndNothingIsLogged) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*logFileName:\t/nonexistent/dir/tavo.log\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        std::vector<std::string> errors = errorTexts(xlumen.appShell);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("2059-008 Cannot open the log file.", 0), 0u);
        // A null commandLog is the state without a log. The command below shows that the runner
        // copes with it; its null error text means success.
        EXPECT_EQ(xlumen.commandLog, nullptr);
        char *out, *err;
        lumen_command("true", &out, &err, nullptr);  // runs without a log
        EXPECT_EQ(err, nullptr);
    });
}

TEST(GuiStartup, ToolkitWarningsGoToTheLogExceptThePassiveGrabOne) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*logFileName:\t" + box.root + "/cmd.log\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        // The spelling "non-existant" is the one the X Toolkit itself uses in this message, so it
        // must stay as it is here.
        warning_handler(const_cast<char *>("Attempt to remove non-existant passive grab"));
        warning_handler(const_cast<char *>("something odd"));
        std::ifstream f(box.root + "/cmd.log");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The whole file is compared, so the passive grab message must leave no trace, not even an
        // empty line. The file is read through a stream of its own, so the handler must have
        // flushed the text before it returned.
        EXPECT_EQ(all, "X Toolkit Warning: something odd \n\n");
    });
}

// Runs the tavo program with args and env additions; its exit status, its
// standard error through err.
static int runTavo(const std::vector<std::string> &args, std::string *err, const GuiSandbox &box,
                   const char *display) {
    // Standard error goes to a file: a detached client keeps it open.
    std::string errFile = box.root + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        box.enter(display ? display : "");
        // An empty display name and a missing DISPLAY are different cases. The variable is removed
        // after enter, so that nothing enter did to it remains when the program starts.
        if (!display) unsetenv("DISPLAY");
        // execv wants pointers to modifiable characters and a null pointer at the end. The strings
        // of args outlive the array, so their pointers stay good until the program is replaced.
        std::vector<char *> argv{const_cast<char *>(TAVO_BIN)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAVO_BIN, argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 is the status a shell gives for a program it cannot find.
        _exit(127);
    }
    int status;
    // Waits for the started process only. A client that has detached itself runs on, and the file
    // then holds what was written up to this moment.
    waitpid(pid, &status, 0);
    std::ifstream f(errFile);
    err->assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A death by signal is told apart the way shells do it: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(GuiStartup, WithoutADisplayTheClientSaysSoAndEndsWithStatusOne) {
    GuiSandbox box;
    std::string err;
    // Status 1 must come from the client itself, since a program that could not be started would
    // give 127.
    EXPECT_EQ(runTavo({}, &err, box, nullptr), 1);
    EXPECT_EQ(err.rfind("2059-023 Cannot make a connection to the X server.", 0), 0u) << err;
}

// The shown top-level window titled title on display, or 0 after about
// 10 s (Motif's hidden 1x1 shell window carries the title too).
static Window findTitled(Display *d, const char *title) {
    for (int tries = 0; tries < 100; tries++) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        // Lists the direct children of the root window only, so the search relies on no window
        // manager putting the client's windows into frames of its own.
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
        Window found = 0;
        for (unsigned i = 0; i < n && !found; i++) {
            char *name = nullptr;
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width <= 1) continue;
            if (XFetchName(d, children[i], &name) && name) {
                if (strcmp(name, title) == 0) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        // found is a window number and not a pointer into the list, so it stays valid after the
        // list is freed.
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

TEST(GuiStartup, DetachesByDefaultAndClosingTheTasksWindowEndsWithStatusZero) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    // forkCM by default: the starting process ends with 0 while the Tasks
    // window stays up in the detached child.
    std::string err;
    // The status is that of the starting process. The detached client is no child of this test, so
    // its own end is watched through its window further down.
    EXPECT_EQ(runTavo({}, &err, box, kitServer->display.c_str()), 0) << err;
    Display *d = XOpenDisplay(kitServer->display.c_str());
    ASSERT_NE(d, nullptr);
    Window tasks = findTitled(d, "TAVO - Tasks");
    ASSERT_NE(tasks, 0u) << "the detached client shows no Tasks window";
    screenshotWindow(kitServer->display, tasks, "tasks-window-real-program");
    // The window manager's Close: WM_DELETE_WINDOW through WM_PROTOCOLS.
    {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = tasks;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
        ev.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the X server delivers the event to the client that created the
        // window, whatever events that client has selected.
        XSendEvent(d, tasks, False, NoEventMask, &ev);
        XFlush(d);
    }
    bool gone = false;
    for (int tries = 0; tries < 100 && !gone; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
        // Taken as gone until the list shows the window again. Up to 100 rounds of 100 ms give the
        // client about ten seconds to end.
        gone = true;
        for (unsigned i = 0; i < n; i++)
            if (children[i] == tasks) gone = false;
        if (children) XFree(children);
    }
    EXPECT_TRUE(gone) << "closing the Tasks window did not end the client";
    XCloseDisplay(d);
}

TEST(GuiStartup, InTheForegroundClosingTheTasksWindowGivesStatusZero) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc("*userID:\tbob\n*family:\tfam1\n");
    // Forks by itself because runTavo waits for the program to end, and a client in the foreground
    // does not end until its window is closed below.
    pid_t pid = fork();
    if (pid == 0) {
        box.enter(kitServer->display);
        // The argument list of execl has no fixed length, so the closing null needs the cast to be
        // passed as a pointer to char.
        execl(TAVO_BIN, TAVO_BIN, "-xrm", "*forkCM: False", (char *)nullptr);
        _exit(127);
    }
    Display *d = XOpenDisplay(kitServer->display.c_str());
    ASSERT_NE(d, nullptr);
    Window tasks = findTitled(d, "TAVO - Tasks");
    ASSERT_NE(tasks, 0u);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs and its process number once it
    // has ended. It is asked only after the window has appeared, when a client that detaches would
    // already have left its starting process.
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "with forkCM False the client stays in the foreground";
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = tasks;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSendEvent(d, tasks, False, NoEventMask, &ev);
    // XSendEvent only queues the request. Without the flush the close could stay in this process's
    // buffer while the waitpid below blocks for good.
    XFlush(d);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    XCloseDisplay(d);
}

TEST(GuiStartup, SetFamilyChecksThePairAndAppliesIt) {
    NEED_XVFB();
    GuiSandbox box;
    // A user without a family makes the start-up show the Set Family dialog and run no check, so
    // the calls counted at the end all come from the two presses of OK.
    box.tavorc("*userID:\tbob\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget dialog = setFamilyDialog();
        ASSERT_NE(dialog, nullptr);
        std::vector<Widget> fields = findWidgets(dialog, "text");
        ASSERT_EQ(fields.size(), 2u);
        // The blanks around the name must be cut off: the check, the environment and the stored
        // preference below all expect plain "famX".
        XmTextFieldSetString(fields[0], const_cast<char *>("  famX  "));
        XmTextFieldSetString(fields[1], const_cast<char *>("carol"));
        box.can("Report.help", "", "0011-004 The family famX is not known.\n", 1);
        pressDialog(dialog, XmNokCallback);
        EXPECT_TRUE(XtIsManaged(dialog)) << "a refused pair leaves the dialog open";
        EXPECT_STREQ(getUdbFamily(), "");
        // The error box is looked for under the dialog, not under the application shell as with
        // errors of the start-up. The fatal assertion guards the index 0 used next.
        ASSERT_EQ(messageBoxes(dialog).size(), 1u);
        EXPECT_EQ(boxText(messageBoxes(dialog)[0]), "0011-004 The family famX is not known.\n");
        // Replaces the refusal by an empty answer without error text, which counts as success. The
        // fields are left alone, so the second OK checks the same pair again.
        box.can("Report.help", "");
        pressDialog(dialog, XmNokCallback);
        EXPECT_FALSE(XtIsManaged(dialog));
        EXPECT_STREQ(getUdbFamily(), "famX");
        EXPECT_STREQ(getUdbUserID(), "carol");
        EXPECT_STREQ(getenv("TAVO_FAMILY"), "famX");
        EXPECT_STREQ(getenv("TAVO_BECOME"), "carol");
        EXPECT_EQ(xlumen.configGeneration, 1);
        std::vector<RecordedCall> calls = box.calls();
        // calls[0] is the refused check, calls[1] the accepted one, and calls[2] to calls[5] are
        // Defect, Feature, File and User. A refusal that still read the configuration would make
        // it ten.
        ASSERT_EQ(calls.size(), 6u) << "two checks and the four configuration commands";
        EXPECT_EQ(calls[1].argv, (std::vector<std::string>{"Report", "-help", "-family", "famX", "-become", "carol"}));
        EXPECT_EQ(calls[5].argv[0], "User");
        EXPECT_EQ(calls[5].family, "famX");
        EXPECT_NE(box.readTavorc().find("*family:\tfamX\n"), std::string::npos);
    });
}

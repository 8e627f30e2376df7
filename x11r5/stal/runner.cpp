// runner.cpp - the command runner: the one place where the client makes
// child processes.  Every command line goes to "/bin/sh -c" with the
// client's environment (TAVO_FAMILY, TAVO_BECOME, TAVO_TOP) and working
// directory; remarks go to its standard input, and both output streams come
// back whole.  A command has failed exactly when it wrote on standard error.
//
// Runs are synchronous for the caller, but the client stays alive: while a
// command runs, its X events are handled (windows redraw), a working box
// with a Cancel button shows after a moment, and the box holds the user's
// input so that no other command starts meanwhile.  Cancel ends the
// command's process group (message 1250).  The remarks are written while
// the two output pipes are read, so a child that writes much before it
// reads cannot stall either side; a child that closes its input early
// gives message 997 (SIGPIPE is ignored by the client).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/MessageB.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "stal.h"

constexpr int READ_CHUNK = 1024;
constexpr int POLL_MS = 1000;  // the polling interval of an idle pass
constexpr int EVENT_MS = 50;   // how often X events are looked at during a run
constexpr int BOX_DELAY_MS = 600;  // a command shorter than this shows no box
constexpr int END_WAIT_MS = 2000;  // how long a cancelled command has to end

// Appends text to line as one shell word: single quotes, each ' as '\''.
void shellWord(std::string &line, const char *text) {
    line += '\'';
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '\'') line += "'\\''";
        else line += *p;
    }
    line += '\'';
}

// Appends text and a newline to the command log and flushes it; nothing when
// no log is open.
void log_command(const char *text) {
    if (!xlumen.commandLog) return;
    fputs(text ? text : "", xlumen.commandLog);
    fputc('\n', xlumen.commandLog);
    fflush(xlumen.commandLog);
}

// A toolkit-allocated copy of the formatted message number.
static char *runnerMessage(int number) { return XtNewString(msgGet(number)); }

// One growing result text.
struct Collected {
    char *text = nullptr;
    size_t length = 0;
};

// Appends n bytes to a collected text, keeping room for the terminator.
static void collect(Collected &c, const char *bytes, size_t n) {
    c.text = XtRealloc(c.text, (Cardinal)(c.length + n + 1));
    memcpy(c.text + c.length, bytes, n);
    c.length += n;
    c.text[c.length] = '\0';
}

// Closes a descriptor that is still open and marks it closed.
static void closeFd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

RunnerHooks runnerHooks = {nullptr, nullptr, "tavo"};

// ---- the client while a command runs ----

// The working box of the runs (made once, under the Tasks window), whether
// its Cancel was pressed, and how deep runs are nested (a callback run from
// the events handled during a run may itself run a command: that one
// handles no events).
static Widget workingBox;
static bool cancelPressed;
static int runDepth;

Widget runnerWorkingBox() { return workingBox; }

// Cancel of the working box.
static void cancelRunCB(Widget, XtPointer, XtPointer) { cancelPressed = true; }

// The working box, made on first use; none without the Tasks window.
static Widget theWorkingBox() {
    if (workingBox || !xlumen.display || !xlumen.appShell || xlumen.appShell->core.being_destroyed) return workingBox;
    XmString cancel = XmStringCreateSimple(const_cast<char *>(uiText(718)));
    XmString title = XmStringCreateSimple(const_cast<char *>(uiText(1252)));
    XmString message = createNLstring(uiText(1251));
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNmessageString, message), n++;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNnoResize, True), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), n++;
    XtSetArg(args[n], XmNdefaultButtonType, XmDIALOG_CANCEL_BUTTON), n++;
    workingBox = XmCreateWorkingDialog(xlumen.appShell, const_cast<char *>("working"), args, n);
    XtUnmanageChild(XmMessageBoxGetChild(workingBox, XmDIALOG_OK_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(workingBox, XmDIALOG_HELP_BUTTON));
    XtAddCallback(workingBox, XmNcancelCallback, cancelRunCB, nullptr);
    // A box that goes with the Tasks window is made again on the next run.
    XtAddCallback(workingBox, XmNdestroyCallback, [](Widget, XtPointer, XtPointer) { workingBox = nullptr; },
                  nullptr);
    XmStringFree(cancel), XmStringFree(title), XmStringFree(message);
    return workingBox;
}

// What a run does with the client's events: the box (none when events are
// not handled), since when the command runs, and whether the box shows.
struct EventKeeper {
    Widget box = nullptr;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool shown = false;
    std::vector<XEvent> deferred;

    // Holds the user's input for the box from the start, shown or not.
    void begin() {
        cancelPressed = false;
        if (runDepth > 1 || !xlumen.app) return;
        box = theWorkingBox();
        if (box) XtAddGrab(XtParent(box), True, False);
    }
    // Handles the X events that wait (not timers or work procedures, which
    // could start a command of their own) and shows the box once the
    // command has run a moment.
    void handle() {
        if (!box) return;
        if (!shown && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(BOX_DELAY_MS)) {
            XtManageChild(box);
            XtPopup(XtParent(box), XtGrabNone);
            shown = true;
        }
        // A window manager's request to close a window would take widgets
        // from under the caller: such messages wait for the command's end.
        Window boxWindow = XtWindow(XtParent(box));
        while (XPending(xlumen.display)) {
            XEvent e;
            XNextEvent(xlumen.display, &e);
            if (e.type == ClientMessage && e.xclient.window != boxWindow) deferred.push_back(e);
            else XtDispatchEvent(&e);
        }
    }
    void end() {
        if (!box || !workingBox) return;
        if (shown) {
            XtUnmanageChild(box);
            XtPopdown(XtParent(box));
        }
        XtRemoveGrab(XtParent(box));
        // The messages held back go first, in the order they came.
        for (auto e = deferred.rbegin(); e != deferred.rend(); ++e) XPutBackEvent(xlumen.display, &*e);
        XFlush(xlumen.display);
    }
};

// Ends a cancelled command: its process group is asked to stop, then
// killed when it has not stopped in time; the child is reaped.
static void endCommand(pid_t pid) {
    kill(-pid, SIGTERM);
    for (int waited = 0; waited < END_WAIT_MS; waited += 20) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL);  // what the shell left behind
            return;
        }
        usleep(20000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Runs commandLine through /bin/sh with inputText on its standard input;
// sets *outputText and *errorText to what the child wrote (XtMalloc'd, the
// caller frees) or none.  The runner's own failures come back as the error
// text with no output.
static void runCommand(const char *commandLine, char **outputText, char **errorText, const char *inputText) {
    *outputText = nullptr;
    *errorText = nullptr;
    // A child that stops reading its input must not end the client.
    struct sigaction pipeAction;
    if (sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    log_command(commandLine);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    if (pipe(in) != 0) return void(*errorText = runnerMessage(994));
    if (pipe(out) != 0) {
        closeFd(in[0]), closeFd(in[1]);
        return void(*errorText = runnerMessage(995));
    }
    if (pipe(err) != 0) {
        closeFd(in[0]), closeFd(in[1]), closeFd(out[0]), closeFd(out[1]);
        return void(*errorText = runnerMessage(996));
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int *fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) closeFd(*fd);
        return void(*errorText = runnerMessage(993));
    }
    if (pid == 0) {
        // A process group of its own, so that Cancel ends all of it.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (commandLine == nullptr) _exit(1);
        execl("/bin/sh", "sh", "-c", commandLine, (char *)nullptr);
        const char *why = strerror(errno);
        (void)!write(2, runnerHooks.label, strlen(runnerHooks.label));
        (void)!write(2, ": ", 2);
        (void)!write(2, why, strlen(why));
        (void)!write(2, "\n", 1);
        _exit(1);
    }
    setpgid(pid, pid);
    closeFd(in[0]), closeFd(out[1]), closeFd(err[1]);
    size_t inputLeft = inputText ? strlen(inputText) : 0;
    const char *inputAt = inputText;
    if (inputLeft == 0) closeFd(in[1]);
    else fcntl(in[1], F_SETFL, O_NONBLOCK);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    Collected output, errors;
    bool childEnded = false;
    int failure = 0;
    char buffer[READ_CHUNK];
    EventKeeper events;
    events.begin();
    auto lastActivity = std::chrono::steady_clock::now();
    while (out[0] >= 0 || err[0] >= 0 || in[1] >= 0) {
        struct pollfd fds[4];
        int n = 0;
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        int pipes = n;
        if (events.box) fds[n++] = {ConnectionNumber(xlumen.display), POLLIN, 0};
        int ready = poll(fds, n, events.box ? EVENT_MS : POLL_MS);
        if (ready < 0 && errno != EINTR) break;
        bool pipeReady = false;
        for (int i = 0; i < pipes && ready > 0; i++) pipeReady |= fds[i].revents != 0;
        events.handle();
        if (cancelPressed) {
            failure = 1250;
            break;
        }
        // Idle: no pipe was ready for a whole polling interval.
        auto now = std::chrono::steady_clock::now();
        if (pipeReady) lastActivity = now;
        bool idle = !pipeReady && now - lastActivity >= std::chrono::milliseconds(POLL_MS);
        if (idle) lastActivity = now;
        // A pass: the error pipe first, then the output pipe, then the input.
        for (int *fd : {&err[0], &out[0]}) {
            if (*fd < 0) continue;
            ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) collect(fd == &err[0] ? errors : output, buffer, (size_t)got);
            else if (got == 0) closeFd(*fd);
            else if (errno != EAGAIN && errno != EINTR) {
                failure = (fd == &err[0]) ? 1018 : 1019;
                break;
            }
        }
        if (failure) break;
        if (in[1] >= 0) {
            ssize_t put = write(in[1], inputAt, inputLeft);
            if (put > 0) {
                inputAt += put;
                inputLeft -= (size_t)put;
                if (inputLeft == 0) closeFd(in[1]);
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                failure = 997;
                break;
            }
        }
        if (idle && in[1] < 0) {
            // Nothing arrived within the interval: a child that has ended and
            // left its pipes to a descendant ends the run here.
            if (childEnded) break;
            if (waitpid(pid, nullptr, WNOHANG) == pid) childEnded = true;
        }
    }
    for (int *fd : {&in[1], &out[0], &err[0]}) closeFd(*fd);
    // A child that closed its streams may still run: the events and the
    // Cancel go on until its process has ended.
    if (!failure && !childEnded && events.box) {
        for (;;) {
            pid_t ended = waitpid(pid, nullptr, WNOHANG);
            if (ended == pid || (ended < 0 && errno != EINTR)) break;
            struct pollfd x = {ConnectionNumber(xlumen.display), POLLIN, 0};
            poll(&x, 1, EVENT_MS);
            events.handle();
            if (cancelPressed) {
                failure = 1250;
                break;
            }
        }
        if (!failure) childEnded = true;
    }
    events.end();
    // The child is waited for on every way out, so none is left unreaped.
    if (failure == 1250) endCommand(pid);
    else if (!childEnded) waitpid(pid, nullptr, 0);
    if (failure) {
        XtFree(output.text), XtFree(errors.text);
        *errorText = runnerMessage(failure);
        return;
    }
    *outputText = output.text;
    *errorText = errors.text;
}

// The runner: the command between the hooks' before and after calls (the
// after call at every way out, once the texts are set).
void lumen_command(const char *commandLine, char **outputText, char **errorText, const char *inputText) {
    if (runnerHooks.before) runnerHooks.before();
    runDepth++;
    runCommand(commandLine, outputText, errorText, inputText);
    runDepth--;
    if (runnerHooks.after) runnerHooks.after();
}

// The number of newline characters of a text; 0 for none.
int countLines(const char *text) {
    int n = 0;
    for (const char *p = text; p && *p; p++) n += (*p == '\n');
    return n;
}

// Shows program output: mode 0, a short text in an information box and a long
// one in the Information window; mode 1, always the Information window.
// Takes the text.
void display_info(char *text, Widget parent, int mode) {
    if (!text) return;
    if (mode == 0 && countLines(text) < 26) {
        stdInfo(text, parent);
        XtFree(text);
        return;
    }
    // Shown at once: work procedures run last-in first-out, so outputs
    // queued one after the other would reach the window in reverse order.
    infoWorkProc(text);
    XtFree(text);
}

// Shows an error text in an error box, or in the error text window when it
// is long; frees the text.
void display_error(char *text, Widget parent) {
    if (!text) return;
    if (countLines(text) < 26) stdError(text, parent);
    else error(text, parent);
    XtFree(text);
}

// Runs a command without input under the busy cursor: its output in the
// Information window, its error text in an error box over parent.
void execute_program(const char *commandLine, Widget parent) {
    set_cursor(150, parent, nullptr);
    char *output, *errors;
    lumen_command(commandLine, &output, &errors, nullptr);
    if (output) {
        void information(Widget, XtPointer, XtPointer);
        information(nullptr, output, nullptr);
        XtFree(output);
    }
    if (errors) {
        stdError(errors, parent);
        XtFree(errors);
    }
    set_cursor(0, parent, nullptr);
}

// Work procedure that frees its client data; done at once.
Boolean freeWorkProc(XtPointer memory) {
    XtFree(static_cast<char *>(memory));
    return True;
}

// Destroy callback that frees its client data.
void return_storage(Widget, XtPointer memory, XtPointer) { XtFree(static_cast<char *>(memory)); }

// encap.cpp - start-up of softtavo and its event loop: the graphical
// client's start-up with the tool scope check, the tool-bus library set up
// on the client's own Xt loop, the context fixed on this host, the request
// patterns registered, and the tool bus's loop in place of the toolkit's.
//
// softtavo stays in the foreground.  Start-up failures write their message
// on standard error and end the process with status 1, as does the end of
// the connection to the broker; leftover arguments only warn.  Everything runs on one thread: the bus connection is an input
// of the Xt application context, so a request handler runs inside ordinary
// event dispatch.
#include <X11/Xlib.h>
#include <Xm/Xm.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "actions.h"
#include "dialog.h"
#include "softtavo.h"

// Registers a descriptor with the application context for reading.
unsigned long tavo_add_input(int fd, SbInputProc proc, void *clientData) {
    return XtAppAddInput(xlumen.app, fd, (XtPointer)XtInputReadMask, (XtInputCallbackProc)proc, clientData);
}

// Registers a descriptor with the application context for exceptions.
unsigned long tavo_add_except(int fd, SbInputProc proc, void *clientData) {
    return XtAppAddInput(xlumen.app, fd, (XtPointer)XtInputExceptMask, (XtInputCallbackProc)proc, clientData);
}

// Removes an input of the application context; returns its id.
unsigned long tavo_remove_handler(unsigned long id) {
    XtRemoveInput(id);
    return id;
}

// Runs the Xt event loop while *flag is 0; returns flag.
char *MainLoop(char *flag) {
    while (!*flag) {
        XEvent event;
        XtAppNextEvent(xlumen.app, &event);
        XtDispatchEvent(&event);
    }
    return flag;
}

// Wakes MainLoop: an empty client message for the application shell's
// window at the head of the display's queue.  Returns value.
void *BreakMainLoop(void *value) {
    Widget shell = xlumen.appShell;
    if (!shell) return value;
    if (!XtIsWidget(shell)) shell = XtParent(shell);
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.serial = 1;
    event.xclient.display = XtDisplay(shell);
    event.xclient.window = XtWindow(shell);
    event.xclient.message_type = None;
    event.xclient.format = 8;
    XPutBackEvent(XtDisplay(shell), &event);
    return value;
}

// Points the tool-bus library's event-loop hooks at the client's Xt loop.
void set_encap_fun() {
    SbAddInput_hookfn = tavo_add_input;
    SbAddException_hookfn = tavo_add_except;
    SbRemoveInput_hookfn = tavo_remove_handler;
    SbRemoveException_hookfn = tavo_remove_handler;
    SbMainLoopUntil_hookfn = MainLoop;
    SbBreakMainLoop_hookfn = BreakMainLoop;
}

// Brackets every command line of the client by the busy and ready notices,
// answers requests after dialog commands; the child's exec failure names
// softtavo.
void encap_notices_on() {
    runnerHooks.before = send_busy_status;
    runnerHooks.after = send_ready_status;
    runnerHooks.label = "softtavo";
    dialogCommandHook = issue_message;
    fileShowDiffOk = encap_file_show_diff_OK;
}

// Every "-scope" must be followed by "HOST" or "host", and there must be
// one; otherwise message 1029 or 1027 on standard error and exit status 1.
// A "-scope" that ends the line counts as followed by the empty word.
void check_encap_scope(int *argc, char **argv) {
    bool seen = false;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-scope") != 0) continue;
        seen = true;
        const char *value = i + 1 < *argc ? argv[i + 1] : "";
        if (strcmp(value, "HOST") != 0 && strcmp(value, "host") != 0) {
            fprintf(stderr, "%s", msgGet(1029, value));
            exit(1);
        }
    }
    if (!seen) {
        fprintf(stderr, "%s", msgGet(1027));
        exit(1);
    }
}

// Takes every "-scope" and the word after it out of the argument vector,
// once the scope has been checked: they are this program's own options and
// no leftover.
static void take_scope_args(int *argc, char **argv) {
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-scope") == 0) {
            i++;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (*argc > 0) argv[kept] = nullptr;
    *argc = std::min(*argc, kept);
}

// The scope check, then the tool-bus library with the same arguments; a
// bus that cannot be reached ends the program (message 1101, status 1).
void init_encap(int *argc, char **argv) {
    check_encap_scope(argc, argv);
    take_scope_args(argc, argv);
    edl_init(argc, argv);
    std::string where;
    if (int why = edl_error(&where)) {
        fprintf(stderr, "%s", msgGet(1101, where.c_str(), strerror(why)));
        exit(1);
    }
}

// Warns in a box over parent about the arguments that neither the toolkit
// nor the tool-bus library took (message 1064); start-up goes on.
void check_encap_args(int *argc, char **argv, Widget parent) {
    warn_args(1064, argc, argv, parent);
}

// The context directory and file become "*"; the host stays.
void set_context_to_host() {
    edl_set_context_directory("*");
    edl_set_context_file("*");
}

// The local host name, cut at its first ".", must equal the context host;
// otherwise message 1044 or 1045 on standard error and exit status 1.
void check_host_context() {
    char name[256];
    if (gethostname(name, sizeof name) != 0) {
        fprintf(stderr, "%s", msgGet(1044));
        exit(1);
    }
    name[sizeof name - 1] = '\0';
    char *saved = nullptr;
    char *local = strtok_r(name, ".", &saved);
    if (!local) local = name;
    char *library = edl_get_context_host();
    std::string contextHost = library ? library : "";
    edl_free_string(library);
    if (contextHost != local) {
        fprintf(stderr, "%s", msgGet(1045, local, contextHost.c_str()));
        exit(1);
    }
}

// Leftover arguments, the host context, registration and the tool bus's
// loop until the library ends it, which it does only when the connection
// to the broker has ended: message 1104 on standard error, exit status 1.
void encap_main_loop(int *argc, char **argv) {
    check_encap_args(argc, argv, xlumen.appShell);
    set_context_to_host();
    check_host_context();
    register_events();
    edl_start(0, 0, 0, 0);
    std::string where;
    int why = edl_error(&where);
    edl_finish();
    fprintf(stderr, "%s", msgGet(1104, where.c_str(), strerror(why ? why : ECONNRESET)));
    exit(1);
}

// The program: start-up, then the tool bus's loop, which ends the process
// itself (as do the other checks); 1 without a display.
int softtavoMain(int *argc, char **argv) {
    setlocale(LC_ALL, "");
    signal(SIGPIPE, SIG_IGN);
    xlumen.uiCatalog = catalogOpen("tavoui.cat", 0);
    xlumen.helpCatalog = catalogOpen("tavohelp.cat", 0);
    set_encap_fun();
    encap_initialize();
    encap_notices_on();
    initialize();
    snprintf(xlumen.windowName[WIN_TASKS], sizeof xlumen.windowName[WIN_TASKS], "%s", "softtavo");
    XtToolkitInitialize();
    xlumen.app = XtCreateApplicationContext();
    XtAppSetErrorHandler(xlumen.app, error_handler);
    XtAppSetWarningHandler(xlumen.app, warning_handler);
    XtAppSetFallbackResources(xlumen.app, clientFallbackResources());
    xlumen.display = XtOpenDisplay(xlumen.app, nullptr, nullptr, "Tavo", nullptr, 0, argc, argv);
    if (!xlumen.display) {
        fprintf(stderr, "%s", msgGet(1016));
        return 1;
    }
    installPictures(xlumen.display);
    task(nullptr, nullptr, nullptr);
    init_encap(argc, argv);
    XmUpdateDisplay(xlumen.appShell);
    set_cursor(150, xlumen.appShell, nullptr);
    init_list();
    init_options();
    InitTreeView();
    set_cursor(0, xlumen.appShell, nullptr);
    encap_main_loop(argc, argv);
    return 0;
}

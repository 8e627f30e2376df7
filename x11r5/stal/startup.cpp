// startup.cpp - start-up of the graphical client: the catalogues, the
// registry, the toolkit and the display, the Tasks window, the environment
// of child commands (TAVO_TOP, TAVO_BECOME, TAVO_FAMILY), the working
// directory, the family check, the command log, detaching from the shell and
// the leftover arguments; also the toolkit's error and warning handlers and
// the host name of the status areas.
//
// Failures before the display opens end the process with status 1 and a
// message on standard error; later ones are shown in boxes and start-up
// goes on.
#include <X11/StringDefs.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "configfields.h"
#include "stal.h"

// The fallback resources, used when no application defaults file is found.
static String fallbackResources[] = {
    const_cast<char *>("*fontList:fixed,fixed"),
    const_cast<char *>("*prompt*errorWindow*rows:       10"),
    const_cast<char *>("*prompt*errorWindow*columns:    70"),
    const_cast<char *>("*prompt*helpWindow*rows:        15"),
    const_cast<char *>("*prompt*helpWindow*columns:     70"),
    const_cast<char *>("*prompt*remarksWindow*rows:     15"),
    const_cast<char *>("*prompt*remarksWindow*columns:  64"),
    const_cast<char *>("*queryBox*optionMenu*navigationType:    tab_group"),
    const_cast<char *>("*queryBox*choicesButton*navigationType: tab_group"),
    const_cast<char *>("*queryBox*cmdBox*navigationType:        tab_group"),
    const_cast<char *>("*prompt*control*navigationType:         tab_group"),
    const_cast<char *>("*prompt*textButton*navigationType:      tab_group"),
    const_cast<char *>("*title: TAVO - Tasks"),
    nullptr,
};

// The fallback resources, for a program that starts the toolkit itself.
String *clientFallbackResources() { return fallbackResources; }

struct AppResources {
    Boolean forkCM;
};

static XtResource appResources[] = {
    {const_cast<char *>("forkCM"), const_cast<char *>("forkCM"), XtRBoolean, sizeof(Boolean),
     XtOffsetOf(AppResources, forkCM), XtRString, const_cast<char *>("True")},
};

// Reads the host name up to its first "." into xlumen; empty when it cannot
// be read (message 1044 over the application shell, which shows nothing
// while that shell does not exist).
void getTavoHostname() {
    char name[256];
    xlumen.hostName[0] = '\0';
    if (gethostname(name, sizeof name) != 0) {
        stdError(msgGet(1044), xlumen.appShell);
        return;
    }
    name[sizeof name - 1] = '\0';
    const char *start = name + strspn(name, ".");
    size_t len = strcspn(start, ".");
    snprintf(xlumen.hostName, sizeof xlumen.hostName, "%.*s", (int)len, start);
}

// Opens the command log for appending: 1 when opened (the old log is closed),
// else message 1001 over parent and 0, leaving the old log.  The open never
// waits: a fifo that nobody reads cannot be opened (ENXIO) rather than hold
// the client until someone does; once open, the log is written as usual.
int openLogFile(const char *fileName, Widget parent) {
    int fd = fileName && *fileName
                 ? open(fileName, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)
                 : -1;
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fd >= 0 ? fdopen(fd, "a") : nullptr;
    if (!f && fd >= 0) close(fd);
    if (!f) {
        stdError(msgGet(1001), parent);
        return 0;
    }
    if (xlumen.commandLog) fclose(xlumen.commandLog);
    xlumen.commandLog = f;
    return 1;
}

// The toolkit's warning handler: the passive-grab warning is dropped, any
// other goes to the log and standard error.
void warning_handler(String message) {
    if (strcmp(message, "Attempt to remove non-existant passive grab") == 0) return;
    const char *text = msgGet(1065, message);
    log_command(text);
    fputs(text, stderr);
}

// The toolkit's error handler: the log, standard error, exit status 1.
void error_handler(String message) {
    const char *text = msgGet(1014, message);
    log_command(text);
    fputs(text, stderr);
    exit(1);
}

// Reads the forkCM resource, the home directory and the preferences.
void get_resources() {
    AppResources r;
    XtGetApplicationResources(xlumen.appShell, &r, appResources, XtNumber(appResources), nullptr, 0);
    xlumen.forkCM = r.forkCM;
    const char *home = getenv("HOME");
    snprintf(xlumen.homeDir, sizeof xlumen.homeDir, "%.1024s", home ? home : "");
    setUserDefaultPreferences();
    createUserPreferencesDatabase();
    getUserPreferences();
}

// Puts NAME=value into the environment through its xlumen text; 1 when done,
// else message 998 in an error box and 0.
static int putEnvText(char *field, const char *name, const char *value) {
    snprintf(field, ENV_TEXT, "%s=%s", name, value);
    if (putenv(field) == 0) return 1;
    stdError(msgGet(998), xlumen.appShell);
    return 0;
}

// Prepares the environment, the working directory, the family check and the
// command log.
void init_options() {
    putEnvText(xlumen.topText, "TAVO_TOP", "");
    if (is_blank(getUdbUserID())) {
        struct passwd *pw = getpwuid(getuid());
        char login[48];
        snprintf(login, sizeof login, "%.47s", pw && pw->pw_name ? pw->pw_name : "");
        if (putEnvText(xlumen.userText, "TAVO_BECOME", login)) putUdbUserID(login);
    } else {
        putEnvText(xlumen.userText, "TAVO_BECOME", getUdbUserID());
    }
    setAllStatusAreas(getUdbUserID(), xlumen.hostName, getUdbFamily());

    char cwd[1027];
    if (!getcwd(cwd, sizeof cwd)) {
        stdError(msgGet(1015), xlumen.appShell);
        cwd[0] = '\0';
    }
    if (is_blank(getUdbDirectory())) {
        putUdbDirectory(cwd);
    } else if (chdir(getUdbDirectory()) != 0) {
        stdError(msgGet(1000, getUdbDirectory()), xlumen.appShell);
        putUdbDirectory(cwd);
    }

    putEnvText(xlumen.familyText, "TAVO_FAMILY", getUdbFamily());
    if (getUdbFamily()[0] == '\0') {
        lumen_set_family(nullptr, xlumen.appShell, nullptr);
    } else {
        char *errors = nullptr;
        if (!valid_family(getUdbFamily(), getUdbUserID(), &errors)) {
            lumen_set_family(nullptr, xlumen.appShell, nullptr);
            stdError(errors, xlumen.appShell);
            XtFree(errors);
        } else {
            if (is_blank(getUdbFamily())) lumen_set_family(nullptr, xlumen.appShell, nullptr);
            if (putEnvText(xlumen.familyText, "TAVO_FAMILY", getUdbFamily())) get_config_info(xlumen.appShell);
        }
    }
    openLogFile(getUdbLogFileName(), xlumen.appShell);
}

// Warns in a box over parent with message (its one %s the arguments after
// the program's name, blank-separated, cut to what the message leaves
// room for); nothing when there are none.
void warn_args(int message, int *argc, char **argv, Widget parent) {
    if (*argc <= 1) return;
    std::string joined;
    for (int i = 1; i < *argc; i++) joined += std::string(argv[i]) + " ";
    size_t room = MSG_BUFF - 1 - (strlen(uiText(message)) - 2);
    if (joined.size() > room) joined.resize(room);
    warning(msgGet(message, joined.c_str()), parent);
}

// Reports the arguments that the toolkit left in a warning box over parent.
void check_args(int *argc, char **argv, Widget parent) {
    warn_args(1063, argc, argv, parent);
}

// Detaches into the background when forkCM is true: the parent exits 0, the
// child leads a new process group.
void put_tavo_in_background() {
    if (!xlumen.forkCM) return;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        fputs(msgGet(993), stderr);
        exit(1);
    }
    if (pid > 0) _exit(0);
    setpgid(0, 0);
}

// Start-up up to the event loop; 0 when the loop may run, else the exit
// status (no display: message 1016 on standard error, 1).
int tavoStart(int *argc, char **argv) {
    setlocale(LC_ALL, "");
    signal(SIGPIPE, SIG_IGN);
    xlumen.uiCatalog = catalogOpen("tavoui.cat", 0);
    xlumen.helpCatalog = catalogOpen("tavohelp.cat", 0);
    initialize();
    XtToolkitInitialize();
    xlumen.app = XtCreateApplicationContext();
    XtAppSetErrorHandler(xlumen.app, error_handler);
    XtAppSetWarningHandler(xlumen.app, warning_handler);
    XtAppSetFallbackResources(xlumen.app, fallbackResources);
    xlumen.display = XtOpenDisplay(xlumen.app, nullptr, nullptr, "Tavo", nullptr, 0, argc, argv);
    if (!xlumen.display) {
        fputs(msgGet(1016), stderr);
        return 1;
    }
    installPictures(xlumen.display);
    task(nullptr, nullptr, nullptr);
    XmUpdateDisplay(xlumen.appShell);
    set_cursor(150, xlumen.appShell, nullptr);
    init_list();
    init_options();
    InitTreeView();
    set_cursor(0, xlumen.appShell, nullptr);
    put_tavo_in_background();
    check_args(argc, argv, xlumen.appShell);
    return 0;
}

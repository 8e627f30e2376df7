// startup.cpp - tavod's start: from the command line to the running slot
// processes.
//
// Runs in the starting process (every check, the listening socket, then one
// fork) and in the daemon parent (status board, signals, tables, the slot
// forks two seconds apart).  In single-process mode there is no fork: the
// starting process becomes the one slot and worker.  Blocks only on the sequence
// check's database reads and the pauses between the slot forks.
//
// Every failed check ends the program at once with a status of its own
// (startup.h); before the process detaches from its terminal some checks
// report on standard error, the others through the error routine to the
// system log.  Nothing made before a failure is undone (the listening
// socket and the accept semaphore stay until the process ends).
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "configfield.h"
#include "db.h"
#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "netstate.h"
#include "netsv.h"
#include "serve.h"
#include "startup.h"
#include "svlog.h"
#include "svproc.h"
#include "txfile.h"
#include "vc.h"

static constexpr const char *yesNo[] = {"YES", "yes", "NO", "no", nullptr};
static constexpr const char *sleepFileSystems[] = {"UNIX", "DOS", "ALL", nullptr};

// The settings that the start only validates, in the order checked.
const EnvCheck envChecks[8] = {
    {"TAVO_NFS_DISABLE", yesNo, 0, 0, 1666, START_NFS_DISABLE},
    {"TAVO_EXTRACT_SLEEP", nullptr, 0, 2000, 1680, START_EXTRACT_SLEEP},
    {"TAVO_EXTRACT_RELIABILITY", yesNo, 0, 0, 1683, START_EXTRACT_RELIABILITY},
    {"TAVO_WSTRING_WITHOUT_LEVELNAME", yesNo, 0, 0, 1684, START_LEVEL_SETTINGS},
    {"TAVO_LEVEL_COMMIT_SHORT_CHECK", yesNo, 0, 0, 1685, START_LEVEL_SETTINGS},
    {"TAVO_EXTRACT_SLEEP_FS", sleepFileSystems, 0, 0, 1681, START_EXTRACT_SLEEP_FS},
    {"TAVO_TRACE", yesNo, 0, 0, 1663, START_TRACE},
    {"TAVO_LOGIN_TIMEOUT", nullptr, 1, WATCHDOG_TIMEOUT, 1747, START_LOGIN_TIMEOUT},
};

static struct {
    int trace;       // TAVO_TRACE is YES or yes
    int slots;       // n, 1 in single-process mode
    const char *n;   // the n argument as given, NULL when none
} start;

// Writes message n with its arguments on standard error.
static void say(int n, ...) {
    va_list ap;
    va_start(ap, n);
    char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    msgLoadV(text, sizeof text, n, ap);
    va_end(ap);
    fputs(text, stderr);
    fflush(stderr);
}

// Returns 1 when value is one of the NULL-terminated words.
static int isOneOf(const char *value, const char *const *words) {
    for (; *words; words++) {
        if (strcmp(value, *words) == 0) return 1;
    }
    return 0;
}

// Steps 3 to 9: the settings that are only validated.  Returns 0 or the
// status of the first refused one (its message logged).
static int checkSettings() {
    for (const EnvCheck &check : envChecks) {
        char *value = env(check.name);
        if (value == nullptr) continue;
        int ok = check.words ? isOneOf(value, check.words)
                             : atoi(value) >= check.low && atoi(value) <= check.high;
        int trace = ok && strcmp(check.name, "TAVO_TRACE") == 0 && (value[0] == 'Y' || value[0] == 'y');
        free(value);
        if (!ok) {
            if (check.words) error(msgGet(check.message));
            else error(msgGet(check.message, check.low, check.high));
            return check.status;
        }
        if (trace) {
            start.trace = 1;
            error(msgGet(1641, static_cast<int>(getpid())));
        }
    }
    return 0;
}

// Step 10: the working directory.  Returns 0 or START_CHDIR.
static int changeDirectory() {
    char *mount = env("TAVO_EXTRACT_MOUNT_NAME");
    const char *dir = mount ? mount : "/tmp";
    int rc = 0;
    if (chdir(dir) != 0) {
        if (mount) error(msgGet(1138, dir));
        else say(1138, dir);
        rc = START_CHDIR;
    }
    free(mount);
    return rc;
}

// Steps 11 to 18: the account is not root and the version-control and home
// settings name what the server needs.  Returns 0 or the status.
static int checkInstallation() {
    if (getuid() == 0) return say(1169), START_ROOT;
    char *vcType = env("TAVO_VCTYPE");
    if (vcType == nullptr) return say(1039), START_NO_VCTYPE;
    int rc = 0;
    char *home = nullptr, *vcBin = nullptr;
    if (strcmp(vcType, "sccs") != 0 && strcmp(vcType, "SCCS") != 0) {
        say(1170);
        rc = START_NOT_SCCS;
    } else if ((home = env("TAVO_HOME")) == nullptr) {
        say(1032);
        rc = START_NO_HOME;
    } else if (!fileIsThere((std::string(home) + "/bin/sclean").c_str())) {
        say(1521, (std::string(home) + "/bin/sclean").c_str());
        rc = START_NO_SCLEAN;
    } else if ((vcBin = env("TAVO_VCBIN")) == nullptr) {
        say(1038);
        rc = START_NO_VCBIN;
    } else if (!dirExists(vcBin)) {
        say(1294, vcType, vcBin);
        rc = START_VCBIN_NOT_DIR;
    } else if (!isFileExecutable((std::string(vcBin) + "/rmdel").c_str())) {
        say(1295, vcType);
        rc = START_NO_RMDEL;
    }
    free(vcType);
    free(home);
    free(vcBin);
    return rc;
}

// Returns 1 when name is made only of the digits 0 to 9 (the empty name
// included).
static int onlyDigits(const char *name) {
    for (; *name; name++) {
        if (*name < '0' || *name > '9') return 0;
    }
    return 1;
}

// Steps 19 to 24: the command line and the family login.  Sets
// tavoReadOnlyMode, family_uid, nofork and the slot count.  Returns 0 or the
// status.
static int checkCommandLine(int argc, char **argv) {
    tavoReadOnlyMode = 0;
    int count = argc - 1;
    if (count == 0) return say(842), say(841), START_NO_ARGUMENT;
    if (count > 3) return say(841), START_TOO_MANY_ARGUMENTS;
    if (count == 1 && strcmp(argv[1], "-m") == 0) return say(841), START_ONLY_OPTION;
    if (count == 3 && strcmp(argv[1], "-m") != 0) return say(841), START_BAD_OPTION;
    int first = 1;
    if (strcmp(argv[1], "-m") == 0) {
        tavoReadOnlyMode = 1;
        first = 2;
    }
    const char *family = argv[first];
    start.n = first + 1 < argc ? argv[first + 1] : nullptr;

    if (onlyDigits(family)) return say(843), say(841), START_DIGITS;
    struct passwd *pw = getpwnam(family);
    if (pw == nullptr) return say(843), say(841), START_NO_LOGIN;
    if (pw->pw_uid != getuid()) return say(1169), say(841), START_OTHER_UID;
    family_uid = pw->pw_uid;
    endpwent();

    long n = 1;
    if (start.n) {
        errno = 0;
        n = strtol(start.n, nullptr, 10);  // as atol: blanks, a sign, then digits
        if (errno == ERANGE) return say(324, start.n), START_N_RANGE_ERROR;
        if (n == 0) {
            nofork = 1;
            n = 1;
        } else if (n < 1 || n > MAX_SLOTS) {
            return say(324, start.n), START_N_OUT_OF_RANGE;
        }
    }
    start.slots = static_cast<int>(n);
    return 0;
}

// The restart routine of the start's database session: a database error of
// the sequence check ends the start as a failed login.
static int startRestart() {
    dbExit();
    exit(START_NO_DATABASE);
}

// Steps 26 and 27: logs in, runs the sequence check, settles the archive
// changes that workers killed outright left, logs out.  Returns 0 or the
// status.
static int checkSequences() {
    dbProgram.serverRestart = startRestart;
    if (dbInit() != 0) {
        error(msgGet(109));
        return START_NO_DATABASE;
    }
    int previous = dbTransactionMode(DB_TX_READ);
    int rc = sequenceCheck();
    if (rc == 0) fileKeepRecover();  // its answers are made final before an archive is put back
    dbExit();
    dbTransactionMode(previous);
    dbProgram.serverRestart = nullptr;
    return rc;
}

// Leaves the terminal: umask 0, the system log under the program's name,
// standard descriptors on /dev/null (the listening socket stays open), no
// controlling terminal (single-process mode), and in forking mode the fork into the daemon parent, which leads a
// session and process group of its own.  /dev/null is opened before anything
// is closed: without it a descriptor opened later (the audit log) would
// become standard output.  Returns 0 in the process that goes on, or
// START_NO_DEVNULL (message 110 on standard error and in the log) or
// START_FORK_PARENT.
static int detach(const char *programName) {
    umask(0);
    int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        int e = errno;
        say(110, errnoText(e), "open");
        error(msgGet(110, errnoText(e), "open"));
        return START_NO_DEVNULL;
    }
    msgClose();
    closelog();  // its descriptor goes with the others; reopened below
    for (int fd = 0; fd < 20; fd++) {
        if (fd != null && fd != sd) close(fd);
    }
    for (int fd = 0; fd <= 2; fd++) {
        if (fd != null && dup2(null, fd) != fd) {
            int e = errno;
            errorInit(programName);
            error(msgGet(110, errnoText(e), "dup2"));
            return START_NO_DEVNULL;
        }
    }
    if (null > 2) close(null);
    errorInit(programName);
    if (nofork) {
        int tty = open("/dev/tty", O_RDWR);
        if (tty > 0) {
            ioctl(tty, TIOCNOTTY, 0);
            close(tty);
        }
    }
    msgInit();
    if (nofork) return 0;
    pid_t pid = osEnv.fork();
    if (pid < 0) {
        error(msgGet(110, errnoText(errno), "fork"));
        return START_FORK_PARENT;
    }
    if (pid > 0) exit(START_OK);
    setsid();
    return 0;
}

// The configurable-field tables (DefectConfigTbl, FeatureConfigTbl,
// FileConfigTbl, UserConfigTbl below configField/) and the report formats,
// read once here for every worker.  A rejected file is logged by the reader
// and leaves its object without fields (or with the built-in formats); the
// results are ignored, as the tables' are.
static void loadConfigTables() { loadConfigFields(); }

// Sleeps seconds in the daemon parent.  A halt signal ends the parent; a
// restart signal is ignored (the parent has no session) and the sleep goes
// on for the time left.
static void pauseBetweenSlots(int seconds) {
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        if (sigHaltRequested()) serverHalt(sigHaltRequested());
        sigForget();
    }
    if (sigHaltRequested()) serverHalt(sigHaltRequested());
}

// The seconds within which a client must start its session: TAVO_LOGIN_TIMEOUT
// (validated), else LOGIN_TIMEOUT.
static int loginTimeout() {
    char *value = env("TAVO_LOGIN_TIMEOUT");
    int seconds = value ? atoi(value) : LOGIN_TIMEOUT;
    free(value);
    return seconds;
}

// Takes the family's port before anything of a running daemon is touched:
// a port in use ends the start here, on the terminal, and the accept
// semaphore and the daemon count of the daemon that holds it stay as they
// are.  With the port taken no process of an earlier start lives (each holds
// the listening socket), so a daemon count that a killed start left at zero
// goes.  Returns 0, START_NO_LISTENER (the message on standard error and in
// the log) or START_NO_ACCEPT_SEMAPHORE.
static int takePort() {
    char why[MSG_BUFF_SIZE];
    why[0] = '\0';
    if (netInit(passwdName(), &sd, why, sizeof why) != 0) {
        fputs(why, stderr);
        fflush(stderr);
        return START_NO_LISTENER;
    }
    if (CreateSemAccept() != 0) return START_NO_ACCEPT_SEMAPHORE;
    daemonCountClearStale();
    return 0;
}

// Setting up and the slots (daemon parent, or the single process).  Does not
// return in single-process mode; otherwise returns the daemon parent's
// status.
static int serve() {
    statusInit(start.slots);
    sigInit();
    if (userExitInit() != 0) return START_NO_USER_EXITS;
    loadConfigTables();
    if (nofork) serveClient(0);
    for (int slot = 0; slot < start.slots; slot++) {
        pid_t pid = osEnv.fork();
        if (pid < 0) {
            error(msgGet(110, errnoText(errno), "fork"));
            return START_FORK_SLOT;
        }
        if (pid == 0) {
            error(msgGet(1746, slot + 1, start.slots));
            serveClient(slot);
        }
        pauseBetweenSlots(2);
    }
    return START_OK;
}

// Raises the soft limit of open descriptors to the hard one.  A start by
// runuser or su gets the usual soft limit of 1,024 while the hard one is far
// above it, and an extraction keeps a quarter of what it may hold open as
// the target's directories (extractfile.cpp): with the soft limit it would
// drop them again on a release of a few hundred directories.  The only
// routine that changes the limit; a refusal leaves the limit as it was.
static void raiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The start: every check in its order, the detaching, the set-up and the
// slots.  Returns the exit status of the starting process or the daemon
// parent (in single-process mode it does not return).
int tavodMain(int argc, char **argv) {
    raiseDescriptorLimit();
    // Children are waited for (waitpid) everywhere: a SIGCHLD that the
    // caller left ignored would have the kernel reap them unseen.
    struct sigaction childDefault = {};
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    sigaction(SIGCHLD, &childDefault, nullptr);
    msgInit();
    int rc = checkSettings();
    if (rc == 0) rc = changeDirectory();
    if (rc == 0) rc = checkInstallation();
    if (rc == 0) rc = checkCommandLine(argc, argv);
    if (rc == 0) rc = takePort();
    if (rc != 0) return rc;
    netState.startTimeOut = loginTimeout();
    if (start.trace) error(msgGet(1642));
    rc = checkSequences();
    if (rc != 0) return rc;
    // With the port taken no worker of an earlier start lives: the
    // temporaries that the dead ones left go.
    serverLeftovers(0);
    if (start.trace) error(msgGet(1643, start.slots));
    rc = detach(argv[0]);
    if (rc != 0) return rc;
    return serve();
}

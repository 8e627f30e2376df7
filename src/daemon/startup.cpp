// startup.cpp - tavod's start: from the command line to the running slot
// processes.
//
// Runs in the starting process (every check, the listening socket, then one
// fork) and in the daemon parent (status board, signals, tables, the slot
// forks two seconds apart).  In single-process mode there is no fork: the
// starting process becomes the one slot and worker.  Blocks only on the sequence
// check's database reads and the pauses between the slot forks.
//
// Every failed check ends the start at once with a status of its own
// (startup.h), its message on the terminal and in the system log.  The
// first thing the start takes is the family's lock (an flock on tavod.lock
// in the family home): it is held, through the inherited descriptor, by the
// daemon parent and every slot and worker for their lives, so a second
// start for the family, whatever its port, ends before it touches the
// board or a semaphore of the daemon that runs.  The starting process ends
// only when the daemon serves or has failed: the daemon parent reports on a
// pipe (the readiness pattern of daemon(3)) once every slot has its first
// worker waiting for a client (awaitSlots), or the status of the check that failed, with the text of what it logged
// meanwhile, which the starting process prints on standard error; a daemon
// parent that ends without a report ends the start with START_NOT_READY.
// In single-process mode the process keeps a copy of its standard error
// until it serves, for the same purpose.  A failure after the board was
// made removes it, and one after slots were forked ends them.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
#include <vector>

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
const EnvCheck envChecks[11] = {
    {"TAVO_NFS_DISABLE", yesNo, 0, 0, 1666, START_NFS_DISABLE},
    {"TAVO_EXTRACT_SLEEP", nullptr, 0, 2000, 1680, START_EXTRACT_SLEEP},
    {"TAVO_EXTRACT_RELIABILITY", yesNo, 0, 0, 1683, START_EXTRACT_RELIABILITY},
    {"TAVO_WSTRING_WITHOUT_LEVELNAME", yesNo, 0, 0, 1684, START_LEVEL_SETTINGS},
    {"TAVO_LEVEL_COMMIT_SHORT_CHECK", yesNo, 0, 0, 1685, START_LEVEL_SETTINGS},
    {"TAVO_EXTRACT_SLEEP_FS", sleepFileSystems, 0, 0, 1681, START_EXTRACT_SLEEP_FS},
    {"TAVO_TRACE", yesNo, 0, 0, 1663, START_TRACE},
    {"TAVO_LOGIN_TIMEOUT", nullptr, 1, WATCHDOG_TIMEOUT, 1747, START_LOGIN_TIMEOUT},
    {"TAVO_BINARY_THRESHOLD", nullptr, 0, INT_MAX / 4, 1883, START_BINARY_THRESHOLD},
    {"TAVO_VCTIMEOUT", nullptr, 1, 86400 * 365, 1884, START_VC_TIMEOUT},
    {"TAVO_REPORT_MEMORY", nullptr, 1, DB_REPORT_MEMORY_MB_MAX, 1929, START_REPORT_MEMORY},
};

static struct {
    int trace;       // TAVO_TRACE is YES or yes
    int slots;       // n, 1 in single-process mode
    const char *n;   // the n argument as given, NULL when none
    int lockFd = -1;       // the family's lock, held for the daemon's life
    int reportFd = -1;     // after the detach: the pipe to the starting process (the
                           // terminal's copy in single-process mode); -1 once reported
    std::string logged;    // what the error routine logged since the detach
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

// Returns 1 when name is made only of the digits 0 to 9 (the empty name
// included).
static int onlyDigits(const char *name) {
    for (; *name; name++) {
        if (*name < '0' || *name > '9') return 0;
    }
    return 1;
}

// Returns 1 when value is decimal digits only and, as a number, from low to
// high.
static int isNumberIn(const char *value, int low, int high) {
    if (value[0] == '\0' || !onlyDigits(value)) return 0;
    errno = 0;
    long long n = strtoll(value, nullptr, 10);
    return errno == 0 && n >= low && n <= high;
}

// Steps 3 to 9: the settings that are only validated.  Returns 0 or the
// status of the first refused one, its message on standard error and in
// the log.
static int checkSettings() {
    for (const EnvCheck &check : envChecks) {
        char *value = env(check.name);
        if (value == nullptr) continue;
        int ok = check.words ? isOneOf(value, check.words) : isNumberIn(value, check.low, check.high);
        int trace = ok && strcmp(check.name, "TAVO_TRACE") == 0 && (value[0] == 'Y' || value[0] == 'y');
        free(value);
        if (!ok) {
            if (check.words) {
                say(check.message);
                error(msgGet(check.message));
            } else {
                say(check.message, check.low, check.high);
                error(msgGet(check.message, check.low, check.high));
            }
            return check.status;
        }
        if (trace) {
            start.trace = 1;
            error(msgGet(1641, static_cast<int>(getpid())));
        }
    }
    // A remote extraction runs its mount programs by these paths: a relative
    // one would be looked for in the worker's directory, and would fail only
    // at the first extraction, in the log.
    for (const char *name : {"TAVO_MOUNT_PROGRAM", "TAVO_UMOUNT_PROGRAM"}) {
        char *value = env(name);
        bool ok = value == nullptr || value[0] == '/';
        if (!ok) {
            say(1886, name, value);
            error(msgGet(1886, name, value));
        }
        free(value);
        if (!ok) return START_MOUNT_PROGRAM;
    }
    return 0;
}

// Step 10: the working directory.  Returns 0 or START_CHDIR.
static int changeDirectory() {
    char *mount = env("TAVO_EXTRACT_MOUNT_NAME");
    const char *dir = mount ? mount : "/tmp";
    int rc = 0;
    if (chdir(dir) != 0) {
        say(1138, dir);
        error(msgGet(1138, dir));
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
        // Decimal digits only, a minus sign before them is out of range:
        // "2x" or " 2" is no slot count.
        const char *digits = start.n[0] == '-' ? start.n + 1 : start.n;
        if (digits[0] == '\0' || !onlyDigits(digits)) return say(841), START_N_OUT_OF_RANGE;
        errno = 0;
        n = strtol(start.n, nullptr, 10);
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
// the sequence check ends the start as a failed login, what the database
// layer logged on standard error too.
static int startRestart() {
    dbExit();
    errorCopy(nullptr);
    fputs(start.logged.c_str(), stderr);
    exit(START_NO_DATABASE);
}

// Steps 26 and 27: logs in, runs the sequence check, settles the archive
// changes that workers killed outright left, logs out.  Returns 0 or the
// status; a failed login's messages (the database layer's and 109) go to
// standard error as well as to the log.
static int checkSequences() {
    dbProgram.serverRestart = startRestart;
    start.logged.clear();
    errorCopy(&start.logged);
    if (dbInit() != 0) {
        error(msgGet(109));
        errorCopy(nullptr);
        fputs(start.logged.c_str(), stderr);
        start.logged.clear();
        return START_NO_DATABASE;
    }
    errorCopy(nullptr);
    start.logged.clear();
    int previous = dbTransactionMode(DB_TX_READ);
    int rc = sequenceCheck();
    if (rc == 0) fileKeepRecover();  // its answers are made final before an archive is put back
    dbExit();
    dbTransactionMode(previous);
    dbProgram.serverRestart = nullptr;
    return rc;
}

// The pid of a process of this account that holds an flock on the file
// path (its descriptor's fdinfo shows the lock), 0 when none is found (the
// holder may be a process whose descriptors this one cannot read).
static pid_t lockHolder(const std::string &path) {
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (struct dirent *entry = readdir(proc)) {
        if (found != 0) break;
        if (!onlyDigits(entry->d_name) || entry->d_name[0] == '\0') continue;
        std::string fds = std::string("/proc/") + entry->d_name + "/fd";
        DIR *open = opendir(fds.c_str());
        if (open == nullptr) continue;
        while (struct dirent *fd = readdir(open)) {
            if (!onlyDigits(fd->d_name) || fd->d_name[0] == '\0') continue;
            char target[PATH_MAX];
            ssize_t n = readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path) continue;
            FILE *info = fopen((std::string("/proc/") + entry->d_name + "/fdinfo/" + fd->d_name).c_str(), "r");
            if (info == nullptr) continue;
            char line[512];
            while (fgets(line, sizeof line, info) != nullptr) {
                if (strncmp(line, "lock:", 5) == 0 && strstr(line, "FLOCK") != nullptr) {
                    found = static_cast<pid_t>(atol(entry->d_name));
                    break;
                }
            }
            fclose(info);
            if (found != 0) break;
        }
        closedir(open);
    }
    closedir(proc);
    return found;
}

// Refuses the start because a daemon of the family runs: message 1880
// naming holder, or 1930 when no holder is known.  Returns
// START_FAMILY_RUNNING.
static int familyRuns(const std::string &path, pid_t holder) {
    if (holder != 0) {
        say(1880, passwdName(), path.c_str(), static_cast<int>(holder));
        error(msgGet(1880, passwdName(), path.c_str(), static_cast<int>(holder)));
    } else {
        say(1930, passwdName(), path.c_str());
        error(msgGet(1930, passwdName(), path.c_str()));
    }
    return START_FAMILY_RUNNING;
}

// Opens and locks the lock file path (made mode 0600 when missing; no
// symbolic link, only a regular file), without waiting, until the file
// locked is the one the path names (one removed or replaced between the
// open and the lock is tried again).  Returns the descriptor, or -1 with
// errno (EWOULDBLOCK: another process holds it).
static int lockFile(const std::string &path) {
    for (int attempt = 0; attempt < 100; attempt++) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) return -1;
        struct stat held, named;
        int e = 0;
        if (fstat(fd, &held) != 0) e = errno;
        else if (!S_ISREG(held.st_mode)) e = EINVAL;
        else if (osEnv.flock(fd, LOCK_EX | LOCK_NB) != 0) e = errno;
        if (e != 0) {
            close(fd);
            errno = e;
            return -1;
        }
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Takes the family's lock: an flock on tavod.lock in the family home, a
// file only the family can open, without waiting.  The descriptor stays
// open (close-on-exec) in the daemon parent and is inherited by its slots
// and workers, so the lock is free only once the last process of the
// daemon has ended.  A lock file removed from under a daemon that runs
// defeats nothing: its slots are counted in the family's daemon count,
// and a start that finds them counted is refused as well.  Returns 0,
// START_FAMILY_RUNNING (message 1880 naming a process that holds it, or
// 1930) or START_NO_FAMILY_LOCK (1881), the message on standard error and
// in the log.
static int takeFamilyLock() {
    std::string path = std::string(passwdHome()) + "/tavod.lock";
    int fd = lockFile(path);
    if (fd < 0 && errno == EWOULDBLOCK) return familyRuns(path, lockHolder(path));
    if (fd < 0) {
        int e = errno;
        say(1881, path.c_str(), errnoText(e));
        error(msgGet(1881, path.c_str(), errnoText(e)));
        return START_NO_FAMILY_LOCK;
    }
    pid_t counted = 0;
    if (daemonCountHolder(&counted) != 0) {
        close(fd);
        return familyRuns(path, counted);
    }
    start.lockFd = fd;
    return 0;
}

// The starting process's wait for the daemon parent's report on fd: a line
// with the start's status, then the text of its failure, which goes to
// standard error.  A pipe that closes without a status (the daemon parent
// ended by a signal) gives message 1882 and START_NOT_READY.  Ends the
// process with the status.
[[noreturn]] static void awaitReport(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    size_t end = got.find('\n');
    char *after = nullptr;
    long status = end == std::string::npos ? -1 : strtol(got.c_str(), &after, 10);
    if (end == std::string::npos || after != got.c_str() + end || status < 0 || status > 255) {
        say(1882);
        exit(START_NOT_READY);
    }
    fputs(got.c_str() + end + 1, stderr);
    fflush(stderr);
    exit(static_cast<int>(status));
}

// Reports the start's end once, from the daemon parent (or the single
// process): the status and, for a failure, what the error routine logged
// since the detach, to the starting process (to the terminal in
// single-process mode); the copying of the log ends.  Later calls do
// nothing.
static void reportStart(int status) {
    if (start.reportFd < 0) return;
    errorCopy(nullptr);
    std::string report = nofork ? std::string() : std::to_string(status) + "\n";
    if (status != START_OK) report += start.logged;
    size_t done = 0;
    while (done < report.size()) {
        ssize_t n = write(start.reportFd, report.data() + done, report.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(start.reportFd);
    start.reportFd = -1;
    start.logged.clear();
}

// Leaves the terminal: umask 0, the system log under the program's name,
// standard descriptors on /dev/null (the listening socket and the family's
// lock stay open), no controlling terminal (single-process mode), and in
// forking mode the fork into the daemon parent, which leads a session and
// process group of its own, while the starting process waits for its
// report (awaitReport).  /dev/null is opened before anything is closed:
// without it a descriptor opened later (the audit log) would become
// standard output.  From here on what the error routine logs is kept for
// the report.  Returns 0 in the process that goes on, or START_NO_DEVNULL
// (message 110) or START_FORK_PARENT; a failure before the fork is on
// standard error and in the log, one after it in the report.
static int detach(const char *programName) {
    umask(0);
    int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        int e = errno;
        say(110, errnoText(e), "open");
        error(msgGet(110, errnoText(e), "open"));
        return START_NO_DEVNULL;
    }
    int report[2] = {-1, -1};
    const char *failed = nullptr;
    int e = 0;
    if (nofork) {
        report[1] = fcntl(2, F_DUPFD_CLOEXEC, 3);
    } else if (pipe2(report, O_CLOEXEC) != 0) {
        e = errno;
        failed = "pipe";
    } else {
        fflush(nullptr);
        pid_t pid = osEnv.fork();
        e = errno;
        if (pid > 0) {
            close(report[1]);
            close(null);
            awaitReport(report[0]);
        }
        if (pid < 0) {
            failed = "fork";
            close(report[0]);
            close(report[1]);
        }
    }
    if (failed != nullptr) {
        close(null);
        say(110, errnoText(e), failed);
        error(msgGet(110, errnoText(e), failed));
        return START_FORK_PARENT;
    }
    if (!nofork) {
        close(report[0]);
        setsid();
    }
    start.reportFd = report[1];
    errorCopy(&start.logged);
    msgClose();
    closelog();  // its descriptor goes with the others; reopened below
    for (int fd = 0; fd < 20; fd++) {
        if (fd != null && fd != sd && fd != start.lockFd && fd != start.reportFd) close(fd);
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
    return 0;
}

// The configurable-field tables (DefectConfigTbl, FeatureConfigTbl,
// FileConfigTbl, UserConfigTbl below configField/) and the report formats,
// read once here for every worker.  A rejected file is logged by the reader
// and leaves its object without fields (or with the built-in formats); the
// results are ignored, as the tables' are.
static void loadConfigTables() { loadConfigFields(); }

static void endSlots(const std::vector<pid_t> &slots);

// A halt signal that came while the daemon parent starts: the slots it
// forked (slots, none once the start served) end first, then the parent
// (serverHalt).  Returns when there was none.
static void haltDuringStart(const std::vector<pid_t> &slots) {
    int signal = sigHaltRequested();
    if (signal == 0) return;
    endSlots(slots);
    statusDetatch();
    serverHalt(signal);
}

// Sleeps seconds in the daemon parent.  A halt signal ends the parent and
// the slots it forked (haltDuringStart); a restart signal is ignored (the
// parent has no session) and the sleep goes on for the time left.
static void pauseBetweenSlots(int seconds, const std::vector<pid_t> &slots) {
    struct timespec left = {seconds, 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        haltDuringStart(slots);
        sigForget();
    }
    haltDuringStart(slots);
}

// The seconds within which a client must start its session: TAVO_LOGIN_TIMEOUT
// (validated), else LOGIN_TIMEOUT.
static int loginTimeout() {
    char *value = env("TAVO_LOGIN_TIMEOUT");
    int seconds = value ? atoi(value) : LOGIN_TIMEOUT;
    free(value);
    return seconds;
}

// Takes the family's port once the family's lock is held, so nothing of a
// running daemon is touched: a port in use ends the start here, on the
// terminal.  With the lock held no process of an earlier start lives (each
// holds the lock), so a daemon count that a killed start left at zero
// goes.  Every IPC object of the family's keys must be the family's
// (familyIpcCheck).  Returns 0, START_NO_LISTENER or START_FOREIGN_IPC (the
// message on standard error and in the log) or START_NO_ACCEPT_SEMAPHORE.
static int takePort() {
    char why[MSG_BUFF_SIZE];
    why[0] = '\0';
    if (netInit(passwdName(), &sd, why, sizeof why) != 0) {
        fputs(why, stderr);
        fflush(stderr);
        return START_NO_LISTENER;
    }
    if (familyIpcCheck(why, sizeof why) != 0) {
        fputs(why, stderr);
        fflush(stderr);
        return START_FOREIGN_IPC;
    }
    if (CreateSemAccept() != 0) return START_NO_ACCEPT_SEMAPHORE;
    daemonCountClearStale();
    return 0;
}

// Ends the slots that a failed start forked: SIGTERM to the daemon's
// process group (the slots and their workers; the daemon parent holds it
// back), then waits for the slots.
static void endSlots(const std::vector<pid_t> &slots) {
    if (slots.empty()) return;
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &old);
    kill(0, SIGTERM);
    for (pid_t pid : slots) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    struct timespec none = {0, 0};
    sigtimedwait(&term, nullptr, &none);  // the parent's own copy
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The seconds within which the slots must have their first workers
// waiting: the login of a worker and the registration take far less.
constexpr int SLOT_READY_SECONDS = 60;

// The daemon parent's wait for its slots after the last fork: each says on
// readyFd, with one byte, that its first worker waits for a client.  A slot
// that ends before it said so fails the start: message 1885 and the slot's
// exit status (START_FORK_SLOT when it was killed or ended 0); so does
// one that has not said it within SLOT_READY_SECONDS (message 1889), a
// slot that waits for ever (a semaphore that nobody gives back).  Returns 0
// or that status.
static int awaitSlots(int readyFd, const std::vector<pid_t> &slots) {
    size_t ready = 0;
    bool closed = false;  // every slot has said its word or ended
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    time_t due = now.tv_sec + SLOT_READY_SECONDS;
    while (ready < slots.size()) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec >= due) {
            error(msgGet(1889, static_cast<int>(ready) + 1, start.slots, SLOT_READY_SECONDS));
            return START_FORK_SLOT;
        }
        struct pollfd wait = {readyFd, POLLIN, 0};
        int n = closed ? poll(nullptr, 0, 20) : poll(&wait, 1, 100);
        if (n < 0 && errno != EINTR) return START_FORK_SLOT;
        if (n > 0) {
            char got[MAX_SLOTS];
            ssize_t k = read(readyFd, got, sizeof got);
            if (k > 0) {
                ready += static_cast<size_t>(k);
                continue;
            }
            if (k == 0) closed = true;
        }
        haltDuringStart(slots);
        for (size_t i = 0; i < slots.size(); i++) {
            int status;
            if (waitpid(slots[i], &status, WNOHANG) != slots[i]) continue;
            int rc = WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : START_FORK_SLOT;
            error(msgGet(1885, static_cast<int>(i) + 1, start.slots, rc));
            return rc;
        }
    }
    return 0;
}

// Setting up and the slots (daemon parent, or the single process): in
// regular mode the archive and restore programs must not run (the slots
// look again), then the board, the signals, the user exits and the
// configurable-field tables; the start is reported as serving once every
// slot has its first worker (in single-process mode before the process serves: it
// does not return then).  Returns the status of a failure (its board
// removed, its slots ended) or START_OK.
static int serve() {
    if (!tavoReadOnlyMode) {
        int rc = archiveRestoreCheck();
        if (rc != 0) return rc;
    }
    if (statusInit(start.slots) != 0) return START_NO_BOARD;
    sigInit();
    if (userExitInit() != 0) {
        statusDetatch();
        return START_NO_USER_EXITS;
    }
    loadConfigTables();
    if (nofork) {
        reportStart(START_OK);
        serveClient(0);
    }
    std::vector<pid_t> slots;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error(msgGet(110, errnoText(errno), "pipe"));
        statusDetatch();
        return START_FORK_SLOT;
    }
    // While the start runs the slots watch this pipe: a parent that ends
    // without its word for them (killed) ends them too.
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0) {
        error(msgGet(110, errnoText(errno), "pipe"));
        close(ready[0]);
        close(ready[1]);
        statusDetatch();
        return START_FORK_SLOT;
    }
    for (int slot = 0; slot < start.slots; slot++) {
        if (slot > 0) pauseBetweenSlots(2, slots);
        pid_t pid = osEnv.fork();
        if (pid < 0) {
            error(msgGet(110, errnoText(errno), "fork"));
            close(ready[0]);
            close(ready[1]);
            close(watch[0]);
            close(watch[1]);
            endSlots(slots);
            statusDetatch();
            return START_FORK_SLOT;
        }
        if (pid == 0) {
            errorCopy(nullptr);
            close(start.reportFd);
            start.reportFd = -1;
            close(ready[0]);
            slotReadyFd = ready[1];
            close(watch[1]);
            startWatchFd = watch[0];
            error(msgGet(1746, slot + 1, start.slots));
            serveClient(slot);
        }
        slots.push_back(pid);
    }
    close(ready[1]);
    close(watch[0]);
    int rc = awaitSlots(ready[0], slots);
    close(ready[0]);
    if (rc != 0) {
        endSlots(slots);
        close(watch[1]);
        statusDetatch();
        return rc;
    }
    reportStart(START_OK);
    std::string words(slots.size(), 'S');
    if (write(watch[1], words.data(), words.size()) != static_cast<ssize_t>(words.size())) {
        error(msgGet(110, errnoText(errno), "write"));
    }
    close(watch[1]);
    pauseBetweenSlots(2, {});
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
    // Children are waited for (waitpid) everywhere: a SIGCHLD that the
    // caller left ignored would have the kernel reap them unseen.
    struct sigaction childDefault = {};
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    sigaction(SIGCHLD, &childDefault, nullptr);
    raiseDescriptorLimit();
    msgInit();
    int rc = checkSettings();
    if (rc == 0) rc = changeDirectory();
    if (rc == 0) rc = checkInstallation();
    if (rc == 0) rc = checkCommandLine(argc, argv);
    if (rc == 0) rc = takeFamilyLock();
    if (rc == 0) rc = takePort();
    if (rc != 0) return rc;
    netState.startTimeOut = loginTimeout();
    if (start.trace) error(msgGet(1642));
    rc = checkSequences();
    if (rc != 0) return rc;
    // With the family's lock held no worker of an earlier start lives: the
    // temporaries that the dead ones left go.
    serverLeftovers(0);
    if (start.trace) error(msgGet(1643, start.slots));
    rc = detach(argv[0]);
    if (rc == 0) rc = serve();
    reportStart(rc);
    return rc;
}

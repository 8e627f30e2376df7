// alertdmail.cpp - alertd's hand-over of one notification to sendmail.
//
// Runs in the alertd process; each run of /usr/lib/sendmail is a
// grandchild (below a watcher, see below) that reads the message file from
// its start on standard input and is waited for before the next begins.
// "-odq" makes sendmail only queue the mail; its own queue run delivers it,
// so a run ends quickly.  A run that cannot be started (no message file to
// read, no process, no program to execute) reports ALERTD_KEEP so that the
// notification stays for the next pass; a fork or exec failure comes back
// to alertd over a close-on-exec pipe.  A run
// is given ALERTD_MAIL_TIMEOUT seconds: one that hangs is killed with its
// process group, and so is one in hand when SIGTERM arrives, so that the
// daemon ends at once; a run killed by any signal counts as not handed over
// (ALERTD_KEEP), so one stuck notification never stops the queue.
//
// A run dies with alertd, so that no run completes behind a killed daemon.
// A parent-death signal alone would not do: the kernel clears it at the
// exec of a set-user-id program, as sendmail is often installed.  So the
// child of alertd is a small watcher that never execs: it keeps a
// parent-death signal (SIGTERM, checked against a parent that ended before
// it was set), starts sendmail as its own child in a process group of its
// own, and on that signal kills sendmail with its group (a process may
// signal a set-user-id child whose real user is its own), reaps it and ends
// by SIGKILL.  Otherwise it waits for sendmail and ends as sendmail ended
// (its exit status, or the same signal), so alertd reads the run's end from
// the watcher.  alertd ends a run through the watcher too (SIGTERM; its
// process group killed should it not end within a second).  The watcher
// keeps no descriptor of alertd's but the message file, the control file
// (for its records, below) and the pipe that reports a failed fork or exec.
//
// The watcher records how the run went in the control file, each record
// durable before the next step: a G line before it starts sendmail (no
// sendmail runs without it), and once sendmail has ended (by itself, or
// killed on the watcher's SIGTERM) an H line when it exited with status 0
// (handed over), a K line when it failed for now or was killed, nothing for
// a permanent status (alertd records the F lines).  So an alertd killed
// alone anywhere in a run leaves a file that says whether sendmail took the
// mail: S lines without a G never reached sendmail, a K takes them back, an
// H settles them.  A run whose watcher died without its last record is not
// known to be handed over or not: alertd leaves its S lines in hand.
//
// Only exit status 0 says that sendmail took the mail.  A temporary end
// (EX_TEMPFAIL and the other statuses that may pass, a signal, the time
// limit) keeps the notification for the next pass and is logged (message
// 1735 for an exit status, 1750 for a signal from elsewhere, 110 for the
// time limit).  A permanent status (alertdPermanent: sendmail may have
// taken the mail for some of the addresses and will refuse the rest for
// ever) is logged once with message 1830: the run's addresses are recorded
// in the control file as refused (F lines) and never mailed again, the
// later runs still go, and the caller sets the notification aside.
//
// Every run is recorded in the control file, each record made durable
// before the next step: before its fork an S line for each of its
// addresses (the run is in hand); after it an R line for each when
// sendmail took them and another run follows, an F line for each when it
// refused them for good, or a K line when it failed for now (the S lines
// since the last K or L are taken back: those addresses were not handed
// over).  So an alertd that ends anywhere leaves a file that says which
// addresses were never handed over (mailed by the next pass) and which
// were in hand (never mailed again).  No run starts when its S lines
// cannot be made; a run that sendmail took and that cannot be recorded
// ends the mailing of the notification (ALERTD_UNRECORDED).  "-oi" keeps
// sendmail from reading a line of a single "." as the end of the message.
//
// The message file is opened without following a symbolic link and must
// be the file that the caller checked (device and inode): one put in its
// place meanwhile is not mailed (message 1841).
//
// Only a text that is one plain address goes on the command line: sendmail
// reads an option into a leading '-' and an address list into commas and
// blanks, so an address holding those (or any control character) would
// mail someone it does not name.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "alertd.h"
#include "etc.h"
#include "msg.h"

// The arguments before the addresses: "-oi" (a line of a single "." does not
// end the message), "-odq" (queue only).
constexpr const char *kSendmailOptions[] = {"sendmail", "-oi", "-odq"};
constexpr size_t kSendmailOptionCount = sizeof kSendmailOptions / sizeof kSendmailOptions[0];

// The exit statuses of sendmail that no later try changes (sysexits.h):
// a bad command line or message, an unknown user or host, a service that is
// not offered, an internal error, a protocol, permission or configuration
// fault.  Every other status, EX_TEMPFAIL (75) and the system errors 71 to
// 74 among them, may pass at the next pass.
constexpr int kPermanentStatuses[] = {64, 65, 66, 67, 68, 69, 70, 76, 77, 78};

// 1 when status is one of kPermanentStatuses, else 0.
int alertdPermanent(int status) {
    for (int p : kPermanentStatuses)
        if (p == status) return 1;
    return 0;
}

// 1 when an address may go on sendmail's command line: a strike mark, an
// empty text, a leading '-' (which sendmail would read as an option), and a
// blank, comma or control character anywhere (which would make it a list
// of addresses) keep it off.
static int mailable(const char *address) {
    if (address[0] == '\0' || address[0] == '*' || address[0] == '-') return 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(address); *c; c++)
        if (*c <= ' ' || *c == 0x7f || *c == ',') return 0;
    return 1;
}

// How long the watcher of a run is given to end it before its process
// group is killed.
constexpr long kWatcherGraceMs = 1000;

// Ends the run whose watcher is pid and reaps the watcher: SIGTERM, on
// which the watcher kills sendmail with its group; SIGKILL to the
// watcher's group when it has not ended within kWatcherGraceMs (stopped).
static void killRun(pid_t pid) {
    int status;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    if (childWaitFor(pid, kWatcherGraceMs, &status) == 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// What the watcher reports over the pipe when sendmail could not be
// started: the call that failed and its errno.
struct RunFailure {
    int call;   // RUN_FORK or RUN_EXEC
    int error;  // errno of the call
};
constexpr int RUN_FORK = 1, RUN_EXEC = 2, RUN_RECORD = 3;

// The descriptor of the control file in the watcher, for its records.
constexpr int kWatcherRecordFd = 4;

// The watcher's state, in the watcher process only: the pid of the
// sendmail it started, 0 before the fork and once reaped; whether it has
// the control file at kWatcherRecordFd.
static volatile sig_atomic_t watchedRun = 0;
static volatile sig_atomic_t watchedRecords = 0;

// Appends the watcher's record of a run that ended with status (as waitpid
// gives it) to the control file and makes it durable: H when sendmail
// exited with status 0, nothing for a permanent status (alertd's F lines
// say it), else K.  Only calls that a signal handler may make.
// Returns 0, or -1 when it could not be made.
static int recordEnd(int status) {
    if (!watchedRecords) return 0;
    if (WIFEXITED(status) && alertdPermanent(WEXITSTATUS(status))) return 0;
    const char *line = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "H\n" : "K\n";
    if (write(kWatcherRecordFd, line, 2) != 2) return -1;
    return fsync(kWatcherRecordFd);
}

// The watcher's SIGTERM handler (alertd ended, or alertd ends the run):
// kills sendmail with its process group, reaps it and ends the watcher by
// SIGKILL, so that the run reads as not handed over.
static void stopWatchedRun(int) {
    pid_t run = watchedRun;
    if (run > 0) {
        kill(-run, SIGKILL);
        kill(run, SIGKILL);
        int status = 0;
        while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
        }
        // A sendmail that exited with 0 before the kill took the mail.
        recordEnd(status);
    }
    kill(getpid(), SIGKILL);
    _exit(1);
}

// Sends failure (call and errno) over the pipe report.
static void reportFailure(int report, int call, int error) {
    RunFailure failure = {call, error};
    (void)!write(report, &failure, sizeof failure);
}

// The watcher: the child of alertd (parent) that runs sendmail with argv
// and the message file in on its standard input, records the run's start
// and end in the control file records (-1 for none), and ends as sendmail
// ended; SIGTERM (alertd's death among them) kills sendmail first.  A
// failed fork, exec or start record is reported on the pipe report.
// Never returns.
[[noreturn]] static void watchRun(pid_t parent, int in, int report, int records, char *const argv[]) {
    // SIGTERM stays blocked (as alertd held it at the fork) until the
    // handler knows sendmail's pid.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    struct sigaction stop = {};
    stop.sa_handler = stopWatchedRun;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(1);
    setpgid(0, 0);
    // Only the message file (as standard input), the pipe (at 3) and the
    // control file (at 4) stay open; the exec closes the last two.
    if (dup2(in, 0) < 0) _exit(1);
    if (report != 3 && dup2(report, 3) < 0) _exit(1);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    if (records >= 0) {
        if (records != kWatcherRecordFd && dup2(records, kWatcherRecordFd) < 0) _exit(1);
        fcntl(kWatcherRecordFd, F_SETFD, FD_CLOEXEC);
    }
    close_range(records >= 0 ? kWatcherRecordFd + 1 : kWatcherRecordFd, ~0U, 0);
    if (records >= 0) {
        // No sendmail starts before its start is on record.
        if (writeWhole(kWatcherRecordFd, "G\n", 2) != 0 || fsync(kWatcherRecordFd) != 0) {
            reportFailure(3, RUN_RECORD, errno);
            _exit(1);
        }
        watchedRecords = 1;
    }
    pid_t run = fork();
    if (run < 0) {
        reportFailure(3, RUN_FORK, errno);
        _exit(1);
    }
    if (run == 0) {
        setpgid(0, 0);
        signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(ALERTD_SENDMAIL, argv);
        reportFailure(3, RUN_EXEC, errno);
        _exit(1);
    }
    setpgid(run, run);
    watchedRun = run;
    close(3);
    close(0);
    // Waits for sendmail's end without reaping it, so that the handler
    // never signals a pid that another process has taken meanwhile.
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(run), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &term, nullptr);
    int status = 0;
    while (waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    watchedRun = 0;
    // A record that cannot be made is alertd's to make (R or K).
    recordEnd(status);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    // Ends by the signal that ended sendmail, without a core of its own.
    int sig = WTERMSIG(status);
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    kill(getpid(), sig);
    _exit(1);
}

// Waits for the sendmail run pid, killing its process group when it has not
// ended within the run's time (logged) or when SIGTERM waits to be taken.
// Returns its exit status when it exited by itself, else -1: with the
// signal in *killedBy when a signal from elsewhere ended it, 0 there when
// alertd ended it or it could not be waited for (logged).
static int waitRun(pid_t pid, int *killedBy) {
    *killedBy = 0;
    long limitMs = 1000L * (alertd.mailTimeout ? alertd.mailTimeout : ALERTD_MAIL_TIMEOUT);
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int result = -1;
    for (;;) {
        int status = 0;
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (WIFSIGNALED(status)) *killedBy = WTERMSIG(status);
            break;
        }
        if (w < 0 && errno != EINTR) {
            error(msgGet(110, errnoText(errno), "waitpid"));
            killRun(pid);
            break;
        }
        if (alertdTermPending()) {
            killRun(pid);
            break;
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spentMs = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
        if (spentMs >= limitMs) {
            error(msgGet(110, errnoText(ETIME), "waitpid"));
            killRun(pid);
            break;
        }
        // Short slices: SIGTERM stays blocked during a pass and is looked
        // for between them.
        long sliceMs = std::min(100L, limitMs - spentMs);
        if (pidFd >= 0) {
            struct pollfd ended = {pidFd, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(sliceMs));
        } else {
            struct timespec pause = {0, 10 * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
    if (pidFd >= 0) close(pidFd);
    return result;
}

// Opens the message file for reading without following a symbolic link
// and without waiting on a fifo.  Returns the descriptor (blocking again),
// or -1 after logging: messages 196 and 110 when it cannot be opened, 1841
// when it is no regular file or, with expect, not the file of expect's
// device and inode.
static int openMessage(const char *messagePath, const struct stat *expect) {
    int in = open(messagePath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        int e = errno;
        error(msgGet(196, messagePath));
        error(msgGet(110, errnoText(e), "open"));
        return -1;
    }
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) ||
        (expect && (st.st_dev != expect->st_dev || st.st_ino != expect->st_ino))) {
        close(in);
        error(msgGet(1841, messagePath));
        return -1;
    }
    int flags = fcntl(in, F_GETFL);
    if (flags >= 0) fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
    return in;
}

// Runs sendmail with argv (ended by its null entry) and the message file on
// standard input (checked against expect when it is given), and waits for
// it.  Returns ALERTD_MAILED when it exited with status 0, ALERTD_REFUSED
// when it exited with a permanent status (message 1830 naming the folder of
// refused notifications), ALERTD_KEEP when it could not be started or ended
// otherwise (logged, except for a run ended because SIGTERM arrived:
// message 1735 for an exit status, 1750 for a signal from elsewhere).  The
// watcher records the run in the control file records (-1 for none).
static int runSendmail(const char *messagePath, std::vector<const char *> &argv, const struct stat *expect,
                       int records) {
    argv.push_back(nullptr);
    int in = openMessage(messagePath, expect);
    if (in < 0) return ALERTD_KEEP;
    int fds[2];
    pid_t parent = getpid();
    // SIGTERM is held across the fork, so that the watcher takes none
    // before its handler is set.
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &before);
    pid_t pid = forkWithPipe(fds, O_CLOEXEC);
    if (pid == 0) {
        close(fds[0]);
        watchRun(parent, in, fds[1], records, const_cast<char *const *>(argv.data()));
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        close(in);
        return ALERTD_KEEP;
    }
    setpgid(pid, pid);
    close(fds[1]);
    close(in);
    RunFailure failure = {};
    ssize_t n;
    while ((n = read(fds[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    int killedBy = 0;
    int status = waitRun(pid, &killedBy);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        const char *call = failure.call == RUN_FORK ? "fork" : failure.call == RUN_EXEC ? "exec" : "fsync";
        error(msgGet(110, errnoText(failure.error), call));
        return ALERTD_KEEP;
    }
    if (status > 0 && alertdPermanent(status)) {
        std::string refused = std::string(alertd.queueDir) + "/" + ALERTD_REFUSED_DIR;
        error(msgGet(1830, ALERTD_SENDMAIL, status, messagePath, refused.c_str()));
        return ALERTD_REFUSED;
    }
    if (status > 0) error(msgGet(1735, ALERTD_SENDMAIL, status, messagePath));
    if (killedBy) error(msgGet(1750, ALERTD_SENDMAIL, killedBy, strsignal(killedBy), messagePath));
    return status == 0 ? ALERTD_MAILED : ALERTD_KEEP;
}

// Writes text whole to fd.  Returns 0, or -1 with errno.
static int writeAll(int fd, const std::string &text) { return writeWhole(fd, text.data(), text.size()); }

// Appends lines to the control file (fd, opened for appending; -1 for
// none) and makes them durable (through the seam, osEnv.fsync) before the
// caller goes on.  A last line cut short (a record that alertd was writing
// when it was killed) is cut off first.  Returns 0 with the file's length
// before the lines in *before (when it is given), or 1 when there is no
// file to record in or the lines cannot be made durable: the file is then
// cut back to its length before (logged with message 110).
int appendRecord(int fd, const std::string &lines, off_t *before) {
    if (fd < 0) return 1;
    struct stat st;
    if (fstat(fd, &st) != 0) return error(msgGet(110, errnoText(errno), "fstat"));
    // Every line the writer made ends with its line end, so a last line
    // without one is a record of ours cut short: it is cut off (the
    // addresses that it names only in part are read as they were before
    // it) rather than ended, which would name whatever address it happens
    // to name.
    char tail[512];
    off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - static_cast<off_t>(sizeof tail) : 0;
    ssize_t got = st.st_size > 0 ? pread(fd, tail, static_cast<size_t>(st.st_size - from), from) : 0;
    if (got > 0 && tail[got - 1] != '\n') {
        ssize_t end = got;
        while (end > 0 && tail[end - 1] != '\n') end--;
        if ((end > 0 || from == 0) && ftruncate(fd, from + end) == 0) st.st_size = from + end;
    }
    if (before) *before = st.st_size;
    const char *call = "write";
    int rc = writeAll(fd, lines);
    if (rc == 0) {
        call = "fsync";
        rc = osEnv.fsync(fd);
    }
    if (rc == 0) return 0;
    int e = errno;
    if (ftruncate(fd, st.st_size) == 0) (void)osEnv.fsync(fd);
    return error(msgGet(110, errnoText(e), call));
}

// Records what became of the addresses of the run argv in the control
// file: a line of the letter (S: in hand, R: sendmail took them, F: it
// refused them for good) for each.  Returns appendRecord's result, the
// length before the lines in *before.
static int recordRun(int fd, const std::vector<const char *> &argv, char letter, off_t *before = nullptr) {
    std::string lines;
    for (size_t i = kSendmailOptionCount; i < argv.size() && argv[i]; i++)
        lines.append(1, letter).append(" ").append(argv[i]).push_back('\n');
    return appendRecord(fd, lines, before);
}

// The watcher's last record of a run among the lines of the control file
// fd from offset from on: 'H' (handed over), 'K' (not), 'G' (started, its
// end not recorded), or 0 when the watcher recorded nothing (no sendmail
// was started).
static char watcherRecord(int fd, off_t from) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= from) return 0;
    std::string text(static_cast<size_t>(st.st_size - from), '\0');
    ssize_t got = pread(fd, text.data(), text.size(), from);
    if (got <= 0) return 0;
    text.resize(static_cast<size_t>(got));
    char last = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        if (end == at + 1 && (text[at] == 'G' || text[at] == 'H' || text[at] == 'K')) last = text[at];
        at = end + 1;
    }
    return last;
}

// Takes back the S lines of a run that was not handed over (they begin at
// offset start): a K line, or where it cannot be made, the file cut back
// to start.  Returns 0, or 1 when neither could be made durable (the run
// then reads as in hand: its addresses are never mailed again).
static int recordKeep(int fd, off_t start) {
    if (appendRecord(fd, "K\n", nullptr) == 0) return 0;
    if (ftruncate(fd, start) == 0 && osEnv.fsync(fd) == 0) return 0;
    return error(msgGet(110, errnoText(errno), "ftruncate"));
}

// Hands one run to sendmail between its records: the S lines before it
// starts (no run starts without them), and after it the R lines when
// sendmail took it and more runs follow (!last), the F lines when it
// refused it for good, the K line when it failed for now.  Returns
// runSendmail's result, or ALERTD_UNRECORDED (the run's address count in
// *unrecorded) when sendmail took a run whose R lines cannot be made.  A
// refusal that cannot be recorded sets *stop as well: its S lines keep its
// addresses from being mailed again, and no later run goes.
static int handOver(const char *messagePath, std::vector<const char *> &argv, int progressFd,
                    const struct stat *message, bool last, bool *stop, int *unrecorded) {
    int count = static_cast<int>(argv.size() - kSendmailOptionCount);
    off_t start = 0;
    int rc = ALERTD_KEEP;
    if (recordRun(progressFd, argv, 'S', &start) == 0) {
        rc = runSendmail(messagePath, argv, message, progressFd);
        argv.pop_back();  // the null entry
        // The watcher's records say what its end status may not: a watcher
        // killed after sendmail took the mail, or before it could tell.
        char record = rc == ALERTD_KEEP ? watcherRecord(progressFd, start) : 0;
        if (record == 'H') rc = ALERTD_MAILED;
        if (record == 'G') {
            // Not known to be handed over: the S lines stay in hand, and the
            // next pass sets them aside.
            *stop = true;
        } else if (rc == ALERTD_KEEP) {
            recordKeep(progressFd, start);
        } else if (rc == ALERTD_MAILED && !last && recordRun(progressFd, argv, 'R') != 0) {
            if (unrecorded) *unrecorded = count;
            *stop = true;
            rc = ALERTD_UNRECORDED;
        } else if (rc == ALERTD_REFUSED && recordRun(progressFd, argv, 'F') != 0) {
            *stop = true;
        }
    }
    argv.resize(kSendmailOptionCount);
    return rc;
}

// The number of recipients that mail() would hand to sendmail.
int mailCount(List *recipients) {
    int n = 0;
    listRewind(recipients);
    while (!listEnd(recipients))
        if (mailable(static_cast<const char *>(listGet(recipients)))) n++;
    return n;
}

// Mails the message file (the file of message's device and inode when it
// is given) to every unmarked recipient, in runs of at most
// ALERTD_ADDRESSES_PER_RUN addresses, each recorded in the control file
// progressFd (handOver); a run without an address is never started, and
// no run starts without a control file to record it in.  Returns
// ALERTD_MAILED; ALERTD_REFUSED when sendmail refused a run for good (the
// later runs still go unless the refusal could not be recorded);
// ALERTD_KEEP when a run failed for now or could not be started (the later
// addresses are not mailed in this pass); or ALERTD_UNRECORDED when a run
// was taken and cannot be recorded (nothing more is mailed).
int mail(const char *messagePath, List *recipients, int progressFd, const struct stat *message, int *unrecorded) {
    if (mailCount(recipients) == 0) return ALERTD_MAILED;
    int left = mailCount(recipients);
    std::vector<const char *> argv(kSendmailOptions, kSendmailOptions + kSendmailOptionCount);
    bool refused = false, stop = false;
    listRewind(recipients);
    while (!listEnd(recipients) && !stop) {
        const char *address = static_cast<const char *>(listGet(recipients));
        if (!mailable(address)) continue;
        argv.push_back(address);
        left--;
        if (argv.size() == ALERTD_ARGV_SLOTS - 1 || left == 0) {
            int rc = handOver(messagePath, argv, progressFd, message, left == 0, &stop, unrecorded);
            if (rc == ALERTD_KEEP || rc == ALERTD_UNRECORDED) return rc;
            refused = refused || rc == ALERTD_REFUSED;
        }
    }
    return refused ? ALERTD_REFUSED : ALERTD_MAILED;
}

// alertdmail.cpp - alertd's hand-over of one notification to sendmail.
//
// Runs in the alertd process; each run of /usr/lib/sendmail is a child that
// reads the message file from its start on standard input and is waited
// for before the next begins.  "-odq" makes sendmail only queue the mail;
// its own queue run delivers it, so a run ends quickly.  A run that cannot
// be started (no message file to read, no process, no program to execute)
// reports ALERTD_KEEP so that the notification stays for the next pass; an
// exec failure comes back to the parent over a close-on-exec pipe.  A run
// is given ALERTD_MAIL_TIMEOUT seconds: one that hangs is killed with its
// process group, and so is one in hand when SIGTERM arrives, so that the
// daemon ends at once; a run killed by any signal counts as not handed over
// (ALERTD_KEEP), so one stuck notification never stops the queue.  Only exit
// status 0 says that sendmail took the mail: any other end keeps the
// notification for the next pass and is logged once (message 1735 for an
// exit status, 1750 for a signal from elsewhere, 110 for the time limit).
// A notification of several runs records each run that sendmail took in its
// control file before the next one starts (R lines), so that no address is
// mailed twice when a later run fails.  "-oi" keeps
// sendmail from reading a line of a single "." as the end of the message.
//
// Only a text that is one plain address goes on the command line: sendmail
// reads an option into a leading '-' and an address list into commas and
// blanks, so an address holding those (or any control character) would
// mail someone it does not name.
#include <fcntl.h>
#include <poll.h>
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

// Kills the sendmail run pid with its process group and reaps it.
static void killRun(pid_t pid) {
    int status;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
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

// Runs sendmail with argv (ended by its null entry) and the message file on
// standard input, and waits for it.  Returns ALERTD_MAILED when it exited
// with status 0, ALERTD_KEEP when it could not be started or did not end so
// (logged once, except for a run ended because SIGTERM arrived: message
// 1735 for an exit status, 1750 for a signal from elsewhere).
static int runSendmail(const char *messagePath, std::vector<const char *> &argv) {
    argv.push_back(nullptr);
    int in = open(messagePath, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        int e = errno;
        error(msgGet(196, messagePath));
        error(msgGet(110, errnoText(e), "open"));
        return ALERTD_KEEP;
    }
    int fds[2];
    pid_t pid = forkWithPipe(fds, O_CLOEXEC);
    if (pid < 0) {
        close(in);
        return ALERTD_KEEP;
    }
    if (pid == 0) {
        setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        close(fds[0]);
        if (dup2(in, 0) < 0) _exit(1);
        close(in);
        execv(ALERTD_SENDMAIL, const_cast<char *const *>(argv.data()));
        int e = errno;
        (void)!write(fds[1], &e, sizeof e);
        _exit(1);
    }
    setpgid(pid, pid);
    close(fds[1]);
    close(in);
    int execError = 0;
    ssize_t n;
    while ((n = read(fds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    int killedBy = 0;
    int status = waitRun(pid, &killedBy);
    if (n == static_cast<ssize_t>(sizeof execError)) {
        error(msgGet(110, errnoText(execError), "exec"));
        return ALERTD_KEEP;
    }
    if (status > 0) error(msgGet(1735, ALERTD_SENDMAIL, status, messagePath));
    if (killedBy) error(msgGet(1750, ALERTD_SENDMAIL, killedBy, strsignal(killedBy), messagePath));
    return status == 0 ? ALERTD_MAILED : ALERTD_KEEP;
}

// Writes text whole to fd.  Returns 0, or -1 with errno.
static int writeAll(int fd, const std::string &text) { return writeWhole(fd, text.data(), text.size()); }

// Records in the control file (progressFd, opened for appending; -1 for
// none) that sendmail took the addresses of the run argv: an R line for
// each, flushed to the disk before the next run starts, so that a later
// pass (or alertd after a restart) strikes them and mails only the rest.
// A last line cut short (a run recorded when alertd was killed) is cut off first.
// When the lines cannot be written the file is cut back to its length
// before (logged with message 110); the rest is still mailed in this pass.
static void recordRun(int progressFd, const std::vector<const char *> &argv) {
    if (progressFd < 0) return;
    struct stat st;
    if (fstat(progressFd, &st) != 0) return (void)error(msgGet(110, errnoText(errno), "fstat"));
    // Every line the writer made ends with its line end, so a last line
    // without one is an R line of ours cut short: it is cut off (its
    // addresses, only part of which it may name, are mailed again) rather
    // than ended, which would strike whatever address it happens to name.
    char tail[512];
    off_t from = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - static_cast<off_t>(sizeof tail) : 0;
    ssize_t got = st.st_size > 0 ? pread(progressFd, tail, static_cast<size_t>(st.st_size - from), from) : 0;
    if (got > 0 && tail[got - 1] != '\n') {
        ssize_t end = got;
        while (end > 0 && tail[end - 1] != '\n') end--;
        if ((end > 0 || from == 0) && ftruncate(progressFd, from + end) == 0) st.st_size = from + end;
    }
    std::string lines;
    for (size_t i = kSendmailOptionCount; i < argv.size() && argv[i]; i++) lines.append("R ").append(argv[i]).push_back('\n');
    const char *call = "write";
    int rc = writeAll(progressFd, lines);
    if (rc == 0) {
        call = "fdatasync";
        rc = fdatasync(progressFd);
    }
    if (rc == 0) return;
    int e = errno;
    if (ftruncate(progressFd, st.st_size) == 0) (void)fdatasync(progressFd);
    error(msgGet(110, errnoText(e), call));
}

// Mails the message file to every unmarked recipient, in runs of at most
// ALERTD_ADDRESSES_PER_RUN addresses; a run without an address is never
// started.  Each full run that sendmail took is recorded in the control
// file (recordRun) before the next one starts, so that every address is
// handed over once even when a later run fails.  Returns ALERTD_MAILED, or
// ALERTD_KEEP when a run failed or could not be started (the later
// addresses are not mailed in this pass).
int mail(const char *messagePath, List *recipients, int progressFd) {
    if (listSize(recipients) == 0) return ALERTD_MAILED;
    std::vector<const char *> argv(kSendmailOptions, kSendmailOptions + kSendmailOptionCount);
    listRewind(recipients);
    while (!listEnd(recipients)) {
        const char *address = static_cast<const char *>(listGet(recipients));
        if (!mailable(address)) continue;
        argv.push_back(address);
        if (argv.size() == ALERTD_ARGV_SLOTS - 1) {
            if (runSendmail(messagePath, argv) != ALERTD_MAILED) return ALERTD_KEEP;
            recordRun(progressFd, argv);
            argv.resize(kSendmailOptionCount);
        }
    }
    if (argv.size() > kSendmailOptionCount && runSendmail(messagePath, argv) != ALERTD_MAILED) return ALERTD_KEEP;
    return ALERTD_MAILED;
}

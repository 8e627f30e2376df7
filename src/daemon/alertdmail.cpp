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
// process group, and a run killed by any signal counts as not handed over
// (ALERTD_KEEP), so one stuck notification never stops the queue.  Its exit
// status is not looked at: what sendmail does with the mail once it ran to
// its end is its own business.
//
// Only a text that is one plain address goes on the command line: sendmail
// reads an option into a leading '-' and an address list into commas and
// blanks, so an address holding those (or any control character) would
// mail someone it does not name.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "alertd.h"
#include "etc.h"
#include "msg.h"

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

// Waits for the sendmail run pid, killing its process group when it has not
// ended within the run's time.  Returns 0 when it exited by itself, 1 when
// it was killed (by us or by anyone else) or could not be waited for.
static int waitRun(pid_t pid) {
    long limitMs = 1000L * (alertd.mailTimeout ? alertd.mailTimeout : ALERTD_MAIL_TIMEOUT);
    int status = 0;
    int rc = childWaitFor(pid, limitMs, &status);
    if (rc == 0) return WIFEXITED(status) ? 0 : 1;
    if (rc < 0) return 1;
    error(msgGet(110, errnoText(ETIME), "waitpid"));
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}

// Runs sendmail with argv (ended by its null entry) and the message file on
// standard input, and waits for it.  Returns ALERTD_MAILED once it ran,
// ALERTD_KEEP when it could not be started (logged).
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
    int killed = waitRun(pid);
    if (n == static_cast<ssize_t>(sizeof execError)) {
        error(msgGet(110, errnoText(execError), "exec"));
        return ALERTD_KEEP;
    }
    return killed ? ALERTD_KEEP : ALERTD_MAILED;
}

// Mails the message file to every unmarked recipient, in runs of at most
// ALERTD_ADDRESSES_PER_RUN addresses; a run without an address is never
// started.  Returns ALERTD_MAILED, or ALERTD_KEEP when a run could not be
// started (the later addresses are not mailed in this pass).
int mail(const char *messagePath, List *recipients) {
    if (listSize(recipients) == 0) return ALERTD_MAILED;
    std::vector<const char *> argv = {"sendmail", "-odq"};
    listRewind(recipients);
    while (!listEnd(recipients)) {
        const char *address = static_cast<const char *>(listGet(recipients));
        if (!mailable(address)) continue;
        argv.push_back(address);
        if (argv.size() == ALERTD_ARGV_SLOTS - 1) {
            if (runSendmail(messagePath, argv) != ALERTD_MAILED) return ALERTD_KEEP;
            argv.resize(2);
        }
    }
    if (argv.size() > 2 && runSendmail(messagePath, argv) != ALERTD_MAILED) return ALERTD_KEEP;
    return ALERTD_MAILED;
}

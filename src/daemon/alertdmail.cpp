// alertdmail.cpp - alertd's hand-over of one notification to sendmail.
//
// Runs in the alertd process; each run of /usr/lib/sendmail is a child that
// reads the message file from its start on standard input and is waited
// for before the next begins.  "-odq" makes sendmail only queue the mail;
// its own queue run delivers it, so a run ends quickly.  A run that cannot
// be started (no message file to read, no process, no program to execute)
// reports ALERTD_KEEP so that the notification stays for the next pass; an
// exec failure comes back to the parent over a close-on-exec pipe.  What
// sendmail does with the mail once it runs is its own business.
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
// empty text or a leading '-' (which sendmail would read as an option) keep
// it off.
static int mailable(const char *address) {
    return address[0] != '\0' && address[0] != '*' && address[0] != '-';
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
    close(fds[1]);
    close(in);
    int execError = 0;
    ssize_t n;
    while ((n = read(fds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof execError)) {
        error(msgGet(110, errnoText(execError), "exec"));
        return ALERTD_KEEP;
    }
    return ALERTD_MAILED;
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

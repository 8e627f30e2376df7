// alertd.cpp - the notification daemon of a family: started as the family
// account without arguments, it detaches and mails the notifications that
// the server's transactions queue below <family home>/queue, one pass at
// start and then one every ALERTD_INTERVAL seconds.
//
// One process, one thread.  SIGTERM is held blocked while a pass runs and
// taken only in the wait between passes, so the handler just sets a flag;
// the loop looks at pending SIGTERM after every file and then closes the
// queue, ends the database session, logs message 326 and exits with status
// 1; a sendmail run in hand when SIGTERM arrives is ended, its notification
// kept.  One alertd runs per family (alertdLockQueue): the starting process
// takes the queue's lock before it detaches, so that a second start fails
// where it is started, with its message on standard error as well and exit
// status 1; the daemon inherits the lock.  Everything else it reports goes
// to the system log (LOG_DAEMON) through the server's error routine; its
// standard streams are /dev/null.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "alertd.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "svlog.h"

// The SIGTERM handler: notes the request; the loop ends the process.
static void clean(int) { alertd.terminate = 1; }

// Ends alertd after SIGTERM: closes the queue and the database session,
// logs message 326 and exits with status 1.
[[noreturn]] static void halt() {
    alertdCloseQueue();
    dbExit();
    error(msgGet(326));
    exit(1);
}

// Waits the interval between two passes with SIGTERM let through; returns
// early when it arrives.
static void waitInterval(const sigset_t *open) {
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += ALERTD_INTERVAL;
    while (!alertd.terminate) {
        struct timespec now, left;
        clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = end.tv_sec - now.tv_sec;
        left.tv_nsec = end.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            left.tv_sec--;
        }
        if (left.tv_sec < 0) return;
        if (pselect(0, nullptr, nullptr, nullptr, &left, open) == 0) return;
    }
}

// Opens, locks and detaches from the queue, connects and runs the queue
// loop until SIGTERM.  The starting process returns 0 once the daemon holds
// the queue's lock, 1 when the queue cannot be opened or another alertd of
// the family holds it (its messages on standard error as well); the daemon
// ends with status 1.
int main() {
    // Descriptors 0 to 2 stay the starter's until the daemon detaches; a
    // closed one is held by /dev/null so that no file of ours takes it.
    stdStart();
    for (int fd = 3; fd < 20; fd++) close(fd);
    // A starter that ignored the death of its children left that to us
    // across its exec: the runs' ends would be lost (waitpid finds no child)
    // and each mail taken for one not handed over, to be mailed again.
    signal(SIGCHLD, SIG_DFL);
    msgInit();
    errorInit("alertd");
    alertd.echoStart = true;
    if (passwdInit() != 0) return 1;
    if (alertdOpenQueue() != 0 || alertdLockQueue() != 0) return 1;
    pid_t pid = fork();
    if (pid < 0) return alertdSay(msgGet(110, errnoText(errno), "fork"));
    if (pid > 0) _exit(stdEnd(0));
    alertd.echoStart = false;
    setsid();
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; fd++)
        if (fd != null) dup2(null, fd);
    if (null > 2) close(null);

    sigset_t term, open;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &open);
    sigdelset(&open, SIGTERM);
    struct sigaction sa = {};
    sa.sa_handler = clean;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);

    dbProgram.serverRestart = alertdRestart;
    dbTransactionMode(DB_TX_READ);
    if (dbInit() != 0) {
        error(msgGet(109));
        return 1;
    }
    for (;;) {
        alertdPass();
        if (alertd.terminate) halt();
        waitInterval(&open);
        if (alertd.terminate) halt();
    }
}

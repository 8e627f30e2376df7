// alertd.h - the family's notification mailer: one pass over the queue
// directory, the handling of one control file and the sendmail runs.
//
// alertd.cpp holds the program (detaching, signals, the queue loop); the
// pass and its pieces live in alertdqueue.cpp and alertdmail.cpp so that the
// tests drive them in process.  Everything runs in the one alertd process;
// the only children are the sendmail runs, one at a time.
#pragma once

#include <sys/types.h>

#include <csignal>

#include "list.h"

// The mail transfer agent's entry point, run with the message on standard
// input.
constexpr const char *ALERTD_SENDMAIL = "/usr/lib/sendmail";
// Argument slots of one sendmail run: "sendmail", "-oi", "-odq", the
// addresses and the terminating null entry.
constexpr int ALERTD_ARGV_SLOTS = 4096;
constexpr int ALERTD_ADDRESSES_PER_RUN = ALERTD_ARGV_SLOTS - 4;
// The lock file in the queue directory that one alertd of the family holds
// (flock) while it runs.
constexpr const char *ALERTD_LOCK_FILE = "alertd.lock";
// Seconds between two passes.
constexpr unsigned ALERTD_INTERVAL = 60;
// Seconds a sendmail run may take (it only queues the mail) before it is
// killed and the notification kept for the next pass.
constexpr unsigned ALERTD_MAIL_TIMEOUT = 60;

// Process state of alertd.  Set by alertdOpenQueue (queue, queueDir) and
// by the restart routine and the SIGTERM handler (the flags); read by the
// pass.
struct AlertdState {
    char queueDir[2048];             // <family home>/queue
    void *dir;                       // the open stream of the queue directory (DIR *), NULL before
    List *recipients;                // the recipients of the control file in hand
    volatile sig_atomic_t restart;   // a database error rolled back: end the pass, keep the file
    volatile sig_atomic_t terminate; // SIGTERM arrived: end after the file in hand
    unsigned mailTimeout;            // seconds of one sendmail run, 0 for ALERTD_MAIL_TIMEOUT
};
extern AlertdState alertd;

// Results of alertdMail.
enum AlertdMailResult {
    ALERTD_MAILED = 0,  // every run ended with status 0 (or nothing was to be mailed)
    ALERTD_KEEP = 1,    // a run failed or could not be started: keep the notification for the next pass
};

int alertdOpenQueue();
int alertdLockQueue();
int alertdTermPending();
void alertdCloseQueue();
int alertdPass();
int processFile(const char *name);
int addUserId(long userId, List *recipients);
int addSubscribers(long componentId, const char *actionName, List *recipients);
int removeAddress(const char *address, List *recipients);
int mail(const char *messagePath, List *recipients, int progressFd = -1);
int alertdRestart();

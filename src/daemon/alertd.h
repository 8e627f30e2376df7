// alertd.h - the family's notification mailer: one pass over the queue
// directory, the handling of one control file and the sendmail runs.
//
// alertd.cpp holds the program (detaching, signals, the queue loop); the
// pass and its pieces live in alertdqueue.cpp and alertdmail.cpp so that the
// tests drive them in process.  Everything runs in the one alertd process;
// the only children are the sendmail runs, one at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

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
// The folder in the queue directory that keeps the notifications set aside:
// refused by sendmail for good, interrupted by the end of an alertd during
// their run, cut short, or left by a writer that died.  Nothing in it is
// mailed again; it is the operator's to look at.
constexpr const char *ALERTD_REFUSED_DIR = "refused";
// The prefix that a control file takes while its mail is handed to
// sendmail: one found so by a later pass was left by an alertd that ended
// (or could not take the mark back); its records say which of its
// addresses were in hand.
constexpr const char *ALERTD_MAILING_PREFIX = "p.";
// Seconds after its last change at which a file being written ("t.") or a
// message file that no control file names is taken for one that its writer
// left when it died, and set aside.
constexpr unsigned ALERTD_STALE_AGE = 3600;
// The largest control file that alertd reads.
constexpr size_t ALERTD_CONTROL_MAX = 16u << 20;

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
    unsigned staleAge;               // seconds for ALERTD_STALE_AGE, 0 for that
    bool echoStart;                  // set by main until it detaches: alertdSay writes on standard error too
};
extern AlertdState alertd;

// Results of alertdMail.
enum AlertdMailResult {
    ALERTD_MAILED = 0,  // every run ended with status 0 (or nothing was to be mailed)
    ALERTD_KEEP = 1,    // a run failed for now or could not be started: keep the notification for the next pass
    ALERTD_REFUSED = 2, // a run ended with a permanent status: its addresses are not mailed again
    ALERTD_UNRECORDED = 3, // a run was taken but cannot be recorded: nothing more is mailed, the notification is set aside
};

// 1 when sendmail's exit status says that a run will never succeed (the
// sysexits codes 64 to 70 and 76 to 78), 0 when another try may (75, the
// system errors 71 to 74 and any other status).
int alertdPermanent(int status);

int alertdSay(const char *text);
int alertdOpenQueue();
int alertdLockQueue();
int alertdTermPending();
void alertdCloseQueue();
int alertdPass();
int processFile(const char *name);
int addUserId(long userId, List *recipients);
int addSubscribers(long componentId, const char *actionName, List *recipients);
int removeAddress(const char *address, List *recipients);
int mail(const char *messagePath, List *recipients, int progressFd = -1, const struct stat *message = nullptr,
         int *unrecorded = nullptr);
int mailCount(List *recipients);
int appendRecord(int fd, const std::string &lines, off_t *before = nullptr);
int alertdRestart();
int alertdSetAside(const char *controlName, const std::vector<std::string> &messages);
void alertdSweep();

// svlog_error.cpp - the error routine of the server programs.
//
// Every operator message of tavod, alertd, tavoarchive, tavorestore and the
// tools goes to the system log (facility LOG_DAEMON, priority LOG_ERR) as one
// entry: the family name, a colon, two blanks and the text.  The format is
// constant, and line breaks and tabs of the text become blanks, so that no
// text, whatever it holds, can forge a second log line.
//
// The signals that tavod's handlers act on are held back while an entry is
// written, so that a handler never interrupts the system log's own state
// (the worker's handler may leave the accept wait by a jump).
#include <signal.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "etc.h"
#include "svlog.h"
#include "svlog_join.h"

// Opens the system log with ident, LOG_PID | LOG_CONS, facility LOG_DAEMON.
int errorInit(const char *ident) {
    openlog(ident, LOG_PID | LOG_CONS, LOG_DAEMON);
    return 0;
}

// The entries kept back while errorHold is on, oldest first.
static struct {
    int on;
    std::vector<std::string> lines;
} kept;

// Writes one entry (a single line) to the system log behind name.
static void writeEntry(const char *name, const std::string &line) {
    sigset_t held, old;
    sigemptyset(&held);
    for (int s : {SIGTERM, SIGHUP, SIGURG, SIGALRM, SIGUSR1}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &old);
    syslog(LOG_DAEMON | LOG_ERR, "%s:  %s", name ? name : "", line.c_str());
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Where errorCopy sends a copy of every entry's text; NULL for nowhere.
static std::string *copyInto;

// Writes text to the system log behind the login name of the account (the
// family name), or keeps it while errorHold is on; a copy of the text as
// given goes to errorCopy's string.  While the login lookup itself is
// failing, the name is left out rather than looked up again.  Returns 1.
int error(const char *text) {
    if (copyInto != nullptr && text != nullptr) copyInto->append(text);
    std::string line = text ? text : "";
    logOneLine(&line);
    if (kept.on) {
        kept.lines.push_back(line);
        return 1;
    }
    writeEntry(passwdName(), line);
    return 1;
}

// Keeps later entries in the process (hold 1), or writes the kept ones in
// their order and goes on writing directly (hold 0).
void errorHold(int hold) {
    kept.on = hold;
    if (hold) return;
    const char *name = passwdName();
    for (const std::string &line : kept.lines) writeEntry(name, line);
    kept.lines.clear();
}

// Forgets the kept entries unwritten and writes directly again.
void errorDropHeld() {
    kept.lines.clear();
    kept.on = 0;
}

// Appends the text of every later entry to *into as well, as given (NULL
// stops it); the caller owns the string.
void errorCopy(std::string *into) { copyInto = into; }

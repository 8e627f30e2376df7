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

#include "etc.h"
#include "svlog.h"
#include "svlog_join.h"

// Opens the system log with ident, LOG_PID | LOG_CONS, facility LOG_DAEMON.
int errorInit(const char *ident) {
    openlog(ident, LOG_PID | LOG_CONS, LOG_DAEMON);
    return 0;
}

// Writes text to the system log behind the login name of the account (the
// family name).  While the login lookup itself is failing, the name is left
// out rather than looked up again.  Returns 1.
int error(const char *text) {
    std::string line = text ? text : "";
    logOneLine(&line);
    const char *name = passwdName();
    sigset_t held, old;
    sigemptyset(&held);
    for (int s : {SIGTERM, SIGHUP, SIGURG, SIGALRM}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &old);
    syslog(LOG_DAEMON | LOG_ERR, "%s:  %s", name ? name : "", line.c_str());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return 1;
}

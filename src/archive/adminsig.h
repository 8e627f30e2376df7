// adminsig.h - the signal set-up that the archive and restore programs
// share: the handlers only note the signal, stop the running command and
// interrupt the database call in progress; the program's ordinary code
// looks at adminHaltSignal at its next step and leaves through its clean-up.
#pragma once

#include <csignal>

// The termination signal noted, 0 for none.
extern volatile sig_atomic_t adminHaltSignal;

// Installs the handlers: SIGPIPE ignored; SIGINT and SIGTERM noted once (a
// second one ends the process at once); SIGHUP and SIGURG noted each time.
void adminSigInit();

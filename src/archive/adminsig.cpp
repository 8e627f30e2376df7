// adminsig.cpp - the shared signal set-up of the archive and restore
// programs (adminsig.h).
#include "adminsig.h"

#include "db.h"
#include "runner.h"

volatile sig_atomic_t adminHaltSignal = 0;

// The handler of every termination signal: notes it, stops the running
// command and interrupts the database call in progress.
static void sigNote(int signal) {
    adminHaltSignal = signal;
    runnerHalt = 1;
    dbBreak();
}

void adminSigInit() {
    struct sigaction sa = {};
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
    sa.sa_handler = sigNote;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sa.sa_flags = 0;
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGURG, &sa, nullptr);
}

// tavod.cpp - the server daemon's program entry.
//
// "tavod [-m] familyName [n]": the start (startup.cpp) turns the command line
// into a running server for one family and returns the start's exit status.
//
// The test build (tavod-test, never installed) also reads TAVO_TEST_WATCHDOG:
// the seconds, from 1 to 300, within which a packet from the client must
// arrive in place of 300, so that the tests of the watchdog run in seconds.
#include <cstdlib>

#include "etc.h"
#include "exits.h"
#include "netstate.h"
#include "session.h"
#include "startup.h"
#include "stubs.h"
#include "svproc.h"
#include "vc.h"
#include "xfer.h"

// Gives the version-control layer the worker's session: the child it waits
// for (also the SCCS get behind a checksum), the transfer directory and the
// verbose flag; and lets the signal
// handlers kill a running command through it, so that its SCCS lock file
// goes with it.
static void vcOfTheWorker() {
    vcSession.gc_pid = &gc_pid;
    checksumChildPid = &gc_pid;
    vcSession.getTmpDirName = getTmpDirName;
    vcSession.clearTmpDirName = clearTmpDirName;
    vcSession.removeTmpDir = removeTmpDir;
    vcSession.isVerbose = isVerbose;
    sigKillChild = vcKillChild;
}

#ifdef TAVO_TEST_BUILD
// Takes the watchdog of the tests from TAVO_TEST_WATCHDOG.
static void testSettings() {
    const char *value = getenv("TAVO_TEST_WATCHDOG");
    int seconds = value ? atoi(value) : 0;
    if (seconds >= 1 && seconds <= WATCHDOG_TIMEOUT) netState.watchDogTimeOut = seconds;
}
#endif

int main(int argc, char **argv) {
    netState.watchDogTimeOut = WATCHDOG_TIMEOUT;
#ifdef TAVO_TEST_BUILD
    testSettings();
#endif
    svInstallStubs();
    vcOfTheWorker();
    return tavodMain(argc, argv);
}

// tavod.cpp - the server daemon's program entry.
//
// "tavod [-m] familyName [n]": the start (startup.cpp) turns the command line
// into a running server for one family and returns the start's exit status.
//
// The test build (tavod-test, never installed) also reads TAVO_TEST_WATCHDOG:
// the seconds, from 1 to 300, that a worker waits for each read from its
// client in place of 300, so that the tests of the watchdog run in seconds.
#include <cstdlib>

#include "netstate.h"
#include "startup.h"
#include "stubs.h"
#include "svproc.h"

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
    return tavodMain(argc, argv);
}

// tavod.cpp - the server daemon's program entry.
//
// "tavod [-m] familyName [n]": the start (startup.cpp) turns the command line
// into a running server for one family and returns the start's exit status.
//
// The daemon's characters are UTF-8 whatever locale it was started in, so
// that every worker checks and counts the clients' texts alike.

// The test build (tavod-test, never installed) also reads TAVO_TEST_WATCHDOG:
// the seconds, from 1 to 300, within which a packet from the client must
// arrive in place of 300, so that the tests of the watchdog run in seconds;
// and TAVO_TEST_HOLD, "<point> <path>": the first worker that reaches the
// transaction's test point of that name while <path> exists makes
// <path>.held and waits until <path> is gone (at most 30 seconds), so that
// a test can run a second client inside the first one's window.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "netstate.h"
#include "session.h"
#include "startup.h"
#include "stubs.h"
#include "svproc.h"
#include "txsteps.h"
#include "vc.h"
#include "xfer.h"

// Gives the version-control layer the worker's session: the child it waits
// for (also the SCCS get behind a checksum), the transfer directory, the
// upload's checksum and the verbose flag; and lets the signal
// handlers kill a running command through it, so that its SCCS lock file
// goes with it.
static void vcOfTheWorker() {
    vcSession.gc_pid = &gc_pid;
    checksumChildPid = &gc_pid;
    vcSession.getTmpDirName = getTmpDirName;
    vcSession.clearTmpDirName = clearTmpDirName;
    vcSession.removeTmpDir = removeTmpDir;
    vcSession.isVerbose = isVerbose;
    vcSession.uploadSum = uploadCheckSum;
    sigKillChild = vcKillChild;
}

// True when the character class that the environment names (LC_ALL, else
// LC_CTYPE, else LANG) is installed and has UTF-8 characters.  Only
// LC_CTYPE is set: a message, time or other category whose locale is
// missing does not count (msgInit then keeps the categories as they are).
static bool environmentIsUtf8() {
    return setlocale(LC_CTYPE, "") != nullptr && strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Makes the character class of the daemon's locale UTF-8 before the start
// sets the locale from the environment (msgInit): when the environment's
// LC_CTYPE is missing or has other characters (the C locale of a plain
// service start), it becomes C.UTF-8; an LC_ALL, which outweighs the other
// variables, is spread over the other categories first, so that messages,
// dates and collation stay as they were.  Returns 0, or START_NO_UTF8 after
// message 1742 on standard error when not even C.UTF-8 gives UTF-8
// characters.
static int utf8Characters() {
    if (environmentIsUtf8()) return 0;
    const char *all = getenv("LC_ALL");
    if (all != nullptr && all[0] != '\0') {
        std::string value = all;
        for (const char *category : {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"})
            setenv(category, value.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", "C.UTF-8", 1);
    if (environmentIsUtf8()) return 0;
    fputs(msgGet(1742), stderr);
    return START_NO_UTF8;
}

#ifdef TAVO_TEST_BUILD
// Holds the worker at point as TAVO_TEST_HOLD asks; see the file's header.
static void holdAtPoint(const char *point) {
    const char *value = getenv("TAVO_TEST_HOLD");
    const char *blank = value ? strchr(value, ' ') : nullptr;
    if (blank == nullptr || std::string(value, blank) != point) return;
    std::string path = blank + 1;
    if (access(path.c_str(), F_OK) != 0) return;
    int fd = open((path + ".held").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return;
    close(fd);
    for (int i = 0; i < 3000 && access(path.c_str(), F_OK) == 0; i++) usleep(10000);
}

// Takes the watchdog of the tests from TAVO_TEST_WATCHDOG.
static void testSettings() {
    const char *value = getenv("TAVO_TEST_WATCHDOG");
    int seconds = value ? atoi(value) : 0;
    if (seconds >= 1 && seconds <= WATCHDOG_TIMEOUT) netState.watchDogTimeOut = seconds;
    txTestHold = holdAtPoint;
}
#endif

int main(int argc, char **argv) {
    // Before anything is opened: no descriptor the start opens (the
    // family's lock, the listening socket, the report pipe) is one of 0
    // to 2, which the detaching puts on /dev/null.
    stdStart();
    netState.watchDogTimeOut = WATCHDOG_TIMEOUT;
#ifdef TAVO_TEST_BUILD
    testSettings();
#endif
    if (utf8Characters() != 0) return stdEnd(START_NO_UTF8);
    svInstallStubs();
    vcOfTheWorker();
    return stdEnd(tavodMain(argc, argv));
}

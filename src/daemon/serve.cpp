// serve.cpp - the slot processes and their workers.
//
// A slot process never serves a client: it registers in the daemon count
// (regular mode), forks one worker at a time and waits for it; the worker's
// exit status tells it whether to fork the next one (any end but 99) or to
// stop (99: no database, no accept, SIGTERM).  A worker logs into the
// database, waits for one client under the accept semaphore, serves it call
// by call, cleans up and ends.  In single-process mode one process does both
// and serves one connection after another.
//
// Blocks: the slot in waitpid; the worker in the accept semaphore, accept,
// the reads of the dispatch and whatever its calls wait for.  Signals are
// held back from the fork of a worker until it waits for its client, so a
// signal never breaks its login; a signal during the wait or the session
// ends it through serverRestart or serverHalt (svproc.h).
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "db.h"
#include "dispatch.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "serve.h"
#include "svlog.h"
#include "svproc.h"
#include "xfer.h"

// The database's fatal-error path ends a worker's session through this.
static int restartForDatabase() { serverRestart(); }

// A report query's file becomes the session's next download, deleted once
// it has been sent.
static void reportForDownload(const char *path) {
    netSetFileName(path);
    netDeleteFileAfterSend();
}

// Acts on a signal that a handler noted (signals held back); returns when
// there was none.
static void actOnSignal() {
    if (sigHaltRequested()) serverHalt(sigHaltRequested());
    if (sigRestartRequested()) serverRestart();
}

// A worker that cannot work stops its slot: the -999 mark on the board
// (when the worker is on it), exit status 99.
[[noreturn]] static void workerStops(int slot, int attached) {
    if (attached) statusFatalError(slot, 1);
    daemonCountLower();  // only the single process is counted itself
    exit(gcAbnormalExitCode);
}

// The life of one worker: one session.  Returns only in single-process mode,
// after the session, with the signals held back.
static void worker(int slot) {
    sigBlock();
    serverRole = SERVER_WORKER;
    sema_parent = 0;
    int attached = statusAttach(slot) == 0;
    if (dbInit() != 0) {
        error(msgGet(109));
        workerStops(slot, attached);
    }
    netState.msgBuff = msgBuff;
    netState.restart = serverRestart;
    dbProgram.serverRestart = restartForDatabase;
    dbProgram.statusLine = statusLine;
    dbProgram.reportFile = reportForDownload;

    int rc = sigAccept(sd);
    if (rc < 0) actOnSignal();
    if (rc != 0) {
        if (nofork) serverHalt(0);
        dbExit();
        error(msgGet(1134));
        workerStops(slot, attached);
    }
    while (rqDispatch() == 0) {
        if (sigHaltRequested() || sigRestartRequested()) break;
    }
    sigBlock();
    actOnSignal();
    serverCleanup();
    dbExit();
    if (!nofork) exit(0);
}

// A slot that stops: leaves the board and the daemon count, ends with
// status.
[[noreturn]] static void slotEnds(int status) {
    statusDetatch();
    daemonCountLower();
    exit(status);
}

// Waits for the worker pid; a halt signal meanwhile halts the slot (the
// worker finishes its session alone), a restart signal is ignored.  Returns
// the worker's wait status, or -1 when it cannot be waited for.
static int waitWorker(pid_t pid) {
    int status;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
        if (sigHaltRequested()) serverHalt(sigHaltRequested());
        sigForget();
    }
    return status;
}

// The life of slot process slot (see serve.h).
void serveClient(int slot) {
    serverRole = nofork ? SERVER_WORKER : SERVER_SLOT;
    sigForget();
    statusAttach(slot);
    snprintf(auditPath, sizeof auditPath, "%s/audit/log", passwdHome());
    auditOpen(auditPath, &auditFp, &auditFd);
    if (!tavoReadOnlyMode) {
        int rc = archiveRestoreCheck();
        if (rc == 0) rc = daemonCountRegister();
        if (rc != 0) slotEnds(rc);
    }
    for (;;) {
        msgBuff[0] = '\0';
        textBuff[0] = '\0';
        if (nofork) {
            worker(slot);
            continue;
        }
        sigBlock();
        if (sigHaltRequested()) serverHalt(sigHaltRequested());
        sigForget();
        pid_t pid = osEnv.fork();
        if (pid < 0) {
            error(msgGet(110, errnoText(errno), "fork"));
            slotEnds(203);
        }
        if (pid == 0) {
            sigForget();
            worker(slot);
            exit(0);
        }
        sema_parent = 1;
        sigUnblock();
        int status = waitWorker(pid);
        // A halt that came with the worker's end (SIGTERM to the whole
        // group) is the slot's own end.
        sigBlock();
        if (sigHaltPending()) serverHalt(sigHaltPending());
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == gcAbnormalExitCode) slotEnds(1);
    }
}

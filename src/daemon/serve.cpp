// serve.cpp - the slot processes and their workers.
//
// A slot process never serves a client: it registers in the daemon count
// (regular mode) and keeps the current worker, which waits for or serves a
// client, and two spares, forked as workers are released.  A spare logs
// into the database (its log entries held back) and then waits on a pipe
// from its slot without touching anything shared: not the board, not the
// daemon count, not the log.  When the current worker's session is over
// and cleaned up it says so on a pipe to its slot and goes on to log out
// and end by itself; a worker that ends without that word (a restart, a
// signal, the 99 of a worker that cannot work) is waited for, and its exit
// status tells the slot whether to go on (any end but 99) or to stop (99:
// no database, no accept, SIGTERM).  To go on, the slot writes one byte
// into the oldest spare's pipe: the spare becomes the current worker, takes
// the board record, writes its held log entries, reports a failed login (or
// logs in again when the database file was replaced while it waited) and
// waits for its client; the slot forks the next spare.  To stop, the slot
// closes the spares' pipes unreleased and reaps them, and they end quietly.
// A spare that dies before its release is reaped and replaced.  The
// released worker keeps its release pipe and takes the slot's end as its
// parent-death signal: a slot that halts in order writes a byte into the
// pipe first and the worker finishes its session alone, while the worker of
// a killed slot halts (sigWatchSlot), and the spares see their pipes close:
// nothing of a dead slot lives on holding the listening socket.  So at most
// one worker per slot waits for or serves a client, and each worker serves
// one connection.  A connection that has not started its session within
// TAVO_LOGIN_TIMEOUT seconds is closed by the packet layer and ends its
// worker without further words (serverDropIdle).  In single-process mode
// one process is slot and worker and serves one connection after another;
// a connection dropped so only fails its reads, which log nothing more.
//
// Blocks: the slot in poll (the current worker's pipe and end, the spares'
// ends); a spare on its pipe; the worker in the accept semaphore, accept,
// the reads of the dispatch and whatever its calls wait for.  Signals are
// held back from the fork of a worker until it waits for its client, so a
// signal never breaks its login; a spare notes them through a signalfd
// while it waits (a halt ends it quietly, a restart is ignored: it has no
// session).  A signal during the wait for a client or the session ends the
// worker through serverRestart or serverHalt (svproc.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db.h"
#include "dispatch.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "netsv.h"
#include "serve.h"
#include "session.h"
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

// Takes the restart signals that came before the release: the spare had no
// session to abandon.  A halt stays held back for the worker.
static void dropRestarts() {
    sigset_t restarts;
    sigemptyset(&restarts);
    for (int s : {SIGHUP, SIGURG, SIGALRM}) sigaddset(&restarts, s);
    struct timespec none = {0, 0};
    while (sigtimedwait(&restarts, nullptr, &none) > 0) {
    }
}

// Ends a spare that was never released: its database session closed (the
// last one to close leaves the database whole, with its log folded in),
// nothing logged, nothing on the board.
[[noreturn]] static void spareQuits() {
    dbExit();
    _exit(0);
}

// The spare's wait for its release on fd.  Returns when the slot released
// it (fd stays open: the slot's word when it halts comes through it); ends
// the process quietly (spareQuits) when the slot closed fd unreleased or a
// halt signal arrived.  Restart signals are taken and
// ignored; signals that arrive after the release stay held back for the
// wait for a client.
static void spareWaits(int fd) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGHUP, SIGURG, SIGALRM}) sigaddset(&signals, s);
    int noted = signalfd(-1, &signals, SFD_CLOEXEC);
    for (;;) {
        struct pollfd wait[2] = {{fd, POLLIN, 0}, {noted, POLLIN, 0}};
        if (poll(wait, noted < 0 ? 1 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            spareQuits();
        }
        if (wait[0].revents) {
            char go;
            ssize_t n = read(fd, &go, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1) spareQuits();
            if (noted >= 0) close(noted);
            dropRestarts();
            return;
        }
        struct signalfd_siginfo info;
        if (read(noted, &info, sizeof info) == static_cast<ssize_t>(sizeof info) && info.ssi_signo == SIGTERM)
            spareQuits();
    }
}

// The slot that forked this spare.
static pid_t slotPid;

// The spare's log-in and its wait for the release on fd (see spareWaits);
// after the release takes the board record of slot, *attached saying
// whether that succeeded.  Returns the login's result (0 or 1), logging in
// again when the database file is no longer the one opened, or when the
// first login failed: that one ran while other workers changed the family,
// and a passing failure then (a full disk for a moment) must not stop the
// slot, whose worker stops only when a login at the client's turn fails.
// The log entries of the first login are written after the release.
static int spareLogsIn(int slot, int fd, int *attached) {
    errorHold(1);
    int rc = dbInit();
    spareWaits(fd);
    sigWatchSlot(fd, slotPid);
    *attached = statusAttach(slot) == 0;
    errorHold(0);
    if (rc != 0 || dbFileReplaced()) rc = dbInit();
    return rc;
}

// Set in single-process mode while the connection that dropIdleConnection
// shut down still fails its reads: what they log is held back and
// forgotten after the dispatch.
static int idleDropped;

// The packet layer's drop of a connection that did not start its session
// in time (it logged that once): a worker ends (serverDropIdle); the single
// process shuts the connection down and returns, so the dispatch fails
// without further words and the process serves on.
static void dropIdleConnection() {
    if (!nofork) serverDropIdle();
    netBreak();
    if (!idleDropped) errorHold(1);
    idleDropped = 1;
}

// The write end of the worker's pipe to its slot, -1 in single-process
// mode: one byte says that the session is over and cleaned up (the board
// record cleared), so the slot hands over to its spare while this worker
// still logs out and ends.
static int doneFd = -1;

// The life of one worker: one session.  releaseFd is the read end of a
// spare's release pipe, or -1 in single-process mode.  Returns only in
// single-process mode, after the session, with the signals held back.
static void worker(int slot, int releaseFd) {
    sigBlock();
    serverRole = SERVER_WORKER;
    tempOwnerSet(getpid());  // the session's temporaries carry this pid
    sema_parent = 0;
    int attached, rc;
    if (releaseFd < 0) {
        attached = statusAttach(slot) == 0;
        rc = dbInit();
    } else {
        rc = spareLogsIn(slot, releaseFd, &attached);
    }
    if (rc != 0) {
        error(msgGet(109));
        workerStops(slot, attached);
    }
    netState.msgBuff = msgBuff;
    netState.restart = serverRestart;
    netState.sessionStarted = sessionStartedOn;
    netState.dropIdle = dropIdleConnection;
    dbProgram.serverRestart = restartForDatabase;
    dbProgram.statusLine = statusLine;
    dbProgram.reportFile = reportForDownload;

    rc = sigAccept(sd);
    if (rc < 0) actOnSignal();
    if (rc != 0) {
        if (nofork) serverHalt(0);
        dbExit();
        error(msgGet(1134));
        workerStops(slot, attached);
    }
    // A call that leaves the connection without a session (a refused or
    // malformed session start) ends the connection at once: it holds the
    // worker no longer.
    while (rqDispatch() == 0) {
        if (sigHaltRequested() || sigRestartRequested()) break;
        if (!sessionStartedOn(netState.netFd)) break;
    }
    if (idleDropped) {
        idleDropped = 0;
        errorDropHeld();
    }
    sigBlock();
    actOnSignal();
    serverCleanup();
    if (doneFd >= 0) {
        char done = 1;
        while (write(doneFd, &done, 1) < 0 && errno == EINTR) {
        }
        close(doneFd);
        doneFd = -1;
    }
    dbExit();
    if (!nofork) exit(0);
}

// A worker of the slot, the spare or the current one: its pid (0 when
// there is none), a pidfd that is readable once it ended (-1 where the
// kernel has none), the write end of its release pipe (through which the
// current worker learns of an orderly halt of the slot) and the read end of
// its pipe that says the session is over.
struct SlotWorker {
    pid_t pid;
    int pidFd;
    int releaseFd;
    int doneFd;
    TempRegister *made;  // where the worker records its temporaries (NULL: none)
};
static SlotWorker current = {0, -1, -1, -1, nullptr};

// The spares a slot keeps logged in, oldest first: two, so that the next
// one has had two sessions' time for its login when it is released.
constexpr size_t kSpares = 2;
static std::vector<SlotWorker> spares;

// Workers that said their session is over and still log out, with their
// registers of temporaries: reaped once they ended.
struct Leaving {
    pid_t pid;
    int pidFd;  // readable once it ended (-1 where the kernel has none)
    TempRegister *made;
};
static std::vector<Leaving> leaving;

// Closes the descriptors that w holds, unmaps its register of temporaries
// and forgets it (after it ended or was handed on).
static void workerForget(SlotWorker *w) {
    for (int fd : {w->pidFd, w->releaseFd, w->doneFd})
        if (fd >= 0) close(fd);
    tempRegisterFree(w->made);
    *w = {0, -1, -1, -1, nullptr};
}

// Forks a spare of slot behind the others; the signals must be held back.
// The spare keeps none of the slot's descriptors of its other workers (a
// release pipe still open in another spare would never show its end).
// Returns 0, or -1 after message 110 when a pipe or the fork failed.
static int spareStart(int slot) {
    msgBuff[0] = '\0';
    textBuff[0] = '\0';
    int done[2];
    if (pipe2(done, O_CLOEXEC) != 0) return error(msgGet(110, errnoText(errno), "pipe")), -1;
    int fds[2];
    pid_t self = getpid();
    TempRegister *made = tempRegisterMake();  // without one, its session is swept whole
    pid_t pid = forkWithPipe(fds, O_CLOEXEC);
    if (pid < 0) {
        close(done[0]);
        close(done[1]);
        tempRegisterFree(made);
        return -1;
    }
    if (pid == 0) {
        close(fds[1]);
        close(done[0]);
        if (slotReadyFd >= 0) close(slotReadyFd);  // the slot's word, not the worker's
        slotReadyFd = -1;
        if (startWatchFd >= 0) close(startWatchFd);
        startWatchFd = -1;
        workerForget(&current);
        for (SlotWorker &w : spares) workerForget(&w);
        spares.clear();
        for (Leaving &w : leaving) {
            tempRegisterFree(w.made);
            if (w.pidFd >= 0) close(w.pidFd);
        }
        leaving.clear();
        tempRegisterUse(made);
        doneFd = done[1];
        slotPid = self;
        sigForget();
        worker(slot, fds[0]);
        exit(0);
    }
    close(fds[0]);
    close(done[1]);
    spares.push_back({pid, static_cast<int>(syscall(SYS_pidfd_open, pid, 0)), fds[1], done[0], made});
    return 0;
}

// Waits for child pid to end, whatever signals arrive, and removes what its
// session left.
static void reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    serverLeftovers(pid);
}

// Releases the oldest spare: it becomes the slot's current worker (its
// pidfd, release pipe and session pipe with it).  Returns 0, or -1 when
// there is none or it had ended before (it is reaped then and there is no
// current worker).
static int spareRelease() {
    if (spares.empty()) return -1;
    current = spares.front();
    spares.erase(spares.begin());
    char go = 1;
    ssize_t n;
    do {
        n = write(current.releaseFd, &go, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) return 0;
    reap(current.pid);
    workerForget(&current);
    return -1;
}

// Ends the spares unreleased and reaps them: each closes its database and
// ends on its closed pipe; one that has not ended within five seconds (its
// login still waiting on the database) is killed.
static void spareEnd() {
    std::vector<pid_t> pids;
    for (SlotWorker &w : spares) {
        pids.push_back(w.pid);
        workerForget(&w);
    }
    spares.clear();
    for (pid_t pid : pids) {
        int status;
        if (childWaitFor(pid, 5000, &status) == 1) {
            kill(pid, SIGKILL);
            reap(pid);
        }
    }
}

// A slot that stops: ends its spare, leaves the board and the daemon count,
// ends with status.
[[noreturn]] static void slotEnds(int status) {
    sigBlock();
    spareEnd();
    statusDetatch();
    daemonCountLower();
    exit(status);
}

// A slot that halts on signal: ends its spare, then serverHalt (message 354,
// status 99); the current worker, told so through its release pipe,
// finishes its session alone.
[[noreturn]] static void slotHalts(int signal) {
    sigBlock();
    if (current.releaseFd >= 0) {
        char alone = 2;
        while (write(current.releaseFd, &alone, 1) < 0 && errno == EINTR) {
        }
    }
    spareEnd();
    serverHalt(signal);
}

// Reaps the leaving workers that have ended; what their sessions left goes
// by the names their registers recorded.
static void reapLeaving() {
    std::erase_if(leaving, [](Leaving &w) {
        if (waitpid(w.pid, nullptr, WNOHANG) == 0) return false;
        serverLeftoversOf(w.pid, w.made);
        tempRegisterFree(w.made);
        if (w.pidFd >= 0) close(w.pidFd);
        return true;
    });
}

// Reads the daemon parent's word on startWatchFd, which poll found
// readable: its byte ends the watch; the pipe closed without it (the start
// failed, its parent ended) halts the daemon's process group, this slot
// with it.
static void startWatched() {
    char word;
    ssize_t n;
    do {
        n = read(startWatchFd, &word, 1);
    } while (n < 0 && errno == EINTR);
    close(startWatchFd);
    startWatchFd = -1;
    if (n == 1) return;
    // As the parent would have ended them: the whole group halts.
    kill(0, SIGTERM);
    slotHalts(SIGTERM);
}

// Waits until the slot's current worker says its session is over (it is
// left to end by itself then) or ends; a spare that ends meanwhile is
// reaped and replaced, a leaving worker that ends is reaped at once, a halt
// signal halts the slot, a restart signal is ignored, and the daemon
// parent's word on startWatchFd is taken.  Returns 0 when the session is over, else the worker's wait
// status, or -1 when it cannot be waited for.
static int waitWorker(int slot) {
    for (;;) {
        if (sigHaltRequested()) slotHalts(sigHaltRequested());
        reapLeaving();
        std::vector<struct pollfd> wait = {{current.doneFd, POLLIN, 0}, {current.pidFd, POLLIN, 0}};
        for (const SlotWorker &w : spares) wait.push_back({w.pidFd, POLLIN, 0});
        size_t others = wait.size();  // the leaving workers and the parent's pipe follow
        for (const Leaving &w : leaving) wait.push_back({w.pidFd, POLLIN, 0});
        wait.push_back({startWatchFd, POLLIN, 0});
        if (poll(wait.data(), wait.size(), -1) < 0) {
            if (errno != EINTR) return -1;
            if (sigHaltRequested()) slotHalts(sigHaltRequested());
            sigForget();
            continue;
        }
        if (wait.back().revents) startWatched();
        bool ended = false;
        for (size_t i = others; i + 1 < wait.size(); i++) ended = ended || wait[i].revents != 0;
        if (ended) reapLeaving();
        size_t dead = 0;
        while (dead < spares.size() && wait[2 + dead].revents == 0) dead++;
        if (dead < spares.size()) {
            reap(spares[dead].pid);
            workerForget(&spares[dead]);
            spares.erase(spares.begin() + static_cast<long>(dead));
            sigBlock();
            if (sigHaltPending()) slotHalts(sigHaltPending());
            spareStart(slot);  // without spares the next hand-over forks one
            sigUnblock();
            continue;
        }
        char done = 0;
        if (wait[0].revents && read(current.doneFd, &done, 1) == 1) {
            leaving.push_back({current.pid, current.pidFd, current.made});
            current.made = nullptr;  // the leaving worker's now
            current.pidFd = -1;
            workerForget(&current);
            return 0;
        }
        if (wait[0].revents || wait[1].revents) {
            // The worker ended (or closed the pipe on its way out) without a
            // word: its end says what follows.
            int status;
            pid_t ended;
            while ((ended = waitpid(current.pid, &status, 0)) < 0 && errno == EINTR) {
            }
            serverLeftovers(current.pid);  // a worker killed outright removed nothing
            workerForget(&current);
            return ended < 0 ? -1 : status;
        }
    }
}

int slotReadyFd = -1;
int startWatchFd = -1;

// Tells the daemon parent, once, that this slot's first worker waits for a
// client (see serve.h).
static void slotReady() {
    if (slotReadyFd < 0) return;
    char ready = 'R';
    while (write(slotReadyFd, &ready, 1) < 0 && errno == EINTR) {
    }
    close(slotReadyFd);
    slotReadyFd = -1;
}

// The life of slot process slot (see serve.h).
void serveClient(int slot) {
    serverRole = nofork ? SERVER_WORKER : SERVER_SLOT;
    sigForget();
    statusAttach(slot);
    statusSlotStarted(slot);
    snprintf(auditPath, sizeof auditPath, "%s/audit/log", passwdHome());
    auditOpen(auditPath, &auditFp, &auditFd);
    if (!tavoReadOnlyMode) {
        int rc = archiveRestoreCheck();
        if (rc == 0) rc = daemonCountRegister();
        if (rc != 0) slotEnds(rc);
    }
    for (;;) {
        if (nofork) {
            msgBuff[0] = '\0';
            textBuff[0] = '\0';
            worker(slot, -1);
            continue;
        }
        sigBlock();
        if (sigHaltRequested()) slotHalts(sigHaltRequested());
        sigForget();
        // The spare becomes the current worker (forked here when there is
        // none, the first time or after a failed fork), and the next spare
        // follows at once.
        do {
            if (spares.empty() && spareStart(slot) != 0) slotEnds(203);
        } while (spareRelease() != 0);
        slotReady();
        while (spares.size() < kSpares && spareStart(slot) == 0) {
        }
        sema_parent = 1;
        sigUnblock();
        int status = waitWorker(slot);
        // A halt that came with the worker's end (SIGTERM to the whole
        // group) is the slot's own end.
        sigBlock();
        if (sigHaltPending()) slotHalts(sigHaltPending());
        if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == gcAbnormalExitCode) slotEnds(1);
    }
}

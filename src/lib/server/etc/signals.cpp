// signals.cpp - tavod's signal handlers and the ends of a served session
// (cleanup, restart, halt), with the process state they act on.
//
// Runs in every process of a start: the daemon parent installs the handlers,
// slots and workers inherit them.  A handler only does what is safe in a
// handler: it kills the running child, notes the signal, shuts the client
// connection down so that a blocked read or write returns, interrupts a
// database call (dbBreak), and jumps out of the worker's wait for a client.
// The loops of the slot and the worker (serve.cpp of the daemon) then call
// serverRestart or serverHalt, which log and clean up in ordinary code with
// the signals held back, and end the process.
#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "db.h"
#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "netstate.h"
#include "netsv.h"
#include "svlog.h"
#include "svproc.h"
#include "xfer.h"

int tavoReadOnlyMode;
int nofork;
uid_t family_uid;
int sd = -1;
int sema_parent;
int sem = -1;
char auditPath[AUDIT_PATH_SIZE];
char msgBuff[MSG_BUFF_SIZE];
char textBuff[TEXT_BUFF_SIZE];
int serverRole = SERVER_STARTING;

static struct {
    volatile sig_atomic_t halt;       // SIGTERM noted, not yet acted on
    volatile sig_atomic_t restart;    // SIGHUP, SIGURG or SIGALRM noted
    volatile pid_t killedChild;       // the child a handler killed, for message 1679
    volatile sig_atomic_t inAccept;   // the worker waits for a client: a handler jumps
    sigjmp_buf acceptJump;            // where the wait for a client is left
} sig;

// The signals whose handlers act on the session.
static sigset_t serverSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGHUP, SIGURG, SIGALRM, SIGNAL_SLOT_GONE}) sigaddset(&set, s);
    return set;
}

// Holds the handlers' signals back.
void sigBlock() {
    sigset_t set = serverSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// Lets the handlers' signals through.
void sigUnblock() {
    sigset_t set = serverSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The signals noted by the handlers and not yet acted on (0 for none).
int sigHaltRequested() { return sig.halt; }
int sigRestartRequested() { return sig.restart; }

// Forgets the noted signals.
void sigForget() {
    sig.halt = 0;
    sig.restart = 0;
    sig.killedChild = 0;
    sig.inAccept = 0;
    gc_stop = 0;
}

// In a handler: kills the child the worker waits for (with its process
// group when it leads one: a user exit and what it started), remembers it
// for message 1679, and ends the worker's wait for the child's output.
int (*sigKillChild)();

static void killChild() {
    gc_stop = 1;
    pid_t child = gc_pid;
    if (child > 0) {
        sig.killedChild = child;
        if (gc_group) kill(-child, SIGKILL);
        if (sigKillChild)
            sigKillChild();
        else
            kill(child, SIGKILL);
    }
}

// In a handler: makes every wait of the session end.  A read or write on the
// shut-down connection fails at once, a database call stops, and a worker
// waiting for a client leaves the wait (the jump lands in sigAccept).
static void endWaits() {
    netBreak();
    dbBreak();
    if (sig.inAccept) {
        sig.inAccept = 0;
        siglongjmp(sig.acceptJump, 1);
    }
}

// The read watchdog (SIGALRM; the packet layer raises it when the client
// made no progress for watchDogTimeOut seconds and logs message 957).
void sigHandleAlarm(int signal) {
    int saved = errno;
    killChild();
    sig.restart = signal;
    endWaits();
    errno = saved;
}

// SIGHUP and SIGURG: abandon the session.
void sigHandleRestart(int signal) {
    int saved = errno;
    killChild();
    sig.restart = signal;
    endWaits();
    errno = saved;
}

// SIGTERM: halt.
void sigHandleHalt(int signal) {
    int saved = errno;
    killChild();
    sig.halt = signal;
    endWaits();
    errno = saved;
}

// The read end of the pipe from the worker's slot (sigWatchSlot), -1 for
// none.
static int slotWordFd = -1;

// The worker's parent-death signal: the slot ended.  A slot that halted in
// order left a word in the pipe first, and the worker finishes its session
// alone; a slot that was killed left none, and the worker halts as on
// SIGTERM, noting its own signal so that the log says the slot ended.
static void sigHandleSlotGone(int signal) {
    int saved = errno;
    char word;
    if (slotWordFd < 0 || read(slotWordFd, &word, 1) != 1) sigHandleHalt(signal);
    errno = saved;
}

// Installs handler for signal: persistent, the other server signals held
// back while it runs, interrupted calls not restarted.
static void install(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_mask = serverSignals();
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

// Installs the handlers and ignores SIGPIPE (see svproc.h).
void sigInit() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    install(SIGTERM, sigHandleHalt);
    install(SIGHUP, sigHandleRestart);
    install(SIGURG, sigHandleRestart);
    install(SIGALRM, sigHandleAlarm);
    gc_pid = 0;
}

// Ties the worker to its slot (see svproc.h).
void sigWatchSlot(int slotFd, pid_t slot) {
    slotWordFd = slotFd;
    if (slotFd >= 0) fcntl(slotFd, F_SETFL, fcntl(slotFd, F_GETFL) | O_NONBLOCK);
    install(SIGNAL_SLOT_GONE, sigHandleSlotGone);
    if (prctl(PR_SET_PDEATHSIG, SIGNAL_SLOT_GONE) != 0 || getppid() != slot) raise(SIGNAL_SLOT_GONE);
}

// The wait for a client that a signal ends (see svproc.h).  Returns 0, 1
// or -1.
int sigAccept(int listenFd) {
    sigBlock();
    if (sigsetjmp(sig.acceptJump, 1) != 0) {
        // Back from a handler; the mask saved by sigsetjmp, which holds the
        // signals back, is in force again.
        sig.inAccept = 0;
        return -1;
    }
    if (sig.halt || sig.restart) return -1;
    sig.inAccept = 1;
    sigUnblock();
    int rc = netAccept(listenFd);
    sig.inAccept = 0;
    return rc == 0 ? 0 : 1;
}

// Logs message 1679 for the child that a handler killed.
static void reportKilledChild() {
    pid_t child = sig.killedChild;
    if (child > 0) error(msgGet(1679, static_cast<int>(child)));
    sig.killedChild = 0;
}

// With the signals held back: the halt noted or waiting, or 0.
int sigHaltPending() {
    if (sig.halt) return sig.halt;
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) ? SIGTERM : 0;
}

// The end of a session: connection, transfer directory, transaction and
// the board's activity text.
void serverCleanup() {
    netShutdown();
    removeTmpDir();
    // A failed rollback has taken the fatal-error path, which logs it; the
    // session ends all the same.
    (void)!dbRollback();
    statusClear();
    serverLeftoversOf(tempOwner(), tempRegisterInUse());
}

// Removes what the session of owner left (see svproc.h).
void serverLeftovers(pid_t owner) { serverLeftoversOf(owner, nullptr); }

// Removes what the session of owner left, the temporaries by the names
// that made recorded when it can vouch for them (see svproc.h).
void serverLeftoversOf(pid_t owner, const TempRegister *made) {
    uid_t uid = getuid();
    std::string queue = std::string(passwdHome()) + "/queue";
    if (tempSweepRegistered(made, owner, uid, queue.c_str()) < 0) {
        tempSweep(owner, uid);
        tempSweepDir(queue.c_str(), "t.", owner, uid);
    }
    // The level maps, one directory of them per release, are replaced whole
    // through a temporary beside each: a writer killed meanwhile leaves it.
    // A register that counted every replacement of the session to its end
    // says that none is left, and the maps are not read.
    if (tempRegisterNoReplacementLeft(made)) return;
    std::string maps = std::string(passwdHome()) + "/maps";
    if (DIR *d = opendir(maps.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string release = maps + "/" + e->d_name;
            struct stat st;
            if (lstat(release.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                fileReplaceLeftovers(release.c_str(), static_cast<long>(owner));
        }
        closedir(d);
    }
}

// The end that restart and halt share: leaves the board and the daemon
// count and logs out; a halt (haltSignal of 0 or more) logs message 354
// (1757 for the end of the worker's slot) and ends with status 99, a restart
// (-1) ends with status 0.
[[noreturn]] static void leave(int haltSignal) {
    statusDetatch();
    daemonCountLower();
    dbExit();
    if (haltSignal < 0) exit(0);
    error(haltSignal == SIGNAL_SLOT_GONE ? msgGet(1757) : msgGet(354, haltSignal));
    exit(gcAbnormalExitCode);
}

// Abandons the session and ends the process (see svproc.h).
void serverRestart() {
    sigBlock();
    if (sig.halt) serverHalt(sig.halt);
    reportKilledChild();
    error(msgGet(598));
    if (serverRole == SERVER_WORKER) serverCleanup();
    // A SIGTERM that arrived while the session was given up makes it a halt,
    // so that the slot stops too.
    int halt = sigHaltPending();
    leave(halt ? halt : -1);
}

// Ends a worker whose client never started its session (see svproc.h).
void serverDropIdle() {
    sigBlock();
    if (sig.halt) serverHalt(sig.halt);
    serverCleanup();
    int halt = sigHaltPending();
    leave(halt ? halt : -1);
}

// Halts the process (see svproc.h).
void serverHalt(int signal) {
    sigBlock();
    reportKilledChild();
    if (serverRole == SERVER_WORKER) serverCleanup();
    leave(signal);
}

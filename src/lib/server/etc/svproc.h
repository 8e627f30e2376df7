// svproc.h - the process state of tavod: the modes of the start, the
// listening socket, the session buffers of a worker, the family's
// semaphores, the signal handling and the three ways a served session ends
// (serverCleanup, serverRestart, serverHalt).
//
// The processes of one start (tavod's own words):
//   starting process  runs the start-up checks, listens on the family's port
//                     (a port in use ends the start), forks the daemon parent,
//                     exits
//   daemon parent     creates the status board, installs the signal handlers,
//                     forks the slot processes 2 seconds apart (each logs its
//                     start and counts itself on the board), exits
//   slot process      registers in the daemon count, keeps one worker that
//                     waits for or serves a client and two spares logged in
//                     for the next sessions (serve.cpp)
//   worker            logs into the database (as a spare, ahead of its
//                     turn), serves one connection, exits
// In single-process mode (nofork) one process is slot and worker at once.
//
// Signals: the handlers do only what is safe in a handler.  They kill the
// running child program (gc_pid), note the signal, and make the worker's
// waits end: the client connection is shut down (a read or write then
// fails), a running database call is interrupted (dbBreak), and a worker
// that waits for a client leaves the wait by a jump.  The worker's loop then
// restarts or halts from ordinary code, where logging and cleaning up are
// safe.  A slot process halts on SIGTERM; it has no session to abandon, so
// SIGHUP, SIGURG and SIGALRM leave it serving.
#pragma once

#include <sys/ipc.h>

#include <signal.h>
#include <sys/types.h>

#include "msg.h"
#include "pksv.h"

// What the start sets (tavod's main); read by the slot and worker code, the
// request stubs (maintenance mode) and the extraction.
extern int tavoReadOnlyMode;  // 1 when started with -m (maintenance mode)
extern int nofork;            // 1 in single-process mode (n = 0)
extern uid_t family_uid;      // uid of the family login
extern int sd;                // the listening socket (netInit), -1 before

// Slot and worker state.
extern int sema_parent;       // 1 in a slot process while it waits for its worker
extern int sem;               // the daemon-count semaphore set, -1 when not registered
constexpr int gcAbnormalExitCode = 99;  // a worker's "stop the slot too"
constexpr int WATCHDOG_TIMEOUT = 300;   // seconds per client packet (netState.watchDogTimeOut)
constexpr int LOGIN_TIMEOUT = 30;       // seconds to start a session (TAVO_LOGIN_TIMEOUT)
constexpr int AUDIT_PATH_SIZE = 2048;
extern char auditPath[AUDIT_PATH_SIZE];  // <family home>/audit/log

// The session buffers of a worker: the reply's message text and a text
// argument; their first bytes are cleared before each worker is forked.
extern char msgBuff[MSG_BUFF_SIZE];
extern char textBuff[TEXT_BUFF_SIZE];

// Which part of the process tree this process is; decides what a signal
// does to it.
enum ServerRole {
    SERVER_STARTING = 0,  // the starting process and the daemon parent
    SERVER_SLOT = 1,      // a slot process
    SERVER_WORKER = 2,    // a worker, or the single process
};
extern int serverRole;

// ---------------------------------------------------------------------------
// Signals.

// Installs the handlers: SIGPIPE ignored; SIGTERM halts; SIGHUP and SIGURG
// abandon the session; SIGALRM (the read watchdog) abandons it too (the
// worker adds its slot's parent-death signal: sigWatchSlot).  The
// handlers stay installed and do not restart interrupted calls.  Sets gc_pid
// to 0.  Called once by the daemon parent (or the single process).
void sigInit();
// How a handler kills the running child (gc_pid): NULL sends it SIGKILL;
// tavod points it at the version-control layer's vcKillChild, which also
// waits for the command to die and removes the SCCS lock file it left.
// Called in a handler, so only async-signal-safe work.
extern int (*sigKillChild)();
void sigHandleAlarm(int signal);
void sigHandleRestart(int signal);
void sigHandleHalt(int signal);

// A worker's tie to its slot: the parent-death signal (SIGUSR1) tells it
// that its slot ended.  slotFd is the read end of a pipe into which a slot
// that halts in order writes one byte before it ends; then the worker
// finishes its session alone.  Without that byte (the slot was killed) the
// worker halts as on SIGTERM, so that no worker of a dead slot lives on.
// slot is the slot's pid: a slot that ended before the tie was made is seen
// at once.  Called by the released worker with the signals held back.
constexpr int SIGNAL_SLOT_GONE = SIGUSR1;
void sigWatchSlot(int slotFd, pid_t slot);

// Holds back (sigBlock) or lets through (sigUnblock) the five signals of the
// handlers; a signal held back is acted on when it is let through.
void sigBlock();
void sigUnblock();
// The signal number of a halt (SIGTERM) or a restart (SIGHUP, SIGURG,
// SIGALRM) that a handler noted and nobody has acted on yet, or 0.
int sigHaltRequested();
int sigRestartRequested();
// With the signals held back: the halt signal noted or waiting to be
// delivered (SIGTERM), or 0.
int sigHaltPending();
// Forgets the noted signals (a new process, or a slot that stays).
void sigForget();

// The worker's wait for a client: lets the signals through and runs
// netAccept(listenFd); a signal during the wait ends it at once.  Returns 0
// with a connection, 1 when accept failed (logged), or -1 when a signal
// ended the wait (sigHaltRequested or sigRestartRequested says which); the
// signals are held back again after -1 and let through after 0 and 1.
int sigAccept(int listenFd);

// ---------------------------------------------------------------------------
// The ends of a session.

// End of a session: closes the connection, removes the transfer directory,
// rolls back, blanks the board's activity text, and removes whatever
// temporary the session's processes left (serverLeftovers).
void serverCleanup();
// Removes the temporaries that the processes of worker owner's session
// left (owner 0: of every process of the family's account that no longer
// lives): its files and directories in the system's temporary directories
// and its notification control files not sent (tempfile.cpp names them).
// Called where a worker's end is seen: by the worker at the end of its
// session, by its slot when it reaps it, by tavod as it starts.
void serverLeftovers(pid_t owner);
// serverLeftovers for the session whose temporaries register made
// recorded (tempRegisterMake): those go by name, without reading the
// temporary directories whole, unless the register cannot vouch for the
// session (or is NULL), when they are swept whole; the level maps'
// directories are read only when it cannot say that every replacement of
// the session ended (tempRegisterNoReplacementLeft).  The worker at the end
// of its session and its slot after an ordinary end call it; a worker
// killed outright, which may have left what no register knows, is swept
// whole.
void serverLeftoversOf(pid_t owner, const struct TempRegister *made);
// Abandons the session: logs message 598 (after message 1679 for a child
// that a handler killed), cleans up, leaves the board and the daemon count,
// logs out; exit status 0, or 99 when a halt arrived meanwhile.  Called by
// the worker for a restart signal, by the database's fatal-error path and by
// the text transfer when sending fails.
[[noreturn]] void serverRestart();
// Ends a worker whose client did not start its session in time (the packet
// layer logged it): cleans up, leaves the board and the daemon count, logs
// out and ends with 0 (99 when a halt arrived meanwhile), logging nothing
// more, so that each such connection leaves one line in the log.
[[noreturn]] void serverDropIdle();
// Halts the process: cleans up a worker's session, leaves the board, lowers
// the daemon count of a registered process, logs out, logs message 354 with
// signal; exit status 99.
[[noreturn]] void serverHalt(int signal);

// ---------------------------------------------------------------------------
// The family's semaphores (System V, one set per letter, keys made with
// ftok from the family home).

// The key of the family's semaphore set of letter ('l' daemon count, 'm'
// archive, 'n' restore, 'o' accept); -1 when it cannot be made.
key_t familySemKey(char letter);
// A regular-mode slot's check that neither the archive nor the restore
// program runs.  Returns 0, or the slot's exit status after its message:
// 106 / 105 (archive / restore semaphore exists: 1265), 104 / 103 (the
// look-up failed: 110 with "start tavod").
int archiveRestoreCheck();
// Counts this process in the daemon-count semaphore, creating the set (mode
// 0600, owner family_uid) when there is none.  The count is raised by one
// semop with SEM_UNDO, so a process that dies unregistered is taken off by
// the kernel.  Returns 0, or 102 after message 110 ("start tavod").
int daemonCountRegister();
// Takes this process off the daemon count (when it registered itself; a
// worker forked from a counted slot is not counted); the last one removes
// the set.
void daemonCountLower();
// The number of processes counted, or -1 when there is no daemon-count set.
int daemonCountValue();
// Returns 1 when the family's daemon-count set (one the family trusts)
// counts some process, with *holder the last process that changed the
// count (0 when not known); else 0.
int daemonCountHolder(pid_t *holder);
// Removes a daemon-count set that counts no process, as a killed start
// leaves it.  Called by a start that holds the family's port.
void daemonCountClearStale();

// Returns 1 when perm is that of an IPC object the family may trust: owned
// by family_uid, made by the family (or by root), and with none of the
// forbidden mode bits (077 for a semaphore set, 022 for the board that
// anybody may read).
int familyTrusts(const struct ipc_perm &perm, int forbidden);
// The start's check of every IPC object the family uses: the board (shared
// memory of key getuid()), the accept, daemon-count, archive and restore
// semaphore sets.  Each one that exists must be the family's (familyTrusts);
// a daemon-count set of the family's own with a wrong mode is removed (the
// board and the accept set are made anew by their makers anyway).  Returns
// 0, or 1 after message 1888 for the first object that another account
// made or may use, its text also in why (size bytes).
int familyIpcCheck(char *why, size_t size);

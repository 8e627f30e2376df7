// svlog.h - what the server programs record about their work: the error
// routine to the system log, the audit log of transactions and the status
// board that the activity monitor reads.
#pragma once

#include <cstdio>
#include <string>

// Session identity, set by auditInit at session start (empty until then).
extern char gRealUserLogin[32];
extern char gEffectiveUserLogin[32];
extern char gHostName[128];
extern char gAuditAction[16];  // the action last given to status()

// The slot process's audit stream, opened once and inherited by its workers.
extern FILE *auditFp;
extern int auditFd;

// Status board globals: the segment, this process's attachment, its record.
constexpr int STATUS_RECORD_SIZE = 272;
constexpr int STATUS_ACTIVITY_SIZE = 256;
constexpr int STATUS_FATAL_MARK = -999;
extern int shmid;
extern char *statusPtr;  // (char *)-1 while not attached
extern int statusIndex;
extern int statusPid;

// Error routine of the server programs (declared for all in etc.h).
int errorInit(const char *ident);
// Holds the error routine's entries back in the process (hold 1), for a
// process that must not report before it knows it will serve; hold 0 writes
// them in their order.  Entries still held when the process ends are lost.
void errorHold(int hold);
// Forgets the entries that errorHold kept back and writes directly again.
void errorDropHeld();
// Appends the text of every later entry, as given, to *into as well (NULL
// stops it), so that a process can also show what it logged: tavod's daemon
// parent sends its start's failures to the terminal this way.
void errorCopy(std::string *into);

int auditInit(const char *realLogin, const char *effectiveLogin, const char *hostName);
int auditOpen(const char *path, FILE **fp, int *fd);
int audit(const char *actionName, ...);
int auditFail(const char *txName, const char *msgText);
int status(const char *actionName, ...);

int statusInit(int n);
int statusAttach(int slot);
void statusSlotStarted(int slot);
void statusClear();
void statusDetatch();
int statusFatalError(int slot, int mode);
void statusLine(const char **pidField, const char **activity);
unsigned *statusIntentCounters();

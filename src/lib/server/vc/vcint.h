// vcint.h - what the files of the version-control layer share among
// themselves and nobody else calls: child processes, the SCCS lock left by a
// killed command, the lock of a binary directory and small path helpers.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "vc.h"

// Waits for child pid (other children are passed over) and stores its wait
// status.  Returns 0, or -1 when waitpid fails for another reason than a
// signal.
int vcWaitChild(pid_t pid, int *status);

// Describes a wait status for message 110: "exit status N" or "signal N", in a
// static buffer.
const char *vcStatusText(int status);

// Forks a child, keeps its id in gc_pid, and runs the program with argv and
// the given standard descriptors in it (-1 keeps a descriptor; stdin always
// becomes /dev/null).  Waits for it and clears gc_pid.  Returns the wait
// status, or -1 after logging 110 ("fork") when no child could start.
int vcSpawnWait(const char *program, const char *const argv[], int outFd, int errFd);

// Before a command on archive (an SCCS "s." file) is forked, notes where
// its lock file and its new archive lie and whether the lock file exists
// already; after the fork, vcNoteChild names the child.  vcKillChild and
// vcRunEnded then remove what the child leaves when a signal kills it.  An
// archive whose name does not begin with "s." notes nothing.
void vcNoteArchive(const char *archive);
void vcNoteChild(pid_t pid);
// After child pid ended with status: when a signal ended it, removes the "z."
// lock file that still holds its pid and its unfinished "x." file.  Forgets
// what vcNoteArchive noted.
void vcRunEnded(pid_t pid, int status);

// The lock that keeps readers and writers of one binary directory apart
// (flock on the directory).  exclusive 0 shares it with other readers.
// Nested calls of one process on the same directory only count.  Returns 0,
// or 1 after logging 426 when the directory cannot be opened or locked.
int vcLockDir(const char *dir, int exclusive);
void vcUnlockDir();

// Tells whether version sid (sidPath = binary directory/SID) can be rebuilt:
// a full copy at or above it and every reverse delta down to it.  Returns 0,
// or -1 after appending 1634 or 1673 (the missing delta) to msg.
int vcBinaryVersionObtainable(const char *sidPath, char *msg);

// Copies text into a buffer of size bytes, cutting it; returns dest.
char *vcCopyText(char *dest, const char *text, size_t size);
// Joins a, b and c into dest (VC_PATH_SIZE bytes); returns dest.
char *vcJoin(char *dest, const char *a, const char *b, const char *c = "");

// Removes the directory tree path.  Returns 0 or 1.
int vcRemoveTree(const char *path);

// Appends text to the message buffer msg (MSG_BUFF_SIZE bytes), cut at its end.
void vcAppend(char *msg, const char *text);

// The family home of the session (vcSession.familyHome).
const char *vcHome();

// vcint.h - what the files of the version-control layer share among
// themselves and nobody else calls: child processes, the SCCS lock left by a
// killed command, the lock of a binary directory and small path helpers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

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

// Kills child pid and the process group it leads with SIGKILL.
void vcKillGroup(pid_t pid);

// The files that go with an archive (an SCCS "s." file, also the name of a
// PVCS archive) in its directory.  The one place these names are built.
struct VcArchiveNames {
    char archive[VC_PATH_SIZE];   // the archive itself
    char lockFile[VC_PATH_SIZE];  // "p.": the edit locks of the check-outs
    char zLock[VC_PATH_SIZE];     // "z.": the lock of the SCCS command running on it
    char newFile[VC_PATH_SIZE];   // "x.": the new archive that command writes
    char guard[VC_PATH_SIZE];     // what the server locks to serialise its changes
    bool guardIsDir;              // guard is a binary directory (s.binary), else a file
};
// Fills names for archive.  Returns 0, or 1 (names all "") when the last
// component of archive does not begin with "s.".
int vcArchiveNames(const char *archive, VcArchiveNames *names);
// The archive that the command argv acts on, into out (VC_PATH_SIZE bytes):
// its last operand (an argument not beginning with "-"), a PVCS operand
// "archive(file)" without its "(file)".  Returns out, or NULL when argv has
// no operand.
const char *vcCommandArchive(const char *const argv[], char *out);
// 1 when the command argv may change its archive or its lock files (every
// command but a plain get and the PVCS lock query), else 0.
int vcCommandChanges(const char *const argv[]);

// Puts version sid of the SCCS archive into *out as "get -p" writes it
// (with -k when noKeywords), read in the process for the plain archives.
// Returns 0, or 1 when get must read it (see vcrun.cpp).
int vcReadVersion(const char *archivePath, const char *sid, int noKeywords, std::string *out);
// Puts the checksum of version sid of the SCCS archive, as stored, into out:
// the version read in the process, or by get (getSCCSCheckSum) where that
// reader leaves the archive to get.  Returns 0, or 1 (logged).
int vcStoredCheckSum(const char *archivePath, const char *sid, char *out);

// The lock that serialises every change of one archive among the server's
// processes (flock on names->guard, made when missing, or on the directory
// when it cannot be made there; vcLockDir's lock for s.binary).  Nested
// calls on the same archive only count; another archive while one is held
// is refused.  Another holder is waited for at most the time limit of a
// command.  Returns 0, or 1 after logging 426 or 1740.
int vcLockArchive(const VcArchiveNames *names);
// The same lock taken at once or not at all: 0, EWOULDBLOCK when another
// process holds it, or 1 after logging 426.
int vcTryLockArchive(const VcArchiveNames *names);
void vcUnlockArchive();
// Removes the temporaries that CSSC makes beside the archive of names ("z.",
// "x.", "q.", "d."): under vcLockArchive no live command of the server
// holds one, whatever pid it names.  The "nfslck" files of its directory,
// through which the commands of every archive there take their "z." locks,
// go only while no command of the server runs in the directory (see
// vcShareArchiveDir) and no live process holds them open.  Call it with
// vcLockArchive held and vcShareArchiveDir not.  Returns 1 when anything
// was removed, else 0.
int vcClearStaleLock(const VcArchiveNames *names);
// The lock that tells the commands running in an archive directory from
// a directory where none runs: a command that changes the archive of
// names holds it shared (a flock on the directory's ".lock." file) from
// just before it starts until it has ended, with vcLockArchive held; the
// removal of the directory's nfslck files takes it exclusive at once or
// not at all.  A binary directory needs none: its guard keeps every
// command there apart.  One at a time per process.  Returns 0 (also when
// the lock file can be neither opened nor made), or 1 after logging 426 or
// 1740 (not taken within the time limit of a command).
int vcShareArchiveDir(const VcArchiveNames *names);
void vcUnshareArchiveDir();
// Removes path whatever its kind (a directory with what it holds, a link
// itself, a fifo, a socket), following no symbolic link.  Returns 0 (also
// when path is not there), or 1 after logging 426.
int vcRemoveEntry(const char *path);
// Removes the output files in dir (".tavo<pid>.") of writers that no
// longer live and, when alsoOf is not 0, those named with that pid.
// Returns the number removed.
int vcRemoveDeadOutputs(const char *dir, pid_t alsoOf = 0);

// The time limit of one version-control command in seconds: TAVO_VCTIMEOUT,
// VC_TIMEOUT_DEFAULT when unset; a value that is no whole number of 1 or
// more is logged (message 1688) and the default used.
constexpr int VC_TIMEOUT_DEFAULT = 600;
int vcTimeLimit();

// Output files that the layer makes: written under a unique name beside the
// path and renamed over it at the end, so that the mode set is only ever
// that of the file made here.  An existing path that is not a regular file
// (a device, a symbolic link, a directory) is refused, never written.
struct VcOutput {
    char path[VC_PATH_SIZE];  // where the file goes
    char temp[VC_PATH_SIZE];  // the unique name it is written under
    int fd;                   // open for writing on temp; -1 when none
    mode_t mode;              // the mode it gets
};
// 0 when path does not exist or is a regular file; else EEXIST, ELOOP for
// a symbolic link.
int vcOutputRefused(const char *path);
// Makes the unique file for path (mode applied at the end).  Returns 0, or
// the errno of the failure (nothing logged).
int vcOutputOpen(VcOutput *out, const char *path, mode_t mode);
// Gives the file its mode, closes it and renames it over the path.
// Returns 0, or the errno of the failure (the unique file removed).
int vcOutputCommit(VcOutput *out);
// Closes and removes the unique file.
void vcOutputAbandon(VcOutput *out);

// Before a command on archive (an SCCS "s." file) is forked, notes where
// its lock file and its new archive lie and whether the lock file exists
// already; after the fork, vcNoteChild names the child.  vcKillChild and
// vcRunEnded then remove what the child leaves when a signal kills it.  An
// archive whose name does not begin with "s." notes nothing.
void vcNoteArchive(const VcArchiveNames *names);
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

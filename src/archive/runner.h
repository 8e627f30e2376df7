// runner.h - the command runner of the archive and restore programs: every
// outside command (cp, rm, rmdir, cpio, the version-control commands) runs
// through "/usr/bin/sh -c" in a child, with an empty standard input and its
// standard output and error collected apart into the caller's buffers.
//
// Single-threaded; one child at a time.  A signal handler of the program
// only sets runnerHalt: a run in progress then kills its child (its whole
// process group) and reaps it before it returns, and the program's ordinary
// code goes on to its clean-up.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

constexpr size_t STDOUT_BUF_SIZE = 61440;  // stdOutBuf
constexpr size_t STDERR_BUF_SIZE = 16384;  // stdErrBuf

extern char stdOutBuf[STDOUT_BUF_SIZE];   // the standard output of the last command
extern char stdErrBuf[STDERR_BUF_SIZE];   // its standard error, or the runner's
                                          // own message
extern pid_t gc_pid;                      // the child most recently started (-1 after a failed fork)
extern volatile sig_atomic_t runnerHalt;  // set by a signal handler: stop the running child

// Runs cmd through the shell and waits for it.  On return out and err hold
// NUL-terminated text (possibly empty); when the runner itself fails (a pipe,
// the fork, a read, a buffer that would overflow) err holds a catalog message,
// out is empty and the child has been killed and reaped.  cmd NULL runs
// nothing (the child exits at once).  Returns the command's exit status, or
// -1 when it did not exit normally (killed, overflowed, not started).
int send_command(const char *cmd, char *out, size_t outSize, char *err, size_t errSize);

// Runs cmd through the shell on the program's own standard input, output and
// error (the operator's terminal) and waits for it.  Writes a catalog message
// into err (STDERR_BUF_SIZE bytes) only when something fails; err is not
// cleared first.  Returns the command's exit status, or -1.
int send_command_no_pipes(const char *cmd, char *err);

// The child side of send_command_no_pipes: the shell running cmd; never
// returns.
[[noreturn]] void execCmdChild(const char *cmd);
// The parent side: waits for child pid; returns its exit status or -1 (err
// then holds message 1489 or 1490).
int execCmdParent(pid_t pid, char *err);

// The single-quoted shell word of text ('\'' for each quote): the shell
// takes it as one literal word.
std::string shellWord(const char *text);

// Runs cmd through send_command into stdOutBuf and stdErrBuf (both emptied
// first).  Returns the command's exit status, or -1.
int runShell(const std::string &cmd);

// 1 when the command that runShell ran last failed: an exit status other
// than 0, no normal end (stopped by a signal, or by the runner at a
// termination signal), or text on its standard error.
int commandFailed(int status);
// The text that reports that failure: the command's standard error, else
// its standard output, else the catalog's words for its exit status or its
// stop (1726, 1727).
std::string commandFault(const std::string &cmd, int status);

// 1 when an archive entry's name is one that the archive program writes and
// the restore takes: relative, without a ".." component, without control
// characters.
int safeEntryName(const std::string &name);

// Runs cmd on the operator's terminal (send_command_no_pipes, out flushed
// first, so that the command's text follows the program's).  When the
// runner itself fails, its message is printed on out and *runnerFailed set
// to 1 (0 otherwise).  Returns the command's exit status, or -1.
int runOnTerminal(const std::string &cmd, FILE *out, int *runnerFailed);

// Runs program argv[0] (looked up on PATH) with argv, without a shell, in
// directory dir, its standard input read from the file inPath and its
// standard output written to the file outPath (made 0600 when new, emptied
// when it holds anything), on the program's own terminal (cpio asks there
// for a further volume); its standard error is copied to echo as it comes
// and kept in *errText.  A termination signal (runnerHalt) kills it.
// Returns its exit status, -1 when it did not exit normally, or -2 when it
// was not started: *errText then holds the reason (the file that cannot be
// opened with the system's words, or the fork's message).
int runWithFiles(const std::vector<std::string> &argv, const char *dir, const char *inPath, const char *outPath,
                 FILE *echo, std::string *errText);

// Tests that the shell can enter directory dir, where a cpio run starts.
// Returns 0, or 1 after message 1420 (with the shell's text) on out.
int checkShellDir(const char *dir, FILE *out);

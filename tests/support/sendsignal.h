// sendsignal.h - the one way tests and the main job send a signal.
//
// A pid that a failed lookup gave back (0 from an empty board record, -1
// from a parent that is gone) must never reach kill(): kill(0, sig) signals
// the test's own process group, and with it ctest and the shell that started
// the run; kill(-1, sig) signals every process there is.  So every signal
// goes through signalOwned, which sends only to a pid above 1 whose owner
// (the real uid in /proc/PID/status) is the account the caller expects: the
// family for its daemon's processes, the test's own uid for its children.
//
// A uid alone says little: another family on the same machine (a container
// with account files of its own) may run as the very uid that useradd gave
// the test's family, and a pid may have been handed to another process since
// it was read.  So a signal goes only to a descendant of the calling process
// (the family fixture makes the test a subreaper: every process that it
// started, detached ones too, stays below it), and it is sent through a
// pidfd taken before the checks, so that a pid reused meanwhile is never
// signalled.
#pragma once

#include <sys/types.h>

// Sends sig to process pid when pid is above 1, its real uid is owner and it
// descends from the calling process.  Returns 0 when sent; -1 otherwise,
// with errno EINVAL (pid 0, 1 or negative), ESRCH (no such process) or EPERM
// (another account's, or not started by the caller), or as
// pidfd_send_signal() left it.
int signalOwned(pid_t pid, uid_t owner, int sig);
// Returns true when pid descends from the calling process (its parent, its
// parent's parent, ... is the caller).
bool startedByUs(pid_t pid);
// Sends sig to the process group of leader (kill(-leader, sig)) when leader
// is above 1 and the group has members, all of them owner's and descendants
// of the caller (the leader itself may have ended).  Returns as signalOwned.
int signalGroupOwned(pid_t leader, uid_t owner, int sig);

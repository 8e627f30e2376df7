// sendsignal.h - the one way tests and the main job send a signal.
//
// A pid that a failed lookup gave back (0 from an empty board record, -1
// from a parent that is gone) must never reach kill(): kill(0, sig) signals
// the test's own process group, and with it ctest and the shell that started
// the run; kill(-1, sig) signals every process there is.  So every signal
// goes through signalOwned, which sends only to a pid above 1 whose owner
// (the real uid in /proc/PID/status) is the account the caller expects: the
// family for its daemon's processes, the test's own uid for its children.
#pragma once

#include <sys/types.h>

// Sends sig to process pid when pid is above 1 and its real uid is owner.
// Returns 0 when sent; -1 otherwise, with errno EINVAL (pid 0, 1 or
// negative), ESRCH (no such process) or EPERM (another account's), or as
// kill() left it.
int signalOwned(pid_t pid, uid_t owner, int sig);
// Sends sig to the process group of leader (kill(-leader, sig)) when leader
// is above 1 and the group has members, all of them owner's (the leader
// itself may have ended).  Returns as signalOwned.
int signalGroupOwned(pid_t leader, uid_t owner, int sig);

// faultinject.h - the fault injector for tests: a library preloaded
// (LD_PRELOAD) into every process of a run - tavod's workers, the CSSC
// commands they run, the shells of user exits - that counts the calls that
// change the disk and makes the nth of them, counted over all those
// processes together, fail with an errno or kill its process just before or
// just after the call.
//
// The points, a FaultKind bit each:
//   FK_WRITE     write, pwrite(64), writev, pwritev(2), copy_file_range,
//                sendfile(64) on a regular file; and the flush of a stdio
//                stream opened for writing (fflush, fclose, fseek and the
//                like, the flush at exit) when it holds buffered text
//   FK_SYNC      fsync, fdatasync on a regular file or a directory (the
//                sync that makes a creation or rename durable),
//                sync_file_range on a regular file
//   FK_RENAME    rename, renameat, renameat2
//   FK_LINK      link, linkat, symlink, symlinkat
//   FK_UNLINK    unlink, unlinkat, remove, rmdir
//   FK_OPEN      open, open64, openat(64), creat(64), __open_2 and the like
//                for writing or creating; fopen(64), freopen(64), fdopen for
//                writing; mkstemp and its kin, tmpfile
//   FK_TRUNCATE  ftruncate(64) on a regular file, truncate(64),
//                fallocate(64), posix_fallocate(64)
//   FK_CLOSE     close of a regular file opened for writing, and fclose of
//                such a stream
//   FK_MKDIR     mkdir, mkdirat, mkdtemp
//   FK_LOCKWAIT  fcntl F_SETLKW (F_OFD_SETLKW) taking a write lock on a
//                regular file: the wait for a database's write lock.  Not
//                in FK_ALL: it changes nothing on the disk, and is named
//                only where a run is to be held at a point (FA_HOLD).
// Path kinds count whatever the path; descriptor kinds only regular files
// (and directories for a sync): writes to sockets, pipes, ttys and
// /dev/null never count.  A stdio
// stream opened for writing on a regular file gets a 4 MB buffer, so that
// what it writes reaches the disk at its flush, where it is counted: a
// failing flush writes what was buffered, cuts the file back to half of it
// (a short write), and returns EOF with the errno (fclose closes the
// stream as well).  A failing close closes the descriptor all the same, as
// the kernel does.
//
// A point's program is the name its process was started by (tavod for
// the daemon and its workers, delta, get, admin, sh for a user exit).
//
// What is not reached: writes through shared mappings (SQLite's -shm file),
// stdio streams that were opened before the library mapped its control
// file, glibc's own internal calls (remove's unlink is counted once, as
// remove; fcloseall's flushes are not counted), a stdio stream's writes
// beyond its 4 MB buffer between two flushes, and programs that make
// system calls without glibc (raw syscall, io_uring, static binaries).
//
// Control: TAVO_FAULT_CONTROL names the control file (faultcontrol.h); a
// process whose control file is missing or not one of ours runs untouched.
//
//     std::string ctl = f.scratch + "/fault";
//     faultControlMake(ctl, f.uid, f.gid);
//     TavodOptions o;
//     o.env = faultEnvironment(ctl);
//     tavodStart(f, {f.name, "1"}, &run, o);
//     faultArm(ctl, {FK_ALL, 0, FA_COUNT});          // count the points
//     ... the change ...;  long long n = faultRead(ctl).count;
//     faultArm(ctl, {FK_ALL, 7, FA_KILL_AFTER});     // kill after the 7th
//     ... the change ...;  FaultShot s = faultRead(ctl);  // s.fired, s.what
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

enum FaultKind {
    FK_WRITE = 1,
    FK_SYNC = 2,
    FK_RENAME = 4,
    FK_LINK = 8,
    FK_UNLINK = 16,
    FK_OPEN = 32,
    FK_TRUNCATE = 64,
    FK_CLOSE = 128,
    FK_MKDIR = 256,
    FK_ALL = 511,
    FK_LOCKWAIT = 512
};

// FA_HOLD stops the process of the nth point just before its call
// (SIGSTOP): the test does what it wants to come in between, then sends
// SIGCONT to FaultShot::pid, and the call runs.
enum FaultAction { FA_COUNT = 0, FA_FAIL = 1, FA_KILL_BEFORE = 2, FA_KILL_AFTER = 3, FA_HOLD = 4 };

// What a run is to do: count the calls of kinds, and at the nth of them
// (1-based; 0 never) act.
struct FaultPlan {
    int kinds = FK_ALL;
    long long nth = 0;
    FaultAction action = FA_COUNT;
    int err = ENOSPC;
    // A second point, thenNth points after the nth (counted on from it in
    // the same arming, over every process): it acts with thenAction (the
    // same errno), so that what follows a fault - the put-back of a failed
    // change, the next request's settling of a killed one, the start's -
    // meets a fault of its own.  FA_COUNT: none.  FA_HOLD is not taken.
    long long thenNth = 0;
    FaultAction thenAction = FA_COUNT;
};

// What a run did.  count is the point that fired when one did, else the
// points counted so far; total is always the points counted so far.
struct FaultShot {
    long long count = 0;
    bool fired = false;
    int kind = 0;          // the FaultKind of the point that fired
    pid_t pid = 0;         // its process
    std::string what;      // its path, or "fd:<n> <what the descriptor names>"
    std::string program;   // its program's name
    long long total = 0;
    bool thenFired = false;  // the plan's second point was reached
    long long thenCount = 0; // its count
    std::string thenWhat;    // its path
};

// Makes the control file at path, disarmed, owned by uid and gid with mode
// 0666 (every account of the run maps it; its directory must let them
// reach it).  A control file already there is made anew in place, so the
// processes that have it mapped go on counting in it.  Returns 0 or -1.
int faultControlMake(const std::string &path, uid_t uid, gid_t gid);
// Arms the control file with plan, resetting the count, the log and what
// fired.  Arm while no process of the run is inside a counted call; with
// tavod, after tavodWaitReady, for a worker that starts up opens the
// database (points that a second run of the same change may not see).
// Returns 0 or -1.
int faultArm(const std::string &path, const FaultPlan &plan);
// Waits until the processes of the run have stopped changing the disk: arms
// the control file to count only and returns 0 once quietMs pass without a
// counted call (a worker may still write after its client has its answer,
// e.g. the notification of a change), -1 when timeoutMs pass first.  Leaves
// the file armed to count; arm it with the plan next.
int faultQuiet(const std::string &path, int quietMs = 300, int timeoutMs = 10000);
// Disarms it: nothing more is counted.  Returns 0 or -1.
int faultDisarm(const std::string &path);
// What the run did so far (a default FaultShot when the file is unreadable).
FaultShot faultRead(const std::string &path);
// The logged points from to to (1-based, both included), one line each:
// "<n> <kind> pid <pid> <program> <what>".  Points past the log's size
// (4096) are not kept.
std::string faultLog(const std::string &path, long long from, long long to);
// The path of the built library as the family account reaches it
// (family.h reachable(); the build tree's own path outside the sandbox).
std::string faultLibrary();
// The environment entries that load the library with the control file.
std::vector<std::string> faultEnvironment(const std::string &controlPath);
// The name of one kind ("write", "sync", ...); "?" for anything else.
const char *faultKindName(int kind);

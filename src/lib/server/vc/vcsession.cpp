// vcsession.cpp - the session values the version-control layer reads, the
// children it runs and the clean-up after a killed command.
//
// Runs in a daemon worker (or the archive and restore programs).  Blocks
// only in waitpid for its own children and in flock on a binary directory.
// Failures of system calls are logged through error() (messages 110, 426);
// callers add their own message for the user.
//
// The session values (gc_pid, the temporary transfer directory, the verbose
// flag, the family home) belong to the daemon's request frame; until it
// points vcSession at its own, the defaults here hold them.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

static const char *localTmpDirName();
static void localClearTmpDirName();
static int localRemoveTmpDir();
static int localIsVerbose();
static const char *localFamilyHome();

static struct {
    volatile pid_t gcPid;          // the default gc_pid
    char tmpDir[VC_PATH_SIZE];     // the default session temporary directory
    int verbose;                   // the default verbose flag
    char home[VC_PATH_SIZE];       // the family home set by a test; "" for passwdHome
    // The command that runs now (set before the fork, cleared after the
    // wait); read by vcKillChild inside a signal handler.
    volatile pid_t runningPid;
    char lockPath[VC_PATH_SIZE];   // its archive's "z." lock file
    char newPath[VC_PATH_SIZE];    // its archive's "x." file (the archive being written)
    bool lockExisted;              // the lock file was there before the command started
    // The lock of a binary directory.
    char lockedDir[VC_PATH_SIZE];
    int lockFd;
    int lockDepth;
    char statusText[48];
} vcs = {0, "", 0, "", 0, "", "", false, "", -1, 0, ""};

VcSession vcSession = {&vcs.gcPid,       localTmpDirName, localClearTmpDirName,
                       localRemoveTmpDir, localIsVerbose,  localFamilyHome};

// The default session's temporary directory name ("" when none).
static const char *localTmpDirName() { return vcs.tmpDir; }

// Forgets the default temporary directory without removing it.
static void localClearTmpDirName() { vcs.tmpDir[0] = '\0'; }

// Removes the default temporary directory when its name begins with
// "/var/tmp/tavo" (the only place session directories are made), then forgets
// it.  Returns 0, or 1 when there was none or it could not be removed.
static int localRemoveTmpDir() {
    int rc = 1;
    if (strncmp(vcs.tmpDir, "/var/tmp/tavo", 13) == 0 && strstr(vcs.tmpDir, "/../") == nullptr)
        rc = vcRemoveTree(vcs.tmpDir);
    vcs.tmpDir[0] = '\0';
    return rc;
}

static int localIsVerbose() { return vcs.verbose; }

static const char *localFamilyHome() { return vcs.home[0] ? vcs.home : passwdHome(); }

void vcSessionSetTmpDir(const char *dir) { vcCopyText(vcs.tmpDir, dir ? dir : "", sizeof vcs.tmpDir); }
void vcSessionSetVerbose(int verbose) { vcs.verbose = verbose ? 1 : 0; }
void vcSessionSetHome(const char *home) { vcCopyText(vcs.home, home ? home : "", sizeof vcs.home); }

// Returns the family home below which vc/ lies.
const char *vcHome() {
    const char *home = vcSession.familyHome();
    return home ? home : "";
}

// Copies text into dest (size bytes), cutting it; returns dest.
char *vcCopyText(char *dest, const char *text, size_t size) {
    snprintf(dest, size, "%s", text ? text : "");
    return dest;
}

// Joins a, b and c into dest (VC_PATH_SIZE bytes); returns dest.
char *vcJoin(char *dest, const char *a, const char *b, const char *c) {
    snprintf(dest, VC_PATH_SIZE, "%s%s%s", a, b, c);
    return dest;
}

// Appends text to the message buffer msg, cut at the buffer's end.
void vcAppend(char *msg, const char *text) {
    size_t used = strnlen(msg, MSG_BUFF_SIZE);
    if (used + 1 >= MSG_BUFF_SIZE) return;
    snprintf(msg + used, MSG_BUFF_SIZE - used, "%s", text);
}

// Waits for child pid and stores its wait status; returns 0 or -1.
int vcWaitChild(pid_t pid, int *status) {
    for (;;) {
        if (waitpid(pid, status, 0) == pid) return 0;
        if (errno != EINTR) {
            *status = 0;
            return -1;
        }
    }
}

// Describes a wait status as "exit status N" or "signal N".
const char *vcStatusText(int status) {
    if (WIFSIGNALED(status))
        snprintf(vcs.statusText, sizeof vcs.statusText, "signal %d", WTERMSIG(status));
    else
        snprintf(vcs.statusText, sizeof vcs.statusText, "exit status %d", WEXITSTATUS(status));
    return vcs.statusText;
}

// Forks and runs program with argv, standard input /dev/null and the given
// standard output and error (-1 keeps the worker's), waits for it with its id
// in gc_pid.  Returns the wait status, or -1 after logging 110.
int vcSpawnWait(const char *program, const char *const argv[], int outFd, int errFd) {
    pid_t pid = osEnv.fork();
    if (pid < 0) return -error(msgGet(110, errnoText(errno), "fork"));
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(1);
        if (outFd >= 0 && dup2(outFd, 1) < 0) _exit(1);
        if (errFd >= 0 && dup2(errFd, 2) < 0) _exit(1);
        execv(program, const_cast<char *const *>(argv));
        _exit(1);
    }
    *vcSession.gc_pid = pid;
    int status = 0;
    int rc = vcWaitChild(pid, &status);
    *vcSession.gc_pid = 0;
    if (rc != 0) return -error(msgGet(110, errnoText(errno), "waitpid"));
    return status;
}

// "cp -p from to" through an argument vector.  Returns 0, or 1 after logging
// message 426.
int vcCpFile(const char *from, const char *to) {
    const char *const argv[] = {"cp", "-p", from, to, nullptr};
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int status = vcSpawnWait("/bin/cp", argv, -1, null);
    if (null >= 0) close(null);
    if (status < 0) return 1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return error(msgGet(426, vcStatusText(status), "cp", from));
    return 0;
}

// Notes where the lock file and the new archive of the SCCS command about to
// run on archive lie, and whether the lock file is there before it starts.
void vcNoteArchive(const char *archive) {
    vcs.runningPid = 0;
    vcs.lockPath[0] = vcs.newPath[0] = '\0';
    if (archive == nullptr) return;
    const char *slash = strrchr(archive, '/');
    const char *base = slash ? slash + 1 : archive;
    if (strncmp(base, "s.", 2) != 0 || base[2] == '\0') return;
    int dirLength = static_cast<int>(base - archive);
    snprintf(vcs.lockPath, sizeof vcs.lockPath, "%.*sz.%s", dirLength, archive, base + 2);
    snprintf(vcs.newPath, sizeof vcs.newPath, "%.*sx.%s", dirLength, archive, base + 2);
    vcs.lockExisted = access(vcs.lockPath, F_OK) == 0;
}

// Names the child that runs the noted command.
void vcNoteChild(pid_t pid) {
    if (vcs.lockPath[0]) vcs.runningPid = pid;
}

// Removes the lock file of the noted command when it holds pid, or, when it
// was not there before the command, when it holds what the command had
// written of its pid when it died (possibly nothing); then the command's
// unfinished new archive.  Only async-signal-safe calls.
static void removeStaleLock(pid_t pid) {
    if (vcs.runningPid != pid || vcs.lockPath[0] == '\0') return;
    char text[32];
    char expect[32];
    int n = -1;
    int fd = open(vcs.lockPath, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        n = got >= 0 ? static_cast<int>(got) : -1;
    }
    if (n >= 0) {
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ')) n--;
        text[n] = '\0';
    }
    // The pid as decimal text, built by hand (no stdio in a handler).
    int e = 0;
    char digits[32];
    for (long v = pid; v > 0 && e < 30; v /= 10) digits[e++] = static_cast<char>('0' + v % 10);
    for (int k = 0; k < e; k++) expect[k] = digits[e - 1 - k];
    expect[e] = '\0';
    bool ours = n > 0 && strcmp(text, expect) == 0;
    if (n >= 0 && !ours && !vcs.lockExisted) ours = strncmp(expect, text, static_cast<size_t>(n)) == 0;
    if (ours) unlink(vcs.lockPath);
    // The new archive is only ever written under the lock: without a lock
    // file of another command it is the dead command's.
    if (ours || access(vcs.lockPath, F_OK) != 0) unlink(vcs.newPath);
}

// After child pid ended with status: a signal death leaves no lock behind.
void vcRunEnded(pid_t pid, int status) {
    if (WIFSIGNALED(status)) removeStaleLock(pid);
    vcs.runningPid = 0;
    vcs.lockPath[0] = vcs.newPath[0] = '\0';
}

// Kills the running child with SIGKILL, waits for its death without reaping
// it, and removes the SCCS lock it left.  Returns the pid, 0 when none.
int vcKillChild() {
    pid_t pid = *vcSession.gc_pid;
    if (pid <= 0) return 0;
    int saved = errno;
    kill(pid, SIGKILL);
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    removeStaleLock(pid);
    errno = saved;
    return pid;
}

// Locks the binary directory dir (shared or exclusive), nesting within one
// process.  Returns 0, or 1 after logging 426.
int vcLockDir(const char *dir, int exclusive) {
    if (vcs.lockDepth > 0) {
        if (strcmp(vcs.lockedDir, dir) == 0) {
            vcs.lockDepth++;
            return 0;
        }
    }
    if (vcs.lockDepth > 0) return error(msgGet(426, errnoText(EDEADLK), "flock", dir));
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return error(msgGet(426, errnoText(errno), "open", dir));
    while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        close(fd);
        return error(msgGet(426, errnoText(e), "flock", dir));
    }
    vcCopyText(vcs.lockedDir, dir, sizeof vcs.lockedDir);
    vcs.lockFd = fd;
    vcs.lockDepth = 1;
    return 0;
}

// Releases one level of the binary directory's lock.
void vcUnlockDir() {
    if (vcs.lockDepth == 0) return;
    if (--vcs.lockDepth > 0) return;
    close(vcs.lockFd);  // the lock goes with the descriptor
    vcs.lockFd = -1;
    vcs.lockedDir[0] = '\0';
}

// nftw callback: removes one entry of the tree being removed.
static int removeEntry(const char *path, const struct stat *, int type, struct FTW *) {
    int rc = (type == FTW_DP) ? rmdir(path) : unlink(path);
    return rc == 0 ? 0 : -1;
}

// Removes the directory tree path without following symbolic links.
int vcRemoveTree(const char *path) {
    if (nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return error(msgGet(426, errnoText(errno), "remove", path));
    return 0;
}

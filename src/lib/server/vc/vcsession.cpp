// vcsession.cpp - the session values the version-control layer reads, the
// children it runs, the names of an archive's files, the locks that keep
// changes of one archive apart, the clean-up after a killed or dead command
// and the output files the layer makes.
//
// Runs in a daemon worker (or the archive and restore programs).  Blocks
// only in waitpid for its own children and in flock on a binary directory or
// an archive's lock file.
// Failures of system calls are logged through error() (messages 110, 426);
// callers add their own message for the user.
//
// The session values (gc_pid, the temporary transfer directory, the verbose
// flag, the family home) belong to the daemon's request frame; until it
// points vcSession at its own, the defaults here hold them.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    // The lock that serialises the changes of one archive (vcLockArchive).
    char guardPath[VC_PATH_SIZE];
    int guardFd;
    int guardDepth;
    bool guardIsDir;
    // The shared lock on the archive directory's lock file that a command
    // holds while it runs (vcShareArchiveDir); -1 when none.
    int dirShareFd;
    char statusText[48];
} vcs = {0, "", 0, "", 0, "", "", false, "", -1, 0, "", -1, 0, false, -1, ""};

VcSession vcSession = {&vcs.gcPid,       localTmpDirName, localClearTmpDirName,
                       localRemoveTmpDir, localIsVerbose,  localFamilyHome, nullptr};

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

// Ties the child to the worker: parent-death signal, own process group.
int vcChildOfWorker(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 1;
    if (getppid() != parent) return 1;  // the worker died before the signal was set
    setpgid(0, 0);
    return 0;
}

// SIGKILL to the child and to every process of its group (only
// async-signal-safe calls).
void vcKillGroup(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Forks and runs program with argv, standard input /dev/null and the given
// standard output and error (-1 keeps the worker's), waits for it with its id
// in gc_pid.  Returns the wait status, or -1 after logging 110.
int vcSpawnWait(const char *program, const char *const argv[], int outFd, int errFd) {
    pid_t parent = getpid();
    pid_t pid = osEnv.fork();
    if (pid < 0) return -error(msgGet(110, errnoText(errno), "fork"));
    if (pid == 0) {
        if (vcChildOfWorker(parent) != 0) _exit(1);
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0) _exit(1);
        if (outFd >= 0 && dup2(outFd, 1) < 0) _exit(1);
        if (errFd >= 0 && dup2(errFd, 2) < 0) _exit(1);
        execv(program, const_cast<char *const *>(argv));
        _exit(1);
    }
    setpgid(pid, pid);  // also here: the group exists before anyone kills it
    *vcSession.gc_pid = pid;
    int status = 0;
    int rc = vcWaitChild(pid, &status);
    *vcSession.gc_pid = 0;
    if (rc != 0) return -error(msgGet(110, errnoText(errno), "waitpid"));
    return status;
}

// "cp -p from to" through an argument vector.  cp writes onto a new file
// beside to, which is then renamed over to: cp would write into an existing
// file (or a device, or a link's target) and give it from's mode and owner.
// A to that exists and is not a regular file is refused.  Returns 0, or 1
// after logging message 426.
int vcCpFile(const char *from, const char *to) {
    VcOutput out;
    if (int e = vcOutputOpen(&out, to, 0)) return error(msgGet(426, errnoText(e), "cp", to));
    close(out.fd);
    out.fd = -1;
    const char *const argv[] = {"cp", "-p", from, out.temp, nullptr};
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    int status = vcSpawnWait("/bin/cp", argv, -1, null);
    if (null >= 0) close(null);
    if (status < 0) {
        vcOutputAbandon(&out);
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        vcOutputAbandon(&out);
        return error(msgGet(426, vcStatusText(status), "cp", from));
    }
    int e = vcOutputRefused(to);  // nothing else took the name meanwhile
    if (e == 0 && rename(out.temp, to) != 0) e = errno;
    if (e != 0) {
        vcOutputAbandon(&out);
        return error(msgGet(426, errnoText(e), "rename", to));
    }
    return 0;
}

// Fills the names of the files that go with archive.  Returns 0, or 1 when
// its last component does not begin with "s.".
int vcArchiveNames(const char *archive, VcArchiveNames *names) {
    names->archive[0] = names->lockFile[0] = names->zLock[0] = names->newFile[0] = '\0';
    names->guard[0] = '\0';
    names->guardIsDir = false;
    if (archive == nullptr) return 1;
    const char *slash = strrchr(archive, '/');
    const char *base = slash ? slash + 1 : archive;
    if (strncmp(base, "s.", 2) != 0 || base[2] == '\0') return 1;
    int dirLength = static_cast<int>(base - archive);
    const char *rest = base + 2;
    vcCopyText(names->archive, archive, VC_PATH_SIZE);
    snprintf(names->lockFile, VC_PATH_SIZE, "%.*sp.%s", dirLength, archive, rest);
    snprintf(names->zLock, VC_PATH_SIZE, "%.*sz.%s", dirLength, archive, rest);
    snprintf(names->newFile, VC_PATH_SIZE, "%.*sx.%s", dirLength, archive, rest);
    if (strcmp(rest, "binary") == 0) {
        // s.binary lives in its binary directory, whose lock the store holds.
        snprintf(names->guard, VC_PATH_SIZE, "%.*s", dirLength > 1 ? dirLength - 1 : dirLength, archive);
        names->guardIsDir = true;
    } else {
        snprintf(names->guard, VC_PATH_SIZE, "%.*s.lock.%s", dirLength, archive, rest);
    }
    return 0;
}

// The archive operand of argv (the last argument not beginning with "-",
// without a PVCS "(file)") into out; NULL when there is none.
const char *vcCommandArchive(const char *const argv[], char *out) {
    const char *operand = nullptr;
    for (int i = 1; argv[i]; i++)
        if (argv[i][0] != '-') operand = argv[i];
    if (operand == nullptr) return nullptr;
    vcCopyText(out, operand, VC_PATH_SIZE);
    size_t n = strlen(out);
    char *open = strrchr(out, '(');
    if (n > 0 && out[n - 1] == ')' && open && open != out) *open = '\0';
    return out;
}

// 1 unless argv is a get without -e (SCCS) or -l (PVCS), or the lock query.
int vcCommandChanges(const char *const argv[]) {
    const char *slash = strrchr(argv[0], '/');
    const char *word = slash ? slash + 1 : argv[0];
    if (strcmp(word, "vsql") == 0) return 0;
    if (strcmp(word, "get") != 0) return 1;
    for (int i = 1; argv[i]; i++)
        if (strcmp(argv[i], "-e") == 0 || strcmp(argv[i], "-l") == 0) return 1;
    return 0;
}

// Takes the lock that serialises the changes of one archive, at once or not
// at all.  Returns 0, EWOULDBLOCK when another process holds it, or 1 after
// logging 426.
int vcTryLockArchive(const VcArchiveNames *names) {
    if (vcs.guardDepth > 0) {
        if (strcmp(vcs.guardPath, names->guard) == 0) {
            vcs.guardDepth++;
            return 0;
        }
        return error(msgGet(426, errnoText(EDEADLK), "flock", names->guard));
    }
    if (names->guardIsDir) {
        // The binary store's own lock is the same flock on the directory.
        if (vcs.lockDepth > 0) {
            if (strcmp(vcs.lockedDir, names->guard) != 0)
                return error(msgGet(426, errnoText(EDEADLK), "flock", names->guard));
            vcs.lockDepth++;
        } else {
            int fd = open(names->guard, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // No directory yet: a binary directory about to be made, which
            // nobody else knows.
            if (fd < 0 && errno != ENOENT) return error(msgGet(426, errnoText(errno), "open", names->guard));
            while (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EINTR) continue;
                int e = errno;
                close(fd);
                if (e == EWOULDBLOCK) return EWOULDBLOCK;
                return error(msgGet(426, errnoText(e), "flock", names->guard));
            }
            if (fd < 0) {
                vcs.guardIsDir = false;
                vcs.guardFd = -1;
                vcCopyText(vcs.guardPath, names->guard, sizeof vcs.guardPath);
                vcs.guardDepth = 1;
                return 0;
            }
            vcCopyText(vcs.lockedDir, names->guard, sizeof vcs.lockedDir);
            vcs.lockFd = fd;
            vcs.lockDepth = 1;
        }
        vcs.guardFd = -1;
        vcs.guardIsDir = true;
    } else {
        // Not blocking: a fifo there would hold the open for ever.
        int fd = fileOpenRegular(names->guard, O_CREAT | O_NOFOLLOW, nullptr, 0644);
        if (fd < 0 && errno == EINVAL) return error(msgGet(1842, names->guard));
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            // A directory the server may not write (a PVCS tree made by its
            // own account): its directory serialises the changes instead.
            char *dir = dirPath(names->archive);
            fd = open(dir ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            free(dir);
        }
        // No directory, no archive: nothing to keep apart (the command fails).
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) fd = -1;
        else if (fd < 0) return error(msgGet(426, errnoText(errno), "open", names->guard));
        while (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            int e = errno;
            close(fd);
            if (e == EWOULDBLOCK) return EWOULDBLOCK;
            return error(msgGet(426, errnoText(e), "flock", names->guard));
        }
        vcs.guardFd = fd;
        vcs.guardIsDir = false;
    }
    vcCopyText(vcs.guardPath, names->guard, sizeof vcs.guardPath);
    vcs.guardDepth = 1;
    return 0;
}

// Takes the lock that serialises the changes of one archive, waiting for
// another holder at most the time limit of a command.  Returns 0, or 1
// after logging 426 or 1740.
int vcLockArchive(const VcArchiveNames *names) {
    int limit = vcTimeLimit();
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += limit;
    for (;;) {
        int rc = vcTryLockArchive(names);
        if (rc != EWOULDBLOCK) return rc;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) {
            std::string seconds = std::to_string(limit);
            return error(msgGet(1740, names->guard, seconds.c_str()));
        }
        struct timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Releases one level of the archive's lock.
void vcUnlockArchive() {
    if (vcs.guardDepth == 0) return;
    if (--vcs.guardDepth > 0) return;
    if (vcs.guardIsDir) {
        vcUnlockDir();
    } else {
        if (vcs.guardFd >= 0) close(vcs.guardFd);  // the lock goes with the descriptor
        vcs.guardFd = -1;
    }
    vcs.guardPath[0] = '\0';
}

// The device of the directory open as fd (0 when it cannot be told).
static dev_t dirDev(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_dev : 0;
}

// Removes path, whatever its kind, without following a symbolic link in
// its last component or below it.  Returns 0 (also when path is not
// there), or 1 after logging 426.
static int removeAnyKind(const char *path) {
    char *parent = dirPath(path);
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    int dirFd = open(parent && slash ? parent : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    free(parent);
    struct stat top;
    int e = dirFd < 0 ? errno : fstat(dirFd, &top) != 0 ? errno : removeEntryAt(dirFd, base, top.st_dev);
    if (dirFd >= 0) close(dirFd);
    if (e == 0 || e == ENOENT) return 0;
    return error(msgGet(426, errnoText(e), "remove", path));
}

// Removes path whatever its kind, following no link (see vcint.h).
int vcRemoveEntry(const char *path) { return removeAnyKind(path); }

// The temporaries that CSSC makes beside an archive "s.<name>", by their
// prefix (read from the commands' system calls): "z." its lock of the
// archive, "x." the new archive, "q." the new lock file that becomes "p.",
// "d." the version that delta compares the work file with.  Each is made
// exclusively or in place by a command that holds "z.", so one that is
// there while no command runs on the archive makes every later command
// that needs it fail ("Can't create temporary file") or wait.
constexpr const char *csscTemporaries[] = {"z.", "x.", "q.", "d."};
// The prefix of the file through which CSSC takes "z.": "nfslck<n>",
// made exclusively beside the archive (n the lowest number free in the
// directory, so a name goes to the next command at once), linked to "z."
// and then looked at again by its name: a command that finds the name
// gone, or naming another file, takes its lock for not taken, leaves its
// own "z." behind and waits for it until it is killed.  A directory holds
// one per command that locks at once, of whatever archive of it, so that
// only a directory where no command of the server runs may lose them
// (vcShareArchiveDir).
constexpr const char csscLinkFile[] = "nfslck";
// The lock file of an archive directory: every command that changes an
// archive of the directory holds it shared while it runs, and the removal
// of the directory's nfslck files holds it exclusive.  No guard is named
// so (a guard is ".lock." and at least one more character).
constexpr const char dirLockName[] = ".lock.";

// 1 when a live process holds the file of st open (a descriptor in
// /proc/<pid>/fd); processes whose descriptors cannot be read hold
// nothing of this family.
static int heldOpen(const struct stat &st) {
    DIR *procs = opendir("/proc");
    if (procs == nullptr) return 1;  // nothing can be told: it is kept
    int held = 0;
    while (!held) {
        struct dirent *p = readdir(procs);
        if (p == nullptr) break;
        if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
        std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR *fds = opendir(fdDir.c_str());
        if (fds == nullptr) continue;
        while (struct dirent *f = readdir(fds)) {
            struct stat open;
            if (f->d_name[0] == '.') continue;
            if (fstatat(dirfd(fds), f->d_name, &open, 0) == 0 && open.st_dev == st.st_dev && open.st_ino == st.st_ino) {
                held = 1;
                break;
            }
        }
        closedir(fds);
    }
    closedir(procs);
    return held;
}

// The directory of the archive of names with its final "/" ("" for the
// current directory).
static std::string archiveDir(const VcArchiveNames *names) {
    const char *slash = strrchr(names->archive, '/');
    return slash ? std::string(names->archive, static_cast<size_t>(slash - names->archive) + 1) : "";
}

// Opens the lock file of archive directory dir (with its final "/"), made
// when missing.  Returns the descriptor, or -1 (errno set) when it can be
// neither opened nor made (a directory the process may not write, where no
// command of it can lock an archive either) or is no regular file (a fifo
// there would hold the open for ever): then nobody takes the lock, and no
// nfslck file of the directory goes.
static int openDirLock(const std::string &dir) {
    return fileOpenRegular((dir + dirLockName).c_str(), O_CREAT | O_NOFOLLOW, nullptr, 0644);
}

// flock(fd, how) again after a signal.  Returns 0, or the errno.
static int flockAgain(int fd, int how) {
    while (flock(fd, how) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Takes the archive directory's lock shared for a command that changes
// the archive of names (see vcint.h).  Returns 0, or 1 after logging 426 or
// 1740.
int vcShareArchiveDir(const VcArchiveNames *names) {
    if (vcs.dirShareFd >= 0) return error(msgGet(426, errnoText(EDEADLK), "flock", names->archive));
    // A binary directory's guard is the directory itself, held exclusive
    // for the command's life: nothing else runs there.
    if (names->guardIsDir || names->zLock[0] == '\0') return 0;
    std::string dir = archiveDir(names);
    int fd = openDirLock(dir);
    if (fd < 0) return 0;  // nobody can take it exclusive either
    // The exclusive holder only ever tries and never waits, so this wait
    // is short; it is bounded all the same.
    int limit = vcTimeLimit();
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += limit;
    for (;;) {
        int e = flockAgain(fd, LOCK_SH | LOCK_NB);
        if (e == 0) break;
        std::string path = dir + dirLockName;
        if (e != EWOULDBLOCK) {
            close(fd);
            return error(msgGet(426, errnoText(e), "flock", path.c_str()));
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec)) {
            close(fd);
            std::string seconds = std::to_string(limit);
            return error(msgGet(1740, names->archive, seconds.c_str()));
        }
        struct timespec pause = {0, 1000000L};
        nanosleep(&pause, nullptr);
    }
    vcs.dirShareFd = fd;
    return 0;
}

// Lets the archive directory's shared lock go.
void vcUnshareArchiveDir() {
    if (vcs.dirShareFd >= 0) close(vcs.dirShareFd);  // the lock goes with the descriptor
    vcs.dirShareFd = -1;
}

// Removes the nfslck files of the archive's directory dir that no command
// can be using: only while no command of the server runs in the directory
// (its lock taken exclusive at once; a directory busy now is left alone,
// and what a dead command left there goes at a later quiet moment) or in
// a binary directory, whose guard the caller holds; and of those, only
// the ones that no live process holds open (a command of another program
// locking now).  Returns 1 when anything was removed, else 0.
static int clearLinkFiles(const VcArchiveNames *names, const std::string &dir) {
    int lockFd = -1;
    if (!names->guardIsDir) {
        if (vcs.dirShareFd >= 0) return 0;  // this process's own command runs there
        lockFd = openDirLock(dir);
        if (lockFd < 0) return 0;
        if (flockAgain(lockFd, LOCK_EX | LOCK_NB) != 0) {
            close(lockFd);
            return 0;
        }
    }
    int removed = 0;
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    while (d != nullptr) {
        struct dirent *entry = readdir(d);
        if (entry == nullptr) break;
        if (strncmp(entry->d_name, csscLinkFile, sizeof csscLinkFile - 1) != 0) continue;
        struct stat st;
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && heldOpen(st)) continue;
        if (removeEntryAt(dirfd(d), entry->d_name, dirDev(dirfd(d))) == 0) removed = 1;
    }
    if (d != nullptr) closedir(d);
    if (lockFd >= 0) close(lockFd);
    return removed;
}

// Removes what CSSC left beside the archive of names, whatever pid it
// holds and whatever kind of file it is (a directory with what it holds, a
// symbolic link, a fifo, a socket): every temporary of csscTemporaries, the
// nfslck files of its directory that no command uses (clearLinkFiles), and
// the output files (".tavo<pid>.") there of workers that no longer live.
// Called under the archive's lock, which every command of the server that
// changes an archive holds for the command's life, so a temporary of the
// archive that is there now belongs to no live command of this family (a
// command killed, timed out, or failing a removal; a pid reused after a
// reboot; a file of another program).  Returns 1 when anything was
// removed, else 0.
int vcClearStaleLock(const VcArchiveNames *names) {
    if (names->zLock[0] == '\0') return 0;
    std::string dir = archiveDir(names);
    std::string rest = names->archive + dir.size() + 2;  // after "s."
    int removed = 0;
    for (const char *prefix : csscTemporaries) {
        std::string path = dir + prefix + rest;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && removeAnyKind(path.c_str()) == 0) removed = 1;
    }
    if (vcRemoveDeadOutputs(dir.empty() ? "." : dir.c_str()) > 0) removed = 1;
    if (clearLinkFiles(names, dir)) removed = 1;
    return removed;
}

// Removes the output files in dir (".tavo<pid>.", vcOutputOpen) of
// writers that no longer live (a process killed as it wrote one) and, when
// alsoOf is not 0, those named with that pid.  Returns the number removed.
int vcRemoveDeadOutputs(const char *dir, pid_t alsoOf) {
    DIR *d = opendir(dir);
    if (d == nullptr) return 0;
    int removed = 0;
    while (struct dirent *entry = readdir(d)) {
        pid_t writer = tempNameOwner(entry->d_name, ".tavo");
        if (writer > 0 && (writer == alsoOf || (kill(writer, 0) != 0 && errno == ESRCH)) &&
            removeEntryAt(dirfd(d), entry->d_name, dirDev(dirfd(d))) == 0)
            removed++;
    }
    closedir(d);
    return removed;
}

// The time limit of one command: TAVO_VCTIMEOUT or the default.
int vcTimeLimit() {
    char *value = env("TAVO_VCTIMEOUT");
    if (value == nullptr) return VC_TIMEOUT_DEFAULT;
    char *end;
    errno = 0;
    long seconds = strtol(value, &end, 10);
    int limit = VC_TIMEOUT_DEFAULT;
    if (errno == 0 && end != value && *end == '\0' && seconds >= 1 && seconds <= 86400L * 365)
        limit = static_cast<int>(seconds);
    else
        error(msgGet(1688, value));
    free(value);
    return limit;
}

// 0 when path is missing or a regular file; else ELOOP (a link) or EEXIST.
int vcOutputRefused(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    return S_ISREG(st.st_mode) ? 0 : EEXIST;
}

// Makes the unique file beside path that becomes path at the end.
int vcOutputOpen(VcOutput *out, const char *path, mode_t mode) {
    out->fd = -1;
    out->mode = mode;
    vcCopyText(out->path, path, sizeof out->path);
    out->temp[0] = '\0';
    if (int e = vcOutputRefused(path)) return e;
    const char *slash = strrchr(path, '/');
    std::string dir = slash ? std::string(path, static_cast<size_t>(slash - path) + (slash == path ? 1 : 0)) : "";
    // Named with the pid of the process that writes it (a transaction's
    // child, often), so that it goes once that process no longer lives.
    pid_t owner = tempOwner();
    tempOwnerSet(ownPid());
    out->fd = tempMake(out->temp, sizeof out->temp, dir.c_str(), ".tavo", TEMP_FILE);
    int made = errno;
    tempOwnerSet(owner);
    errno = made;
    if (out->fd < 0) {
        out->temp[0] = '\0';
        return errno;
    }
    return 0;
}

// Gives the unique file its mode and renames it over the path.
int vcOutputCommit(VcOutput *out) {
    int e = 0;
    if (fchmod(out->fd, out->mode) != 0) e = errno;
    if (close(out->fd) != 0 && e == 0) e = errno;
    out->fd = -1;
    if (e == 0) e = vcOutputRefused(out->path);  // nothing else took the name meanwhile
    if (e == 0 && rename(out->temp, out->path) != 0) e = errno;
    if (e != 0) unlink(out->temp);
    out->temp[0] = '\0';
    return e;
}

// Closes and removes the unique file.
void vcOutputAbandon(VcOutput *out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    if (out->temp[0]) unlink(out->temp);
    out->temp[0] = '\0';
}

// Notes where the lock file and the new archive of the SCCS command about to
// run lie, and whether the lock file is there before it starts.
void vcNoteArchive(const VcArchiveNames *names) {
    vcs.runningPid = 0;
    vcs.lockPath[0] = vcs.newPath[0] = '\0';
    if (names == nullptr || names->zLock[0] == '\0') return;
    vcCopyText(vcs.lockPath, names->zLock, sizeof vcs.lockPath);
    vcCopyText(vcs.newPath, names->newFile, sizeof vcs.newPath);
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
    vcKillGroup(pid);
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

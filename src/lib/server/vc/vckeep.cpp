// vckeep.cpp - an archive change stays undoable until the database commit
// that goes with it.
//
// Before a transaction changes a source's archive (an "s." file with its
// "p." file, or a binary directory of the store), it keeps the archive's
// files in <home>/vc/.intent/<source id>.keep: copies of the SCCS files
// (SCCS refuses an archive with a second link), hard links to the store's
// versions and deltas (replaced by rename, so a link holds the old
// contents; vc/ must be one file system), and writes an intent record,
// <home>/vc/.intent/<source id>, naming the
// version row whose presence in the committed database says that the
// change was committed.  The record is flocked for as long as its worker
// lives.  After the commit both go; when the commit does not happen the
// kept files are put back.  A record without its flock (its worker was
// killed, or the machine stopped) is settled by vcKeepRecover: the database
// decides, the archive is put back or the keep dropped.
//
// Runs in a worker (or the archive program), single-threaded; one change at
// a time.  Blocks in fsync and, bounded, in waiting for an archive's lock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

namespace {

// The files of one source's archive and of its keep.
struct KeepNames {
    std::string dir;      // the directory that holds the archive
    std::string unit;     // the archive file ("s.") or the binary directory ("b.")
    std::string lockFile; // the archive's "p." file (archive files only)
    std::string keep;     // the keep directory of the source
    std::string record;   // the intent record
    bool binaryDir;
    VcArchiveNames names; // what vcLockArchive locks
};

// The change that runs now.
struct {
    bool active;
    KeepNames n;
    int recordFd;
    int held;  // vcHoldArchive levels
} keeping = {false, {}, -1, 0};

// <home>/vc/.intent
std::string intentDir() { return std::string(vcHome()) + "/vc/.intent"; }

// Fills the names of the source's archive.  Returns 0, or 1 for a file
// type without an archive.
int keepNames(int fileType, long sourceId, KeepNames *n) {
    if (fileType < 0 || fileType > 7) return 1;
    const VcFileTypeInfo &info = vcFileTypes[fileType];
    if (!info.archiveFile && !info.binaryDir) return 1;
    char dir[VC_PATH_SIZE], path[VC_PATH_SIZE];
    n->binaryDir = info.binaryDir;
    if (info.binaryDir) {
        char sfile[VC_PATH_SIZE];
        vcSccsBinaryPath(sourceId, "", dir, sfile, nullptr);
        n->unit = dir;
        vcArchiveNames(sfile, &n->names);
        char *parent = dirPath(dir);
        n->dir = parent ? parent : ".";
        free(parent);
    } else {
        vcTextOrPvcsBinaryPath(fileType, sourceId, dir, path);
        n->unit = path;
        n->dir = dir;
        vcArchiveNames(path, &n->names);
        n->lockFile = n->names.lockFile;
    }
    n->keep = intentDir() + "/" + std::to_string(sourceId) + ".keep";
    n->record = intentDir() + "/" + std::to_string(sourceId);
    return 0;
}

// Makes sure what was written in dir is on disk.
void syncDir(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The names of the regular files of directory dir (its binary store).
std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
    return names;
}

// Copies path to the new file dest with path's mode, on disk before it
// returns.  Returns 0, or the errno.
int copyOne(const std::string &path, const std::string &dest) {
    int in = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st;
    int out = fstat(in, &st) == 0 ? open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (out < 0) {
        int e = errno;
        close(in);
        return e;
    }
    int e = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) e = errno;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && e == 0;) {
            ssize_t w = osEnv.write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) e = w < 0 ? errno : EIO;
            else done += w;
        }
        if (e != 0) break;
    }
    if (e == 0 && fchmod(out, st.st_mode & 07777) != 0) e = errno;
    if (e == 0 && fsync(out) != 0) e = errno;
    if (close(out) != 0 && e == 0) e = errno;
    close(in);
    if (e != 0) unlink(dest.c_str());
    return e;
}

// Keeps path as keep/name when path exists: the SCCS files ("s.", "p.")
// as copies, since SCCS refuses an archive with a second link; the store's
// versions and deltas, which it replaces by rename, as hard links.
// Returns 0, or the errno.
int keepOne(const std::string &path, const std::string &keep, const std::string &name) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    std::string dest = keep + "/" + name;
    if (name.rfind("s.", 0) == 0 || name.rfind("p.", 0) == 0) return copyOne(path, dest);
    return link(path.c_str(), dest.c_str()) == 0 ? 0 : errno;
}

// Removes the keep directory with everything in it.
void dropKeep(const KeepNames &n) {
    struct stat st;
    if (lstat(n.keep.c_str(), &st) != 0) return;
    for (const std::string &name : filesIn(n.keep)) unlink((n.keep + "/" + name).c_str());
    rmdir(n.keep.c_str());
}

// Links the archive's files into a new keep directory.  Returns 0, or the
// errno of the failure (nothing kept).
int makeKeep(const KeepNames &n) {
    dropKeep(n);
    if (makePath(intentDir().c_str(), 0755) != 0) return errno ? errno : EIO;
    if (mkdir(n.keep.c_str(), 0700) != 0) return errno;
    int e = 0;
    struct stat st;
    if (n.binaryDir) {
        if (lstat(n.unit.c_str(), &st) != 0) {
            int fd = open((n.keep + "/.absent").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) e = errno;
            else close(fd);
        } else {
            for (const std::string &name : filesIn(n.unit))
                if (e == 0) e = keepOne(n.unit + "/" + name, n.keep, name);
        }
    } else {
        const char *base = strrchr(n.unit.c_str(), '/');
        const char *lockBase = strrchr(n.lockFile.c_str(), '/');
        e = keepOne(n.unit, n.keep, base ? base + 1 : n.unit);
        if (e == 0) e = keepOne(n.lockFile, n.keep, lockBase ? lockBase + 1 : n.lockFile);
    }
    if (e != 0) {
        dropKeep(n);
        return e;
    }
    syncDir(n.keep);
    syncDir(n.dir);
    return 0;
}

// Puts the kept archive back: every kept file renamed over its name, every
// other file of the archive removed (a made archive goes whole), with the
// lock and new file of a command that died.
void restoreKeep(const KeepNames &n) {
    struct stat st;
    if (lstat(n.keep.c_str(), &st) != 0) return;  // nothing was changed yet
    std::vector<std::string> kept = filesIn(n.keep);
    unlink(n.names.zLock);
    unlink(n.names.newFile);
    if (n.binaryDir) {
        bool absent = lstat((n.keep + "/.absent").c_str(), &st) == 0;
        if (absent) {
            if (lstat(n.unit.c_str(), &st) == 0) vcRemoveTree(n.unit.c_str());
        } else {
            mkdir(n.unit.c_str(), 0755);
            for (const std::string &name : filesIn(n.unit)) {
                bool wasKept = false;
                for (const std::string &k : kept) wasKept = wasKept || k == name;
                if (!wasKept) unlink((n.unit + "/" + name).c_str());
            }
            for (const std::string &name : kept)
                if (rename((n.keep + "/" + name).c_str(), (n.unit + "/" + name).c_str()) != 0)
                    error(msgGet(426, errnoText(errno), "rename", (n.unit + "/" + name).c_str()));
        }
    } else {
        for (const std::string &path : {n.unit, n.lockFile}) {
            const char *base = strrchr(path.c_str(), '/');
            std::string keptPath = n.keep + "/" + (base ? base + 1 : path.c_str());
            if (lstat(keptPath.c_str(), &st) == 0) {
                if (rename(keptPath.c_str(), path.c_str()) != 0)
                    error(msgGet(426, errnoText(errno), "rename", path.c_str()));
            } else {
                unlink(path.c_str());
            }
        }
    }
    syncDir(n.binaryDir ? n.unit : n.dir);
    dropKeep(n);
}

// Takes the archive's lock, waiting at most seconds.  Returns 0, 1 (logged)
// when it cannot be taken, or ETIMEDOUT when another holder kept it.
int lockWithin(const KeepNames &n, int seconds) {
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += seconds;
    for (;;) {
        int rc = vcTryLockArchive(&n.names);
        if (rc != EWOULDBLOCK) return rc;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec >= end.tv_nsec))
            return ETIMEDOUT;
        struct timespec pause = {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Writes the intent record and keeps it open with its flock.  Returns the
// descriptor, or -1 with errno.
int writeRecord(const KeepNames &n, int fileType, int versionId, int present) {
    std::string dir = intentDir();
    if (makePath(dir.c_str(), 0755) != 0) return -1;
    std::string temp = n.record + ".new";
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // Held before the record bears its name: nobody settles a live change.
    if (flock(fd, LOCK_EX) != 0) {
        int e = errno;
        close(fd);
        unlink(temp.c_str());
        errno = e;
        return -1;
    }
    char text[96];
    int len = snprintf(text, sizeof text, "%d %d %d\n", fileType, versionId, present ? 1 : 0);
    if (write(fd, text, static_cast<size_t>(len)) != len || fsync(fd) != 0 ||
        rename(temp.c_str(), n.record.c_str()) != 0) {
        int e = errno ? errno : EIO;
        close(fd);
        unlink(temp.c_str());
        errno = e;
        return -1;
    }
    syncDir(dir);
    return fd;
}

// Settles the record of one source that no live worker holds.  Returns 1
// when it was settled, 0 when it was left (live, locked or undecided).
int settle(const std::string &record, long sourceId, int (*versionExists)(int)) {
    int fd = open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;  // its worker still runs
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(record.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        close(fd);  // settled by its worker meanwhile
        return 0;
    }
    char text[96];
    ssize_t got = read(fd, text, sizeof text - 1);
    text[got > 0 ? got : 0] = '\0';
    int fileType = -1, versionId = 0, present = 0;
    KeepNames n;
    if (sscanf(text, "%d %d %d", &fileType, &versionId, &present) != 3 || keepNames(fileType, sourceId, &n) != 0) {
        error(msgGet(426, errnoText(EINVAL), "read", record.c_str()));
        close(fd);
        return 0;
    }
    if (vcTryLockArchive(&n.names) != 0) {
        close(fd);
        return 0;
    }
    int exists = versionExists(versionId);
    if (exists < 0) {
        vcUnlockArchive();
        close(fd);
        return 0;
    }
    bool committed = (exists != 0) == (present != 0);
    if (committed)
        dropKeep(n);
    else
        restoreKeep(n);
    unlink(record.c_str());
    syncDir(intentDir());
    vcUnlockArchive();
    close(fd);
    return 1;
}

}  // namespace

// Begins a kept change: lock, keep, record (see vc.h).
int vcKeepBegin(int fileType, long sourceId, int versionId, int present, int waitSeconds, char *msg) {
    KeepNames n;
    if (keeping.active || keepNames(fileType, sourceId, &n) != 0) return keeping.active ? 1 : 0;
    if (waitSeconds < 0) waitSeconds = vcTimeLimit();
    int rc = lockWithin(n, waitSeconds);
    if (rc == ETIMEDOUT) {
        if (waitSeconds <= 0) return VC_KEEP_BUSY;
        std::string seconds = std::to_string(waitSeconds);
        error(msgGet(1740, n.unit.c_str(), seconds.c_str()));
        return msgLoad(msg, 1740, n.unit.c_str(), seconds.c_str());
    }
    if (rc != 0) return 1;
    // A change of a worker that died and was not settled yet: the caller
    // settles those first (vcKeepRecover), before its transaction writes.
    struct stat st;
    if (lstat(n.record.c_str(), &st) == 0) {
        error(msgGet(426, errnoText(EEXIST), "open", n.record.c_str()));
        vcUnlockArchive();
        return 1;
    }
    if (int e = makeKeep(n)) {
        error(msgGet(426, errnoText(e), "link", n.keep.c_str()));
        vcUnlockArchive();
        return 1;
    }
    int fd = writeRecord(n, fileType, versionId, present);
    if (fd < 0) {
        error(msgGet(426, errnoText(errno), "open", n.record.c_str()));
        dropKeep(n);
        vcUnlockArchive();
        return 1;
    }
    keeping.active = true;
    keeping.n = n;
    keeping.recordFd = fd;
    return 0;
}

// Holds the archive's lock for a change to come.
int vcHoldArchive(int fileType, long sourceId, int waitSeconds, char *msg) {
    KeepNames n;
    if (keepNames(fileType, sourceId, &n) != 0) return 0;
    if (waitSeconds < 0) waitSeconds = vcTimeLimit();
    int rc = lockWithin(n, waitSeconds);
    if (rc == ETIMEDOUT) {
        if (waitSeconds <= 0) return VC_KEEP_BUSY;
        std::string seconds = std::to_string(waitSeconds);
        error(msgGet(1740, n.unit.c_str(), seconds.c_str()));
        return msgLoad(msg, 1740, n.unit.c_str(), seconds.c_str());
    }
    if (rc == 0) keeping.held++;
    return rc;
}

// Lets one vcHoldArchive level go.
void vcReleaseArchive() {
    if (keeping.held == 0) return;
    keeping.held--;
    vcUnlockArchive();
}

// 1 while a change is kept.
int vcKeepActive() { return keeping.active ? 1 : 0; }

// Removes the kept change's archive (the keep still holds it).
int vcKeepRemoveArchive() {
    if (!keeping.active) return 1;
    const KeepNames &n = keeping.n;
    if (n.binaryDir) {
        struct stat st;
        if (lstat(n.unit.c_str(), &st) == 0 && vcRemoveTree(n.unit.c_str()) != 0) return 1;
    } else {
        unlink(n.unit.c_str());
        unlink(n.lockFile.c_str());
    }
    return 0;
}

// Ends the kept change: keep dropped (committed) or put back.
void vcKeepEnd(int committed) {
    if (!keeping.active) return;
    const KeepNames &n = keeping.n;
    if (committed)
        dropKeep(n);
    else
        restoreKeep(n);
    unlink(n.record.c_str());
    syncDir(intentDir());
    close(keeping.recordFd);
    keeping.recordFd = -1;
    keeping.active = false;
    vcUnlockArchive();
}

// Settles every record whose worker is gone.
int vcKeepRecover(int (*versionExists)(int versionId)) {
    std::string dir = intentDir();
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    std::vector<long> sources;
    while (struct dirent *e = readdir(d)) {
        char *end;
        long id = strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0' && id >= 0) sources.push_back(id);
    }
    closedir(d);
    int settled = 0;
    for (long id : sources) settled += settle(dir + "/" + std::to_string(id), id, versionExists);
    return settled;
}

// filewhole.cpp - a file replaced whole or not at all, and a file read
// whole within a bound (etc.h).
//
// Every program that replaces a file of its own (fieldtool's tables and
// formats, the preferences file, alertd's and the notifier's queue files,
// level maps, the family scripts' configuration) writes it through
// fileReplace: the reader of the file sees its old text or its new one,
// never a part, whatever fails or whoever kills the writer.  Every input
// file that a program reads whole goes through fileReadBounded, which never
// waits on a fifo or a device and never buffers more than its bound.
//
// Needs nothing of the error routine: the callers say what failed with
// their own message, from the errno handed back.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "msg.h"

namespace {

// The directory part of path ("." when it has none) and its last name.
void splitPath(const std::string &path, std::string *dir, std::string *base) {
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary name of this process for base in dir: ".<base>.<pid>.tmp".
std::string tempName(const std::string &dir, const std::string &base, long pid) {
    return dir + "/." + base + "." + std::to_string(pid) + ".tmp";
}

// Removes the temporaries of base in dir that a writer left when it was
// killed (its process is gone).  A temporary of a live process stays.
void removeDeadTemps(const std::string &dir, const std::string &base) {
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return;
    std::string prefix = "." + base + ".";
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
        std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        long pid = strtol(digits.c_str(), nullptr, 10);
        if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

// The file that a replacement of path writes: path itself, or the file that
// a symbolic link at path names (followed to its end) unless follow is
// false, when the link itself is replaced as if path were absent.  Sets
// *old to that file's status when it is there (*had).  Returns 0, or -1
// with errno: a link to nothing (ENOENT), a directory (EISDIR) or another
// kind of file (EINVAL) in the file's place.
int replaceTarget(const char *path, bool follow, std::string *target, struct stat *old, bool *had) {
    *target = path;
    *had = lstat(path, old) == 0;
    if (!*had) return errno == ENOENT ? 0 : -1;
    if (S_ISLNK(old->st_mode) && !follow) {
        *had = false;
        return 0;
    }
    if (S_ISLNK(old->st_mode)) {
        char *resolved = realpath(path, nullptr);
        if (resolved == nullptr) return -1;
        *target = resolved;
        free(resolved);
        if (lstat(target->c_str(), old) != 0) return -1;
    }
    if (S_ISDIR(old->st_mode)) return errno = EISDIR, -1;
    if (!S_ISREG(old->st_mode)) return errno = EINVAL, -1;
    return 0;
}

// The pid in a temporary's name ".<name>.<pid>.tmp", or 0 when name is
// no such name.
long tempWriter(const std::string &name) {
    if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) return 0;
    size_t dot = name.rfind('.', name.size() - 5);
    if (dot == std::string::npos || dot < 2) return 0;
    std::string digits = name.substr(dot + 1, name.size() - 4 - dot - 1);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return strtol(digits.c_str(), nullptr, 10);
}

// Writes data to temp and renames it over target (see fileReplace).
// Returns 0, or the errno of what failed, temp removed.
int replaceThrough(const std::string &temp, const std::string &target, bool had, const struct stat &old,
                   const char *data, size_t n, mode_t mode) {
    unlink(temp.c_str());
    // A new file takes mode less the umask from the kernel; a replaced one
    // keeps its mode, owner and group.  The temporary of a replacement is
    // 0600 until the owner is set (who else may read it is the old file's
    // business, given once the owner is right).
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, had ? 0600 : mode & 07777);
    if (fd < 0) return errno;
    int e = 0;
    if (had && (old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0)
        e = errno;  // a file that would change hands is not replaced
    for (size_t done = 0; e == 0 && done < n;) {
        ssize_t k = osEnv.write(fd, data + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) e = errno;
        else if (k == 0) e = ENOSPC;
        else done += static_cast<size_t>(k);
    }
    if (e == 0 && had && fchmod(fd, old.st_mode & 07777) != 0) e = errno;
    if (e == 0 && osEnv.fsync(fd) != 0) e = errno;
    if (close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && osEnv.rename(temp.c_str(), target.c_str()) != 0) e = errno;
    if (e != 0) unlink(temp.c_str());
    return e;
}

}  // namespace

// Makes sure that the names of directory dir are on disk (see etc.h).
int syncDirectory(const std::string &dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = osEnv.fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return e;
}

// Removes the temporaries that writer left in dir (see etc.h).
void fileReplaceLeftovers(const char *dir, long writer) {
    DIR *d = opendir(dir);
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        long pid = tempWriter(name);
        if (pid <= 0 || (writer != 0 && pid != writer)) continue;
        if (writer == 0 && !(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) continue;
        struct stat st;
        if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

// Replaces path with data (see etc.h).
int fileReplace(const char *path, const char *data, size_t n, mode_t mode, int flags) {
    std::string target, dir, base;
    struct stat old;
    bool had;
    if (replaceTarget(path, !(flags & FILE_REPLACE_NOFOLLOW), &target, &old, &had) != 0) return -1;
    splitPath(target, &dir, &base);
    if (base.empty()) return errno = EISDIR, -1;
    if (had && (flags & FILE_REPLACE_OWNED) && old.st_uid != geteuid()) return errno = EPERM, -1;
    removeDeadTemps(dir, base);
    std::string temp = tempName(dir, base, ownPid());
    // Counted from before the temporary exists until it is gone or
    // renamed: a session's end that finds the count down knows that no
    // temporary of a replacement of its is left anywhere.
    tempRegisterReplacing(1);
    int e = replaceThrough(temp, target, had, old, data, n, mode);
    tempRegisterReplacing(-1);
    if (e != 0) return errno = e, -1;
    // The rename is done: the new text is the file's, and every reader
    // sees it.  The directory's sync makes the new name survive a crash of
    // the machine; its failure cannot take the rename back, and a caller
    // told "failed" would believe the old text still there, so it is not
    // reported.
    (void)syncDirectory(dir);
    return 0;
}

// The temporary name of path in this process (see etc.h).
std::string fileTempName(const char *path) {
    std::string dir, base;
    splitPath(path, &dir, &base);
    return tempName(dir, base, ownPid());
}

// Removes the temporaries of path that killed writers left (see etc.h).
void fileRemoveDeadTemps(const char *path) {
    std::string dir, base;
    splitPath(path, &dir, &base);
    if (!base.empty()) removeDeadTemps(dir, base);
}

// Opens the regular file path without waiting (see etc.h).
int fileOpenRegular(const char *path, int flags, struct stat *st, mode_t mode) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags, mode);
    if (fd < 0) return -1;
    struct stat own;
    if (st == nullptr) st = &own;
    bool known = fstat(fd, st) == 0;
    if (!known || !S_ISREG(st->st_mode)) {
        int e = known ? EINVAL : errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// The reason for an input that fileReadBounded refused (see etc.h).
bool fileReadRefusal(int e, size_t limit, std::string *why) {
    if (e == EISDIR) *why = msgGet(1796);
    else if (e == EINVAL) *why = msgGet(1797);
    else if (e == EFBIG) *why = msgGet(1798, static_cast<unsigned long>(limit));
    else if (e == EAGAIN) *why = msgGet(1800);
    else return false;
    return true;
}

// Reads path whole into *text (see etc.h).  What path names is looked at
// before it is opened: a fifo or a device is never opened (an open alone
// wakes a fifo's writer or moves a tape), and the file opened must be the
// one looked at (else EAGAIN: it was replaced in between).
int fileReadBounded(const char *path, size_t limit, std::string *text, int flags) {
    text->clear();
    bool follow = !(flags & FILE_READ_NOFOLLOW);
    struct stat seen;
    if ((follow ? stat(path, &seen) : lstat(path, &seen)) != 0) return -1;
    if (S_ISLNK(seen.st_mode)) return errno = ELOOP, -1;
    if (S_ISDIR(seen.st_mode)) return errno = EISDIR, -1;
    if (!S_ISREG(seen.st_mode)) return errno = EINVAL, -1;
    if (static_cast<unsigned long long>(seen.st_size) > limit) return errno = EFBIG, -1;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        close(fd);
        return errno = e, -1;
    }
    if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino || !S_ISREG(st.st_mode)) {
        close(fd);
        return errno = EAGAIN, -1;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        close(fd);
        return errno = EFBIG, -1;
    }
    // Back to blocking reads: a regular file never waits, and a file on a
    // slow file system is read whole rather than cut at EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    text->reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int e = errno;
            close(fd);
            text->clear();
            return errno = e, -1;
        }
        if (got == 0) break;
        if (text->size() + static_cast<size_t>(got) > limit) {  // it grew while read
            close(fd);
            text->clear();
            return errno = EFBIG, -1;
        }
        text->append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return 0;
}

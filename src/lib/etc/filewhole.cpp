// filewhole.cpp - a file replaced whole or not at all, and a file read
// whole within a bound (etc.h).
//
// Every program that replaces a file of its own (fieldtool's tables and
// formats, the preferences file, alertd's and the notifier's queue files,
// level maps, the family scripts' configuration) writes it through
// fileReplace: the reader of the file sees its old text or its new one,
// never a part, whatever fails or whoever kills the writer.  Its temporary
// beside the file has a random name and is held by an flock while its
// writer lives: a temporary that no one holds is a dead writer's and goes
// at the next replacement, whatever pid or machine it came from.  Every
// input file that a program reads whole goes through fileReadBounded, which
// never waits on a fifo or a device and never buffers more than its bound.
//
// Needs nothing of the error routine: the callers say what failed with
// their own message, from the errno handed back.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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

// The letters of a temporary's random part.
constexpr char TEMP_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TEMP_RANDOM = 6;

// Opens directory dir to name its files by (O_PATH: no read permission
// needed).  The descriptor, or -1 with errno.
int openDir(const std::string &dir) { return open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The part of base that a temporary's name ".<part>.XXXXXX.tmp" in the
// open directory dir carries: base whole, or cut (at the start of a
// character) so that the name stays within the directory's longest name.
std::string tempStem(int dir, const std::string &base) {
    long most = fpathconf(dir, _PC_NAME_MAX);
    if (most <= 0) most = 255;
    size_t room = static_cast<size_t>(most) - (1 + 1 + TEMP_RANDOM + 4);
    if (base.size() <= room) return base;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) cut--;
    return base.substr(0, cut);
}

// Whether name is the name of a temporary: "." a stem "." six letters or
// digits ".tmp".
bool isTempName(const std::string &name) {
    size_t tail = 1 + TEMP_RANDOM + 4;
    if (name.size() < 2 + tail || name[0] != '.' || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
    if (name[name.size() - tail] != '.') return false;
    for (size_t i = name.size() - tail + 1; i < name.size() - 4; i++)
        if (strchr(TEMP_LETTERS, name[i]) == nullptr || name[i] == '\0') return false;
    return true;
}

// Removes the temporary name in the open directory dir when its writer is
// gone: a writer holds an flock on its temporary until it is renamed or
// removed, so a temporary that can be locked has no writer (whatever its
// process, pid namespace or machine).  Only a regular file goes, and only
// the one that was locked.
void removeIfDead(int dir, const char *name) {
    struct stat seen;
    // A device is never opened (an open alone may move a tape).
    if (fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && osEnv.flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        unlinkat(dir, name, 0);
    close(fd);
}

// Removes the temporaries of base in the open directory dir that a writer
// left when it was killed (no writer holds its lock).  A temporary of a
// live writer stays.
void removeDeadTempsAt(int dir, const std::string &base) {
    int list = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *d = list >= 0 ? fdopendir(list) : nullptr;
    if (d == nullptr) {
        if (list >= 0) close(list);
        return;
    }
    std::string prefix = "." + tempStem(dir, base) + ".";
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // Exactly this file's: ".<stem>.XXXXXX.tmp", not one of a longer
        // name that begins with the same stem.
        if (name.size() != prefix.size() + TEMP_RANDOM + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            !isTempName(name))
            continue;
        removeIfDead(dirfd(d), e->d_name);
    }
    closedir(d);
}

// removeDeadTempsAt for the directory named dir.
void removeDeadTemps(const std::string &dir, const std::string &base) {
    int d = openDir(dir);
    if (d < 0) return;
    removeDeadTempsAt(d, base);
    close(d);
}

// Makes a new temporary for base in the open directory dir:
// ".<stem>.XXXXXX.tmp" with six random letters or digits, O_CREAT|O_EXCL
// and no link followed, mode given, locked (flock, through the seam) for
// as long as the descriptor is open.  Returns the descriptor with its name
// in dir in *name, or -1 with errno.
int makeTempAt(int dir, const std::string &base, mode_t mode, std::string *name) {
    std::string stem = tempStem(dir, base);
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[TEMP_RANDOM];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        std::string made = "." + stem + ".";
        for (unsigned char r : random) made += TEMP_LETTERS[r % (sizeof TEMP_LETTERS - 1)];
        made += ".tmp";
        int fd = openat(dir, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        // Between the open and the lock another's clean-up may have taken
        // the new file for a dead writer's: the name must still be ours.
        struct stat st, now;
        bool locked = osEnv.flock(fd, LOCK_EX) == 0;
        bool ours = fstat(fd, &st) == 0 && fstatat(dir, made.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                    st.st_dev == now.st_dev && st.st_ino == now.st_ino;
        if (locked && ours) {
            *name = made;
            return fd;
        }
        if (ours) unlinkat(dir, made.c_str(), 0);
        close(fd);
    }
    return errno = EEXIST, -1;
}

// makeTempAt in the directory named dir, the temporary's path in *temp.
int makeTemp(const std::string &dir, const std::string &base, mode_t mode, std::string *temp) {
    int d = openDir(dir);
    if (d < 0) return -1;
    std::string name;
    int fd = makeTempAt(d, base, mode, &name);
    int e = errno;
    close(d);
    if (fd >= 0) *temp = dir + "/" + name;
    errno = e;
    return fd;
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

// Writes the n bytes of data whole to fd from offset 0 through the seam.
// Returns 0, or the errno (ENOSPC for a write of nothing).
int writeAll(int fd, const char *data, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t k = osEnv.write(fd, data + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return errno;
        if (k == 0) return ENOSPC;
        done += static_cast<size_t>(k);
    }
    return 0;
}

// Writes data to a new temporary beside target and renames it over target
// (see fileReplace).  Returns 0, or the errno of what failed, the
// temporary removed; *made tells whether the temporary could be made.
int replaceThrough(const std::string &dir, const std::string &base, const std::string &target, bool had,
                   const struct stat &old, const char *data, size_t n, mode_t mode, int flags, bool *made) {
    // A new file takes mode less the umask from the kernel; a replaced one
    // keeps its mode, owner and group.  The temporary of a replacement is
    // 0600 until the owner is set (who else may read it is the old file's
    // business, given once the owner is right).
    std::string temp;
    int fd = makeTemp(dir, base, had ? 0600 : mode & 07777, &temp);
    *made = fd >= 0;
    if (fd < 0) return errno;
    int e = 0;
    if (had && (old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0)
        e = errno;  // a file that would change hands is not replaced
    if (e == 0) e = writeAll(fd, data, n);
    if (e == 0 && had && fchmod(fd, old.st_mode & 07777) != 0) e = errno;
    if (e == 0 && osEnv.fsync(fd) != 0) e = errno;
    // A file that must be the user's own is looked at again just before it
    // is replaced: it may have changed hands (or been put in its place)
    // since the first look.
    struct stat now;
    if (e == 0 && had && (flags & FILE_REPLACE_OWNED) &&
        (lstat(target.c_str(), &now) != 0 || now.st_uid != geteuid() || now.st_dev != old.st_dev ||
         now.st_ino != old.st_ino))
        e = EPERM;
    if (e == 0 && osEnv.rename(temp.c_str(), target.c_str()) != 0) e = errno;
    // The temporary is held locked until it is renamed or removed: no one
    // else's clean-up takes it meanwhile.  Its text was judged at the sync;
    // a close that fails after the rename cannot take the rename back, and
    // is not reported.
    if (e != 0) unlink(temp.c_str());
    close(fd);
    return e;
}

// Writes data over the regular file target in place (the file looked at
// as old): its descriptor must be that file, the text written from the
// start, the rest cut off, synced.  Returns 0, or the errno; *opened tells
// whether the file could be opened for writing at all (when not, nothing
// of it changed).
int writeInPlace(const std::string &target, const struct stat &old, const char *data, size_t n, bool *opened) {
    int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    *opened = fd >= 0;
    if (fd < 0) return errno;
    struct stat st;
    int e = fstat(fd, &st) != 0 ? errno : st.st_dev != old.st_dev || st.st_ino != old.st_ino ? EAGAIN : 0;
    *opened = e == 0;
    if (e == 0) e = writeAll(fd, data, n);
    if (e == 0 && ftruncate(fd, static_cast<off_t>(n)) != 0) e = errno;
    if (e == 0 && osEnv.fsync(fd) != 0) e = errno;
    if (close(fd) != 0 && e == 0) e = errno;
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

// Removes the temporaries that dead writers left in dir (see etc.h).
void fileReplaceLeftovers(const char *dir, long) {
    DIR *d = opendir(dir);
    if (d == nullptr) return;
    while (struct dirent *e = readdir(d))
        if (isTempName(e->d_name)) removeIfDead(dirfd(d), e->d_name);
    closedir(d);
}

// Replaces path with data, saying how in *out (see etc.h).
int fileReplaceAs(const char *path, const char *data, size_t n, mode_t mode, int flags, FileReplaceOutcome *out) {
    FileReplaceOutcome own;
    if (out == nullptr) out = &own;
    *out = FileReplaceOutcome{};
    std::string target, dir, base;
    struct stat old;
    bool had;
    if (replaceTarget(path, (flags & FILE_REPLACE_FOLLOW) != 0, &target, &old, &had) != 0) return -1;
    splitPath(target, &dir, &base);
    if (base.empty()) return errno = EISDIR, -1;
    if (had && (flags & FILE_REPLACE_OWNED) && old.st_uid != geteuid()) return errno = EPERM, -1;
    removeDeadTemps(dir, base);
    // Counted from before the temporary exists until it is gone or
    // renamed: a session's end that finds the count down knows that no
    // temporary of a replacement of its is left anywhere.
    tempRegisterReplacing(1);
    bool made = false;
    int e = replaceThrough(dir, base, target, had, old, data, n, mode, flags, &made);
    tempRegisterReplacing(-1);
    if (e == 0) {
        // The rename is done: the new text is the file's, and every reader
        // sees it.  The directory's sync makes the new name survive a
        // crash of the machine; its failure cannot take the rename back,
        // and a caller told "failed" would believe the old text still
        // there, so it is not reported.
        (void)syncDirectory(dir);
        return 0;
    }
    if (made || (e != EACCES && e != EPERM && e != ENAMETOOLONG)) return errno = e, -1;
    // No temporary may be made beside the file: the directory refuses.  A
    // file there that this user may write is written in place when the
    // caller allows it, not whole or not at all any more.
    out->refuser = dir;
    if (!had || !(flags & FILE_REPLACE_INPLACE)) return errno = e, -1;
    bool opened = false;
    int inPlace = writeInPlace(target, old, data, n, &opened);
    if (!opened) return errno = inPlace, -1;  // the file refuses as well
    out->refuser.clear();
    out->inPlace = true;
    return inPlace == 0 ? 0 : (errno = inPlace, -1);
}

// Replaces path with data (see etc.h).
int fileReplace(const char *path, const char *data, size_t n, mode_t mode, int flags) {
    return fileReplaceAs(path, data, n, mode, flags, nullptr);
}

// A fresh temporary's name for path (see etc.h).
std::string fileTempName(const char *path) {
    std::string dir, base;
    splitPath(path, &dir, &base);
    std::string temp;
    int fd = makeTemp(dir, base, 0600, &temp);
    if (fd < 0) {
        int d = openDir(dir);
        std::string stem = d >= 0 ? tempStem(d, base) : base;
        if (d >= 0) close(d);
        return dir + "/." + stem + ".XXXXXX.tmp";
    }
    unlink(temp.c_str());
    close(fd);
    return temp;
}

// Makes a locked scratch file beside path (see etc.h).
int fileTempMake(const char *path, mode_t mode, std::string *temp) {
    std::string dir, base;
    splitPath(path, &dir, &base);
    if (base.empty()) return errno = EISDIR, -1;
    removeDeadTemps(dir, base);
    return makeTemp(dir, base, mode, temp);
}

// fileTempMake in an open directory (see etc.h).
int fileTempMakeAt(int dir, const char *base, mode_t mode, std::string *name) {
    if (base[0] == '\0' || strchr(base, '/') != nullptr) return errno = EINVAL, -1;
    removeDeadTempsAt(dir, base);
    return makeTempAt(dir, base, mode, name);
}

// Removes the temporaries of path that killed writers left (see etc.h).
void fileRemoveDeadTemps(const char *path) {
    std::string dir, base;
    splitPath(path, &dir, &base);
    if (!base.empty()) removeDeadTemps(dir, base);
}

// Whether output names one of the count files of inputs (see etc.h).
bool fileOutputIsInput(const char *output, const char *const *inputs, size_t count) {
    struct stat out, in;
    if (stat(output, &out) != 0) return false;
    for (size_t i = 0; i < count; i++)
        if (inputs[i] != nullptr && stat(inputs[i], &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return true;
    return false;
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

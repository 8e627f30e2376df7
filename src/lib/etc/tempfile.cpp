// tempfile.cpp - the temporary files and directories of a process, named so
// that whoever sees the process end can tell which are its leftovers.
//
// Every temporary that a server process makes is "<dir>/<prefix><pid>.XXXXXX"
// (prefix letters only, such as "tavo", "tavoq", "t."), the pid being that
// of the worker whose session it serves (tempOwnerSet; a child forked for
// the session names its own temporaries after the worker too).  A worker
// removes what it made as it goes; a worker killed outright cannot, so the
// process that reaps it (its slot), and tavod as it starts (for every dead
// process of the family's account), remove the entries that carry the dead
// pid.  Several families share /tmp and /var/tmp: only entries owned by the
// sweeping account are touched, nothing is followed through a symbolic link
// and no other file system is entered.
//
// Runs in any process; blocks only on the file system.  Errors come back as
// -1 with errno (tempMake) or as the count of what went (tempSweepDir); the
// callers log.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"

static struct {
    pid_t owner;  // the worker whose session this process serves, 0 when none was named
} temp;

// The deepest tree that removeAt goes into.
constexpr int TEMP_REMOVE_DEPTH = 64;

// Names the process whose pid this process's temporaries carry (a worker
// names itself when its session begins).
void tempOwnerSet(pid_t pid) { temp.owner = pid; }

// The pid that this process's temporaries carry: the named owner, else the
// process's own.
pid_t tempOwner() { return temp.owner > 0 ? temp.owner : ownPid(); }

// Makes a new temporary below dir (see etc.h).
int tempMake(char *out, size_t size, const char *dir, const char *prefix, int kind) {
    int n = snprintf(out, size, "%s%s%s%ld.XXXXXX", dir, dir[0] && dir[strlen(dir) - 1] != '/' ? "/" : "", prefix,
                     static_cast<long>(tempOwner()));
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size > 0) out[0] = '\0';
        errno = ENAMETOOLONG;
        return -1;
    }
    if (kind == TEMP_DIR) return mkdtemp(out) == nullptr ? -1 : 0;
    return mkostemp(out, O_CLOEXEC);
}

// The pid that name carries when it is a name that tempMake gives with a
// prefix beginning with start (then letters and dots, the pid, ".", six
// letters or digits, nothing after); 0 when it is none.
pid_t tempNameOwner(const char *name, const char *start) {
    size_t n = strlen(start);
    if (strncmp(name, start, n) != 0) return 0;
    const char *p = name + n;
    while (*p == '.' || (*p >= 'a' && *p <= 'z')) p++;
    const char *pid = p;  // after the last letter or dot of the prefix
    long value = 0;
    while (*p >= '0' && *p <= '9' && p - pid < 10) value = value * 10 + (*p++ - '0');
    if (p == pid || *p != '.' || value <= 0 || value > 0x7fffffffL) return 0;
    p++;
    int unique = 0;
    for (; *p; p++, unique++) {
        bool ok = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
        if (!ok) return 0;
    }
    return unique == 6 ? static_cast<pid_t>(value) : 0;
}

// 1 when process pid lives as user uid (its /proc entry is owned by uid);
// a pid that another user's process took since is not the one that made
// the name.
static int livesAs(pid_t pid, uid_t uid) {
    char path[32];
    snprintf(path, sizeof path, "/proc/%ld", static_cast<long>(pid));
    struct stat st;
    if (stat(path, &st) != 0) return kill(pid, 0) == 0 || errno == EPERM ? -1 : 0;
    return st.st_uid == uid ? 1 : 0;
}

// Removes entry name of the directory open as dirFd, of any kind: all but
// a directory by unlinkat (a symbolic link itself), a directory opened
// below dirFd with O_NOFOLLOW, emptied the same way and removed.  A
// directory on another file system than dev (a mount point) is left.
// Returns 0, or the errno of what could not be removed.
static int removeAt(int dirFd, const char *name, dev_t dev, int depth) {
    if (unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    if (depth >= TEMP_REMOVE_DEPTH) return ELOOP;
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != dev) {
        close(fd);
        return EXDEV;
    }
    DIR *d = fdopendir(fd);
    if (d == nullptr) {
        int e = errno;
        close(fd);
        return e;
    }
    int e = 0;
    while (struct dirent *entry = readdir(d)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        int r = removeAt(dirfd(d), entry->d_name, dev, depth + 1);
        if (r != 0 && e == 0) e = r;  // the rest still goes
    }
    closedir(d);
    if (e == 0 && unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) e = errno;
    return e;
}

// Removes the leftovers directly in dir (see etc.h).
int tempSweepDir(const char *dir, const char *start, pid_t owner, uid_t uid) {
    int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    struct stat top;
    DIR *d = fstat(dirFd, &top) == 0 ? fdopendir(dirFd) : nullptr;
    if (d == nullptr) {
        close(dirFd);
        return 0;
    }
    int removed = 0;
    while (struct dirent *entry = readdir(d)) {
        pid_t pid = tempNameOwner(entry->d_name, start);
        if (pid == 0 || (owner > 0 && pid != owner)) continue;
        struct stat st;
        if (fstatat(dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != uid) continue;
        if (S_ISDIR(st.st_mode) && st.st_dev != top.st_dev) continue;
        if (owner == 0 && livesAs(pid, uid) != 0) continue;
        if (removeAt(dirfd(d), entry->d_name, top.st_dev, 0) == 0) removed++;
    }
    closedir(d);
    return removed;
}

// Removes the leftovers of owner in the system's temporary directories
// (see etc.h).
int tempSweep(pid_t owner, uid_t uid) {
    int removed = tempSweepDir("/tmp", "tavo", owner, uid) + tempSweepDir("/var/tmp", "tavo", owner, uid);
    const char *tmpdir = getenv("TMPDIR");
    if (tmpdir && tmpdir[0] == '/') {
        std::string t = tmpdir;
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        if (t != "/tmp" && t != "/var/tmp") removed += tempSweepDir(t.c_str(), "tavo", owner, uid);
    }
    if (P_tmpdir[0] == '/' && strcmp(P_tmpdir, "/tmp") != 0 && strcmp(P_tmpdir, "/tmp/") != 0 &&
        strcmp(P_tmpdir, "/var/tmp") != 0)
        removed += tempSweepDir(P_tmpdir, "tavo", owner, uid);
    return removed;
}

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
// A worker's temporaries are also recorded by name in the register its slot
// made for it (a shared mapping, so its forked children record there too):
// the end of an ordinary session removes them by name, and reads /tmp and
// /var/tmp whole, as tavod's start and the reaping of a killed worker do,
// only when the register cannot vouch for the session.  It also counts
// the files being replaced whole (fileReplace) by the session's processes,
// so that an end which finds none under way need not look for a
// replacement's temporary beside every level map.
//
// Runs in any process; blocks only on the file system.  Errors come back as
// -1 with errno (tempMake) or as the count of what went (tempSweepDir); the
// callers log.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "etc.h"

// The register (see etc.h).  An entry's state is a generation times four
// plus its kind: free, in making (claimed, the temporary perhaps made but
// its name not yet recorded) or made (path holds the temporary's name).
// The generation changes with every claim, so an entry that another
// process claimed and settled meanwhile is never taken over by mistake.
constexpr int TEMP_ENTRY_FREE = 0;
constexpr int TEMP_ENTRY_MAKING = 1;
constexpr int TEMP_ENTRY_MADE = 2;
constexpr int TEMP_REGISTER_ENTRIES = 64;
constexpr size_t TEMP_REGISTER_PATH = 1008;
struct TempRegisterEntry {
    std::atomic<unsigned> state;
    char path[TEMP_REGISTER_PATH];
};
struct TempRegister {
    std::atomic<int> overflow;   // 1 once a temporary could not be recorded
    std::atomic<int> replacing;  // replacements begun and not ended (never lowered below what began)
    TempRegisterEntry entries[TEMP_REGISTER_ENTRIES];
};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the register is shared between processes");

static struct {
    pid_t owner;        // the worker whose session this process serves, 0 when none was named
    TempRegister *reg;  // where tempMake records, NULL for nowhere
} temp;

// A new register (see etc.h): the kernel's zeroed pages are all free entries.
TempRegister *tempRegisterMake() {
    void *p = mmap(nullptr, sizeof(TempRegister), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<TempRegister *>(p);
}

// Unmaps r (NULL: nothing); a process recording in it records nowhere after.
void tempRegisterFree(TempRegister *r) {
    if (r == nullptr) return;
    if (temp.reg == r) temp.reg = nullptr;
    munmap(r, sizeof(TempRegister));
}

// See etc.h.
void tempRegisterUse(TempRegister *r) { temp.reg = r; }
TempRegister *tempRegisterInUse() { return temp.reg; }

// Counts a replacement of this process begun (step 1) or ended (-1) in the
// register it records in (see etc.h).
void tempRegisterReplacing(int step) {
    if (temp.reg != nullptr) temp.reg->replacing.fetch_add(step);
}

// 1 when every replacement that r counted has ended (see etc.h).
int tempRegisterNoReplacementLeft(const TempRegister *r) { return r != nullptr && r->replacing.load() == 0 ? 1 : 0; }

// Claims an entry of the register for a temporary about to be made at a
// path of length bytes: a free one, else one whose temporary is gone.
// Returns the entry in making, or NULL (the overflow noted) when there is
// no register, the path does not fit or every entry holds a live one.
static TempRegisterEntry *claimEntry(size_t length) {
    TempRegister *r = temp.reg;
    if (r == nullptr) return nullptr;
    if (length < TEMP_REGISTER_PATH) {
        for (int pass = 0; pass < 2; pass++) {
            for (TempRegisterEntry &e : r->entries) {
                unsigned v = e.state.load(std::memory_order_acquire);
                if (pass == 0 && (v & 3) != TEMP_ENTRY_FREE) continue;
                if (pass == 1) {
                    struct stat st;
                    if ((v & 3) != TEMP_ENTRY_MADE || lstat(e.path, &st) == 0 || errno != ENOENT) continue;
                }
                if (e.state.compare_exchange_strong(v, ((v & ~3u) + 4) | TEMP_ENTRY_MAKING)) return &e;
            }
        }
    }
    r->overflow.store(1);
    return nullptr;
}

// 1 when names with prefix are what a sweep takes: those that begin with
// the start of the temporary directories' sweep ("tavo") or the queue's
// ("t.").  The others never go by a sweep, so the register keeps none.
static int sweptPrefix(const char *prefix) {
    return strncmp(prefix, "tavo", 4) == 0 || strncmp(prefix, "t.", 2) == 0;
}

// Settles a claimed entry: made with path, or free again when nothing was
// made (path NULL).
static void settleEntry(TempRegisterEntry *e, const char *path) {
    if (e == nullptr) return;
    unsigned v = e->state.load(std::memory_order_relaxed) & ~3u;
    if (path) {
        snprintf(e->path, sizeof e->path, "%s", path);
        e->state.store(v | TEMP_ENTRY_MADE, std::memory_order_release);
    } else {
        e->state.store(v | TEMP_ENTRY_FREE, std::memory_order_release);
    }
}

// The deepest tree that removeEntryAt goes into.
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
    // Claimed before the temporary exists: a kill in between leaves an
    // entry in making, never a temporary the register does not know.  A
    // name that no sweep takes (a writer's beside its output) takes none.
    TempRegisterEntry *e = sweptPrefix(prefix) ? claimEntry(static_cast<size_t>(n)) : nullptr;
    int rc = kind == TEMP_DIR ? (mkdtemp(out) == nullptr ? -1 : 0) : mkostemp(out, O_CLOEXEC);
    int saved = errno;
    settleEntry(e, rc >= 0 ? out : nullptr);
    errno = saved;
    return rc;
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

// Removes entry name of the directory open as dirFd (see etc.h).
int removeEntryAt(int dirFd, const char *name, dev_t dev, int depth) {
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
        int r = removeEntryAt(dirfd(d), entry->d_name, dev, depth + 1);
        if (r != 0 && e == 0) e = r;  // the rest still goes
    }
    closedir(d);
    if (e == 0 && unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) e = errno;
    return e;
}

// Removes entry name of the swept directory open as dirFd (identity top)
// when it is a leftover of owner (owner 0: of any dead process of uid) by
// tempSweepDir's rules.  Returns 1 when it went, else 0.
static int sweepEntry(int dirFd, const struct stat &top, const char *name, const char *start, pid_t owner, uid_t uid) {
    pid_t pid = tempNameOwner(name, start);
    if (pid == 0 || (owner > 0 && pid != owner)) return 0;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != uid) return 0;
    if (S_ISDIR(st.st_mode) && st.st_dev != top.st_dev) return 0;
    if (owner == 0 && livesAs(pid, uid) != 0) return 0;
    return removeEntryAt(dirFd, name, top.st_dev, 0) == 0 ? 1 : 0;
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
    while (struct dirent *entry = readdir(d)) removed += sweepEntry(dirfd(d), top, entry->d_name, start, owner, uid);
    closedir(d);
    return removed;
}

// The system's temporary directories that tempSweep sweeps: /tmp,
// /var/tmp, TMPDIR and P_tmpdir, each once.
static std::vector<std::string> systemTempDirs() {
    std::vector<std::string> dirs = {"/tmp", "/var/tmp"};
    const char *tmpdir = getenv("TMPDIR");
    if (tmpdir && tmpdir[0] == '/') {
        std::string t = tmpdir;
        while (t.size() > 1 && t.back() == '/') t.pop_back();
        if (t != "/tmp" && t != "/var/tmp") dirs.push_back(t);
    }
    if (P_tmpdir[0] == '/' && strcmp(P_tmpdir, "/tmp") != 0 && strcmp(P_tmpdir, "/tmp/") != 0 &&
        strcmp(P_tmpdir, "/var/tmp") != 0)
        dirs.push_back(P_tmpdir);
    return dirs;
}

// Removes the leftovers of owner in the system's temporary directories
// (see etc.h).
int tempSweep(pid_t owner, uid_t uid) {
    int removed = 0;
    for (const std::string &dir : systemTempDirs()) removed += tempSweepDir(dir.c_str(), "tavo", owner, uid);
    return removed;
}

// Removes what r recorded of owner (see etc.h).  Each recorded name goes
// through the descriptor of the swept directory that its own directory is
// (the same device and inode), by the rules of that directory's sweep; a
// name in any other directory is none of the sweep's business.
int tempSweepRegistered(const TempRegister *r, pid_t owner, uid_t uid, const char *queueDir) {
    if (r == nullptr || owner <= 0 || r->overflow.load() != 0) return -1;
    bool any = false;  // a session that made none touches nothing
    for (const TempRegisterEntry &e : r->entries) {
        unsigned kind = e.state.load(std::memory_order_acquire) & 3;
        if (kind == TEMP_ENTRY_MAKING) return -1;
        any = any || kind == TEMP_ENTRY_MADE;
    }
    if (!any) return 0;
    struct Swept {
        int fd;
        struct stat top;
        const char *start;
    };
    std::vector<Swept> swept;
    std::vector<std::string> dirs = systemTempDirs();
    if (queueDir) dirs.push_back(queueDir);
    for (size_t i = 0; i < dirs.size(); i++) {
        Swept s = {open(dirs[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {}, queueDir && i + 1 == dirs.size() ? "t." : "tavo"};
        if (s.fd >= 0 && fstat(s.fd, &s.top) == 0) swept.push_back(s);
        else if (s.fd >= 0) close(s.fd);
    }
    int removed = 0;
    for (const TempRegisterEntry &e : r->entries) {
        if ((e.state.load(std::memory_order_acquire) & 3) != TEMP_ENTRY_MADE) continue;
        std::string path(e.path, strnlen(e.path, sizeof e.path));
        size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size()) continue;
        std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat at;
        bool seen = fd >= 0 && fstat(fd, &at) == 0;
        if (fd >= 0) close(fd);
        if (!seen) continue;
        for (const Swept &s : swept) {
            if (s.top.st_dev != at.st_dev || s.top.st_ino != at.st_ino) continue;
            removed += sweepEntry(s.fd, s.top, path.c_str() + slash + 1, s.start, owner, uid);
            break;  // the full sweep's first look at it decides, as here
        }
    }
    for (const Swept &s : swept) close(s.fd);
    return removed;
}

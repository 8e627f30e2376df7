// extractfile.cpp - one file of an extraction: its directories below the
// target, the version written through a private scratch directory, the
// optional CR-LF conversion and reliability pauses, the hand-over into the
// target, the free-space check and the file's final mode; also the removal of
// a file.
//
// Runs in the writing child of an extraction (or any process that called
// extractInit).  It blocks on the version-control commands (children in
// gc_pid), on the file systems of the scratch directory and the target (NFS
// for a remote target) and on the pauses of reliability mode.  User messages
// go to msg, operator messages to error().
//
// How a file reaches the target.  The version-control layer writes the
// version into the process's own scratch directory on the server (mode 0700,
// made once); the conversion, when asked, works there too.  The target's
// directories are then walked from the target directory, opened once for the
// whole extraction (extractState.rootFd), one component at a time, each
// opened without following a symbolic link and each missing one made with
// its mode, and the file is copied into a new temporary file of that
// directory (created exclusively, never through a link), given its mode and
// renamed over the target name; a name not there yet gets an unnamed file
// of that directory (O_TMPFILE), made with its mode, written and then
// linked as the name, which fails if anything took the name meanwhile
// (that one is then checked as an existing target), so nothing incomplete
// is ever seen and a crash leaves nothing behind; where the file system
// has no unnamed files the temporary name is used.  So a link placed in
// the target tree is replaced, never written through, a failure leaves
// the earlier target as it was, and no mode is ever given to a file or
// directory this process did not just create: an existing target,
// whatever it is a link of, keeps its own.
// Only files this process created are ever removed.
//
// The fast path.  A text version that the version-control layer reads in the
// process (vcGetText: a plain SCCS archive, and no keyword to expand) is
// written straight into the target's temporary file, with no command run
// and no scratch copy.  Each directory of the target is opened once per
// extraction and kept open (a bounded number, closed with the root), so
// the files after the first reach it by its descriptor; a link put in its
// place meanwhile redirects nothing.  A directory this process made, with
// a mode that lets no other account write, is not searched for an earlier
// target before each file: only this account can have put one there.  A
// new path below such a directory starts from its descriptor once each kept
// level above it is seen still in its place (one fstatat a level, see
// freshStart); any other new path is walked from the root.
//
// The free space.  After each file the file system written must keep 5
// blocks free, else the extraction is refused (953); it is measured after
// every file, through the descriptor of the file's directory.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "db.h"
#include "etc.h"
#include "extract.h"
#include "extractint.h"
#include "msg.h"
#include "vc.h"

// extractFile reads three leading fields of FileRecord or FileViewRecord.
static_assert(FILES_ID_OFFSET == FILEVIEW_ID_OFFSET && FILES_TYPE_OFFSET == FILEVIEW_TYPE_OFFSET &&
                  FILES_FMODE_OFFSET == FILEVIEW_FMODE_OFFSET,
              "file rows share their leading fields");

// One directory of the target opened by this process.
struct TargetDir {
    int fd;      // O_PATH, close-on-exec
    dev_t dev;   // its file system
    ino_t ino;   // and its number there
    bool fresh;  // made here and writable by no other account: it holds only what this process put in it
    mode_t exact;  // modes seen to come out of a create here as asked (extractFile)
};

static struct {
    char scratch[EXTRACT_PATH_SIZE];  // this process's scratch directory, "" before it is made
    pid_t scratchPid;                 // the process that made it
    int retryPauseMs = 3000;          // between the attempts of crlfConversion
    pid_t pid;                        // this process, as extractFile last found it
    std::mt19937 rng;                 // names of the temporary files in the target
    pid_t rngPid;                     // the process that seeded rng
    uid_t euid;                       // the effective user id,
    pid_t euidPid;                    // as read by process euidPid for its opened directories
    mode_t mask;                      // the umask, learned once per root by process umaskPid
    pid_t umaskPid;                   // (0: not learned since the root was opened)
    // The target's directories opened so far below the opened root (path
    // below the target), by process dirsPid; emptied whenever the root is
    // closed.
    std::unordered_map<std::string, TargetDir> dirs;
    pid_t dirsPid;
    bool dirsOverflowSaid;     // message 1920 logged since the root was opened
    bool unnamedFiles = true;  // a new name is written through an unnamed file (O_TMPFILE)
    bool plainDevSet;          // a file system of the target that refused one,
    dev_t plainDev;            // not asked again until the root is closed
    bool emptyPath;            // linkat with AT_EMPTY_PATH may be tried,
    pid_t emptyPathPid;        // as process emptyPathPid last found
} file;

// How many directories stay open: a quarter of the descriptors the process
// may have, within 16 and 4096; read once per process.
static size_t maxDirs() {
    static size_t most = 0;
    static pid_t mostPid = 0;
    if (mostPid != file.pid) {
        mostPid = file.pid;
        struct rlimit limit;
        rlim_t n = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur / 4 : 16;
        most = n < 16 ? 16 : n > 4096 ? 4096 : static_cast<size_t>(n);
    }
    return most;
}

// Forgets the opened directories (closing them in the process that opened them).
void extractForgetDirs() {
    if (file.dirsPid == ownPid())
        for (auto &d : file.dirs) close(d.second.fd);
    file.dirs.clear();
    file.dirsPid = 0;
    file.dirsOverflowSaid = false;
    file.euidPid = 0;
    file.umaskPid = 0;
    file.plainDevSet = false;
}

void extractSetRetryPause(int milliseconds) { file.retryPauseMs = milliseconds; }

void extractSetUnnamedFiles(int on) {
    file.unnamedFiles = on != 0;
    file.plainDevSet = false;
}

// Removes path; 0, or 1 after message 426 with "remove".
int deleteFile(const char *path) {
    if (unlink(path) != 0) return error(msgGet(426, errnoText(errno), "remove", path));
    return 0;
}

// Waits milliseconds without reading anything; returns 0.
int nfsSleep(int milliseconds) {
    if (milliseconds <= 0) return 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        poll(nullptr, 0, static_cast<int>(left.count()));
    }
    return 0;
}

// The pause for one file in reliability mode: TAVO_EXTRACT_SLEEP for the
// targets that TAVO_EXTRACT_SLEEP_FS names (DOS when unset, message 1682
// each time), never for a local target.  Returns milliseconds.
int nfsSleepSet(int local, int dosTarget) {
    if (local) return 0;
    char *value = env("TAVO_EXTRACT_SLEEP");
    if (value == nullptr) return 0;
    int ms = atoi(value);
    free(value);
    if (ms < 0) ms = 0;
    char *fs = env("TAVO_EXTRACT_SLEEP_FS");
    if (fs == nullptr) {
        error(msgGet(1682));
        fs = strsave("DOS");
    }
    int pause = ms;
    if (strcmp(fs, "DOS") == 0) pause = dosTarget ? ms : 0;
    else if (strcmp(fs, "UNIX") == 0) pause = dosTarget ? 0 : ms;
    free(fs);
    return pause;
}

// Removes this process's scratch directory and what this file left in it.
void extractScratchRemove() {
    extractForgetDirs();
    if (file.scratch[0] == '\0' || file.scratchPid != ownPid()) return;
    // Only the names this file uses live there; a conversion may have left
    // its temporary file after a failure.
    for (const char *name : {"/version", "/converted"}) unlink((std::string(file.scratch) + name).c_str());
    rmdir(file.scratch);
    file.scratch[0] = '\0';
}

// The process's scratch directory, made on first use; NULL after message 427.
static const char *scratchDir(char *msg) {
    if (file.scratch[0] && file.scratchPid == file.pid) return file.scratch;
    char t[sizeof file.scratch];
    if (tempMake(t, sizeof t, "/var/tmp", "tavox", TEMP_DIR) != 0) {
        error(msgGet(110, errnoText(errno), "mkdtemp"));
        msgLoad(msg, 427);
        return nullptr;
    }
    strcpy(file.scratch, t);
    file.scratchPid = file.pid;
    return file.scratch;
}

// Six characters for a temporary name, from a generator seeded per process.
static std::string uniqueSix() {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (file.rngPid != file.pid) {
        file.rng.seed(std::random_device{}() ^ static_cast<unsigned>(file.pid));
        file.rngPid = file.pid;
    }
    std::string s(6, 'x');
    for (char &c : s) c = chars[file.rng() % (sizeof chars - 1)];
    return s;
}

// 1 when rel is a path that stays below the target: not empty, no leading
// '/', and no empty or ".." component.
static int pathIsBelow(const char *rel) {
    if (rel == nullptr || rel[0] == '\0' || rel[0] == '/') return 0;
    const char *p = rel;
    for (;;) {
        const char *end = strchr(p, '/');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        if (n == 0 || (n == 2 && p[0] == '.' && p[1] == '.')) return 0;
        if (!end) return 1;
        p = end + 1;
    }
}

// The opened target directory, opened on first use.  Returns the
// descriptor (owned by the extraction state), or -1 (operator message
// logged).
static int rootDir() {
    if (extractState.rootFd >= 0) return extractState.rootFd;
    extractState.rootFd = extractOpenRoot(extractState.root);
    if (extractState.rootFd < 0) error(msgGet(426, errnoText(errno), "open", extractState.root));
    return extractState.rootFd;
}

// Where a new path dir (not held itself) may start instead of the root: the
// deepest directory on its way that this process made for itself (fresh)
// and holds, provided each level from the root down to it is still in its
// place.  Returns that directory, with the length of its path in *length,
// or NULL (the path is walked from the root).
//
// Why one fstatat a level is enough, and why none may be left out.  The
// walk from the root opens each component by name in the directory above
// it, without following a link, and takes a directory it holds only when
// the one opened is the one held (device and inode); it learns nothing
// else.  fstatat of the same name in the held directory above, without
// following a link, learns the same: the name now holds that directory.
// A directory has one parent, and the held descriptor keeps its inode from
// being freed and its number given to another, so a chain of such links
// from the root proves the start is below the target as a walk would, at
// the same moment for each level; neither guards against a move between two
// looks.  Opening each level anew (an O_PATH open, an fstat, a close a level)
// buys nothing over that.  No level may be skipped, fresh or not: what
// keeps other accounts out of a fresh directory does not keep out this
// account's own processes or root, which may move it (or a level above it)
// out of the target and put a link in its place.  A moved or replaced
// level, or one no longer held, sends the path back to the walk, which then
// refuses the link or takes the directory now there.
static const TargetDir *freshStart(const std::string &dir, int rootFd, size_t *length) {
    const TargetDir *start = nullptr;
    size_t end = dir.rfind('/');
    while (end != std::string::npos && start == nullptr) {
        auto held = file.dirs.find(dir.substr(0, end));
        if (held != file.dirs.end() && held->second.fresh) start = &held->second;
        else end = end == 0 ? std::string::npos : dir.rfind('/', end - 1);
    }
    if (start == nullptr) return nullptr;
    int parent = rootFd;
    for (size_t at = 0; at < end;) {
        size_t slash = dir.find('/', at);
        if (slash == std::string::npos || slash > end) slash = end;
        auto level = file.dirs.find(dir.substr(0, slash));
        struct stat st;
        if (level == file.dirs.end() ||
            fstatat(parent, dir.substr(at, slash - at).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != level->second.dev || st.st_ino != level->second.ino)
            return nullptr;
        parent = level->second.fd;
        at = slash + 1;
    }
    *length = end;
    return start;
}

// The umask while directories are made: 0 when the process's own one would
// take bits of the directory mode away (the caller restores *saved, which
// is then not noMask), else left as it is, learned once per root (two
// calls) rather than set and restored for every directory.  Nothing in the
// extraction's process changes its umask while a root is open but this.
static void umaskForMode(mode_t mode, mode_t noMask, mode_t *saved) {
    if (*saved != noMask) return;
    if (file.umaskPid != file.pid) {
        file.mask = umask(0);
        umask(file.mask);
        file.umaskPid = file.pid;
    }
    if ((file.mask & mode) != 0) *saved = umask(0);
}

// Opens the directory dir (relative to the target, "" for the target itself),
// making every missing component with the state's directory mode (given at
// creation, whatever the umask); no component may be a symbolic link.  Every
// directory opened (each component on the way too, while the list has room)
// is kept for the root: a later file of the same directory goes into that
// same directory, whatever its path has become since, while a new path is
// walked from the root again, or from a directory made here whose levels
// are all seen in place (freshStart).
// Returns the directory (its O_PATH descriptor owned by the process's list
// of opened directories until the root is closed), or NULL (operator
// message logged).
static const TargetDir *openTargetDir(const std::string &dir) {
    int root = rootDir();
    if (root < 0) return nullptr;
    if (file.dirsPid != file.pid) {  // a forked child does not use its parent's
        file.dirs.clear();
        file.dirsPid = file.pid;
        file.dirsOverflowSaid = false;
    }
    auto known = file.dirs.find(dir);
    if (known != file.dirs.end()) return &known->second;
    if (file.dirs.size() >= maxDirs()) {
        // Once per extraction: the operator learns why it slows down.
        if (!file.dirsOverflowSaid) error(msgGet(1920, extractState.root, std::to_string(maxDirs()).c_str()));
        file.dirsOverflowSaid = true;
        for (auto &d : file.dirs) close(d.second.fd);
        file.dirs.clear();
    }
    // A new path is walked from the root, or from a directory this process
    // made for itself once the levels above it are seen in place
    // (freshStart); never from another directory opened before, which
    // other accounts may have moved out of the target since.
    size_t at = 0;
    auto top = file.dirs.find("");
    if (top == file.dirs.end()) {
        int fd = fcntl(root, F_DUPFD_CLOEXEC, 0);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            error(msgGet(110, errnoText(errno), "dup"));
            if (fd >= 0) close(fd);
            return nullptr;
        }
        top = file.dirs.emplace("", TargetDir{fd, st.st_dev, st.st_ino, false, 0}).first;
    }
    const TargetDir *from = &top->second;
    if (dir.empty()) return from;
    size_t startLength = 0;
    if (const TargetDir *start = freshStart(dir, from->fd, &startLength)) {
        from = start;
        at = startLength + 1;
    }
    // Only this process (its account) may add to a directory it made whose
    // mode lets no other account write.
    const bool privateMode = (extractState.dMode & (S_IWGRP | S_IWOTH)) == 0;
    if (file.euidPid != file.pid) {
        file.euid = geteuid();
        file.euidPid = file.pid;
    }
    int fd = from->fd;
    bool fdKept = true;  // fd belongs to the list (else it is closed once the next is open)
    bool parentFresh = from->fresh;
    const mode_t noMask = static_cast<mode_t>(-1);
    mode_t mask = noMask;  // the umask while directories are made, restored at the end
    const TargetDir *opened = nullptr;
    while (at < dir.size()) {
        size_t slash = dir.find('/', at);
        if (slash == std::string::npos) slash = dir.size();
        const std::string part = dir.substr(at, slash - at);
        at = slash + 1;
        bool made = false;
        // In a directory made here nothing is there unless made here too.
        int next = parentFresh ? -1 : openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (parentFresh || (next < 0 && errno == ENOENT)) {
            umaskForMode(extractState.dMode, noMask, &mask);
            int rc = mkdirat(fd, part.c_str(), extractState.dMode);
            const int e = errno;
            if (rc != 0 && e != EEXIST) {
                if (mask != noMask) umask(mask);
                error(msgGet(110, errnoText(e), "mkdir"));
                return nullptr;
            }
            made = rc == 0;
            next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        struct stat st;
        if (next >= 0 && (fstat(next, &st) != 0 || !S_ISDIR(st.st_mode))) {
            close(next);
            next = -1;
            errno = ENOTDIR;
        }
        if (next < 0) {
            const int e = errno;
            if (mask != noMask) umask(mask);
            if (!fdKept) close(fd);
            error(msgGet(426, errnoText(e), "open", part.c_str()));
            return nullptr;
        }
        if (!fdKept) close(fd);
        // The directory opened is the one made only when it is still owned
        // by this account with the mode given it; one opened before keeps
        // what was known of it while it is still the same directory.
        const bool fresh = made && privateMode && st.st_uid == file.euid && (st.st_mode & 07777) == extractState.dMode;
        const std::string path = dir.substr(0, slash);
        auto held = file.dirs.find(path);
        if (held != file.dirs.end() && held->second.dev == st.st_dev && held->second.ino == st.st_ino) {
            close(next);
            opened = &held->second;
            fd = held->second.fd;
            fdKept = true;
            parentFresh = held->second.fresh;
            continue;
        }
        if (held != file.dirs.end()) {
            close(held->second.fd);
            file.dirs.erase(held);
        }
        // The directories on the way are kept while the list has room.
        fdKept = at >= dir.size() + 1 || file.dirs.size() < maxDirs();
        if (fdKept)
            opened = &file.dirs.emplace(path, TargetDir{next, st.st_dev, st.st_ino, fresh, 0}).first->second;
        fd = next;
        parentFresh = fresh;
    }
    if (mask != noMask) umask(mask);
    return opened;
}

// The FileTypeCode of a file row's type word.
static int rowFileType(const void *row) {
    const char *word = static_cast<const char *>(row) + FILES_TYPE_OFFSET;
    if (strcmp(word, "text") == 0) return VC_TEXT;
    if (strcmp(word, "long") == 0) return VC_LONG;
    if (strcmp(word, "special") == 0) return VC_SPECIAL;
    if (strcmp(word, "longSp") == 0) return VC_LONGSP;
    return vcKind(nullptr) == VC_KIND_PVCS ? VC_PVCS_BINARY : VC_BINARY;
}

// The stored mode of a file row: its octal digits, or -1 when it holds none.
static long rowMode(const void *row) {
    const char *text = static_cast<const char *>(row) + FILES_FMODE_OFFSET;
    if (text[0] == '\0') return -1;
    long mode = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '7') return -1;
        mode = mode * 8 + (*p - '0');
    }
    return mode;
}

// The mode the extracted file gets (also kept in fMode): the requested mode,
// else the stored mode without write bits.  A copy never carries the
// set-user-id, set-group-id or sticky bit, whoever writes it and wherever.
static mode_t finalMode(const void *row) {
    mode_t mode;
    if (extractState.fmaskExtract != 0) {
        mode = extractState.fmaskExtract & 0777;
    } else {
        long stored = rowMode(row);
        mode = stored < 0 ? 0440 : static_cast<mode_t>(stored) & 0555;
    }
    extractState.fMode = mode;
    return mode;
}

// Links the unnamed file out into directory dirFd as name: by its
// descriptor where the kernel lets its opener do so, else through its
// /proc path (which asks for no capability); the first refusal of the
// former is remembered per process.  Returns 0, or -1 with errno set
// (EEXIST when name exists).
static int linkUnnamed(int out, int dirFd, const char *name) {
    if (file.emptyPathPid != file.pid) {
        file.emptyPathPid = file.pid;
        file.emptyPath = true;
    }
    if (file.emptyPath) {
        if (linkat(out, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return -1;
        file.emptyPath = false;
    }
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    return linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW);
}

// Remembers d's file system as one where files go through a temporary name,
// until the root is closed.
static void writesPlain(const TargetDir &d) {
    file.plainDevSet = true;
    file.plainDev = d.dev;
}

// Copies the file at from (missing: nothing), or the bytes of text when from
// is NULL, into a new file of directory d and puts it in place as name
// with mode.  When name is known to be absent the file is made unnamed
// (O_TMPFILE) with mode, written, and then linked as name, so nothing
// is ever visible before it is complete and a crash leaves nothing.  The
// create gives it mode less what the directory takes away (the umask, or
// its default ACL), the same for every file made there while no other
// account can change the directory: in a directory of this process's own
// (fresh) a mode that one file of d showed to come out whole (*exact, a
// union of such modes) needs no chmod, nor does a mode made of their bits;
// elsewhere, and for any other mode, the file is looked at
// and given its mode when it came out narrower.  Where
// the file system makes or links no unnamed file (remembered for the
// extraction), and for an existing name, it is a new temporary file (made
// 0600, so a crash never leaves a partial file with the final mode), given
// its mode and renamed to name.  Returns 0, "exists" when the unnamed file
// could not be linked (name appeared meanwhile, or no link could be made:
// nothing is left, the caller checks the name again and asks for the
// renamed copy), or the failing call's name with errno set.
static const char *installFile(const char *from, const std::string *text, const TargetDir &d, const char *name,
                               mode_t mode, bool absent, mode_t *exact) {
    const int dirFd = d.fd;
    const bool fresh = d.fresh;
    int in = from ? open(from, O_RDONLY | O_CLOEXEC) : -1;
    if (from && in < 0 && errno != ENOENT) return "open";
    std::string tmp;
    int out = -1;
    bool unnamed = false;
    if (absent && !(file.plainDevSet && file.plainDev == d.dev)) {
        if (file.unnamedFiles) {
            out = openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        } else {
            errno = EOPNOTSUPP;
        }
        unnamed = out >= 0;
        if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            writesPlain(d);
        } else if (out < 0) {
            int e = errno;
            if (in >= 0) close(in);
            errno = e;
            return "open";
        }
    }
    for (int attempt = 0; attempt < 100 && out < 0; attempt++) {
        tmp = "b" + uniqueSix() + ".tmp";
        out = openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        int e = errno;
        if (in >= 0) close(in);
        errno = e;
        return "open";
    }
    const char *failed = nullptr;
    if (text && writeWhole(out, text->data(), text->size()) != 0) failed = "write";
    static char block[65536];
    while (in >= 0) {
        ssize_t n = read(in, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = "read";
        if (n <= 0) break;
        if (writeWhole(out, block, static_cast<size_t>(n)) != 0) {
            failed = "write";
            break;
        }
    }
    int e = errno;
    if (in >= 0) close(in);
    if (unnamed) {
        // The file is complete before it has a name; it keeps the name only
        // when its close reports nothing.  Outside a directory of this
        // process's own the name is removed only while it is still this file.
        struct stat mine{};
        // Outside a directory of this process's own the file is looked at
        // anyway, and what came out is checked: another account may give
        // that directory a default ACL, or take one away, between two files.
        const bool known = fresh && (*exact & mode) == mode;
        if (!failed && !known && fstat(out, &mine) != 0) failed = "stat", e = errno;
        if (!failed && !known && (mine.st_mode & 07777) == mode) *exact |= mode;
        else if (!failed && !known && fchmod(out, mode) != 0) failed = "chmod", e = errno;
        if (!failed && linkUnnamed(out, dirFd, name) != 0) {
            // A file system that makes unnamed files but links none is not
            // asked again: each file would be written twice.
            if (errno != EEXIST) writesPlain(d);
            close(out);
            return "exists";
        }
        if (close(out) != 0 && !failed) {
            failed = "close", e = errno;
            struct stat now;
            if (fresh || (fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == mine.st_dev &&
                          now.st_ino == mine.st_ino))
                unlinkat(dirFd, name, 0);
        }
        errno = e;
        return failed;
    }
    if (!failed && fchmod(out, mode) != 0) failed = "chmod", e = errno;
    if (close(out) != 0 && !failed) failed = "close", e = errno;
    if (!failed && renameat(dirFd, tmp.c_str(), dirFd, name) != 0) failed = "rename", e = errno;
    if (failed) unlinkat(dirFd, tmp.c_str(), 0);
    errno = e;
    return failed;
}

// The free space of directory d's file system after a file went into it,
// measured after every file (fstatvfs of the directory's descriptor), so
// the refusal comes at the first file that leaves fewer than 5 blocks,
// whoever else writes to that file system.  Returns 0, or 1 after loading
// 953 (too little left) or 954 (not measurable).
static int spaceCheck(const TargetDir &d, const char *relativePath, char *msg) {
    // Through the descriptor itself (fstatvfs takes an O_PATH descriptor);
    // the path of the descriptor only when the seam is not the system's own.
    struct statvfs fs;
    const bool measured = osEnv.statvfs == ::statvfs
                              ? fstatvfs(d.fd, &fs) == 0
                              : statFileSystem(("/proc/self/fd/" + std::to_string(d.fd)).c_str(), &fs) == 0;
    if (!measured) return msgLoad(msg, 954, relativePath), 1;
    if (fs.f_bavail < 5) return msgLoad(msg, 953, relativePath, extractState.host), 1;
    return 0;
}

// The checks of an existing target name in directory dirFd: never a
// directory (867), and a read-only file only of this account (603), unless
// root.  *absent tells whether nothing is there.  Returns 0, 603 or 1 with
// the message loaded.
static int refusedTarget(int dirFd, const char *base, const char *relativePath, bool *absent, char *msg) {
    struct stat st;
    *absent = false;
    if (fstatat(dirFd, base, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *absent = errno == ENOENT;
        return 0;
    }
    if (S_ISDIR(st.st_mode)) {
        msgLoad(msg, 867, extractClientPath(relativePath).c_str());
        msgLoad(msg, 36);
        return 1;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & 0200) == 0 && geteuid() != 0 && st.st_uid != geteuid())
        return msgLoad(msg, 603, extractClientPath(relativePath).c_str());
    return 0;
}

// One file into the target (see the notes at the top).  Returns 0; 402 or
// 603 with their message; else 1 after its messages.
int extractFile(const void *row, long sourceId, const char *sid, int noKeywords, const char *relativePath,
                const char *keywordText, int crlf, char *msg, int local, int dosTarget) {
    file.pid = ownPid();
    char *reliable = env("TAVO_EXTRACT_RELIABILITY");
    const bool reliability = reliable && (strcmp(reliable, "YES") == 0 || strcmp(reliable, "yes") == 0);
    free(reliable);
    const int pause = reliability ? nfsSleepSet(local, dosTarget) : 0;

    // The target's directory below root, made and opened without links.
    if (!pathIsBelow(relativePath) || strlen(extractState.root) + strlen(relativePath) + 2 > EXTRACT_PATH_SIZE)
        return msgLoad(msg, 402, extractClientPath(relativePath ? relativePath : "").c_str());
    const char *slash = strrchr(relativePath, '/');
    const std::string dir = slash ? std::string(relativePath, static_cast<size_t>(slash - relativePath)) : "";
    const char *base = slash ? slash + 1 : relativePath;
    const TargetDir *target = openTargetDir(dir);
    if (target == nullptr) return msgLoad(msg, 402, extractClientPath(dir.c_str()).c_str());
    const TargetDir here = *target;  // a copy: the list owns the descriptor
    const int dirFd = here.fd;

    // An existing target: never a directory; a read-only file is taken over
    // only by its owner.  It is replaced by name, never changed itself.  A
    // directory that this process made for itself holds nothing of another
    // account's: there only a directory can stand in the way, which the
    // rename refuses, and a name not there yet is known to be absent.
    bool absent = here.fresh;
    if (!here.fresh) {
        const int refused = refusedTarget(dirFd, base, relativePath, &absent, msg);
        if (refused != 0) return refused;
    }

    const int type = *static_cast<const int *>(row) == -1 ? vcType(sourceId) : rowFileType(row);
    const bool convert = crlf && (type == VC_TEXT || type == VC_LONG || type == VC_SPECIAL || type == VC_LONGSP);

    // A version the layer reads in the process goes straight into the target;
    // only one written by a command, or converted, needs the scratch
    // directory, which is made then.
    std::string text, version;
    const char *scratch = nullptr;
    const bool inMemory = !convert && vcGetText(type, sourceId, sid, noKeywords, &text) == 0;
    if (!inMemory) {
        scratch = scratchDir(msg);
        if (scratch == nullptr) return 1;
        version = std::string(scratch) + "/version";
        if (vcGet(type, sourceId, sid, noKeywords, keywordText, version.c_str(), extractState.host,
                  extractState.remoteDir, msg) != 0) {
            msgLoad(msg, 36);
            unlink(version.c_str());
            return 1;
        }
    }
    if (convert) {
        std::string converted = std::string(scratch) + "/converted";
        if (crlfConversion(converted.c_str(), version.c_str(), type, msg) != 0) {
            msgLoad(msg, 1173, converted.c_str());
            unlink(version.c_str());
            unlink(converted.c_str());
            return 1;
        }
        version = converted;
    }

    nfsSleep(pause);
    const mode_t mode = finalMode(row);
    mode_t exact = here.exact;
    const char *failed = inMemory ? installFile(nullptr, &text, here, base, mode, absent, &exact)
                                  : installFile(version.c_str(), nullptr, here, base, mode, absent, &exact);
    if (failed && strcmp(failed, "exists") == 0) {
        // The name appeared since it was looked for: an existing target now,
        // checked as one and replaced through a renamed copy.
        const int refused = refusedTarget(dirFd, base, relativePath, &absent, msg);
        if (refused != 0) {
            if (!inMemory) unlink(version.c_str());
            return refused;
        }
        failed = inMemory ? installFile(nullptr, &text, here, base, mode, false, &exact)
                          : installFile(version.c_str(), nullptr, here, base, mode, false, &exact);
    }
    if (exact != here.exact) {
        // Kept with the directory while it is still the one written.
        auto held = file.dirs.find(dir);
        if (held != file.dirs.end() && held->second.dev == here.dev && held->second.ino == here.ino)
            held->second.exact = exact;
    }
    int e = errno;
    if (!inMemory) unlink(version.c_str());
    if (failed) {
        if (strcmp(failed, "rename") == 0 && e == EISDIR) {
            msgLoad(msg, 867, extractClientPath(relativePath).c_str());
            msgLoad(msg, 36);
            return 1;
        }
        if (strcmp(failed, "chmod") == 0)
            return msgLoad(msg, 461, extractClientPath(relativePath).c_str(), static_cast<unsigned>(mode)), 1;
        msgLoad(msg, 426, errnoText(e), "cp", extractClientPath(relativePath).c_str());
        return 1;
    }
    nfsSleep(pause);

    // The free space of the directory written, reached through its descriptor.
    return spaceCheck(here, relativePath, msg);
}

// The CR-LF copy of inPath as outPath, in blocks of 2048 input bytes.
// Returns 0, 1 after a read or write error, -1 when inPath cannot be
// opened or no temporary file can be made (427).
int crlfConversion(const char *outPath, const char *inPath, int fileType, char *msg) {
    int in = open(inPath, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;

    // The temporary file beside outPath: "b", six characters, ".tmp".
    const char *slash = strrchr(outPath, '/');
    const std::string dir = slash ? std::string(outPath, static_cast<size_t>(slash - outPath) + 1) : "";
    std::string tmp;
    int out = -1;
    for (int attempt = 0; attempt < 3 && out < 0; attempt++) {
        if (attempt > 0) nfsSleep(file.retryPauseMs);
        std::vector<char> name(dir.begin(), dir.end());
        const char *tail = "bXXXXXX.tmp";
        name.insert(name.end(), tail, tail + strlen(tail) + 1);
        out = mkstemps(name.data(), 4);
        if (out >= 0) tmp = name.data();
    }
    if (out < 0) {
        msgLoad(msg, 427);
        close(in);
        deleteFile(inPath);
        return -1;
    }

    bool bad = false;
    char input[2048], output[4097];
    for (;;) {
        ssize_t n = read(in, input, sizeof input);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) bad = true;
        if (n <= 0) break;
        size_t k = 0;
        for (ssize_t i = 0; i < n; i++) {
            if (input[i] == '\n') output[k++] = '\r';
            output[k++] = input[i];
        }
        if (writeWhole(out, output, k) != 0) {
            bad = true;
            break;
        }
    }
    if (!bad && (fileType == VC_SPECIAL || fileType == VC_LONGSP)) {
        const char eof = 0x1A;
        if (writeWhole(out, &eof, 1) != 0) bad = true;
    }
    close(in);
    if (close(out) != 0) bad = true;
    if (bad) {
        unlink(tmp.c_str());
        deleteFile(inPath);
        return 1;
    }
    if (rename(tmp.c_str(), outPath) != 0) {
        error(msgGet(110, errnoText(errno), "rename"));
        unlink(tmp.c_str());
        deleteFile(inPath);
        return 1;
    }
    deleteFile(inPath);
    return 0;
}

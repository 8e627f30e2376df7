/* faultlib.c - the fault injector's preloaded library (libtavofault.so).
 *
 * Loaded with LD_PRELOAD into every process of a test run (tavod, its
 * workers, the CSSC commands they run, the shells of user exits).  Each
 * interposed call that may change the disk is a point of one kind
 * (faultinject.h says which); while the control file that
 * TAVO_FAULT_CONTROL names is armed, every point of a chosen kind is
 * counted in that file, shared by all processes, and the point whose count
 * reaches nth fails with the chosen errno or kills its own process just
 * before or just after the real call.
 *
 * Written in C, not C++: the library goes into programs that are not ours
 * and must bring no runtime of its own, and it defines functions whose
 * declarations glibc marks in ways that C++ would compare.  It must never
 * break a program: no allocation in an interposer (stream buffers are
 * anonymous mappings), the real functions found with dlsym(RTLD_NEXT) on
 * first use (a race there only finds the same address twice), errno as the
 * real call leaves it, and a process without a valid control file runs as
 * if the library were not there.  What a point writes to the shared file
 * is plain stores and __atomic operations, safe in a signal handler.
 */
#define _GNU_SOURCE
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "faultcontrol.h"

/* The kinds, as faultinject.h numbers them. */
enum { K_WRITE = 1, K_SYNC = 2, K_RENAME = 4, K_LINK = 8, K_UNLINK = 16, K_OPEN = 32,
       K_TRUNCATE = 64, K_CLOSE = 128, K_MKDIR = 256, K_LOCKWAIT = 512 };
/* What a point tells its interposer to do (the actions of faultinject.h). */
enum { GO = 0, FAIL = 1, KILL_BEFORE = 2, KILL_AFTER = 3, HOLD = 4 };
/* Which descriptors a descriptor kind counts. */
enum { ANY = 0, REGULAR = 1, REGULAR_WRITABLE = 2, REGULAR_OR_DIRECTORY = 3 };
/* The directory of a path that is shown as given (a symbolic link's
 * target, which is no path from the caller's directory). */
#define AS_GIVEN (-1000)

#define STREAM_BUFFER (4u << 20) /* a write stream's buffer */
#define STREAMS 128              /* write streams followed at once */

/* A stdio stream opened for writing on a regular file, with the buffer
 * the library gave it. */
struct Stream {
    FILE *f;
    void *buf;
};

static struct {
    int state;                   /* 0 not looked at, 1 being looked at, 2 done */
    struct FaultControl *ctl;    /* the mapped control file; NULL when none (valid once state is 2) */
    struct Stream streams[STREAMS];
} fl;

/* --- The control file ---------------------------------------------------- */

/* Maps the control file that TAVO_FAULT_CONTROL names.  Returns it, or NULL
 * when there is none or it is not a control file of this version. */
static struct FaultControl *mapControl(void) {
    const char *path = getenv("TAVO_FAULT_CONTROL");
    if (path == NULL || path[0] == '\0') return NULL;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return NULL;
    struct stat st;
    void *map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= (off_t)sizeof(struct FaultControl))
        map = mmap(NULL, sizeof(struct FaultControl), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    syscall(SYS_close, fd);
    if (map == MAP_FAILED) return NULL;
    struct FaultControl *c = map;
    if (c->magic != FAULT_CONTROL_MAGIC || c->version != FAULT_CONTROL_VERSION ||
        c->size != sizeof(struct FaultControl)) {
        munmap(map, sizeof(struct FaultControl));
        return NULL;
    }
    return c;
}

/* The control file of this process, mapped on the first call (errno kept).
 * Returns NULL when there is none, or while another thread maps it. */
static struct FaultControl *control(void) {
    int s = __atomic_load_n(&fl.state, __ATOMIC_ACQUIRE);
    if (s == 2) return fl.ctl;
    if (s == 1) return NULL;
    int expected = 0;
    if (!__atomic_compare_exchange_n(&fl.state, &expected, 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return expected == 2 ? fl.ctl : NULL;
    int saved = errno;
    fl.ctl = mapControl();
    errno = saved;
    __atomic_store_n(&fl.state, 2, __ATOMIC_RELEASE);
    return fl.ctl;
}

/* The control file when it is armed for kind, else NULL. */
static struct FaultControl *armedFor(int kind) {
    struct FaultControl *c = control();
    if (c == NULL || !__atomic_load_n(&c->armed, __ATOMIC_ACQUIRE)) return NULL;
    return (__atomic_load_n(&c->kinds, __ATOMIC_RELAXED) & kind) ? c : NULL;
}

/* The real function name of the next object (libc), found on first use
 * into *slot.  Returns NULL when there is none. */
static void *resolve(void **slot, const char *name) {
    void *p = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (p == NULL) {
        int saved = errno;
        p = dlsym(RTLD_NEXT, name);
        errno = saved;
        __atomic_store_n(slot, p, __ATOMIC_RELEASE);
    }
    return p;
}

/* Declares real as the next object's name, returning failValue with ENOSYS
 * from the interposer when there is none. */
#define REAL(name, failValue)                                                   \
    static void *slot_;                                                         \
    __typeof__(&name) real = (__typeof__(&name))resolve(&slot_, #name);         \
    if (real == NULL) {                                                         \
        errno = ENOSYS;                                                         \
        return failValue;                                                       \
    }

/* --- Texts without allocation -------------------------------------------- */

/* Appends text to the terminated buffer out of size bytes, cutting it. */
static void append(char *out, size_t size, const char *text) {
    size_t n = strnlen(out, size - 1);
    while (*text && n + 1 < size) out[n++] = *text++;
    out[n] = '\0';
}

/* Appends the decimal form of v. */
static void appendNumber(char *out, size_t size, long long v) {
    char digits[24];
    int i = sizeof digits - 1;
    unsigned long long u = v < 0 ? -(unsigned long long)v : (unsigned long long)v;
    digits[i] = '\0';
    do digits[--i] = (char)('0' + u % 10); while ((u /= 10) && i > 1);
    if (v < 0) digits[--i] = '-';
    append(out, size, digits + i);
}

/* Appends what the link name (under /proc/self) points at. */
static void appendLink(char *out, size_t size, const char *name) {
    char target[FAULT_WHAT];
    ssize_t n = readlink(name, target, sizeof target - 1);
    if (n < 0) n = 0;
    target[n] = '\0';
    append(out, size, target);
}

/* Appends "fd:<n> <what it names>". */
static void appendFd(char *out, size_t size, int fd) {
    char link[40] = "/proc/self/fd/";
    append(out, size, "fd:");
    appendNumber(out, size, fd);
    append(out, size, " ");
    appendNumber(link, sizeof link, fd);
    appendLink(out, size, link);
}

/* Appends path as it is reached from dirfd: absolute as given, relative
 * after the directory's own path. */
static void appendPath(char *out, size_t size, int dirfd, const char *path) {
    if (path == NULL) {
        append(out, size, "(null)");
        return;
    }
    if (path[0] != '/' && dirfd != AS_GIVEN) {
        char link[40] = "/proc/self/cwd";
        if (dirfd != AT_FDCWD) {
            link[0] = '\0';
            append(link, sizeof link, "/proc/self/fd/");
            appendNumber(link, sizeof link, dirfd);
        }
        appendLink(out, size, link);
        append(out, size, "/");
    }
    append(out, size, path);
}

/* --- Points -------------------------------------------------------------- */

/* Ends this process with SIGKILL. */
static void die(void) {
    syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
    for (;;) syscall(SYS_exit_group, 137);
}

/* Counts one point of kind described by what in c.  Returns what the
 * interposer is to do; kills the process itself for a kill before. */
static int point(struct FaultControl *c, int kind, const char *what) {
    long long n = __atomic_add_fetch(&c->count, 1, __ATOMIC_SEQ_CST);
    int pid = (int)syscall(SYS_getpid);
    const char *program = program_invocation_short_name ? program_invocation_short_name : "";
    if (n >= 1 && n <= FAULT_LOG_ENTRIES) {
        struct FaultLogEntry *e = &c->log[n - 1];
        e->kind = kind;
        e->pid = pid;
        e->program[0] = e->what[0] = '\0';
        append(e->program, sizeof e->program, program);
        append(e->what, sizeof e->what, what);
        __atomic_store_n(&e->ready, 1, __ATOMIC_RELEASE);
    }
    int action = __atomic_load_n(&c->action, __ATOMIC_RELAXED);
    long long nth = __atomic_load_n(&c->nth, __ATOMIC_RELAXED);
    if (action == GO || nth <= 0) return GO;
    if (n != nth) {
        int then = __atomic_load_n(&c->thenAction, __ATOMIC_RELAXED);
        long long thenNth = __atomic_load_n(&c->thenNth, __ATOMIC_RELAXED);
        if (then == GO || thenNth <= 0 || n != nth + thenNth) return GO;
        c->thenCount = n;
        c->thenWhat[0] = '\0';
        append(c->thenWhat, sizeof c->thenWhat, what);
        __atomic_store_n(&c->thenFired, 1, __ATOMIC_SEQ_CST);
        if (then == KILL_BEFORE) die();
        return then == HOLD ? GO : then;
    }
    c->firedKind = kind;
    c->firedPid = pid;
    c->firedCount = n;
    c->firedProgram[0] = c->firedWhat[0] = '\0';
    append(c->firedProgram, sizeof c->firedProgram, program);
    append(c->firedWhat, sizeof c->firedWhat, what);
    __atomic_store_n(&c->fired, 1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&c->firedDone, 1, __ATOMIC_SEQ_CST);
    if (action == KILL_BEFORE) die();
    if (action == HOLD) {
        /* Stopped until the test lets it go on; then the call runs. */
        syscall(SYS_kill, syscall(SYS_getpid), SIGSTOP);
        return GO;
    }
    return action;
}

/* True when descriptor fd is one that rule counts. */
static int countsFd(int fd, int rule) {
    if (rule == ANY) return 1;
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    if (rule == REGULAR_OR_DIRECTORY) return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode)) return 0;
    if (rule == REGULAR_WRITABLE) {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return 0;
    }
    return 1;
}

/* The point of a call of kind: on path (from dirfd) and path2 (a rename's or
 * link's second name, or NULL), or on descriptor fd (path NULL) when rule
 * counts it.  Returns GO when the call is not counted or is to run, FAIL
 * with errno set to the plan's, or KILL_AFTER; errno is kept otherwise. */
static int enter(int kind, int dirfd, const char *path, const char *path2, int dirfd2, int fd, int rule) {
    struct FaultControl *c = armedFor(kind);
    if (c == NULL) return GO;
    int saved = errno;
    int d = GO;
    if (path != NULL || fd < 0 || countsFd(fd, rule)) {
        char what[FAULT_WHAT] = "";
        if (path != NULL || fd < 0) {
            appendPath(what, sizeof what, dirfd, path);
            if (path2 != NULL) {
                append(what, sizeof what, " -> ");
                appendPath(what, sizeof what, dirfd2, path2);
            }
        } else {
            appendFd(what, sizeof what, fd);
        }
        d = point(c, kind, what);
    }
    errno = d == FAIL ? __atomic_load_n(&c->err, __ATOMIC_RELAXED) : saved;
    return d;
}

/* The point of a descriptor call. */
static int enterFd(int kind, int fd, int rule) { return enter(kind, AT_FDCWD, NULL, NULL, AT_FDCWD, fd, rule); }
/* The point of a path call. */
static int enterPath(int kind, int dirfd, const char *path) {
    return enter(kind, dirfd, path, NULL, AT_FDCWD, -1, ANY);
}
/* The point of a call on two paths. */
static int enterTwo(int kind, int dirfd, const char *from, int dirfd2, const char *to) {
    return enter(kind, dirfd, from, to, dirfd2, -1, ANY);
}

/* Runs call under decision d: returns failValue for FAIL, kills the
 * process after the call for KILL_AFTER, else returns the call's result. */
#define UNDER(d, failValue, call)        \
    do {                                 \
        int d_ = (d);                    \
        if (d_ == FAIL) return failValue; \
        if (d_ == KILL_AFTER) {          \
            (void)(call);                \
            die();                       \
        }                                \
        return call;                     \
    } while (0)

/* True when open flags open for writing or creating. */
static int opensForWriting(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) || (flags & O_TMPFILE) == O_TMPFILE;
}

/* --- Descriptor calls ---------------------------------------------------- */

/* The point of a wait for a write lock on a regular file (FK_LOCKWAIT). */
static int lockWaitPoint(int fd, int cmd, void *arg) {
    if (cmd != F_SETLKW && cmd != F_OFD_SETLKW) return GO;
    const struct flock *l = (const struct flock *)arg;
    if (l == NULL || l->l_type != F_WRLCK) return GO;
    return enterFd(K_LOCKWAIT, fd, REGULAR);
}

int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    REAL(fcntl, -1);
    UNDER(lockWaitPoint(fd, cmd, arg), -1, real(fd, cmd, arg));
}

int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    REAL(fcntl64, -1);
    UNDER(lockWaitPoint(fd, cmd, arg), -1, real(fd, cmd, arg));
}

ssize_t write(int fd, const void *buf, size_t n) {
    REAL(write, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, buf, n));
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset) {
    REAL(pwrite, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, buf, n, offset));
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t offset) {
    REAL(pwrite64, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, buf, n, offset));
}

ssize_t writev(int fd, const struct iovec *iov, int count) {
    REAL(writev, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, iov, count));
}

ssize_t pwritev(int fd, const struct iovec *iov, int count, off_t offset) {
    REAL(pwritev, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, iov, count, offset));
}

ssize_t pwritev64(int fd, const struct iovec *iov, int count, off64_t offset) {
    REAL(pwritev64, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, iov, count, offset));
}

ssize_t pwritev2(int fd, const struct iovec *iov, int count, off_t offset, int flags) {
    REAL(pwritev2, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, iov, count, offset, flags));
}

ssize_t pwritev64v2(int fd, const struct iovec *iov, int count, off64_t offset, int flags) {
    REAL(pwritev64v2, -1);
    UNDER(enterFd(K_WRITE, fd, REGULAR), -1, real(fd, iov, count, offset, flags));
}

ssize_t copy_file_range(int in, off64_t *inOffset, int out, off64_t *outOffset, size_t n, unsigned int flags) {
    REAL(copy_file_range, -1);
    UNDER(enterFd(K_WRITE, out, REGULAR), -1, real(in, inOffset, out, outOffset, n, flags));
}

ssize_t sendfile(int out, int in, off_t *offset, size_t n) {
    REAL(sendfile, -1);
    UNDER(enterFd(K_WRITE, out, REGULAR), -1, real(out, in, offset, n));
}

ssize_t sendfile64(int out, int in, off64_t *offset, size_t n) {
    REAL(sendfile64, -1);
    UNDER(enterFd(K_WRITE, out, REGULAR), -1, real(out, in, offset, n));
}

/* The sync of a directory counts too: it is what makes a creation, a
 * rename or a removal in it durable. */
int fsync(int fd) {
    REAL(fsync, -1);
    UNDER(enterFd(K_SYNC, fd, REGULAR_OR_DIRECTORY), -1, real(fd));
}

int fdatasync(int fd) {
    REAL(fdatasync, -1);
    UNDER(enterFd(K_SYNC, fd, REGULAR_OR_DIRECTORY), -1, real(fd));
}

int sync_file_range(int fd, off64_t offset, off64_t n, unsigned int flags) {
    REAL(sync_file_range, -1);
    UNDER(enterFd(K_SYNC, fd, REGULAR), -1, real(fd, offset, n, flags));
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate, -1);
    UNDER(enterFd(K_TRUNCATE, fd, REGULAR), -1, real(fd, length));
}

int ftruncate64(int fd, off64_t length) {
    REAL(ftruncate64, -1);
    UNDER(enterFd(K_TRUNCATE, fd, REGULAR), -1, real(fd, length));
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    REAL(fallocate, -1);
    UNDER(enterFd(K_TRUNCATE, fd, REGULAR), -1, real(fd, mode, offset, length));
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
    REAL(fallocate64, -1);
    UNDER(enterFd(K_TRUNCATE, fd, REGULAR), -1, real(fd, mode, offset, length));
}

/* posix_fallocate returns its error rather than setting errno. */
int posix_fallocate(int fd, off_t offset, off_t length) {
    REAL(posix_fallocate, ENOSYS);
    int d = enterFd(K_TRUNCATE, fd, REGULAR);
    UNDER(d, errno, real(fd, offset, length));
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
    REAL(posix_fallocate64, ENOSYS);
    int d = enterFd(K_TRUNCATE, fd, REGULAR);
    UNDER(d, errno, real(fd, offset, length));
}

/* A failing close closes the descriptor all the same, as the kernel does
 * for a close that reports an error. */
int close(int fd) {
    REAL(close, -1);
    int d = enterFd(K_CLOSE, fd, REGULAR_WRITABLE);
    if (d == FAIL) {
        int err = errno;
        real(fd);
        errno = err;
        return -1;
    }
    UNDER(d, -1, real(fd));
}

/* --- Path calls ---------------------------------------------------------- */

int truncate(const char *path, off_t length) {
    REAL(truncate, -1);
    UNDER(enterPath(K_TRUNCATE, AT_FDCWD, path), -1, real(path, length));
}

int truncate64(const char *path, off64_t length) {
    REAL(truncate64, -1);
    UNDER(enterPath(K_TRUNCATE, AT_FDCWD, path), -1, real(path, length));
}

int rename(const char *from, const char *to) {
    REAL(rename, -1);
    UNDER(enterTwo(K_RENAME, AT_FDCWD, from, AT_FDCWD, to), -1, real(from, to));
}

int renameat(int fromDir, const char *from, int toDir, const char *to) {
    REAL(renameat, -1);
    UNDER(enterTwo(K_RENAME, fromDir, from, toDir, to), -1, real(fromDir, from, toDir, to));
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) {
    REAL(renameat2, -1);
    UNDER(enterTwo(K_RENAME, fromDir, from, toDir, to), -1, real(fromDir, from, toDir, to, flags));
}

int link(const char *from, const char *to) {
    REAL(link, -1);
    UNDER(enterTwo(K_LINK, AT_FDCWD, from, AT_FDCWD, to), -1, real(from, to));
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags) {
    REAL(linkat, -1);
    UNDER(enterTwo(K_LINK, fromDir, from, toDir, to), -1, real(fromDir, from, toDir, to, flags));
}

int symlink(const char *target, const char *to) {
    REAL(symlink, -1);
    UNDER(enterTwo(K_LINK, AS_GIVEN, target, AT_FDCWD, to), -1, real(target, to));
}

int symlinkat(const char *target, int toDir, const char *to) {
    REAL(symlinkat, -1);
    UNDER(enterTwo(K_LINK, AS_GIVEN, target, toDir, to), -1, real(target, toDir, to));
}

int unlink(const char *path) {
    REAL(unlink, -1);
    UNDER(enterPath(K_UNLINK, AT_FDCWD, path), -1, real(path));
}

int unlinkat(int dir, const char *path, int flags) {
    REAL(unlinkat, -1);
    UNDER(enterPath(K_UNLINK, dir, path), -1, real(dir, path, flags));
}

int remove(const char *path) {
    REAL(remove, -1);
    UNDER(enterPath(K_UNLINK, AT_FDCWD, path), -1, real(path));
}

int rmdir(const char *path) {
    REAL(rmdir, -1);
    UNDER(enterPath(K_UNLINK, AT_FDCWD, path), -1, real(path));
}

int mkdir(const char *path, mode_t mode) {
    REAL(mkdir, -1);
    UNDER(enterPath(K_MKDIR, AT_FDCWD, path), -1, real(path, mode));
}

int mkdirat(int dir, const char *path, mode_t mode) {
    REAL(mkdirat, -1);
    UNDER(enterPath(K_MKDIR, dir, path), -1, real(dir, path, mode));
}

char *mkdtemp(char *pattern) {
    REAL(mkdtemp, NULL);
    UNDER(enterPath(K_MKDIR, AT_FDCWD, pattern), NULL, real(pattern));
}

/* --- Opens --------------------------------------------------------------- */

/* The mode argument of an open with flags (0 when it takes none). */
#define OPEN_MODE(flags, mode)                                          \
    mode_t mode = 0;                                                    \
    if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) {    \
        va_list ap;                                                     \
        va_start(ap, flags);                                            \
        mode = (mode_t)va_arg(ap, int);                                 \
        va_end(ap);                                                     \
    }

/* The point of an open of path from dir with flags (GO when it does not
 * open for writing). */
static int enterOpen(int dir, const char *path, int flags) {
    return opensForWriting(flags) ? enterPath(K_OPEN, dir, path) : GO;
}

int open(const char *path, int flags, ...) {
    REAL(open, -1);
    OPEN_MODE(flags, mode);
    UNDER(enterOpen(AT_FDCWD, path, flags), -1, real(path, flags, mode));
}

int open64(const char *path, int flags, ...) {
    REAL(open64, -1);
    OPEN_MODE(flags, mode);
    UNDER(enterOpen(AT_FDCWD, path, flags), -1, real(path, flags, mode));
}

int openat(int dir, const char *path, int flags, ...) {
    REAL(openat, -1);
    OPEN_MODE(flags, mode);
    UNDER(enterOpen(dir, path, flags), -1, real(dir, path, flags, mode));
}

int openat64(int dir, const char *path, int flags, ...) {
    REAL(openat64, -1);
    OPEN_MODE(flags, mode);
    UNDER(enterOpen(dir, path, flags), -1, real(dir, path, flags, mode));
}

int __open_2(const char *path, int flags) {
    REAL(__open_2, -1);
    UNDER(enterOpen(AT_FDCWD, path, flags), -1, real(path, flags));
}

int __open64_2(const char *path, int flags) {
    REAL(__open64_2, -1);
    UNDER(enterOpen(AT_FDCWD, path, flags), -1, real(path, flags));
}

int __openat_2(int dir, const char *path, int flags) {
    REAL(__openat_2, -1);
    UNDER(enterOpen(dir, path, flags), -1, real(dir, path, flags));
}

int __openat64_2(int dir, const char *path, int flags) {
    REAL(__openat64_2, -1);
    UNDER(enterOpen(dir, path, flags), -1, real(dir, path, flags));
}

int creat(const char *path, mode_t mode) {
    REAL(creat, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, path), -1, real(path, mode));
}

int creat64(const char *path, mode_t mode) {
    REAL(creat64, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, path), -1, real(path, mode));
}

int mkstemp(char *pattern) {
    REAL(mkstemp, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern));
}

int mkstemp64(char *pattern) {
    REAL(mkstemp64, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern));
}

int mkostemp(char *pattern, int flags) {
    REAL(mkostemp, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern, flags));
}

int mkostemp64(char *pattern, int flags) {
    REAL(mkostemp64, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern, flags));
}

int mkstemps(char *pattern, int suffix) {
    REAL(mkstemps, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern, suffix));
}

int mkstemps64(char *pattern, int suffix) {
    REAL(mkstemps64, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern, suffix));
}

int mkostemps(char *pattern, int suffix, int flags) {
    REAL(mkostemps, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern, suffix, flags));
}

int mkostemps64(char *pattern, int suffix, int flags) {
    REAL(mkostemps64, -1);
    UNDER(enterPath(K_OPEN, AT_FDCWD, pattern), -1, real(pattern, suffix, flags));
}

/* --- stdio streams ------------------------------------------------------- */

/* True when a stdio mode opens for writing. */
static int writeMode(const char *mode) {
    for (; mode && *mode && *mode != ','; mode++)
        if (*mode == 'w' || *mode == 'a' || *mode == '+') return 1;
    return 0;
}

/* The followed stream f's entry, NULL when f is not followed. */
static struct Stream *followed(FILE *f) {
    if (f == NULL || control() == NULL) return NULL;  /* nothing is followed without a control file */
    for (int i = 0; i < STREAMS; i++)
        if (__atomic_load_n(&fl.streams[i].f, __ATOMIC_ACQUIRE) == f) return &fl.streams[i];
    return NULL;
}

/* Follows stream f, just opened for writing, when it writes to a regular
 * file and a control file is there: gives it the large buffer so that its
 * text reaches the disk at its flushes.  errno is kept. */
static void follow(FILE *f) {
    if (f == NULL || control() == NULL) return;
    int saved = errno;
    struct stat st;
    int fd = fileno(f);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        for (int i = 0; i < STREAMS; i++) {
            FILE *none = NULL;
            if (!__atomic_compare_exchange_n(&fl.streams[i].f, &none, f, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                continue;
            void *buf = mmap(NULL, STREAM_BUFFER, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (buf != MAP_FAILED && setvbuf(f, buf, _IOFBF, STREAM_BUFFER) == 0) {
                fl.streams[i].buf = buf;
            } else {
                if (buf != MAP_FAILED) munmap(buf, STREAM_BUFFER);
                __atomic_store_n(&fl.streams[i].f, NULL, __ATOMIC_RELEASE);
            }
            break;
        }
    }
    errno = saved;
}

/* Stops following f.  Returns the buffer it had (to be unmapped once the
 * stream no longer uses it), NULL when f was not followed. */
static void *unfollow(FILE *f) {
    struct Stream *s = followed(f);
    if (s == NULL) return NULL;
    void *buf = s->buf;
    s->buf = NULL;
    __atomic_store_n(&s->f, NULL, __ATOMIC_RELEASE);
    return buf;
}

static void *slotFflush;

/* Writes what followed stream f holds, then cuts its file back to half of
 * what was written, as a write that came short would leave it, and marks
 * the stream's error.  errno is kept. */
static void shortFlush(FILE *f) {
    int saved = errno;
    __typeof__(&fflush) realFlush = (__typeof__(&fflush))resolve(&slotFflush, "fflush");
    static void *slotTruncate;
    __typeof__(&ftruncate) realTruncate = (__typeof__(&ftruncate))resolve(&slotTruncate, "ftruncate");
    int fd = fileno(f);
    size_t pending = __fpending(f);
    struct stat before;
    off_t start = lseek(fd, 0, SEEK_CUR);
    if (fstat(fd, &before) == 0 && realFlush && realTruncate) {
        int flags = fcntl(fd, F_GETFL);
        if (start < 0 || (flags >= 0 && (flags & O_APPEND))) start = before.st_size;
        realFlush(f);
        /* What the stream wrote over within the old size stays written:
         * only the part past the old end is cut. */
        off_t cut = start + (off_t)(pending / 2);
        if (cut < before.st_size) cut = before.st_size;
        if (cut < start + (off_t)pending) realTruncate(fd, cut);
    }
    f->_flags |= _IO_ERR_SEEN;
    errno = saved;
}

/* The write point of followed stream f, when it holds buffered text.
 * Returns GO (the caller flushes), FAIL after the short flush with errno
 * the plan's; kills the process before or after the flush. */
static int flushPoint(FILE *f) {
    if (followed(f) == NULL || __fpending(f) == 0) return GO;
    int d = enterFd(K_WRITE, fileno(f), REGULAR);
    if (d == FAIL) shortFlush(f);
    if (d == KILL_AFTER) {
        __typeof__(&fflush) realFlush = (__typeof__(&fflush))resolve(&slotFflush, "fflush");
        if (realFlush) realFlush(f);
        die();
    }
    return d;
}

FILE *fopen(const char *path, const char *mode) {
    REAL(fopen, NULL);
    int d = writeMode(mode) ? enterPath(K_OPEN, AT_FDCWD, path) : GO;
    if (d == FAIL) return NULL;
    FILE *f = real(path, mode);
    if (d == KILL_AFTER) die();
    if (writeMode(mode)) follow(f);
    return f;
}

FILE *fopen64(const char *path, const char *mode) {
    REAL(fopen64, NULL);
    int d = writeMode(mode) ? enterPath(K_OPEN, AT_FDCWD, path) : GO;
    if (d == FAIL) return NULL;
    FILE *f = real(path, mode);
    if (d == KILL_AFTER) die();
    if (writeMode(mode)) follow(f);
    return f;
}

FILE *fdopen(int fd, const char *mode) {
    REAL(fdopen, NULL);
    int d = writeMode(mode) ? enterFd(K_OPEN, fd, ANY) : GO;
    if (d == FAIL) return NULL;
    FILE *f = real(fd, mode);
    if (d == KILL_AFTER) die();
    if (writeMode(mode)) follow(f);
    return f;
}

FILE *tmpfile(void) {
    REAL(tmpfile, NULL);
    int d = enterPath(K_OPEN, AS_GIVEN, "(tmpfile)");
    if (d == FAIL) return NULL;
    FILE *f = real();
    if (d == KILL_AFTER) die();
    follow(f);
    return f;
}

FILE *tmpfile64(void) {
    REAL(tmpfile64, NULL);
    int d = enterPath(K_OPEN, AS_GIVEN, "(tmpfile)");
    if (d == FAIL) return NULL;
    FILE *f = real();
    if (d == KILL_AFTER) die();
    follow(f);
    return f;
}

/* freopen of a followed stream flushes it first (a write point), then the
 * open of the new file is a point of its own. */
static FILE *reopen(__typeof__(&freopen) real, const char *path, const char *mode, FILE *f) {
    static void *slotClose;
    if (flushPoint(f) == FAIL) {
        int err = errno;
        __typeof__(&fclose) realClose = (__typeof__(&fclose))resolve(&slotClose, "fclose");
        void *buf = unfollow(f);
        if (realClose) realClose(f);
        if (buf) munmap(buf, STREAM_BUFFER);
        errno = err;
        return NULL;
    }
    int d = path != NULL && writeMode(mode) ? enterPath(K_OPEN, AT_FDCWD, path) : GO;
    void *buf = unfollow(f);
    if (d == FAIL) {
        int err = errno;
        __typeof__(&fclose) realClose = (__typeof__(&fclose))resolve(&slotClose, "fclose");
        if (realClose) realClose(f);
        if (buf) munmap(buf, STREAM_BUFFER);
        errno = err;
        return NULL;
    }
    FILE *r = real(path, mode, f);
    if (buf) munmap(buf, STREAM_BUFFER);  /* the stream let go of its buffer on closing its file */
    if (d == KILL_AFTER) die();
    if (writeMode(mode)) follow(r);
    return r;
}

FILE *freopen(const char *path, const char *mode, FILE *f) {
    REAL(freopen, NULL);
    return reopen(real, path, mode, f);
}

FILE *freopen64(const char *path, const char *mode, FILE *f) {
    REAL(freopen64, NULL);
    return reopen((__typeof__(&freopen))real, path, mode, f);
}

int fflush(FILE *f) {
    __typeof__(&fflush) real = (__typeof__(&fflush))resolve(&slotFflush, "fflush");
    if (real == NULL) {
        errno = ENOSYS;
        return EOF;
    }
    if (f != NULL) return flushPoint(f) == FAIL ? EOF : real(f);
    /* All streams: each followed one that holds text is a point. */
    int failed = 0, err = 0;
    for (int i = 0; i < STREAMS; i++) {
        FILE *g = __atomic_load_n(&fl.streams[i].f, __ATOMIC_ACQUIRE);
        if (g != NULL && flushPoint(g) == FAIL) failed = 1, err = errno;
    }
    int r = real(NULL);
    if (failed) errno = err;
    return failed ? EOF : r;
}

/* fclose of a followed stream: the flush of what it holds is a write point,
 * the close of its file a close point. */
int fclose(FILE *f) {
    REAL(fclose, EOF);
    if (followed(f) == NULL) return real(f);
    int err = 0;
    int d = flushPoint(f);
    if (d == FAIL) err = errno;
    int closing = d == FAIL ? GO : enterFd(K_CLOSE, fileno(f), REGULAR_WRITABLE);
    if (closing == FAIL) err = errno;
    void *buf = unfollow(f);
    int r = real(f);
    if (buf) munmap(buf, STREAM_BUFFER);
    if (closing == KILL_AFTER) die();
    if (err) {
        errno = err;
        return EOF;
    }
    return r;
}

/* The seeks of a stream write what it holds first. */
int fseek(FILE *f, long offset, int whence) {
    REAL(fseek, -1);
    return flushPoint(f) == FAIL ? -1 : real(f, offset, whence);
}

int fseeko(FILE *f, off_t offset, int whence) {
    REAL(fseeko, -1);
    return flushPoint(f) == FAIL ? -1 : real(f, offset, whence);
}

int fseeko64(FILE *f, off64_t offset, int whence) {
    REAL(fseeko64, -1);
    return flushPoint(f) == FAIL ? -1 : real(f, offset, whence);
}

int fsetpos(FILE *f, const fpos_t *pos) {
    REAL(fsetpos, -1);
    return flushPoint(f) == FAIL ? -1 : real(f, pos);
}

int fsetpos64(FILE *f, const fpos64_t *pos) {
    REAL(fsetpos64, -1);
    return flushPoint(f) == FAIL ? -1 : real(f, pos);
}

/* rewind reports nothing and clears the stream's error: after a failing
 * flush it goes on, as glibc's does. */
void rewind(FILE *f) {
    static void *slot_;
    __typeof__(&rewind) real = (__typeof__(&rewind))resolve(&slot_, "rewind");
    flushPoint(f);
    if (real) real(f);
}

/* --- Start and end of a process ------------------------------------------ */

/* Maps the control file while the process starts, and follows standard
 * output when it writes to a regular file (get -p into an extraction). */
__attribute__((constructor)) static void faultStart(void) {
    if (control() == NULL) return;
    int flags = fcntl(1, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) follow(stdout);
}

/* At exit, before stdio writes what its streams still hold: the followed
 * streams' flushes are points. */
__attribute__((destructor)) static void faultEnd(void) {
    for (int i = 0; i < STREAMS; i++) {
        FILE *g = __atomic_load_n(&fl.streams[i].f, __ATOMIC_ACQUIRE);
        if (g != NULL) flushPoint(g);
    }
}

// file.cpp - thin wrappers around file-system calls that log their failures in
// one way (messages 110 and 426), free-space tests and the host name (the
// seam through which tests make system calls fail is in osenv.cpp).
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>

#include "etc.h"
#include "msg.h"

static struct {
    char host[257];  // the text of the last hostName
} file;

// Returns the system's message for error number e, or "invalid errno".
const char *errnoText(int e) {
    if (e < 1) return "invalid errno";
    const char *text = strerrordesc_np(e);
    return text ? text : "invalid errno";
}

pid_t forkWithPipe(int fds[2], int flags) {
    if (pipe2(fds, flags) != 0) return error(msgGet(110, errnoText(errno), "pipe")), -1;
    pid_t pid = osEnv.fork();
    if (pid < 0) {
        int e = errno;
        close(fds[0]);
        close(fds[1]);
        error(msgGet(110, errnoText(e), "fork"));
        return -1;
    }
    return pid;
}

// Milliseconds from start to now on the monotonic clock.
static long millisecondsSince(const struct timespec &start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

int childWaitFor(pid_t pid, long limitMs, int *status) {
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long tickMs = 1;
    int result;
    for (;;) {
        pid_t w = waitpid(pid, status, WNOHANG);
        if (w == pid) {
            result = 0;
            break;
        }
        if (w < 0 && errno != EINTR) {
            result = -1;
            break;
        }
        long leftMs = limitMs - millisecondsSince(start);
        if (leftMs <= 0) {
            result = 1;
            break;
        }
        if (pidFd >= 0) {
            struct pollfd ended = {pidFd, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(std::min(leftMs, 1000L * 1000L)));
        } else {
            long pauseMs = std::min(tickMs, leftMs);
            struct timespec pause = {pauseMs / 1000, (pauseMs % 1000) * 1000000L};
            nanosleep(&pause, nullptr);
            tickMs = std::min(tickMs * 2, 50L);
        }
    }
    if (pidFd >= 0) {
        int e = errno;
        close(pidFd);
        errno = e;
    }
    return result;
}

// Opens path; the descriptor goes to *fd.  Returns 0, or 1 after message 426.
int openFile(int *fd, const char *path, int flags, mode_t mode) {
    *fd = open(path, flags, mode);
    if (*fd < 0) return error(msgGet(426, errnoText(errno), "open", path));
    return 0;
}

// Makes one directory.  Returns 0, or 1 after message 110.
int makeDir(const char *path, mode_t mode) {
    if (mkdir(path, mode) != 0) return error(msgGet(110, errnoText(errno), "mkdir"));
    return 0;
}

// Changes the mode of path.  Returns 0, or 1 after message 426.
int changeMode(const char *path, mode_t mode) {
    if (chmod(path, mode) != 0) return error(msgGet(426, errnoText(errno), "chmod", path));
    return 0;
}

// Renames oldPath to newPath.  Returns 0, or 1 after message 110.
int reName(const char *oldPath, const char *newPath) {
    if (rename(oldPath, newPath) != 0) return error(msgGet(110, errnoText(errno), "rename"));
    return 0;
}

// Removes an empty directory.  Returns 0, or 1 after message 426.
int removeDir(const char *path) {
    if (rmdir(path) != 0) return error(msgGet(426, errnoText(errno), "rmdir", path));
    return 0;
}

// Tests that the process may write path.  Returns 0, or 1 after message 426.
int writeAccess(const char *path) {
    if (access(path, W_OK) != 0) return error(msgGet(426, errnoText(errno), "access", path));
    return 0;
}

// Gives path the group gid, keeping its owner; the outcome is not examined.
int changeGroup(const char *path, gid_t gid) {
    (void)!chown(path, static_cast<uid_t>(-1), gid);
    return 0;
}

// Returns 1 when path exists, else 0.
int fileIsThere(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? 1 : 0;
}

// Returns non-zero when path is a directory, else 0.
int dirExists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns 1 when path is not a directory and its owner may execute it.
int isFileExecutable(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return !S_ISDIR(st.st_mode) && (st.st_mode & S_IXUSR) ? 1 : 0;
}

// Returns 1 when text contains a '.', else 0.
int isDotNotation(const char *text) { return strchr(text, '.') ? 1 : 0; }

// Puts the size of path in bytes into *size.  Returns 0, or 1 with size 0.
int getFileSize(const char *path, off_t *size) {
    struct stat st;
    if (stat(path, &st) != 0) {
        *size = 0;
        return 1;
    }
    *size = st.st_size;
    return 0;
}

// stat(path).  Returns 0 or 1.
int statFile(const char *path, struct stat *buf) { return stat(path, buf) == 0 ? 0 : 1; }

// statvfs(path) through the seam.  Returns 0 or 1.
int statFileSystem(const char *path, struct statvfs *buf) {
    return osEnv.statvfs(path, buf) == 0 ? 0 : 1;
}

// Returns 0 when the file system of path has at least 5 blocks free for
// ordinary users, 1 when not, -1 when statvfs fails.
int isBlocksAvail(const char *path) {
    struct statvfs fs;
    if (statFileSystem(path, &fs) != 0) return -1;
    return fs.f_bavail >= 5 ? 0 : 1;
}

// Returns 0 when the file system of path has room for size bytes and 5 blocks
// more (free blocks for ordinary users at least size / block size + 5), 1
// when not, -1 when statvfs fails.  Free blocks are counted in units of the
// fragment size, which Linux reports apart from the preferred block size.
int isFileSizeAvail(const char *path, unsigned long size) {
    struct statvfs fs;
    if (statFileSystem(path, &fs) != 0) return -1;
    unsigned long block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    if (block == 0) return -1;
    return fs.f_bavail >= size / block + 5 ? 0 : 1;
}

// Returns this machine's host name in a static buffer.
char *hostName() {
    if (gethostname(file.host, sizeof file.host - 1) != 0) file.host[0] = '\0';
    file.host[sizeof file.host - 1] = '\0';
    return file.host;
}

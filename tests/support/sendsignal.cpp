// sendsignal.cpp - signals sent only to processes checked first (sendsignal.h).
#include "sendsignal.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads the real uid of pid from /proc/PID/status.  Returns 0, or -1 with
// errno ESRCH when the process is gone.
static int processOwner(pid_t pid, uid_t *uid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE *f = fopen(path, "r");
    if (f == nullptr) return errno = ESRCH, -1;
    char line[256];
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        if (strncmp(line, "Uid:", 4) == 0) {
            *uid = static_cast<uid_t>(strtoul(line + 4, nullptr, 10));
            found = true;
        }
    }
    fclose(f);
    return found ? 0 : (errno = ESRCH, -1);
}

// The parent (field 4) or the process group (field 5) of pid from
// /proc/PID/stat, -1 when it is gone.
static pid_t processField(pid_t pid, bool group) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = fopen(path, "r");
    if (f == nullptr) return -1;
    char text[1024];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    const char *close = strrchr(text, ')');  // the name may hold blanks and ')'
    char state;
    long ppid, pgrp;
    if (close == nullptr || sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) return -1;
    return static_cast<pid_t>(group ? pgrp : ppid);
}

// The process group of pid, -1 when it is gone.
static pid_t processGroup(pid_t pid) { return processField(pid, true); }

bool startedByUs(pid_t pid) {
    pid_t self = getpid();
    // A chain of parents ends at 1 (or 0 beyond a namespace's root); the
    // bound guards against a chain that changes while it is read.
    for (int depth = 0; pid > 1 && depth < 4096; depth++) {
        pid_t parent = processField(pid, false);
        if (parent == self) return true;
        pid = parent;
    }
    return false;
}

int signalOwned(pid_t pid, uid_t owner, int sig) {
    if (pid <= 1) return errno = EINVAL, -1;
    // The pidfd holds the process that has pid now: when it ends and the pid
    // goes to another process before the checks below, the send fails.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return -1;
    uid_t uid;
    int rc;
    if (processOwner(pid, &uid) != 0) rc = -1;
    else if (uid != owner || !startedByUs(pid)) rc = (errno = EPERM, -1);
    else rc = static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

int signalGroupOwned(pid_t leader, uid_t owner, int sig) {
    if (leader <= 1) return errno = EINVAL, -1;
    // Every member, the leader too when it still runs, must be owner's; the
    // leader itself may have ended.
    DIR *d = opendir("/proc");
    if (d == nullptr) return -1;
    int members = 0, others = 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        pid_t pid = static_cast<pid_t>(atol(e->d_name));
        uid_t uid;
        if (processGroup(pid) != leader || processOwner(pid, &uid) != 0) continue;
        if (uid == owner && startedByUs(pid)) members++;
        else others++;
    }
    closedir(d);
    if (others > 0) return errno = EPERM, -1;
    if (members == 0) return errno = ESRCH, -1;
    return kill(-leader, sig);
}

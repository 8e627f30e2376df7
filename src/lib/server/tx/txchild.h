// txchild.h - the forked children of the file transactions that make an
// archive or queue a notification: the child's texts come back through a
// pipe into the request's message buffer while the worker waits, the
// child's pid in gc_pid meanwhile.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "etc.h"
#include "msg.h"
#include "session.h"
#include "svlog.h"
#include "vc.h"

// Runs body in a forked child whose texts come back through a pipe into
// msgBuff (at most MSG_BUFF_SIZE - 1 characters in all).  Returns the
// child's exit status, or -1 when no pipe could be made (logged).  A failed
// fork ends the worker.
template <typename Body>
inline int runChild(Body body, bool realUid, char *msgBuff) {
    int fds[2];
    if (pipe(fds) != 0) {
        error(msgGet(110, errnoText(errno), "pipe"));
        return -1;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        error(msgGet(110, errnoText(errno), "fork"));
        _exit(1);
    }
    if (pid == 0) {
        close(fds[0]);
        if (realUid && setuid(getuid()) != 0) _exit(1);
        // After setuid, which clears it: the child ends with the worker.
        if (vcChildOfWorker(parent) != 0) _exit(1);
        static char childMsg[MSG_BUFF_SIZE];
        childMsg[0] = '\0';
        int rc = body(childMsg);
        if (rc != 0) {
            size_t n = strlen(childMsg);
            for (size_t done = 0; done < n;) {
                ssize_t w = write(fds[1], childMsg + done, n - done);
                if (w <= 0) break;
                done += static_cast<size_t>(w);
            }
        }
        _exit(rc == 0 ? 0 : (rc & 0xff) ? (rc & 0xff) : 1);
    }
    setpgid(pid, pid);
    gc_pid = pid;
    close(fds[1]);
    size_t n = strlen(msgBuff);
    char c;
    while (read(fds[0], &c, 1) == 1) {
        if (n < MSG_BUFF_SIZE - 1) msgBuff[n++] = c;
    }
    msgBuff[n] = '\0';
    int status = mywait(pid);
    gc_pid = 0;
    close(fds[0]);
    return status;
}


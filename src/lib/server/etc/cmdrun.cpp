// cmdrun.cpp - how a worker starts child programs: the runner of user exits
// and other programs whose output belongs in the reply, the server's own
// system(), waiting for one child, copying a file, and the account under
// which children act for the user.
//
// Runs in workers.  While a child runs its pid is in gc_pid, so that the
// signal handlers can kill it before they end or restart the worker; every
// wait here blocks until the child has ended.  The child of cmdRun (a user
// exit) leads a process group of its own, which the handlers kill whole, and
// a noted halt or restart ends the read of its output at once.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "etc.h"
#include "exits.h"
#include "msg.h"

volatile pid_t gc_pid;
volatile sig_atomic_t gc_group;
volatile sig_atomic_t gc_stop;

constexpr size_t MSG_TEXT_LIMIT = MSG_BUFF_SIZE - 1;  // characters a message text may hold

// Waits for pid, retrying interrupted waits.  Returns its wait status, or -1.
static int waitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Removes the chatter between the first "WARNING:" and the last "(ge18)\n"
// marker line from the output appended at text + from.
static void filterOutput(char *text, size_t from) {
    std::string out = text + from;
    size_t warning = out.find("WARNING:");
    if (warning == std::string::npos) return;
    size_t marker = out.rfind("(ge18)\n");
    if (marker == std::string::npos || marker < warning) return;
    out.erase(warning, marker + 7 - warning);
    memcpy(text + from, out.c_str(), out.size() + 1);
}

// Runs program with argv in a child through execFunction, with the real ids,
// as the leader of a process group of its own, ended with SIGKILL when the
// worker ends before it (a worker killed outright cannot kill it itself, and
// the child's work belongs to the worker's request).  Standard error, and
// standard output unless outFd >= 0, go to a pipe whose text is appended to
// msgBuf (a message buffer) up to its limit; a halt or restart noted
// meanwhile (gc_stop) ends the reading.  Returns the child's wait status, or
// -1 when no child could be started.
int cmdRun(ExecFunction execFunction, int outFd, const char *program, char *const argv[], char *msgBuf) {
    int fds[2];
    pid_t worker = getpid();
    pid_t pid = forkWithPipe(fds, 0);
    if (pid < 0) return -1;
    if (pid == 0) {
        setpgid(0, 0);
        if (dup2(fds[1], 2) < 0 || dup2(outFd >= 0 ? outFd : fds[1], 1) < 0) {
            error(msgGet(110, errnoText(errno), "dup2"));
            _exit(255);
        }
        if (outFd >= 0) close(outFd);
        close(fds[0]);
        close(fds[1]);
        if (setgid(getgid()) != 0 || setuid(getuid()) != 0) _exit(255);
        // After the change of ids, which clears the death signal; a worker
        // that ended before it was set is seen in the parent pid.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != worker) _exit(255);
        execFunction(program, argv);
        _exit(255);
    }
    setpgid(pid, pid);  // whichever of the two runs first makes the group
    gc_group = 1;
    gc_pid = pid;
    if (gc_stop) kill(-pid, SIGKILL);  // noted before the child was known
    close(fds[1]);
    size_t start = strnlen(msgBuf, MSG_BUFF_SIZE);
    size_t used = start;
    while (used < MSG_TEXT_LIMIT && !gc_stop) {
        ssize_t n = read(fds[0], msgBuf + used, MSG_TEXT_LIMIT - used);
        if (n < 0 && errno == EINTR) continue;  // the loop looks at gc_stop
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    msgBuf[used] = '\0';
    filterOutput(msgBuf, start);
    close(fds[0]);
    int status = waitChild(pid);
    gc_pid = 0;
    gc_group = 0;
    return status;
}

// Waits until child pid has ended; returns its exit code, 128 plus the
// signal's number when a signal ended it (a killed child never counts as a
// success), or -1 when waiting fails.
int mywait(pid_t pid) {
    int status = waitChild(pid);
    if (status < 0) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The server's system(): runs commandLine with "/bin/sh -c", without standard
// input, output or error.  Returns the shell's exit code (0 for a shell ended
// by a signal), 127 when the shell cannot start, -1 when no child could be
// made or waited for, 1 for a NULL command line.  Only command lines built
// from paths the server made itself come here.
int tavoSystem(const char *commandLine) {
    if (commandLine == nullptr) return 1;
    struct sigaction ignore = {}, oldInt, oldQuit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t chld, oldMask;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &oldMask);

    int status;
    pid_t pid = osEnv.fork();
    if (pid == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        sigprocmask(SIG_SETMASK, &oldMask, nullptr);
        for (int fd = 0; fd < 20; fd++) close(fd);
        execl("/bin/sh", "sh", "-c", commandLine, static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        status = -1;
    } else {
        gc_pid = pid;
        status = waitChild(pid);
        if (status != -1 && status != 0) status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    gc_pid = 0;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    return status;
}

// tavoSystem, with a shell that could not run reported as message 110 and 1.
int run(const char *commandLine) {
    int rc = tavoSystem(commandLine);
    if (rc == -1 || rc == 127) return error(msgGet(110, errnoText(errno), "system"));
    return rc;
}

// Copies from to to with "cp -p", run with an argument vector so that no
// shell sees the paths.  Returns 0, or 1 after message 426.
int cpFile(const char *from, const char *to) {
    pid_t pid = osEnv.fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl("/bin/cp", "cp", "-p", "--", from, to, static_cast<char *>(nullptr));
        _exit(127);
    }
    int e = errno;
    int status = pid < 0 ? -1 : waitChild(pid);
    if (status != 0) {
        const char *why = pid < 0 ? errnoText(e) : "invalid errno";
        return error(msgGet(426, why, "cp", from));
    }
    return 0;
}

// Puts into *gid and *uid the ids of the system account named login (the
// session's effective user); with no such account, the real ids of tavod.
void GetEffectiveLogin(const char *login, gid_t *gid, uid_t *uid) {
    struct passwd *pw = login ? getpwnam(login) : nullptr;
    if (pw) {
        *gid = pw->pw_gid;
        *uid = pw->pw_uid;
    } else {
        *gid = getgid();
        *uid = getuid();
    }
}

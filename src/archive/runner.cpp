// runner.cpp - the command runner of the archive and restore programs (see
// runner.h).  The child gets a process group of its own, so that a run that
// must be stopped (a buffer overflow, a termination signal) kills the shell
// and everything it started, and the child is always reaped before the call
// returns: no command outlives the run that started it.
#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "answers.h"
#include "msg.h"

char stdOutBuf[STDOUT_BUF_SIZE];
char stdErrBuf[STDERR_BUF_SIZE];
pid_t gc_pid = -1;
volatile sig_atomic_t runnerHalt = 0;

// Copies catalog message n (formatted with cmd where it has a placeholder)
// into err of size bytes, replacing what it held.
static void runnerMessage(char *err, size_t size, int n, const char *cmd = "") {
    snprintf(err, size, "%s", msgGet(n, cmd));
}

// Closes every descriptor of fds that is open (>= 0).
static void closeAll(int *fds, int n) {
    for (int i = 0; i < n; i++) {
        if (fds[i] >= 0) close(fds[i]);
        fds[i] = -1;
    }
}

// Kills child pid with its process group and reaps it.
static void killAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Waits for pid without end (again after a signal); returns its exit status,
// or -1 when it did not exit normally or cannot be waited for.
static int reap(pid_t pid) {
    int status;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return -1;
        if (runnerHalt) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);  // a child that stays in the program's group
        }
    }
}

// The child of both entry points: the shell with cmd on the descriptors it
// was given; exits 1 when the shell cannot be run or cmd is NULL.
void execCmdChild(const char *cmd) {
    if (cmd != nullptr) {
        execl("/usr/bin/sh", "sh", "-c", cmd, static_cast<char *>(nullptr));
        dprintf(2, "tavoarchive or tavorestore error has occurred: %s\n", strerror(errno));
    }
    _exit(1);
}

// Appends n bytes of chunk to buf (size bytes, used bytes held so far).
// Returns 0, or 1 when they would leave no room for the terminator.
static int collect(char *buf, size_t size, size_t *used, const char *chunk, size_t n) {
    if (*used + n + 1 > size) return 1;
    memcpy(buf + *used, chunk, n);
    *used += n;
    return 0;
}

int send_command(const char *cmd, char *out, size_t outSize, char *err, size_t errSize) {
    int in[2] = {-1, -1}, po[2] = {-1, -1}, pe[2] = {-1, -1};
    out[0] = '\0';
    if (pipe(in) != 0) return runnerMessage(err, errSize, 1298), -1;
    if (pipe(po) != 0) {
        closeAll(in, 2);
        return runnerMessage(err, errSize, 1299), -1;
    }
    if (pipe(pe) != 0) {
        closeAll(in, 2);
        closeAll(po, 2);
        return runnerMessage(err, errSize, 1300), -1;
    }
    fflush(nullptr);
    gc_pid = fork();
    if (gc_pid < 0) {
        closeAll(in, 2);
        closeAll(po, 2);
        closeAll(pe, 2);
        return runnerMessage(err, errSize, 1301), -1;
    }
    if (gc_pid == 0) {
        dup2(in[0], 0);
        dup2(po[1], 1);
        dup2(pe[1], 2);
        int all[6] = {in[0], in[1], po[0], po[1], pe[0], pe[1]};
        for (int fd : all) {
            if (fd > 2) close(fd);
        }
        setpgid(0, 0);
        execCmdChild(cmd);
    }
    pid_t pid = gc_pid;
    setpgid(pid,
            pid);  // also here, so that a kill right after the fork reaches the group
    close(in[0]);
    close(in[1]);  // the command finds end of file on its standard input at once
    close(po[1]);
    close(pe[1]);
    err[0] = '\0';
    fcntl(po[0], F_SETFL, O_NONBLOCK);
    fcntl(pe[0], F_SETFL, O_NONBLOCK);
    struct Stream {
        int fd;
        char *buf;
        size_t size, used;
        int overflow, readFail;
    } streams[2] = {{pe[0], err, errSize, 0, 1670, 1302}, {po[0], out, outSize, 0, 1669, 1303}};
    int open = 2;
    int failed = 0;      // the message that stops the run, 0 while none
    bool ended = false;  // the child was seen to end
    int status = -1;
    while (open > 0 && failed == 0 && !runnerHalt) {
        struct pollfd fds[2];
        Stream *of[2];
        int n = 0;
        for (auto &s : streams) {
            if (s.fd < 0) continue;
            of[n] = &s;
            fds[n++] = {s.fd, POLLIN, 0};
        }
        int rc = poll(fds, n, ended ? 0 : 1000);
        if (rc < 0 && errno != EINTR) break;
        if (rc <= 0) {
            // Nothing waiting: the run ends when the child has ended and
            // its pipes are drained (a background grandchild may keep them
            // open for ever).
            if (ended) break;
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                ended = true;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            continue;
        }
        for (int i = 0; i < n && failed == 0; i++) {
            if (fds[i].revents == 0) continue;
            Stream &s = *of[i];
            char chunk[1024];
            ssize_t got = read(s.fd, chunk, sizeof chunk);
            if (got == 0) {
                close(s.fd);
                s.fd = -1;
                open--;
            } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
                failed = s.readFail;
            } else if (got > 0 && collect(s.buf, s.size, &s.used, chunk, static_cast<size_t>(got)) != 0) {
                failed = s.overflow;
            }
        }
    }
    for (auto &s : streams) {
        if (s.fd >= 0) close(s.fd);
        s.buf[s.used] = '\0';
    }
    if (failed != 0 || runnerHalt) {
        if (!ended) killAndReap(pid);
        if (failed != 0) {
            out[0] = '\0';
            runnerMessage(err, errSize, failed, cmd ? cmd : "");
        }
        return -1;
    }
    if (!ended) status = reap(pid);
    return status;
}

int execCmdParent(pid_t pid, char *err) {
    int status;
    for (;;) {
        pid_t r = wait(&status);
        if (r < 0 && errno == EINTR) {
            if (runnerHalt) kill(pid, SIGKILL);
            continue;
        }
        if (r < 0) return runnerMessage(err, STDERR_BUF_SIZE, 1489), -1;
        if (r != pid) return runnerMessage(err, STDERR_BUF_SIZE, 1490), -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

int send_command_no_pipes(const char *cmd, char *err) {
    fflush(nullptr);
    gc_pid = fork();
    if (gc_pid < 0) return runnerMessage(err, STDERR_BUF_SIZE, 1301), -1;
    if (gc_pid == 0) {
        // The operator's terminal: the command stays in the program's
        // process group, so that it may read the terminal.
        execCmdChild(cmd);
    }
    return execCmdParent(gc_pid, err);
}

std::string shellWord(const char *text) {
    std::string word = "'";
    for (const char *p = text; *p; p++) {
        if (*p == '\'') word += "'\\''";
        else word += *p;
    }
    return word + "'";
}

int runShell(const std::string &cmd) {
    stdOutBuf[0] = stdErrBuf[0] = '\0';
    return send_command(cmd.c_str(), stdOutBuf, sizeof stdOutBuf, stdErrBuf, sizeof stdErrBuf);
}

int commandFailed(int status) { return status != 0 || stdErrBuf[0] != '\0'; }

std::string commandFault(const std::string &cmd, int status) {
    if (stdErrBuf[0] != '\0') return stdErrBuf;
    if (stdOutBuf[0] != '\0') return stdOutBuf;
    if (status < 0) return msgGet(1727, cmd.c_str());
    return msgGet(1726, cmd.c_str(), status);
}

int safeEntryName(const std::string &name) {
    if (name.empty() || name[0] == '/') return 0;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return 0;
    }
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return 0;
        if (slash == std::string::npos) return 1;
        start = slash + 1;
    }
}

int runOnTerminal(const std::string &cmd, FILE *out, int *runnerFailed) {
    stdErrBuf[0] = '\0';
    fflush(out);
    int status = send_command_no_pipes(cmd.c_str(), stdErrBuf);
    *runnerFailed = stdErrBuf[0] != '\0';
    if (*runnerFailed) {
        fputs(stdErrBuf, out);
        fflush(out);
    }
    return status;
}

int runWithFiles(const std::vector<std::string> &argv, const char *dir, const char *inPath, const char *outPath,
                 FILE *echo, std::string *errText) {
    errText->clear();
    int in = open(inPath, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return *errText = std::string(inPath) + ": " + strerror(errno), -2;
    int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (out < 0) {
        *errText = std::string(outPath) + ": " + strerror(errno);
        close(in);
        return -2;
    }
    int pe[2];
    if (pipe2(pe, O_CLOEXEC) != 0) {
        close(in);
        close(out);
        return *errText = msgGet(1300), -2;
    }
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    gc_pid = fork();
    if (gc_pid < 0) {
        close(in);
        close(out);
        close(pe[0]);
        close(pe[1]);
        return *errText = msgGet(1301), -2;
    }
    if (gc_pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(pe[1], 2);
        if (chdir(dir) != 0) {
            dprintf(2, "%s: %s\n", dir, strerror(errno));
            _exit(127);
        }
        execvp(args[0], args.data());
        dprintf(2, "tavoarchive or tavorestore error has occurred: %s: %s\n", args[0], strerror(errno));
        _exit(127);
    }
    pid_t pid = gc_pid;
    close(in);
    close(out);
    close(pe[1]);
    // The error pipe is read until its end; a noted signal kills the command.
    for (;;) {
        if (runnerHalt) kill(pid, SIGKILL);
        struct pollfd p = {pe[0], POLLIN, 0};
        int rc = poll(&p, 1, 1000);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) continue;
        char chunk[1024];
        ssize_t got = read(pe[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        errText->append(chunk, static_cast<size_t>(got));
        if (echo != nullptr) {
            fwrite(chunk, 1, static_cast<size_t>(got), echo);
            fflush(echo);
        }
    }
    close(pe[0]);
    return reap(pid);
}

int checkShellDir(const char *dir, FILE *out) {
    runShell("cd " + shellWord(dir));
    if (stdErrBuf[0] != '\0') return sayOn(out, 1420, dir, stdErrBuf), 1;
    return 0;
}

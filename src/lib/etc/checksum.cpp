// checksum.cpp - file checksums as the system's sum command prints them.
//
// The version-control layer compares two checksum texts to prove that a file
// went into an archive unchanged.  The sum is computed here, in the process,
// with the algorithm of /bin/sum (the BSD 16-bit rotating sum, printed as five
// digits), so no shell ever sees a path and the outcome of the SCCS get that
// feeds it is known: a failing get is a failing checksum.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "etc.h"
#include "msg.h"

volatile pid_t *checksumChildPid;

// Starts an empty sum.
void sumInit(SumState *state) {
    state->checksum = 0;
    state->bytes = 0;
}

// Adds length bytes of data to the sum.
void sumUpdate(SumState *state, const unsigned char *data, size_t length) {
    unsigned c = state->checksum;
    for (size_t i = 0; i < length; i++) {
        c = (c >> 1) + ((c & 1) << 15);
        c = (c + data[i]) & 0xffff;
    }
    state->checksum = c;
    state->bytes += length;
}

// Puts the checksum text (the first word sum prints) into out.
void sumText(const SumState *state, char *out) {
    snprintf(out, CHECKSUM_SIZE, "%05u", state->checksum);
}

// Reads descriptor fd to its end into the sum.  Returns 0, or the errno of a
// failed read.
static int sumDescriptor(int fd, SumState *state) {
    unsigned char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        sumUpdate(state, buf, static_cast<size_t>(n));
    }
}

// Puts the checksum of the file path into out.  Returns 0, or 1 after a
// logged failure.
int getCheckSum(const char *path, char *out) {
    int fd;
    if (openFile(&fd, path, O_RDONLY, 0) != 0) return 1;
    SumState state;
    sumInit(&state);
    int e = sumDescriptor(fd, &state);
    close(fd);
    if (e != 0) return error(msgGet(110, errnoText(e), "read"));
    sumText(&state, out);
    return 0;
}

// Puts the checksum of version sid of the SCCS archive sfile into out, without
// writing the version to disk: "get -r<sid> -s -p -k sfile" from TAVO_VCBIN
// runs as a child and its output is summed as it arrives.  Returns 0, or 1
// when TAVO_VCBIN is unset, the child cannot run, or get fails or is killed.
int getSCCSCheckSum(const char *sfile, const char *sid, char *out) {
    char *bin = env("TAVO_VCBIN");
    if (bin == nullptr) return error(msgGet(110, "TAVO_VCBIN is not set", "get"));
    std::string program = std::string(bin) + "/get";
    std::string rev = std::string("-r") + sid;
    free(bin);

    int fds[2];
    pid_t pid = forkWithPipe(fds, 0);
    if (pid < 0) return 1;
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        const char *argv[] = {"get", rev.c_str(), "-s", "-p", "-k", sfile, nullptr};
        execv(program.c_str(), const_cast<char *const *>(argv));
        _exit(127);
    }
    if (checksumChildPid) *checksumChildPid = pid;
    close(fds[1]);
    SumState state;
    sumInit(&state);
    int e = sumDescriptor(fds[0], &state);
    close(fds[0]);
    // The sum counts only when get is known to have ended well: a failed wait
    // (SIGCHLD ignored, the child reaped elsewhere) is a failure too.
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    int waitErrno = errno;
    if (checksumChildPid) *checksumChildPid = 0;
    if (waited != pid) return error(msgGet(110, errnoText(waitErrno), "waitpid"));
    if (e != 0) return error(msgGet(110, errnoText(e), "read"));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        char why[64];
        if (WIFSIGNALED(status))
            snprintf(why, sizeof why, "signal %d", WTERMSIG(status));
        else
            snprintf(why, sizeof why, "exit status %d", WEXITSTATUS(status));
        return error(msgGet(110, why, "get"));
    }
    sumText(&state, out);
    return 0;
}

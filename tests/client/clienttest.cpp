// clienttest.cpp - helpers of the client tests (see clienttest.h).
#include "clienttest.h"
#include "sendsignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// For example, pk('S', "abc") gives \x01S0003abc. The header is always cut to six bytes, so a
// payload must stay within 9999 bytes for its length to fit the four digits.
std::string pk(char type, const std::string &payload) {
    char header[8];
    snprintf(header, sizeof header, "\x01%c%04zu", type, payload.size());
    return std::string(header, 6) + payload;
}

// Reads the whole file at path ("" when it cannot be read).
static std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

CapturedStdout::CapturedStdout() {
    char name[] = "/tmp/clstdoutXXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    // Text buffered before the capture must reach the old output, so it is flushed before
    // descriptor 1 is switched.
    fflush(stdout);
    saved_ = dup(1);
    dup2(fd, 1);
    close(fd);
}

CapturedStdout::~CapturedStdout() {
    // Flushed while descriptor 1 still points at the scratch file; later, the leftover text would
    // land in the restored output.
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    unlink(path_.c_str());
}

std::string CapturedStdout::text() {
    fflush(stdout);
    return slurp(path_);
}

ScratchDir::ScratchDir() {
    char name[] = "/tmp/clscratchXXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // path_ is empty when mkdtemp failed. The error_code overload reports a failed removal without
    // throwing from the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::string> &env, const char *stdinText) {
    ScratchDir dir;
    std::string in = dir.path() + "/stdin", out = dir.path() + "/stdout", err = dir.path() + "/stderr";
    if (stdinText) std::ofstream(in, std::ios::binary) << stdinText;

    std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // These arrays only borrow the characters of program, args and envStrings, so those strings
    // must stay unchanged until execve.
    std::vector<char *> argv, envp;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : envStrings) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (stdinText) {
            int fd = open(in.c_str(), O_RDONLY);
            dup2(fd, 0);
            close(fd);
        } else {
            // The next open gets descriptor 0, the lowest free one; close(o) below then leaves it
            // closed for the program.
            close(0);
        }
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        close(o);
        close(e);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails, which the caller sees as status 127. _exit skips the
        // destructors, so the child does not remove the parent's scratch directory.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > end) {
            if (signalOwned(pid, geteuid(), SIGKILL) == 0) waitpid(pid, &status, 0);
            break;
        }
        // With no descriptors, poll is just a 5 ms sleep between checks.
        poll(nullptr, 0, 5);
    }
    // A program ended by a signal fails this test and keeps status -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

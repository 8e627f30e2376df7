// Every command-line program started with standard descriptors closed,
// against the stand-in server: the connection never takes descriptor 0, 1
// or 2, so what the program writes to standard output or error never goes
// into the socket (the stand-in sees a well-formed exchange that ends with
// the kill packet), and output to a closed standard output fails with the
// program's message and a failing status instead of vanishing.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin.h"

namespace {

using Strings = std::vector<std::string>;

// One command line of each program that succeeds on the stand-in's default
// replies; with -verbose most write a success sentence to standard output
// (sentence), the others only the server's text, which the stand-in leaves
// empty.
const struct {
    const char *program;
    Strings args;
    bool sentence = true;
} programs[] = {
    {"Access", {"-delete", "-login", "u", "-component", "c", "-authority", "a"}},
    {"Approval", {"-accept", "-release", "r1", "-defect", "1"}},
    {"Approver", {"-delete", "-login", "u", "-release", "r1"}},
    {"Component", {"-delete", "c"}},
    {"Defect", {"-accept", "1", "-answer", "program_defect"}},
    {"Environment", {"-delete", "e", "-release", "r1"}},
    {"Feature", {"-accept", "1"}, false},
    {"File", {"-lock", "a.txt", "-release", "r1"}},
    {"Fix", {"-activate", "-defect", "1", "-release", "r1", "-component", "c"}, false},
    {"Host", {"-delete", "u@localhost", "-login", "u"}},
    {"Inclusion", {"-create", "-level", "l1", "-release", "r1", "-defect", "1"}},
    {"Level", {"-delete", "l1", "-release", "r1"}},
    {"Linkage", {"-create", "-defect", "1", "2", "-release", "r1"}},
    // Migrate reads a local archive before it connects: its start is
    // that of every program (tests/txfile).
    {"Notify", {"-delete", "-login", "u", "-component", "c", "-interest", "all"}},
    {"Release", {"-delete", "r1"}},
    {"Report", {"-view", "fileView"}, false},
    {"Size", {"-accept", "-feature", "1", "-component", "c", "-release", "r1"}, false},
    {"Test", {"-accept", "-defect", "1", "-release", "r1", "-environment", "e"}},
    {"Track", {"-commit", "-release", "r1", "-defect", "1"}, false},
    {"User", {"-delete", "u"}, false},
    {"Verify", {"-accept", "-defect", "1"}, false},
};

// What a run left: its exit status (-1 when a signal ended it), its
// standard output and error where they were open.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs program with args, TAVO_FAMILY at the stand-in and the descriptors
// in closed (bit n: descriptor n) closed; the others are pipes read here
// (standard input: /dev/null).  Killed after 20 seconds.
ProgramRun runClosed(const std::string &program, const Strings &args, const std::string &family, int closed) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::string familyVar = "TAVO_FAMILY=" + family;
    std::vector<const char *> argv = {program.c_str()};
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const char *envp[] = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", familyVar.c_str(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(126);
        for (int fd = 0; fd < 3; fd++)
            if (closed & (1 << fd)) close(fd);
        execve(program.c_str(), const_cast<char **>(argv.data()), const_cast<char **>(envp));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ProgramRun r;
    char buf[4096];
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && poll(fds, 2, 20000) > 0) {
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);
    if (open > 0) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// True when err tells of output that did not reach standard output whole.
bool toldOutputFailed(const std::string &err) {
    return err.find("0011-294") != std::string::npos || err.find("0011-295") != std::string::npos;
}

TEST(ClosedStandardDescriptors, NoProgramWritesIntoItsConnectionAndAClosedOutputFails) {
    for (const auto &p : programs) {
        std::string program = std::string(BIN_DIR) + "/" + p.program;
        Strings args = p.args;
        args.push_back("-verbose");
        std::string whole;
        for (int closed : {0, 1, 2, 4, 7}) {
            std::string what = std::string(p.program) + " with the descriptors of mask " + std::to_string(closed) +
                               " closed";
            StandIn server;
            ASSERT_EQ(standinStart(&server), 0);
            ProgramRun r = runClosed(program, args, standinAddress(server), closed);
            std::vector<std::string> log = standinFinish(&server);
            EXPECT_NE(r.status, -1) << what << ": ended by a signal";
            EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l[0] == '?'; }), 0)
                << what << ": the stand-in took something that is no packet";
            EXPECT_FALSE(log.empty() || log.back() != "K") << what << ": the session did not end in step";
            if (closed == 0) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_EQ(r.out.empty(), !p.sentence) << what << ": the success sentence";
                whole = r.out;
            } else if ((closed & 2) && p.sentence) {
                EXPECT_NE(r.status, 0) << what << ": output to a closed standard output";
                if (!(closed & 4)) EXPECT_TRUE(toldOutputFailed(r.err)) << what << ": " << r.err;
            } else {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_EQ(r.out, whole) << what;
            }
        }
    }
}

}  // namespace

// shellfixture.cpp - the family, tavod and shell runs of ShellFixture.
#include "shellfixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <algorithm>

#include "needs.h"
#include "sandbox.h"

namespace {

// Reads the two pipes out and err to their ends together, so that a command
// that fills one of them while the other is still open never waits for us.
void drainBoth(int out, int err, std::string *outText, std::string *errText) {
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string *texts[2] = {outText, errText};
    int open = 2;
    char buf[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                texts[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                open--;
            }
        }
    }
}

}  // namespace

// Enters the sandbox, makes the family and starts tavod with one slot.
void ShellFixture::SetUp() {
    std::string why;
    SandboxFiles files;
    files.hosts = "127.0.0.1 localhost\n";
    if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", "localhost", "-superuser", "root"};
    ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
    TavodStart run;
    beforeTavod();
    TavodOptions tavod;
    tavod.env = tavodEnv;
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run, tavod), 0);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    address = family.name + "@127.0.0.1@" + std::to_string(family.port);
}

// Stops tavod and removes the family.
void ShellFixture::TearDown() { familyRemove(&family); }

// Runs command; see shellfixture.h.
Shell ShellFixture::sh(const std::string &command, const std::vector<std::string> &env) {
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    std::string path = std::string("PATH=") + CLIENT_DIR + ":/usr/bin:/bin";
    std::string familyVar = "TAVO_FAMILY=" + address;
    std::vector<const char *> envp = {path.c_str(), familyVar.c_str()};
    for (const std::string &e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Shell r;
    drainBoth(out[0], err[0], &r.out, &r.err);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads a file of the family's home.
std::string ShellFixture::homeFile(const std::string &relative) const {
    std::ifstream in(family.home + "/" + relative, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The mail texts in the notification queue's message directory, sorted.
std::vector<std::string> ShellFixture::queuedMails() const {
    std::vector<std::string> out;
    if (DIR *d = opendir((family.home + "/queue/messages").c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] != '.') out.push_back(homeFile(std::string("queue/messages/") + e->d_name));
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

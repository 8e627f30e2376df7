// sandbox.cpp - private namespaces for tests that run servers (sandbox.h).
#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

static struct {
    bool active;
    std::string dir;       // scratch directory
    std::string services;  // the private services file
    int logFd = -1;        // the /dev/log socket
    std::deque<std::pair<std::string, int>> queue;  // entries received, not yet read: text, priority
} sandbox;

// Returns errno's text for a failed step.
static std::string failed(const std::string &step) { return step + ": " + strerror(errno); }

// Replaces /dev by a tmpfs that holds the machine's device nodes (bound one
// by one) and a log socket of our own, so the sandbox has a /dev/log.
static int privateDev(std::string *why) {
    char t[] = "/tmp/sandboxdevXXXXXX";
    if (!mkdtemp(t)) return *why = failed("mkdtemp"), -1;
    std::string old = t;
    if (mount("/dev", old.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return *why = failed("bind /dev"), -1;
    if (mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) return *why = failed("tmpfs /dev"), -1;
    DIR *d = opendir(old.c_str());
    if (!d) return *why = failed("opendir"), -1;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == "log") continue;
        std::string from = old + "/" + name, to = "/dev/" + name;
        struct stat st;
        if (lstat(from.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
            if (n > 0) {
                target[n] = '\0';
                (void)!symlink(target, to.c_str());
            }
            continue;
        }
        if (S_ISDIR(st.st_mode))
            mkdir(to.c_str(), 0755);
        else
            close(open(to.c_str(), O_CREAT | O_WRONLY, 0600));
        mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    }
    closedir(d);
    umount2(old.c_str(), MNT_DETACH);
    rmdir(old.c_str());

    sandbox.logFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    if (bind(sandbox.logFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return *why = failed("bind /dev/log"), -1;
    chmod("/dev/log", 0666);
    // Room for many entries between two reads: a writer to a full log
    // socket waits, and programs of the test (tavod, useradd) must not.
    int room = 16 << 20;
    setsockopt(sandbox.logFd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    return 0;
}

// Brings the loopback interface of the new network namespace up.
static int loopbackUp(std::string *why) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct ifreq ifr = {};
    strcpy(ifr.ifr_name, "lo");
    int rc = ioctl(fd, SIOCGIFFLAGS, &ifr);
    ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (rc == 0) rc = ioctl(fd, SIOCSIFFLAGS, &ifr);
    close(fd);
    if (rc != 0) return *why = failed("loopback up"), -1;
    return 0;
}

// Bind-mounts a file of the scratch directory holding text over target
// (made empty first when the machine has none).  Returns 0 or -1 with why.
static int privateFile(const std::string &name, const std::string &text, const char *target, std::string *why) {
    std::string source = sandbox.dir + "/" + name;
    {
        std::ofstream out(source);
        out << text;
        if (!out) return *why = failed("write " + source), -1;
    }
    if (access(target, F_OK) != 0) close(open(target, O_CREAT | O_WRONLY, 0644));
    if (mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0) return *why = failed(std::string("bind ") + target), -1;
    return 0;
}

int sandboxEnter(std::string *why, const SandboxFiles &files) {
    if (sandbox.active) return 0;
    if (geteuid() != 0) return *why = "needs root for private namespaces", -1;
    if (unshare(CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC) != 0) return *why = failed("unshare"), -1;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return *why = failed("make / private"), -1;
    if (loopbackUp(why) != 0) return -1;
    {
        // The queue of a datagram socket of this network namespace.
        std::ofstream qlen("/proc/sys/net/unix/max_dgram_qlen");
        qlen << 65536;
    }
    if (privateDev(why) != 0) return -1;
    // The scratch directory lives in the sandbox's own /dev, a tmpfs that
    // vanishes with the namespace.
    sandbox.dir = "/dev/sandbox";
    mkdir(sandbox.dir.c_str(), 0755);

    std::string services;
    if (files.services) {
        services = files.services;
    } else {
        std::ifstream in("/etc/services");
        std::stringstream copy;
        copy << in.rdbuf();
        services = copy.str();
    }
    sandbox.services = sandbox.dir + "/services";
    if (privateFile("services", services, "/etc/services", why) != 0) return -1;
    if (files.hosts) {
        if (privateFile("hosts", files.hosts, "/etc/hosts", why) != 0) return -1;
        const char *nss = "passwd: files\ngroup: files\nshadow: files\nhosts: files\nservices: files\n";
        if (privateFile("nsswitch.conf", nss, "/etc/nsswitch.conf", why) != 0) return -1;
    }
    sandbox.active = true;
    return 0;
}

bool sandboxActive() { return sandbox.active; }
const std::string &sandboxDir() { return sandbox.dir; }

void sandboxAddService(const std::string &name, int port) {
    std::ofstream out(sandbox.services, std::ios::app);
    out << name << "\t" << port << "/tcp\n";
}

// Moves every entry that has arrived on the log socket to the queue.
static void receiveLog() {
    char buf[65536];
    for (;;) {
        ssize_t n = recv(sandbox.logFd, buf, sizeof buf - 1, 0);
        if (n <= 0) break;
        buf[n] = '\0';
        std::string line = buf;
        int pri = -1;
        if (!line.empty() && line[0] == '<') {
            size_t close = line.find('>');
            pri = atoi(line.c_str() + 1);
            line = line.substr(close + 1);
        }
        sandbox.queue.push_back({line, pri});
    }
}

void sandboxDrainLog() {
    if (sandbox.active) receiveLog();
}

std::vector<std::string> sandboxLogLines(std::vector<int> *priorities) {
    receiveLog();
    std::vector<std::string> out;
    for (const auto &entry : sandbox.queue) {
        if (priorities) priorities->push_back(entry.second);
        out.push_back(entry.first);
    }
    sandbox.queue.clear();
    return out;
}

std::string sandboxWaitLog(const std::string &text, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        receiveLog();
        while (!sandbox.queue.empty()) {
            std::string line = sandbox.queue.front().first;
            sandbox.queue.pop_front();
            if (line.find(text) != std::string::npos) return line;
        }
        if (std::chrono::steady_clock::now() >= end) return "";
        struct pollfd p = {sandbox.logFd, POLLIN, 0};
        poll(&p, 1, 50);
    }
}

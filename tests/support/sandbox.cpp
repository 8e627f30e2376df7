// sandbox.cpp - private namespaces for tests that run servers (sandbox.h).
#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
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
    bool privateHosts;     // the private hosts file is in place
    std::string logFile;   // the entries the log reader has written, one a line
    long logRead;          // how much of logFile has been moved to the queue
    std::deque<std::pair<std::string, int>> queue;  // entries received, not yet read: text, priority
} sandbox;

// The log reader: a child that drains the /dev/log socket at once and
// appends every entry as one line to the log file.  A writer to a full log
// socket waits (the kernel queues only a few datagrams), and the programs of
// a test (tavod, useradd, userdel) must never wait for the test to read.
// The reader ends with the test process.
static void startLogReader(int fd) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) {
        close(fd);
        return;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);  // the test ended before the line above
    // Hold no descriptor of the test's (its output pipe above all: ctest
    // waits for that to close).
    for (int other = 0; other < 1024; other++) {
        if (other != fd) close(other);
    }
    int out = open(sandbox.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(0);
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\0')) n--;
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == '\n') buf[i] = ' ';
        }
        buf[n] = '\n';
        (void)!write(out, buf, static_cast<size_t>(n) + 1);
    }
}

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

    int logFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    if (bind(logFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) return *why = failed("bind /dev/log"), -1;
    chmod("/dev/log", 0666);
    mkdir("/dev/sandbox", 0755);
    sandbox.logFile = "/dev/sandbox/syslog";
    startLogReader(logFd);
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

int devNullCheck(std::string *why) {
    struct stat st;
    if (stat("/dev/null", &st) != 0) return *why = failed("/dev/null"), -1;
    if (!S_ISCHR(st.st_mode) || major(st.st_rdev) != 1 || minor(st.st_rdev) != 3 || (st.st_mode & 07777) != 0666 ||
        st.st_uid != 0 || st.st_gid != 0) {
        char text[200];
        snprintf(text, sizeof text,
                 "/dev/null is not the null device: %s %u,%u mode %04o owner %u:%u"
                 " (wanted: character device 1,3 mode 0666 owner 0:0)",
                 S_ISCHR(st.st_mode) ? "character device" : S_ISREG(st.st_mode) ? "regular file" : "other file",
                 major(st.st_rdev), minor(st.st_rdev), static_cast<unsigned>(st.st_mode & 07777),
                 static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
        return *why = text, -1;
    }
    return 0;
}

// Puts text in as /etc/hosts, with name lookups from the files alone, or
// from the files and then the name server of resolver (the text of
// /etc/resolv.conf) when that is not NULL; a hosts file already in place is
// written over, and so are the lookup order and the resolver's file.
// Returns 0 or -1.
static int privateHosts(const char *text, const char *resolver, std::string *why) {
    std::string nss = std::string("passwd: files\ngroup: files\nshadow: files\nhosts: files") +
                      (resolver ? " dns" : "") + "\nservices: files\n";
    if (sandbox.privateHosts) {
        for (const auto &[name, what] : {std::pair<const char *, std::string>{"hosts", text}, {"nsswitch.conf", nss},
                                         {"resolv.conf", resolver ? resolver : ""}}) {
            std::ofstream out(sandbox.dir + "/" + name, std::ios::trunc);
            out << what;
            if (!out) return *why = failed("write " + sandbox.dir + "/" + name), -1;
        }
        return 0;
    }
    if (privateFile("hosts", text, "/etc/hosts", why) != 0) return -1;
    if (privateFile("nsswitch.conf", nss, "/etc/nsswitch.conf", why) != 0) return -1;
    if (privateFile("resolv.conf", resolver ? resolver : "", "/etc/resolv.conf", why) != 0) return -1;
    sandbox.privateHosts = true;
    return 0;
}

int sandboxEnter(std::string *why, const SandboxFiles &files) {
    if (sandbox.active) return files.hosts ? privateHosts(files.hosts, files.resolver, why) : 0;
    if (geteuid() != 0) return *why = "the test needs root for its private namespaces", -1;
    if (devNullCheck(why) != 0) return -1;
    if (unshare(CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC) != 0)
        return *why = failed("unshare (private mount, network and IPC namespaces)"), -1;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = failed("make / private");
        // In a chroot / is no mount point, and the tree cannot be cut off
        // from the machine's mounts.
        if (errno == EINVAL) *why += " (/ is not a mount point, as in a chroot: bind-mount the tree onto itself first)";
        return -1;
    }
    if (loopbackUp(why) != 0) return -1;
    {
        // The queue of a datagram socket of this network namespace.
        std::ofstream qlen("/proc/sys/net/unix/max_dgram_qlen");
        qlen << 65536;
    }
    if (privateDev(why) != 0) return -1;
    if (devNullCheck(why) != 0) return *why = "in the sandbox: " + *why, -1;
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
    if (files.hosts && privateHosts(files.hosts, files.resolver, why) != 0) return -1;
    sandbox.active = true;
    return 0;
}

bool sandboxActive() { return sandbox.active; }
const std::string &sandboxDir() { return sandbox.dir; }

void sandboxAddService(const std::string &name, int port) {
    std::ofstream out(sandbox.services, std::ios::app);
    out << name << "\t" << port << "/tcp\n";
}

// Moves every entry that the log reader has written since to the queue.
static void receiveLog() {
    std::ifstream in(sandbox.logFile, std::ios::binary);
    in.seekg(sandbox.logRead);
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) break;  // a line still being written
        sandbox.logRead += static_cast<long>(line.size()) + 1;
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
        usleep(20000);
    }
}

// Starts an Xvfb of the caller's own; see sandbox.h.
pid_t xvfbStart(std::string *display, std::string *why, int timeoutMs) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *why = std::string("no pipe: ") + strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        *why = std::string("no fork: ") + strerror(errno);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        dup2(report[1], 3);  // without close-on-exec: the server writes its number there
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(report[1]);
    std::string number;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        struct pollfd p = {report[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            *why = "Xvfb did not report its display within " + std::to_string(timeoutMs) + " ms";
            break;
        }
        char c;
        ssize_t n = read(report[0], &c, 1);
        if (n <= 0) {
            *why = "Xvfb ended before it reported its display (is the xvfb package installed?)";
            break;
        }
        if (c == '\n' && !number.empty()) {
            close(report[0]);
            *display = ":" + number;
            return pid;
        }
        if (c < '0' || c > '9') {
            *why = "Xvfb reported no display number";
            break;
        }
        number += c;
    }
    close(report[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

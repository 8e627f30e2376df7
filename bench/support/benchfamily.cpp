// benchfamily.cpp - a throw-away family with a real tavod for the
// benchmarks (see benchfamily.h).
#include "benchfamily.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sandbox.h"

// The directory on a real disk that holds the families' homes while the
// program runs, bound over the sandbox's homes (which live in a tmpfs).
static struct {
    std::string dir;    // made by benchHomesOnDisk; "" when none
    std::string homes;  // the sandbox's homes directory it is bound over
    int keeperFd = -1;  // the write end of the keeper's pipe (homesKept)
} disk;

// Removes path and everything below it.
static void removeBelow(const std::string &path) {
    std::string command[] = {"/bin/rm", "-rf", "--one-file-system", path};
    pid_t pid = fork();
    if (pid == 0) {
        execl(command[0].c_str(), "rm", command[1].c_str(), command[2].c_str(), command[3].c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
}

// At the program's end: the bind goes, and the directory with what a
// family left in it; then the keeper is told that all is done.
static void homesGo() {
    if (disk.dir.empty()) return;
    umount2(disk.homes.c_str(), MNT_DETACH);
    removeBelow(disk.dir);
    disk.dir.clear();
    if (disk.keeperFd >= 0) {
        (void)!write(disk.keeperFd, "d", 1);
        close(disk.keeperFd);
        disk.keeperFd = -1;
    }
}

// The inode of the network namespace of process pid ("self" for this one),
// 0 when it cannot be read.
static ino_t netNamespace(const char *pid) {
    struct stat st;
    std::string path = std::string("/proc/") + pid + "/ns/net";
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The keeper's work once the program ended without homesGo (killed, or an
// _exit): every other process of the sandbox's private network namespace
// (the family's tavod, the clients) is killed, then the bind and the
// directory go.  Never acts in the machine's own namespace.
static void keeperCleans(const std::string &dir, const std::string &homes) {
    ino_t own = netNamespace("self");
    if (own != 0 && own != netNamespace("1")) {
        for (int pass = 0; pass < 50; pass++) {
            int left = 0;
            if (DIR *d = opendir("/proc")) {
                while (struct dirent *e = readdir(d)) {
                    char *end;
                    long pid = strtol(e->d_name, &end, 10);
                    if (end == e->d_name || *end != '\0' || pid == getpid()) continue;
                    if (netNamespace(e->d_name) != own) continue;
                    kill(static_cast<pid_t>(pid), SIGKILL);
                    left++;
                }
                closedir(d);
            }
            if (left == 0) break;
            usleep(100000);
        }
    }
    umount2(homes.c_str(), MNT_DETACH);
    removeBelow(dir);
}

// Starts the keeper of the homes: a process that outlives the program and,
// when the program's end never came through homesGo (a bench killed by a
// signal), removes what the program left on the disk.  It waits on a pipe
// whose write end only this process holds (close-on-exec; the clients that
// it forks end on their own).
static void homesKept() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        setsid();
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        char c = 0;
        ssize_t n;
        while ((n = read(fds[0], &c, 1)) < 0 && errno == EINTR) {
        }
        if (n != 1 || c != 'd') keeperCleans(disk.dir, disk.homes);
        _exit(0);
    }
    close(fds[0]);
    if (pid > 0) disk.keeperFd = fds[1];
    else close(fds[1]);
}

// Puts the sandbox's homes on a new directory below BENCH_HOMES (default
// /var/tmp: the machine's disk, where a user's family home lies), so that
// the figures are those of a home on a real file system.  Returns 0, or 1
// after saying why.
static int benchHomesOnDisk(const char *program) {
    const char *base = getenv("BENCH_HOMES");
    std::string made = std::string(base && *base ? base : "/var/tmp") + "/tavobenchhomesXXXXXX";
    if (mkdtemp(made.data()) == nullptr || chmod(made.c_str(), 0755) != 0) {
        fprintf(stderr, "%s: no directory for the homes below %s: %s\n", program, made.c_str(), strerror(errno));
        return 1;
    }
    disk.homes = sandboxDir() + "/homes";
    mkdir(disk.homes.c_str(), 0755);
    if (mount(made.c_str(), disk.homes.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        fprintf(stderr, "%s: cannot bind %s over %s: %s\n", program, made.c_str(), disk.homes.c_str(), strerror(errno));
        rmdir(made.c_str());
        return 1;
    }
    disk.dir = made;
    homesKept();
    atexit(homesGo);
    printf("family homes in %s (bound over %s)\n", made.c_str(), disk.homes.c_str());
    return 0;
}

int benchLiveFamily(const char *program, const char *hosts, const char *host, TestFamily *f) {
    std::string why;
    SandboxFiles files;
    files.hosts = hosts;
    if (sandboxEnter(&why, files) != 0) {
        fprintf(stderr, "%s: no sandbox (needs root): %s\n", program, why.c_str());
        return 1;
    }
    if (disk.dir.empty() && benchHomesOnDisk(program) != 0) return 1;
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", host, "-superuser", "root"};
    if (familyMake(f, &why, options) != 0) {
        fprintf(stderr, "%s: no family: %s\n", program, why.c_str());
        return 1;
    }
    return 0;
}

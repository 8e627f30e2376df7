// benchfamily.cpp - a throw-away family with a real tavod for the
// benchmarks (see benchfamily.h).
#include "benchfamily.h"

#include <sys/mount.h>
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
// family left in it.
static void homesGo() {
    if (disk.dir.empty()) return;
    umount2(disk.homes.c_str(), MNT_DETACH);
    removeBelow(disk.dir);
    disk.dir.clear();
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

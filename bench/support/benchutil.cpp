// benchutil.cpp - shared pieces of the benchmark programs (benchutil.h).
#include "benchutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "db.h"

// Times work, runs programs, handles small files and builds the scratch family. benchFamily makes
// a new directory, registers its removal, runs the creation script through benchRun and then logs
// into the database. The static record scratch carries the directory and its maker's pid to the
// exit handler.
double benchSeconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int benchRun(const std::vector<std::string> &argv, const char *out) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Flushed before the fork so that text already printed comes out ahead of the child's.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (out) {
            // Without O_CREAT, out must already exist, as /dev/null does; if the open fails, the
            // child keeps the inherited standard output.
            int fd = open(out, O_WRONLY);
            if (fd >= 0) dup2(fd, 1);
        }
        execvp(args[0], args.data());
        // _exit skips the atexit handlers inherited from the parent; 127 is the shell's status for
        // a command not found.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    // An exit with status 3 returns 3; death by a signal returns -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static struct {
    std::string dir;  // the scratch directory of benchFamily
    pid_t owner;      // the process that made it and removes it at exit
} scratch;

// Removes the scratch directory when the process that made it ends (forked
// children that exit leave it alone).
static void removeScratch() {
    if (getpid() == scratch.owner && !scratch.dir.empty()) benchRun({"rm", "-rf", scratch.dir});
}

int benchFamily(const char *family, std::string *dir, std::string *home) {
    char t[] = "/tmp/tavobenchXXXXXX";
    if (mkdtemp(t) == nullptr) return 1;
    *dir = t;
    // Recorded before the creation script runs, so a failure there still gets the directory
    // removed at exit.
    scratch.dir = t;
    scratch.owner = getpid();
    atexit(removeScratch);
    *home = *dir + "/home";
    std::string services = *dir + "/services";
    if (benchRun({std::string(TAVO_INSTALL_DIR) + "/mkfamily", "-home", *home, "-services", services, "-host",
                  "bench.example", family}) != 0)
        return 1;
    setenv("ORACLE_PASS", "bench", 1);
    return dbInitAt(home->c_str(), family) != 0 ? 1 : 0;
}

void benchWriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string benchReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long benchFileSize(const std::string &path) {
    struct stat st;
    // An empty file gives 0, distinct from -1.
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string benchFsType(const std::string &path) {
    struct statfs s;
    if (statfs(path.c_str(), &s) != 0) return "unknown";
    switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53UL: return "ext4";
    case 0x01021994UL: return "tmpfs";
    case 0x794C7630UL: return "overlay";
    case 0x58465342UL: return "xfs";
    case 0x9123683EUL: return "btrfs";
    // An unlisted type keeps its number in decimal: 0x6969 becomes "file system type 26985".
    default: return "file system type " + std::to_string(static_cast<unsigned long>(s.f_type));
    }
}

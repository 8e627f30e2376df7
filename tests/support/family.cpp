// family.cpp - the throw-away family with a real tavod (see family.h).
// Test code only: runs as root in the sandbox, starts programs with fork and
// exec, and reads the processes from /proc and the board and semaphores
// through the System V calls.
#include "family.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "msg.h"
#include "sandbox.h"
#include "sendsignal.h"

#ifndef TAVO_BUILD_BIN
#error "TAVO_BUILD_BIN names the build tree's bin directory"
#endif

static void removeLeftTempDirs(uid_t uid);

namespace {

constexpr const char *kPrefix = "tvf";  // every fixture account: tvf<pid><letter>
constexpr const char *kLockFile = "/run/tavo-test-accounts.lock";
constexpr const char *kVcBins[] = {"/usr/lib/x86_64-linux-gnu/cssc", "/usr/lib/aarch64-linux-gnu/cssc",
                                   "/usr/lib/cssc"};

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Holds the lock that keeps the fixture's sweeps of stale accounts apart
// from one another and from the start of a new family: a sweep decides that
// an account is stale (its test process is gone) and removes it under the
// lock, and every familyMake sweeps under it before it makes its account,
// so a sweep never removes an account made after its decision.  It is held
// for the sweep only, never around mkfamily or rmfamily (their database and
// home take long under load): useradd and userdel keep each other's changes
// of /etc/passwd, /etc/group and /etc/shadow apart with the system's own lock
// (lckpwdf, /etc/.pwd.lock), and the account tool tries again while it is
// held.
struct AccountLock {
    int fd;
    AccountLock() : fd(open(kLockFile, O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~AccountLock() {
        if (fd >= 0) close(fd);
    }
};

// The directory of GNU CSSC's commands.
std::string vcBin() {
    for (const char *dir : kVcBins) {
        if (exists(std::string(dir) + "/rmdel")) return dir;
    }
    return kVcBins[0];
}

// A scratch file for a child's output, opened for writing.
int outputFile(const TestFamily &f, std::string *path) {
    std::string t = (f.scratch.empty() ? std::string("/tmp") : f.scratch) + "/outXXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    *path = name.data();
    return fd;
}

// Starts argv with env (fork and exec), as the family unless asRoot, its
// standard input /dev/null and output and error to outFd and errFd, in a
// process group of its own.  Returns the pid, or -1.
pid_t spawn(const TestFamily &f, const std::vector<std::string> &argv, const std::vector<std::string> &env,
            bool asRoot, int outFd, int errFd, int maxProcesses = 0) {
    std::vector<char *> args, envp;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    close_range(3, ~0U, 0);
    if (maxProcesses > 0) {
        struct rlimit limit = {static_cast<rlim_t>(maxProcesses), static_cast<rlim_t>(maxProcesses)};
        if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
    }
    if (!asRoot) {
        if (setgroups(1, &f.gid) != 0 || setgid(f.gid) != 0 || setuid(f.uid) != 0) _exit(126);
    }
    if (!f.home.empty() && chdir(f.home.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

// Waits for child pid, running as owner, up to timeoutMs; a child that takes
// longer is killed.  Returns its wait status, or -1.
int waitChild(pid_t pid, uid_t owner, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > end) {
            if (signalOwned(pid, owner, SIGKILL) == 0) waitpid(pid, nullptr, 0);
            return -1;
        }
        sandboxDrainLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs argv as root with env, waits for it; output to *output.  Returns its
// exit status, -1 when it did not exit normally.
int runAsRoot(const TestFamily &f, const std::vector<std::string> &argv, std::string *output) {
    std::string path;
    int fd = outputFile(f, &path);
    TestFamily root = f;
    root.home = "/";
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "LC_ALL=C"};
    pid_t pid = spawn(root, argv, env, true, fd, fd);
    close(fd);
    int status = pid < 0 ? -1 : waitChild(pid, 0, 120000);
    if (output) *output = readFile(path);
    unlink(path.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the process held by pidfd fd (pid) runs as uid with the
// environment the fixture gives a family's programs, LOGNAME=name among it.
bool staleFamilyProcess(int fd, pid_t pid, uid_t uid, const std::string &name) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::istringstream status(readFile(dir + "/status"));
    std::string line;
    bool owned = false;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) owned = static_cast<uid_t>(atol(line.c_str() + 4)) == uid;
    }
    std::istringstream environ(readFile(dir + "/environ"));
    std::string var;
    bool named = false;
    while (std::getline(environ, var, '\0')) {
        if (var == "LOGNAME=" + name) named = true;
    }
    // The pidfd still holds the process read above: the pid was not reused.
    return owned && named && syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0) == 0;
}

// Ends the processes that a killed test left running as the stale account
// name with uid (its tavod and slots: their parent, the test, is gone, and
// they would run on as whatever account gets the uid next).  Only processes
// of that uid with the family's environment are ended: another account of
// the machine (a container's) may have the same uid.
void endStaleProcesses(const std::string &name, uid_t uid) {
    for (int round = 0; round < 100; round++) {
        int found = 0;
        DIR *d = opendir("/proc");
        if (d == nullptr) return;
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            pid_t pid = static_cast<pid_t>(atol(e->d_name));
            int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            if (fd < 0) continue;
            if (staleFamilyProcess(fd, pid, uid, name)) {
                found++;
                syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
            }
            close(fd);
        }
        closedir(d);
        if (found == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Removes the fixture accounts whose test process is gone, the processes
// those tests left running as them and what their workers left in /var/tmp.
void sweepStaleAccounts(const TestFamily &f) {
    std::vector<std::pair<std::string, uid_t>> stale;
    setpwent();
    while (struct passwd *pw = getpwent()) {
        std::string name = pw->pw_name;
        // tvf<pid> and then one or more lower-case letters: the fixture's own
        // names and those a test gives (tvf<pid>rb for a restored family).
        if (name.compare(0, strlen(kPrefix), kPrefix) != 0) continue;
        size_t end = name.find_first_not_of("0123456789", strlen(kPrefix));
        if (end == std::string::npos || end == strlen(kPrefix)) continue;
        std::string digits = name.substr(strlen(kPrefix), end - strlen(kPrefix));
        std::string suffix = name.substr(end);
        if (suffix.size() > 4 || !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        pid_t owner = static_cast<pid_t>(atol(digits.c_str()));
        if (owner > 1 && kill(owner, 0) != 0 && errno == ESRCH) stale.push_back({name, pw->pw_uid});
    }
    endpwent();
    for (const auto &[name, uid] : stale) {
        endStaleProcesses(name, uid);
        removeLeftTempDirs(uid);
        runAsRoot(f, {"/usr/sbin/userdel", "-r", "-f", name}, nullptr);
    }
}

// Writes text to path with mode, owned by uid and gid.
void writeOwned(const std::string &path, const std::string &text, mode_t mode, uid_t uid, gid_t gid) {
    {
        std::ofstream out(path);
        out << text;
    }
    chmod(path.c_str(), mode);
    (void)!chown(path.c_str(), uid, gid);
}

// The build tree's directories as the family reaches them.  The build may
// lie below a directory that other accounts cannot enter (a checkout in
// root's 0700 home; scripts/test closes the build tree itself while the suite
// runs), so its bin, testbin and install directories are bound, in the
// sandbox's private mount namespace, below a directory of the sandbox that
// every account can enter; that directory stands for the build tree as a
// TAVO_HOME.  Made once per process.
struct ProgramDirs {
    std::string home;     // the build tree (TAVO_BUILD_HOME)
    std::string bin;      // TAVO_BUILD_BIN
    std::string testBin;  // TAVO_TEST_BIN
};
int programDirs(ProgramDirs *dirs, std::string *why) {
    static ProgramDirs bound;
    if (bound.bin.empty()) {
        if (!sandboxActive()) return *why = "the build's programs are reached only in the sandbox", -1;
        std::string home = sandboxDir() + "/build";
        if (mkdir(home.c_str(), 0755) != 0 && errno != EEXIST) return *why = "mkdir " + home + ": " + strerror(errno), -1;
        for (auto [from, to] : {std::pair{TAVO_BUILD_BIN, home + "/bin"}, std::pair{TAVO_TEST_BIN, home + "/testbin"},
                                std::pair{TAVO_INSTALL_DIR, home + "/install"}}) {
            if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) return *why = "mkdir " + to + ": " + strerror(errno), -1;
            if (mount(from, to.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return *why = std::string("bind ") + from + " to " + to + ": " + strerror(errno), -1;
        }
        bound = {home, home + "/bin", home + "/testbin"};
    }
    *dirs = bound;
    return 0;
}

// The port of the services entry name in /etc/services, 0 when none.
int servicePort(const std::string &name) {
    std::istringstream in(readFile("/etc/services"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string service, port;
        if (words >> service >> port && service == name) return atoi(port.c_str());
    }
    return 0;
}

}  // namespace

std::string reachable(const std::string &path) {
    ProgramDirs dirs;
    std::string why;
    if (sandboxEnter(&why) != 0 || programDirs(&dirs, &why) != 0) return "";
    for (auto [from, to] : {std::pair{std::string(TAVO_BUILD_BIN), dirs.bin}, std::pair{std::string(TAVO_TEST_BIN), dirs.testBin},
                            std::pair{std::string(TAVO_INSTALL_DIR), dirs.home + "/install"},
                            std::pair{std::string(TAVO_BUILD_HOME), dirs.home}}) {
        if (path == from) return to;
        if (path.rfind(from + "/", 0) == 0) {
            // Only what lies in a bound directory: the rest of the build tree
            // stays closed to other accounts.
            if (from == TAVO_BUILD_HOME) return "";
            return to + path.substr(from.size());
        }
    }
    return "";
}

// Removes what a worker of an account with uid left directly below
// /var/tmp ("tavo..." transfer and extraction directories): a worker killed
// outright cannot remove its own, and a later account may get the same uid.
static void removeLeftTempDirs(uid_t uid) {
    DIR *d = opendir("/var/tmp");
    if (d == nullptr) return;
    std::vector<std::string> left;
    while (struct dirent *e = readdir(d)) {
        std::string path = std::string("/var/tmp/") + e->d_name;
        struct stat st;
        if (strncmp(e->d_name, "tavo", 4) == 0 && lstat(path.c_str(), &st) == 0 && st.st_uid == uid)
            left.push_back(path);
    }
    closedir(d);
    for (const std::string &path : left) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

int familyMake(TestFamily *f, std::string *why, const FamilyOptions &options) {
    static int made;
    if (sandboxEnter(why) != 0) return -1;
    // An earlier test of this process may have changed the machine's
    // /dev/null (the sandbox binds it): a family then refuses to start.
    if (devNullCheck(why) != 0) return -1;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    *f = TestFamily();
    f->name = options.name.empty() ? std::string(kPrefix) + std::to_string(getpid()) + static_cast<char>('a' + made++ % 26)
                                   : options.name;
    f->scratch = sandboxDir() + "/" + f->name + "-fixture";
    f->home = sandboxDir() + "/homes/" + f->name;
    mkdir(f->scratch.c_str(), 0755);
    mkdir((sandboxDir() + "/homes").c_str(), 0755);
    ProgramDirs dirs;
    if (programDirs(&dirs, why) != 0) return -1;
    f->testBin = dirs.testBin;
    if (options.tavoHome.empty()) {
        f->tavoHome = f->scratch + "/tavohome";
        f->tavod = dirs.bin + "/tavod";
        f->install = TAVO_INSTALL_DIR;
        mkdir(f->tavoHome.c_str(), 0755);
        mkdir((f->tavoHome + "/bin").c_str(), 0755);
        // The build's SCCS cleaning tool, which the file migration runs.
        writeOwned(f->tavoHome + "/bin/sclean", "#!/bin/sh\nexec " + dirs.bin + "/sclean \"$@\"\n", 0755, 0, 0);
    } else {
        f->tavoHome = options.tavoHome;
        f->tavod = options.tavoHome + "/bin/tavod";
        f->install = options.tavoHome + "/install";
    }

    clock_gettime(CLOCK_REALTIME, &f->made);
    std::vector<std::string> argv = {f->install + "/mkfamily", "-account", "-home", f->home, "-services",
                                     "/etc/services"};
    argv.insert(argv.end(), options.mkfamilyArgs.begin(), options.mkfamilyArgs.end());
    argv.push_back(f->name);
    std::string output;
    int rc = -1;
    {
        AccountLock lock;
        sweepStaleAccounts(*f);
        // A named family of an earlier run: its home was in a sandbox.
        struct passwd *old = getpwnam(f->name.c_str());
        if (!options.name.empty() && old && std::string(old->pw_dir).rfind(sandboxDir() + "/homes/", 0) == 0)
            runAsRoot(*f, {"/usr/sbin/userdel", "-r", "-f", f->name}, nullptr);
    }
    for (int attempt = 0; attempt < 5 && rc != 0; attempt++) {
        rc = runAsRoot(*f, argv, &output);
        if (rc != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (rc != 0) return *why = "mkfamily failed (" + std::to_string(rc) + "): " + output, -1;
    struct passwd *pw = getpwnam(f->name.c_str());
    if (pw == nullptr) return *why = "mkfamily made no account " + f->name, -1;
    f->uid = pw->pw_uid;
    f->gid = pw->pw_gid;
    removeLeftTempDirs(f->uid);
    f->port = servicePort(f->name);
    if (f->port == 0) return *why = "mkfamily made no services entry", -1;
    return 0;
}

void familyRemove(TestFamily *f) {
    if (f->name.empty()) return;
    // Every process of the account that the test started, then its
    // semaphores and shared memory; none when familyMake made no account
    // (the uid is then still root's).
    for (int round = 0; round < 100 && f->uid != 0; round++) {
        std::vector<FamilyProcess> procs = familyProcesses(*f);
        if (procs.empty()) break;
        for (const FamilyProcess &p : procs) {
            if (p.state == 'Z') waitpid(p.pid, nullptr, WNOHANG);
            else signalOwned(p.pid, f->uid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (f->uid != 0) removeLeftTempDirs(f->uid);
    for (const char *table : {"/proc/sysvipc/sem", "/proc/sysvipc/shm"}) {
        std::istringstream in(readFile(table));
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream words(line);
            long key, id, perms, a, b, c, uid;
            bool shm = strstr(table, "shm") != nullptr;
            // sem: key semid perms nsems uid ...; shm: key shmid perms size cpid lpid nattch uid ...
            if (!(words >> key >> id >> perms >> a)) continue;
            if (shm) {
                if (!(words >> b >> c >> uid >> uid)) continue;
            } else if (!(words >> uid)) {
                continue;
            }
            if (f->uid == 0 || static_cast<uid_t>(uid) != f->uid) continue;
            if (shm) shmctl(static_cast<int>(id), IPC_RMID, nullptr);
            else semctl(static_cast<int>(id), 0, IPC_RMID);
        }
    }
    // No sweep removes this account while this process lives, and userdel
    // takes the account files' own lock: the sweep's lock is not needed.
    for (int attempt = 0; attempt < 5; attempt++) {
        if (runAsRoot(*f, {f->install + "/rmfamily", "-account", "-services", "/etc/services", f->name}, nullptr) == 0)
            break;
        if (getpwnam(f->name.c_str()) == nullptr) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    runAsRoot(*f, {"/bin/rm", "-rf", f->home, f->scratch}, nullptr);
    f->name.clear();
}

// The standard environment of a family program.
static std::vector<std::string> familyEnvironment(const TestFamily &f) {
    return {"PATH=" + f.home + "/bin:/usr/bin:/bin", "HOME=" + f.home, "LOGNAME=" + f.name, "USER=" + f.name,
            "SHELL=/bin/sh", "LC_ALL=C"};
}

int familyRun(const TestFamily &f, const std::vector<std::string> &argv, std::string *output) {
    std::string path;
    int fd = outputFile(f, &path);
    pid_t pid = spawn(f, argv, familyEnvironment(f), false, fd, fd);
    close(fd);
    int status = pid < 0 ? -1 : waitChild(pid, f.uid, 60000);
    if (output) *output = readFile(path);
    unlink(path.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int familySql(const TestFamily &f, const std::string &sql, std::string *output) {
    // A worker of the family's tavod may hold the database's lock for a
    // moment (a commit, a new worker's start-up): wait for it as the server's
    // own sessions do, instead of failing at once with "database is locked".
    return familyRun(f, {"/usr/bin/sqlite3", "-bail", "-cmd", ".timeout 10000", f.home + "/db/" + f.name + ".db", sql},
                     output);
}

std::vector<std::string> tavodEnvironment(const TestFamily &f) {
    std::vector<std::string> env = familyEnvironment(f);
    env.push_back("TAVO_HOME=" + f.tavoHome);
    env.push_back("TAVO_VCTYPE=sccs");
    env.push_back("TAVO_VCBIN=" + vcBin());
    env.push_back("ORACLE_PASS=unused");
    return env;
}

int tavodStart(const TestFamily &f, const std::vector<std::string> &args, TavodStart *run,
               const TavodOptions &options) {
    std::vector<std::string> env = tavodEnvironment(f);
    for (const std::string &change : options.env) {
        std::string name = change.substr(0, change.find('='));
        std::vector<std::string> kept;
        for (const std::string &e : env) {
            if (e.compare(0, name.size() + 1, name + "=") != 0) kept.push_back(e);
        }
        env = kept;
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    std::vector<std::string> argv = {options.testBuild ? f.testBin + "/tavod-test" : f.tavod};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string outPath, errPath;
    int out = outputFile(f, &outPath), err = outputFile(f, &errPath);
    *run = TavodStart();
    run->pid = spawn(f, argv, env, options.asRoot, out, err, options.maxProcesses);
    close(out);
    close(err);
    int rc = run->pid < 0 ? -1 : 0;
    if (rc == 0 && options.wait) {
        int status = waitChild(run->pid, options.asRoot ? 0 : f.uid, 20000);
        if (status == -1) rc = -1;
        else run->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run->out = readFile(outPath);
    run->err = readFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return rc;
}

bool waitFor(int timeoutMs, const std::function<bool()> &condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        sandboxDrainLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reads the uid, state, parent and process group of pid from /proc.
static bool readProcess(pid_t pid, uid_t *uid, FamilyProcess *p) {
    std::string dir = "/proc/" + std::to_string(pid);
    std::string stat = readFile(dir + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(stat.substr(close + 2));
    char state;
    long ppid, pgid;
    if (!(fields >> state >> ppid >> pgid)) return false;
    std::istringstream status(readFile(dir + "/status"));
    std::string line;
    *uid = static_cast<uid_t>(-1);
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) *uid = static_cast<uid_t>(atol(line.c_str() + 4));
    }
    *p = {pid, static_cast<pid_t>(ppid), static_cast<pid_t>(pgid), state};
    return true;
}

std::vector<FamilyProcess> familyProcesses(const TestFamily &f) {
    std::vector<FamilyProcess> out;
    DIR *d = opendir("/proc");
    if (d == nullptr) return out;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        uid_t uid;
        FamilyProcess p;
        // The account's processes that this test started: another family on
        // the machine (a container's) may run as the same uid.
        if (readProcess(static_cast<pid_t>(atol(e->d_name)), &uid, &p) && uid == f.uid && startedByUs(p.pid))
            out.push_back(p);
    }
    closedir(d);
    return out;
}

bool familyEnded(const TestFamily &f, int timeoutMs) {
    return waitFor(timeoutMs, [&] {
        std::vector<FamilyProcess> procs = familyProcesses(f);
        for (const FamilyProcess &p : procs) {
            if (p.state == 'Z') waitpid(p.pid, nullptr, WNOHANG);
        }
        return familyProcesses(f).empty();
    });
}

std::vector<pid_t> familyStopAll(const TestFamily &f) {
    std::set<pid_t> stopped;
    for (int round = 0; round < 1000; round++) {
        bool fresh = false;
        for (const FamilyProcess &p : familyProcesses(f)) {
            if (p.state == 'Z' || !stopped.insert(p.pid).second) continue;
            signalOwned(p.pid, f.uid, SIGSTOP);
            fresh = true;
        }
        if (!fresh) break;
    }
    return {stopped.begin(), stopped.end()};
}

void familyKillAll(const TestFamily &f) {
    for (pid_t pid : familyStopAll(f)) signalOwned(pid, f.uid, SIGKILL);
}

bool processStopped(pid_t pid) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

pid_t parentOf(pid_t pid) {
    uid_t uid;
    FamilyProcess p;
    return readProcess(pid, &uid, &p) ? p.ppid : -1;
}

int waitsForClient(pid_t pid) {
    std::string text = readFile("/proc/" + std::to_string(pid) + "/syscall");
    if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
    long call = atol(text.c_str());
    static const long waits[] = {
#ifdef SYS_accept
        SYS_accept,
#endif
#ifdef SYS_accept4
        SYS_accept4,
#endif
#ifdef SYS_semop
        SYS_semop,
#endif
#ifdef SYS_semtimedop
        SYS_semtimedop,
#endif
    };
    for (long w : waits) {
        if (call == w) return 1;
    }
    return 0;
}

int familyWaitExit(pid_t pid, int timeoutMs, int *status) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int st;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (status) *status = st;
            return 0;
        }
        if (r < 0 && errno == ECHILD && !exists("/proc/" + std::to_string(pid))) return 1;
        if (std::chrono::steady_clock::now() > end) return -1;
        sandboxDrainLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int tavodStop(const TestFamily &f, int timeoutMs) {
    std::vector<pid_t> signalled;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool killed = false;
    for (;;) {
        std::vector<FamilyProcess> procs = familyProcesses(f);
        if (procs.empty()) return killed ? -1 : 0;
        bool late = std::chrono::steady_clock::now() > end;
        for (const FamilyProcess &p : procs) {
            if (p.state == 'Z') {
                waitpid(p.pid, nullptr, WNOHANG);
            } else if (late) {
                signalOwned(p.pid, f.uid, SIGKILL);
                killed = true;
            } else if (std::find(signalled.begin(), signalled.end(), p.pid) == signalled.end()) {
                signalOwned(p.pid, f.uid, SIGTERM);
                signalled.push_back(p.pid);
            }
        }
        sandboxDrainLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int boardRead(const TestFamily &f, int *slots, std::vector<BoardRecord> *records) {
    int id = shmget(static_cast<key_t>(f.uid), 0, 0);
    if (id < 0) return -1;
    void *p = shmat(id, nullptr, SHM_RDONLY);
    if (p == reinterpret_cast<void *>(-1)) return -1;
    const char *board = static_cast<const char *>(p);
    struct shmid_ds ds;
    shmctl(id, IPC_STAT, &ds);
    int n;
    memcpy(&n, board, 4);
    *slots = n;
    records->clear();
    for (int k = 1; k <= n && static_cast<size_t>(k + 1) * 272 <= ds.shm_segsz; k++) {
        const char *r = board + k * 272;
        BoardRecord rec;
        memcpy(&rec.counter, r, 4);
        rec.number = std::string(r + 4, strnlen(r + 4, 3));
        rec.pidText = std::string(r + 7, strnlen(r + 7, 6));
        rec.pid = static_cast<pid_t>(atol(rec.pidText.c_str()));
        rec.activity = std::string(r + 13, strnlen(r + 13, 256));
        records->push_back(rec);
    }
    shmdt(p);
    return 0;
}

int tavodWaitReady(const TestFamily &f, int slots, int timeoutMs) {
    bool ready = waitFor(timeoutMs, [&] {
        int n;
        std::vector<BoardRecord> records;
        if (boardRead(f, &n, &records) != 0 || n != slots || static_cast<int>(records.size()) != slots) return false;
        for (const BoardRecord &r : records) {
            if (r.pid <= 0 || !waitsForClient(r.pid)) return false;
        }
        return true;
    });
    return ready ? 0 : -1;
}

std::string flatText(const char *text) {
    std::string line = text ? text : "";
    for (char &c : line) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return line;
}

std::string logText(const TestFamily &f, int n, ...) {
    static char text[MSG_BUFF_SIZE];
    text[0] = '\0';
    va_list ap;
    va_start(ap, n);
    msgLoadV(text, sizeof text, n, ap);
    va_end(ap);
    return f.name + ":  " + flatText(text);
}

// The family's semaphore set of letter, -1 when none.
static int semaphoreSet(const TestFamily &f, char letter) {
    key_t key = ftok(f.home.c_str(), letter);
    return key == -1 ? -1 : semget(key, 1, 0);
}

int familyDaemonCount(const TestFamily &f) {
    int id = semaphoreSet(f, 'l');
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

int familySemaphoreExists(const TestFamily &f, char letter) { return semaphoreSet(f, letter) >= 0 ? 1 : 0; }

int familySemaphore(const TestFamily &f, char letter, int present) {
    int id = semaphoreSet(f, letter);
    if (!present) return id < 0 || semctl(id, 0, IPC_RMID) == 0 ? 0 : -1;
    if (id >= 0) return 0;
    key_t key = ftok(f.home.c_str(), letter);
    id = semget(key, 1, IPC_CREAT | 0600);
    if (id < 0) return -1;
    struct semid_ds ds;
    if (semctl(id, 0, IPC_STAT, &ds) != 0) return -1;
    ds.sem_perm.uid = f.uid;
    ds.sem_perm.gid = f.gid;
    return semctl(id, 0, IPC_SET, &ds) == 0 ? 0 : -1;
}

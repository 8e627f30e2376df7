// faultinject.cpp - the tests' side of the fault injector (faultinject.h):
// making, arming and reading the control file that the preloaded library
// (faultlib.c) maps into every process of a run.
//
// Runs in the test process, which never loads the library itself.  The
// control file is mapped here too, so the plan and the shared count are
// read and written with the same atomic operations as the library uses.
#include "faultinject.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <thread>

#include "faultcontrol.h"
#include "family.h"

#ifndef TAVO_TEST_BIN
#error "TAVO_TEST_BIN names the build tree's testbin directory"
#endif

namespace {

// A control file mapped for the length of one call.
struct Mapped {
    FaultControl *c = nullptr;
    Mapped(const Mapped &) = delete;
    Mapped &operator=(const Mapped &) = delete;
    // Maps the control file at path when it is one of ours.
    explicit Mapped(const std::string &path) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        void *map = MAP_FAILED;
        if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(FaultControl)))
            map = mmap(nullptr, sizeof(FaultControl), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED) return;
        c = static_cast<FaultControl *>(map);
        if (c->magic != FAULT_CONTROL_MAGIC || c->version != FAULT_CONTROL_VERSION || c->size != sizeof(FaultControl)) {
            munmap(map, sizeof(FaultControl));
            c = nullptr;
        }
    }
    ~Mapped() {
        if (c) munmap(c, sizeof(FaultControl));
    }
};

// Copies a terminated text of at most size bytes out of the shared file.
std::string text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

int faultControlMake(const std::string &path, uid_t uid, gid_t gid) {
    // An existing control file is made anew in place: the processes that
    // have it mapped (a running tavod) go on seeing it.  Anything else at
    // path is replaced.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
    }
    FaultControl head{};
    head.magic = FAULT_CONTROL_MAGIC;
    head.version = FAULT_CONTROL_VERSION;
    head.size = sizeof(FaultControl);
    // The whole length in zeros (the log among them), then the head.
    std::vector<char> zeros(sizeof(FaultControl));
    bool ok = ftruncate(fd, sizeof(FaultControl)) == 0 &&
              pwrite(fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size()) &&
              pwrite(fd, &head, offsetof(FaultControl, log), 0) == static_cast<ssize_t>(offsetof(FaultControl, log));
    // Every account of the run maps it: the family's, and the test
    // accounts whose clients may load the library too.
    if (ok) ok = fchown(fd, uid, gid) == 0 && fchmod(fd, 0666) == 0;
    close(fd);
    return ok ? 0 : -1;
}

int faultArm(const std::string &path, const FaultPlan &plan) {
    Mapped m(path);
    if (m.c == nullptr) return -1;
    FaultControl *c = m.c;
    __atomic_store_n(&c->armed, 0, __ATOMIC_SEQ_CST);
    c->kinds = plan.kinds;
    c->action = plan.action;
    c->err = plan.err;
    c->nth = plan.nth;
    c->fired = c->firedDone = c->firedKind = c->firedPid = 0;
    c->firedCount = 0;
    c->firedProgram[0] = c->firedWhat[0] = '\0';
    c->thenAction = plan.thenAction;
    c->thenNth = plan.thenNth;
    c->thenFired = 0;
    c->thenCount = 0;
    c->thenWhat[0] = '\0';
    memset(c->log, 0, sizeof c->log);
    __atomic_store_n(&c->count, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&c->armed, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int faultDisarm(const std::string &path) {
    Mapped m(path);
    if (m.c == nullptr) return -1;
    __atomic_store_n(&m.c->armed, 0, __ATOMIC_SEQ_CST);
    return 0;
}

// Waits for the run to be quiet (faultinject.h).
int faultQuiet(const std::string &path, int quietMs, int timeoutMs) {
    if (faultArm(path, FaultPlan{}) != 0) return -1;
    auto start = std::chrono::steady_clock::now(), still = start;
    long long last = faultRead(path).total;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto now = std::chrono::steady_clock::now();
        long long total = faultRead(path).total;
        if (total != last) {
            last = total;
            still = now;
        } else if (now - still >= std::chrono::milliseconds(quietMs)) {
            return 0;
        }
        if (now - start >= std::chrono::milliseconds(timeoutMs)) return -1;
    }
}

FaultShot faultRead(const std::string &path) {
    FaultShot shot;
    Mapped m(path);
    if (m.c == nullptr) return shot;
    FaultControl *c = m.c;
    shot.total = __atomic_load_n(&c->count, __ATOMIC_SEQ_CST);
    shot.count = shot.total;
    // The firing process writes what fired before it sets fired, and kills
    // itself only after both: a set flag means whole fields.
    if (__atomic_load_n(&c->fired, __ATOMIC_SEQ_CST)) {
        shot.fired = true;
        shot.count = c->firedCount;
        shot.kind = c->firedKind;
        shot.pid = c->firedPid;
        shot.program = text(c->firedProgram, sizeof c->firedProgram);
        shot.what = text(c->firedWhat, sizeof c->firedWhat);
    }
    if (__atomic_load_n(&c->thenFired, __ATOMIC_SEQ_CST)) {
        shot.thenFired = true;
        shot.thenCount = c->thenCount;
        shot.thenWhat = text(c->thenWhat, sizeof c->thenWhat);
    }
    return shot;
}

std::string faultLog(const std::string &path, long long from, long long to) {
    Mapped m(path);
    if (m.c == nullptr) return "";
    std::string out;
    if (from < 1) from = 1;
    long long counted = __atomic_load_n(&m.c->count, __ATOMIC_SEQ_CST);
    if (to > counted) to = counted;
    if (to > FAULT_LOG_ENTRIES) to = FAULT_LOG_ENTRIES;
    for (long long n = from; n <= to; n++) {
        const FaultLogEntry &e = m.c->log[n - 1];
        if (!__atomic_load_n(&e.ready, __ATOMIC_ACQUIRE)) {
            out += std::to_string(n) + " ? (not written yet)\n";
            continue;
        }
        out += std::to_string(n) + " " + faultKindName(e.kind) + " pid " + std::to_string(e.pid) + " " +
               text(e.program, sizeof e.program) + " " + text(e.what, sizeof e.what) + "\n";
    }
    return out;
}

std::string faultLibrary() {
    std::string built = std::string(TAVO_TEST_BIN) + "/libtavofault.so";
    std::string reached = reachable(built);
    return reached.empty() ? built : reached;
}

std::vector<std::string> faultEnvironment(const std::string &controlPath) {
    return {"LD_PRELOAD=" + faultLibrary(), "TAVO_FAULT_CONTROL=" + controlPath};
}

const char *faultKindName(int kind) {
    static constexpr struct {
        int kind;
        const char *name;
    } kNames[] = {{FK_WRITE, "write"},   {FK_SYNC, "sync"},         {FK_RENAME, "rename"},
                  {FK_LINK, "link"},     {FK_UNLINK, "unlink"},     {FK_OPEN, "open"},
                  {FK_TRUNCATE, "truncate"}, {FK_CLOSE, "close"},   {FK_MKDIR, "mkdir"},
                  {FK_LOCKWAIT, "lockwait"}};
    for (const auto &k : kNames)
        if (k.kind == kind) return k.name;
    return "?";
}

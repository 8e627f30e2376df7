// bench_writers - the changing calls per second of 8 writers against a real
// tavod with 8 slots for a throw-away family in the test sandbox (root
// only), beside SQLite alone doing the same change the same way in the same
// run:
//   tavod: 8 client processes, each with one session as the superuser,
//   again and again change the superuser's name (the user modify call),
//   each call a transaction of its own under the family's write lock with
//   synchronous=FULL;
//   the anchor: 8 processes of the family's account, each with its own
//   connection to the same database (WAL, synchronous=FULL), again and
//   again take the same fcntl lock on the database's lock file, BEGIN
//   IMMEDIATE, update the same row with a prepared statement, COMMIT and
//   give the lock back.
// Usage: bench_writers [seconds]   (default 3)
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "family.h"
#include "rawclient.h"
#include "sandbox.h"

using Clock = std::chrono::steady_clock;

// Seconds between two instants.
static double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

static const char *const kHosts = "127.0.0.1 localhost\n127.0.0.2 client.example client\n";
constexpr int kWriters = 8;

// Runs kWriters processes of body(writer, duration) at once; body returns
// how many changes it made, -1 after a failure.  Returns the changes per
// second of all together, -1 when one failed.
static double perSecond(double duration, const std::function<long(int, double)> &body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    fflush(nullptr);
    auto start = Clock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < kWriters; i++) {
        pid_t pid = fork();
        if (pid > 0) pids.push_back(pid);
        if (pid == 0) {
            long count = body(i, duration);
            (void)!write(fds[1], &count, sizeof count);
            _exit(0);
        }
    }
    long total = 0;
    bool failed = pids.size() != kWriters;
    for (size_t i = 0; i < pids.size(); i++) {
        long count = -1;
        if (read(fds[0], &count, sizeof count) != static_cast<ssize_t>(sizeof count) || count < 0) failed = true;
        else total += count;
    }
    double elapsed = seconds(start, Clock::now());
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    return failed ? -1 : total / elapsed;
}

// One writer of tavod: a session as root from client.example, then user
// modify calls that rename root until duration has passed.  Returns the
// calls made, -1 after a failed one.
static long tavodWriter(int port, int writer, double duration) {
    RawClient c;
    RawReply r;
    if (rawConnect(&c, "127.0.0.1", port, "127.0.0.2") != 0 || rawCall(&c, 14, 2100) != 'A' ||
        rawSendString(&c, "root") != 0 || rawSendString(&c, "root") != 0 || rawSendLong(&c, 0) != 0 ||
        rawReadReply(&c, 0, &r) != 0 || r.rc != 0) {
        fprintf(stderr, "bench_writers: no session: %s", r.text.c_str());
        return -1;
    }
    long count = 0;
    auto begin = Clock::now();
    while (seconds(begin, Clock::now()) < duration) {
        std::string name = "writer " + std::to_string(writer) + " call " + std::to_string(count);
        const char *args[8] = {"root", "", name.c_str(), "", "", "", "", ""};
        bool sent = rawCall(&c, 21, 2100) == 'A';
        for (int i = 0; sent && i < 8; i++) sent = rawSendString(&c, args[i]) == 0;
        if (!sent || rawReadReply(&c, 0, &r) != 0 || r.rc != 0) {
            fprintf(stderr, "bench_writers: a change failed: %s", r.text.c_str());
            count = -1;
            break;
        }
        count++;
    }
    rawKill(&c);
    rawClose(&c);
    return count;
}

// One writer of the anchor, as the family's account: its own connection to
// db, then locked transactions that rename root until duration has passed.
// Returns the transactions made, -1 after a failure.
static long sqliteWriter(const TestFamily &f, const std::string &db, int writer, double duration) {
    if (setgid(f.gid) != 0 || setuid(f.uid) != 0) return -1;
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return -1;
    sqlite3_busy_timeout(h, 600000);
    int lockFd = open((db + "-lock").c_str(), O_RDWR | O_CLOEXEC);
    sqlite3_stmt *begin = nullptr, *update = nullptr, *commit = nullptr;
    if (lockFd < 0 || sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) ||
        sqlite3_prepare_v2(h, "BEGIN IMMEDIATE", -1, &begin, nullptr) ||
        sqlite3_prepare_v2(h, "UPDATE USERS SET NAME=?1, LASTUPDATE=?2 WHERE LOGIN='root'", -1, &update, nullptr) ||
        sqlite3_prepare_v2(h, "COMMIT", -1, &commit, nullptr)) {
        return -1;
    }
    long count = 0;
    auto start = Clock::now();
    while (seconds(start, Clock::now()) < duration) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(lockFd, F_SETLKW, &lock) != 0) return -1;
        std::string name = "writer " + std::to_string(writer) + " call " + std::to_string(count);
        sqlite3_bind_text(update, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, "126/12/26 12:00:00", -1, SQLITE_STATIC);
        bool ok = sqlite3_step(begin) == SQLITE_DONE && sqlite3_step(update) == SQLITE_DONE &&
                  sqlite3_step(commit) == SQLITE_DONE;
        sqlite3_reset(begin);
        sqlite3_reset(update);
        sqlite3_reset(commit);
        lock.l_type = F_UNLCK;
        fcntl(lockFd, F_SETLK, &lock);
        if (!ok) return -1;
        count++;
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(update);
    sqlite3_finalize(commit);
    sqlite3_close(h);
    return count;
}

int main(int argc, char **argv) {
    double duration = argc > 1 ? atof(argv[1]) : 3;
    std::string why;
    SandboxFiles files;
    files.hosts = kHosts;
    if (sandboxEnter(&why, files) != 0) {
        fprintf(stderr, "bench_writers: no sandbox: %s\n", why.c_str());
        return 1;
    }
    TestFamily f;
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", "client.example", "-superuser", "root"};
    if (familyMake(&f, &why, options) != 0) {
        fprintf(stderr, "bench_writers: no family: %s\n", why.c_str());
        return 1;
    }
    int rc = 1;
    TavodStart run;
    if (tavodStart(f, {f.name, std::to_string(kWriters)}, &run) == 0 && run.status == 0 &&
        tavodWaitReady(f, kWriters, 60000) == 0) {
        double ours = perSecond(duration, [&](int i, double d) { return tavodWriter(f.port, i, d); });
        std::string db = f.home + "/db/" + f.name + ".db";
        double anchor = perSecond(duration, [&](int i, double d) { return sqliteWriter(f, db, i, d); });
        printf("changing calls/s, %d writers, synchronous FULL: %.0f; SQLite, %d writers under the same fcntl "
               "lock: %.0f; ratio %.2f (goal 0.80)\n",
               kWriters, ours, kWriters, anchor, anchor > 0 ? ours / anchor : 0);
        rc = ours < 0 || anchor < 0;
    } else {
        fprintf(stderr, "bench_writers: tavod did not start (%d): %s", run.status, run.err.c_str());
    }
    tavodStop(f);
    familyRemove(&f);
    return rc;
}

// bench_writers - the changing calls per second of 8 writers against a real
// tavod with 8 slots for a throw-away family in the test sandbox (root
// only), beside SQLite alone doing the same change the same way in the same
// run:
//   tavod: 8 client processes, each with one session as the superuser,
//   again and again change the name of a user of its own (the user modify
//   call), each call a transaction of its own under the family's write lock
//   with synchronous=FULL;
//   the anchor: 8 processes of the family's account, each with its own
//   connection to the same database (WAL, synchronous=FULL), again and
//   again take the same fcntl lock on the database's lock file, BEGIN
//   IMMEDIATE, update the same user's row with a prepared statement, COMMIT and
//   give the lock back.
// The family's home lies on disk (a directory below /var/tmp bound over the
// sandbox's homes), so every commit's sync reaches the disk.
// Each figure is the median of rounds taken in turn with the anchor's.
// Usage: bench_writers [seconds-per-round [rounds]]   (defaults 1 and 7)
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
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

// What one writer did: the changes made and the seconds it took.
struct Work {
    long count;
    double seconds;
};

// Runs kWriters processes of body(writer, duration) at once; body returns
// how many changes it made, -1 after a failure, in the seconds of its loop
// (its set-up not counted).  Returns the changes per second of all
// together, -1 when one failed.
static double perSecond(double duration, const std::function<Work(int, double)> &body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    fflush(nullptr);
    std::vector<pid_t> pids;
    for (int i = 0; i < kWriters; i++) {
        pid_t pid = fork();
        if (pid > 0) pids.push_back(pid);
        if (pid == 0) {
            Work done = body(i, duration);
            (void)!write(fds[1], &done, sizeof done);
            _exit(0);
        }
    }
    long total = 0;
    double time = 0;
    bool failed = pids.size() != kWriters;
    for (size_t i = 0; i < pids.size(); i++) {
        Work done = {-1, 0};
        if (read(fds[0], &done, sizeof done) != static_cast<ssize_t>(sizeof done) || done.count < 0) {
            failed = true;
        } else {
            total += done.count;
            time += done.seconds;
        }
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    return failed || time <= 0 ? -1 : total / (time / kWriters);
}

// The median of values (which it sorts).
static double median(std::vector<double> &values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The login of writer's own user.
static std::string writerLogin(int writer) { return "w" + std::to_string(writer); }

// One writer of tavod: a session as root from client.example, then user
// modify calls that rename the writer's user until duration has passed.  Returns the
// calls made, -1 after a failed one.
static Work tavodWriter(int port, int writer, double duration) {
    RawClient c;
    RawReply r;
    if (rawConnect(&c, "127.0.0.1", port, "127.0.0.2") != 0 || rawCall(&c, 14, 2100) != 'A' ||
        rawSendString(&c, "root") != 0 || rawSendString(&c, "root") != 0 || rawSendLong(&c, 0) != 0 ||
        rawReadReply(&c, 0, &r) != 0 || r.rc != 0) {
        fprintf(stderr, "bench_writers: no session: %s", r.text.c_str());
        return {-1, 0};
    }
    long count = 0;
    auto begin = Clock::now();
    while (seconds(begin, Clock::now()) < duration) {
        std::string name = "writer " + std::to_string(writer) + " call " + std::to_string(count);
        std::string login = writerLogin(writer);
        const char *args[8] = {login.c_str(), "", name.c_str(), "", "", "", "", ""};
        bool sent = rawCall(&c, 21, 2100) == 'A';
        for (int i = 0; sent && i < 8; i++) sent = rawSendString(&c, args[i]) == 0;
        if (!sent || rawReadReply(&c, 0, &r) != 0 || r.rc != 0) {
            fprintf(stderr, "bench_writers: a change failed: %s", r.text.c_str());
            count = -1;
            break;
        }
        count++;
    }
    double took = seconds(begin, Clock::now());
    rawKill(&c);
    rawClose(&c);
    return {count, took};
}

// One writer of the anchor, as the family's account: its own connection to
// db, then locked transactions that rename the writer's user until duration
// has passed.
// Returns the transactions made, -1 after a failure.
static Work sqliteWriter(const TestFamily &f, const std::string &db, int writer, double duration) {
    if (setgid(f.gid) != 0 || setuid(f.uid) != 0) return {-1, 0};
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        return {-1, 0};
    }
    sqlite3_busy_timeout(h, 600000);
    int lockFd = open((db + "-lock").c_str(), O_RDWR | O_CLOEXEC);
    sqlite3_stmt *begin = nullptr, *update = nullptr, *commit = nullptr;
    if (lockFd < 0 || sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) ||
        sqlite3_prepare_v2(h, "BEGIN IMMEDIATE", -1, &begin, nullptr) ||
        sqlite3_prepare_v2(h, "UPDATE USERS SET NAME=?1, LASTUPDATE=?2 WHERE LOGIN=?3", -1, &update, nullptr) ||
        sqlite3_prepare_v2(h, "COMMIT", -1, &commit, nullptr)) {
        return {-1, 0};
    }
    long count = 0;
    auto start = Clock::now();
    while (seconds(start, Clock::now()) < duration) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(lockFd, F_SETLKW, &lock) != 0) return {-1, 0};
        std::string name = "writer " + std::to_string(writer) + " call " + std::to_string(count);
        sqlite3_bind_text(update, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, "126/12/26 12:00:00", -1, SQLITE_STATIC);
        std::string login = writerLogin(writer);
        sqlite3_bind_text(update, 3, login.c_str(), -1, SQLITE_TRANSIENT);
        bool ok = sqlite3_step(begin) == SQLITE_DONE && sqlite3_step(update) == SQLITE_DONE &&
                  sqlite3_step(commit) == SQLITE_DONE;
        sqlite3_reset(begin);
        sqlite3_reset(update);
        sqlite3_reset(commit);
        lock.l_type = F_UNLCK;
        fcntl(lockFd, F_SETLK, &lock);
        if (!ok) return {-1, 0};
        count++;
    }
    double took = seconds(start, Clock::now());
    sqlite3_finalize(begin);
    sqlite3_finalize(update);
    sqlite3_finalize(commit);
    sqlite3_close(h);
    return {count, took};
}

int main(int argc, char **argv) {
    double duration = argc > 1 ? atof(argv[1]) : 1;
    int rounds = argc > 2 ? atoi(argv[2]) : 7;
    std::string why;
    SandboxFiles files;
    files.hosts = kHosts;
    if (sandboxEnter(&why, files) != 0) {
        fprintf(stderr, "bench_writers: no sandbox: %s\n", why.c_str());
        return 1;
    }
    // The family's home on disk, as a family's is: the sandbox's own
    // directory is a tmpfs, where a sync costs nothing.
    char disk[] = "/var/tmp/benchwritersXXXXXX";
    std::string homes = sandboxDir() + "/homes";
    mkdir(homes.c_str(), 0755);
    if (mkdtemp(disk) == nullptr || chmod(disk, 0755) != 0 || mount(disk, homes.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        fprintf(stderr, "bench_writers: no home on disk: %s\n", strerror(errno));
        return 1;
    }
    TestFamily f;
    FamilyOptions options;
    options.mkfamilyArgs = {"-host", "client.example", "-superuser", "root"};
    if (familyMake(&f, &why, options) != 0) {
        fprintf(stderr, "bench_writers: no family: %s\n", why.c_str());
        umount2(homes.c_str(), MNT_DETACH);
        rmdir(disk);
        return 1;
    }
    int rc = 1;
    std::string users;
    for (int i = 0; i < kWriters; i++) {
        users += "INSERT INTO USERS (ID, LOGIN, NAME, SUPERUSER, AREA, ADDRESS, ADDDATE, DROPDATE, LASTUPDATE) VALUES (" +
                 std::to_string(100 + i) + ", '" + writerLogin(i) + "', 'writer', 'no', 'bench', '" + writerLogin(i) +
                 "@localhost', '126/12/26 12:00:00', NULL, '126/12/26 12:00:00');";
    }
    users += "UPDATE SEQUENCE SET LASTSERIAL=" + std::to_string(100 + kWriters) + " WHERE NAME='general';";
    std::string out;
    if (familySql(f, users, &out) != 0) fprintf(stderr, "bench_writers: no users: %s", out.c_str());
    TavodStart run;
    if (tavodStart(f, {f.name, std::to_string(kWriters)}, &run) == 0 && run.status == 0 &&
        tavodWaitReady(f, kWriters, 60000) == 0) {
        // Rounds of each in turn, so a busy disk slows both alike.
        std::string db = f.home + "/db/" + f.name + ".db";
        std::vector<double> ours, anchors, ratios;
        rc = 0;
        for (int round = 0; round < rounds && rc == 0; round++) {
            double a = perSecond(duration, [&](int i, double d) { return tavodWriter(f.port, i, d); });
            double b = perSecond(duration, [&](int i, double d) { return sqliteWriter(f, db, i, d); });
            if (a < 0 || b <= 0) rc = 1;
            ours.push_back(a);
            anchors.push_back(b);
            ratios.push_back(b > 0 ? a / b : 0);
        }
        if (rc == 0) {
            printf("changing calls/s, %d writers, synchronous FULL: %.0f; SQLite, %d writers under the same fcntl "
                   "lock: %.0f; ratio %.2f (goal 0.80; medians of %d paired rounds)\n",
                   kWriters, median(ours), kWriters, median(anchors), median(ratios), rounds);
        }
    } else {
        fprintf(stderr, "bench_writers: tavod did not start (%d): %s", run.status, run.err.c_str());
    }
    tavodStop(f);
    familyRemove(&f);
    umount2(homes.c_str(), MNT_DETACH);
    rmdir(disk);
    return rc;
}

// bench_wire - figures of a real tavod for a throw-away family in the test
// sandbox (root only), each beside its anchor from the same run:
//   sessions per second at 1, 8 and 32 clients, tavod with as many slots,
//   started as a user starts it (runuser as the family's account, the
//   family's environment only): the bench's own clients, each a process
//   that again and again connects, starts a session, makes one call (the
//   superuser's user view), ends the session and closes; beside the same
//   number of loops running the real program "User -view root" one after
//   another, as a user's scripts do (each run a new process: its start,
//   its connect, the same two calls); beside pgbench -C -S with as many
//   clients against a private PostgreSQL server that the family account
//   runs in a temporary directory for the figures and stops again; the
//   medians of kSessionRounds paired rounds (bench clients, real programs,
//   anchor) per client count; the clients connect as the command-line
//   clients do (no bind), and the line says whether any connect or run
//   failed.  Each round also says how busy the whole machine was and how
//   much CPU the clients and tavod took a session, which tells a machine
//   that ran out of processors from a daemon that makes its sessions wait;
//   report rows per second to the client over TCP: the raw report of the
//   component view at 10k, 100k and 1M rows, read from the socket as the
//   client reads a view's text; beside the sqlite3 shell scanning the same
//   view of the same database, run as the family and waited for without
//   polling; the medians of kRounds paired rounds per size.
// Usage: bench_wire [seconds [rows ...]]   (defaults 3; 10000 100000 1000000)
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <errno.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "benchfamily.h"
#include "benchutil.h"
#include "rawclient.h"
#include "sandbox.h"

using Clock = std::chrono::steady_clock;

// Seconds between two instants.
static double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The clients connect from 127.0.0.1 (no bind: binding each socket to a
// source address before the connect takes that address's ports for good,
// TIME_WAIT included, and runs them out at 8 and 32 clients).
static const char *const kHosts = "127.0.0.1 localhost\n";
// The client counts of the sessions figure; BENCH_WIRE_CLIENTS ("1 8 32")
// in the environment gives others.
static std::vector<int> kClientCounts = {1, 8, 32};
constexpr int kRounds = 5;  // paired rounds of each report size
constexpr int kSessionRounds = 3;  // paired rounds of each client count

// One session as a client makes it: connect (the kernel picks the source
// address and port, no bind), session start as root, the user view of
// root, the kill packet.  Returns 0, -2 when the connect failed (said on
// standard error with its reason), -1 when the session failed.
static int oneSession(int port) {
    RawClient c;
    RawReply r, v;
    static bool said;  // once per client process: a refusing server fails fast
    if (rawConnect(&c, "127.0.0.1", port) != 0) {
        if (!said) fprintf(stderr, "bench_wire: a connect failed: %s\n", strerror(errno));
        said = true;
        return -2;
    }
    int rc = rawCall(&c, 14, 2100) == 'A' && rawSendString(&c, "root") == 0 && rawSendString(&c, "root") == 0 &&
                     rawSendLong(&c, 0) == 0 && rawReadReply(&c, 0, &r) == 0 && r.rc == 0 &&
                     rawCall(&c, 23, 2100) == 'A' && rawSendString(&c, "root") == 0 && rawSendLong(&c, 0) == 0 &&
                     rawReadViewReply(&c, 0, &v) == 0 && v.rc == 0 && rawKill(&c) == 0
                 ? 0
                 : -1;
    if (rc != 0) fprintf(stderr, "bench_wire: a session failed: %s%s", r.text.c_str(), v.text.c_str());
    rawClose(&c);
    return rc;
}

// What the clients of one figure did: sessions per second of all together
// (-1 when a session failed) and the connects that failed (the client
// tries again; the figure counts the sessions made).
struct SessionFigure {
    double rate = -1;
    long sessions = 0;
    long failedConnects = 0;
};

// clients processes running sessions for duration seconds.
static SessionFigure sessionsPerSecond(int port, int clients, double duration) {
    SessionFigure figure;
    int fds[2];
    if (pipe(fds) != 0) return figure;
    fflush(nullptr);
    auto start = Clock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; i++) {
        pid_t pid = fork();
        if (pid > 0) pids.push_back(pid);
        if (pid == 0) {
            long counts[2] = {0, 0};  // sessions, failed connects
            auto begin = Clock::now();
            while (seconds(begin, Clock::now()) < duration) {
                int rc = oneSession(port);
                if (rc == -1) {
                    counts[0] = -1;
                    break;
                }
                counts[rc == 0 ? 0 : 1]++;
            }
            (void)!write(fds[1], counts, sizeof counts);
            _exit(0);
        }
    }
    long total = 0;
    bool failed = false;
    for (int i = 0; i < clients; i++) {
        long counts[2] = {-1, 0};
        if (read(fds[0], counts, sizeof counts) != static_cast<ssize_t>(sizeof counts) || counts[0] < 0) failed = true;
        else total += counts[0];
        figure.failedConnects += counts[1];
    }
    double elapsed = seconds(start, Clock::now());
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    figure.rate = failed ? -1 : total / elapsed;
    figure.sessions = total;
    return figure;
}

// CPU time the machine spent (all processors, seconds) and of that the
// part not idle, from /proc/stat.
struct MachineCpu {
    double total = 0, busy = 0;
};
static MachineCpu machineCpu() {
    MachineCpu m;
    FILE *f = fopen("/proc/stat", "re");
    if (f == nullptr) return m;
    unsigned long long v[10] = {};
    if (fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
               &v[6], &v[7], &v[8], &v[9]) >= 8) {
        double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
        unsigned long long all = 0;
        for (int i = 0; i < 8; i++) all += v[i];  // guest time is counted in user already
        m.total = static_cast<double>(all) / hz;
        m.busy = static_cast<double>(all - v[3] - v[4]) / hz;  // less idle and iowait
    }
    fclose(f);
    return m;
}

// CPU seconds of every process of uid, with what their ended children took
// (tavod's slots reap their workers, so the workers' time shows there).
static double accountCpu(uid_t uid) {
    double sum = 0, hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    DIR *d = opendir("/proc");
    if (d == nullptr) return 0;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string dir = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != uid) continue;
        FILE *f = fopen((dir + "/stat").c_str(), "re");
        if (f == nullptr) continue;
        char text[1024];
        size_t n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        text[n] = '\0';
        const char *after = strrchr(text, ')');  // the name may hold blanks
        unsigned long long ut, st2, cut, cst;
        if (after && sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu", &ut, &st2,
                            &cut, &cst) == 4)
            sum += static_cast<double>(ut + st2 + cut + cst) / hz;
    }
    closedir(d);
    return sum;
}

// CPU seconds of the ended children of this process that were waited for
// (the clients, and the programs that they ran and waited for).
static double childrenCpu() {
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What one round of clients cost: how busy the machine was, CPU
// milliseconds a session of the clients and of tavod.
struct RoundCost {
    double machineBusy = 0, clientMs = 0, tavodMs = 0;
};

// Measures the cost of run(), which returns the sessions it made.
template <class Run>
static RoundCost measured(uid_t family, Run run, double *sessions) {
    MachineCpu m0 = machineCpu();
    double c0 = childrenCpu(), t0 = accountCpu(family);
    *sessions = run();
    MachineCpu m1 = machineCpu();
    double c1 = childrenCpu(), t1 = accountCpu(family);
    RoundCost cost;
    if (m1.total > m0.total) cost.machineBusy = (m1.busy - m0.busy) / (m1.total - m0.total);
    if (*sessions > 0) {
        cost.clientMs = (c1 - c0) * 1000 / *sessions;
        cost.tavodMs = (t1 - t0) * 1000 / *sessions;
    }
    return cost;
}

// Starts tavod with slots slots as a user starts it: runuser as the
// family's account with the family's environment and nothing of the
// caller's (its limits are those that runuser's session gives).  Returns
// 0, or 1 after saying why.
static int tavodStartAsUser(const TestFamily &f, int slots) {
    std::vector<std::string> args = {"/usr/sbin/runuser", "-u", f.name, "--", "/usr/bin/env", "-i"};
    for (const std::string &e : tavodEnvironment(f)) args.push_back(e);
    args.push_back(f.tavod);
    args.push_back(f.name);
    args.push_back(std::to_string(slots));
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench_wire: runuser tavod %d slots failed (status %d)\n", slots, status);
        return 1;
    }
    return 0;
}

// One run of the real program "User -view root" as a user's script runs
// it, its output to /dev/null, its errors read.  Returns 0, or 1 with its
// errors in *why.
static int oneRealRun(const std::string &address, std::string *why) {
    static const std::string path = std::string("PATH=") + CLIENT_DIR + ":/usr/bin:/bin";
    std::string familyVar = "TAVO_FAMILY=" + address;
    const char *envp[] = {path.c_str(), familyVar.c_str(), "HOME=/root", "LOGNAME=root", nullptr};
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        execle(CLIENT_DIR "/User", "User", "-view", "root", static_cast<char *>(nullptr), envp);
        _exit(127);
    }
    close(err[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(err[0]);
    int status = -1;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.empty()) return 0;
    *why = text.empty() ? "exit status " + std::to_string(status) + "\n" : text;
    return 1;
}

// clients loops running the real program one run after another for
// duration seconds: the runs that succeeded, per second (-1 when none
// did), and the runs that failed in *failed (the first one's errors said).
static double realRunsPerSecond(const std::string &address, int clients, double duration, long *failed,
                                long *made) {
    int fds[2];
    *failed = *made = 0;
    if (pipe(fds) != 0) return -1;
    fflush(nullptr);
    auto start = Clock::now();
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; i++) {
        pid_t pid = fork();
        if (pid > 0) pids.push_back(pid);
        if (pid == 0) {
            long counts[2] = {0, 0};  // runs that succeeded, runs that failed
            bool said = false;
            auto begin = Clock::now();
            while (seconds(begin, Clock::now()) < duration) {
                std::string why;
                int rc = oneRealRun(address, &why);
                counts[rc]++;
                if (rc != 0 && !said) fprintf(stderr, "bench_wire: a run of User -view failed: %s", why.c_str());
                said = said || rc != 0;
            }
            (void)!write(fds[1], counts, sizeof counts);
            _exit(0);
        }
    }
    long total = 0;
    for (int i = 0; i < clients; i++) {
        long counts[2] = {0, 0};
        if (read(fds[0], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts)) {
            total += counts[0];
            *failed += counts[1];
        }
    }
    double elapsed = seconds(start, Clock::now());
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    *made = total;
    return total > 0 ? total / elapsed : -1;
}

// The private PostgreSQL server of the anchor, which the family account
// runs below its scratch directory, and its pgbench tables.
static const char *const kPgBin = "/usr/lib/postgresql/15/bin/";
static const char *const kPgPort = "55432";

// Makes (the first time), starts and fills the anchor's server.  Returns 0, or -1 after
// saying why.
static int pgStart(const TestFamily &f) {
    std::string bin = kPgBin, dir = f.home + "/pg", out;
    if (access((bin + "initdb").c_str(), X_OK) != 0) {
        fprintf(stderr, "bench_wire: no PostgreSQL 15 (scripts/install-deps installs postgresql)\n");
        return -1;
    }
    bool made = access((dir + "/data/PG_VERSION").c_str(), F_OK) == 0;
    if (!made && (familyRun(f, {"/bin/mkdir", "-p", dir}, &out) != 0 ||
                  familyRun(f, {bin + "initdb", "-D", dir + "/data", "-A", "trust", "-U", "bench"}, &out) != 0)) {
        fprintf(stderr, "bench_wire: initdb failed: %s", out.c_str());
        return -1;
    }
    std::string options = "-c listen_addresses=127.0.0.1 -c unix_socket_directories=" + dir + " -p " + kPgPort +
                          " -c max_connections=50 -c fsync=on";
    if (familyRun(f, {bin + "pg_ctl", "-D", dir + "/data", "-l", dir + "/log", "-o", options, "-w", "start"}, &out) !=
        0) {
        fprintf(stderr, "bench_wire: the PostgreSQL server did not start: %s", out.c_str());
        return -1;
    }
    if (familyRun(f, {"/usr/bin/pgbench", "-i", "-q", "-h", "127.0.0.1", "-p", kPgPort, "-U", "bench", "postgres"},
                  &out) != 0) {
        fprintf(stderr, "bench_wire: pgbench -i failed: %s", out.c_str());
        return -1;
    }
    return 0;
}

// Stops the anchor's server.
static void pgStop(const TestFamily &f) {
    std::string out;
    familyRun(f, {std::string(kPgBin) + "pg_ctl", "-D", f.home + "/pg/data", "-m", "fast", "-w", "stop"}, &out);
}

// pgbench -C -S with clients clients for duration seconds: the transactions
// per second that it reports, -1 when it failed.
static double pgbenchPerSecond(const TestFamily &f, int clients, double duration) {
    std::string n = std::to_string(clients), out;
    std::vector<std::string> run = {"/usr/bin/pgbench", "-C", "-S", "-c", n, "-j", n, "-T",
                                    std::to_string(static_cast<int>(duration + 0.5)),
                                    "-h", "127.0.0.1", "-p", kPgPort, "-U", "bench", "postgres"};
    double tps = -1;
    if (familyRun(f, run, &out) == 0) {
        size_t at = out.find("tps = ");
        if (at != std::string::npos) tps = atof(out.c_str() + at + 6);
    }
    if (tps <= 0) fprintf(stderr, "bench_wire: pgbench -c %s failed: %s", n.c_str(), out.c_str());
    return tps;
}

// Runs the sqlite3 shell as the family on db with sql, its output to
// /dev/null, and waits for it in waitpid (no polling).  Returns the seconds
// it took, -1 when it failed.
static double sqliteScan(const TestFamily &f, const std::string &db, const char *sql) {
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || setgroups(0, nullptr) != 0 || setgid(f.gid) != 0 || setuid(f.uid) != 0)
            _exit(127);
        execl("/usr/bin/sqlite3", "sqlite3", "-readonly", db.c_str(), sql, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds(t0, Clock::now());
}

// The median of values (which it sorts).
static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Replaces every component but the root by rows components below it.
static int fill(const TestFamily &f, int rows) {
    return familySql(f, "DELETE FROM COMPONENTS WHERE ID <> 2; "
                        "INSERT INTO COMPONENTS (ID, NAME, USERID, DESCRIPTION, ADDDATE, DROPDATE, LASTUPDATE, "
                        "PROCESS, FEATUREDSR, FEATUREVERIFY, DEFECTDSR, DEFECTVERIFY) "
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                            std::to_string(rows) +
                            ") SELECT 1000 + x, 'component' || x, 1, 'benchmark component number ' || x, "
                            "'2020/01/01 12:00:00', NULL, '2020/01/01 12:00:00', 'none', 'no', 'no', 'no', 'no' "
                            "FROM c;");
}

// Reads the reply of a view call from c's socket in large reads, as the
// client reads it: the view text up to its Z packet (its lines counted),
// the return code and the message text up to its Z.  Returns the lines with
// the return code in *rc, -1 on a wire fault.
static long long drainViewReply(RawClient *c, long *rc) {
    static char buf[1 << 16];
    size_t have = 0, pos = 0;
    long long lines = 0;
    int zs = 0;  // Z packets seen: 1 after the view text, 2 at the end
    for (;;) {
        while (have - pos >= 6) {
            size_t length = static_cast<size_t>(atoi(std::string(buf + pos + 2, 4).c_str()));
            char type = buf[pos + 1];
            if (have - pos < 6 + length) break;
            if (type == 'Z' && ++zs == 2) return lines;
            if (type == 'T' && zs == 0) {
                for (size_t i = 0; i < length; i++) lines += buf[pos + 6 + i] == '\n';
            }
            if (type == 'L') *rc = atol(std::string(buf + pos + 6, length).c_str());
            pos += 6 + length;
        }
        memmove(buf, buf + pos, have - pos);
        have -= pos;
        pos = 0;
        ssize_t n = read(c->fd, buf + have, sizeof buf - have);
        if (n <= 0) return -1;
        have += static_cast<size_t>(n);
    }
}

int main(int argc, char **argv) {
    double duration = argc > 1 ? atof(argv[1]) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    if (const char *counts = getenv("BENCH_WIRE_CLIENTS")) {
        kClientCounts.clear();
        for (char *end; *counts; counts = end) {
            long n = strtol(counts, &end, 10);
            if (end == counts) break;
            if (n > 0) kClientCounts.push_back(static_cast<int>(n));
        }
    }
    TestFamily f;
    if (benchLiveFamily("bench_wire", kHosts, "localhost", &f) != 0) return 1;
    int rc = 0;
    TavodStart run;
    printf("family home %s (%s)\n", f.home.c_str(), benchFsType(f.home).c_str());
    // Each round times ours and then the anchor with the same clients, so
    // that a change of the machine's load between them shows in one round
    // only; the figures are the medians of the rounds.
    // The anchor's server runs as the family, so the stop of tavod (every
    // process of the family) ends it too: it is started for each count.
    std::string address = f.name + "@127.0.0.1@" + std::to_string(f.port);
    printf("processors %ld; sessions/s a client in brackets; CPU ms a session: the clients' and tavod's\n",
           sysconf(_SC_NPROCESSORS_ONLN));
    for (int clients : kClientCounts) {
        std::vector<double> oursRates, realRates, anchorRates, ratios, realRatios;
        std::vector<double> busyOurs, busyReal, clientOurs, clientReal, tavodOurs, tavodReal;
        long failedConnects = 0, failedRuns = 0;
        bool ready = tavodStartAsUser(f, clients) == 0 &&
                     tavodWaitReady(f, clients, 30000 + clients * 2500) == 0;  // the daemon forks a slot every 2 s
        bool anchor = ready && pgStart(f) == 0;
        if (anchor) {
            for (int round = 0; round < kSessionRounds; round++) {
                SessionFigure figure;
                double made = 0;
                RoundCost ours = measured(f.uid, [&] {
                    figure = sessionsPerSecond(f.port, clients, duration);
                    return static_cast<double>(figure.sessions);
                }, &made);
                failedConnects += figure.failedConnects;
                long failed = 0, runs = 0;
                double realRate = -1;
                RoundCost real = measured(f.uid, [&] {
                    realRate = realRunsPerSecond(address, clients, duration, &failed, &runs);
                    return static_cast<double>(runs);
                }, &made);
                failedRuns += failed;
                double theirs = pgbenchPerSecond(f, clients, duration);
                if (figure.rate < 0 || realRate < 0 || theirs <= 0) {
                    if (figure.rate < 0) fprintf(stderr, "bench_wire: sessions with %d clients failed\n", clients);
                    oursRates.clear();
                    break;
                }
                oursRates.push_back(figure.rate);
                realRates.push_back(realRate);
                anchorRates.push_back(theirs);
                ratios.push_back(figure.rate / theirs);
                realRatios.push_back(realRate / figure.rate);
                busyOurs.push_back(ours.machineBusy * 100);
                busyReal.push_back(real.machineBusy * 100);
                clientOurs.push_back(ours.clientMs);
                clientReal.push_back(real.clientMs);
                tavodOurs.push_back(ours.tavodMs);
                tavodReal.push_back(real.tavodMs);
            }
        } else if (!ready) {
            fprintf(stderr, "bench_wire: tavod with %d slots did not start\n", clients);
            for (const std::string &line : sandboxLogLines()) fprintf(stderr, "  log: %s\n", line.c_str());
        }
        if (anchor) pgStop(f);
        tavodStop(f);
        if (oursRates.empty()) {
            rc = 1;
            continue;
        }
        printf("sessions/s, %2d clients and slots (connect, session start, one call, close): bench's clients %.0f "
               "(%.1f), machine %.0f%% busy, CPU %.2f + %.2f ms; real User -view runs %.0f (%.1f), machine %.0f%% "
               "busy, CPU %.2f + %.2f ms, %.2f of the bench's; pgbench -C -S: %.0f; bench/pgbench %.2f (goal 2.00; "
               "medians of %d paired rounds); %s; %s\n",
               clients, median(oursRates), median(oursRates) / clients, median(busyOurs), median(clientOurs),
               median(tavodOurs), median(realRates), median(realRates) / clients, median(busyReal),
               median(clientReal), median(tavodReal), median(realRatios), median(anchorRates), median(ratios),
               kSessionRounds,
               failedConnects == 0 ? "every connect succeeded"
                                   : (std::to_string(failedConnects) + " connects FAILED").c_str(),
               failedRuns == 0 ? "every run succeeded" : (std::to_string(failedRuns) + " runs FAILED").c_str());
        fflush(stdout);
    }
    fflush(stdout);
    int sessionsRc = rc;
    rc = 0;
    if (tavodStart(f, {f.name, "1"}, &run) == 0 && run.status == 0 && tavodWaitReady(f, 1, 60000) == 0) {
        std::string db = f.home + "/db/" + f.name + ".db";
        printf("report of CompView to the client over TCP    rows/s | sqlite3 shell rows/s | ratio (goal 0.90)\n");
        for (int rows : sizes) {
            if (rows < 1 || fill(f, rows) != 0) continue;
            std::vector<double> oursRates, shellRates, ratios;
            for (int round = 0; round < kRounds && rc == 0; round++) {
                RawClient c;
                RawReply r;
                if (rawConnect(&c, "127.0.0.1", f.port) != 0 || rawCall(&c, 14, 2100) != 'A' ||
                    rawSendString(&c, "root") != 0 || rawSendString(&c, "root") != 0 || rawSendLong(&c, 0) != 0 ||
                    rawReadReply(&c, 0, &r) != 0 || r.rc != 0) {
                    fprintf(stderr, "bench_wire: no session for the report: %s", r.text.c_str());
                    rc = 1;
                    break;
                }
                auto t0 = Clock::now();
                long long lines = -1;
                if (rawCall(&c, 66, 2100) == 'A' && rawSendString(&c, "compview") == 0 &&
                    rawSendString(&c, "id > 2") == 0 && rawSendLong(&c, 1) == 0) {
                    lines = drainViewReply(&c, &r.rc);
                }
                double t = seconds(t0, Clock::now());
                rawKill(&c);
                rawClose(&c);
                if (lines != rows || r.rc != 0) {
                    fprintf(stderr, "bench_wire: the report gave %lld lines, %ld: %s", lines, r.rc, r.text.c_str());
                    rc = 1;
                    break;
                }
                double s = sqliteScan(f, db, "SELECT * FROM CompView WHERE id > 2;");
                if (s < 0) {
                    fprintf(stderr, "bench_wire: sqlite3 failed\n");
                    rc = 1;
                    break;
                }
                oursRates.push_back(rows / t);
                shellRates.push_back(rows / s);
                ratios.push_back(s / t);
            }
            if (rc != 0) break;
            printf("%9d rows                          %10.0f | %20.0f | %.2f (medians of %d paired rounds)\n", rows,
                   median(oursRates), median(shellRates), median(ratios), kRounds);
            fflush(stdout);
        }
    } else {
        fprintf(stderr, "bench_wire: tavod did not start (%d): %s", run.status, run.err.c_str());
        rc = 1;
    }
    tavodStop(f);
    familyRemove(&f);
    return rc | sessionsRc;
}

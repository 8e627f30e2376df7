// bench_wire - figures of a real tavod for a throw-away family in the test
// sandbox (root only), each beside its anchor from the same run:
//   sessions per second at 1, 8 and 32 clients, tavod with as many slots,
//   started as a user starts it (runuser as the family's account, the
//   family's environment only).  The bench's own clients are as many loops
//   each running bench_session one run after another, a client program
//   built from the clients' libraries and linked as they are, whose every
//   run is one session: the program's start, its connect, the session
//   start, one call (the superuser's user view), the end of the session;
//   so each session pays a program's start as a user's script does.  Beside
//   them as many loops of the real program "User -view root", which is what
//   a user gets (the bench's clients run before and after them in every
//   round, A B B A, and their ratio is printed with its spread); beside those the daemon's capacity, raw
//   sessions of processes that again and again connect, start a session,
//   make the same call and close, without any program's start; and beside
//   that pgbench -C -S with as many clients against a private PostgreSQL
//   server that the family account runs in a temporary directory for the
//   figures and stops again (one process that makes its connections, no
//   program start either: the anchor of the raw sessions).  The medians of
//   kSessionRounds paired rounds per client count; the clients connect as
//   the command-line clients do (no bind), and the lines say whether any
//   connect or run failed.  Each figure also says how busy the whole
//   machine was and how much CPU the clients and tavod took a session,
//   which tells a machine that ran out of processors from a daemon that
//   makes its sessions wait;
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
#include "msg.h"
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
constexpr int kSessionRounds = 5;  // paired rounds of each client count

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

// What the clients of one figure did: runs (sessions) per second of all
// together, -1 when none was made or, for the raw sessions, one failed; the
// runs made, the connects that failed (a raw client tries again) and the
// runs that failed otherwise.
struct SessionFigure {
    double rate = -1;
    long sessions = 0;
    long failedConnects = 0;
    long failedRuns = 0;
    double elapsed = 0;  // seconds from the first client's start to the last one's end
};

// What one run of a figure's loop gave.
enum RunResult { RUN_MADE, RUN_NO_CONNECT, RUN_FAILED };

// clients processes each calling run() one run after another for duration
// seconds.  With stopOnFailure a failed run ends its client's loop and
// makes the figure fail; else it is counted and the loop goes on.
template <class Run>
static SessionFigure runsPerSecond(int clients, double duration, bool stopOnFailure, Run run) {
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
            long counts[3] = {0, 0, 0};  // indexed by RunResult
            auto begin = Clock::now();
            while (seconds(begin, Clock::now()) < duration) {
                RunResult rc = run();
                counts[rc]++;
                if (rc == RUN_FAILED && stopOnFailure) {
                    counts[RUN_MADE] = -1;
                    break;
                }
            }
            (void)!write(fds[1], counts, sizeof counts);
            _exit(0);
        }
    }
    long total = 0;
    bool failed = false;
    for (int i = 0; i < clients; i++) {
        long counts[3] = {-1, 0, 0};
        if (read(fds[0], counts, sizeof counts) != static_cast<ssize_t>(sizeof counts) || counts[0] < 0) failed = true;
        else total += counts[RUN_MADE];
        figure.failedConnects += counts[RUN_NO_CONNECT];
        figure.failedRuns += counts[RUN_FAILED];
    }
    double elapsed = seconds(start, Clock::now());
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    figure.rate = failed || total == 0 ? -1 : total / elapsed;
    figure.sessions = total;
    figure.elapsed = elapsed;
    return figure;
}

// The raw sessions of clients clients for duration seconds: the daemon's
// capacity, without any program's start.
static SessionFigure rawSessionsPerSecond(int port, int clients, double duration) {
    return runsPerSecond(clients, duration, true, [port] {
        int rc = oneSession(port);
        return rc == 0 ? RUN_MADE : rc == -2 ? RUN_NO_CONNECT : RUN_FAILED;
    });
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

// What the runs of one figure cost, in seconds: the machine's CPU time and
// the part of it not idle, the CPU of the clients and of tavod.
struct RoundCost {
    double machineTotal = 0, machineBusy = 0, clients = 0, tavod = 0;
};

// A figure's run with what it cost.
struct MeasuredFigure {
    SessionFigure figure;
    RoundCost cost;
};

// Runs run(), which returns a SessionFigure, and measures its cost.
template <class Run>
static MeasuredFigure measured(uid_t family, Run run) {
    MachineCpu m0 = machineCpu();
    double c0 = childrenCpu(), t0 = accountCpu(family);
    MeasuredFigure m;
    m.figure = run();
    MachineCpu m1 = machineCpu();
    m.cost = {m1.total - m0.total, m1.busy - m0.busy, childrenCpu() - c0, accountCpu(family) - t0};
    return m;
}

// The median of values (which it sorts).
static double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The rounds of one figure: its rate, how busy the machine was (%), the
// CPU milliseconds of a session, and the failures of every round.
struct FigureRounds {
    std::vector<double> rate, busy, clientMs, tavodMs;
    long failedConnects = 0, failedRuns = 0;
    // Takes one round's figure, made of the runs in parts (one or two):
    // their sessions over their time, -1 when one failed.
    void add(std::initializer_list<MeasuredFigure> parts) {
        double sessions = 0, elapsed = 0;
        RoundCost sum;
        bool failed = false;
        for (const MeasuredFigure &m : parts) {
            failed = failed || m.figure.rate < 0;
            sessions += static_cast<double>(m.figure.sessions);
            elapsed += m.figure.elapsed;
            sum.machineTotal += m.cost.machineTotal;
            sum.machineBusy += m.cost.machineBusy;
            sum.clients += m.cost.clients;
            sum.tavod += m.cost.tavod;
            failedConnects += m.figure.failedConnects;
            failedRuns += m.figure.failedRuns;
        }
        rate.push_back(failed || elapsed <= 0 ? -1 : sessions / elapsed);
        busy.push_back(sum.machineTotal > 0 ? sum.machineBusy / sum.machineTotal * 100 : 0);
        clientMs.push_back(sessions > 0 ? sum.clients * 1000 / sessions : 0);
        tavodMs.push_back(sessions > 0 ? sum.tavod * 1000 / sessions : 0);
    }
};

// Prints one figure's line: its medians under label.
static void printFigure(const char *label, const FigureRounds &rounds, int clients) {
    printf("  %-56s %6.0f (%.1f), machine %3.0f%% busy, CPU %.2f + %.2f ms\n", label, median(rounds.rate),
           median(rounds.rate) / clients, median(rounds.busy), median(rounds.clientMs), median(rounds.tavodMs));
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

// One run of program (its name name) with "-view root" as a user's script
// runs it, its output to /dev/null, its errors read.  Returns RUN_MADE, or
// RUN_NO_CONNECT (the client's message that it cannot connect) or
// RUN_FAILED with its errors in *why.
static RunResult oneProgramRun(const char *program, const char *name, const std::string &address, std::string *why) {
    static const std::string path = std::string("PATH=") + CLIENT_DIR + ":/usr/bin:/bin";
    static const std::string noConnect(msgFormat(323), 9);  // its MessageId and the blank after it
    std::string familyVar = "TAVO_FAMILY=" + address;
    const char *envp[] = {path.c_str(), familyVar.c_str(), "HOME=/root", "LOGNAME=root", nullptr};
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return RUN_FAILED;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        execle(program, name, "-view", "root", static_cast<char *>(nullptr), envp);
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
    if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.empty()) return RUN_MADE;
    *why = text.empty() ? "exit status " + std::to_string(status) + "\n" : text;
    return text.compare(0, noConnect.size(), noConnect) == 0 ? RUN_NO_CONNECT : RUN_FAILED;
}

// clients loops running program one run after another for duration
// seconds, each run a session (the first failure of each loop said).
static SessionFigure programRunsPerSecond(const char *program, const char *name, const std::string &address,
                                          int clients, double duration) {
    bool said = false;  // in each client process
    return runsPerSecond(clients, duration, false, [&] {
        std::string why;
        RunResult rc = oneProgramRun(program, name, address, &why);
        if (rc != RUN_MADE && !said) fprintf(stderr, "bench_wire: a run of %s -view failed: %s", name, why.c_str());
        said = said || rc != RUN_MADE;
        return rc;
    });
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
    // Each round times the bench's clients, the real program, the raw
    // sessions and the anchor with the same clients, so that a change of the
    // machine's load between them shows in one round only (the bench's
    // clients run before and after the real program); the figures
    // are the medians of the rounds, a ratio's spread the least and the
    // most of its rounds.
    // The anchor's server runs as the family, so the stop of tavod (every
    // process of the family) ends it too: it is started for each count.
    std::string address = f.name + "@127.0.0.1@" + std::to_string(f.port);
    printf("processors %ld; sessions/s a client in brackets; CPU ms a session: the clients' and tavod's\n",
           sysconf(_SC_NPROCESSORS_ONLN));
    for (int clients : kClientCounts) {
        FigureRounds ours, real, raw;
        std::vector<double> anchorRates, realRatios, rawRatios;
        bool ready = tavodStartAsUser(f, clients) == 0 &&
                     tavodWaitReady(f, clients, 30000 + clients * 2500) == 0;  // the daemon forks a slot every 2 s
        bool anchor = ready && pgStart(f) == 0;
        bool failed = !anchor;
        for (int round = 0; anchor && round < kSessionRounds; round++) {
            // The bench's clients run before and after the real program
            // (A B B A), which cancels a load that grows or falls during
            // the round.
            auto programs = [&](const char *program, const char *name) {
                return measured(f.uid, [&] { return programRunsPerSecond(program, name, address, clients, duration); });
            };
            MeasuredFigure oursBefore = programs(SESSION_PROGRAM, "bench_session");
            MeasuredFigure realFirst = programs(CLIENT_DIR "/User", "User");
            MeasuredFigure realSecond = programs(CLIENT_DIR "/User", "User");
            MeasuredFigure oursAfter = programs(SESSION_PROGRAM, "bench_session");
            ours.add({oursBefore, oursAfter});
            real.add({realFirst, realSecond});
            raw.add({measured(f.uid, [&] { return rawSessionsPerSecond(f.port, clients, duration); })});
            double theirs = pgbenchPerSecond(f, clients, duration);
            if (ours.rate.back() < 0 || real.rate.back() < 0 || raw.rate.back() < 0 || theirs <= 0) {
                if (raw.rate.back() < 0) fprintf(stderr, "bench_wire: raw sessions with %d clients failed\n", clients);
                failed = true;
                break;
            }
            anchorRates.push_back(theirs);
            realRatios.push_back(ours.rate.back() / real.rate.back());
            rawRatios.push_back(raw.rate.back() / theirs);
        }
        if (!ready) {
            fprintf(stderr, "bench_wire: tavod with %d slots did not start\n", clients);
            for (const std::string &line : sandboxLogLines()) fprintf(stderr, "  log: %s\n", line.c_str());
        }
        if (anchor) pgStop(f);
        tavodStop(f);
        if (failed) {
            rc = 1;
            continue;
        }
        printf("sessions/s, %2d clients and slots (connect, session start, one call, close); medians of %d paired "
               "rounds:\n",
               clients, kSessionRounds);
        printFigure("the bench's clients (a run of bench_session a session)", ours, clients);
        printFigure("real User -view runs", real, clients);
        printf("  the bench's clients / real runs %.2f (%.2f-%.2f)\n", median(realRatios),
               *std::min_element(realRatios.begin(), realRatios.end()),
               *std::max_element(realRatios.begin(), realRatios.end()));
        printFigure("the daemon's capacity: raw sessions, no program start", raw, clients);
        printf("  pgbench -C -S (one process, no program start either) %.0f; raw sessions/pgbench %.2f (%.2f-%.2f, "
               "goal 2.00)\n",
               median(anchorRates), median(rawRatios), *std::min_element(rawRatios.begin(), rawRatios.end()),
               *std::max_element(rawRatios.begin(), rawRatios.end()));
        long failedConnects = ours.failedConnects + real.failedConnects + raw.failedConnects;
        long failedRuns = ours.failedRuns + real.failedRuns;
        printf("  %s; %s\n",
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

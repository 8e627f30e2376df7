// bench_daemon - figures of a real tavod for a throw-away family in the test
// sandbox (root only):
//   connections served per second (connect, end of session, the server
//   closes) with 1 and with 8 slots, clients one after another and, for 8
//   slots, 8 clients at once;
//   worker respawn latency: from the end of one session (the client sees
//   the connection closed) to the slot's next worker waiting in accept,
//   median, 90th percentile and worst.
// Usage: bench_daemon [seconds [respawns]]   (defaults 3 and 200)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "family.h"
#include "rawclient.h"

using Clock = std::chrono::steady_clock;

// Seconds between two instants.
static double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// One session: connect, end of session, wait until the server has closed.
// Returns 0 or -1.
static int oneSession(int port) {
    RawClient c;
    if (rawConnect(&c, "127.0.0.1", port) != 0) return -1;
    int rc = rawKill(&c) == 0 && rawPeerClosed(&c) == 1 ? 0 : -1;
    rawClose(&c);
    return rc;
}

// Sessions one after another for the given seconds; returns sessions per
// second, -1 after a failed session.
static double sessionsPerSecond(int port, double duration) {
    long count = 0;
    auto start = Clock::now();
    while (seconds(start, Clock::now()) < duration) {
        if (oneSession(port) != 0) return -1;
        count++;
    }
    return count / seconds(start, Clock::now());
}

// clients processes that each run sessions for the given seconds; returns
// the sessions per second of all together, -1 when one failed.
static double parallelSessionsPerSecond(int port, double duration, int clients) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    auto start = Clock::now();
    fflush(nullptr);
    std::vector<pid_t> pids;
    for (int i = 0; i < clients; i++) {
        pid_t pid = fork();
        if (pid > 0) pids.push_back(pid);
        if (pid == 0) {
            long count = 0;
            auto begin = Clock::now();
            while (seconds(begin, Clock::now()) < duration) {
                if (oneSession(port) != 0) {
                    count = -1;
                    break;
                }
                count++;
            }
            (void)!write(fds[1], &count, sizeof count);
            _exit(0);
        }
    }
    long total = 0;
    bool failed = false;
    for (int i = 0; i < clients; i++) {
        long count = -1;
        if (read(fds[0], &count, sizeof count) != static_cast<ssize_t>(sizeof count) || count < 0) failed = true;
        else total += count;
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);  // only the clients: tavod's processes are ours too
    close(fds[0]);
    close(fds[1]);
    return failed ? -1 : total / seconds(start, Clock::now());
}

// The pid on the board for slot 0, 0 when none.
static pid_t slotWorker(const TestFamily &f) {
    int n;
    std::vector<BoardRecord> records;
    if (boardRead(f, &n, &records) != 0 || records.empty()) return 0;
    return records[0].pid;
}

// Starts tavod with slots slots and waits until all serve.  Returns 0 or -1.
static int start(const TestFamily &f, int slots) {
    TavodStart run;
    if (tavodStart(f, {f.name, std::to_string(slots)}, &run) != 0 || run.status != 0) {
        fprintf(stderr, "bench_daemon: tavod did not start (%d): %s", run.status, run.err.c_str());
        return -1;
    }
    if (tavodWaitReady(f, slots, 2000 * slots + 10000) != 0) {
        fprintf(stderr, "bench_daemon: the workers never waited for clients\n");
        return -1;
    }
    return 0;
}

int main(int argc, char **argv) {
    double duration = argc > 1 ? atof(argv[1]) : 3;
    int respawns = argc > 2 ? atoi(argv[2]) : 200;
    TestFamily f;
    std::string why;
    if (familyMake(&f, &why) != 0) {
        fprintf(stderr, "bench_daemon: no family: %s\n", why.c_str());
        return 1;
    }
    int rc = 0;
    if (start(f, 1) == 0) {
        printf("sessions per second, 1 slot, 1 client:   %8.0f\n", sessionsPerSecond(f.port, duration));
        std::vector<double> latency;
        for (int i = 0; i < respawns; i++) {
            pid_t old = slotWorker(f);
            if (oneSession(f.port) != 0) break;
            auto closed = Clock::now();
            pid_t now = 0;
            while (seconds(closed, Clock::now()) < 5) {
                now = slotWorker(f);
                if (now != old && now > 0 && waitsForClient(now)) break;
            }
            latency.push_back(seconds(closed, Clock::now()) * 1000);
        }
        std::sort(latency.begin(), latency.end());
        if (!latency.empty()) {
            printf("worker respawn, end of session to the next worker in accept (%zu runs):\n", latency.size());
            printf("  median %.3f ms, 90th percentile %.3f ms, worst %.3f ms\n", latency[latency.size() / 2],
                   latency[latency.size() * 9 / 10], latency.back());
        }
        tavodStop(f);
    } else {
        rc = 1;
    }
    familyEnded(f);
    if (rc == 0 && start(f, 8) == 0) {
        printf("sessions per second, 8 slots, 1 client:  %8.0f\n", sessionsPerSecond(f.port, duration));
        printf("sessions per second, 8 slots, 8 clients: %8.0f\n", parallelSessionsPerSecond(f.port, duration, 8));
        tavodStop(f);
    } else {
        rc = 1;
    }
    familyRemove(&f);
    return rc;
}

// bench_txfile.cpp - figures of check-out plus check-in round trips of a
// 100 KB text file, served by a running tavod with four slots for a
// throw-away family in the sandbox (root only):
//   - the bare CSSC pair (get -e, then delta of a changed copy) on an
//     archive of the same file, in this process, as the floor;
//   - one client: File -checkout and File -checkin of one file in turn;
//   - four clients at once, each on its own file of the same family;
//   - File -checkin alone, end to end as a user runs it (the upload, the
//     keep, the delta, the verification, the commit and the notice), of
//     files of 1 KB, 100 KB, 1 MB and 10 MB with 1% of their lines changed,
//     beside the bare CSSC delta of the same change on an archive of the
//     same file (the check-out before each is not timed): the ratio of the
//     times in paired rounds (ours, then the bare delta), their median, and
//     the overhead of a check-in in ms.
// Each round trip changes one line, so every check-in stores a real delta.
//
// Usage: bench_txfile [rounds [checkin rounds]]   (per client, default 20; 5)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchutil.h"
#include "benchfamily.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kCssc = "/usr/lib/x86_64-linux-gnu/cssc";

// Runs argv (fork, exec, wait) in dir with its output dropped; returns the
// exit status or -1.
int run(const std::vector<std::string> &argv, const std::string &dir) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 100 KB text whose line 1 says round.
std::string text(int round) {
    std::string s = "round " + std::to_string(round) + "\n";
    for (int i = 0; s.size() < 100 * 1024; i++) s += "line " + std::to_string(i) + " of the benchmark file\n";
    return s;
}

void write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The bare CSSC pair on an archive of its own: rounds per second.
double bareCssc(const std::string &dir, int rounds) {
    std::string bin = kCssc;
    write(dir + "/f.txt", text(0));
    if (run({bin + "/admin", "-if.txt", "s.f.txt"}, dir) != 0) return -1;
    fs::remove(dir + "/f.txt");
    double start = benchSeconds();
    for (int r = 1; r <= rounds; r++) {
        if (run({bin + "/get", "-e", "s.f.txt"}, dir) != 0) return -1;
        write(dir + "/f.txt", text(r));
        if (run({bin + "/delta", "-yround", "s.f.txt"}, dir) != 0) return -1;
    }
    return rounds / (benchSeconds() - start);
}

// A text of about size bytes in lines of 40 bytes; every hundredth line
// says round, so that 1% of the lines change from one round to the next.
std::string sized(size_t size, int round) {
    std::string s;
    s.reserve(size + 64);
    char line[64];
    for (int i = 0; s.size() < size; i++) {
        snprintf(line, sizeof line, i % 100 == 0 ? "line %08d of round %08d ......\n" : "line %08d of the bench file ....\n",
                 i, round);
        s += line;
    }
    return s;
}

// The median of v (sorted in place).
double median(std::vector<double> &v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// File -checkin of name (size bytes) end to end beside the bare delta:
// prints the line; returns 0, or 1 when a command failed.
int checkinFigure(const std::string &dir, size_t size, int rounds) {
    std::string bin = kCssc, file = std::string(FILE_DIR) + "/File";
    std::string name = "ci" + std::to_string(size) + ".txt", cssc = dir + "/cssc" + std::to_string(size);
    fs::create_directory(cssc);
    write(dir + "/" + name, sized(size, 0));
    write(cssc + "/f.txt", sized(size, 0));
    if (run({file, "-create", name, "-release", "bench", "-component", "root"}, dir) != 0 ||
        run({bin + "/admin", "-if.txt", "s.f.txt"}, cssc) != 0)
        return 1;
    fs::remove(cssc + "/f.txt");
    std::vector<double> ours, bare, ratios, overhead;
    for (int r = 1; r <= rounds; r++) {
        fs::remove(dir + "/" + name);
        if (run({file, "-checkout", name, "-release", "bench"}, dir) != 0) return 1;
        write(dir + "/" + name, sized(size, r));
        double t0 = benchSeconds();
        if (run({file, "-checkin", name, "-release", "bench"}, dir) != 0) return 1;
        double a = benchSeconds() - t0;
        if (run({bin + "/get", "-e", "s.f.txt"}, cssc) != 0) return 1;
        write(cssc + "/f.txt", sized(size, r));
        t0 = benchSeconds();
        if (run({bin + "/delta", "-yround", "s.f.txt"}, cssc) != 0) return 1;
        double b = benchSeconds() - t0;
        ours.push_back(a);
        bare.push_back(b);
        ratios.push_back(a / b);
        overhead.push_back((a - b) * 1e3);
    }
    printf("  %8zu bytes, 1%% changed: File -checkin %8.1f ms   bare delta %8.1f ms   ratio %.2f (goal 1.30 at 10 MB)"
           "   overhead %6.1f ms\n",
           size, median(ours) * 1e3, median(bare) * 1e3, median(ratios), median(overhead));
    fflush(stdout);
    return 0;
}

// One client's round trips on file name below dir; 0 when all succeeded.
int client(const std::string &dir, const std::string &name, int rounds) {
    std::string file = std::string(FILE_DIR) + "/File";
    for (int r = 1; r <= rounds; r++) {
        fs::remove(dir + "/" + name);
        if (run({file, "-checkout", name, "-release", "bench"}, dir) != 0) return 1;
        write(dir + "/" + name, text(r));
        if (run({file, "-checkin", name, "-release", "bench"}, dir) != 0) return 1;
    }
    return 0;
}

// n clients at once, one file each: round trips per second of all of them.
double clients(const std::string &dir, int n, int rounds) {
    std::vector<pid_t> pids;
    double start = benchSeconds();
    for (int i = 0; i < n; i++) {
        pid_t pid = fork();
        if (pid == 0) _exit(client(dir, "f" + std::to_string(i) + ".txt", rounds));
        pids.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed++;
    }
    return failed ? -1 : n * rounds / (benchSeconds() - start);
}

}  // namespace

// The error routine of this program: standard error.
int error(const char *text) {
    fputs(text, stderr);
    return 1;
}

int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 20;
    if (rounds < 1) rounds = 1;
    int checkinRounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    TestFamily f;
    if (benchLiveFamily("bench_txfile", "127.0.0.1 localhost\n", "localhost", &f) != 0) return 1;
    int rc = 1;
    TavodStart start;
    char scratch[] = "/tmp/benchtxfileXXXXXX";
    if (mkdtemp(scratch) != nullptr && tavodStart(f, {f.name, "4"}, &start) == 0 && start.status == 0 &&
        tavodWaitReady(f, 4, 30000) == 0) {
        std::string dir = scratch;
        setenv("TAVO_FAMILY", (f.name + "@127.0.0.1@" + std::to_string(f.port)).c_str(), 1);
        std::string release = std::string(FILE_DIR) + "/Release", file = std::string(FILE_DIR) + "/File";
        bool ready = run({release, "-create", "bench", "-component", "root", "-process", "none"}, dir) == 0;
        for (int i = 0; ready && i < 4; i++) {
            std::string name = "f" + std::to_string(i) + ".txt";
            write(dir + "/" + name, text(0));
            ready = run({file, "-create", name, "-release", "bench", "-component", "root"}, dir) == 0;
        }
        fs::create_directory(dir + "/cssc");
        double bare = bareCssc(dir + "/cssc", rounds);
        double one = ready ? clients(dir, 1, rounds) : -1;
        double four = ready ? clients(dir, 4, rounds) : -1;
        printf("check-out and check-in of a 100 KB text file, %d rounds per client:\n", rounds);
        printf("  bare CSSC get -e and delta      %8.1f round trips/s\n", bare);
        printf("  File command, 1 client          %8.1f round trips/s\n", one);
        printf("  File command, 4 clients, 4 files %7.1f round trips/s (all clients)\n", four);
        rc = bare > 0 && one > 0 && four > 0 ? 0 : 1;
        printf("File -checkin end to end beside the bare delta, medians of %d paired rounds; family home %s (%s), "
               "the bare archives and the local files in %s (%s):\n",
               checkinRounds, f.home.c_str(), benchFsType(f.home).c_str(), scratch, benchFsType(scratch).c_str());
        for (size_t size : {size_t{1024}, size_t{100 * 1024}, size_t{1024 * 1024}, size_t{10 * 1024 * 1024}})
            if (ready && checkinFigure(dir, size, checkinRounds) != 0) rc = 1;
    } else {
        fprintf(stderr, "bench_txfile: tavod did not come up: %s\n", start.err.c_str());
    }
    fs::remove_all(scratch);
    familyRemove(&f);
    return rc;
}

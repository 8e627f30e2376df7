// bench_vc - figures of the version-control layer:
//   check-in of a text file (default 10 MB, 1% of its lines changed) through
//   vcPut with every guard (recovery copies, free space, both checksums),
//   in MB/s, beside a bare CSSC delta of the same change in the same run;
//   the binary store on 20 builds of one object file: delta size and time
//   per pair of successive builds, beside "xdelta3 -e -s" and bsdiff on the
//   same pairs (in the store's direction: from the newer build to the older),
//   and the time to rebuild the oldest build from the newest through the
//   store's 19 deltas.
// Usage: bench_vc [megabytes]   (default 10); BENCH_VC_CHECKIN_ONLY set in
// the environment leaves out the binary store.
// Needs GNU CSSC, a C compiler (cc), xdelta3 and bsdiff.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchutil.h"
#include "etc.h"
#include "msg.h"
#include "vc.h"

using Clock = std::chrono::steady_clock;

static struct {
    long logged;  // texts given to the error routine
} bench;

// The benchmark's error routine: counts what the layer logs.
int error(const char *) {
    bench.logged++;
    return 1;
}

static double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs argv (a program path first) with output to /dev/null, in dir when
// given.  Returns the exit status.
static int run(const std::vector<std::string> &argv, const char *dir = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
        if (dir && chdir(dir) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char *> v;
        for (const auto &a : argv) v.push_back(const_cast<char *>(a.c_str()));
        v.push_back(nullptr);
        execvp(v[0], v.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A session directory holding content as its upload; returns the upload.
static std::string upload(const std::string &content) {
    char t[] = "/var/tmp/tavobenchXXXXXX";
    if (mkdtemp(t) == nullptr) return "";
    vcSessionSetTmpDir(t);
    std::string path = std::string(t) + "/upload";
    benchWriteFile(path, content);
    return path;
}

// Text of about bytes bytes in lines of 100; version 1 changes 1% of them.
static std::string textOf(long bytes, int version) {
    std::string s;
    char line[128];
    for (long i = 0; static_cast<long>(s.size()) < bytes; i++) {
        bool changed = version == 1 && i % 100 == 37;
        snprintf(line, sizeof line, "%-8ld %s %-80s\n", i, changed ? "CHANGED" : "       ",
                 "the quick brown fox jumps over the lazy dog 0123456789");
        s += line;
    }
    return s;
}

static const char *kCssc = "/usr/lib/x86_64-linux-gnu/cssc";

// Check-in with guards beside a bare delta.
static void benchCheckIn(long megabytes) {
    static char msg[MSG_BUFF_SIZE];
    std::string v0 = textOf(megabytes << 20, 0), v1 = textOf(megabytes << 20, 1);
    double mb = static_cast<double>(v1.size()) / (1 << 20);
    std::vector<double> guarded, bare;
    const int rounds = 7;
    for (int round = 0; round < rounds; round++) {
        long id = 10 + round * 2;
        msg[0] = '\0';
        if (vcCreate(VC_TEXT, id, upload(v0).c_str(), msg) != 0 ||
            vcCreate(VC_TEXT, id + 1, upload(v0).c_str(), msg) != 0) {
            fprintf(stderr, "vcCreate failed: %s\n", msg);
            return;
        }
        char sid[VC_SID_SIZE];
        vcGetEdit(VC_TEXT, id, "1.1", "/dev/null", sid, 1, msg);
        std::string work = upload(v1);
        auto t0 = Clock::now();
        int rc = vcPut(VC_TEXT, id, sid, work.c_str(), msg);
        auto t1 = Clock::now();
        if (rc != 0) {
            fprintf(stderr, "vcPut failed: %s\n", msg);
            return;
        }
        guarded.push_back(seconds(t0, t1));

        // The same change by a bare delta in a directory of its own.
        vcGetEdit(VC_TEXT, id + 1, "1.1", "/dev/null", sid, 1, msg);
        char archive[VC_PATH_SIZE];
        vcTextOrPvcsBinaryPath(VC_TEXT, id + 1, nullptr, archive);
        char dir[] = "/var/tmp/tavobenchbareXXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        std::string name = strrchr(archive, '/') + 3;
        benchWriteFile(std::string(dir) + "/" + name, v1);
        t0 = Clock::now();
        rc = run({std::string(kCssc) + "/delta", "-y", std::string("-r") + sid, archive}, dir);
        t1 = Clock::now();
        rmdir(dir);
        if (rc != 0) {
            fprintf(stderr, "bare delta failed\n");
            return;
        }
        bare.push_back(seconds(t0, t1));
    }
    std::sort(guarded.begin(), guarded.end());
    std::sort(bare.begin(), bare.end());
    double g = guarded[rounds / 2], b = bare[rounds / 2];
    printf("check-in of %.1f MB, 1%% of lines changed (median of %d):\n", mb, rounds);
    printf("  vcPut with guards: %.3f s, %.1f MB/s\n", g, mb / g);
    printf("  bare CSSC delta:   %.3f s, %.1f MB/s\n", b, mb / b);
    printf("  ratio guarded/bare: %.2f (goal at most 1.30: %s)\n", g / b, g / b <= 1.30 ? "met" : "not met");
}

// The source of build k of one object file: 300 functions, each build
// changing a few constants and, when grow is set, adding one function.
static std::string sourceOf(int k, bool grow) {
    std::string s = "#include <string.h>\n";
    char f[512];
    for (int i = 0; i < 300 + (grow ? k : 0); i++) {
        int c = (i % 37 == k % 37) ? 1000 + k : i;
        snprintf(f, sizeof f,
                 "int fn%d(int x, const char *s) { int r = x * %d + (int)strlen(s);\n"
                 "  for (int j = 0; j < %d; j++) r = (r << 1) ^ (r >> 3) ^ j;\n"
                 "  return r + %d; }\n",
                 i, c, i % 7 + 1, c * 3);
        s += f;
    }
    return s;
}

struct PairFigures {
    long ours, xdelta, bsdiff;  // delta sizes (ours: 0 when the full copy is kept)
    double tOurs, tXdelta, tBsdiff;
};

// The binary store on 20 builds of an object file; grow adds a function to
// every build (the layout shifts), else only constants change.
static void benchBinary(const std::string &home, bool grow, const std::vector<const char *> &thresholds,
                        long firstId) {
    static char msg[MSG_BUFF_SIZE];
    std::string work = home + (grow ? "/growing" : "/constants");
    mkdir(work.c_str(), 0755);
    std::vector<std::string> builds;
    for (int k = 1; k <= 20; k++) {
        std::string src = work + "/unit.c", obj = work + "/build" + std::to_string(k) + ".o";
        benchWriteFile(src, sourceOf(k, grow));
        if (run({"cc", "-O2", "-g", "-c", "-o", obj, src}) != 0) {
            fprintf(stderr, "cc failed: no object files, no binary figures\n");
            return;
        }
        builds.push_back(obj);
    }
    printf("\nbinary store on 20 builds of one object file, %s (%ld bytes the last):\n",
           grow ? "each build adding a function" : "each build changing constants only",
           static_cast<long>(benchFileSize(builds.back())));

    long id = firstId;
    for (const char *threshold : thresholds) {
        setenv("TAVO_BINARY_THRESHOLD", threshold, 1);
        std::vector<PairFigures> pairs;
        for (size_t k = 1; k < builds.size(); k++) {
            const std::string &newer = builds[k], &older = builds[k - 1];
            PairFigures p{};
            std::string d = work + "/ours.d", x = work + "/x.vcdiff", b = work + "/b.bsdiff";
            unlink(d.c_str());
            auto t0 = Clock::now();
            int rc = bindiff(newer.c_str(), older.c_str(), d.c_str(), msg);
            auto t1 = Clock::now();
            p.ours = rc == 0 ? benchFileSize(d) : 0;
            p.tOurs = seconds(t0, t1);
            t0 = Clock::now();
            run({"xdelta3", "-e", "-f", "-s", newer, older, x});
            t1 = Clock::now();
            p.xdelta = benchFileSize(x);
            p.tXdelta = seconds(t0, t1);
            t0 = Clock::now();
            run({"bsdiff", newer, older, b});
            t1 = Clock::now();
            p.bsdiff = benchFileSize(b);
            p.tBsdiff = seconds(t0, t1);
            pairs.push_back(p);
        }
        long sumOurs = 0, sumX = 0, sumB = 0, sumFull = 0, made = 0;
        double tO = 0, tX = 0, tB = 0;
        printf("  threshold %s: pair  ours(bytes)  xdelta3  bsdiff   ours(ms) xdelta3  bsdiff\n", threshold);
        for (size_t k = 0; k < pairs.size(); k++) {
            const PairFigures &p = pairs[k];
            long full = static_cast<long>(benchFileSize(builds[k]));
            printf("    %2zu->%2zu %12s %8ld %7ld %10.2f %7.2f %7.2f\n", k + 2, k + 1,
                   p.ours ? std::to_string(p.ours).c_str() : "full copy", p.xdelta, p.bsdiff, p.tOurs * 1000,
                   p.tXdelta * 1000, p.tBsdiff * 1000);
            sumOurs += p.ours ? p.ours : full;
            sumFull += full;
            made += p.ours ? 1 : 0;
            sumX += p.xdelta;
            sumB += p.bsdiff;
            tO += p.tOurs;
            tX += p.tXdelta;
            tB += p.tBsdiff;
        }
        printf("    deltas made: %ld of %zu; stored for the 19 older builds: %ld bytes (full copies %ld)\n", made,
               pairs.size(), sumOurs, sumFull);
        printf("    size ratio ours/xdelta3 %.2f, ours/bsdiff %.2f; time ratio ours/xdelta3 %.2f, ours/bsdiff %.2f\n",
               static_cast<double>(sumOurs) / sumX, static_cast<double>(sumOurs) / sumB, tO / tX, tO / tB);

        // The store itself: create and 19 check-ins, then the oldest back.
        id++;
        msg[0] = '\0';
        if (vcCreate(VC_BINARY, id, upload(benchReadFile(builds[0])).c_str(), msg) != 0) {
            fprintf(stderr, "vcCreate failed: %s\n", msg);
            return;
        }
        double checkIn = 0;
        for (size_t k = 1; k < builds.size(); k++) {
            char sid[VC_SID_SIZE];
            std::string previous = "1." + std::to_string(k);
            vcGetEdit(VC_BINARY, id, previous.c_str(), "/dev/null", sid, 1, msg);
            std::string up = upload(benchReadFile(builds[k]));
            auto t0 = Clock::now();
            int rc = vcPut(VC_BINARY, id, sid, up.c_str(), msg);
            checkIn += seconds(t0, Clock::now());
            if (rc != 0) {
                fprintf(stderr, "vcPut failed: %s\n", msg);
                return;
            }
        }
        std::string out = work + "/rebuilt";
        auto t0 = Clock::now();
        int rc = vcGet(VC_BINARY, id, "1.1", 1, "", out.c_str(), "", "", msg);
        auto t1 = Clock::now();
        bool same = rc == 0 && benchReadFile(out) == benchReadFile(builds[0]);
        auto t2 = Clock::now();
        vcGet(VC_BINARY, id, "1.20", 1, "", out.c_str(), "", "", msg);
        auto t3 = Clock::now();
        printf("    store: 19 check-ins %.1f ms each; rebuild of build 1 from build 20: %.2f ms (%s);"
               " build 20 itself %.2f ms\n",
               checkIn * 1000 / 19, seconds(t0, t1) * 1000, same ? "byte for byte" : "DIFFERS",
               seconds(t2, t3) * 1000);
    }
}

int main(int argc, char **argv) {
    long megabytes = argc > 1 ? atol(argv[1]) : 10;
    msgInit();
    setenv("TAVO_VCTYPE", "SCCS", 1);
    setenv("TAVO_VCBIN", kCssc, 1);
    char t[] = "/var/tmp/benchvcXXXXXX";
    if (mkdtemp(t) == nullptr) return 1;
    std::string home = t;
    vcSessionSetHome(home.c_str());
    benchCheckIn(megabytes);
    if (getenv("BENCH_VC_CHECKIN_ONLY") == nullptr) {
        benchBinary(home, true, {"15360", "1048576"}, 500);
        benchBinary(home, false, {"15360"}, 600);
    }
    if (chdir("/") != 0) return 1;
    run({"rm", "-rf", home});
    printf("(texts logged by the layer: %ld)\n", bench.logged);
    return 0;
}

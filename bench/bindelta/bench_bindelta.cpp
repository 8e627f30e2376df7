// bench_bindelta - the bytes of the binary store over a series of 20 builds
// of one object file, beside xdelta3 -9 and bsdiff on the same pairs.
//
// The series is made here and is the same on every run with the same
// compiler (the scratch directory's name is mapped out of the debug
// information): build k is one C unit of 300 + k functions compiled with
// "cc -O2 -g -c", where each build inserts a function in the middle of the
// unit (the code after it moves, and with it every offset into it) and
// changes the constants of a few others.  A second series changes the
// constants only.  For each pair of successive builds the store keeps the
// reverse delta (newer to older) or, when none is made, the older build
// whole; xdelta3 and bsdiff are run in the same direction.  Every delta of
// ours is applied with binmerge and compared byte for byte.  With "bound",
// each pair also gets the least size that any script of the store's delta
// format reaches within 256 bytes of the diagonals (an exact alignment; slow).
// Usage: bench_bindelta [threshold [bound]]   (threshold default 15360)
// Needs a C compiler (cc), xdelta3 and bsdiff.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Seconds between two instants.
static double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs argv (a program first, found on PATH) with its output to /dev/null,
// in dir when given.  Returns the exit status, 128 for a killed child.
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

// The source of build k: with moving set, 300 + k functions, function
// number 300 + j inserted at place (j * 131) % (300 + j) for each j up to k;
// the constants of every 37th function (shifting with k) change.
static std::string sourceOf(int k, bool moving) {
    std::vector<int> order;
    for (int i = 0; i < 300; i++) order.push_back(i);
    if (moving)
        for (int j = 1; j <= k; j++)
            order.insert(order.begin() + (j * 131) % static_cast<int>(order.size()), 300 + j);
    std::string s = "#include <string.h>\n";
    char f[512];
    for (int i : order) {
        int c = (i % 37 == k % 37) ? 1000 + k : i;
        snprintf(f, sizeof f,
                 "static int fn%d(int x, const char *s) { int r = x * %d + (int)strlen(s);\n"
                 "  for (int j = 0; j < %d; j++) r = (r << 1) ^ (r >> 3) ^ j;\n"
                 "  return r + %d; }\n"
                 "int (*use%d)(int, const char *) = fn%d;\n",
                 i, c, i % 7 + 1, c * 3, i, i);
        s += f;
    }
    return s;
}

// One pair of builds: the stored bytes of each tool and the time taken.
struct Pair {
    long ours;  // the delta, or the older build whole when none is made
    long bound; // the format's least size near the diagonals (0: not asked)
    bool delta;
    long xdelta, bsdiff;
    double tOurs, tXdelta, tBsdiff;
};

// Makes the series in work and prints its figures.  Returns 0, or 1 when a
// tool failed or a delta did not give the older build back.
static int series(const std::string &work, bool moving, bool bound) {
    static char msg[MSG_BUFF_SIZE];
    std::vector<std::string> builds;
    std::string src = work + "/unit.c";
    for (int k = 1; k <= 20; k++) {
        std::string obj = work + "/build" + std::to_string(k) + ".o";
        benchWriteFile(src, sourceOf(k, moving));
        // The scratch directory's name stays out of the debug information.
        if (run({"cc", "-O2", "-g", "-ffile-prefix-map=" + work + "=/series", "-c", "-o", obj, "unit.c"},
                work.c_str()) != 0) {
            fprintf(stderr, "cc failed: no object files, no figures\n");
            return 1;
        }
        builds.push_back(obj);
    }
    printf("\n20 builds of one object file, %s (%ld bytes the last):\n",
           moving ? "each inserting a function in the middle" : "each changing constants only",
           benchFileSize(builds.back()));
    printf("  pair      ours  xdelta3-9    bsdiff   ours(ms) xdelta3(ms) bsdiff(ms)\n");
    std::vector<Pair> pairs;
    std::string d = work + "/ours.d", x = work + "/x.vcdiff", b = work + "/b.bsdiff", back = work + "/back";
    int failed = 0;
    for (size_t k = 1; k < builds.size(); k++) {
        const std::string &newer = builds[k], &older = builds[k - 1];
        Pair p{};
        unlink(d.c_str());
        msg[0] = '\0';
        auto t0 = Clock::now();
        int rc = bindiff(newer.c_str(), older.c_str(), d.c_str(), msg);
        auto t1 = Clock::now();
        if (rc < 0) {
            fprintf(stderr, "bindiff failed: %s\n", msg);
            return 1;
        }
        p.delta = rc == 0;
        p.ours = p.delta ? benchFileSize(d) : benchFileSize(older);
        p.tOurs = seconds(t0, t1);
        if (p.delta && (binmerge(newer.c_str(), back.c_str(), d.c_str()) != 0 || benchReadFile(back) != benchReadFile(older))) {
            fprintf(stderr, "the delta %zu->%zu does not give the older build back\n", k + 1, k);
            failed = 1;
        }
        t0 = Clock::now();
        rc = run({"xdelta3", "-e", "-9", "-f", "-s", newer, older, x});
        t1 = Clock::now();
        p.xdelta = benchFileSize(x);
        p.tXdelta = seconds(t0, t1);
        if (rc != 0) {
            fprintf(stderr, "xdelta3 failed (is it installed?)\n");
            return 1;
        }
        t0 = Clock::now();
        rc = run({"bsdiff", newer, older, b});
        t1 = Clock::now();
        p.bsdiff = benchFileSize(b);
        p.tBsdiff = seconds(t0, t1);
        if (rc != 0) {
            fprintf(stderr, "bsdiff failed (is it installed?)\n");
            return 1;
        }
        if (bound) p.bound = bindiffBandOptimum(newer.c_str(), older.c_str(), 256);
        printf("  %2zu->%2zu %9ld%s %9ld %9ld %10.2f %11.2f %10.2f", k + 1, k, p.ours, p.delta ? " " : "*",
               p.xdelta, p.bsdiff, p.tOurs * 1000, p.tXdelta * 1000, p.tBsdiff * 1000);
        if (bound) printf("  format's least %ld", p.bound);
        printf("\n");
        pairs.push_back(p);
    }
    long ours = 0, xd = 0, bs = 0, made = 0, least = 0;
    double tO = 0, tX = 0, tB = 0;
    for (const Pair &p : pairs) {
        ours += p.ours;
        least += p.bound;
        xd += p.xdelta;
        bs += p.bsdiff;
        made += p.delta ? 1 : 0;
        tO += p.tOurs;
        tX += p.tXdelta;
        tB += p.tBsdiff;
    }
    long newest = benchFileSize(builds.back());
    printf("  (* no delta: the older build is kept whole)  deltas made: %ld of %zu\n", made, pairs.size());
    printf("  the 19 older builds:   ours %ld bytes, xdelta3 -9 %ld, bsdiff %ld\n", ours, xd, bs);
    printf("  with the newest whole: ours %ld bytes, xdelta3 -9 %ld, bsdiff %ld\n", ours + newest, xd + newest,
           bs + newest);
    printf("  ratio ours/xdelta3 %.2f (%.2f with the newest), ours/bsdiff %.2f; time ours/xdelta3 %.2f\n",
           static_cast<double>(ours) / static_cast<double>(xd),
           static_cast<double>(ours + newest) / static_cast<double>(xd + newest),
           static_cast<double>(ours) / static_cast<double>(bs), tO / tX);
    if (bound)
        printf("  the format's least for the 19: %ld bytes, %.2f x xdelta3 -9; ours is %.3f x that\n", least,
               static_cast<double>(least) / static_cast<double>(xd),
               static_cast<double>(ours) / static_cast<double>(least));
    return failed;
}

int main(int argc, char **argv) {
    msgInit();
    setenv("TAVO_BINARY_THRESHOLD", argc > 1 ? argv[1] : "15360", 1);
    char t[] = "/var/tmp/benchbindeltaXXXXXX";
    if (mkdtemp(t) == nullptr) return 1;
    std::string work = t;
    printf("binary store, threshold %s\n", getenv("TAVO_BINARY_THRESHOLD"));
    bool bound = argc > 2 && strcmp(argv[2], "bound") == 0;
    int rc = series(work, true, bound);
    if (rc == 0) rc = series(work, false, bound);
    run({"rm", "-rf", work});
    printf("(texts logged by the layer: %ld)\n", bench.logged);
    return rc;
}

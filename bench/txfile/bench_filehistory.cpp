// bench_filehistory.cpp - figures of the long file histories, served by a
// running tavod for a throw-away family in the sandbox (root only):
//   - the migration of an SCCS archive of 300 versions (Migrate, which runs
//     sclean and adds 300 version rows), beside sclean alone on a copy;
//   - the undo of the newest delta of a file with a history of 1,000
//     versions (300 migrated, the rest checked in through File), each undo
//     followed by the check-in that puts the version back, beside the bare
//     CSSC rmdel and delta pair on an archive of the same length.
//
// Usage: bench_filehistory [versions] [undos]   (default 1000 and 10)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchfamily.h"
#include "sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kCssc = "/usr/lib/x86_64-linux-gnu/cssc";
constexpr int MIGRATED = 300;  // the most versions one migration brings

double seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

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

// The text of version n: n lines.
std::string text(int n) {
    std::string s;
    for (int i = 1; i <= n; i++) s += "line " + std::to_string(i) + " of the history\n";
    return s;
}

void write(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An archive s.h.txt of versions 1.1 to 1.count in dir, made with CSSC.
// Returns 0 or -1.
int archive(const std::string &dir, int count) {
    std::string bin = kCssc;
    write(dir + "/h.txt", text(1));
    if (run({bin + "/admin", "-ih.txt", "-yversion 1", "s.h.txt"}, dir) != 0) return -1;
    fs::remove(dir + "/h.txt");
    for (int n = 2; n <= count; n++) {
        if (run({bin + "/get", "-e", "s.h.txt"}, dir) != 0) return -1;
        write(dir + "/h.txt", text(n));
        if (run({bin + "/delta", "-yversion " + std::to_string(n), "s.h.txt"}, dir) != 0) return -1;
    }
    return 0;
}

}  // namespace

// The error routine of this program: standard error.
int error(const char *text) {
    fputs(text, stderr);
    return 1;
}

int main(int argc, char **argv) {
    int versions = argc > 1 ? atoi(argv[1]) : 1000;
    int undos = argc > 2 ? atoi(argv[2]) : 10;
    if (versions < MIGRATED + 1) versions = MIGRATED + 1;
    if (undos < 1) undos = 1;
    TestFamily f;
    if (benchLiveFamily("bench_filehistory", "127.0.0.1 localhost\n", "localhost", &f) != 0) return 1;
    int rc = 1;
    TavodStart start;
    char scratch[] = "/tmp/benchhistoryXXXXXX";
    if (mkdtemp(scratch) != nullptr && tavodStart(f, {f.name, "2"}, &start) == 0 && start.status == 0 &&
        tavodWaitReady(f, 2, 30000) == 0) {
        std::string dir = scratch, bin = BIN_DIR;
        setenv("TAVO_FAMILY", (f.name + "@127.0.0.1@" + std::to_string(f.port)).c_str(), 1);
        std::string file = bin + "/File";
        bool ok = run({bin + "/Release", "-create", "bench", "-component", "root", "-process", "none"}, dir) == 0;
        fs::create_directory(dir + "/sccs");
        ok = ok && archive(dir + "/sccs", MIGRATED) == 0;
        fs::copy_file(dir + "/sccs/s.h.txt", dir + "/copy");
        double t0 = seconds();
        ok = ok && run({bin + "/sclean", dir + "/copy", "1." + std::to_string(MIGRATED)}, dir) == 0;
        double scleanTime = seconds() - t0;
        t0 = seconds();
        ok = ok && run({bin + "/Migrate", "-create", "h.txt", "-release", "bench", "-component", "root", "-archive",
                        dir + "/sccs/s.h.txt"},
                       dir) == 0;
        double migrateTime = seconds() - t0;
        for (int n = MIGRATED + 1; ok && n <= versions; n++) {
            ok = run({file, "-checkout", "h.txt", "-release", "bench"}, dir) == 0;
            write(dir + "/h.txt", text(n));
            ok = ok && run({file, "-checkin", "h.txt", "-release", "bench"}, dir) == 0;
        }
        double undoTime = 0, putBack = 0;
        for (int i = 0; ok && i < undos; i++) {
            t0 = seconds();
            ok = run({file, "-undo", "h.txt", "-release", "bench"}, dir) == 0;
            undoTime += seconds() - t0;
            t0 = seconds();
            ok = ok && run({file, "-checkout", "h.txt", "-release", "bench"}, dir) == 0;
            write(dir + "/h.txt", text(versions));
            ok = ok && run({file, "-checkin", "h.txt", "-release", "bench"}, dir) == 0;
            putBack += seconds() - t0;
        }
        // The bare pair on an archive of the same length.
        fs::create_directory(dir + "/bare");
        double bare = -1;
        if (ok && archive(dir + "/bare", versions) == 0) {
            std::string cssc = kCssc, top = "1." + std::to_string(versions);
            t0 = seconds();
            for (int i = 0; i < undos; i++) {
                run({cssc + "/rmdel", "-r" + top, "s.h.txt"}, dir + "/bare");
                run({cssc + "/get", "-e", "s.h.txt"}, dir + "/bare");
                write(dir + "/bare/h.txt", text(versions));
                run({cssc + "/delta", "-yagain", "s.h.txt"}, dir + "/bare");
            }
            bare = (seconds() - t0) / undos;
        }
        printf("migration of an SCCS archive of %d versions:\n", MIGRATED);
        printf("  sclean alone                    %8.3f s\n", scleanTime);
        printf("  Migrate (sclean, rows, archive) %8.3f s\n", migrateTime);
        printf("undo of the newest delta of a %d-version history, %d times:\n", versions, undos);
        printf("  File -undo                      %8.3f s each\n", ok ? undoTime / undos : -1.0);
        printf("  check-out and check-in after it %8.3f s each\n", ok ? putBack / undos : -1.0);
        printf("  bare CSSC rmdel, get -e, delta  %8.3f s each\n", bare);
        rc = ok && bare > 0 ? 0 : 1;
    } else {
        fprintf(stderr, "bench_filehistory: tavod did not come up: %s\n", start.err.c_str());
    }
    fs::remove_all(scratch);
    familyRemove(&f);
    return rc;
}

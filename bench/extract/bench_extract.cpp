// bench_extract - figures of extraction, the notification queue and the
// requisite closure:
//   the command a user runs (root only): "Release -extract" of a release of
//   N text files (1 to 8 KB in 800 directories, made with "File -create"
//   through a real tavod of a throw-away family in the test sandbox, its
//   home on the build tree's file system) into a new directory, in files/s,
//   beside "cp -r" of the extracted tree in the same round (the ratio of
//   their rates; medians of paired rounds), with tavod started by runuser
//   and the client timed as a user runs them, beside the bench's former way
//   (tavod started by the fixture), in turns;
//   the extraction library inside this process: a local extraction of a release of N files (default 10,000; CSSC text
//   archives of 1 to 8 KB in 100 directories, and the same number from the
//   server's binary store) in files/s and MB/s, beside "cp -r" of the
//   extracted tree in the same run (the ratio of their rates);
//   notifications published per second by 8 processes at once;
//   the closure of a track among 1,000 coupled tracks: one group of 1,000,
//   and 100 groups of 10 chained by prerequisite changes.
//   the text extraction beside a shell loop of "get -p" over the same
//   archives.
// Usage: bench_extract [files [bytes]]   (default 10000 files of 1 to 8 KB;
// "bench_extract 2000 10240": 2,000 files of 10 KB); BENCH_EXTRACT_TEXT_ONLY set
// in the environment leaves out all but the text extraction, BENCH_EXTRACT_REAL_ONLY
// all but "Release -extract", BENCH_EXTRACT_ROUNDS=n makes n paired rounds of
// each way of it (default 5), BENCH_EXTRACT_TAVOD_B=<tavod> times that
// program started by runuser in place of the fixture's start (two builds in
// paired rounds); BENCH_EXTRACT_STRACE=<file> counts the system
// calls of the family's tavod processes during the first round ("strace -f -c"
// into <file>, the round not timed; a <file> ending in ".tt" gets every call
// with its time instead).  The real path's tavod gets the descriptor limit
// of a user's start (soft 1,024; BENCH_EXTRACT_NOFILE=soft[:hard] for
// others), and its lines say whether the extraction's list of open
// directories overflowed.  The family's home is made in a scratch
// directory of the build tree (removed at the end).
// Needs GNU CSSC and the family-creation script of the build tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db.h"
#include "etc.h"
#include "extract.h"
#include "benchfamily.h"
#include "benchutil.h"
#include "msg.h"
#include "notify.h"
#include "requisite.h"
#include "sandbox.h"
#include "vc.h"

using Clock = std::chrono::steady_clock;

static struct {
    long logged;  // texts given to the error routine
    std::string dir;
    size_t fixedSize;  // every file of this many bytes; 0: 1 to 8 KB
    bool echo;         // a worker of makeArchives: what is logged goes to standard error too
} bench;

// The benchmark's error routine: counts what the layers log (and in a
// worker of makeArchives shows it, so that a failing creation says why).
int error(const char *text) {
    bench.logged++;
    if (bench.echo && text) fprintf(stderr, "logged: %s\n", text);
    return 1;
}

static double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

static void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs argv with output to /dev/null; returns its exit status.
static int run(const std::vector<std::string> &argv) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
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

// Text of about bytes bytes for file i.
static std::string textOf(int i, size_t bytes) {
    std::string s;
    char line[100];
    for (int n = 0; s.size() < bytes; n++) {
        snprintf(line, sizeof line, "file %6d line %4d: the quick brown fox jumps over the lazy dog\n", i, n);
        s += line;
    }
    return s;
}

// Makes archives first..first+count-1 of type in 8 processes at once.
// Each worker is waited for by its own pid: the bench is the subreaper of
// the family it ran before, whose orphans a plain wait() would count as
// workers, and a worker still running would then share its input file
// with a worker of the next call.
static int makeArchives(int type, int first, int count) {
    const int workers = 8;
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; w++) {
        pid_t pid = fork();
        if (pid < 0) {
            fprintf(stderr, "makeArchives: fork: %s\n", strerror(errno));
            break;
        }
        if (pid == 0) {
            bench.echo = true;
            static char msg[MSG_BUFF_SIZE];
            std::string input = bench.dir + "/input." + std::to_string(type) + "." + std::to_string(w);
            for (int i = first + w; i < first + count; i += workers) {
                size_t bytes = bench.fixedSize ? bench.fixedSize : 1024 + static_cast<size_t>((i - first) * 7919L % 7168);
                writeFile(input, textOf(i, bytes));
                msg[0] = '\0';
                if (vcCreate(type, i, input.c_str(), msg) != 0) {
                    fprintf(stderr, "vcCreate %d: %s\n", i, msg);
                    _exit(1);
                }
            }
            _exit(0);
        }
        pids.push_back(pid);
    }
    int failed = static_cast<int>(pids.size()) != workers;
    for (pid_t pid : pids) {
        int status = 0;
        pid_t got;
        while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (got != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    }
    return failed;
}

// Bytes below dir.
static double treeBytes(const std::string &dir) {
    double total = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) total += static_cast<double>(e.file_size());
    return total;
}

// A shell loop of "get -p" over the text archives first..first+count-1,
// each into its path below target (the directories made first, outside the
// timing).  Returns the seconds, or -1 when a get failed.
static double getLoop(int first, const std::vector<std::string> &paths, const std::string &target) {
    std::string script = bench.dir + "/getloop.sh";
    std::string lines = "set -e\nG=/usr/lib/x86_64-linux-gnu/cssc/get\n";
    for (size_t i = 0; i < paths.size(); i++) {
        char dir[VC_PATH_SIZE], archive[VC_PATH_SIZE];
        vcTextOrPvcsBinaryPath(VC_TEXT, first + static_cast<long>(i), dir, archive);
        std::filesystem::create_directories(std::filesystem::path(target + "/" + paths[i]).parent_path());
        lines += "\"$G\" -p -s -k '" + std::string(archive) + "' > '" + target + "/" + paths[i] + "'\n";
    }
    writeFile(script, lines);
    auto t0 = Clock::now();
    int rc = run({"sh", script});
    double t = since(t0);
    return rc == 0 ? t : -1;
}

// One release of files of type: its extraction beside cp -r of the result,
// in rounds (each into a new target, then cp -r of that target); the
// medians' rates and their ratio.
static void extraction(int files, int type, const char *word, int first) {
    if (makeArchives(type, first, files) != 0) {
        fprintf(stderr, "archives of %s failed\n", word);
        return;
    }
    static char msg[MSG_BUFF_SIZE];
    FileRecord row{};
    row.id = 1;
    snprintf(row.type, sizeof row.type, "%s", word);
    snprintf(row.fmode, sizeof row.fmode, "644");
    std::vector<std::string> paths;
    std::vector<ExtractItem> items;
    for (int i = 0; i < files; i++)
        paths.push_back("dir" + std::to_string(i % 100) + "/sub" + std::to_string(i % 7) + "/f" + std::to_string(i));
    for (int i = 0; i < files; i++) items.push_back({&row, first + i, "1.1", paths[i].c_str(), ""});

    const int rounds = 3;
    std::vector<double> ours, theirs;
    double mb = 0;
    for (int round = 0; round < rounds; round++) {
        std::string target = bench.dir + "/target." + word + std::to_string(round),
                    copy = bench.dir + "/copy." + word + std::to_string(round);
        mkdir(target.c_str(), 0755);
        char directory[EXTRACT_PATH_SIZE];
        snprintf(directory, sizeof directory, "%s", target.c_str());
        if (extractInit("NOMOUNT", directory, 0, 0, "", "", 0, msg, 1) != 0) return;
        auto t0 = Clock::now();
        int rc = extractFiles(items.data(), files, 1, 0, msg, 1, 0);
        ours.push_back(since(t0));
        extractEnd(1);
        if (rc != 0) {
            fprintf(stderr, "extraction failed: %s\n", msg);
            return;
        }
        mb = treeBytes(target) / (1 << 20);
        t0 = Clock::now();
        run({"cp", "-r", target, copy});
        theirs.push_back(since(t0));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    double t = ours[rounds / 2], tc = theirs[rounds / 2];
    printf("library extraction in this process, %5d %-6s files: %8.0f files/s %7.2f MB/s   cp -r %8.0f files/s %7.2f MB/s   rate ratio %.2f"
           " (median of %d)\n",
           files, word, files / t, mb / t, files / tc, mb / tc, tc / t, rounds);
    if (type == VC_TEXT) printf("  goal for text: at least 0.50 of cp -r's rate: %s\n", tc / t >= 0.5 ? "met" : "not met");
    if (type == VC_TEXT) {
        double tg = getLoop(first, paths, bench.dir + "/getloop.target");
        if (tg < 0) printf("  shell loop of get -p: FAILED\n");
        else printf("  shell loop of get -p: %8.0f files/s   extraction's rate ratio to it %.2f\n", files / tg, tg / t);
    }
}

// Runs command through /bin/sh as root against family f (the command programs on
// PATH, TAVO_FAMILY naming its tavod), in dir.  Returns its exit status.
static int familyShell(const TestFamily &f, const std::string &dir, const std::string &command) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("PATH", TAVO_CLIENT_DIR ":/usr/bin:/bin", 1);  // the build's command programs
        setenv("TAVO_FAMILY", (f.name + "@127.0.0.1@" + std::to_string(f.port)).c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Starts "strace -f -c -o out" attached to every process of family f (its
// tavod processes, named by their first argument).  Returns strace's pid, or
// -1.
static pid_t straceFamily(const TestFamily &f, const char *out) {
    const std::string name = out;
    const bool times = name.size() > 3 && name.compare(name.size() - 3, 3, ".tt") == 0;
    std::vector<std::string> argv = {"strace", "-f", times ? "-ttt" : "-c", "-o", out};
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t nul = cmd.find('\0');
        if (nul == std::string::npos || cmd.find("tavod") == std::string::npos) continue;
        std::string first = cmd.substr(nul + 1, cmd.find('\0', nul + 1) - nul - 1);
        if (first == f.name) argv.insert(argv.end(), {"-p", e.path().filename().string()});
    }
    if (argv.size() == 5) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> v;
        for (auto &a : argv) v.push_back(a.data());
        v.push_back(nullptr);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 2);
        execvp(v[0], v.data());
        _exit(127);
    }
    sleep(2);  // attached
    return pid;
}

// The descriptor limit of a user's start of tavod (by runuser or su): a
// soft limit of 1,024 below the caller's hard one; BENCH_EXTRACT_NOFILE=
// soft[:hard] gives others (a hard limit as low as the soft one shows the
// extraction that cannot raise it).
static struct rlimit userLimit() {
    struct rlimit shell, user;
    getrlimit(RLIMIT_NOFILE, &shell);
    user = shell;
    const char *nofile = getenv("BENCH_EXTRACT_NOFILE");
    user.rlim_cur = std::min<rlim_t>(nofile ? static_cast<rlim_t>(atol(nofile)) : 1024, shell.rlim_max);
    if (nofile && strchr(nofile, ':'))
        user.rlim_max = std::max(user.rlim_cur, std::min<rlim_t>(static_cast<rlim_t>(atol(strchr(nofile, ':') + 1)),
                                                                 shell.rlim_max));
    return user;
}

// The soft descriptor limit of a running tavod process of family f (its
// /proc limits), 0 when none is found.
static unsigned long tavodSoftLimit(const TestFamily &f) {
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t nul = cmd.find('\0');
        if (nul == std::string::npos || cmd.find("tavod") == std::string::npos ||
            cmd.substr(nul + 1, cmd.find('\0', nul + 1) - nul - 1) != f.name)
            continue;
        std::ifstream limits(e.path() / "limits");
        std::string line;
        while (std::getline(limits, line))
            if (line.rfind("Max open files", 0) == 0) return strtoul(line.c_str() + 14, nullptr, 10);
    }
    return 0;
}

// Starts tavod of family f with two slots and the limit user: as a user
// starts it (runuser as the family's account, with the family's
// environment; program, else the build's tavod), or through the test
// fixture (fork, set ids, exec).  Returns 0 once every slot waits for a
// client, else 1 (said on standard error).
static int startTavod(const TestFamily &f, bool byRunuser, const struct rlimit &user, const char *program = nullptr) {
    struct rlimit shell, limit = user;
    getrlimit(RLIMIT_NOFILE, &shell);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        fprintf(stderr, "bench_extract: the limit of a user's start cannot be set\n");
        return 1;
    }
    int rc = 0;
    if (byRunuser) {
        std::vector<std::string> argv = {"/usr/sbin/runuser", "-u", f.name, "--", "/usr/bin/env", "-i"};
        for (const std::string &e : tavodEnvironment(f)) argv.push_back(e);
        argv.insert(argv.end(), {program ? program : f.tavod, f.name, "2"});
        rc = benchRun(argv);
    } else {
        TavodStart start;
        rc = tavodStart(f, {f.name, "2"}, &start) != 0 ? -1 : start.status;
    }
    setrlimit(RLIMIT_NOFILE, &shell);
    if (rc != 0 || tavodWaitReady(f, 2, 60000) != 0) {
        fprintf(stderr, "bench_extract: tavod did not start %s (%d)\n", byRunuser ? "by runuser" : "by the fixture", rc);
        return 1;
    }
    return 0;
}

// Runs the command program argv (of the build's command programs) as root
// against family f, the way a user runs it: exec'd directly with the
// family's address in TAVO_FAMILY, output to /dev/null.  Returns its exit
// status, or -1.
static int clientRun(const TestFamily &f, const std::vector<std::string> &argv) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("PATH", TAVO_CLIENT_DIR ":/usr/bin:/bin", 1);
        setenv("TAVO_FAMILY", (f.name + "@127.0.0.1@" + std::to_string(f.port)).c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        std::vector<char *> v;
        for (const auto &a : argv) v.push_back(const_cast<char *>(a.c_str()));
        v.push_back(nullptr);
        execv((std::string(TAVO_CLIENT_DIR) + "/" + argv[0]).c_str(), v.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Puts the family homes on the file system of the build tree (ext4 under
// /work here) rather than on the sandbox's tmpfs, unless BENCH_HOMES names
// another place: benchLiveFamily makes a directory below it and binds it
// over the sandbox's homes, so the family's archives and database lie where
// a family's lie, and removes it at the end (or its keeper does, when the
// bench is killed).
static void homesOnBuildFileSystem() {
    const char *given = getenv("BENCH_HOMES");
    if (given == nullptr || given[0] == '\0') setenv("BENCH_HOMES", TAVO_BENCH_SCRATCH, 1);
}

// One round's figures of the real path.
struct RealRound {
    double files;   // Release -extract, files/s
    double copies;  // cp -r of the same tree, files/s
    double ratio;   // their ratio (the goal's figure)
};

// Prints the medians of rounds under what, with the spread of the pairs'
// ratios, and whether the extraction's list overflowed.
static void printRounds(const char *what, int files, std::vector<RealRound> rounds, bool overflowed) {
    auto median = [&](double RealRound::*field) {
        std::vector<double> v;
        for (const RealRound &r : rounds) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ratios;
    for (const RealRound &r : rounds) ratios.push_back(r.ratio);
    std::sort(ratios.begin(), ratios.end());
    printf("Release -extract of %5d text files, %s: %8.0f files/s   cp -r %8.0f files/s   rate ratio %.2f "
           "(pairs %.2f-%.2f; goal 0.70; medians of %zu paired rounds); %s\n",
           files, what, median(&RealRound::files), median(&RealRound::copies), median(&RealRound::ratio),
           ratios.front(), ratios.back(), rounds.size(),
           overflowed ? "its list of open directories OVERFLOWED" : "its open directories stayed within the list");
    fflush(stdout);
}

// Set by SIGINT, SIGTERM or SIGHUP: the bench stops at its next step and
// removes what it made (the family, its tavod, the scratch trees) as at its
// normal end.
static volatile sig_atomic_t stopping = 0;

// Notes a request to stop; the loops look at it between their steps.
static void stopSoon(int) { stopping = 1; }

// Makes SIGINT, SIGTERM and SIGHUP requests to stop rather than ends of the
// process, so that a bench ended from outside leaves nothing behind.
static void stopOnSignals() {
    struct sigaction sa = {};
    sa.sa_handler = stopSoon;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// The real path: a release of files text files made through tavod, then
// paired rounds of "Release -extract" into a new directory beside "cp -r"
// of it, two ways in turn: tavod started by runuser as the family's account
// and the client program run and timed as a user runs it (the figure a user
// gets), and tavod started by the test fixture with the client run the same
// way (the bench's own start, kept beside it so that a difference between
// the two shows: the pairs' spread says how far apart they may read).
// Both tavods get the descriptor limit of a user's start; the family's home
// (its archives) lies on the build tree's file system.  The extraction acts
// as the family user nobody: the writing child takes the acting user's
// account, which for a family user other than root is the family's own
// (the server cannot take another account's ids).
// Prints the figures; returns 0, or 1 when the family or a command failed.
static int realExtraction(int files) {
    homesOnBuildFileSystem();
    TestFamily f;
    if (benchLiveFamily("bench_extract", "127.0.0.1 localhost\n", "localhost", &f) != 0) return 1;
    int rc = 1;
    char scratch[] = "/tmp/tavobenchrealXXXXXX";
    if (mkdtemp(scratch) == nullptr || chmod(scratch, 0755) != 0) {
        fprintf(stderr, "bench_extract: no scratch directory %s: %s\n", scratch, strerror(errno));
        rmdir(scratch);
        familyRemove(&f);
        return 1;
    }
    std::string dir = scratch, source = dir + "/source";
    const struct rlimit user = userLimit();
    int started = startTavod(f, true, user);
    printf("tavod started with %lu of %lu open descriptors (soft of hard, as a user's start gives), its processes "
           "raise that to %lu; family home %s (%s, below %s), targets in %s (%s)\n",
           static_cast<unsigned long>(user.rlim_cur), static_cast<unsigned long>(user.rlim_max), tavodSoftLimit(f),
           f.home.c_str(), benchFsType(f.home).c_str(), getenv("BENCH_HOMES"), scratch, benchFsType(scratch).c_str());
    sandboxLogLines();  // the log from here on
    if (started != 0) {
        // said by startTavod
    } else if (mkdir(source.c_str(), 0755) != 0 ||
               familyShell(f, source, "User -create nobody -address nobody@example.com +super") != 0 ||
               familyShell(f, source, "Host -create root@localhost -login nobody") != 0 ||
               familyShell(f, source, "Release -create r1 -component root -process none") != 0) {
        fprintf(stderr, "bench_extract: the release could not be made\n");
    } else {
        rc = 0;
        std::string names;
        for (int i = 0; i < files && rc == 0 && !stopping; i++) {
            std::string path = "dir" + std::to_string(i % 100) + "/sub" + std::to_string(i % 7) + "/f" +
                               std::to_string(i);
            std::filesystem::create_directories(std::filesystem::path(source + "/" + path).parent_path());
            writeFile(source + "/" + path, textOf(i, 1024 + static_cast<size_t>(i * 7919L % 7168)));
            names += " " + path;
            if ((i + 1) % 500 == 0 || i + 1 == files) {
                if (familyShell(f, source, "File -create" + names + " -release r1 -component root") != 0) {
                    fprintf(stderr, "bench_extract: File -create failed\n");
                    rc = 1;
                }
                names.clear();
            }
        }
        const std::vector<std::string> extract = {"Release", "-extract", "r1", "-root", "", "-node", "NOMOUNT",
                                                  "-become", "nobody"};
        const char *straceOut = getenv("BENCH_EXTRACT_STRACE");
        if (straceOut && rc == 0) {
            std::string target = dir + "/traced";
            std::vector<std::string> argv = extract;
            argv[4] = target;
            pid_t tracer = straceFamily(f, straceOut);
            if (tracer < 0 || mkdir(target.c_str(), 0755) != 0 || chown(target.c_str(), f.uid, f.gid) != 0 ||
                clientRun(f, argv) != 0)
                fprintf(stderr, "bench_extract: the traced extraction failed\n");
            if (tracer > 0) {
                kill(tracer, SIGINT);
                waitpid(tracer, nullptr, 0);
            }
        }
        // Rounds in turn: the user's start (tavod already runs so) and the
        // bench's former one, each a pair of the extraction and cp -r.
        const char *otherTavod = getenv("BENCH_EXTRACT_TAVOD_B");
        const char *roundsText = getenv("BENCH_EXTRACT_ROUNDS");
        const int rounds = roundsText && atoi(roundsText) > 0 ? atoi(roundsText) : 5;
        std::vector<RealRound> byUser, byFixture;
        bool overflowUser = false, overflowFixture = false;
        std::string said = msgGet(1920, "", "");
        said = said.substr(0, said.find(' '));
        for (int round = 0; round < 2 * rounds && rc == 0 && !stopping; round++) {
            // BENCH_EXTRACT_TAVOD_B=<tavod> makes the second way a user's
            // start of that program (another build, for paired rounds of two).
            const bool asUser = round % 2 == 0 || otherTavod != nullptr;
            if (round > 0 && (tavodStop(f) != 0 ||
                              startTavod(f, asUser, user, round % 2 == 0 ? nullptr : otherTavod) != 0)) {
                rc = 1;
                break;
            }
            sandboxLogLines();
            std::string target = dir + "/real." + std::to_string(round),
                        copy = dir + "/realcopy." + std::to_string(round);
            if (mkdir(target.c_str(), 0755) != 0 || chown(target.c_str(), f.uid, f.gid) != 0) {
                rc = 1;
                break;
            }
            std::vector<std::string> argv = extract;
            argv[4] = target;
            auto t0 = Clock::now();
            // Both ways run the client alike, so that the pair differs only
            // in how tavod was started.
            const int status = clientRun(f, argv);
            double t = since(t0);
            if (status != 0) {
                fprintf(stderr, "bench_extract: Release -extract failed\n");
                rc = 1;
                break;
            }
            t0 = Clock::now();
            run({"cp", "-r", target, copy});
            double tc = since(t0);
            (round % 2 == 0 ? byUser : byFixture).push_back({files / t, files / tc, tc / t});
            // The extraction logs message 1920 when its directories outgrow
            // what it keeps open.
            bool overflowed = false;
            for (const std::string &line : sandboxLogLines()) overflowed |= line.find(said) != std::string::npos;
            (round % 2 == 0 ? overflowUser : overflowFixture) |= overflowed;
            std::error_code ignored;
            std::filesystem::remove_all(target, ignored);
            std::filesystem::remove_all(copy, ignored);
        }
        if (rc == 0 && !stopping) {
            printRounds("tavod by runuser, client timed (a user's run)", files, byUser, overflowUser);
            if (otherTavod)
                printRounds(("tavod B by runuser (" + std::string(otherTavod) + ")").c_str(), files, byFixture,
                            overflowFixture);
            else
                printRounds("tavod by the fixture (bench)", files, byFixture, overflowFixture);
        }
    }
    tavodStop(f);
    familyRemove(&f);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return rc;
}

// 8 processes publishing notifications at once.
static void notifications(int each) {
    std::string home = bench.dir + "/q";
    mkdir(home.c_str(), 0700);
    mkdir((home + "/queue").c_str(), 0700);
    mkdir((home + "/queue/messages").c_str(), 0700);
    passwdSet("fam", home.c_str());
    const int workers = 8;
    auto t0 = Clock::now();
    for (int w = 0; w < workers; w++) {
        if (fork() == 0) {
            for (int i = 0; i < each; i++) {
                notifyInit();
                notifyAddUserId(w * each + i);
                notifyAddSubscribers(7, "AccessCreate");
                notifyRemoveAddress("someone@example.com");
                if (notifySend("Subject:  Access Created\nAn access list member has been created.\n") != 0) _exit(1);
            }
            _exit(0);
        }
    }
    int failed = 0;
    for (int w = 0; w < workers; w++) {
        int status;
        wait(&status);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
    }
    double t = since(t0);
    printf("notifications by %d processes: %8.0f published/s  (%d in %.2f s%s)\n", workers, workers * each / t,
           workers * each, t, failed ? "; SOME FAILED" : "");
}

#define SET(field, text) snprintf(field, sizeof field, "%s", text)

// Tracks 1..n of release 10, each for a defect of its own.
static void tracks(int first, int n) {
    for (int id = first; id < first + n; id++) {
        TrackRecord t{};
        t.id = id;
        t.releaseId = 10;
        t.defectId = id;
        t.userId = 1;
        SET(t.state, "fix");
        SET(t.addDate, "124/01/01 00:00:00");
        SET(t.lastUpdate, t.addDate);
        dbgTrackAdd(&t);
    }
}

// The closure of start, timed.
static void closure(const char *what, int start) {
    auto t0 = Clock::now();
    int found = reqInit(start, 0, nullptr);
    int entries = 0;
    RequisiteEntry e;
    while (reqNext(&e)) entries++;
    reqEnd();
    double t = since(t0);
    printf("closure, %-34s %8.1f ms  (%d findings, %d entries)\n", what, t * 1000, found, entries);
}

static void closures() {
    std::string home = bench.dir + "/fam";
    if (run({std::string(TAVO_INSTALL_DIR) + "/mkfamily", "-home", home, "-services", bench.dir + "/services",
             "-host", "bench.example", "benchfam"}) != 0) {
        fprintf(stderr, "mkfamily failed\n");
        return;
    }
    setenv("ORACLE_PASS", "bench", 1);
    if (dbInitAt(home.c_str(), "benchfam") != 0) return;

    // One group of 1,000 tracks.
    tracks(1, 1000);
    for (int id = 1; id <= 1000; id++) {
        LinkageRecord l{id, 5000};
        dbgLinkageAdd(&l);
    }
    // 100 groups of 10; track k and k+1 changed file k one after the other.
    tracks(2001, 1000);
    for (int k = 0; k < 1000; k++) {
        LinkageRecord l{2001 + k, 6000 + k / 10};
        dbgLinkageAdd(&l);
        ChangeRecord c{};
        c.pathId = 9000 + k;
        c.fileId = 9000 + k;
        c.userId = 1;
        SET(c.type, "delta");
        c.trackId = 2001 + k;
        c.versionId = 2 * k + 1;
        dbgChangeAdd(&c);
        if (k + 1 < 1000) {
            c.trackId = 2001 + k + 1;
            c.versionId = 2 * k + 2;
            dbgChangeAdd(&c);
        }
    }
    if (dbCommit() != 0) exit(1);
    closure("one group of 1,000:", 1);
    closure("100 groups of 10, chained:", 3000);
    if (dbRollback() != 0) exit(1);
    dbExit();
}

int main(int argc, char **argv) {
    int files = argc > 1 ? atoi(argv[1]) : 10000;
    if (files < 1) files = 1;
    if (argc > 2) bench.fixedSize = static_cast<size_t>(atol(argv[2]));
    char dir[] = "/var/tmp/tavobenchextXXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    bench.dir = dir;
    std::string home = bench.dir + "/home";
    mkdir(home.c_str(), 0755);
    vcSessionSetHome(home.c_str());
    vcSessionSetTmpDir("");
    stopOnSignals();
    int failed = realExtraction(files);
    if (stopping) {
        std::error_code ignored;
        std::filesystem::remove_all(bench.dir, ignored);
        fprintf(stderr, "bench_extract: stopped by a signal\n");
        return 1;
    }
    if (getenv("BENCH_EXTRACT_REAL_ONLY") != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(bench.dir, ignored);
        return failed;
    }
    setenv("TAVO_VCTYPE", "SCCS", 1);
    setenv("TAVO_VCBIN", "/usr/lib/x86_64-linux-gnu/cssc", 1);
    extraction(files, VC_TEXT, "text", 1);
    if (getenv("BENCH_EXTRACT_TEXT_ONLY") == nullptr) {
        extraction(files, VC_BINARY, "binary", 1000000);
        notifications(2000);
        closures();
    }
    if (bench.logged) printf("(%ld operator messages)\n", bench.logged);
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return failed;
}

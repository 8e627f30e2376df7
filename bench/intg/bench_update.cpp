// bench_update - figures of VERSION-UPDATE-DIR: softtavo brings a mapped
// directory of N files (default 500) up to date through a private broker,
// with stand-in Report and File programs (shell scripts that print a
// listing of N files and a version, and extract nothing), so the figure is
// the integrated client's own cost: per file one extraction command line,
// one version look-up, the notices and the reply.  Prints the total time
// and the cost per file.  Needs a display (DISPLAY).
//
// Usage: bench_update [files]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "edl.h"

using Clock = std::chrono::steady_clock;

static struct {
    std::string awaited;
    bool answered = false;
    int notices = 0;
    std::string type;
} bench;

// Replies to the request, and the per-file notices.
static void onMessage() {
    char *id = edl_message_id(), *name = edl_message_command();
    if (name && strcmp(name, "VERSION-CHECK-OUT") == 0) bench.notices++;
    if (id && bench.awaited == id) bench.answered = true;
    edl_free_string(id), edl_free_string(name);
}

// Waits until path exists, at most ms.
static bool waitFor(const std::string &path, int ms) {
    for (int i = 0; i < ms / 10; i++, usleep(10000))
        if (access(path.c_str(), F_OK) == 0) return true;
    return false;
}

// Writes an executable script.
static void script(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
}

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 500;
    if (!getenv("DISPLAY")) return printf("update: no DISPLAY, not measured\n"), 0;
    char tmpl[] = "/tmp/benchupd.XXXXXX";
    std::string root = mkdtemp(tmpl), dir = root + "/bus", bin = root + "/bin", home = root + "/home";
    std::string work = root + "/work";
    for (const std::string &d : {bin, home, work, work + "/src"}) mkdir(d.c_str(), 0755);
    {
        std::ofstream listing(root + "/listing");
        for (int i = 0; i < n; i++)
            listing << "f1|f2|f3|f4|f5|f6|f7|f8|1." << i << "|f10|f11|src/file" << i << ".c|f13\n";
    }
    script(bin + "/Report", "#!/bin/sh\nfor a; do [ \"$a\" = fileView ] && exec cat '" + root +
                                "/listing'; done\necho 'f1|f2|f3|f4|f5|f6|f7|f8|1.1|f10|f11|p|f13'\n");
    script(bin + "/File", "#!/bin/sh\nexit 0\n");
    std::ofstream(home + "/.tavorc") << "*directory_prefix1:\t" << work << "\n*release1:\tr1\n*component1:\tc1\n";
    setenv("TAVO_TOOLBUS", dir.c_str(), 1);
    pid_t broker = fork();
    if (broker == 0) {
        execl(TOOLBUSD_BIN, "toolbusd", (char *)nullptr);
        _exit(127);
    }
    if (!waitFor(dir + "/bus", 5000)) return fprintf(stderr, "no broker\n"), 1;
    pid_t client = fork();
    if (client == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
        if (chdir(work.c_str()) != 0) _exit(126);
        execl(SOFTTAVO_BIN, "softtavo", "-scope", "HOST", (char *)nullptr);
        _exit(127);
    }
    int c = 1;
    char name[] = "bench_update";
    char *v[] = {name, nullptr};
    edl_init(&c, v);
    for (int type : {edl_Notify, edl_Failure})
        edl_add_event(edl_make_event(3, edl_make_message_pattern(type, "CM", nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr, nullptr),
                                     onMessage),
                      nullptr);
    // Wait until softtavo answers a WINDOW request.
    bool up = false;
    for (int i = 0; i < 100 && !up; i++) {
        bench.answered = false;
        edl_set_context_directory("*");
        edl_set_context_file("*");
        edl_send_message(edl_Request, "CM", "WINDOW", nullptr, nullptr);
        bench.awaited = edl_last_request_id();
        auto until = Clock::now() + std::chrono::milliseconds(200);
        while (!bench.answered && Clock::now() < until && edl_poll(50)) {
        }
        up = bench.answered;
    }
    int status = 0;
    if (!up) {
        printf("update: softtavo did not answer\n");
        status = 1;
    } else {
        bench.answered = false;
        bench.notices = 0;
        edl_set_context_directory((work + "/src").c_str());
        edl_set_context_file("*");
        auto start = Clock::now();
        edl_send_message(edl_Request, "CM", "VERSION-UPDATE-DIR", nullptr, nullptr);
        bench.awaited = edl_last_request_id();
        auto until = start + std::chrono::seconds(600);
        while (!bench.answered && Clock::now() < until) edl_poll(100);
        double total = std::chrono::duration<double>(Clock::now() - start).count();
        if (!bench.answered) {
            printf("update: no reply within 600 s\n");
            status = 1;
        } else {
            printf("update: %d files, %d notices, total %.2f s, %.2f ms per file\n", n, bench.notices, total,
                   1000.0 * total / n);
        }
    }
    edl_finish();
    kill(client, SIGTERM);
    waitpid(client, nullptr, 0);
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    std::filesystem::remove_all(root);
    return status;
}

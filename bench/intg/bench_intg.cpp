// bench_intg - figures of the tool bus: N WINDOW requests (default 10,000)
// sent one after the other, each waited for, through a private broker:
//   against a bare responder (a peer that only answers NOTIFY): the
//     broker's own request-to-reply latency (mean and 99th percentile) and
//     messages per second (requests and replies);
//   against softtavo, when a display is at hand (DISPLAY set): the same
//     with the integrated client's handler, which raises the Tasks window.
//
// Usage: bench_intg [requests]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "edl.h"

using Clock = std::chrono::steady_clock;

static struct {
    std::string awaited;
    bool answered = false;
} bench;

// The requester's handler of replies.
static void onReply() {
    char *id = edl_message_id();
    if (id && bench.awaited == id) bench.answered = true;
    edl_free_string(id);
}

// The bare responder's handler: NOTIFY with the window name.
static void onWindow() {
    char *id = edl_message_id();
    edl_send_message(edl_Notify, "CM", "WINDOW", id, "softtavo", "-", nullptr);
    edl_free_string(id);
}

// Waits until path exists, at most ms.
static bool waitFor(const std::string &path, int ms) {
    for (int i = 0; i < ms / 10; i++, usleep(10000))
        if (access(path.c_str(), F_OK) == 0) return true;
    return false;
}

// Sends n requests one after the other and prints the figures under label
// (none: silent); false when a request went unanswered for timeoutMs.
static bool measure(const char *label, int n, int timeoutMs = 10000) {
    std::vector<double> latency;
    latency.reserve((size_t)n);
    auto start = Clock::now();
    for (int i = 0; i < n; i++) {
        auto t = Clock::now();
        bench.answered = false;
        edl_send_message(edl_Request, "CM", "WINDOW", nullptr, nullptr);
        bench.awaited = edl_last_request_id();
        auto until = t + std::chrono::milliseconds(timeoutMs);
        while (!bench.answered && Clock::now() < until && edl_poll(100)) {
        }
        if (!bench.answered) {
            if (label) printf("%s: request %d unanswered\n", label, i + 1);
            return false;
        }
        latency.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    if (!label) return true;
    double total = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latency.begin(), latency.end());
    double mean = 0;
    for (double l : latency) mean += l;
    mean /= n;
    printf("%s: %d requests, latency mean %.1f us, p99 %.1f us; %.0f messages/s\n", label, n, mean,
           latency[(size_t)(n * 0.99)], 2.0 * n / total);
    return true;
}

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 10000;
    char tmpl[] = "/tmp/benchbus.XXXXXX";
    std::string root = mkdtemp(tmpl), dir = root + "/bus";
    setenv("TAVO_TOOLBUS", dir.c_str(), 1);
    pid_t broker = fork();
    if (broker == 0) {
        execl(TOOLBUSD_BIN, "toolbusd", (char *)nullptr);
        _exit(127);
    }
    if (!waitFor(dir + "/bus", 5000)) return fprintf(stderr, "no broker\n"), 1;

    std::string ready = root + "/ready";
    pid_t responder = fork();
    if (responder == 0) {
        int c = 1;
        char name[] = "responder";
        char *v[] = {name, nullptr};
        edl_init(&c, v);
        edl_add_event(edl_make_event(3, edl_make_message_pattern(edl_Request, "CM", "WINDOW", nullptr, nullptr,
                                                                 nullptr, nullptr, nullptr, nullptr, nullptr),
                                     onWindow),
                      nullptr);
        fclose(fopen(ready.c_str(), "w"));
        edl_start(0, 0, 0, 0);
        _exit(0);
    }
    waitFor(ready, 5000);
    int c = 1;
    char name[] = "bench_intg";
    char *v[] = {name, nullptr};
    edl_init(&c, v);
    edl_add_event(edl_make_event(3, edl_make_message_pattern(edl_Notify, "CM", "WINDOW", nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr),
                                 onReply),
                  nullptr);
    measure("bare responder", n);
    kill(responder, SIGTERM);
    waitpid(responder, nullptr, 0);

    if (getenv("DISPLAY")) {
        std::string home = root + "/home";
        mkdir(home.c_str(), 0700);
        pid_t client = fork();
        if (client == 0) {
            setenv("HOME", home.c_str(), 1);
            if (chdir(home.c_str()) != 0) _exit(126);
            execl(SOFTTAVO_BIN, "softtavo", "-scope", "HOST", (char *)nullptr);
            _exit(127);
        }
        // Wait until it answers, then measure.
        for (int i = 0; i < 100 && !measure(nullptr, 1, 200); i++) {
        }
        measure("softtavo", n);
        kill(client, SIGTERM);
        waitpid(client, nullptr, 0);
    } else {
        printf("softtavo: no DISPLAY, not measured\n");
    }
    edl_finish();
    kill(broker, SIGTERM);
    waitpid(broker, nullptr, 0);
    std::filesystem::remove_all(root);
    return 0;
}

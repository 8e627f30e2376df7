// bench_actions - the latency of a field dialog's OK in the Defects window,
// from OK pressed to the dialog closed, on a private Xvfb unless DISPLAY is
// set, with a recording shell script standing in for the Defect program
// (it keeps its argument vector and standard input in a file):
//   total: OK to dialog closed (the OK callback returns with the dialog
//     unmanaged), mean and median over the rounds;
//   client: the client's own part, the total less the time spent in the
//     command runner (measured through the runner's hooks);
//   runner: the time in the runner, split into the bare run of the same
//     command line through /bin/sh (fork, exec, the script, wait) and the
//     rest, the runner's polling and collecting;
// for Design with a line of remarks, and for Design with 16,000 characters
// of remarks on standard input.
//
// Usage: bench_actions [rounds]   (rounds default 100)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "guibench.h"
#include "actions.h"
#include "dialog.h"

// The time spent in the command runner, summed through its hooks.
static struct {
    Clock::time_point start;
    double seconds;
} runner;
// Runner hooks: note the start, add the time of the run.
static void beforeRun() { runner.start = Clock::now(); }
static void afterRun() { runner.seconds += std::chrono::duration<double>(Clock::now() - runner.start).count(); }

// The time of one bare run of line through /bin/sh with input on its
// standard input.
static double bareRun(const std::string &line, const std::string &input) {
    int in[2];
    if (pipe(in) != 0) return 0;
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]), close(in[1]);
        execl("/bin/sh", "sh", "-c", line.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(in[0]);
    (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    waitpid(pid, nullptr, 0);
    return since(t0);
}

// Mean and median of samples, in milliseconds.
static void report(const char *what, std::vector<double> samples) {
    double sum = 0;
    for (double s : samples) sum += s;
    std::sort(samples.begin(), samples.end());
    printf("  %-34s mean %7.3f ms  median %7.3f ms\n", what, sum * 1000 / samples.size(),
           samples[samples.size() / 2] * 1000);
}

// Rounds of Design over d1 and d2 with remarks; prints the split.
static void measure(Widget shell, const char *name, const std::string &remarks, int rounds) {
    std::vector<double> total, client, inRunner, bare, polling;
    char names[] = "d1 d2 ";
    for (int i = 0; i < rounds; i++) {
        char *keys[KEY_SLOTS] = {names};
        Widget d = defect_design(shell, keys);
        DialogRec *r = dialogRecord(d);
        XmTextFieldSetString(r->texts[1], const_cast<char *>(remarks.c_str()));
        pumpEvents();
        runner.seconds = 0;
        XmAnyCallbackStruct cb = {XmCR_OK, nullptr};
        auto t0 = Clock::now();
        XtCallCallbacks(d, XmNokCallback, &cb);
        double t = since(t0);
        if (XtIsManaged(d)) {
            fprintf(stderr, "the dialog stayed open\n");
            exit(1);
        }
        double b = bareRun("Defect  -design 'd1' 'd2' -remarks - ", remarks);
        total.push_back(t);
        inRunner.push_back(runner.seconds);
        client.push_back(t - runner.seconds);
        bare.push_back(b);
        polling.push_back(runner.seconds > b ? runner.seconds - b : 0);
        pumpEvents();
        pumpEvents();
    }
    printf("%s (%d rounds):\n", name, rounds);
    report("total, OK to dialog closed", total);
    report("client's own time", client);
    report("runner", inRunner);
    report("  of which the bare run", bare);
    report("  of which polling and collecting", polling);
}

int main(int argc, char **argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 100;
    GuiBench bench = guiBenchOpen("benchactions");
    const std::string &root = bench.root;
    guiBenchProgram(bench, "Report", "#!/bin/sh\nexit 0\n");
    guiBenchProgram(bench, "Defect", "#!/bin/sh\necho \"$@\" >> " + root + "/calls\ncat >> " + root + "/input\n");
    if (guiBenchEnter(bench) != 0) return 2;
    if (guiBenchStartClient() != 0) return 3;
    Widget shell = open_list_window(5, "1=1");
    pumpEvents();
    runnerHooks.before = beforeRun;
    runnerHooks.after = afterRun;
    putUdbAutoRefresh(False, 5);
    measure(shell, "Design, one line of remarks", "looked at it", rounds);
    measure(shell, "Design, 16,000 characters of remarks", std::string(16000, 'r'), rounds);
    guiBenchClose(bench);
    return 0;
}

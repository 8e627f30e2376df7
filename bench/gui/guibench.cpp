// guibench.cpp - the shared start-up and timing of the GUI benchmarks
// (guibench.h).
#include "guibench.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "stal.h"

// The clock's difference in seconds.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One round trip to the server and the events it brought.
void pumpEvents() {
    XSync(xlumen.display, False);
    while (XtAppPending(xlumen.app)) XtAppProcessEvent(xlumen.app, XtIMAll);
}

// The server gets a second to come up before the client looks for it.
GuiBench guiBenchOpen(const char *name) {
    GuiBench bench;
    if (!getenv("DISPLAY")) {
        std::string display = ":" + std::to_string(300 + getpid() % 20000);
        bench.xvfb = fork();
        if (bench.xvfb == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", (char *)nullptr);
            _exit(127);
        }
        setenv("DISPLAY", display.c_str(), 1);
        sleep(1);
    }
    std::string tmpl = "/tmp/" + std::string(name) + ".XXXXXX";
    bench.root = mkdtemp(tmpl.data());
    std::filesystem::create_directories(bench.root + "/bin");
    std::ofstream(bench.root + "/.tavorc") << "*family:\tfam1\n*userID:\tbob\n";
    return bench;
}

// The script is written whole, then made executable for the owner.
void guiBenchProgram(const GuiBench &bench, const char *program, const std::string &script) {
    std::string path = bench.root + "/bin/" + program;
    std::ofstream(path) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The stand-ins come before the system's programs.
int guiBenchEnter(const GuiBench &bench) {
    setenv("HOME", bench.root.c_str(), 1);
    setenv("PATH", (bench.root + "/bin:/usr/bin:/bin").c_str(), 1);
    return chdir(bench.root.c_str()) == 0 ? 0 : 2;
}

// As a user starts it, only without a process of its own for the runner.
int guiBenchStartClient() {
    int targc = 3;
    char a0[] = "tavo", a1[] = "-xrm", a2[] = "*forkCM: False";
    char *targv[] = {a0, a1, a2, nullptr};
    if (tavoStart(&targc, targv) != 0) return 3;
    pumpEvents();
    return 0;
}

// Safe to call with a bench that has no Xvfb.
void guiBenchClose(GuiBench &bench) {
    if (!bench.root.empty()) std::filesystem::remove_all(bench.root);
    bench.root.clear();
    if (bench.xvfb > 0) kill(bench.xvfb, SIGTERM), waitpid(bench.xvfb, nullptr, 0);
    bench.xvfb = -1;
}

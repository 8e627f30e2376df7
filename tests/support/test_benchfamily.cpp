// test_benchfamily.cpp - the live benchmarks' family on the machine's disk
// (bench/support/benchfamily.cpp): what a bench leaves when it is killed.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "benchfamily.h"
#include "family.h"

namespace {

// The names in dir, sorted ("" when it cannot be read).
std::string namesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string &n : names) all += n + " ";
    return all;
}

// Whether a process runs whose command line names word.
bool processNamed(const std::string &word) {
    DIR *d = opendir("/proc");
    if (d == nullptr) return false;
    bool found = false;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || atoi(e->d_name) == getpid()) continue;
        FILE *f = fopen((std::string("/proc/") + e->d_name + "/cmdline").c_str(), "re");
        if (f == nullptr) continue;
        char text[4096];
        size_t n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        for (size_t i = 0; i < n; i++)
            if (text[i] == '\0') text[i] = ' ';
        text[n] = '\0';
        found = found || strstr(text, word.c_str()) != nullptr;
    }
    closedir(d);
    return found;
}

// Waits up to ms for what() to hold.
template <class What>
bool waitFor(int ms, What what) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!what()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace

// A bench killed outright, its family's tavod running, leaves nothing: its
// homes' directory below BENCH_HOMES goes, and so does the daemon, however
// it ended (SIGKILL, or SIGTERM, which runs no exit handlers).
TEST(BenchFamily, AKilledBenchLeavesNeitherItsHomesNorItsDaemon) {
    char base[] = "/var/tmp/tavobenchtestXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            setenv("BENCH_HOMES", base, 1);
            TestFamily f;
            TavodStart run;
            if (benchLiveFamily("test_benchfamily", "127.0.0.1 localhost\n", "localhost", &f) != 0) _exit(2);
            if (tavodStart(f, {f.name, "1"}, &run) != 0 || run.status != 0 || tavodWaitReady(f, 1, 30000) != 0)
                _exit(3);
            std::string name = f.name + "\n";
            (void)!write(fds[1], name.data(), name.size());
            kill(getpid(), sig);
            _exit(4);
        }
        close(fds[1]);
        std::string family;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') family += c;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the bench never ran its family: status " << status;
        ASSERT_FALSE(family.empty());
        EXPECT_TRUE(waitFor(60000, [&] { return namesIn(base).empty(); })) << "left: " << namesIn(base);
        EXPECT_TRUE(waitFor(60000, [&] { return !processNamed("tavod " + family); })) << "its tavod lives on";
    }
    std::filesystem::remove_all(base);
}

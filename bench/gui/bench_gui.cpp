// bench_gui - figures of the graphical client's shell, without a display:
//   runner throughput: MB/s collected from a command that prints 10 MB on
//     each of its two streams at once;
//   runner cost per command: the mean time of "true" through /bin/sh, which
//     is the whole overhead of a run (the runner waits for data, not for a
//     fixed polling interval, so no 1 s interval is added);
//   one preference setter on a full .tavorc (100 tasks, 25 windows' keys):
//     the time of putUdbFamily, which rewrites the whole file.
//
// Usage: bench_gui [commands]   (commands default 200)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "guibench.h"
#include "stal.h"

int main(int argc, char **argv) {
    int commands = argc > 1 ? atoi(argv[1]) : 200;
    initialize();

    auto t0 = Clock::now();
    char *out, *err;
    lumen_command("head -c 10485760 /dev/zero | tr '\\0' a & head -c 10485760 /dev/zero | tr '\\0' b >&2; wait", &out,
                  &err, nullptr);
    double s = since(t0);
    printf("runner throughput: %.1f MB/s (20 MB in %.3f s)\n", 20.0 / s, s);
    XtFree(out), XtFree(err);

    t0 = Clock::now();
    for (int i = 0; i < commands; i++) {
        lumen_command("true", &out, &err, nullptr);
        XtFree(out), XtFree(err);
    }
    printf("runner cost per command: %.2f ms (%d runs of true)\n", since(t0) * 1000 / commands, commands);

    char tmpl[] = "/tmp/benchgui.XXXXXX";
    std::string home = mkdtemp(tmpl);
    snprintf(xlumen.homeDir, sizeof xlumen.homeDir, "%s", home.c_str());
    setUserDefaultPreferences();
    createUserPreferencesDatabase();
    getUserPreferences();
    for (int slot = 0; slot < 100; slot++)
        putUdbTask(("task " + std::to_string(slot)).c_str(), "name like 'x%' and state = 'open'", "defect", slot);
    for (int w = 0; w < WIN_COUNT; w++) putUdbAutoRefresh(True, w), putUdbConfirmation(False, w), putUdbQuery("name = '1'", w);
    int rounds = 100;
    t0 = Clock::now();
    for (int i = 0; i < rounds; i++) putUdbFamily(i % 2 ? "famA" : "famB");
    printf("preference setter on a full .tavorc: %.3f ms (%zu bytes)\n", since(t0) * 1000 / rounds,
           (size_t)std::filesystem::file_size(home + "/.tavorc"));
    std::filesystem::remove_all(home);
    return 0;
}

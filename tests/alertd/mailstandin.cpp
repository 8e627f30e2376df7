// mailstandin.cpp - a compiled stand-in for sendmail in the alertd tests,
// for the runs that a script cannot stand in for: installed set-user-id
// (the kernel ignores that bit on a script).
//
// It reads what to do from /usr/lib/sendmail.standin (in the test's
// overlay): the capture directory and a number of seconds.  It marks its
// start with the file "started" there, sleeps the seconds, then records its
// arguments and standard input as the capture script does (run.<n>.args,
// run.<n>.in), so a run that outlives alertd shows as a recorded run.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

// Writes text to path, created for every account to read.
static void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int main(int argc, char **argv) {
    std::ifstream conf("/usr/lib/sendmail.standin");
    std::string dir;
    int seconds = 0;
    if (!(conf >> dir >> seconds)) return 75;
    writeText(dir + "/started", "");
    sleep(static_cast<unsigned>(seconds));
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::string n = std::to_string(now.tv_sec) + std::to_string(1000000000L + now.tv_nsec).substr(1) + "." +
                    std::to_string(getpid());
    std::string args;
    for (int i = 1; i < argc; i++) args += std::string(argv[i]) + "\n";
    std::stringstream input;
    input << std::cin.rdbuf();
    writeText(dir + "/run." + n + ".in", input.str());
    writeText(dir + "/run." + n + ".args", args);
    return 0;
}

// bench_etc - figures of the common library:
//   msgLoad of message 110 with two arguments into a 40000-byte buffer, in
//   formats per second;
//   getCheckSum of a 100 MB file in MB/s, beside /bin/sum on the same file in
//   the same run.
// Usage: bench_etc [megabytes]   (default 100)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "etc.h"
#include "msg.h"

using Clock = std::chrono::steady_clock;

static double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

int main(int argc, char **argv) {
    int megabytes = argc > 1 ? atoi(argv[1]) : 100;
    msgInit();

    static char buf[MSG_BUFF_SIZE];
    const int rounds = 2000000;
    auto t0 = Clock::now();
    for (int i = 0; i < rounds; i++) {
        buf[0] = '\0';
        msgLoad(buf, 110, "No space left on device", "rename");
    }
    auto t1 = Clock::now();
    printf("msgLoad 110 (2 arguments): %.0f formats/s\n", rounds / seconds(t0, t1));

    char path[] = "/var/tmp/benchsumXXXXXX";
    int fd = mkstemp(path);
    std::vector<unsigned char> block(1 << 20);
    unsigned seed = 12345;
    for (auto &c : block) c = static_cast<unsigned char>(seed = seed * 1103515245 + 12345);
    for (int i = 0; i < megabytes; i++) {
        if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    close(fd);

    char out[CHECKSUM_SIZE];
    t0 = Clock::now();
    if (getCheckSum(path, out) != 0) return 1;
    t1 = Clock::now();
    std::string cmd = std::string("/bin/sum ") + path + " > /dev/null";
    auto t2 = Clock::now();
    if (system(cmd.c_str()) != 0) return 1;
    auto t3 = Clock::now();
    double ours = megabytes / seconds(t0, t1), theirs = megabytes / seconds(t2, t3);
    printf("getCheckSum %d MB: %.1f MB/s; /bin/sum: %.1f MB/s; ratio %.2f\n", megabytes, ours, theirs,
           ours / theirs);
    unlink(path);
    return 0;
}

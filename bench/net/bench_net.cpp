// bench_net - figures of the wire layer on loopback, each beside plain TCP
// doing the same byte traffic in the same run:
//   round trips per second of a real call on a running tavod (root only: a
//   throw-away family in the test sandbox): a logged-in session's server
//   test (call 101: the worker's dispatch, status line, audit line and
//   reply), against a ping-pong of exactly the bytes that call moves;
//   round trips per second of a minimal call (C, A, one long argument, the
//   return code and end of text) through the dispatcher, its client
//   writing and reading whole packets as the ping-pong does, against a
//   ping-pong of the same byte counts;
//   upload and download in MB/s of a file in 2048-byte blocks through
//   FileUpload and FileDownload, against a plain copy in 2048-byte writes to
//   and from a file of the same directory.
// Usage: bench_net [megabytes [calls]]   (defaults 100 and 20000)
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dispatch.h"
#include "benchfamily.h"
#include "netstate.h"
#include "pksv.h"
#include "rawclient.h"
#include "xfer.h"

using Clock = std::chrono::steady_clock;

// Seconds between two instants.
static double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The minimal call: one long argument, the return code and end of text.
static int minimalStub(int) {
    int value;
    if (pkSvGetLong(&value) != 0) return 1;
    if (pkSvSendLong(0) != 0 || pkSvSendEndOfText() != 0) return 1;
    return pkFree();
}

// A file call: the upload, then the return code and end of text.
static int uploadStub(int) {
    if (getFileFromClient() != 0) return 1;
    if (pkSvSendLong(0) != 0 || pkSvSendEndOfText() != 0) return 1;
    return pkFree();
}

// Sends small packets at once.
static void noDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Forks a server that accepts one connection on listenFd and runs serve on it.
static pid_t startServer(int listenFd, void (*serve)(int fd)) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = accept(listenFd, nullptr, nullptr);
        noDelay(fd);
        serve(fd);
        _exit(0);
    }
    return pid;
}

// Serves one connection through the dispatcher until the kill packet.
static void serveDispatch(int fd) {
    const NiStub stubs[] = {{"txInit", minimalStub}, {"txFileAdd", uploadStub}};
    niInstall(stubs, 2);
    netState.netFd = fd;
    while (rqDispatch() == 0) {
    }
    removeTmpDir();
}

// Reads exactly n bytes; 0 or -1.
static int readAll(int fd, char *buf, size_t n) {
    while (n > 0) {
        ssize_t k = read(fd, buf, n);
        if (k <= 0) return -1;
        buf += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// Writes exactly n bytes; 0 or -1.
static int writeAll(int fd, const char *buf, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, buf, n);
        if (k <= 0) return -1;
        buf += k;
        n -= static_cast<size_t>(k);
    }
    return 0;
}

// The byte counts of one minimal call: client 13 (C), server 6 (A),
// client 7 (L), server 13 (L and Z).
static void servePingPong(int fd) {
    char buf[64];
    for (;;) {
        if (readAll(fd, buf, 13) != 0 || writeAll(fd, buf, 6) != 0) return;
        if (readAll(fd, buf, 7) != 0 || writeAll(fd, buf, 13) != 0) return;
    }
}

static std::string copyPath;

// A plain copy: a 4-byte size, that many bytes into a file in 2048-byte
// writes, one byte back; then the file back in 2048-byte writes.
static void serveCopy(int fd) {
    unsigned size;
    if (readAll(fd, reinterpret_cast<char *>(&size), 4) != 0) return;
    int out = open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char block[2048];
    for (unsigned left = size; left > 0;) {
        unsigned n = left < sizeof block ? left : sizeof block;
        if (readAll(fd, block, n) != 0 || write(out, block, n) != static_cast<ssize_t>(n)) return;
        left -= n;
    }
    close(out);
    writeAll(fd, "A", 1);
    char go;
    if (readAll(fd, &go, 1) != 0) return;
    int in = open(copyPath.c_str(), O_RDONLY);
    for (;;) {
        ssize_t n = read(in, block, sizeof block);
        if (n <= 0) break;
        if (writeAll(fd, block, static_cast<size_t>(n)) != 0) break;
    }
    close(in);
    unlink(copyPath.c_str());
}

// The median of values (which it sorts).
static double median(std::vector<double> &values);

// Reads whole packets from fd up to and including the first Z packet into
// *bytes.  Returns 0 or -1.
static int readUpToZ(int fd, std::string *bytes) {
    bytes->clear();
    for (;;) {
        char header[6];
        if (readAll(fd, header, 6) != 0) return -1;
        size_t length = static_cast<size_t>(atoi(std::string(header + 2, 4).c_str()));
        std::string body(length, '\0');
        if (length > 0 && readAll(fd, body.data(), length) != 0) return -1;
        bytes->append(header, 6).append(body);
        if (header[1] == 'Z') return 0;
    }
}

static struct {
    size_t request, reply;  // the bytes one call sends and receives
} realCall;

// The ping-pong of a real call's bytes: realCall.request in, the reply out.
static void serveRealPingPong(int fd) {
    std::string in(realCall.request, '\0'), out(realCall.reply, '\0');
    for (;;) {
        if (readAll(fd, in.data(), in.size()) != 0 || writeAll(fd, out.data(), out.size()) != 0) return;
    }
}

// Round trips of call 101 of a logged-in session on a running tavod
// against the ping-pong of its bytes, in calls blocks taken in turn.
// Prints the figure; returns 0, or 1 when the family or a call failed.
static int realCallFigure(int calls) {
    TestFamily f;
    if (benchLiveFamily("bench_net", "127.0.0.1 localhost\n127.0.0.2 client.example client\n", "client.example", &f) != 0)
        return 1;
    int rc = 1;
    TavodStart run;
    RawClient c, p;
    RawReply r;
    const std::string request = std::string("\x01" "C0008") + "101,2100";
    std::string first, got;
    if (tavodStart(f, {f.name, "1"}, &run) != 0 || run.status != 0 || tavodWaitReady(f, 1, 60000) != 0) {
        fprintf(stderr, "bench_net: tavod did not start (%d): %s", run.status, run.err.c_str());
    } else if (rawConnect(&c, "127.0.0.1", f.port, "127.0.0.2") != 0 || rawCall(&c, 14, 2100) != 'A' ||
               rawSendString(&c, "root") != 0 || rawSendString(&c, "root") != 0 || rawSendLong(&c, 0) != 0 ||
               rawReadReply(&c, 0, &r) != 0 || r.rc != 0) {
        fprintf(stderr, "bench_net: no session: %s", r.text.c_str());
    } else if (writeAll(c.fd, request.data(), request.size()) != 0 || readUpToZ(c.fd, &first) != 0 ||
               first.compare(0, 6, "\x01" "A0000") != 0) {
        fprintf(stderr, "bench_net: call 101 failed\n");
    } else {
        realCall.request = request.size();
        realCall.reply = first.size();
        int listenFd, port;
        pid_t pinger = -1;
        if (rawListen(&listenFd, &port) == 0) {
            pinger = startServer(listenFd, serveRealPingPong);
            rawConnect(&p, "127.0.0.1", port);
        }
        constexpr int kBlocks = 21;
        int perBlock = calls / kBlocks > 0 ? calls / kBlocks : 1;
        std::vector<double> ours, pings, ratios;
        std::string in(first.size(), '\0'), out(request.size(), '\0');
        rc = pinger > 0 ? 0 : 1;
        for (int b = 0; b < kBlocks && rc == 0; b++) {
            auto t0 = Clock::now();
            for (int i = 0; i < perBlock; i++) {
                if (writeAll(c.fd, request.data(), request.size()) != 0 || readAll(c.fd, in.data(), in.size()) != 0 ||
                    in != first) {
                    fprintf(stderr, "bench_net: call 101 number %d failed\n", i);
                    rc = 1;
                    break;
                }
            }
            double tCalls = seconds(t0, Clock::now());
            t0 = Clock::now();
            for (int i = 0; i < perBlock && rc == 0; i++) {
                if (writeAll(p.fd, out.data(), out.size()) != 0 || readAll(p.fd, in.data(), in.size()) != 0) rc = 1;
            }
            double tPing = seconds(t0, Clock::now());
            ours.push_back(perBlock / tCalls);
            pings.push_back(perBlock / tPing);
            ratios.push_back(tPing / tCalls);
        }
        rawClose(&p);
        if (pinger > 0) waitpid(pinger, nullptr, 0);
        close(listenFd);
        if (rc == 0)
            printf("real call (call 101 of a logged-in session on tavod, %zu bytes out, %zu back): %.0f round trips/s; "
                   "plain TCP ping-pong of the same bytes: %.0f/s; ratio %.2f (goal 0.90; medians of %d paired "
                   "blocks)\n",
                   realCall.request, realCall.reply, median(ours), median(pings), median(ratios), kBlocks);
        fflush(stdout);
        rawKill(&c);
    }
    rawClose(&c);
    tavodStop(f);
    familyRemove(&f);
    return rc;
}

// The median of values (which it sorts).
static double median(std::vector<double> &values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int main(int argc, char **argv) {
    int megabytes = argc > 1 ? atoi(argv[1]) : 100;
    int calls = argc > 2 ? atoi(argv[2]) : 20000;
    int failed = realCallFigure(calls);
    int listenFd, port;
    if (rawListen(&listenFd, &port) != 0) return 1;

    // Round trips of a minimal call against the ping-pong: both servers up
    // at once, blocks of each taken in turn, so a busy machine slows both
    // alike; the medians of the blocks' rates and of the paired ratios.
    // The client side as lean as the ping-pong's: one write and one read
    // of whole packets per turn, the server's bytes checked.
    const std::string call = std::string("\x01" "C0007") + "14,2100", arg = std::string("\x01" "L0001") + "0";
    const std::string ackBytes = "\x01" "A0000", reply = std::string("\x01" "L0001") + "0" + "\x01" "Z0000";
    pid_t server = startServer(listenFd, serveDispatch);
    RawClient c, p;
    rawConnect(&c, "127.0.0.1", port);
    // One call before the ping-pong's server starts: both accept on the
    // same socket, so c's connection must be the dispatcher's first.
    char warm[32];
    if (writeAll(c.fd, call.data(), call.size()) != 0 || readAll(c.fd, warm, ackBytes.size()) != 0 ||
        writeAll(c.fd, arg.data(), arg.size()) != 0 || readAll(c.fd, warm, reply.size()) != 0) {
        fprintf(stderr, "the first call failed\n");
        return 1;
    }
    pid_t pinger = startServer(listenFd, servePingPong);
    rawConnect(&p, "127.0.0.1", port);
    constexpr int kBlocks = 21;
    int perBlock = calls / kBlocks > 0 ? calls / kBlocks : 1;
    std::vector<double> ours, pings, ratios;
    for (int b = 0; b < kBlocks; b++) {
        auto t0 = Clock::now();
        for (int i = 0; i < perBlock; i++) {
            char in[32];
            if (writeAll(c.fd, call.data(), call.size()) != 0 || readAll(c.fd, in, ackBytes.size()) != 0 ||
                ackBytes.compare(0, ackBytes.size(), in, ackBytes.size()) != 0 ||
                writeAll(c.fd, arg.data(), arg.size()) != 0 || readAll(c.fd, in, reply.size()) != 0 ||
                reply.compare(0, reply.size(), in, reply.size()) != 0) {
                fprintf(stderr, "call %d failed\n", i);
                return 1;
            }
        }
        double tCalls = seconds(t0, Clock::now());
        char buf[64] = {};
        t0 = Clock::now();
        for (int i = 0; i < perBlock; i++) {
            writeAll(p.fd, buf, 13);
            readAll(p.fd, buf, 6);
            writeAll(p.fd, buf, 7);
            readAll(p.fd, buf, 13);
        }
        double tPing = seconds(t0, Clock::now());
        ours.push_back(perBlock / tCalls);
        pings.push_back(perBlock / tPing);
        ratios.push_back(tPing / tCalls);
    }
    rawKill(&c);
    rawClose(&c);
    rawClose(&p);
    waitpid(server, nullptr, 0);
    waitpid(pinger, nullptr, 0);
    printf("minimal call on the dispatcher alone (a stub, no worker): %.0f round trips/s; plain TCP ping-pong of the same bytes: %.0f/s; ratio %.2f (goal 0.90; "
           "medians of %d paired blocks)\n",
           median(ours), median(pings), median(ratios), kBlocks);

    // Upload and download.
    std::string data(static_cast<size_t>(megabytes) << 20, '\0');
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 131 + (i >> 11));
    server = startServer(listenFd, serveDispatch);
    rawConnect(&c, "127.0.0.1", port);
    auto t0 = Clock::now();
    std::string refusal;
    if (rawCall(&c, 47, 2100) != 'A' || rawUpload(&c, data, &refusal) != 0) {
        fprintf(stderr, "upload failed: %s\n", refusal.c_str());
        return 1;
    }
    double tUp = seconds(t0, Clock::now());
    long rc;
    rawReadLong(&c, &rc);
    rawExpect(&c, 'Z');
    std::string back;
    t0 = Clock::now();
    if (rawDownload(&c, &back) != 0 || back != data) {
        fprintf(stderr, "download failed\n");
        return 1;
    }
    double tDown = seconds(t0, Clock::now());
    rawKill(&c);
    rawClose(&c);
    waitpid(server, nullptr, 0);

    char dir[] = "/var/tmp/benchnetXXXXXX";
    mkdtemp(dir);
    copyPath = std::string(dir) + "/copy";
    server = startServer(listenFd, serveCopy);
    rawConnect(&c, "127.0.0.1", port);
    unsigned size = static_cast<unsigned>(data.size());
    t0 = Clock::now();
    writeAll(c.fd, reinterpret_cast<char *>(&size), 4);
    for (size_t i = 0; i < data.size(); i += 2048) writeAll(c.fd, data.data() + i, std::min<size_t>(2048, data.size() - i));
    char ack;
    readAll(c.fd, &ack, 1);
    double tPlainUp = seconds(t0, Clock::now());
    t0 = Clock::now();
    writeAll(c.fd, "G", 1);
    std::string plainBack(data.size(), '\0');
    readAll(c.fd, plainBack.data(), plainBack.size());
    double tPlainDown = seconds(t0, Clock::now());
    rawClose(&c);
    waitpid(server, nullptr, 0);
    rmdir(dir);
    if (plainBack != data) fprintf(stderr, "plain copy differs\n");

    double mb = static_cast<double>(megabytes);
    printf("upload of %d MB in 2048-byte blocks: %.1f MB/s; plain TCP copy: %.1f MB/s; ratio %.2f\n", megabytes,
           mb / tUp, mb / tPlainUp, tPlainUp / tUp);
    printf("download of %d MB in 2048-byte blocks: %.1f MB/s; plain TCP copy: %.1f MB/s; ratio %.2f\n", megabytes,
           mb / tDown, mb / tPlainDown, tPlainDown / tDown);
    close(listenFd);
    return failed;
}

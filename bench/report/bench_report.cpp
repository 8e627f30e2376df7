// bench_report.cpp - figures of the raw report of the component view, run
// in this process on a throw-away family made by the family-creation
// script: the transaction as a worker runs it (status line, query under the
// authorizer and time limit, one display callback per row, text packets)
// sends, as one reply the way the dispatcher runs a call, into a socket
// pair whose far end a reader thread drains as the client's packet layer
// would, counting the lines and bytes of the text.  bench/wire measures the
// same report from a real tavod over TCP.
// Beside it the sqlite3 shell scans the same view of the same database into
// a file, in the same run.  Each size also shows how far the process's
// resident memory rose while the report ran, which stays flat as the rows
// grow because the rows stream.
//
// Usage: bench_report [rows ...]   (default 10000 100000 1000000)
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "pksv.h"
#include "session.h"
#include "transactions.h"

static struct {
    std::string dir, home;
    const char *family = "bench";
    char msg[MSG_BUFF_SIZE];
} bench;

// What the client's end read.
struct Received {
    long long bytes = 0, lines = 0;
    long maxRssKb = 0;
};

// The resident memory of the process in kB.
static long rssKb() {
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Reads n bytes from fd; false at the end.
static bool readN(int fd, char *buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Drains the packets of fd to its end, as the client reads a view's text.
static void drain(int fd, Received *out) {
    char header[6], payload[8192];
    long packets = 0;
    while (readN(fd, header, 6)) {
        size_t length = static_cast<size_t>(atoi(std::string(header + 2, 4).c_str()));
        if (length > sizeof payload || !readN(fd, payload, length)) break;
        out->bytes += static_cast<long long>(length);
        for (size_t i = 0; i < length; i++) out->lines += payload[i] == '\n';
        if (++packets % 1024 == 0) out->maxRssKb = std::max(out->maxRssKb, rssKb());
    }
}

// Replaces every component but the root by rows components below it.
static void fill(int rows) {
    char text[1024];
    dbExecute("DELETE FROM COMPONENTS WHERE ID <> 2");
    snprintf(text, sizeof text,
             "INSERT INTO COMPONENTS (ID, NAME, USERID, DESCRIPTION, ADDDATE, DROPDATE, LASTUPDATE, PROCESS, "
             "FEATUREDSR, FEATUREVERIFY, DEFECTDSR, DEFECTVERIFY) "
             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %d) "
             "SELECT 1000 + x, 'component' || x, 1, 'benchmark component number ' || x, "
             "'2020/01/01 12:00:00', NULL, '2020/01/01 12:00:00', 'none', 'no', 'no', 'no', 'no' FROM c",
             rows);
    dbExecute(text);
    if (dbCommit() != 0) exit(1);
}

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; i++) sizes.push_back(atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    setenv("ORACLE_PASS", "bench", 1);
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    passwdSet(bench.family, bench.home.c_str());
    memset(&effectiveUser, 0, sizeof effectiveUser);
    if (dbgUserGetByLogin(&effectiveUser, bench.family) != 0) return 1;
    if (dbCommit() != 0) exit(1);
    std::string db = bench.home + "/db/" + bench.family + ".db";
    std::string scan = bench.dir + "/scan.txt";

    printf("raw report of CompView            rows/s      MB/s   memory rise | sqlite3 rows/s      MB/s\n");
    for (int rows : sizes) {
        if (rows < 1) continue;
        fill(rows);
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
        netState.netFd = sv[0];
        netState.isNetReport = 1;
        netState.isFileReport = 0;
        Received got;
        long before = rssKb();
        double t0 = benchSeconds();
        std::thread reader(drain, sv[1], &got);
        pkSvBeginReply();  // as the dispatcher runs a call: one reply
        int rc = txReport("compview", "id > 2", 1, bench.msg);
        if (pkSvEndReply() != 0) rc = 1;
        shutdown(sv[0], SHUT_WR);
        reader.join();
        double t1 = benchSeconds();
        if (dbCommit() != 0) exit(1);
        close(sv[0]);
        close(sv[1]);
        netState.netFd = -1;
        if (rc != 0 || got.lines != rows) {
            fprintf(stderr, "bench_report: the report gave %d and %lld lines: %s", rc, got.lines, bench.msg);
            return 1;
        }
        FILE *empty = fopen(scan.c_str(), "w");  // benchRun writes into an existing file
        if (empty) fclose(empty);
        double s0 = benchSeconds();
        if (benchRun({"sqlite3", db, "SELECT * FROM CompView WHERE id > 2;"}, scan.c_str()) != 0) return 1;
        double s1 = benchSeconds();
        struct stat st {};
        stat(scan.c_str(), &st);
        printf("%9d rows                   %10.0f %9.1f %10ld kB | %14.0f %9.1f\n", rows, rows / (t1 - t0),
               static_cast<double>(got.bytes) / (t1 - t0) / 1e6, std::max(0L, got.maxRssKb - before),
               rows / (s1 - s0), static_cast<double>(st.st_size) / (s1 - s0) / 1e6);
        fflush(stdout);
    }
    dbExit();
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

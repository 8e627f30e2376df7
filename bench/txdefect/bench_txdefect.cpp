// bench_txdefect.cpp - figures of the defect and feature transactions, run
// in this process on a throw-away family made by the family-creation script
// (each transaction with its status line, checks, writes, commit,
// notification files and audit line, as a worker runs it, without the
// wire):
//   - openings per second by one worker;
//   - whole lifecycles from open to closed with every subprocess of the
//     component on (open, design, size, a sizing record created and
//     accepted, review, accept, verify, the verification marked): nine
//     transactions each, per second;
//   - the verification of a defect with 50 duplicates: the verify request
//     that readies 51 records and mails their owners, then the 51 marks,
//     the last of which closes it;
//   - the raw report of the defect view over 10,000 defects, its text sent
//     into a socket pair whose far end a reader thread drains as the
//     client's packet layer would: rows per second at the client.
//
// Usage: bench_txdefect [scale]   (scale multiplies the counts, default 1)
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "benchutil.h"
#include "configfield.h"
#include "db.h"
#include "etc.h"
#include "msg.h"
#include "netstate.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"

constexpr int DUPLICATES = 50;
constexpr int REPORT_ROWS = 10000;

static struct {
    std::string dir, home;
    const char *family = "bench";
    char msg[MSG_BUFF_SIZE];
    char kind[KIND_WORD_SIZE];
    char name[NEW_NAME_SIZE];
} bench;

// Ends a transaction as the request frame does; exits on a refusal.
static void expectOk(int rc, const char *what) {
    if (rc != 0) {
        if (dbRollback() != 0) exit(1);
        fprintf(stderr, "bench_txdefect: %s refused (%d): %s", what, rc, bench.msg);
        exit(1);
    }
    if (dbCommit() != 0) exit(1);
    bench.msg[0] = '\0';
}

// The acting user of the session.
static void actAs(const char *login) {
    memset(&effectiveUser, 0, sizeof effectiveUser);
    if (dbgUserGetByLogin(&effectiveUser, login) != 0) exit(1);
    if (dbCommit() != 0) exit(1);
}

// Removes the queued notifications (they would pile up in the queue).
static void emptyQueue() {
    std::error_code ignored;
    for (const auto &e : std::filesystem::directory_iterator(bench.home + "/queue", ignored)) {
        if (e.is_regular_file()) std::filesystem::remove(e.path(), ignored);
    }
    for (const auto &e : std::filesystem::directory_iterator(bench.home + "/queue/messages", ignored)) {
        std::filesystem::remove(e.path(), ignored);
    }
}

// Opens a defect on component with the given name.
static void openDefect(const char *component, const char *name) {
    expectOk(txDefectOpen(component, nullptr, nullptr, nullptr, nullptr, "benchmark remarks\nsecond line", nullptr,
                          nullptr, nullptr, nullptr, nullptr, bench.name, name, bench.msg),
             "txDefectOpen");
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

// Drains the text packets of fd to its end, counting the lines.
static void drain(int fd, long long *lines) {
    char header[6], payload[8192];
    while (readN(fd, header, 6)) {
        size_t length = static_cast<size_t>(atoi(std::string(header + 2, 4).c_str()));
        if (length > sizeof payload || !readN(fd, payload, length)) break;
        for (size_t i = 0; i < length; i++) *lines += payload[i] == '\n';
    }
}

// Openings per second on a component without subprocesses.
static void opens(int count) {
    double t0 = benchSeconds();
    for (int i = 0; i < count; i++) {
        openDefect("plain", nullptr);
        if (i % 50 == 49) emptyQueue();
    }
    double t1 = benchSeconds();
    emptyQueue();
    printf("defect openings:                %8.0f per second (%d, notification and audit line each)\n",
           count / (t1 - t0), count);
}

// Whole lifecycles with every subprocess on.
static void lifecycles(int count) {
    double t0 = benchSeconds();
    for (int i = 0; i < count; i++) {
        std::string n = "life" + std::to_string(i);
        const char *name = n.c_str();
        openDefect("full", name);
        expectOk(txDefectChangeState(name, "design", nullptr, nullptr, "the design", bench.msg), "design");
        expectOk(txDefectChangeState(name, "size", nullptr, nullptr, nullptr, bench.msg), "size");
        expectOk(txSizeCreate(name, "plain", "r1", bench.msg), "txSizeCreate");
        expectOk(txSizeAccept(name, "plain", "r1", "two days", bench.msg), "txSizeAccept");
        expectOk(txDefectChangeState(name, "review", nullptr, nullptr, nullptr, bench.msg), "review");
        expectOk(txDefectChangeState(name, "working", nullptr, nullptr, nullptr, bench.msg), "accept");
        expectOk(txDefectChangeState(name, "verify", nullptr, nullptr, nullptr, bench.msg), "verify");
        expectOk(txVerifyChangeState(name, bench.family, "accept", bench.kind, bench.msg), "txVerifyChangeState");
        if (i % 10 == 9) emptyQueue();
    }
    double t1 = benchSeconds();
    emptyQueue();
    DefectRecord d{};
    dbgDefectGet(&d, "life0");
    if (dbCommit() != 0) exit(1);
    if (strcmp(d.state, "closed") != 0) {
        fprintf(stderr, "bench_txdefect: a lifecycle ended in %s\n", d.state);
        exit(1);
    }
    printf("lifecycles open to closed:      %8.0f transactions per second (%d lifecycles of 9, %.1f per second)\n",
           count * 9 / (t1 - t0), count, count / (t1 - t0));
}

// The verification of a defect with DUPLICATES duplicates, each from its
// own originator.
static void duplicates() {
    openDefect("full", "primary");
    expectOk(txDefectChangeState("primary", "design", nullptr, nullptr, "the design", bench.msg), "design");
    expectOk(txDefectChangeState("primary", "size", nullptr, nullptr, nullptr, bench.msg), "size");
    expectOk(txDefectChangeState("primary", "review", nullptr, nullptr, nullptr, bench.msg), "review");
    expectOk(txDefectChangeState("primary", "working", nullptr, nullptr, nullptr, bench.msg), "accept");
    for (int i = 0; i < DUPLICATES; i++) {
        std::string login = "dup" + std::to_string(i), name = "dup" + std::to_string(i);
        actAs(login.c_str());
        openDefect("full", name.c_str());
        actAs(bench.family);
        expectOk(txDefectChangeState(name.c_str(), "returned", "primary", nullptr, nullptr, bench.msg), "return");
    }
    emptyQueue();
    double t0 = benchSeconds();
    expectOk(txDefectChangeState("primary", "verify", nullptr, nullptr, nullptr, bench.msg), "verify");
    double t1 = benchSeconds();
    for (int i = 0; i < DUPLICATES; i++) {
        std::string login = "dup" + std::to_string(i);
        expectOk(txVerifyChangeState("primary", login.c_str(), "accept", bench.kind, bench.msg), "mark");
    }
    expectOk(txVerifyChangeState("primary", bench.family, "accept", bench.kind, bench.msg), "mark");
    double t2 = benchSeconds();
    emptyQueue();
    DefectRecord d{};
    dbgDefectGet(&d, "primary");
    if (dbCommit() != 0) exit(1);
    if (strcmp(d.state, "closed") != 0) {
        fprintf(stderr, "bench_txdefect: the primary ended in %s\n", d.state);
        exit(1);
    }
    printf("verify with %d duplicates:      %8.1f ms for the request (%d records readied)\n", DUPLICATES,
           (t1 - t0) * 1e3, DUPLICATES + 1);
    printf("  its marks until closed:       %8.0f per second (%.1f ms in all)\n", (DUPLICATES + 1) / (t2 - t1),
           (t2 - t1) * 1e3);
}

// The raw report of the defect view over REPORT_ROWS more defects.
static void report() {
    char text[1024];
    CompRecord comp{};
    dbgCompGetByName(&comp, "plain");
    snprintf(text, sizeof text,
             "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, SEVERITY, ABSTRACT, LASTUPDATE, ADDDATE, "
             "ASSIGNDATE, ORIGINID, OWNERID, AGE, RELEASEID) "
             "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %d) "
             "SELECT 5000000 + x, 'defect', 'd', 'rep' || x, %d, 'open', '3', 'benchmark defect number ' || x, "
             "'120/01/01 12:00:00', '120/01/01 12:00:00', '120/01/01 12:00:00', 1, 1, 0, 0 FROM c",
             REPORT_ROWS, comp.id);
    if (dbExecute(text) != 0) exit(1);
    if (dbCommit() != 0) exit(1);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) exit(1);
    netState.netFd = sv[0];
    netState.isNetReport = 1;
    netState.isFileReport = 0;
    long long lines = 0;
    double t0 = benchSeconds();
    std::thread reader(drain, sv[1], &lines);
    int rc = txReport("defectview", "name LIKE 'rep%'", 1, bench.msg);
    shutdown(sv[0], SHUT_WR);
    reader.join();
    double t1 = benchSeconds();
    if (dbCommit() != 0) exit(1);
    close(sv[0]);
    close(sv[1]);
    netState.netFd = -1;
    netState.isNetReport = 0;
    if (rc != 0 || lines != REPORT_ROWS) {
        fprintf(stderr, "bench_txdefect: the report gave %d and %lld lines: %s", rc, lines, bench.msg);
        exit(1);
    }
    printf("raw DefectView report:          %8.0f rows per second at the client (%d defects)\n",
           REPORT_ROWS / (t1 - t0), REPORT_ROWS);
}

int main(int argc, char **argv) {
    int scale = argc > 1 ? atoi(argv[1]) : 1;
    if (scale < 1) scale = 1;
    setenv("ORACLE_PASS", "bench", 1);
    if (benchFamily(bench.family, &bench.dir, &bench.home) != 0) return 1;
    passwdSet(bench.family, bench.home.c_str());
    if (auditOpen((bench.home + "/audit/log").c_str(), &auditFp, &auditFd) != 0) return 1;
    auditInit(bench.family, bench.family, "host.example");
    netState.isFileReport = 0;
    netState.isNetReport = 0;
    if (readConfigReport() != 0) return 1;
    actAs(bench.family);

    // The originators of the duplicates.
    for (int i = 0; i < DUPLICATES; i++) {
        UserRecord u{};
        u.id = 900000 + i;
        snprintf(u.login, sizeof u.login, "dup%d", i);
        strcpy(u.superUser, "no");
        snprintf(u.address, sizeof u.address, "%s@host.example", u.login);
        strcpy(u.addDate, now());
        strcpy(u.lastUpdate, u.addDate);
        dbgUserAdd(&u);
    }
    if (dbCommit() != 0) exit(1);
    expectOk(txCompCreate("plain", "root", nullptr, "none", "no subprocess", bench.msg), "txCompCreate");
    expectOk(txCompCreate("full", "root", nullptr, "full", "every subprocess", bench.msg), "txCompCreate");
    expectOk(txReleaseCreate("r1", "plain", "none", nullptr, nullptr, nullptr, "sizing", nullptr, bench.msg),
             "txReleaseCreate");

    opens(500 * scale);
    lifecycles(100 * scale);
    duplicates();
    report();

    dbExit();
    if (auditFp) fclose(auditFp);
    std::error_code ignored;
    std::filesystem::remove_all(bench.dir, ignored);
    return 0;
}

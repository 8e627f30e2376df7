// bench_alertd.cpp - figures of alertd and ageclear on a throw-away family
// in the test sandbox (root only): notifications mailed per second from a
// queue of 10,000 with three recipients each (a sendmail that exits at
// once), the CPU time of a pass over an empty queue, and ageclear's rows
// per second over 100,000 active rows.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "benchutil.h"
#include "alertd.h"
#include "db.h"
#include "etc.h"
#include "family.h"
#include "mailcapture.h"
#include "sandbox.h"

namespace {

double cpuSeconds() {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the passes as the family in a child and prints their figures.
int passes(const TestFamily &f, int notifications) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(f.gid) != 0 || setuid(f.uid) != 0) _exit(1);
        passwdSet(f.name.c_str(), f.home.c_str());
        setenv("ORACLE_PASS", "unused", 1);
        dbProgram.serverRestart = alertdRestart;
        dbTransactionMode(DB_TX_READ);
        if (dbInitAt(f.home.c_str(), f.name.c_str()) != 0 || alertdOpenQueue() != 0) _exit(1);
        double start = benchSeconds();
        alertdPass();
        double elapsed = benchSeconds() - start;
        printf("alertd: %d notifications with 3 recipients each mailed in %.2f s: %.0f per second\n",
               notifications, elapsed, notifications / elapsed);
        const int idle = 1000;
        double cpu = cpuSeconds();
        for (int i = 0; i < idle; i++) alertdPass();
        printf("alertd: CPU time of a pass over an empty queue: %.1f microseconds\n",
               (cpuSeconds() - cpu) / idle * 1e6);
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main() {
    TestFamily f;
    std::string why;
    if (familyMake(&f, &why) != 0) {
        fprintf(stderr, "bench_alertd: %s\n", why.c_str());
        return 1;
    }
    int rc = mailCaptureInstall(sandboxDir() + "/mail", &why, true);
    rc = rc == 0 ? familySql(f, "INSERT INTO USERS (ID, LOGIN, ADDRESS) VALUES "
                                "(10,'ann','ann@x'),(11,'bob','bob@x'),(12,'cy','cy@x');")
                 : rc;
    const int notifications = 10000;
    for (int i = 0; rc == 0 && i < notifications; i++)
        queueNotification(f, std::to_string(i), "U 10\nU 11\nU 12\n", "Subject: bench\n\nbody\n");
    if (rc == 0) rc = passes(f, notifications);

    const int rows = 100000;
    if (rc == 0)
        rc = familySql(f, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                              std::to_string(rows) +
                              ") INSERT INTO DEFECTS (ID, TYPE, NAME, STATE, ADDDATE, AGE) "
                              "SELECT i, 'defect', 'd'||i, 'open', '126/01/02 03:04:05', 0 FROM n;");
    if (rc == 0) {
        double start = benchSeconds();
        rc = familyRun(f, {"/usr/bin/env", "TAVO_FAMILY=" + f.name, "ORACLE_PASS=unused", AGECLEAR_PROGRAM,
                           "workweek"});
        double elapsed = benchSeconds() - start;
        if (rc == 0) printf("ageclear: %d rows in %.2f s: %.0f rows per second\n", rows, elapsed, rows / elapsed);
    }
    familyRemove(&f);
    if (rc != 0) fprintf(stderr, "bench_alertd: a step failed (%s)\n", why.c_str());
    return rc == 0 ? 0 : 1;
}

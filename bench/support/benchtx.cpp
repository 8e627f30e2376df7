// benchtx.cpp - the scratch family of the transaction benchmarks (benchtx.h).
#include "benchtx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "benchutil.h"
#include "db.h"
#include "etc.h"
#include "netstate.h"
#include "session.h"

// Sets up and drives in-process transactions on a scratch family. benchTxFamily comes first: it
// logs into the database and fills the message buffer and home path that benchTxOk and
// benchEmptyQueue use.
BenchTx benchTx;

int benchTxFamily(const char *family, bool views) {
    benchTx.family = family;
    benchTx.msg[0] = '\0';
    if (benchFamily(family, &benchTx.dir, &benchTx.home) != 0) return 1;
    passwdSet(family, benchTx.home.c_str());
    netState.isFileReport = views ? 1 : 0;
    netState.isNetReport = 0;
    benchActAs(family);
    return 0;
}

void benchTxOk(int rc, const char *what) {
    if (rc != 0) {
        // The status printed below is what dbRollbackFailed returns, not necessarily the refusal's
        // own.
        rc = dbRollbackFailed(rc);
        fprintf(stderr, "%s refused (%d): %s", what, rc, benchTx.msg);
        exit(1);
    }
    if (dbCommit() != 0) exit(1);
    benchTx.msg[0] = '\0';
}

void benchActAs(const char *login) {
    // Cleared first so that nothing of the previous acting user lingers.
    memset(&effectiveUser, 0, sizeof effectiveUser);
    if (dbgUserGetByLogin(&effectiveUser, login) != 0 || dbCommit() != 0) exit(1);
}

void benchEmptyQueue() {
    std::error_code ignored;
    for (const auto &e : std::filesystem::directory_iterator(benchTx.home + "/queue", ignored)) {
        // Skipping non-files keeps the messages directory for the second loop.
        if (e.is_regular_file()) std::filesystem::remove(e.path(), ignored);
    }
    for (const auto &e : std::filesystem::directory_iterator(benchTx.home + "/queue/messages", ignored)) {
        std::filesystem::remove(e.path(), ignored);
    }
}

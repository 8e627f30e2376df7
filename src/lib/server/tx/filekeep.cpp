// filekeep.cpp - the database side of the archive changes that the file
// transactions keep undoable until their commit (vcKeepBegin): the answer
// that settles the change of a worker that died, and the guard that puts
// an archive back on every path that does not commit.
//
// Runs in the worker (tavod's start-up and the archive program call
// fileKeepRecover too).  The answer takes the database's write lock for a
// moment and commits (synced) before the archive is touched; it is asked
// only with no transaction of the caller open.
#include <cstring>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "svlog.h"
#include "txfile.h"
#include "vc.h"

// 1 when the committed database holds the version row of the source (an id
// given back by a rollback may name another source's row), else 0.
int fileKeepVersionExists(int versionId, long sourceId) {
    static VersionRecord version;  // its remarks make it too large for the stack
    return dbgVersionGetById(&version, versionId) == 0 && version.sourceId == sourceId ? 1 : 0;
}

// 1 when the committed database holds the row that the evidence names: the
// version row of its source, or the check-out row of its file with its new
// SID; 0 when not; -1 when this process cannot ask or the answer cannot be
// made final (dbKeptRowCommitted, which makes it final before the caller
// acts on it; a failed commit is logged here).
int fileKeepJudge(const VcKeepEvidence *e) {
    int there = dbKeptRowCommitted(e->fileId, e->sid, e->versionId, e->sourceId);
    if (there == -2) {
        char text[MSG_BUFF_SIZE] = "";
        dbErrorMessage(text);
        error(text);
        there = -1;
    }
    return there;
}

// Settles the kept changes of dead workers; the status board's counters
// let a request skip the look when no change began since the last one.
void fileKeepRecover() {
    vcKeepSetJudge(fileKeepJudge);
    vcKeepSetCounters(statusIntentCounters);
    vcKeepRecover(fileKeepJudge);
}

// Commits the transaction of a kept change once what the change made of
// the archive is on disk (vcKeepDurable); when it cannot be, rolls back
// instead, and the guard's end puts the archive back.  Returns 0, or 1846
// (appended).
int fileKeepCommit(char *msgBuff) {
    if (int rc = vcKeepDurable(msgBuff)) {
        if (int failed = dbRollback()) return failed;
        return rc;
    }
    if (int failed = dbCommit()) return failed;
    return 0;
}

// Puts the archive back unless end() came first; a put-back that fails
// says so in the answer (1754 appended to msgBuff, when given).
FileKeepGuard::~FileKeepGuard() { (void)vcKeepEnd(0, msgBuff); }

// After the commit: the keep goes (nothing that fails then undoes the
// commit: vcKeepEnd(1) logs it).
void FileKeepGuard::end() { (void)vcKeepEnd(1); }

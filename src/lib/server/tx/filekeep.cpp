// filekeep.cpp - the database side of the archive changes that the file
// transactions keep undoable until their commit (vcKeepBegin): the answer
// that settles the change of a worker that died, and the guard that puts
// an archive back on every path that does not commit.
//
// Runs in the worker (tavod's start-up and the archive program call
// fileKeepRecover too).  The reads take the database's write lock for a
// moment and commit before the caller writes.
#include "txfile.h"
#include "vc.h"

// 1 when the committed database holds the version row of the source (an id
// given back by a rollback may name another source's row), else 0.
int fileKeepVersionExists(int versionId, long sourceId) {
    static VersionRecord version;  // its remarks make it too large for the stack
    return dbgVersionGetById(&version, versionId) == 0 && version.sourceId == sourceId ? 1 : 0;
}

// Settles the kept changes of dead workers and ends the reads.
void fileKeepRecover() {
    if (vcKeepRecover(fileKeepVersionExists) > 0) dbCommit();
}

// Puts the archive back unless end() came first.
FileKeepGuard::~FileKeepGuard() { vcKeepEnd(0); }

// After the commit: the keep goes.
void FileKeepGuard::end() { vcKeepEnd(1); }

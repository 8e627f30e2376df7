// keptrow.cpp - the database's answer that settles an archive change kept
// until its commit whose worker died: is the row that the change made
// committed?  The version-control layer asks it through the judge of the
// program (the file transactions' or the archive program's), each of which
// hands the change's evidence to this one routine.
#include <cstring>

#include "db.h"

int dbKeptRowCommitted(int fileId, const char *sid, int versionId, long sourceId) {
    if (!dbLoggedIn() || dbTransactionKind() == 2) return -1;
    if (dbCommit() != 0) return -2;  // the reads of the caller, if any
    int mode = dbTransactionMode(DB_TX_WRITE);  // a read call settles too
    int there = -1;
    if (dbLock(TBL_VERSIONS) == 0) {  // BEGIN IMMEDIATE: no commit comes between the read and its end
        if (fileId > 0) {
            FilesOutRecord out{};
            there = dbgFilesoutGet(&out, fileId) == 0 && sid != nullptr && sid[0] != '\0' && strcmp(out.newSID, sid) == 0;
        } else {
            static VersionRecord version;  // its remarks make it too large for the stack
            there = dbgVersionGetById(&version, versionId) == 0 && version.sourceId == sourceId ? 1 : 0;
        }
        if (dbCommitFinal() != 0) there = -2;
    }
    dbTransactionMode(mode);
    return there;
}

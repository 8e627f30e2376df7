// keeps.cpp - the archive changes that the file transactions keep undoable
// until their commit, as the archive program meets them.  A change whose
// worker died (a killed undo after its rmdel, a check-in after its delta)
// leaves its archive changed and the database without the change; the
// archive program settles every such change (vcKeepRecover with the
// database's answer, dbKeptRowCommitted: the archive is put back or the keep
// dropped) before it reads or
// copies any version-control file or removes one, and refuses to archive a
// family that still holds a change it cannot settle: an archive made over
// it would carry versions that the database does not have, or lack
// versions that it has, and a removal would leave the record pointing at
// archives that are gone.
//
// Runs in tavoarchive, single-threaded, with its database connection;
// blocks in nothing (the settling never waits for a lock).  Refusals print
// their message; the caller ends the run through the clean-up path.
#include <string>

#include "archive.h"
#include "intent.h"
#include "db.h"
#include "msg.h"
#include "vc.h"

// The archive program's judge of a kept change: the database's committed
// answer (1, 0, or -1 when it cannot be had).
static int archiveKeepJudge(const VcKeepEvidence *e) {
    int there = dbKeptRowCommitted(e->fileId, e->sid, e->versionId, e->sourceId);
    return there < 0 ? -1 : there;
}

// Settles the kept changes of workers that are gone and ends the reads it
// made; when archiving, refuses a family that still holds one.  Returns 0,
// or 1 after message 1780.
int settleKeptChanges() {
    vcKeepSetJudge(archiveKeepJudge);
    vcKeepRecover(archiveKeepJudge);
    if (dbCommit() != 0) return 1;  // logged by the fatal-error path
    if (!arch.archiving) return 0;  // the estimate only sizes what is there
    std::string entry;
    int why = 0;
    if (unsettledIntent(arch.familyHomeDir, &entry, &why) == 0) return 0;
    std::string reason = msgGet(why);  // msgGet's buffer is shared
    say(1780, entry.c_str(), reason.c_str());
    return 1;
}

// After the version-control files were copied or listed: refuses the
// archive when a change of a version-control file was begun meanwhile (a
// forced archive beside a running server), since the archive may hold it
// half made.  Nothing is settled here: that would change a file already
// copied.  Returns 0, or 1 after message 1780.
int checkNoKeptChangeBegan() {
    if (!arch.archiving) return 0;
    std::string entry;
    int why = 0;
    if (unsettledIntent(arch.familyHomeDir, &entry, &why) == 0) return 0;
    std::string reason = msgGet(1787);
    say(1780, entry.c_str(), reason.c_str());
    return 1;
}

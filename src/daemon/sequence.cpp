// sequence.cpp - the start's check that the SEQUENCE serials have not
// fallen behind the ids stored in the data.
//
// Runs in the starting process, on the database session that the start
// opens for it and closes afterwards.  Only reads.  A database error takes
// the layer's fatal-error path (the start's restart routine ends the start).
#include <cstdio>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "startup.h"

// The counts of the rows whose id passes the "general" serial, in the order
// they are checked.
static int (*const generalCounts[])(int) = {
    dbgCompCountInvalidId, dbgDefectCountInvalidId, dbgFileCountInvalidId,
    dbgLevelCountInvalidId, dbgPathCountInvalidId, dbgReleaseCountInvalidId,
    dbgTrackCountInvalidId, dbgUserCountInvalidId, dbgVersionCountInvalidId,
};

// The last serial of the SEQUENCE row name; a missing row counts as 0, so
// that any stored id fails the check.
static int lastSerial(const char *name) {
    SequenceRecord row{};
    if (dbgSequenceGetByName(&row, name) != 0) return 0;
    return row.lastSerial;
}

// Runs the two checks; both messages can appear in one run.  Returns 0 or
// START_SEQUENCE.
int sequenceCheck() {
    int failed = 0;
    if (dbgFileCountInvalidSourceId(lastSerial("source")) > 0) {
        fputs(msgGet(1638), stderr);
        error(msgGet(1638));
        failed = 1;
    }
    int general = lastSerial("general");
    for (auto count : generalCounts) {
        if (count(general) > 0) {
            fputs(msgGet(1639), stderr);
            error(msgGet(1639));
            failed = 1;
            break;
        }
    }
    return failed ? START_SEQUENCE : 0;
}

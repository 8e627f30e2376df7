// sequence.cpp - the start's check that the SEQUENCE serials have not
// fallen behind the ids stored in the data.
//
// Runs in the starting process, on the database session that the start
// opens for it and closes afterwards.  Only reads.  A database error takes
// the layer's fatal-error path (the start's restart routine ends the start).
//
// The counts are plain counts of the rows whose id passes a serial, made
// here through the layer's Count operation; they stand in for the record
// units' CountInvalidId operations until those exist.
#include <cstdio>

#include "db.h"
#include "msg.h"
#include "startup.h"

// A count of the rows of one table whose column passes a serial.
struct SerialCount {
    const char *table;
    DbStatement count;
};

// The ids that "general" hands out, in the order they are checked.
static SerialCount generalIds[] = {
    {"COMPONENTS", {"SELECT COUNT(*) FROM COMPONENTS WHERE ID>?1"}},
    {"DEFECTS", {"SELECT COUNT(*) FROM DEFECTS WHERE ID>?1"}},
    {"FILES", {"SELECT COUNT(*) FROM FILES WHERE ID>?1"}},
    {"LEVELS", {"SELECT COUNT(*) FROM LEVELS WHERE ID>?1"}},
    {"PATH", {"SELECT COUNT(*) FROM PATH WHERE ID>?1"}},
    {"RELEASES", {"SELECT COUNT(*) FROM RELEASES WHERE ID>?1"}},
    {"TRACKS", {"SELECT COUNT(*) FROM TRACKS WHERE ID>?1"}},
    {"USERS", {"SELECT COUNT(*) FROM USERS WHERE ID>?1"}},
    {"VERSIONS", {"SELECT COUNT(*) FROM VERSIONS WHERE ID>?1"}},
};

// The source ids that "source" hands out.
static SerialCount sourceIds = {"FILES", {"SELECT COUNT(*) FROM FILES WHERE SOURCEID>?1"}};

// The last serial of the SEQUENCE row name; a missing row counts as 0, so
// that any stored id fails the check.
static int lastSerial(const char *name) {
    static DbStatement read = {SEQUENCE_SELECT " WHERE NAME=?1"};
    SequenceRecord row{};
    if (dbRead(read, tableSequence, &row, {name}) != 0) return 0;
    return row.lastSerial;
}

// Runs the two checks; both messages can appear in one run.  Returns 0 or
// START_SEQUENCE.
int sequenceCheck() {
    int failed = 0;
    if (dbCount(sourceIds.count, {lastSerial("source")}) > 0) {
        fputs(msgGet(1638), stderr);
        failed = 1;
    }
    int general = lastSerial("general");
    for (SerialCount &ids : generalIds) {
        if (dbCount(ids.count, {general}) > 0) {
            fputs(msgGet(1639), stderr);
            failed = 1;
            break;
        }
    }
    return failed ? START_SEQUENCE : 0;
}

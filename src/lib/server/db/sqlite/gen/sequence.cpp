// sequence.cpp - the record unit of SEQUENCE: the traversal of every serial,
// the read of one by name and the removal of all rows.  They only read and
// clear the table; the core's getNextId draws numbers under the table lock.
//
// Runs in the daemon's start-up check and the archive and restore programs,
// inside the caller's transaction.  Every database error takes the
// fatal-error path.
#include "db.h"

// Cursor over every row, whatever its name says (open flag sequenceC1_open).
int dbgSequenceGetList(int mode, SequenceRecord *sequenceRecord) {
    static DbCursor sequenceC1 = {{SEQUENCE_SELECT}};
    return dbScan(sequenceC1, mode, tableSequence, sequenceRecord, {});
}

// Get the serial of the name: 0 read, 1 none (record untouched).
int dbgSequenceGetByName(SequenceRecord *sequenceRecord, const char *name) {
    static DbStatement s = {SEQUENCE_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableSequence, sequenceRecord, {name});
}

// Removes every row; 0.
int dbgSequenceDeleteAll() {
    static DbStatement s = {"DELETE FROM SEQUENCE"};
    return dbChange(s, {});
}

// note.cpp - the record unit of NOTES: the insert of a remark, the design
// note test of the size action, the traversal of an item's notes (no
// promised order), the count and removal for the archive program and the
// removal of orphaned notes after a restore.
//
// Runs in the worker and the archive and restore programs inside the
// caller's transaction.  Every database error takes the fatal-error path.
// REMARKS is the one text that no statement cleans: line ends, tabs and '|'
// are stored and read back unchanged.
#include "db.h"

// Add: the five columns; action and date cleaned, the remarks as given; 0.
int dbgNoteAdd(NoteRecord *noteRecord) { return dbAdd(tableNotes, noteRecord); }

// 1 when the item has a note entered with the design action, else 0.
int dbgNoteForFeatureExists(int defectId) {
    static DbStatement s = {"SELECT COUNT(*) FROM NOTES WHERE DEFECTID=?1 AND ACTION='design'"};
    return dbExists(s, {defectId});
}

// Cursor over the item's notes (open flag noteC1_open).
int dbgNoteGetList(int mode, NoteRecord *noteRecord, int defectId) {
    static DbCursor noteC1 = {{NOTES_SELECT " WHERE DEFECTID=?1"}};
    return dbScan(noteC1, mode, tableNotes, noteRecord, {defectId});
}

// Removes every note of the item; 0.
int dbgNoteDeleteForDefect(int defectId) {
    static DbStatement s = {"DELETE FROM NOTES WHERE DEFECTID=?1"};
    return dbChange(s, {defectId});
}

// The number of notes of the items whose id is defectId or above (0 counts
// them all).
int dbgNoteCountAll(int defectId) {
    static DbStatement s = {"SELECT COUNT(*) FROM NOTES WHERE DEFECTID>=?1"};
    return dbCount(s, {defectId});
}

// Removes every note whose item has no DEFECTS row; 0.
int dbgNoteCleanUp() {
    static DbStatement s = {"DELETE FROM NOTES WHERE NOT EXISTS (SELECT 1 FROM DEFECTS d WHERE d.ID=NOTES.DEFECTID)"};
    return dbChange(s, {});
}

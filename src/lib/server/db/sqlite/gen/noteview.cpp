// noteview.cpp - the record unit of NOTEVIEW: the traversal of an item's
// notes by ascending date for the long display and the archive program.
//
// Runs in the worker and the archive program inside the caller's
// transaction; only reads.  Every database error takes the fatal-error path.
#include "db.h"

// Cursor over the item's notes by ascending ADDDATE (open flag
// noteviewC1_open).
int dbgNoteviewGet(int mode, NoteViewRecord *noteViewRecord, int defectId) {
    static DbCursor noteviewC1 = {{NOTEVIEW_SELECT " WHERE DEFECTID=?1 ORDER BY ADDDATE"}};
    return dbScan(noteviewC1, mode, tableNoteView, noteViewRecord, {defectId});
}

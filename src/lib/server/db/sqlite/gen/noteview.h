// noteview.h - the record unit of NOTEVIEW (NoteViewRecord): the notes with
// the item's prefix, name and reference and the user; REMARKS stands before
// ADDDATE in this view.
#pragma once

struct NoteViewRecord;

int dbgNoteviewGet(int mode, NoteViewRecord *noteViewRecord, int defectId);

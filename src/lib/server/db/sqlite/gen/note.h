// note.h - the record unit of NOTES (NoteRecord): the remarks entered with
// the actions on a defect or feature, kept exactly as entered.  Rows are only
// added and deleted.
#pragma once

struct NoteRecord;

int dbgNoteAdd(NoteRecord *noteRecord);
int dbgNoteForFeatureExists(int defectId);
int dbgNoteGetList(int mode, NoteRecord *noteRecord, int defectId);
int dbgNoteDeleteForDefect(int defectId);
int dbgNoteCountAll(int defectId);
int dbgNoteCleanUp();

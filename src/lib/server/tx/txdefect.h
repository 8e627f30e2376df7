// txdefect.h - defects and features inside the transactions library: the
// lookups by name, the authority tests, the note and history writers, the
// originators of duplicates for a notification, and the display callbacks
// of the defect, feature and note views.
//
// Defects and features are rows of one table (DEFECTS) told apart by their
// TYPE word.  A defect or feature buffer is a DefectRecord (or
// DefectViewRecord) followed by the kind's 20 configurable-field values;
// every lookup clears the whole buffer first.  Lookups and tests return 0 or
// the number of the message they appended to the message buffer; nothing
// here commits.
#pragma once

#include <cstdio>

#include "db.h"

// A defect or feature row with its configurable-field values behind it.
struct DefectConfigRecord : DefectRecord {
    ConfigFieldValues config;
};
struct DefectViewConfigRecord : DefectViewRecord {
    ConfigFieldValues config;
};

// ---------------------------------------------------------------------------
// Lookups: 0, or the message of a missing row (1560 for the defect family
// asked for either kind, 60 for a feature asked for as a defect, 261 for the
// feature family).  The Lock variants hold the row until the transaction
// ends.
int defectGet(const char *name, DefectConfigRecord *record, char *msgBuff);
int defectGetLock(const char *name, DefectConfigRecord *record, char *msgBuff);
int defectOnlyGet(const char *name, DefectConfigRecord *record, char *msgBuff);
int defectOnlyGetLock(const char *name, DefectConfigRecord *record, char *msgBuff);
int featureGet(const char *name, DefectConfigRecord *record, char *msgBuff);
int featureGetLock(const char *name, DefectConfigRecord *record, char *msgBuff);
int featureOnlyGet(const char *name, DefectConfigRecord *record, char *msgBuff);
int featureOnlyGetLock(const char *name, DefectConfigRecord *record, char *msgBuff);

// The authority test of an action on the record's component: 0 for a
// superuser or when accessFind grants the action, else 222 (defect) or 278
// (feature) with the action and the record's name.  Owner and originator
// are the caller's business.
int defectAccess(const DefectRecord *record, const char *actionName, char *msgBuff);
int featureAccess(const DefectRecord *record, const char *actionName, char *msgBuff);
int defectAccess(const DefectViewRecord *record, const char *actionName, char *msgBuff);
int featureAccess(const DefectViewRecord *record, const char *actionName, char *msgBuff);

// 1 when tracks may be created for the record (state working or verify).
int defectReadyForTracks(const DefectRecord *record);

// Adds the originator of every row that names name as its duplicate to the
// notification being built (between notifyInit and notifySend).  An empty
// name adds nobody.  Returns 0.
int defectNotifyDupOriginators(const char *name);
int featureNotifyDupOriginators(const char *name);

// The field-by-field authority test of a modification; a NULL argument is
// no request.  Returns 0, or the last of the refusal messages (heading 459
// or 460 once, then one message per refused field).
int defectModifyCheckAccess(const DefectRecord *record, const char *severity, const char *environment,
                            const char *prefix, const char *newName, const char *reference, const char *level,
                            const char *abstract, const char *originator, const char *release, const char *answer,
                            const char *fieldValues, char *msgBuff);
int featureModifyCheckAccess(const DefectRecord *record, const char *prefix, const char *newName,
                             const char *reference, const char *abstract, const char *originator,
                             const char *fieldValues, char *msgBuff);

// ---------------------------------------------------------------------------
// Notes and history: one NOTES (HISTORY) row of the acting user with the
// current date.  Neither commits nor reports.  Return 0.
int noteAdd(int defectId, const char *action, const char *remarks);
int historyAdd(int defectId, const char *action);

// ---------------------------------------------------------------------------
// Display callbacks (row, format text, report stream); each returns 0, except
// the down-view stanza forms, which return 1 when the duplicate named in the
// row cannot be read.
int defectViewConfDisplay(void *row, const char *format, FILE *stream);
int featureViewConfDisplay(void *row, const char *format, FILE *stream);
int defectViewLDisplay(void *row, const char *format, FILE *stream);
int featureViewLDisplay(void *row, const char *format, FILE *stream);
int defectProcessViewDisplay(void *row, const char *format, FILE *stream);
int featureProcessViewDisplay(void *row, const char *format, FILE *stream);
int defectDownViewSDisplay(void *row, const char *format, FILE *stream);
int defectDownViewRDisplay(void *row, const char *format, FILE *stream);
int defectDownViewTDisplay(void *row, const char *format, FILE *stream);
int featureDownViewSDisplay(void *row, const char *format, FILE *stream);
int featureDownViewRDisplay(void *row, const char *format, FILE *stream);
int featureDownViewTDisplay(void *row, const char *format, FILE *stream);
int noteViewSDisplay(void *row, const char *format, FILE *stream);
int noteViewRDisplay(void *row, const char *format, FILE *stream);
int noteViewTDisplay(void *row, const char *format, FILE *stream);

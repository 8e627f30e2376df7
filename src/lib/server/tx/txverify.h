// txverify.h - the verification records of defects and features, their
// sizing records, and the moves of an item into verify and closed that the
// state machine, the verification transactions and the track transactions
// set off.
//
// Everything here runs in the worker inside the calling transaction and
// never commits, except sizeResetRecords (one commit per record it resets,
// as the size step wants).  Notifications are queued as the caller goes;
// none of these helpers writes a status or audit line or runs a user exit.
// The item record passed in is only a key: the moves read the row again by
// its id, so a state changed earlier in the same transaction is seen.
#pragma once

#include <cstdio>

#include "db.h"

// ---------------------------------------------------------------------------
// Verification records.

// One VERIFY row of the pair with type and state, dated now.  Returns 0.
int verifyAdd(int defectId, int userId, const char *type, const char *state);
// 1 when the user has a record of the item, else 0.
int verifyExists(int defectId, int userId);
// 1 when the item has any record, else 0.
int verifyRecordExist(int defectId);
// 1 when no record of the item is outside accept, reject and abstain (an
// item without records too), else 0.
int verifiesAreComplete(int defectId);
// 0 for a superuser or when the access list grants action on compId; else
// message 1178 (action) and 1178.
int verifyAccess(int compId, const char *actionName, char *msgBuff);
// The record of the verifier of login (deleted users are found) on item: 0,
// 154, or 487 (kind, name, login).
int verifyGet(const DefectRecord *item, const char *login, VerifyRecord *verify, char *msgBuff);

// ---------------------------------------------------------------------------
// Verify and close.

// The requested verify of the dispatchers: 496 or 497 before any write, the
// slot-1 exit's result, else 0 after the move (or the close, with the
// verify switch off).  action is "DefectVerify" or "FeatureVerify".
int defectVerify(const DefectRecord *item, const char *remarks, char *msgBuff, const char *action);
// Moves the item into verify: the duplicates' originators and the
// originator get ready records, the state changes, everybody concerned is
// told and the records are readied (or the item closed).  0; 1 when the
// item names a release that does not exist (nothing done).
int defectMoveToVerify(const DefectRecord *item, const char *remarks);
// What the completion of track does to its item: the move into verify, or
// the close.  Always 0.
int defectAutoVerify(const DefectRecord *item, const TrackRecord *track);
// Closes the item when it is in verify (whatever the verify switch) or
// working (switch off), every track is complete and every verification
// finished.  Always 0.
int defectAutoClose(const DefectRecord *item);
// Settles a defect or feature after some of its verification records or
// tracks were taken back (a duplicate that left it, a move to a component
// without verification, a canceled track): an item in verify whose tracks
// are complete and whose records are now all finished is closed as its
// last mark would have closed it; any other item is left alone.  Always 0.
int verifyTakenBack(const DefectRecord *item);
// Readies every verification record of the item and tells their owners, or
// hands an item without records to defectAutoClose.  Always 0.
int verifyMakeReady(const DefectRecord *item);
// Closes the item of id and tells everybody concerned.  0; 1 when the item
// names a release that does not exist (nothing done).
int defectClose(int defectId);

// ---------------------------------------------------------------------------
// Sizing records.

// 1 when the record of the key exists, else 0.
int sizeExists(int defectId, int compId, int releaseId);
// Counts the track ids that an accept of the item can need: the distinct
// releases of its accepted sizing records.
int featureAcceptNumTracks(const DefectRecord *item);
// Puts the item's live sizing records back to ready (one commit each) and
// tells each owner.  Returns 0.
int sizeResetRecords(const DefectRecord *item);
// Tells the item's owner when none of its sizing records is ready.
// Returns 0.
int sizePingOwner(const DefectRecord *item);

// ---------------------------------------------------------------------------
// Display callbacks of SizeView and VerifyView.
int sizeViewSDisplay(void *row, const char *format, FILE *stream);
int sizeViewRDisplay(void *row, const char *format, FILE *stream);
int sizeViewTDisplay(void *row, const char *format, FILE *stream);
int verifyViewSDisplay(void *row, const char *format, FILE *stream);
int verifyViewRDisplay(void *row, const char *format, FILE *stream);
int verifyViewTDisplay(void *row, const char *format, FILE *stream);

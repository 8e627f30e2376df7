// size.h - the record unit of SIZES (SizeRecord): one sizing record per
// item, component and release, the three together its key.
#pragma once

struct List;
struct SizeRecord;

int dbgSizeAdd(SizeRecord *sizeRecord);
int dbgSizeDeleteAll(int defectId);
// Takes the release before the item, unlike the keyed calls that start with defectId; both are
// ints, so swapped arguments still compile.
int dbgSizeDeleteByRelDef(int releaseId, int defectId);
int dbgSizeDelete(int defectId, int compId, int releaseId);
int dbgSizeExists(int defectId, int compId, int releaseId);
int dbgSizeExistsForState(int defectId, const char *state);
int dbgSizeExistsActiveForComp(int compId);
int dbgSizeExistsActiveForRelease(int releaseId);
int dbgSizeGet(SizeRecord *sizeRecord, int defectId, int compId, int releaseId);
int dbgSizeGetForDefect(List *list, int defectId);
int dbgSizeGetForState(List *list, int defectId, const char *state);
// After an accept the old sizing survives the reset; after a reject it is already NULL, so the row
// returns to ready without one.
int dbgSizeReset(int defectId, int compId, int releaseId, const char *lastUpdate);
int dbgSizeAssign(int defectId, int compId, int releaseId, const char *lastUpdate, int userId);
int dbgSizeAccept(int defectId, int compId, int releaseId, const char *lastUpdate, const char *sizing);
int dbgSizeReject(int defectId, int compId, int releaseId, const char *lastUpdate);
// A release whose only rows are notReady gives 1 here but 0 from dbgSizeExistsActiveForRelease.
int dbgSizeExistsForReleaseInStates(int releaseId);
int dbgSizeExistsAcceptRejectForDefect(int releaseId, int defectId);
// All calls share one static cursor, so finish one traversal before starting another.
int dbgSizeGetSequenceForDefect(int mode, SizeRecord *sizeRecord, int releaseId, int defectId);

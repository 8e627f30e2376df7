// defect.h - the record units of DEFECTS (DefectRecord): unit defect (the
// insert, reads, lists, tests and repairs of both kinds, and the defect's own
// state changes) and unit feature (the feature's own state changes, modify
// and tests).  Defects and features share the table and one name space.
#pragma once

// Declares the calls through which the rest of the program reads and changes defect and feature
// rows, both held in a DefectRecord. Single-row state changes are keyed by id, while reads also
// accept a name, so a caller that has only a name reads the record first. Dates and the lastUpdate
// stamp come in as text from the caller. The two structs are only forward-declared, which suffices
// for the pointers here; code that looks inside a record needs its full definition.
struct List;
struct DefectRecord;

int dbgDefectAdd(DefectRecord *defectRecord);
int dbgDefectDelete(int id);
int dbgDefectExistsActiveForComp(int compId);
int dbgDefectExistsDsrForComp(int compId);
int dbgDefectExistsVerifyForComp(int compId);
int dbgDefectGet(DefectRecord *defectRecord, const char *name);
int dbgDefectGetLock(DefectRecord *defectRecord, const char *name);
int dbgDefectGetById(DefectRecord *defectRecord, int id);
int dbgDefectGetDuplicates(List *list, const char *duplicate);
// The last two arguments are both plain ints, owner before component; the compiler accepts them
// swapped.
int dbgDefectAssign(int id, const char *lastUpdate, const char *assignDate, int ownerId, int compId);
int dbgDefectAccept(int id, const char *lastUpdate, const char *responseDate, const char *answer);
int dbgDefectCancel(int id, const char *lastUpdate, const char *endDate);
int dbgDefectVerify(int id, const char *lastUpdate);
int dbgDefectClose(int id, const char *lastUpdate, const char *endDate);
int dbgDefectReopen(int id, const char *lastUpdate, const char *assignDate);
int dbgDefectReturn(int id, const char *lastUpdate, const char *responseDate, const char *answer,
                    const char *duplicate);
int dbgDefectDropDuplicate(int id, const char *lastUpdate);
int dbgDefectUpdate(int id, const char *lastUpdate);
int dbgDefectModify(DefectRecord *defectRecord, int id);
int dbgDefectRename(int id, const char *lastUpdate, const char *name);
// Duplicates refer to their original by name, not id. If A is renamed to B, rows whose DUPLICATE
// is A are not found by a lookup for B until this call has moved them, so it belongs with
// dbgDefectRename.
int dbgDefectRenameDuplicates(const char *duplicate, const char *lastUpdate, const char *newDuplicate);
int dbgDefectDuplicateExists(const char *duplicate);
int dbgDefectDuplicateByUserIdExists(const char *duplicate, int originId);
int dbgDefectNameExists(const char *name);
int dbgDefectGetListDSR(int mode, DefectRecord *defectRecord, int id);
int dbgDefectGetNotReadyVerifyByComp(List *list, int compId);
int dbgDefectFeatureExists(int id);
// Takes no row id or lastUpdate: the old release id comes first, the new one second.
int dbgDefectModifyReleaseId(int releaseId, int newReleaseId);
int dbgDefectModifyStateToClosed(const char *state, const char *newState);
int dbgDefectModifyStateToVerify(const char *state, const char *newState);
int dbgDefectCountInvalidId(int id);

int dbgFeatureAccept(int id, const char *lastUpdate, const char *responseDate);
int dbgFeatureCancel(int id, const char *lastUpdate, const char *endDate);
int dbgFeatureDesign(int id, const char *lastUpdate, const char *responseDate);
int dbgFeatureSize(int id, const char *lastUpdate);
int dbgFeatureReview(int id, const char *lastUpdate);
int dbgFeatureReopen(int id, const char *lastUpdate, const char *assignDate);
// Takes the same arguments as dbgDefectReturn, whereas dbgFeatureAccept has no answer argument,
// unlike dbgDefectAccept.
int dbgFeatureReturn(int id, const char *lastUpdate, const char *responseDate, const char *answer,
                     const char *duplicate);
int dbgFeatureModify(DefectRecord *defectRecord, int id);
int dbgFeatureNameExists(const char *name);
int dbgFeatureExistsDsrForComp(int compId);
int dbgFeatureExistsVerifyForComp(int compId);

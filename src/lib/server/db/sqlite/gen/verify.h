// verify.h - the record unit of VERIFY (VerifyRecord): one verification
// record per item and verifier, the two together its key.
#pragma once

// Declares the calls that add, scan, test, update and delete verification rows, all inside a
// transaction that the caller must commit.
struct VerifyRecord;

int dbgVerifyAdd(VerifyRecord *verifyRecord);
int dbgVerifyDelete(int defectId);
int dbgVerifyGet(int mode, VerifyRecord *verifyRecord, int defectId);
int dbgVerifyGetForUser(VerifyRecord *verifyRecord, int defectId, int userId);
int dbgVerifyExists(int defectId);
int dbgVerifyExistsForUser(int defectId, int userId);
// A ready row and a notReady row both give 1, since the SQL excludes just the three finished
// states.
int dbgVerifyExistsIncomplete(int defectId);
int dbgVerifyModifyState(int defectId, const char *lastUpdate, const char *state);
int dbgVerifyModifyStateForUser(int defectId, int userId, const char *lastUpdate, const char *state);
// Rewrites half of the row's key, so later calls must pass newUserId.
int dbgVerifyAssign(int defectId, int userId, const char *lastUpdate, int newUserId);
int dbgVerifyModifyType(int defectId, int userId, const char *lastUpdate, const char *type);
int dbgVerifyDeleteDuplicate(int defectId, int userId);
int dbgVerifyGetList(int mode, VerifyRecord *verifyRecord, int defectId);
int dbgVerifyDeleteNotReady(int defectId);
int dbgVerifyExistsReady(int defectId);
// Writes whatever newState holds, not necessarily ready.
int dbgVerifyModifyStateToReady(const char *state, const char *newState);

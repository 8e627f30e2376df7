// verifyview.h - the record unit of VERIFYVIEW (VerifyViewRecord): the
// verification records with the item's and verifier's names and the item's
// component and kind.
#pragma once

struct VerifyViewRecord;

int dbgVerifyviewGet(int mode, VerifyViewRecord *verifyViewRecord, int defectId);
int dbgDVerifyRecordExistsForComp(const char *compName);
int dbgFVerifyRecordExistsForComp(const char *compName);

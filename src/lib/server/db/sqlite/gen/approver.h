// approver.h - the record unit of APPROVERS (ApproverRecord): the approver
// list of each release.  Every key pair is taken as (releaseId, userId).
#pragma once

struct ApproverRecord;

int dbgApproverAdd(ApproverRecord *approverRecord);
int dbgApproverDelete(int releaseId, int userId);
int dbgApproverDeleteForRelease(int releaseId);
int dbgApproverExists(int releaseId, int userId);
int dbgAnyApproverExists(int releaseId);
int dbgApproverCountInRelease(int releaseId);
int dbgApproverGetForRelease(int mode, ApproverRecord *approverRecord, int releaseId);

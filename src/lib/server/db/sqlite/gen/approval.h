// approval.h - the record unit of APPROVALS (ApprovalRecord): one approval
// record per approver of a track.  Every key pair is taken as (trackId,
// userId); the updates take the keys first and the new values after them.
#pragma once

struct ApprovalRecord;
struct List;

int dbgApprovalAdd(ApprovalRecord *approvalRecord);
int dbgApprovalDelete(int trackId, int userId);
int dbgApprovalExists(int trackId, int userId);
int dbgApprovalGet(ApprovalRecord *approvalRecord, int trackId, int userId);
int dbgApprovalDeleteForTrackInState(int trackId, const char *state);
int dbgApprovalDeleteForTrack(int trackId);
int dbgApprovalDone(int trackId);
int dbgApprovalChangeState(int trackId, int userId, const char *lastUpdate, const char *state);
int dbgApprovalAssign(int trackId, int userId, const char *lastUpdate, const char *state, int newUser);
int dbgApprovalGetForTrack(List *list, int trackId);
int dbgApprovalGetSequenceForTrack(int mode, ApprovalRecord *approvalRecord, int trackId);

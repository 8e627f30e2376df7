// approvalview.h - the record unit of APPROVALVIEW (ApprovalViewRecord): an
// approval record with its track's release and defect or feature and the
// approver's login, name and area.
#pragma once

struct ApprovalViewRecord;

int dbgApprovalviewGet(int mode, ApprovalViewRecord *approvalViewRecord, int trackId);

// approverview.h - the record unit of APPROVERVIEW (ApproverViewRecord): an
// approver list member with the release's name and the user's login, name
// and area.
#pragma once

struct List;

int dbgApproverviewGet(List *list, int releaseId);

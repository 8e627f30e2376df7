// historyview.h - the record unit of HISTORYVIEW (HistoryViewRecord): the
// actions with the item's prefix, name and reference and the acting user.
#pragma once

struct HistoryViewRecord;

int dbgHistoryviewGet(int mode, HistoryViewRecord *historyViewRecord, int defectId);

// history.h - the record unit of HISTORY (HistoryRecord): one row for every
// action performed on a defect or feature.  Rows are only added and deleted.
#pragma once

struct HistoryRecord;

int dbgHistoryAdd(HistoryRecord *historyRecord);
int dbgHistoryGetList(int mode, HistoryRecord *historyRecord, int defectId);
int dbgHistoryDeleteForDefect(int defectId);

// sequence.h - the record unit of SEQUENCE (SequenceRecord): the family's
// serials.  Numbers are drawn by the core's getNextId, not here.
#pragma once

struct SequenceRecord;

int dbgSequenceGetList(int mode, SequenceRecord *sequenceRecord);
int dbgSequenceGetByName(SequenceRecord *sequenceRecord, const char *name);
int dbgSequenceDeleteAll();

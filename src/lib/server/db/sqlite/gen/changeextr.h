// changeextr.h - the record unit of CHANGEEXTRACTVIEW
// (ChangeExtractViewRecord): each change with its path name, the file's
// source id and the version's SID, as the level commit gathers them.
#pragma once

struct ChangeExtractViewRecord;

int dbgChangeextractviewGet(int mode, ChangeExtractViewRecord *changeExtractViewRecord, int trackId);

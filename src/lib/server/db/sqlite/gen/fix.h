// fix.h - the record unit of FIX (FixRecord): one fix record per component
// in which a track's defect or feature is fixed.  Every key pair is taken as
// (trackId, compId); the updates take the keys first.
#pragma once

struct FixRecord;
struct List;

int dbgFixAdd(FixRecord *fixRecord);
int dbgFixDelete(int trackId);
int dbgFixDeleteForComp(int trackId, int compId);
int dbgFixGet(FixRecord *fixRecord, int trackId, int compId);
int dbgFixGetState(List *list, int trackId, const char *state);
int dbgFixExists(int trackId, int compId);
int dbgFixExistsNotDone(int trackId);
int dbgFixUpdate(int trackId, int compId, const char *lastUpdate, const char *state);
int dbgFixChangeState(int trackId, const char *state, const char *lastUpdate, const char *newState);
int dbgFixAssign(int trackId, int compId, const char *lastUpdate, int userId);
int dbgFixExistsComplete(int trackId);
int dbgFixGetListForTrack(int mode, FixRecord *fixRecord, int trackId);

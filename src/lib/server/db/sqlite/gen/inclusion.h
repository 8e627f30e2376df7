// inclusion.h - the record unit of INCLUSIONS (InclusionRecord): which
// tracks are included in which levels.  Every key pair is taken as
// (levelId, trackId).
#pragma once

struct InclusionRecord;
struct List;

int dbgInclusionAdd(InclusionRecord *inclusionRecord);
int dbgInclusionDelete(int levelId);
int dbgInclusionDeleteForTrack(int levelId, int trackId);
int dbgInclusionExistsForTrack(int trackId);
int dbgInclusionExists(int levelId, int trackId);
int dbgInclusionGet(List *list, int levelId);
int dbgLevelHasMembers(int levelId);
int dbgInclusionGetAllForLevel(int mode, InclusionRecord *inclusionRecord, int levelId);
int dbgInclusionCountForTrackId(int trackId);

// inclusionview.h - the record unit of INCLUSIONVIEW (InclusionViewRecord):
// an inclusion with its level's and release's names, the track owner and
// the track's defect or feature.
#pragma once

struct InclusionViewRecord;
struct List;

int dbgInclusionviewGet(List *list, int levelId);
int dbgInclusionviewGetForTrack(int mode, InclusionViewRecord *inclusionViewRecord, int trackId);
int dbgInclusionviewListForTrack(int mode, InclusionViewRecord *inclusionViewRecord, int trackId);

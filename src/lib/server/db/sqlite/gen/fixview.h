// fixview.h - the record unit of FIXVIEW (FixViewRecord): a fix record with
// its track's release and defect or feature, the component's name and the
// owner's login, name and area.
#pragma once

struct FixViewRecord;

int dbgFixviewGet(FixViewRecord *fixViewRecord, int compId);
int dbgFixviewGetForTrack(int mode, FixViewRecord *fixViewRecord, int trackId);
int dbgFixviewGetForTrackAndComp(FixViewRecord *fixViewRecord, int trackId, int compId);
int dbgFixRecordExistsForRelease(const char *releaseName);

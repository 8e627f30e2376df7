// trackview.h - the record unit of TRACKVIEW (TrackViewRecord): a track with
// its defect or feature, its release's name and its owner's login, name and
// area.
#pragma once

struct TrackViewRecord;

int dbgTrackviewGetById(TrackViewRecord *trackViewRecord, int id);
int dbgTrackviewGet(int mode, TrackViewRecord *trackViewRecord, int defectId);

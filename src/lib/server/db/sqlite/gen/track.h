// track.h - the record unit of TRACKS (TrackRecord): the work on one
// defect or feature in one release.  The pair (defectId, releaseId) names a
// track; every key pair is taken in that order.  The updates take the
// track's id first and the date of the change second.
#pragma once

struct List;
struct TrackRecord;

int dbgTrackAdd(TrackRecord *trackRecord);
int dbgTrackDelete(int id);
int dbgTrackGetById(TrackRecord *trackRecord, int id);
int dbgTrackGet(TrackRecord *trackRecord, int defectId, int releaseId);
int dbgTrackGetLock(TrackRecord *trackRecord, int defectId, int releaseId);
int dbgTrackExists(int defectId, int releaseId);
int dbgTrackExistsForDefect(int defectId);
int dbgTrackExistsActiveForRelease(int releaseId);
int dbgTrackExistsApproveForRelease(int releaseId);
int dbgTrackExistsFixIntegrateForRelease(int releaseId);
int dbgTrackExistsIntegrateForRelease(int releaseId);
int dbgTrackExistsTestForRelease(int releaseId);
int dbgTrackExistsActiveForDefect(int defectId);
int dbgTrackModifyOwner(int id, const char *lastUpdate, int userId);
int dbgTrackModifyTarget(int id, const char *lastUpdate, const char *target);
int dbgTrackModifyState(int id, const char *lastUpdate, const char *state);
int dbgTrackCommit(int id, const char *lastUpdate, const char *actual);
int dbgTrackModifyTargetNull(int id, const char *lastUpdate);
int dbgTrackGetByLevel(int mode, TrackRecord *trackRecord, int releaseId, const char *actual);
int dbgTrackGetByRelease(int mode, TrackRecord *trackRecord, int releaseId);
int dbgTrackGetByReleaseCommittedNoLevel(int mode, TrackRecord *trackRecord, int releaseId, const char *lastUpdate);
int dbgTrackGetByReleaseCommittedNoLevelHold(int mode, TrackRecord *trackRecord, int releaseId, const char *lastUpdate);
int dbgTrackGetByReleaseActualIsNull(int mode, TrackRecord *trackRecord, int releaseId);
int dbgTrackGetNotReadyTestByRelease(List *list, int releaseId);
int dbgTrackCountInvalidId(int id);

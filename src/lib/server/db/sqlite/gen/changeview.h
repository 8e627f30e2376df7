// changeview.h - the record unit of CHANGEVIEW (ChangeViewRecord): each
// change with its track's defect or feature, release, path name, version SID
// and level name, for the change histories of a file and of a track.
#pragma once

struct ChangeViewRecord;
struct List;

int dbgChangeviewGetByFile(List *list, int fileId);
int dbgChangeviewGetByTrack(int mode, ChangeViewRecord *changeViewRecord, int trackId);
int dbgChangeviewGetByFileAndTrack(List *list, int trackId, int fileId, int versionId);

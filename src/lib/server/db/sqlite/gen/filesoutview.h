// filesoutview.h - the record unit of FILESOUTVIEW (FilesOutViewRecord):
// each check-out with the file's pending path name, its release's name and
// the holder's login, name and area.
#pragma once

struct FilesOutViewRecord;

int dbgFilesoutviewGetByVersionId(int mode, FilesOutViewRecord *filesOutViewRecord, int versionId);
int dbgFilesoutviewExistsForRelease(const char *releaseName);

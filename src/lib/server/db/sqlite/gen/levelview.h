// levelview.h - the record unit of LEVELVIEW (LevelViewRecord): a level with
// its release's name and its owner's login, name and area.
#pragma once

struct LevelViewRecord;

int dbgLevelviewGet(LevelViewRecord *levelViewRecord, const char *name, const char *releaseName);

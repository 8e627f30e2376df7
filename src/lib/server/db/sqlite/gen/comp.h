// comp.h - the record unit of COMPONENTS (CompRecord): every component ever
// made, deleted ones included.  Deleting marks DROPDATE and re-creating
// clears it; every read returns deleted components too.
#pragma once

struct CompRecord;

int dbgCompAdd(CompRecord *compRecord);
int dbgCompDelete(int id);
int dbgCompDrop(int id, const char *dropDate);
int dbgCompRecreate(int id);
int dbgCompGetByName(CompRecord *compRecord, const char *name);
int dbgCompGetByNameLock(CompRecord *compRecord, const char *name);
int dbgCompGetById(CompRecord *compRecord, int id);
int dbgCompExists(const char *name);
int dbgCompModify(CompRecord *compRecord, int id);
int dbgCompCountInvalidId(int id);

// compview.h - the record unit of COMPVIEW (CompViewRecord): a component with
// its owner's login, name and area.
#pragma once

struct CompViewRecord;

int dbgCompViewGetByName(CompViewRecord *compViewRecord, const char *name);

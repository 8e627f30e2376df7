// defectview.h - the record unit of DEFECTVIEW (DefectViewRecord): the
// defects with the names of their release, component, originator and owner.
#pragma once

struct DefectViewRecord;

int dbgdefectviewGet(DefectViewRecord *defectViewRecord, const char *name);
int dbgdefectviewGetDuplicates(int mode, DefectViewRecord *defectViewRecord, const char *duplicate);

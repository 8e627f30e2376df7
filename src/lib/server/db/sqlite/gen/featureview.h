// featureview.h - the record unit of FEATUREVIEW (DefectViewRecord): the
// features with the names of their release, component, originator and owner.
#pragma once

struct DefectViewRecord;

int dbgFeatureviewGet(DefectViewRecord *defectViewRecord, const char *name);
int dbgFeatureviewGetDuplicates(int mode, DefectViewRecord *defectViewRecord, const char *duplicate);

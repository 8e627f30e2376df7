// sizeview.h - the record unit of SIZEVIEW (SizeViewRecord): the sizing
// records with the item's, component's, user's and release's names.
#pragma once

struct SizeViewRecord;

int dbgSizeviewGet(int mode, SizeViewRecord *sizeViewRecord, int defectId);

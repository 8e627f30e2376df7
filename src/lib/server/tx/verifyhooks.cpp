// verifyhooks.cpp - stand-ins for the automatic verification and closing of
// a defect or feature, which the completion and cancel of a track offer it
// to.  They are weak: the verification unit's own definitions replace them
// in every program that links it, and this file goes once that unit is in
// the library.  Until then a completed or cancelled track leaves its item
// as it is.
#include "txtrack.h"

// Leaves the item as it is.  Returns 0.
[[gnu::weak]] int defectAutoVerify(const DefectRecord *, const TrackRecord *) { return 0; }

// Leaves the item as it is.  Returns 0.
[[gnu::weak]] int defectAutoClose(const DefectRecord *) { return 0; }

// interest.h - the record unit of INTEREST (InterestRecord): the interest
// groups, one row per action of a named group.
#pragma once

struct InterestRecord;

int dbgInterestExists(const char *name);
int dbgInterestGetList(int mode, InterestRecord *interestRecord);
int dbgInterestDeleteAll();

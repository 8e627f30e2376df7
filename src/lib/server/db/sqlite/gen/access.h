// access.h - the record unit of ACCESSTABLE (AccessRecord): the access lists
// of the components, entries granted or restricted.
#pragma once

struct AccessRecord;

int dbgAccessAdd(AccessRecord *accessRecord);
int dbgAccessExists(int compId, int userId, const char *authorityName);
int dbgAccessDelete(int compId, int userId, const char *authorityName);
int dbgAccessDeleteAll(int compId);

// path.h - the record unit of PATH (PathRecord): one row and one id per
// distinct file path name of the family, shared by the file rows of every
// release and by the change rows.  Also the rule of a storable path name,
// which the file transactions apply before they look a name up.
#pragma once

struct PathRecord;

int dbgPathAdd(PathRecord *pathRecord);
int dbgPathGetByName(PathRecord *pathRecord, const char *name);
int dbgPathGetById(PathRecord *pathRecord, int id);
int dbgPathDeleteById(int id);
int dbgPathCountInvalidId(int id);

// 0 when name may be stored as a path name, 1 when it may not: empty, longer
// than 195 characters, starting with '/', with an empty, "." or ".."
// component, or holding a control character or '|'.
int pathNameCheck(const char *name);

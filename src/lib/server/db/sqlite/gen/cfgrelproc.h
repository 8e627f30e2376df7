// cfgrelproc.h - the record unit of CFGRELPROC (ProcessConfigRecord): the
// release processes, one row per subprocess word of a named process.
#pragma once

struct List;
struct ProcessConfigRecord;

int dbgRelProcGetList(List *list, const char *name);
int dbgRelProcGetAllList(int mode, ProcessConfigRecord *processConfigRecord);
int dbgRelProcDeleteAll();

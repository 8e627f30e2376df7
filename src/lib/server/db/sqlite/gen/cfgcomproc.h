// cfgcomproc.h - the record unit of CFGCOMPROC (ProcessConfigRecord): the
// component processes, one row per subprocess word of a named process.
#pragma once

struct List;
struct ProcessConfigRecord;

int dbgCompProcGetList(List *list, const char *name);
int dbgCompProcGetAllList(int mode, ProcessConfigRecord *processConfigRecord);
int dbgCompProcDeleteAll();

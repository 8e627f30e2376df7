// env.h - the record unit of ENVIRONMENTS (EnvRecord): the test environment
// list of each release, each environment with its tester.  The operations
// that name one environment take the release id first and the name second.
#pragma once

struct EnvRecord;
struct List;

int dbgEnvAdd(EnvRecord *envRecord);
int dbgEnvDelete(int releaseId, const char *name);
int dbgEnvGet(List *list, int releaseId);
int dbgEnvDeleteForRelease(int releaseId);
int dbgEnvExists(int releaseId, const char *name);
int dbgAnyEnvExists(int releaseId);
int dbgEnvModify(int releaseId, const char *name, int userId);
int dbgEnvCountInRelease(int releaseId);
int dbgEnvGetAllForRelease(int mode, EnvRecord *envRecord, int releaseId);

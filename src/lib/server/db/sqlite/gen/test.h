// test.h - the record unit of TESTS (TestRecord): one test record per
// environment of a track, owned by a tester.  A record is named by (trackId,
// envName, userId) in that order; the updates take the keys first and the
// new values after them.
#pragma once

struct List;
struct TestRecord;

int dbgTestAdd(TestRecord *testRecord);
int dbgTestFreeAll(int trackId);
int dbgTestFreeActive(int trackId);
int dbgTestGet(TestRecord *testRecord, int trackId, const char *envName, int userId);
int dbgTestGetForTrack(List *list, int trackId);
int dbgTestExists(int trackId);
int dbgTestExistsForUser(int trackId, const char *envName, int userId);
int dbgTestExistsIncomplete(int trackId);
int dbgTestSetState(int trackId, const char *envName, int userId, const char *lastUpdate, const char *state);
int dbgTestAssign(int trackId, const char *envName, int userId, const char *lastUpdate, int newUser);
int dbgTestActivate(int trackId, const char *lastUpdate);
int dbgTestDeleteNotReady(int trackId);
int dbgTestGetListForTrack(int mode, TestRecord *testRecord, int trackId);
int dbgTestExistsForEnv(int trackId, const char *envName);

// testview.h - the record unit of TESTVIEW (TestViewRecord): a test record
// with its track's defect or feature, the tester's login, name and area and,
// last, the release's name.
#pragma once

struct List;
struct TestViewRecord;

int dbgTestviewGet(int mode, TestViewRecord *testViewRecord, int trackId);
int dbgTestviewGetList(List *list, int trackId);
int dbgTestRecordExistsForRelease(const char *releaseName);
int dbgTestRecordExistsReadyForRelease(const char *releaseName);

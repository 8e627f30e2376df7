// stubs.cpp - the stubs of all calls together: installing them into the
// dispatcher and finding a call's description.  Runs in the worker before
// its first request (and in tests); nothing here blocks.
#include <cstring>

#include "stubs.h"

// Installs the stubs of the three tables into niCalls.  Returns 0, or 1 when
// a stub names no call (a fault of the tables, which the tests rule out).
int svInstallStubs() {
    int rc = niInstall(svAdminStubs, svAdminStubCount);
    rc |= niInstall(svDefectStubs, svDefectStubCount);
    rc |= niInstall(svFileStubs, svFileStubCount);
    return rc;
}

// Finds the description of call in the three tables by its transaction's
// name; NULL when call is no call number.
const StubSpec *svStubSpec(int call) {
    const NiCall *row = niFindCall(call);
    if (row == nullptr) return nullptr;
    const struct {
        const StubSpec *specs;
        int count;
    } tables[] = {{svAdminSpecs, svAdminSpecCount}, {svDefectSpecs, svDefectSpecCount}, {svFileSpecs, svFileSpecCount}};
    for (const auto &table : tables) {
        for (int i = 0; i < table.count; i++) {
            if (strcmp(table.specs[i].transaction, row->transaction) == 0) return &table.specs[i];
        }
    }
    return nullptr;
}

// faultfallback.h - the fault injector's interface (faultinject.h of
// tests/support) for a tree that does not hold the injector yet: nothing is
// injected and no point is counted, so that the sweep runs each command
// once, checked, and says that it had no points.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <vector>

enum FaultKind {
    FK_WRITE = 1,
    FK_SYNC = 2,
    FK_RENAME = 4,
    FK_LINK = 8,
    FK_UNLINK = 16,
    FK_OPEN = 32,
    FK_TRUNCATE = 64,
    FK_CLOSE = 128,
    FK_MKDIR = 256,
    FK_ALL = 511
};
enum FaultAction { FA_COUNT = 0, FA_FAIL = 1, FA_KILL_BEFORE = 2, FA_KILL_AFTER = 3 };
struct FaultPlan {
    int kinds = FK_ALL;
    long long nth = 0;
    FaultAction action = FA_COUNT;
    int err = ENOSPC;
};
struct FaultShot {
    long long count = 0;
    bool fired = false;
    int kind = 0;
    pid_t pid = 0;
    std::string what;
    std::string program;
};

// Each of these does nothing: 0, an empty shot, no environment.
inline int faultControlMake(const std::string &, uid_t, gid_t) { return 0; }
inline int faultArm(const std::string &, const FaultPlan &) { return 0; }
inline int faultDisarm(const std::string &) { return 0; }
inline FaultShot faultRead(const std::string &) { return {}; }
inline std::string faultLog(const std::string &, long long, long long) { return ""; }
inline std::string faultLibrary() { return ""; }
inline std::vector<std::string> faultEnvironment(const std::string &) { return {}; }
inline const char *faultKindName(int) { return "none"; }
#define TAVO_SWEEP_NO_INJECTOR 1

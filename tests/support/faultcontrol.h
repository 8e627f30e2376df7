// faultcontrol.h - the layout of the fault injector's control file, shared
// by the preloaded library (faultlib.cpp), which maps it into every process
// of a run, and the tests' side (faultinject.cpp), which makes, arms and
// reads it.
//
// The file is mapped MAP_SHARED; every field that more than one process
// changes is read and written with the __atomic builtins.  A process counts
// a point by one atomic increment of count; the process whose increment
// reaches nth is the one that fires, so exactly one call of the whole run
// fires whatever the processes do in between.  The log keeps the first
// FAULT_LOG_ENTRIES points: entry i - 1 belongs to point i, and its writer
// sets ready last (release), so a reader sees whole entries only.
//
// Plain C layout only: the library is built without the C++ runtime.
#pragma once

#include <stdint.h>

#define FAULT_CONTROL_MAGIC 0x31544c4641564154ULL  // "TAVAFLT1" in memory order
#define FAULT_CONTROL_VERSION 2

enum {
    FAULT_LOG_ENTRIES = 4096,  // points kept in the log
    FAULT_LOG_WHAT = 200,      // bytes of a logged path (with its terminator)
    FAULT_NAME = 64,           // bytes of a program name
    FAULT_WHAT = 1024,         // bytes of the fired call's path
};

// One counted point.
struct FaultLogEntry {
    int32_t ready;  // 1 once the rest is written
    int32_t kind;   // one FaultKind bit
    int32_t pid;
    int32_t unused;
    char program[FAULT_NAME];
    char what[FAULT_LOG_WHAT];
};

// The control file.  The test side writes the plan while disarmed and sets
// armed last; the library reads the plan only after it has seen armed set.
struct FaultControl {
    uint64_t magic;    // FAULT_CONTROL_MAGIC
    uint32_t version;  // FAULT_CONTROL_VERSION
    uint32_t size;     // sizeof(struct FaultControl)
    int32_t armed;     // 0: nothing is counted
    int32_t kinds;     // the FaultKind bits that count
    int32_t action;    // FaultAction
    int32_t err;       // the errno of FA_FAIL
    int64_t nth;       // the point that fires, 1-based; 0 counts only
    int64_t count;     // points counted since the arming (all processes)
    int32_t fired;     // 1 once the nth point was reached (set by its process)
    int32_t firedDone; // 1 once the fields below are written
    int32_t firedKind;
    int32_t firedPid;
    int64_t firedCount;
    char firedProgram[FAULT_NAME];
    char firedWhat[FAULT_WHAT];
    // The second point: thenNth points after the one that fired, the
    // point of the same kinds acts with thenAction (0 none), so that what
    // comes after a fault (the put-back of a failed change, the settling
    // of a killed one by the next request) is faulted too.
    int32_t thenAction;
    int32_t thenFired;  // 1 once the second point was reached
    int64_t thenNth;
    int64_t thenCount;  // the count of the second point
    char thenWhat[FAULT_WHAT];
    struct FaultLogEntry log[FAULT_LOG_ENTRIES];
};

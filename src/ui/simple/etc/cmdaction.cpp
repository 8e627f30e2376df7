// cmdaction.cpp - the marks of the flags given on a command line and the one
// action of a run with the flags it requires and refuses.
//
// The flag lists of an action are flag numbers ended by -1.  The rules are
// tested once, after the last argument: every broken rule writes its message,
// so the user sees all of them at once.
#include <cstdint>

#include "cmd.h"
#include "etc.h"

static struct {
    uint16_t had[CMD_MAX_FLAGS];  // 1 once the flag was read
    CmdAction action;             // the action of the run; NULL until an action flag
    const int *gBadFlags;         // the flags the action refuses
    const int *gNeedFlags;        // the flags the action requires
} act;

// Forgets every mark and the action.
void actionReset() { act = {}; }

// Returns 1 when flag was given, else 0.
int hadFlag(int flag) {
    if (flag < 0 || flag >= CMD_MAX_FLAGS) return 0;
    return act.had[flag] != 0 ? 1 : 0;
}

// Returns 1 when flag was already marked; else marks it and returns 0.
int hadSet(int flag) {
    if (flag < 0 || flag >= CMD_MAX_FLAGS) return 0;
    if (act.had[flag] != 0) return 1;
    act.had[flag] = 1;
    return 0;
}

// Records the action of the run with the flags it refuses and requires.
// A second action ends the process with message 119.  Returns 0.
int actionSet(CmdAction action, const int *badFlags, const int *needFlags) {
    if (act.action != nullptr) cmdError(msgGet(119));
    act.action = action;
    act.gBadFlags = badFlags;
    act.gNeedFlags = needFlags;
    return 0;
}

// Writes message 117 for every required flag that was not given.  Returns
// their number.
int actionNeedFlags(const CmdFlag *table) {
    int missing = 0;
    for (const int *f = act.gNeedFlags; f != nullptr && *f >= 0; f++) {
        if (!hadFlag(*f)) missing += error(msgGet(117, table[*f].name));
    }
    return missing;
}

// Writes message 118 for every refused flag that was given.  Returns their
// number.
int actionBadFlags(const CmdFlag *table) {
    int given = 0;
    for (const int *f = act.gBadFlags; f != nullptr && *f >= 0; f++) {
        if (hadFlag(*f)) given += error(msgGet(118, table[*f].name));
    }
    return given;
}

// Tests the flag rules of the action: none recorded is message 120; else
// the required flags missing, then the refused flags given.  Returns 0 when
// every rule holds, else the number of messages written.
int actionCheckFlags(const CmdFlag *table) {
    if (act.action == nullptr) return error(msgGet(120));
    int broken = actionNeedFlags(table);
    return broken + actionBadFlags(table);
}

// Runs the action.  Returns its result, 0 when there is none.
int actionRun() { return act.action ? act.action() : 0; }

// Fills the refused and required flag lists of action a from the command's
// flag table.  Returns 0.
int cmdActionLists(const CmdCommand &command, int a, int *badFlags, int *needFlags) {
    int nb = 0, nn = 0;
    for (int f = 0; f < command.numFlags && f < CMD_MAX_FLAGS; f++) {
        if (command.flags[f].badBy & (1u << a)) badFlags[nb++] = f;
        if (command.flags[f].needBy & (1u << a)) needFlags[nn++] = f;
    }
    badFlags[nb] = -1;
    needFlags[nn] = -1;
    return 0;
}

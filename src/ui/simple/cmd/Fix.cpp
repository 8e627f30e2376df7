// Fix.cpp - the command-line client for fix records: creates, deletes,
// reassigns, activates and completes the fix record of one component on
// the tracks of the defects and features named (-defect, either kind) in
// one release, one transaction per track, over one session with the
// family's server.
//
// No success sentence of its own exists for these actions: a reply text of
// the server goes to standard output, a refusal to standard error, and the
// exit status is the number of failed tracks.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "pkcl.h"
#include "txcl.h"

namespace {

enum : unsigned {
    AC = 1u << 0,  // activate
    AS = 1u << 1,  // assign
    CP = 1u << 2,  // complete
    CR = 1u << 3,  // create
    DL = 1u << 4,  // delete
    ALL = (1u << 5) - 1,
};

enum FixFlag { ACTIVATE, ASSIGN, BECOME, COMPLETE, COMPONENT, CREATE, DEFECT, DELETE, FAMILY, OWNER, RELEASE,
               VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag fixFlags[] = {
    {"-activate", VNONE, 0, 0, 0},         {"-assign", VNONE, 0, 0, 0},     {"-become", VNAME, 16, 0, 0},
    {"-complete", VNONE, 0, 0, 0},         {"-component", VNAME, 64, ALL, 0}, {"-create", VNONE, 0, 0, 0},
    {"-defect", VLIST, ITEM_NAME_LIMIT, ALL, 0},        {"-delete", VNONE, 0, 0, 0},     {"-family", VNAME, 64, 0, 0},
    {"-owner", VNAME, 16, AS, AC | CP | DL}, {"-release", VNAME, 16, ALL, 0}, {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof fixFlags / sizeof fixFlags[0] == NUM_FLAGS, "one row per flag number");

// The act of the run on one track.
using FixAct = int (*)(const char *track, char *kind);

int createFix(const char *track, char *kind) {
    return txFixCreate(track, cmdValue(RELEASE), cmdValue(COMPONENT), cmdValue(OWNER), kind, cmdRun.msg);
}
int deleteFix(const char *track, char *kind) {
    return txFixDelete(track, cmdValue(RELEASE), cmdValue(COMPONENT), kind, cmdRun.msg);
}
int assignFix(const char *track, char *kind) {
    return txFixAssign(track, cmdValue(RELEASE), cmdValue(COMPONENT), cmdValue(OWNER), kind, cmdRun.msg);
}
int activateFix(const char *track, char *kind) {
    return txFixChangeState(track, cmdValue(RELEASE), cmdValue(COMPONENT), "active", kind, cmdRun.msg);
}
int completeFix(const char *track, char *kind) {
    return txFixChangeState(track, cmdValue(RELEASE), cmdValue(COMPONENT), "complete", kind, cmdRun.msg);
}

// Runs act on every -defect.  Returns 0.
int eachTrack(FixAct act) {
    List *names = cmdList(DEFECT);
    listRewind(names);
    while (!listEnd(names)) {
        char kind[PKCL_KIND_SIZE] = {};
        cmdObject(act(static_cast<const char *>(listGet(names)), kind));
    }
    return 0;
}

int activate() { return eachTrack(activateFix); }
int assign() { return eachTrack(assignFix); }
int complete() { return eachTrack(completeFix); }
int create() { return eachTrack(createFix); }
int remove() { return eachTrack(deleteFix); }

constexpr CmdActionFlag fixActions[] = {
    {ACTIVATE, activate}, {ASSIGN, assign}, {COMPLETE, complete}, {CREATE, create}, {DELETE, remove},
};

constexpr CmdCommand fixCommand = {
    "Fix", 518, fixFlags, NUM_FLAGS, fixActions, sizeof fixActions / sizeof fixActions[0], false,
};

}  // namespace

// Runs the Fix command.  Returns the exit status.
int main(int argc, char **argv) {
    cmdStart(fixCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return cmdFinish();
}

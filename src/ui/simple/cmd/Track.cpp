// Track.cpp - the command-line client for tracks: creates the tracks of the
// defects and features named on its command line in one release, assigns
// them to another owner or sets their target level, one transaction per
// track, over one session with the family's server.
//
// The defects (-defect) come first, then the features (-feature), each in
// the order given.  The new owner of -assign is -owner, as the usage text
// has it, or -to, as the graphical client's Assign dialog sends it.
#include "cmd.h"
#include "etc.h"
#include "pkcl.h"
#include "txcl.h"

namespace {

enum : unsigned {
    A = 1u << 0,  // assign
    C = 1u << 1,  // create
    M = 1u << 2,  // modify
};

enum TrackFlag { ASSIGN, BECOME, CREATE, DEFECT, FAMILY, FEATURE, MODIFY, OWNER, RELEASE, TARGET, TO, VERBOSE,
                 NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VBYTES = CmdValue::bytes,
                   VLIST = CmdValue::list;

constexpr CmdFlag trackFlags[] = {
    {"-assign", VNONE, 0, 0, 0},          {"-become", VNAME, 16, 0, 0},       {"-create", VNONE, 0, 0, 0},
    {"-defect", VLIST, 32, 0, 0},         {"-family", VNAME, 64, 0, 0},       {"-feature", VLIST, 32, 0, 0},
    {"-modify", VNONE, 0, 0, 0},          {"-owner", VNAME, 16, 0, M},        {"-release", VNAME, 16, A | C | M, 0},
    {"-target", VBYTES, 32, M, A},        {"-to", VNAME, 16, 0, C | M},       {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof trackFlags / sizeof trackFlags[0] == NUM_FLAGS, "one row per flag number");

// The acts on one track: the per-track routine of the action.
using TrackAct = int (*)(const char *release, const char *name, char *kind);

// Creates one track.  Returns the server's code.
int createTrack(const char *release, const char *name, char *kind) {
    int rc = txTrackCreate(release, name, cmdValue(TARGET), cmdValue(OWNER), kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(146, release, kind, name));
    return rc;
}

// Assigns one track to -owner, else -to.  Returns the server's code.
int assignTrack(const char *release, const char *name, char *kind) {
    const char *owner = cmdValue(OWNER) ? cmdValue(OWNER) : cmdValue(TO);
    int rc = txTrackAssign(release, name, owner, kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(147, release, kind, name));
    return rc;
}

// Sets the target of one track.  Returns the server's code.
int modifyTrack(const char *release, const char *name, char *kind) {
    int rc = txTrackModify(release, name, cmdValue(TARGET), kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(148, release, kind, name));
    return rc;
}

// Runs act on every -defect, then every -feature.  Returns 0.
int eachTrack(TrackAct act) {
    for (int flag : {DEFECT, FEATURE}) {
        List *names = cmdList(flag);
        if (names == nullptr) continue;
        listRewind(names);
        while (!listEnd(names)) {
            char kind[PKCL_KIND_SIZE] = {};
            act(cmdValue(RELEASE), static_cast<const char *>(listGet(names)), kind);
        }
    }
    return 0;
}

int assign() { return eachTrack(assignTrack); }
int create() { return eachTrack(createTrack); }
int modify() { return eachTrack(modifyTrack); }

// The action flags, in the order of their bits A, C, M.
constexpr CmdActionFlag trackActions[] = {{ASSIGN, assign}, {CREATE, create}, {MODIFY, modify}};

constexpr CmdCommand trackCommand = {
    "Track", 136, trackFlags, NUM_FLAGS, trackActions, sizeof trackActions / sizeof trackActions[0], false,
};

}  // namespace

// Runs the Track command.  Returns the exit status.
int main(int argc, char **argv) {
    cmdStart(trackCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (!hadFlag(DEFECT) && !hadFlag(FEATURE)) return error(msgGet(117, "-defect"));
    if (hadFlag(ASSIGN) && !hadFlag(OWNER) && !hadFlag(TO)) return error(msgGet(117, "-owner"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return cmdFinish();
}

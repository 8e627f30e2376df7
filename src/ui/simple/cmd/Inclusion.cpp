// Inclusion.cpp - the command-line client for level members: adds the
// tracks named in one release to a level of it, or takes them out, one
// transaction per track, over one session with the family's server.
//
// The -defect names come first, then the -feature names, each in the order
// given; a failed call is counted and the next track goes on.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "pkcl.h"
#include "trackcmd.h"
#include "txcl.h"

namespace {

using namespace trackcmd;

enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
    ALL = (1u << 2) - 1,
};

enum InclusionFlag { BECOME, LEVEL, CREATE, DEFECT, DELETE, FEATURE, FAMILY, RELEASE, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag inclusionFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},  {"-level", VCOLUMN, LEVEL_NAME_LIMIT, ALL, 0},  {"-create", VNONE, 0, 0, 0},
    {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},  {"-delete", VNONE, 0, 0, 0},    {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},  {"-release", VCOLUMN, RELEASE_NAME_LIMIT, 0, 0},  {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof inclusionFlags / sizeof inclusionFlags[0] == NUM_FLAGS, "one row per flag number");

struct {
    const char *release;  // -release, else TAVO_RELEASE
    const char *track;    // the track of the current call
} run;

// Adds the current track to the level.  Returns 0.
int createMember() {
    char kind[PKCL_KIND_SIZE] = {};
    int rc = txMemberCreate(cmdValue(LEVEL), run.release, run.track, kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(44, run.release, kind, run.track));
    return 0;
}

// Takes the current track out of the level.  Returns 0.
int deleteMember() {
    char kind[PKCL_KIND_SIZE] = {};
    int rc = txMemberDelete(cmdValue(LEVEL), run.release, run.track, kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(45, run.release, kind, run.track));
    return 0;
}

constexpr CmdActionFlag inclusionActions[] = {{CREATE, createMember}, {DELETE, deleteMember}};

constexpr CmdCommand inclusionCommand = {
    "Inclusion", 42, inclusionFlags, NUM_FLAGS, inclusionActions,
    sizeof inclusionActions / sizeof inclusionActions[0], true,
};

}  // namespace

// Runs the Inclusion command: the action once per track.  Returns the exit
// status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(inclusionCommand, argc, argv);
    run.release = cmdValue(RELEASE) != nullptr ? cmdValue(RELEASE) : cmdRun.defaultRelease;
    bool haveRelease = run.release != nullptr && run.release[0] != '\0';
    if (checks({CHECK_FAMILY, CHECK_RELEASE, CHECK_ITEMS, CHECK_NAMES}, DEFECT, FEATURE, haveRelease, run.release) !=
        0) {
        return 1;
    }
    if (cmdSession() != 0) return 1;
    eachItem(DEFECT, FEATURE, [](const char *track) {
        run.track = track;
        actionRun();
    });
    return stdEnd(cmdFinish());
}

// Approver.cpp - the command-line client for the approver list of a
// release: adds the logins named to the list or removes them, one
// transaction per login, over one session with the family's server.
//
// The release is -release, else TAVO_RELEASE.  Every login is tried; a
// failed call is counted and the next login goes on.
#include "cmd.h"
#include "namelimits.h"
#include "etc.h"
#include "trackcmd.h"
#include "txcl.h"

namespace {

using namespace trackcmd;

enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
    ALL = (1u << 2) - 1,
};

enum ApproverFlag { BECOME, RELEASE, CREATE, DELETE, FAMILY, LOGIN, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag approverFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0}, {"-release", VCOLUMN, RELEASE_NAME_LIMIT, 0, 0}, {"-create", VNONE, 0, 0, 0},
    {"-delete", VNONE, 0, 0, 0},  {"-family", VNAME, 64, 0, 0},  {"-login", VCOLUMNS, LOGIN_NAME_LIMIT, ALL, 0},
    {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof approverFlags / sizeof approverFlags[0] == NUM_FLAGS, "one row per flag number");

// The release of the run.
const char *release = nullptr;

// Adds one login to the list.  Returns 0.
int createApprover(void *login) {
    const char *l = static_cast<const char *>(login);
    if (cmdObject(txApproverCreate(l, release, cmdRun.msg)) == 0) cmdSuccess(msgGet(24, l));
    return 0;
}

// Takes one login from the list.  Returns 0.
int deleteApprover(void *login) {
    const char *l = static_cast<const char *>(login);
    if (cmdObject(txApproverDelete(l, release, cmdRun.msg)) == 0) cmdSuccess(msgGet(25, l));
    return 0;
}

int create() { return listTraverse(cmdList(LOGIN), createApprover); }
int remove() { return listTraverse(cmdList(LOGIN), deleteApprover); }

constexpr CmdActionFlag approverActions[] = {{CREATE, create}, {DELETE, remove}};

constexpr CmdCommand approverCommand = {
    "Approver", 20, approverFlags, NUM_FLAGS, approverActions, sizeof approverActions / sizeof approverActions[0],
    true,
};

}  // namespace

// Runs the Approver command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(approverCommand, argc, argv);
    release = cmdValue(RELEASE) != nullptr ? cmdValue(RELEASE) : cmdRun.defaultRelease;
    bool haveRelease = release != nullptr && release[0] != '\0';
    if (checks({CHECK_FAMILY, CHECK_RELEASE, CHECK_NAMES}, -1, -1, haveRelease, release) != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

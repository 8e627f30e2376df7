// Fix.cpp - the command-line client for fix records: creates, deletes,
// reassigns, activates and completes the fix record of one component on
// the tracks of the defects and features named (-defect, either kind) in
// each release named, one transaction per track and release, over one
// session with the family's server.
//
// The owner of -create is -owner, as the usage text has it, or -developer,
// as the graphical client's Create dialog sends it; the new owner of
// -assign is -owner or -to, as its Assign dialog sends it.  -release takes
// several names, as the dialogs' Releases field does.  An owner named by
// two flags at once is refused.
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

enum FixFlag { ACTIVATE, ASSIGN, BECOME, COMPLETE, COMPONENT, CREATE, DEFECT, DELETE, DEVELOPER, FAMILY, OWNER,
               RELEASE, TO, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag fixFlags[] = {
    {"-activate", VNONE, 0, 0, 0},         {"-assign", VNONE, 0, 0, 0},     {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-complete", VNONE, 0, 0, 0},         {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, ALL, 0}, {"-create", VNONE, 0, 0, 0},
    {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, ALL, 0},        {"-delete", VNONE, 0, 0, 0},
    {"-developer", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~CR},  {"-family", VNAME, 64, 0, 0},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, AC | CP | DL}, {"-release", VCOLUMNS, RELEASE_NAME_LIMIT, ALL, 0}, {"-to", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~AS},
    {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof fixFlags / sizeof fixFlags[0] == NUM_FLAGS, "one row per flag number");

// The act of the run on one track of one release.
using FixAct = int (*)(const char *track, const char *release, char *kind);

// The owner given by either of two flags, the first one first (NULL for
// none).
const char *ownerOf(int first, int second) { return cmdValue(first) ? cmdValue(first) : cmdValue(second); }

int createFix(const char *track, const char *release, char *kind) {
    return txFixCreate(track, release, cmdValue(COMPONENT), ownerOf(OWNER, DEVELOPER), kind, cmdRun.msg);
}
int deleteFix(const char *track, const char *release, char *kind) {
    return txFixDelete(track, release, cmdValue(COMPONENT), kind, cmdRun.msg);
}
int assignFix(const char *track, const char *release, char *kind) {
    return txFixAssign(track, release, cmdValue(COMPONENT), ownerOf(OWNER, TO), kind, cmdRun.msg);
}
int activateFix(const char *track, const char *release, char *kind) {
    return txFixChangeState(track, release, cmdValue(COMPONENT), "active", kind, cmdRun.msg);
}
int completeFix(const char *track, const char *release, char *kind) {
    return txFixChangeState(track, release, cmdValue(COMPONENT), "complete", kind, cmdRun.msg);
}

// Runs act on every -defect in every -release, release by release.
// Returns 0.
int eachTrack(FixAct act) {
    List *releases = cmdList(RELEASE);
    listRewind(releases);
    while (!listEnd(releases)) {
        const char *release = static_cast<const char *>(listGet(releases));
        List *names = cmdList(DEFECT);
        listRewind(names);
        while (!listEnd(names)) {
            char kind[PKCL_KIND_SIZE] = {};
            cmdObject(act(static_cast<const char *>(listGet(names)), release, kind));
        }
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
    stdStart();
    cmdStart(fixCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(ASSIGN) && !hadFlag(OWNER) && !hadFlag(TO)) return error(msgGet(117, "-owner"));
    if (hadFlag(OWNER) && hadFlag(TO)) return error(msgGet(1890, "-owner", "-to"));
    if (hadFlag(OWNER) && hadFlag(DEVELOPER)) return error(msgGet(1890, "-owner", "-developer"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

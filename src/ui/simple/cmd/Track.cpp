// Track.cpp - the command-line client for tracks: creates the tracks of the
// defects and features named on its command line in the releases named,
// assigns them to another owner, sets their target level, moves them
// through their states, shows them and checks their couplings and
// prerequisites, one transaction per track and release, over one session
// with the family's server.
//
// The defects (-defect) come first, then the features (-feature), each in
// the order given.  The new owner of -assign is -owner, as the usage text
// has it, or -to, as the graphical client's Assign dialog sends it, never
// both.
// -release takes several names, as the dialogs' Releases field does: every
// track is acted on in every release, release by release.
#include <unistd.h>

#include <cstdio>

#include "clxfer.h"
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "pkcl.h"
#include "txcl.h"

namespace {

// The action bits, in the order of trackActions.
enum : unsigned {
    A = 1u << 0,    // assign
    CA = 1u << 1,   // cancel
    CH = 1u << 2,   // check
    CM = 1u << 3,   // commit
    CP = 1u << 4,   // complete
    C = 1u << 5,    // create
    F = 1u << 6,    // fix
    I = 1u << 7,    // integrate
    M = 1u << 8,    // modify
    T = 1u << 9,    // test
    V = 1u << 10,   // view
    ALL = (1u << 11) - 1,
};

enum TrackFlag { ASSIGN, BECOME, CANCEL, CHECK, COMMIT, COMPLETE, CREATE, DEFECT, FAMILY, FEATURE, FIX, INTEGRATE,
                 LEVEL, LONG, MODIFY, OWNER, RELEASE, TARGET, TEST, TO, VERBOSE, VIEW, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name,
                   VLIST = CmdValue::list;

constexpr CmdFlag trackFlags[] = {
    {"-assign", VNONE, 0, 0, 0},          {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},       {"-cancel", VNONE, 0, 0, 0},
    {"-check", VNONE, 0, 0, 0},           {"-commit", VNONE, 0, 0, 0},        {"-complete", VNONE, 0, 0, 0},
    {"-create", VNONE, 0, 0, 0},          {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},       {"-family", VNAME, 64, 0, 0},
    {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},        {"-fix", VNONE, 0, 0, 0},           {"-integrate", VNONE, 0, 0, 0},
    {"-level", VCOLUMN, LEVEL_NAME_LIMIT, 0, ALL & ~CH},  {"-long", VNONE, 0, 0, ALL & ~V},   {"-modify", VNONE, 0, 0, 0},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~(A | C)}, {"-release", VCOLUMNS, RELEASE_NAME_LIMIT, ALL, 0}, cmdColumnWordFlag("-target", COLTEXT_TARGET, M, ALL & ~(C | M)),
    {"-test", VNONE, 0, 0, 0},            {"-to", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~A},    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VNONE, 0, 0, 0},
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

// One state change; the server's text (a warning of the commit) goes to
// standard output.  Returns the server's code.
int moveTrack(const char *release, const char *name, char *kind, const char *word) {
    return cmdObject(txTrackChangeState(release, name, word, kind, cmdRun.msg));
}
int cancelTrack(const char *release, const char *name, char *kind) { return moveTrack(release, name, kind, "canceled"); }
int commitTrack(const char *release, const char *name, char *kind) { return moveTrack(release, name, kind, "commit"); }
int completeTrack(const char *release, const char *name, char *kind) {
    return moveTrack(release, name, kind, "complete");
}
int fixTrack(const char *release, const char *name, char *kind) { return moveTrack(release, name, kind, "fix"); }
int integrateTrack(const char *release, const char *name, char *kind) {
    return moveTrack(release, name, kind, "integrate");
}
int testTrack(const char *release, const char *name, char *kind) { return moveTrack(release, name, kind, "test"); }

// Shows one track, as the stanza or with -long its long form.  Returns the
// server's code.
int viewTrack(const char *release, const char *name, char *) {
    return cmdObject(txTrackView(release, name, hadFlag(LONG) ? 3 : 0, cmdRun.msg));
}

// Checks one track against the -level; the server's list is fetched to
// standard output.  Returns the server's code.
int checkTrack(const char *release, const char *name, char *) {
    int rc = txTrackCheck(release, name, cmdValue(LEVEL), cmdRun.msg);
    if (rc == 0) {
        fflush(stdout);
        // A write to standard output that fails is the output's fault, not
        // the server's (the rest of the list is still read).
        int got = getFileFromServer(STDOUT_FILENO);
        if (got != 0) rc = got == 2 ? error(msgGet(1897)) : clExchangeFailed("rqFileFromServer");
    }
    return cmdObject(rc);
}

// Runs act on every -defect, then every -feature, in every -release, release
// by release.  Returns 0.
int eachTrack(TrackAct act) {
    List *releases = cmdList(RELEASE);
    listRewind(releases);
    while (!listEnd(releases)) {
        const char *release = static_cast<const char *>(listGet(releases));
        for (int flag : {DEFECT, FEATURE}) {
            List *names = cmdList(flag);
            if (names == nullptr) continue;
            listRewind(names);
            while (!listEnd(names)) {
                char kind[PKCL_KIND_SIZE] = {};
                act(release, static_cast<const char *>(listGet(names)), kind);
            }
        }
    }
    return 0;
}

int assign() { return eachTrack(assignTrack); }
int cancel() { return eachTrack(cancelTrack); }
int check() { return eachTrack(checkTrack); }
int commit() { return eachTrack(commitTrack); }
int complete() { return eachTrack(completeTrack); }
int create() { return eachTrack(createTrack); }
int fix() { return eachTrack(fixTrack); }
int integrate() { return eachTrack(integrateTrack); }
int modify() { return eachTrack(modifyTrack); }
int test() { return eachTrack(testTrack); }
int view() { return eachTrack(viewTrack); }

// The action flags, in the order of their bits.
constexpr CmdActionFlag trackActions[] = {
    {ASSIGN, assign}, {CANCEL, cancel},       {CHECK, check},   {COMMIT, commit}, {COMPLETE, complete}, {CREATE, create},
    {FIX, fix},       {INTEGRATE, integrate}, {MODIFY, modify}, {TEST, test},     {VIEW, view},
};

constexpr CmdCommand trackCommand = {
    "Track", 136, trackFlags, NUM_FLAGS, trackActions, sizeof trackActions / sizeof trackActions[0], false,
};

}  // namespace

// Runs the Track command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(trackCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (!hadFlag(DEFECT) && !hadFlag(FEATURE)) return error(msgGet(117, "-defect"));
    if (hadFlag(ASSIGN) && !hadFlag(OWNER) && !hadFlag(TO)) return error(msgGet(117, "-owner"));
    if (hadFlag(OWNER) && hadFlag(TO)) return error(msgGet(1890, "-owner", "-to"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

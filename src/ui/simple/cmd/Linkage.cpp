// Linkage.cpp - the command-line client for coupling groups: joins the
// tracks named in one release into the group of the first of them, or
// takes each track named out of its group, one transaction per pair or
// track, over one session with the family's server.
//
// The first -defect name (without -defect the first -feature name) is the
// primary of -create; every other track named is paired with it, the
// defects first; a pair is never formed between two others.  A failed
// call is counted and the next pair is tried.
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
};

enum LinkageFlag { BECOME, CREATE, DEFECT, DELETE, FEATURE, FAMILY, RELEASE, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag linkageFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0}, {"-create", VNONE, 0, 0, 0},  {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-delete", VNONE, 0, 0, 0},  {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0}, {"-family", VNAME, 64, 0, 0},
    {"-release", VCOLUMN, RELEASE_NAME_LIMIT, 0, 0}, {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof linkageFlags / sizeof linkageFlags[0] == NUM_FLAGS, "one row per flag number");

// The release of the run.
const char *release = nullptr;

// The number of names of a list flag (0 when it was not given).
int count(int flag) { return cmdList(flag) != nullptr ? listSize(cmdList(flag)) : 0; }

// Pairs every track named with the primary.  Returns 0.
int linkageCreate() {
    if (count(DEFECT) + count(FEATURE) < 2) {
        cmdRun.errors += error(msgGet(395));
        return 0;
    }
    int primaryFlag = count(DEFECT) > 0 ? DEFECT : FEATURE;
    List *first = cmdList(primaryFlag);
    listRewind(first);
    const char *pDefect = static_cast<const char *>(listGet(first));
    bool skipped = false;
    eachItem(DEFECT, FEATURE, [&](const char *sDefect) {
        if (!skipped && sDefect == pDefect) {
            skipped = true;  // the primary itself
            return;
        }
        char pKind[PKCL_KIND_SIZE] = {}, sKind[PKCL_KIND_SIZE] = {};
        int rc = txLinkageCreate(release, pDefect, sDefect, pKind, sKind, cmdRun.msg);
        if (cmdObject(rc) == 0) cmdSuccess(msgGet(390, sKind, sDefect, release, pKind, pDefect, release));
    });
    return 0;
}

// Takes every track named out of its group.  Returns 0.
int linkageDelete() {
    return eachItem(DEFECT, FEATURE, [](const char *track) {
        char kind[PKCL_KIND_SIZE] = {};
        if (cmdObject(txLinkageDelete(release, track, kind, cmdRun.msg)) == 0) {
            cmdSuccess(msgGet(391, release, kind, track));
        }
    });
}

constexpr CmdActionFlag linkageActions[] = {{CREATE, linkageCreate}, {DELETE, linkageDelete}};

constexpr CmdCommand linkageCommand = {
    "Linkage", 396, linkageFlags, NUM_FLAGS, linkageActions, sizeof linkageActions / sizeof linkageActions[0], true,
};

}  // namespace

// Runs the Linkage command.  Returns the exit status (one more for a
// -create with fewer than two tracks).
int main(int argc, char **argv) {
    stdStart();
    cmdStart(linkageCommand, argc, argv);
    release = cmdValue(RELEASE) != nullptr ? cmdValue(RELEASE) : cmdRun.defaultRelease;
    bool haveRelease = release != nullptr && release[0] != '\0';
    if (checks({CHECK_FAMILY, CHECK_RELEASE, CHECK_ITEMS, CHECK_NAMES}, DEFECT, FEATURE, haveRelease, release) != 0) {
        return 1;
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

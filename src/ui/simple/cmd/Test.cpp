// Test.cpp - the command-line client for test records: records a tester's
// accept, reject or abstain on the tracks named, or hands their records to
// another tester, in every release and environment named, one transaction
// per record, over one session with the family's server.
//
// The loops run release by release, within a release environment by
// environment, within an environment first the -defect names and then the
// -feature names; a failed call is counted and the loops go on.  The
// release list is TAVO_RELEASE unless -release gives one.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "pkcl.h"
#include "trackcmd.h"
#include "txcl.h"

namespace {

using namespace trackcmd;

enum : unsigned {
    B = 1u << 0,  // abstain
    S = 1u << 1,  // assign
    R = 1u << 2,  // reject
    A = 1u << 3,  // accept
    ALL = (1u << 4) - 1,
};

enum TestFlag { ABSTAIN, ASSIGN, REJECT, BECOME, DEFECT, FEATURE, ENVIRONMENT, FAMILY, ACCEPT, RELEASE, TESTER, TO,
                VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag testFlags[] = {
    {"-abstain", VNONE, 0, 0, 0},        {"-assign", VNONE, 0, 0, 0},      {"-reject", VNONE, 0, 0, 0},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},        {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},     {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-environment", VCOLUMNS, ENV_NAME_LIMIT, ALL, 0}, {"-family", VNAME, 64, 0, 0},     {"-accept", VNONE, 0, 0, 0},
    {"-release", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},       {"-tester", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},     {"-to", VCOLUMN, LOGIN_NAME_LIMIT, S, B | R | A},
    {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof testFlags / sizeof testFlags[0] == NUM_FLAGS, "one row per flag number");

struct {
    List *releases;   // -release, else TAVO_RELEASE
    const char *tester;
} run;

// Answers the record of one track.  Returns 0.
int changeState(const char *release, const char *env, const char *track, const char *state) {
    char kind[PKCL_KIND_SIZE] = {};
    int rc = txTestChangeState(track, run.tester, release, env, state, kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(135, kind, track, release, env, state));
    return 0;
}

// Hands the record of one track to the -to tester.  Returns 0.
int assign(const char *release, const char *env, const char *track) {
    char kind[PKCL_KIND_SIZE] = {};
    int rc = txTestAssign(track, run.tester, cmdValue(TO), release, env, kind, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(200, kind, track, release, env, cmdValue(TO)));
    return 0;
}

// Runs act for every release, environment and track.  Returns 0.
template <typename Act>
int eachRecord(Act act) {
    List *envs = cmdList(ENVIRONMENT);
    listRewind(run.releases);
    while (!listEnd(run.releases)) {
        auto *release = static_cast<const char *>(listGet(run.releases));
        listRewind(envs);
        while (!listEnd(envs)) {
            auto *env = static_cast<const char *>(listGet(envs));
            eachItem(DEFECT, FEATURE, [&](const char *track) { act(release, env, track); });
        }
    }
    return 0;
}

int abstain() { return eachRecord([](auto r, auto e, auto t) { changeState(r, e, t, "abstain"); }); }
int accept() { return eachRecord([](auto r, auto e, auto t) { changeState(r, e, t, "accept"); }); }
int reject() { return eachRecord([](auto r, auto e, auto t) { changeState(r, e, t, "reject"); }); }
int assignAll() { return eachRecord([](auto r, auto e, auto t) { assign(r, e, t); }); }

// The action flags, in the order of their bits B, S, R, A.
constexpr CmdActionFlag testActions[] = {{ABSTAIN, abstain}, {ASSIGN, assignAll}, {REJECT, reject}, {ACCEPT, accept}};

constexpr CmdCommand testCommand = {
    "Test", 130, testFlags, NUM_FLAGS, testActions, sizeof testActions / sizeof testActions[0], true,
};

}  // namespace

// Runs the Test command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(testCommand, argc, argv);
    run.releases = cmdList(RELEASE);
    if (run.releases == nullptr) {
        run.releases = listNew();
        if (cmdRun.defaultRelease != nullptr) listAppend(run.releases, cmdRun.defaultRelease);
    }
    const char *envRelease = hadFlag(RELEASE) ? nullptr : cmdRun.defaultRelease;
    if (checks({CHECK_FAMILY, CHECK_ITEMS, CHECK_RELEASE, CHECK_NAMES}, DEFECT, FEATURE, listSize(run.releases) > 0,
               envRelease) != 0) {
        return 1;
    }
    if (cmdSession() != 0) return 1;
    run.tester = actingFor(TESTER);
    actionRun();
    return stdEnd(cmdFinish());
}

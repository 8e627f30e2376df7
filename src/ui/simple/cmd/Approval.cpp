// Approval.cpp - the command-line client for approval records: creates,
// deletes and reassigns the approval records of the tracks named and
// records an approver's accept, reject or abstain, in every release named,
// one transaction per record, over one session with the family's server.
//
// The loops run release by release, within a release first the -defect
// names and then the -feature names; a failed call is counted and the
// loops go on.  The release list is TAVO_RELEASE unless -release gives
// one.  The approver is -approver, else the acting user.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "trackcmd.h"
#include "txcl.h"

namespace {

using namespace trackcmd;

enum : unsigned {
    B = 1u << 0,  // abstain
    S = 1u << 1,  // assign
    C = 1u << 2,  // create
    D = 1u << 3,  // delete
    R = 1u << 4,  // reject
    A = 1u << 5,  // accept
    ALL = (1u << 6) - 1,
};

enum ApprovalFlag { ABSTAIN, APPROVER, ASSIGN, BECOME, CREATE, DEFECT, DELETE, FEATURE, FAMILY, REJECT, RELEASE, TO,
                    VERBOSE, ACCEPT, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag approvalFlags[] = {
    {"-abstain", VNONE, 0, 0, 0},   {"-approver", VCOLUMN, LOGIN_NAME_LIMIT, C | D, 0}, {"-assign", VNONE, 0, 0, 0},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},   {"-create", VNONE, 0, 0, 0},        {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-delete", VNONE, 0, 0, 0},    {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},      {"-family", VNAME, 64, 0, 0},
    {"-reject", VNONE, 0, 0, 0},    {"-release", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},      {"-to", VCOLUMN, LOGIN_NAME_LIMIT, S, B | C | D | R | A},
    {"-verbose", VNONE, 0, 0, 0},   {"-accept", VNONE, 0, 0, 0},
};
static_assert(sizeof approvalFlags / sizeof approvalFlags[0] == NUM_FLAGS, "one row per flag number");

struct {
    List *releases;  // -release, else TAVO_RELEASE
    const char *approver;
} run;

// Answers the approver's record of one track.  Returns 0.
int changeStateApproval(const char *release, const char *track, const char *state) {
    int rc = txApprovalChangeState(release, track, run.approver, state, cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(16, release, state));
    return 0;
}
int createApproval(const char *release, const char *track) {
    if (cmdObject(txApprovalCreate(release, track, run.approver, cmdRun.msg)) == 0) cmdSuccess(msgGet(17, release));
    return 0;
}
int deleteApproval(const char *release, const char *track) {
    if (cmdObject(txApprovalDelete(release, track, run.approver, cmdRun.msg)) == 0) cmdSuccess(msgGet(18, release));
    return 0;
}
int assignApproval(const char *release, const char *track) {
    int rc = txApprovalAssign(release, track, run.approver, cmdValue(TO), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(19, release));
    return 0;
}

// Runs act for every release and track.  Returns 0.
template <typename Act>
int eachRecord(Act act) {
    listRewind(run.releases);
    while (!listEnd(run.releases)) {
        auto *release = static_cast<const char *>(listGet(run.releases));
        eachItem(DEFECT, FEATURE, [&](const char *track) { act(release, track); });
    }
    return 0;
}

int abstain() { return eachRecord([](auto r, auto t) { changeStateApproval(r, t, "abstain"); }); }
int accept() { return eachRecord([](auto r, auto t) { changeStateApproval(r, t, "accept"); }); }
int reject() { return eachRecord([](auto r, auto t) { changeStateApproval(r, t, "reject"); }); }
int assign() { return eachRecord(assignApproval); }
int create() { return eachRecord(createApproval); }
int remove() { return eachRecord(deleteApproval); }

// The action flags, in the order of their bits.
constexpr CmdActionFlag approvalActions[] = {{ABSTAIN, abstain}, {ASSIGN, assign}, {CREATE, create},
                                             {DELETE, remove},   {REJECT, reject}, {ACCEPT, accept}};

constexpr CmdCommand approvalCommand = {
    "Approval", 10, approvalFlags, NUM_FLAGS, approvalActions, sizeof approvalActions / sizeof approvalActions[0],
    true,
};

}  // namespace

// Runs the Approval command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(approvalCommand, argc, argv);
    run.releases = cmdList(RELEASE);
    if (run.releases == nullptr) {
        run.releases = listNew();
        if (cmdRun.defaultRelease != nullptr) listAppend(run.releases, cmdRun.defaultRelease);
    }
    const char *envRelease = hadFlag(RELEASE) ? nullptr : cmdRun.defaultRelease;
    if (checks({CHECK_FAMILY, CHECK_RELEASE, CHECK_ITEMS, CHECK_NAMES}, DEFECT, FEATURE, listSize(run.releases) > 0,
               envRelease) != 0) {
        return 1;
    }
    if (cmdSession() != 0) return 1;
    run.approver = actingFor(APPROVER);
    actionRun();
    return stdEnd(cmdFinish());
}

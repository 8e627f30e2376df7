// Verify.cpp - the command-line client for verification records: marks the
// records of the defects and features named on its command line (-defect,
// either kind) accepted, rejected or abstained, or hands them to another
// user, one transaction per item, over one session with the family's
// server.
//
// The record is the one of -tester, else of the acting user (-become or
// TAVO_BECOME, else the login that runs the command).
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "pkcl.h"
#include "trackcmd.h"
#include "txcl.h"

namespace {

enum : unsigned {
    B = 1u << 0,  // abstain
    A = 1u << 1,  // accept
    S = 1u << 2,  // assign
    R = 1u << 3,  // reject
    ALL = (1u << 4) - 1,
};

enum VerifyFlag { ABSTAIN, ACCEPT, ASSIGN, BECOME, DEFECT, FAMILY, REJECT, TESTER, TO, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag verifyFlags[] = {
    {"-abstain", VNONE, 0, 0, 0}, {"-accept", VNONE, 0, 0, 0},     {"-assign", VNONE, 0, 0, 0},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0}, {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, ALL, 0},  {"-family", VNAME, 64, 0, 0},
    {"-reject", VNONE, 0, 0, 0},  {"-tester", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},    {"-to", VCOLUMN, LOGIN_NAME_LIMIT, S, ALL & ~S},
    {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof verifyFlags / sizeof verifyFlags[0] == NUM_FLAGS, "one row per flag number");

// The mark of the run ("accept", "reject", "abstain"), NULL for -assign.
const char *mark = nullptr;

// The verifier whose record is meant.
const char *tester() { return trackcmd::actingFor(TESTER); }

// Marks or hands on the record of one item.  Returns 0.
int oneItem(void *name) {
    const char *n = static_cast<const char *>(name);
    char kind[PKCL_KIND_SIZE] = {};
    cmdObject(mark != nullptr ? txVerifyChangeState(n, tester(), mark, kind, cmdRun.msg)
                              : txVerifyAssign(n, tester(), cmdValue(TO), kind, cmdRun.msg));
    return 0;
}

// Runs the action over every -defect.
int run(const char *word) {
    mark = word;
    return listTraverse(cmdList(DEFECT), oneItem);
}

int abstain() { return run("abstain"); }
int accept() { return run("accept"); }
int assign() { return run(nullptr); }
int reject() { return run("reject"); }

// The action flags, in the order of their bits B, A, S, R.
constexpr CmdActionFlag verifyActions[] = {{ABSTAIN, abstain}, {ACCEPT, accept}, {ASSIGN, assign}, {REJECT, reject}};

constexpr CmdCommand verifyCommand = {
    "Verify", 474, verifyFlags, NUM_FLAGS, verifyActions, sizeof verifyActions / sizeof verifyActions[0], false,
};

}  // namespace

// Runs the Verify command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(verifyCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

// Environment.cpp - the command-line client for the test environment lists
// of releases: adds the environments named on its command line to a
// release with their tester, removes them, or gives them another tester,
// one transaction per environment, over one session with the family's
// server.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
    M = 1u << 2,  // modify
};

enum EnvFlag { BECOME, CREATE, DELETE, FAMILY, MODIFY, RELEASE, TESTER, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

// An environment name holds at most 31 characters, as its column does.
constexpr CmdFlag envFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},        {"-create", VCOLUMNS, ENV_NAME_LIMIT, 0, 0, CmdChars::name}, {"-delete", VCOLUMNS, ENV_NAME_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},        {"-modify", VCOLUMNS, ENV_NAME_LIMIT, 0, 0}, {"-release", VCOLUMN, RELEASE_NAME_LIMIT, C | D | M, 0},
    {"-tester", VCOLUMN, LOGIN_NAME_LIMIT, C | M, D},    {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof envFlags / sizeof envFlags[0] == NUM_FLAGS, "one row per flag number");

// Adds one environment with the -tester.  Returns 0.
int createEnv(void *item) {
    const char *env = static_cast<const char *>(item);
    int rc = txEnvCreate(env, cmdValue(RELEASE), cmdValue(TESTER), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(73, env));
    return 0;
}

// Removes one environment.  Returns 0.
int deleteEnv(void *item) {
    const char *env = static_cast<const char *>(item);
    if (cmdObject(txEnvDelete(env, cmdValue(RELEASE), cmdRun.msg)) == 0) cmdSuccess(msgGet(74, env));
    return 0;
}

// Gives one environment the -tester.  Returns 0.
int modifyEnv(void *item) {
    const char *env = static_cast<const char *>(item);
    int rc = txEnvModify(env, cmdValue(RELEASE), cmdValue(TESTER), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(75, env));
    return 0;
}

int create() { return listTraverse(cmdList(CREATE), createEnv); }
int del() { return listTraverse(cmdList(DELETE), deleteEnv); }
int modify() { return listTraverse(cmdList(MODIFY), modifyEnv); }

// The action flags, in the order of their bits C, D, M.
constexpr CmdActionFlag envActions[] = {{CREATE, create}, {DELETE, del}, {MODIFY, modify}};

constexpr CmdCommand envCommand = {
    "Environment", 69, envFlags, NUM_FLAGS, envActions, sizeof envActions / sizeof envActions[0], false,
};

}  // namespace

// Runs the Environment command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(envCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

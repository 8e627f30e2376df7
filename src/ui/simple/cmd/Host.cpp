// Host.cpp - the command-line client for host lists: adds and removes the
// members (login@host) named on its command line to and from the host list
// of a user, one transaction per member, over one session with the family's
// server.  The user is -login, else the acting user (-become, TAVO_BECOME,
// else the login of the process), as the graphical client's Add Host
// dialog leaves -login out when its User ID field is blank.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
};

enum HostFlag { BECOME, CREATE, DELETE, FAMILY, LOGIN, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

// A member is a login, "@" and a host name of up to 143 characters.
constexpr CmdFlag hostFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},  {"-create", VLIST, 160, 0, 0, CmdChars::name}, {"-delete", VLIST, 160, 0, 0},
    {"-family", VNAME, 64, 0, 0},  {"-login", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},   {"-verbose", VNONE, 0, 0, 0},
};

// The user whose host list changes.
const char *owner() {
    if (cmdValue(LOGIN)) return cmdValue(LOGIN);
    return cmdRun.effectiveLogin ? cmdRun.effectiveLogin : cmdRun.realLogin;
}

// Adds one member.  Returns 0.
int createMember(void *item) {
    const char *member = static_cast<const char *>(item);
    if (cmdObject(txHostCreate(owner(), member, cmdRun.msg)) == 0) cmdSuccess(msgGet(103, member));
    return 0;
}

// Removes one member.  Returns 0.
int deleteMember(void *item) {
    const char *member = static_cast<const char *>(item);
    if (cmdObject(txHostDelete(owner(), member, cmdRun.msg)) == 0) cmdSuccess(msgGet(104, member));
    return 0;
}

int create() { return listTraverse(cmdList(CREATE), createMember); }
int del() { return listTraverse(cmdList(DELETE), deleteMember); }

constexpr CmdActionFlag hostActions[] = {{CREATE, create}, {DELETE, del}};

constexpr CmdCommand hostCommand = {
    "Host", 99, hostFlags, NUM_FLAGS, hostActions, sizeof hostActions / sizeof hostActions[0], false,
};

}  // namespace

// Runs the Host command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(hostCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

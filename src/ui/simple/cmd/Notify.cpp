// Notify.cpp - the command-line client for the notification lists of
// components: subscribes users to an interest group on a component and
// removes their subscriptions, one transaction per user named, over one
// session with the family's server.
//
// The graphical client runs it with the lines "Notify -create -component C
// -login U ... -interest I" and "Notify -delete ...", so the action flags
// take no value and -login names the users.
#include "cmd.h"
#include "namelimits.h"
#include "etc.h"
#include "txcl.h"

namespace {

// The actions, by their bit in the flag table.
enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
};

enum NotifyFlag { BECOME, COMPONENT, CREATE, DELETE, FAMILY, INTEREST, LOGIN, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag notifyFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, C | D, 0},
    {"-create", VNONE, 0, 0, 0},
    {"-delete", VNONE, 0, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-interest", VCOLUMN, INTEREST_NAME_LIMIT, C | D, 0},
    {"-login", VCOLUMNS, LOGIN_NAME_LIMIT, C | D, 0},
    {"-verbose", VNONE, 0, 0, 0},
};

// The transaction of the running action.
using MemberCall = int (*)(const char *, const char *, const char *, char *);

struct {
    MemberCall call;  // the transaction of the running action
    int success;      // its -verbose sentence
} ntf;

// Acts on the member of one user.  Returns 0.
int member(void *item) {
    const char *login = static_cast<const char *>(item);
    int rc = ntf.call(login, cmdValue(COMPONENT), cmdValue(INTEREST), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(ntf.success, login));
    return 0;
}

// Runs call on every user of -login.  Returns 0.
int members(MemberCall call, int success) {
    ntf.call = call;
    ntf.success = success;
    return listTraverse(cmdList(LOGIN), member);
}

int create() { return members(txNotifyCreate, 126); }
int del() { return members(txNotifyDelete, 127); }

constexpr CmdActionFlag notifyActions[] = {{CREATE, create}, {DELETE, del}};

constexpr CmdCommand notifyCommand = {
    "Notify", 122, notifyFlags, NUM_FLAGS, notifyActions, sizeof notifyActions / sizeof notifyActions[0], false,
};

}  // namespace

// Runs the Notify command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(notifyCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

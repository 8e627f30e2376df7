// Access.cpp - the command-line client for the access lists of components:
// grants an authority group to users on a component, restricts it, removes
// entries, and shows a component's access list, one transaction per user
// named, over one session with the family's server.
//
// The graphical client runs it with the lines "Access -create  -component C
// -login U ... -authority A", "Access -delete -component C -login U
// -authority A" and "Access -restrict ... -inherited", so the action flags
// take no value and -login names the users.  -inherited stands for the
// access that a component passes down (the users' field left empty).
#include <cstring>
#include <string>

#include "cmd.h"
#include "namelimits.h"
#include "etc.h"
#include "txcl.h"

// The login that names a component's inherited access (the server's).
static constexpr const char *INHERITED_LOGIN = "InheritedAccess";

namespace {

// The actions, by their bit in the flag table.
enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
    R = 1u << 2,  // restrict
    V = 1u << 3,  // view
};

enum AccessFlag { AUTHORITY, BECOME, COMPONENT, CREATE, DELETE, FAMILY, INHERITED, LOGIN, RESTRICT, VERBOSE, VIEW,
                  NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag accessFlags[] = {
    {"-authority", VCOLUMN, AUTHORITY_NAME_LIMIT, C | D | R, V},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, C | D | R | V, 0},
    {"-create", VNONE, 0, 0, 0},
    {"-delete", VNONE, 0, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-inherited", VNONE, 0, 0, C | V},
    {"-login", VCOLUMNS, LOGIN_NAME_LIMIT, 0, V},
    {"-restrict", VNONE, 0, 0, 0},
    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VNONE, 0, 0, 0},
};

// The transaction of an entry action.
using EntryCall = int (*)(const char *, const char *, const char *, char *);

struct {
    EntryCall call;  // the transaction of the running action
    int success;     // its -verbose sentence, or 0
} acc;

// Acts on the entry of one user.  Returns 0.
int entry(void *item) {
    const char *login = static_cast<const char *>(item);
    int rc = acc.call(login, cmdValue(COMPONENT), cmdValue(AUTHORITY), cmdRun.msg);
    if (cmdObject(rc) == 0 && acc.success != 0) cmdSuccess(msgGet(acc.success, login));
    return 0;
}

// Runs call on every user of -login, or on the inherited access with
// -inherited.  Returns 0.
int entries(EntryCall call, int success) {
    acc.call = call;
    acc.success = success;
    if (hadFlag(INHERITED)) return entry(const_cast<char *>(INHERITED_LOGIN));
    return listTraverse(cmdList(LOGIN), entry);
}

int create() { return entries(txAccessCreate, 8); }
int del() { return entries(txAccessDelete, 9); }
int restrict_() { return entries(txAccessRestrict, 8); }

// Shows the access list of -component through the report of the access
// view, the name quoted as an SQL literal.  Returns 0.
int view() {
    std::string where = "compName = '";
    for (const char *p = cmdValue(COMPONENT); *p; p++) {
        if (*p == '\'') where += '\'';
        where += *p;
    }
    where += "' order by userLogin, authorityName";
    cmdObject(txReport("accessView", where.c_str(), 0, cmdRun.msg));
    return 0;
}

constexpr CmdActionFlag accessActions[] = {{CREATE, create}, {DELETE, del}, {RESTRICT, restrict_}, {VIEW, view}};

constexpr CmdCommand accessCommand = {
    "Access", 2, accessFlags, NUM_FLAGS, accessActions, sizeof accessActions / sizeof accessActions[0], false,
};

}  // namespace

// Runs the Access command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(accessCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    // An entry action names its users or the inherited access, not both.
    if (!hadFlag(VIEW)) {
        if (hadFlag(INHERITED) && hadFlag(LOGIN)) return error(msgGet(118, "-login"));
        if (!hadFlag(INHERITED) && !hadFlag(LOGIN)) return error(msgGet(117, "-login"));
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

// Size.cpp - the command-line client for sizing records: creates, deletes,
// assigns, accepts and rejects the sizing records of the defects and
// features named on its command line (-feature, either kind) for the
// components named (-component, several as the graphical client's
// Components field sends them) in one release, one transaction per item
// and component, component by component, over one session with the
// family's server.
//
// The new owner of -assign is -owner, as the usage text has it, or -to, as
// the graphical client's dialogs send it, never both.  -create with -owner
// makes the record and then assigns it to that owner (the creation itself
// gives it to the component's owner).  -accept without -sizing keeps the
// text that an earlier accept stored; the server refuses a record without
// any.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

enum : unsigned {
    A = 1u << 0,  // accept
    S = 1u << 1,  // assign
    C = 1u << 2,  // create
    D = 1u << 3,  // delete
    R = 1u << 4,  // reject
    ALL = (1u << 5) - 1,
};

enum SizeFlag { ACCEPT, ASSIGN, BECOME, COMPONENT, CREATE, DELETE, FAMILY, FEATURE, OWNER, REJECT, RELEASE, SIZING,
                TO, VERBOSE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name,
                   VLIST = CmdValue::list;

constexpr CmdFlag sizeFlags[] = {
    {"-accept", VNONE, 0, 0, 0},          {"-assign", VNONE, 0, 0, 0},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},         {"-component", VCOLUMNS, COMPONENT_NAME_LIMIT, ALL, 0},
    {"-create", VNONE, 0, 0, 0},          {"-delete", VNONE, 0, 0, 0},
    {"-family", VNAME, 64, 0, 0},         {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, ALL, 0},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, A | D | R},  {"-reject", VNONE, 0, 0, 0},
    {"-release", VCOLUMN, RELEASE_NAME_LIMIT, ALL, 0},      cmdTextFlag("-sizing", COLTEXT_SIZING, 0, ALL & ~A, CmdChars::lines),
    {"-to", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~S},      {"-verbose", VNONE, 0, 0, 0},
};
static_assert(sizeof sizeFlags / sizeof sizeFlags[0] == NUM_FLAGS, "one row per flag number");

// The act on one item's record: returns the server's code.
using SizeAct = int (*)(const char *name, const char *component);

// Creates the record of one item, then gives it to -owner when one is named.
int createOne(const char *name, const char *component) {
    int rc = txSizeCreate(name, component, cmdValue(RELEASE), cmdRun.msg);
    if (rc == 0 && cmdValue(OWNER) != nullptr) {
        // The creation's reply text goes out before the assignment's.
        out(cmdRun.msg, stdout);
        rc = txSizeAssign(name, component, cmdValue(RELEASE), cmdValue(OWNER), cmdRun.msg);
    }
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(233));
    return rc;
}

// Deletes the record of one item.
int deleteOne(const char *name, const char *component) {
    int rc = txSizeDelete(name, component, cmdValue(RELEASE), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(234));
    return rc;
}

// Gives the record of one item to -owner, else -to.
int assignOne(const char *name, const char *component) {
    const char *owner = cmdValue(OWNER) ? cmdValue(OWNER) : cmdValue(TO);
    return cmdObject(txSizeAssign(name, component, cmdValue(RELEASE), owner, cmdRun.msg));
}

// Accepts the record of one item with -sizing.
int acceptOne(const char *name, const char *component) {
    return cmdObject(txSizeAccept(name, component, cmdValue(RELEASE), cmdValue(SIZING), cmdRun.msg));
}

// Rejects the record of one item.
int rejectOne(const char *name, const char *component) {
    return cmdObject(txSizeReject(name, component, cmdValue(RELEASE), cmdRun.msg));
}

// Runs act on every -feature in the order given, for every -component in
// turn.  Returns 0.
int eachItem(SizeAct act) {
    List *components = cmdList(COMPONENT);
    listRewind(components);
    while (!listEnd(components)) {
        const char *component = static_cast<const char *>(listGet(components));
        List *names = cmdList(FEATURE);
        listRewind(names);
        while (!listEnd(names)) act(static_cast<const char *>(listGet(names)), component);
    }
    return 0;
}

int accept() { return eachItem(acceptOne); }
int assign() { return eachItem(assignOne); }
int create() { return eachItem(createOne); }
int remove() { return eachItem(deleteOne); }
int reject() { return eachItem(rejectOne); }

// The action flags, in the order of their bits A, S, C, D, R.
constexpr CmdActionFlag sizeActions[] = {
    {ACCEPT, accept}, {ASSIGN, assign}, {CREATE, create}, {DELETE, remove}, {REJECT, reject}};

constexpr CmdCommand sizeCommand = {
    "Size", 229, sizeFlags, NUM_FLAGS, sizeActions, sizeof sizeActions / sizeof sizeActions[0], false,
};

}  // namespace

// Runs the Size command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(sizeCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(ASSIGN) && !hadFlag(OWNER) && !hadFlag(TO)) return error(msgGet(117, "-owner"));
    if (hadFlag(OWNER) && hadFlag(TO)) return error(msgGet(1890, "-owner", "-to"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

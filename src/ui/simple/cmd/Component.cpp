// Component.cpp - the command-line client for components: creates, deletes,
// re-creates, changes and shows the components named on its command line,
// and links them under further parents or unlinks them, one transaction per
// component, over one session with the family's server.
//
// The run is the framework's (cmd.h) on the flag table below.  The
// graphical client's lines ("Component  -create net ui -parent root
// -process prc", "Component -long -view net", "Component -link %s -parent
// %s", ...) are ordinary command lines of this table.
#include "cmd.h"
#include "namelimits.h"
#include "etc.h"
#include "txcl.h"

namespace {

// The actions, by their bit in the flag table.
enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
    L = 1u << 2,  // link
    M = 1u << 3,  // modify
    R = 1u << 4,  // recreate
    U = 1u << 5,  // unlink
    V = 1u << 6,  // view
};

enum ComponentFlag { BECOME, CREATE, DELETE, DESCRIPTION, FAMILY, LINK, LONG, MODIFY, NAME, OWNER, PARENT, PROCESS,
                     PROCESSINFO, RECREATE, UNLINK, VERBOSE, VIEW, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list;

constexpr CmdFlag componentFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-create", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0, CmdChars::name},
    {"-delete", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0},
    cmdTextFlag("-description", COLTEXT_DESCRIPTION, 0, D | L | R | U | V),
    {"-family", VNAME, 64, 0, 0},
    {"-link", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0},
    {"-long", VNONE, 0, 0, C | D | L | M | R | U},
    {"-modify", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0},
    {"-name", VCOLUMN, COMPONENT_NAME_LIMIT, 0, C | D | L | R | U | V, CmdChars::name},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, D | L | R | U | V},
    {"-parent", VCOLUMN, COMPONENT_NAME_LIMIT, C | L | R | U, D | M | V},
    {"-process", VCOLUMN, PROCESS_NAME_LIMIT, C, D | L | R | U | V},
    {"-processInfo", VNONE, 0, 0, C | D | L | M | R | U},
    {"-recreate", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0},
    {"-unlink", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0},
    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VCOLUMNS, COMPONENT_NAME_LIMIT, 0, 0},
};

// Returns the value of a flag, or NULL.
const char *value(int flag) { return cmdValue(flag); }

// Creates one component.  Returns 0.
int createComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    int rc = txCompCreate(name, value(PARENT), value(OWNER), value(PROCESS), value(DESCRIPTION), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(54, name));
    return 0;
}

// Deletes one component.  Returns 0.
int deleteComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    if (cmdObject(txCompDelete(name, cmdRun.msg)) == 0) cmdSuccess(msgGet(55, name));
    return 0;
}

// Links one component under -parent.  Returns 0.
int linkComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    if (cmdObject(txCompLink(name, value(PARENT), cmdRun.msg)) == 0) cmdSuccess(msgGet(385, name, value(PARENT)));
    return 0;
}

// Changes one component.  Returns 0.
int modifyComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    int rc = txCompModify(name, value(NAME), value(OWNER), value(DESCRIPTION), value(PROCESS), cmdRun.msg);
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(56, name));
    return 0;
}

// Re-creates one deleted component under -parent.  Returns 0.
int recreateComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    if (cmdObject(txCompRecreate(name, value(PARENT), cmdRun.msg)) == 0) cmdSuccess(msgGet(57, name));
    return 0;
}

// Unlinks one component from -parent.  Returns 0.
int unlinkComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    if (cmdObject(txCompUnlink(name, value(PARENT), cmdRun.msg)) == 0) {
        cmdSuccess(msgGet(386, name, value(PARENT)));
    }
    return 0;
}

// Shows one component: view kind 3 with -long, 4 with -processInfo, else 0.
// Returns 0.
int viewComponent(void *item) {
    const char *name = static_cast<const char *>(item);
    int kind = hadFlag(LONG) ? 3 : hadFlag(PROCESSINFO) ? 4 : 0;
    cmdObject(txCompView(name, kind, cmdRun.msg));
    return 0;
}

int create() { return listTraverse(cmdList(CREATE), createComponent); }
int del() { return listTraverse(cmdList(DELETE), deleteComponent); }
int link() { return listTraverse(cmdList(LINK), linkComponent); }
int modify() { return listTraverse(cmdList(MODIFY), modifyComponent); }
int recreate() { return listTraverse(cmdList(RECREATE), recreateComponent); }
int unlink() { return listTraverse(cmdList(UNLINK), unlinkComponent); }
int view() { return listTraverse(cmdList(VIEW), viewComponent); }

// The action flags, in the order of their bits C to V.
constexpr CmdActionFlag componentActions[] = {
    {CREATE, create}, {DELETE, del}, {LINK, link}, {MODIFY, modify}, {RECREATE, recreate}, {UNLINK, unlink},
    {VIEW, view},
};

constexpr CmdCommand componentCommand = {
    "Component", 46, componentFlags, NUM_FLAGS, componentActions,
    sizeof componentActions / sizeof componentActions[0], false,
};

}  // namespace

// Runs the Component command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(componentCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(MODIFY) && !hadFlag(NAME) && !hadFlag(OWNER) && !hadFlag(DESCRIPTION) && !hadFlag(PROCESS)) {
        return error(msgGet(219));
    }
    if (hadFlag(LONG) && hadFlag(PROCESSINFO)) return error(msgGet(118, "-processInfo"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

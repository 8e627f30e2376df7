// bench_session - the session of bench_wire's own clients as a program: a
// command-line client built from the clients' libraries, linked as they
// are linked, that runs their start (cmdStart: the catalogue, the locale,
// the login lookup, the reading of its arguments), connects and starts the
// session (cmdSession), shows the users named by -view and ends the session
// (cmdFinish).  bench_wire runs it once for every session, so that each of
// its sessions pays a program's start as a user's script does.
//
// Usage: bench_session -view login... [-family address] [-become login]
// [-verbose]: User's flags of that action, and so User's usage text; the
// view goes to standard output, every failure to standard error, and the
// exit status is the clients' rule (1 before the session, else the count
// of failed views).
#include "cmd.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

enum SessionFlag { BECOME, FAMILY, VERBOSE, VIEW, NUM_FLAGS };

constexpr CmdFlag sessionFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-family", CmdValue::name, 64, 0, 0},
    {"-verbose", CmdValue::none, 0, 0, 0},
    {"-view", VCOLUMNS, LOGIN_NAME_LIMIT, 0, 0},
};

// Shows one user (view kind 0, as "User -view").  Returns 0.
int viewUser(void *item) {
    cmdObject(txUserView(static_cast<const char *>(item), 0, cmdRun.msg));
    return 0;
}

// Shows every user named by -view.  Returns 0.
int view() { return listTraverse(cmdList(VIEW), viewUser); }

constexpr CmdActionFlag sessionActions[] = {{VIEW, view}};

constexpr CmdCommand sessionCommand = {
    "bench_session", 149, sessionFlags, NUM_FLAGS, sessionActions, 1, false, false,
};

}  // namespace

// Runs one session.  Returns the exit status.
int main(int argc, char **argv) {
    cmdStart(sessionCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (cmdSession() != 0) return 1;
    actionRun();
    return cmdFinish();
}

// cmdrun.cpp - the run of a command-line client, from the usage message to
// the exit status, on the command's constexpr tables (see cmd.h).
//
// The run passes once through: arguments read into cmdRun, flag rules,
// checks, connection and session start, the action for every object named,
// disconnection.  Before the connection every failure ends the process with
// exit status 1; once objects are acted on, the exit status is the number of
// failed objects (held at 255).
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "netcl.h"
#include "txcl.h"

CmdRun cmdRun;

static struct {
    int badFlags[CMD_MAX_FLAGS + 1];   // the refused flags of the run's action
    int needFlags[CMD_MAX_FLAGS + 1];  // its required flags
} run;

// Reads the value of flag number f of the command by the flag's kind into
// cmdRun, and takes the framework's own flags (-family, -become, -verbose).
static void readFlag(const CmdCommand &command, int f) {
    const CmdFlag &flag = command.flags[f];
    switch (flag.value) {
    case CmdValue::none: break;
    case CmdValue::name: cmdRun.values[f] = cmdGetOption(flag.limit, flag.chars); break;
    case CmdValue::bytes: cmdRun.values[f] = cmdGetOptionMBS(flag.limit, flag.chars); break;
    case CmdValue::text: cmdRun.values[f] = cmdGetOptionText(flag.limit, flag.chars); break;
    case CmdValue::textColumn: cmdRun.values[f] = cmdGetOptionText(flag.limit, flag.chars, flag.column); break;
    case CmdValue::list: cmdRun.lists[f] = cmdGetOptionList(flag.limit, flag.chars); break;
    case CmdValue::listBytes: cmdRun.lists[f] = cmdGetOptionListMBS(flag.limit, flag.chars); break;
    case CmdValue::column: cmdRun.values[f] = cmdGetOptionColumn(flag.limit, flag.chars, flag.widthMessage); break;
    case CmdValue::listColumn: cmdRun.lists[f] = cmdGetOptionListColumn(flag.limit, flag.chars); break;
    }
    if (strcmp(flag.name, "-family") == 0) cmdRun.family = cmdRun.values[f];
    if (strcmp(flag.name, "-become") == 0) cmdRun.effectiveLogin = cmdRun.values[f];
    if (strcmp(flag.name, "-verbose") == 0) cmdRun.verbose = 1;
    for (int a = 0; a < command.numActions; a++) {
        if (command.actions[a].flag != f) continue;
        cmdActionLists(command, a, run.badFlags, run.needFlags);
        actionSet(command.actions[a].routine, run.badFlags, run.needFlags);
    }
}

// Opens the catalogue, reads the arguments and tests the flag rules; see
// cmd.h.  Ends the process with exit status 1 on any failure.
void cmdStart(const CmdCommand &command, int argc, char **argv) {
    // A client takes from its locale the characters of names and texts
    // (LC_CTYPE) and nothing else: it formats no dates, decimals or sorted
    // lists, its system error texts are the untranslated ones (errnoText)
    // and catopen finds the catalogue through LANG, so LC_MESSAGES would
    // be a file read at every start for nothing.
    static const int categories[] = {LC_CTYPE};
    msgInitCategories(categories, sizeof categories / sizeof categories[0]);
    cmdRun.command = &command;
    cmdRun.errors = 0;
    cmdRun.verbose = 0;
    cmdRun.msg[0] = '\0';
    cmdRun.fixedFlags[0] = '\0';
    cmdRun.fieldValues[0] = '\0';
    for (int f = 0; f < CMD_MAX_FLAGS; f++) {
        cmdRun.values[f] = nullptr;
        cmdRun.lists[f] = nullptr;
    }
    if (argc < 2) cmdError(msgGet(command.usage));
    cmdRun.realLogin = passwdName();
    cmdRun.effectiveLogin = env("TAVO_BECOME");
    cmdRun.family = env("TAVO_FAMILY");
    cmdRun.defaultRelease = command.defaultRelease ? env("TAVO_RELEASE") : nullptr;
    cmdNew(argc, argv);
    while (!cmdEnd()) {
        if (command.configFields && cmdGetField(command.numFlags, command.flags)) continue;
        readFlag(command, cmdGetFlag(command.numFlags, command.flags, command.laterFlags));
    }
    if (actionCheckFlags(command.flags) != 0) exit(1);
}

// The checks of every command: a family (121), and the family address
// (limit 64) and the effective login (the name table's login row, held to
// its column's bytes as well) pass the name check of a name that finds
// what exists (214, the value escaped).  Returns 0, or 1
// after the messages.
int cmdCheckFamily() {
    if (cmdRun.family == nullptr) return error(msgGet(121));
    if (checkName(cmdRun.family, 64) != 0) return cmdValueError(214, cmdRun.family);
    if (cmdRun.effectiveLogin && checkColumnName(cmdRun.effectiveLogin, LOGIN_NAME_LIMIT) != 0) {
        return cmdValueError(214, cmdRun.effectiveLogin);
    }
    return 0;
}

// Connects and starts the session; see cmd.h.  Returns 0 or 1.
int cmdSession() {
    char *address = strsave(cmdRun.family);  // netConnect splits it in place
    int rc = netConnect(address);
    free(address);
    if (rc != 0) return 1;
    rc = txInit(cmdRun.effectiveLogin, cmdRun.realLogin, cmdRun.verbose, cmdRun.msg);
    if (cmdRun.msg[0] != '\0') out(cmdRun.msg, stderr);
    if (rc != 0) {
        netDisconnect();
        return 1;
    }
    return 0;
}

// Ends the action for one object; see cmd.h.  Returns rc.
int cmdObject(int rc) {
    if (rc != 0) {
        cmdRun.errors++;
        if (cmdRun.msg[0] != '\0') out(cmdRun.msg, stderr);
    } else if (cmdRun.msg[0] != '\0') {
        out(cmdRun.msg, stdout);
    }
    cmdRun.msg[0] = '\0';
    return rc;
}

// Writes text to standard output when -verbose was given.  Returns 0.
int cmdSuccess(char *text) {
    if (cmdRun.verbose) out(text, stdout);
    return 0;
}

// Ends the session.  Returns the exit status of the run.
int cmdFinish() {
    netDisconnect();
    return cmdExitStatus(cmdRun.errors);
}

// Returns the exit status for errors failures: the count, held at 255.
int cmdExitStatus(int errors) {
    if (errors < 0) return 0;
    return errors > CMD_MAX_STATUS ? CMD_MAX_STATUS : errors;
}

// Returns the value of a flag given, NULL when it was not or has none.
const char *cmdValue(int flag) { return flag >= 0 && flag < CMD_MAX_FLAGS ? cmdRun.values[flag] : nullptr; }

// Returns the list of a list flag given, NULL when it was not.
List *cmdList(int flag) { return flag >= 0 && flag < CMD_MAX_FLAGS ? cmdRun.lists[flag] : nullptr; }

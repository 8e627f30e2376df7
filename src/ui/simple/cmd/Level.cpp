// Level.cpp - the command-line client for levels: creates, deletes,
// assigns, changes, shows, checks, commits and completes the levels of a
// release named on its command line, one transaction per level, over one
// session with the family's server.
//
// The run is the framework's (cmd.h).  Every message goes to standard
// error, every reply text of a successful transaction and every -verbose
// success sentence to standard output.  The exit status is 1 for a failure
// before the first call, else the number of failed levels.  A create with
// -owner gives the new level to that owner with an assign of its own; the
// check's report is fetched to standard output after its reply.  The new
// owner of -assign is -owner, as the usage text has it, or -to, as the
// graphical client's Modify Level Owner dialog sends it, never both.  The
// extraction of levels is not served by this command yet.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "clxfer.h"
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

// The actions, by their bit in the flag table and their row in
// levelActions.
enum : unsigned {
    A = 1u << 0,  // assign
    K = 1u << 1,  // check
    M = 1u << 2,  // commit
    P = 1u << 3,  // complete
    C = 1u << 4,  // create
    D = 1u << 5,  // delete
    O = 1u << 6,  // modify
    V = 1u << 7,  // view
    X = 1u << 8,  // extract
    ALL = A | K | M | P | C | D | O | V | X,
};

enum LevelFlag {
    ASSIGN, BECOME, CHECK, COMMIT, COMPLETE, CREATE, DELETE, FAMILY, LONG, MODIFY,
    NAME, OWNER, RELEASE, TYPE, VERBOSE, VIEW, EXTRACT, ROOT, NODE, NOKEYS, FULL, FMASK, DMASK, UID, GID, CRLF,
    TO, NUM_FLAGS
};

// The rows from -extract on (the extraction's flags, -to) came after the
// others were in use: "-t", "-n", "-r", "-f", "-d" and "-cr" keep meaning
// -type, -name, -release, -family, -delete and -create.
constexpr int LATER_FLAGS = EXTRACT;

// Level and release names: the 31 characters of their columns.
constexpr int LEVEL_LIMIT = LEVEL_NAME_LIMIT;

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VLIST = CmdValue::list,
                   VBYTES = CmdValue::bytes;

// The flag table: name, value, limit, required by, refused by.
constexpr CmdFlag levelFlags[] = {
    {"-assign", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-check", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-commit", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-complete", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-create", VCOLUMNS, LEVEL_LIMIT, 0, 0, CmdChars::name},
    {"-delete", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-long", VNONE, 0, 0, ALL & ~(K | V)},
    {"-modify", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-name", VCOLUMN, LEVEL_LIMIT, 0, ALL & ~O, CmdChars::name},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~(A | C)},
    {"-release", VCOLUMN, RELEASE_NAME_LIMIT, ALL, 0},
    {"-type", VCOLUMN, LEVEL_TYPE_NAME_LIMIT, 0, ALL & ~(C | O)},
    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-extract", VCOLUMNS, LEVEL_LIMIT, 0, 0},
    {"-root", VBYTES, 196, X, ALL & ~X},
    {"-node", VBYTES, 128, X, ALL & ~X},
    {"-nokeys", VNONE, 0, 0, ALL & ~X},
    {"-full", VNONE, 0, 0, ALL & ~X},
    {"-fmask", VBYTES, 8, 0, ALL & ~X},
    {"-dmask", VBYTES, 8, 0, ALL & ~X},
    {"-uid", VBYTES, 11, 0, ALL & ~X},
    {"-gid", VBYTES, 11, 0, ALL & ~X},
    {"-crlf", VNONE, 0, 0, ALL & ~X},
    {"-to", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~A},
};
static_assert(sizeof levelFlags / sizeof levelFlags[0] == NUM_FLAGS, "one row per flag number");

// One level's action: the level name; returns the server's code.
using LevelAct = int (*)(const char *level);

const char *release() { return cmdValue(RELEASE); }

// Refuses a level name that cannot be the name of a map file (the check
// of release and level names); counts the failure.  Returns 0 or 1.
int badName(const char *name) {
    if (checkRelLvlName(name, LEVEL_LIMIT) == 0) return 0;
    cmdRun.errors++;
    return 1;
}

// Creates the level and, with -owner, gives it to the owner.
int createLevel(const char *level) {
    if (badName(level)) return 1;
    int rc = txLevelCreate(level, release(), cmdValue(TYPE), cmdRun.msg);
    if (rc == 0 && cmdValue(OWNER) != nullptr) {
        if (cmdRun.msg[0] != '\0') out(cmdRun.msg, stdout);
        rc = txLevelAssign(level, release(), cmdValue(OWNER), cmdRun.msg);
    }
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(37, level, release()));
    return rc;
}

// Deletes the level.
int deleteLevel(const char *level) {
    int rc = cmdObject(txLevelDelete(level, release(), cmdRun.msg));
    if (rc == 0) cmdSuccess(msgGet(40, level, release()));
    return rc;
}

// Gives the level to -owner, else -to.
int assignLevel(const char *level) {
    const char *owner = cmdValue(OWNER) ? cmdValue(OWNER) : cmdValue(TO);
    int rc = cmdObject(txLevelAssign(level, release(), owner, cmdRun.msg));
    if (rc == 0) cmdSuccess(msgGet(38, level, release()));
    return rc;
}

// Renames the level (-name) or changes its type (-type); one of them must
// be given.
int modifyLevel(const char *level) {
    if (cmdValue(NAME) != nullptr && badName(cmdValue(NAME))) return 1;
    if (!hadFlag(NAME) && !hadFlag(TYPE)) {
        cmdRun.errors += error(msgGet(219));
        return 1;
    }
    int rc = cmdObject(txLevelModify(level, cmdValue(NAME), release(), cmdValue(TYPE), cmdRun.msg));
    if (rc == 0) cmdSuccess(msgGet(41, level, release()));
    return rc;
}

// Shows the level, with -long its members too.
int viewLevel(const char *level) {
    return cmdObject(txLevelView(level, release(), hadFlag(LONG) ? 3 : 0, cmdRun.msg));
}

// Checks the level (the long check with -long); the report goes to
// standard output.
int checkLevel(const char *level) {
    int rc = txLevelCheck(level, release(), hadFlag(LONG) ? 1 : 0, cmdRun.msg);
    if (rc == 0) {
        fflush(stdout);
        // A write to standard output that fails is the output's fault, not
        // the server's (the rest of the list is still read).
        int got = getFileFromServer(STDOUT_FILENO);
        if (got != 0) rc = got == 2 ? error(msgGet(1897)) : clExchangeFailed("rqFileFromServer");
    }
    return cmdObject(rc);
}

// Commits the level.
int commitLevel(const char *level) {
    int rc = cmdObject(txLevelCommit(level, release(), cmdRun.msg));
    if (rc == 0) cmdSuccess(msgGet(39, level, release()));
    return rc;
}

// Extracts the level's files below -root on -node after testing -fmask,
// -dmask, -uid and -gid.
int extractLevel(const char *level) {
    int fileMode = 0, dirMode = 0;
    if (cmdValue(FMASK) && cmdOctalMode(cmdValue(FMASK), &fileMode) != 0) {
        cmdRun.errors += error(msgGet(836));
        return 1;
    }
    if (cmdValue(DMASK) && cmdOctalMode(cmdValue(DMASK), &dirMode) != 0) {
        cmdRun.errors += error(msgGet(837));
        return 1;
    }
    if (cmdValue(UID) && !isNumberString(cmdValue(UID))) {
        cmdRun.errors += error(msgGet(838));
        return 1;
    }
    if (cmdValue(GID) && !isNumberString(cmdValue(GID))) {
        cmdRun.errors += error(msgGet(839));
        return 1;
    }
    int rc = cmdObject(txLevelExtract(level, release(), cmdValue(ROOT), cmdValue(NODE), nullptr, hadFlag(NOKEYS),
                                      hadFlag(FULL), fileMode, dirMode, cmdValue(UID), cmdValue(GID), hadFlag(CRLF),
                                      cmdRun.msg));
    return rc;
}

// Completes the level.
int completeLevel(const char *level) { return cmdObject(txLevelComplete(level, release(), cmdRun.msg)); }

struct {
    LevelAct act;  // the routine of the running action
} lvl;

// Runs the action's routine on one level.  Returns 0.
int eachLevel(void *item) {
    lvl.act(static_cast<const char *>(item));
    return 0;
}

// Runs act on every level of the action flag.  Returns 0.
int levels(int flag, LevelAct act) {
    lvl.act = act;
    return listTraverse(cmdList(flag), eachLevel);
}

int assign() { return levels(ASSIGN, assignLevel); }
int check() { return levels(CHECK, checkLevel); }
int commit() { return levels(COMMIT, commitLevel); }
int complete() { return levels(COMPLETE, completeLevel); }
int create() { return levels(CREATE, createLevel); }
int del() { return levels(DELETE, deleteLevel); }
int modify() { return levels(MODIFY, modifyLevel); }
int view() { return levels(VIEW, viewLevel); }
int extract() { return levels(EXTRACT, extractLevel); }

// The action flags, in the order of their bits A to V.
constexpr CmdActionFlag levelActions[] = {
    {ASSIGN, assign}, {CHECK, check}, {COMMIT, commit}, {COMPLETE, complete},
    {CREATE, create}, {DELETE, del},  {MODIFY, modify}, {VIEW, view}, {EXTRACT, extract},
};

constexpr CmdCommand levelCommand = {
    "Level", 26, levelFlags, NUM_FLAGS, levelActions, sizeof levelActions / sizeof levelActions[0], false,
    false, LATER_FLAGS,
};

}  // namespace

// Runs the Level command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(levelCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(ASSIGN) && !hadFlag(OWNER) && !hadFlag(TO)) return error(msgGet(117, "-owner"));
    if (hadFlag(OWNER) && hadFlag(TO)) return error(msgGet(1890, "-owner", "-to"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

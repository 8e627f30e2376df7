// User.cpp - the command-line client for users: creates, deletes,
// re-creates, changes and shows the users named on its command line, one
// transaction per user, and describes the family's configurable fields of
// users, over one session with the family's server.
//
// Beside the flags of its usage text it takes the words that the graphical
// client writes: "User -create  -login jsmith -address ..." (the login given
// by -login after an empty -create), "+super" to grant superuser authority
// and "-super" to revoke it, and "User -raw -configInfo".  Every flag that
// is in no row of the table is a configurable field of users ("-field
// value"), checked by the server.
#include <cstring>
#include <string>
#include <vector>

#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

// The actions, by their bit in the flag table.
enum : unsigned {
    I = 1u << 0,  // configInfo
    C = 1u << 1,  // create
    D = 1u << 2,  // delete
    M = 1u << 3,  // modify
    R = 1u << 4,  // recreate
    V = 1u << 5,  // view
};

enum UserFlag { GRANT, ADDRESS, AREA, BECOME, CONFIGINFO, CREATE, DELETE, FAMILY, LOGIN, LONG, MODIFY, NAME, RAW,
                RECREATE, REVOKE, SUPERUSER, VERBOSE, VIEW, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name,
                   VLIST = CmdValue::list;

constexpr unsigned NOT_CM = I | D | R | V;  // the actions that change no property

constexpr CmdFlag userFlags[] = {
    {"+super", VNONE, 0, 0, NOT_CM},
    cmdColumnWordFlag("-address", COLTEXT_ADDRESS, C, NOT_CM),
    cmdTextFlag("-area", COLTEXT_AREA, 0, NOT_CM),
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-configInfo", VNONE, 0, 0, 0},
    {"-create", VCOLUMNS, LOGIN_NAME_LIMIT, 0, 0, CmdChars::name},
    {"-delete", VCOLUMNS, LOGIN_NAME_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-login", VCOLUMN, LOGIN_NAME_LIMIT, 0, NOT_CM, CmdChars::name},
    {"-long", VNONE, 0, 0, I | C | D | M | R},
    {"-modify", VCOLUMNS, LOGIN_NAME_LIMIT, 0, 0},
    cmdTextFlag("-name", COLTEXT_FULL_NAME, 0, NOT_CM),
    {"-raw", VNONE, 0, 0, C | D | M | R | V},
    {"-recreate", VCOLUMNS, LOGIN_NAME_LIMIT, 0, 0},
    {"-super", VNONE, 0, 0, NOT_CM},
    {"-superuser", VNAME, 8, 0, NOT_CM, CmdChars::name},
    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VCOLUMNS, LOGIN_NAME_LIMIT, 0, 0},
};

// Returns the value of a flag, or NULL.
const char *value(int flag) { return cmdValue(flag); }

// The superuser word to send: "yes" for +super, "no" for -super, the value
// of -superuser, else NULL.
const char *superWord() {
    if (hadFlag(GRANT)) return "yes";
    if (hadFlag(REVOKE)) return "no";
    return value(SUPERUSER);
}

// The configurable-field words, NULL when there are none.
const char *fixedFlags() { return cmdRun.fixedFlags[0] ? cmdRun.fixedFlags : nullptr; }
const char *fieldValues() { return cmdRun.fieldValues[0] ? cmdRun.fieldValues : nullptr; }

// Creates one user.  Returns 0.
int createUser(void *item) {
    const char *login = static_cast<const char *>(item);
    int rc = txUserCreate(login, value(NAME), value(AREA), value(ADDRESS), superWord(), fixedFlags(), fieldValues(),
                          cmdRun.msg);
    cmdObject(rc);
    return 0;
}

// Deletes one user.  Returns 0.
int deleteUser(void *item) {
    cmdObject(txUserDelete(static_cast<const char *>(item), cmdRun.msg));
    return 0;
}

// Changes one user.  Returns 0.
int modifyUser(void *item) {
    const char *login = static_cast<const char *>(item);
    int rc = txUserModify(login, value(LOGIN), value(NAME), value(AREA), value(ADDRESS), superWord(), fixedFlags(),
                          fieldValues(), cmdRun.msg);
    cmdObject(rc);
    return 0;
}

// Re-creates one deleted user.  Returns 0.
int recreateUser(void *item) {
    cmdObject(txUserRecreate(static_cast<const char *>(item), cmdRun.msg));
    return 0;
}

// Shows one user, in the long form (view kind 3) with -long.  Returns 0.
int viewUser(void *item) {
    cmdObject(txUserView(static_cast<const char *>(item), hadFlag(LONG) ? 3 : 0, cmdRun.msg));
    return 0;
}

// Describes the configurable fields of users, one line each with -raw.
int configInfo() {
    cmdObject(txUserConfig(hadFlag(RAW), cmdRun.msg));
    return 0;
}

int create() { return listTraverse(cmdList(CREATE), createUser); }
int del() { return listTraverse(cmdList(DELETE), deleteUser); }
int modify() { return listTraverse(cmdList(MODIFY), modifyUser); }
int recreate() { return listTraverse(cmdList(RECREATE), recreateUser); }
int view() { return listTraverse(cmdList(VIEW), viewUser); }

// The action flags, in the order of their bits I to V.
constexpr CmdActionFlag userActions[] = {
    {CONFIGINFO, configInfo}, {CREATE, create}, {DELETE, del}, {MODIFY, modify}, {RECREATE, recreate}, {VIEW, view},
};

constexpr CmdCommand userCommand = {
    "User", 149, userFlags, NUM_FLAGS, userActions, sizeof userActions / sizeof userActions[0], false, true,
};

// True when arg is a value rather than a flag (the framework's rule).
bool isValue(const char *arg) {
    return arg == nullptr || !((arg[0] == '-' || arg[0] == '+') && arg[1] != '\0' && !strpbrk(arg, " \t"));
}

// The graphical client's create line names the login with -login after an
// empty -create: such a line is read as "-create <login>".  Returns the
// argument vector to read (argv itself when nothing moves).
char **createLine(int *argc, char **argv, std::vector<char *> *moved) {
    int create = -1, login = -1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-create") == 0 && (i + 1 >= *argc || !isValue(argv[i + 1]))) create = i;
        if (strcmp(argv[i], "-login") == 0 && i + 1 < *argc && isValue(argv[i + 1])) login = i;
    }
    if (create < 0 || login < 0) return argv;
    for (int i = 0; i < *argc; i++) {
        if (i == login || i == login + 1) continue;
        moved->push_back(argv[i]);
        if (i == create) moved->push_back(argv[login + 1]);
    }
    *argc = static_cast<int>(moved->size());
    moved->push_back(nullptr);
    return moved->data();
}

}  // namespace

// Runs the User command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    std::vector<char *> moved;
    argv = createLine(&argc, argv, &moved);
    cmdStart(userCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(GRANT) + hadFlag(REVOKE) + hadFlag(SUPERUSER) > 1) return error(msgGet(118, "-superuser"));
    if (value(SUPERUSER) && strcmp(value(SUPERUSER), "yes") != 0 && strcmp(value(SUPERUSER), "no") != 0) {
        return error(msgGet(214, value(SUPERUSER)));
    }
    bool changes = hadFlag(CREATE) || hadFlag(MODIFY);
    if (!changes && cmdRun.fieldValues[0] != '\0') {
        std::string flag = std::string("-") + std::string(cmdRun.fieldValues).substr(0, strcspn(cmdRun.fieldValues, " "));
        return error(msgGet(115, flag.c_str()));
    }
    if (hadFlag(MODIFY) && !hadFlag(LOGIN) && !hadFlag(NAME) && !hadFlag(AREA) && !hadFlag(ADDRESS) &&
        superWord() == nullptr && cmdRun.fieldValues[0] == '\0') {
        return error(msgGet(161));
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

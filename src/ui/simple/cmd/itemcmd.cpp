// itemcmd.cpp - the body of the Defect and Feature commands: opens a defect
// or feature, and comments on, assigns, changes and shows the ones named on
// its command line, one transaction per item, over one session with the
// family's server; describes the kind's configurable fields.  Every flag
// that is in no row of the table is a configurable field of the kind
// ("-field value"), checked by the server.
//
// The run is the framework's (cmd.h) on the flag table of itemcmd.h.  The
// state changes of the usage texts (accept, cancel, design, reopen, return,
// review, size, verify) are refused with message 118 by this version.  Every
// message goes to standard error, every reply text of a successful
// transaction and every -verbose success sentence to standard output.  The
// exit status is 1 for a failure before the first call, else the number of
// failed items.
#include "itemcmd.h"

#include <cstring>
#include <string>

#include "etc.h"
#include "txcl.h"

namespace itemcmd {
namespace {

struct {
    bool defect;                    // Defect, else Feature
    CmdFlag flags[NUM_FLAGS];       // the kind's flag table
} item;

// Returns the value of a flag, or NULL.
const char *value(int flag) { return cmdValue(flag); }

// The configurable-field words of the run, NULL when there are none.
const char *fixedFlags() { return cmdRun.fixedFlags[0] ? cmdRun.fixedFlags : nullptr; }
const char *fieldValues() { return cmdRun.fieldValues[0] ? cmdRun.fieldValues : nullptr; }

// Opens one defect or feature; the name asked for is -name, else the
// server's next number.  Returns 0.
int open() {
    char newName[CL_NAME_SIZE] = "";
    int rc;
    if (item.defect) {
        rc = txDefectOpen(value(COMPONENT), value(PREFIX), value(SEVERITY), value(REFERENCE), value(ENVIRONMENT),
                          value(REMARKS), value(LEVEL), value(ABSTRACT), value(RELEASE), fixedFlags(),
                          fieldValues(), value(NAME), newName, cmdRun.msg);
    } else {
        rc = txFeatureOpen(value(COMPONENT), value(PREFIX), value(REFERENCE), value(REMARKS), value(ABSTRACT),
                           fixedFlags(), fieldValues(), value(NAME), newName, cmdRun.msg);
    }
    if (cmdObject(rc) == 0) cmdSuccess(msgGet(item.defect ? 59 : 260, newName));
    return 0;
}

// Adds the remarks to one item.  Returns 0.
int noteItem(void *name) {
    const char *n = static_cast<const char *>(name);
    cmdObject(item.defect ? txDefectComment(n, value(REMARKS), cmdRun.msg)
                          : txFeatureComment(n, value(REMARKS), cmdRun.msg));
    return 0;
}

// Gives one item a new component and/or owner.  Returns 0.
int assignItem(void *name) {
    const char *n = static_cast<const char *>(name);
    cmdObject(item.defect ? txDefectAssign(n, value(COMPONENT), value(OWNER), value(REMARKS), cmdRun.msg)
                          : txFeatureAssign(n, value(COMPONENT), value(OWNER), value(REMARKS), cmdRun.msg));
    return 0;
}

// Changes the fields of one item.  Returns 0.
int modifyItem(void *name) {
    const char *n = static_cast<const char *>(name);
    int rc;
    if (item.defect) {
        rc = txDefectModify(n, value(NAME), value(SEVERITY), value(ENVIRONMENT), value(PREFIX), value(REFERENCE),
                            value(LEVEL), value(ABSTRACT), value(ORIGINATOR), value(ANSWER), value(REMARKS),
                            value(RELEASE), fixedFlags(), fieldValues(), cmdRun.msg);
    } else {
        rc = txFeatureModify(n, value(NAME), value(PREFIX), value(REFERENCE), value(ABSTRACT), value(ORIGINATOR),
                             value(REMARKS), fixedFlags(), fieldValues(), cmdRun.msg);
    }
    if (cmdObject(rc) == 0 && item.defect) cmdSuccess(msgGet(68, n));
    return 0;
}

// Shows one item: the stanza, the long form (-long) or the process
// information (-processInfo); the text goes to standard output as it
// arrives.  Returns 0.
int viewItem(void *name) {
    const char *n = static_cast<const char *>(name);
    int kind = hadFlag(LONG) ? 3 : hadFlag(PROCESSINFO) ? 4 : 0;
    cmdObject(item.defect ? txDefectView(n, kind, cmdRun.msg) : txFeatureView(n, kind, cmdRun.msg));
    return 0;
}

// Describes the kind's configurable fields, one line each with -raw.
int configInfo() {
    cmdObject(item.defect ? txDefectConfig(hadFlag(RAW), cmdRun.msg) : txFeatureConfig(hadFlag(RAW), cmdRun.msg));
    return 0;
}

// A state change of a later version: refused for the run.
int notYet(int flag) {
    cmdRun.errors += error(msgGet(118, itemFlags[flag].name));
    return 0;
}

int note() { return listTraverse(cmdList(NOTE), noteItem); }
int assign() { return listTraverse(cmdList(ASSIGN), assignItem); }
int modify() { return listTraverse(cmdList(MODIFY), modifyItem); }
int view() { return listTraverse(cmdList(VIEW), viewItem); }
int accept() { return notYet(ACCEPT); }
int cancel() { return notYet(CANCEL); }
int design() { return notYet(DESIGN); }
int reopen() { return notYet(REOPEN); }
int ret() { return notYet(RETURN); }
int review() { return notYet(REVIEW); }
int size() { return notYet(SIZE); }
int verify() { return notYet(VERIFY); }

// The action flags, in the order of their bits A to V.
constexpr CmdActionFlag itemActions[] = {
    {ACCEPT, accept}, {ASSIGN, assign}, {CANCEL, cancel}, {CONFIGINFO, configInfo}, {DESIGN, design},
    {MODIFY, modify}, {NOTE, note},     {OPEN, open},     {REOPEN, reopen},         {RETURN, ret},
    {REVIEW, review}, {SIZE, size},     {VERIFY, verify}, {VIEW, view},
};

// The kind's command: Feature refuses the defect's own fields everywhere.
CmdCommand makeCommand(bool defect) {
    item.defect = defect;
    for (int f = 0; f < NUM_FLAGS; f++) item.flags[f] = itemFlags[f];
    if (!defect) {
        for (int f : defectOnlyFlags) item.flags[f].badBy = ALL;
    }
    return {defect ? "Defect" : "Feature", defect ? 58 : 259, item.flags, NUM_FLAGS, itemActions,
            sizeof itemActions / sizeof itemActions[0], false, true};
}

// True when a modification names something to change.
bool anyChange() {
    for (int f : {ABSTRACT, ANSWER, ENVIRONMENT, LEVEL, NAME, ORIGINATOR, PREFIX, REFERENCE, RELEASE, SEVERITY}) {
        if (hadFlag(f)) return true;
    }
    return false;
}

}  // namespace

// Runs the command; see itemcmd.h.
int itemMain(bool defect, int argc, char **argv) {
    static CmdCommand command;
    command = makeCommand(defect);
    cmdStart(command, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    if (hadFlag(LONG) && hadFlag(PROCESSINFO)) return error(msgGet(118, "-processInfo"));
    // Field arguments belong to an opening or a modification only.
    if (!hadFlag(OPEN) && !hadFlag(MODIFY) && cmdRun.fieldValues[0] != '\0') {
        std::string flag = std::string("-") + std::string(cmdRun.fieldValues).substr(0, strcspn(cmdRun.fieldValues, " "));
        return error(msgGet(115, flag.c_str()));
    }
    if (hadFlag(MODIFY) && !anyChange() && cmdRun.fieldValues[0] == '\0') return error(msgGet(219));
    if (hadFlag(ASSIGN) && !hadFlag(OWNER) && !hadFlag(COMPONENT)) return error(msgGet(117, "-owner"));
    if (cmdSession() != 0) return 1;
    actionRun();
    return cmdFinish();
}

}  // namespace itemcmd

// itemcmd.cpp - the body of the Defect and Feature commands: opens a defect
// or feature, and comments on, assigns, changes and shows the ones named on
// its command line, one transaction per item, over one session with the
// family's server; describes the kind's configurable fields.  Every flag
// that is in no row of the table is a configurable field of the kind
// ("-field value"), checked by the server.
//
// The run is the framework's (cmd.h) on the flag table of itemcmd.h.  The
// state changes (accept, cancel, design, reopen, return, review, size,
// verify) are one call each naming the target state word; the server's
// state table decides.  Every message goes to standard error, every reply
// text of a successful transaction and every -verbose success sentence to
// standard output.  The exit status is 1 for a failure before the first
// call, else the number of failed items.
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

// The state changes: the action flag, the target state word, and the
// success sentence of -verbose (0: none in the catalog for the kind).
struct StateChange {
    int flag;
    const char *target;
    int defectSuccess, featureSuccess;
};
constexpr StateChange stateChanges[] = {
    {ACCEPT, "working", 67, 0},  {CANCEL, "canceled", 67, 0}, {DESIGN, "design", 1193, 1196},
    {REOPEN, "open", 67, 0},     {RETURN, "returned", 67, 0}, {REVIEW, "review", 1195, 1198},
    {SIZE, "size", 1194, 1197},  {VERIFY, "verify", 67, 0},
};

// The change being run over the names of its flag.
const StateChange *change = nullptr;

// Moves one item to the target state of the change.  Returns 0.
int changeItem(void *name) {
    const char *n = static_cast<const char *>(name);
    int rc = item.defect ? txDefectChangeState(n, change->target, value(DUPLICATE), value(ANSWER), value(REMARKS),
                                               cmdRun.msg)
                         : txFeatureChangeState(n, change->target, value(DUPLICATE), value(REMARKS), cmdRun.msg);
    int success = item.defect ? change->defectSuccess : change->featureSuccess;
    if (cmdObject(rc) == 0 && success != 0) cmdSuccess(msgGet(success, n, change->target));
    return 0;
}

// Runs the state change of flag over its names.  Returns 0.
int changeAll(int flag) {
    for (const StateChange &c : stateChanges) {
        if (c.flag == flag) change = &c;
    }
    return listTraverse(cmdList(flag), changeItem);
}

int note() { return listTraverse(cmdList(NOTE), noteItem); }
int assign() { return listTraverse(cmdList(ASSIGN), assignItem); }
int modify() { return listTraverse(cmdList(MODIFY), modifyItem); }
int view() { return listTraverse(cmdList(VIEW), viewItem); }
int accept() { return changeAll(ACCEPT); }
int cancel() { return changeAll(CANCEL); }
int design() { return changeAll(DESIGN); }
int reopen() { return changeAll(REOPEN); }
int ret() { return changeAll(RETURN); }
int review() { return changeAll(REVIEW); }
int size() { return changeAll(SIZE); }
int verify() { return changeAll(VERIFY); }

// The action flags, in the order of their bits A to V.
constexpr CmdActionFlag itemActions[] = {
    {ACCEPT, accept}, {ASSIGN, assign}, {CANCEL, cancel}, {CONFIGINFO, configInfo}, {DESIGN, design},
    {MODIFY, modify}, {NOTE, note},     {OPEN, open},     {REOPEN, reopen},         {RETURN, ret},
    {REVIEW, review}, {SIZE, size},     {VERIFY, verify}, {VIEW, view},
};

}  // namespace

// The kind's command: Feature refuses the defect's own fields everywhere,
// and the answer too (no feature call takes one).
CmdCommand makeCommand(bool defect) {
    item.defect = defect;
    for (int f = 0; f < NUM_FLAGS; f++) item.flags[f] = itemFlags[f];
    if (!defect) {
        for (int f : defectOnlyFlags) item.flags[f].badBy = ALL;
        item.flags[ANSWER].needBy = 0;
        item.flags[ANSWER].badBy = ALL;
    }
    return {defect ? "Defect" : "Feature", defect ? 58 : 259, item.flags, NUM_FLAGS, itemActions,
            sizeof itemActions / sizeof itemActions[0], false, true};
}

namespace {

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

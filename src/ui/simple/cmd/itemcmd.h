// itemcmd.h - the command-line clients Defect and Feature: one program body
// for both kinds, each main naming its kind.  Read by Defect.cpp,
// Feature.cpp and the tests.
#pragma once

#include "cmd.h"
#include "namelimits.h"

namespace itemcmd {

// The actions, by their bit in the flag table's needBy and badBy columns
// and their row in the action table.
enum : unsigned {
    A = 1u << 0,   // accept
    S = 1u << 1,   // assign
    X = 1u << 2,   // cancel
    I = 1u << 3,   // configInfo
    D = 1u << 4,   // design
    M = 1u << 5,   // modify
    N = 1u << 6,   // note
    O = 1u << 7,   // open
    P = 1u << 8,   // reopen
    T = 1u << 9,   // return
    W = 1u << 10,  // review
    Z = 1u << 11,  // size
    Y = 1u << 12,  // verify
    V = 1u << 13,  // view
    ALL = (1u << 14) - 1,
};

// Flag numbers: the positions in itemFlags.
enum ItemFlag {
    ABSTRACT, ACCEPT, ANSWER, ASSIGN, BECOME, CANCEL, COMPONENT, CONFIGINFO, DESIGN, DUPLICATE,
    ENVIRONMENT, FAMILY, LEVEL, LONG, MODIFY, NAME, NOTE, OPEN, ORIGINATOR, OWNER,
    PREFIX, PROCESSINFO, RAW, REFERENCE, RELEASE, REMARKS, REOPEN, RETURN, REVIEW, SEVERITY,
    SIZE, VERBOSE, VERIFY, VIEW, NUM_FLAGS
};

inline constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VTEXT = CmdValue::text,
                          VLIST = CmdValue::list;

// The flag table of Defect: name, value, limit, required by, refused by.
// Feature refuses the defect's own fields (severity, environment, level,
// release) for every action.
inline constexpr CmdFlag itemFlags[] = {
    cmdTextFlag("-abstract", COLTEXT_ABSTRACT, 0, ALL & ~(M | O)),
    {"-accept", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-answer", VCOLUMN, ANSWER_NAME_LIMIT, A, ALL & ~(A | M | T)},
    {"-assign", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-cancel", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, O, ALL & ~(S | O)},
    {"-configInfo", VNONE, 0, 0, 0},
    {"-design", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-duplicate", VCOLUMN, ITEM_NAME_LIMIT, 0, ALL & ~T},
    {"-environment", VCOLUMN, ENV_NAME_LIMIT, 0, ALL & ~(M | O), CmdChars::name},
    {"-family", VNAME, 64, 0, 0},
    {"-level", VCOLUMN, LEVEL_NAME_LIMIT, 0, ALL & ~(M | O), CmdChars::name},
    {"-long", VNONE, 0, 0, ALL & ~V},
    {"-modify", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-name", VCOLUMN, ITEM_NAME_LIMIT, 0, ALL & ~(M | O), CmdChars::name},
    {"-note", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-open", VNONE, 0, 0, 0},
    {"-originator", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~M},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, ALL & ~S},
    {"-prefix", VCOLUMN, PREFIX_NAME_LIMIT, 0, ALL & ~(M | O)},
    {"-processInfo", VNONE, 0, 0, ALL & ~V},
    {"-raw", VNONE, 0, 0, ALL & ~I},
    cmdTextFlag("-reference", COLTEXT_REFERENCE, 0, ALL & ~(M | O)),
    {"-release", VCOLUMN, RELEASE_NAME_LIMIT, 0, ALL & ~(M | O)},
    // Design takes remarks but does not need them: the first design text
    // may come with a later design request.  The remarks take as many
    // characters as standard input keeps, held to the bytes of the notes'
    // column.
    {"-remarks", CmdValue::textColumn, CMD_STDIN_CHARS, N | O, I | V, CmdChars::lines, textColumn(COLTEXT_REMARKS)},
    {"-reopen", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-return", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-review", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-severity", VCOLUMN, SEVERITY_NAME_LIMIT, 0, ALL & ~(M | O)},
    {"-size", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-verbose", VNONE, 0, 0, 0},
    {"-verify", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
    {"-view", VCOLUMNS, ITEM_NAME_LIMIT, 0, 0},
};
static_assert(sizeof itemFlags / sizeof itemFlags[0] == NUM_FLAGS, "one row per flag number");

// The flags that only defects have.
inline constexpr int defectOnlyFlags[] = {ENVIRONMENT, LEVEL, RELEASE, SEVERITY};

// The command of the kind: its flag table (Feature's with the defect's own
// fields and the answer refused), actions and usage text.  The table lives
// until the next call.
CmdCommand makeCommand(bool defect);

// Runs the Defect (defect true) or Feature command.  Returns the exit status.
int itemMain(bool defect, int argc, char **argv);

}  // namespace itemcmd

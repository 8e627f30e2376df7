// releaseflags.h - the flag table of the Release command: the flag numbers,
// the bits of its seven actions, and for every flag its value, limit and the
// actions that require or refuse it.  Read by Release.cpp and by the tests.
#pragma once

#include "cmd.h"
#include "namelimits.h"

namespace releaseflags {

// The actions, by their bit in the flag table's needBy and badBy columns
// and their row in releaseActions.
enum : unsigned {
    C = 1u << 0,  // create
    D = 1u << 1,  // delete
    E = 1u << 2,  // extract
    L = 1u << 3,  // link
    M = 1u << 4,  // modify
    R = 1u << 5,  // recreate
    V = 1u << 6,  // view
};

// Flag numbers: the positions in releaseFlags.
enum ReleaseFlag {
    BECOME, COMMITTED, COMPONENT, CREATE, DATE, DEFECT, DELETE, DESCRIPTION, EXTRACT, FAMILY,
    FEATURE, LINK, MODIFY, NAME, NODE, NOKEYS, OWNER, RECREATE, ROOT, TO,
    VERBOSE, VIEW, FMASK, DMASK, UID, GID, CRLF, PROCESS, ENVIRONMENT, TESTER,
    APPROVER, PROCESSINFO, NUM_FLAGS
};

// Short names of the value kinds for the table.
inline constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VBYTES = CmdValue::bytes,
                          VTEXT = CmdValue::text, VLIST = CmdValue::list;

// The flag table: name, value, limit, required by, refused by.
inline constexpr CmdFlag releaseFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-committed", VNONE, 0, 0, C | D | M | R | V},
    {"-component", VCOLUMN, COMPONENT_NAME_LIMIT, 0, D | E | L | R | V},
    {"-create", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0, CmdChars::name},
    {"-date", VBYTES, 26, 0, C | D | M | R | V},
    {"-defect", VCOLUMNS, ITEM_NAME_LIMIT, 0, C | D | E | M | R | V},
    {"-delete", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},
    cmdTextFlag("-description", COLTEXT_DESCRIPTION, 0, D | E | L | R | V),
    {"-extract", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-feature", VCOLUMNS, ITEM_NAME_LIMIT, 0, C | D | E | M | R | V},
    {"-link", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},
    {"-modify", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},
    {"-name", VCOLUMN, RELEASE_NAME_LIMIT, 0, C | D | E | L | R | V, CmdChars::name},
    {"-node", VBYTES, 128, E, C | D | L | M | R | V},
    {"-nokeys", VNONE, 0, 0, C | D | L | M | R | V},
    {"-owner", VCOLUMN, LOGIN_NAME_LIMIT, 0, D | E | L | R | V},
    {"-recreate", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},
    {"-root", VBYTES, 196, E, C | D | L | M | R | V},
    {"-to", VCOLUMN, RELEASE_NAME_LIMIT, L, C | D | E | M | R | V},
    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VCOLUMNS, RELEASE_NAME_LIMIT, 0, 0},
    {"-fmask", VBYTES, 8, 0, C | D | L | M | R | V},
    {"-dmask", VBYTES, 8, 0, C | D | L | M | R | V},
    {"-uid", VBYTES, 11, 0, C | D | L | M | R | V},
    {"-gid", VBYTES, 11, 0, C | D | L | M | R | V},
    {"-crlf", VNONE, 0, 0, 0},
    {"-process", VCOLUMN, PROCESS_NAME_LIMIT, C, D | E | L | R | V},
    {"-environment", VCOLUMN, ENV_NAME_LIMIT, 0, D | E | L | V, CmdChars::name},
    {"-tester", VCOLUMN, LOGIN_NAME_LIMIT, 0, D | E | L | V},
    {"-approver", VCOLUMN, LOGIN_NAME_LIMIT, 0, D | E | L | V},
    {"-processInfo", VNONE, 0, 0, C | D | E | L | M | R},
};
static_assert(sizeof releaseFlags / sizeof releaseFlags[0] == NUM_FLAGS, "one row per flag number");

}  // namespace releaseflags

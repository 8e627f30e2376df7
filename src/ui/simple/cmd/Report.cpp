// Report.cpp - the command-line client of the generic report: shows the rows
// of a table or view chosen by a where clause in stanza, raw, table or long
// form, lists the names that can be reported, and tests the server, over one
// session with the family's server.
//
// The graphical client fills its lists with "Report -raw -view V -where W"
// and reads the lines by position, so the server's text goes to standard
// output exactly as it comes.  Without -where every row is selected ("1=1");
// the clause is the user's SQL and the server decides what it may do.
#include "cmd.h"
#include "etc.h"
#include "namelimits.h"
#include "txcl.h"

namespace {

// The actions, by their bit in the flag table.
enum : unsigned {
    H = 1u << 0,  // help
    T = 1u << 1,  // test
    V = 1u << 2,  // view
};

enum ReportFlag { BECOME, FAMILY, HELP, LONG, RAW, STANZA, TABLE, TEST, VERBOSE, VIEW, WHERE, NUM_FLAGS };

constexpr CmdValue VNONE = CmdValue::none, VNAME = CmdValue::name, VTEXT = CmdValue::text;

// A where clause travels in one string packet of at most 4090 bytes.
constexpr int WHERE_LIMIT = 4091;

constexpr CmdFlag reportFlags[] = {
    {"-become", VCOLUMN, LOGIN_NAME_LIMIT, 0, 0},
    {"-family", VNAME, 64, 0, 0},
    {"-help", VNONE, 0, 0, 0},
    {"-long", VNONE, 0, 0, H | T},
    {"-raw", VNONE, 0, 0, H | T},
    {"-stanza", VNONE, 0, 0, H | T},
    {"-table", VNONE, 0, 0, H | T},
    {"-test", VNONE, 0, 0, 0},
    {"-verbose", VNONE, 0, 0, 0},
    {"-view", VCOLUMN, VIEW_NAME_LIMIT, 0, 0},
    {"-where", VTEXT, WHERE_LIMIT, 0, H | T, CmdChars::any},
};

// The form flags in the order of the report forms 0 to 3.
constexpr int formFlags[] = {STANZA, RAW, TABLE, LONG};

// The report form that the flags ask for (stanza when none is given).
int reportForm() {
    for (int form = 0; form < 4; form++) {
        if (hadFlag(formFlags[form])) return form;
    }
    return 0;
}

// Shows the report of -view.  Returns 0.
int view() {
    const char *where = cmdValue(WHERE);
    cmdObject(txReport(cmdValue(VIEW), where ? where : "1=1", reportForm(), cmdRun.msg));
    return 0;
}

// Lists the reportable names.  Returns 0.
int help() {
    cmdObject(txReportHelp(cmdRun.msg));
    return 0;
}

// Tests the server.  Returns 0.
int test() {
    cmdObject(txReportTest(cmdRun.msg));
    return 0;
}

constexpr CmdActionFlag reportActions[] = {{HELP, help}, {TEST, test}, {VIEW, view}};

constexpr CmdCommand reportCommand = {
    "Report", 252, reportFlags, NUM_FLAGS, reportActions, sizeof reportActions / sizeof reportActions[0], false,
};

}  // namespace

// Runs the Report command.  Returns the exit status.
int main(int argc, char **argv) {
    stdStart();
    cmdStart(reportCommand, argc, argv);
    if (cmdCheckFamily() != 0) return 1;
    // One form at most: the second one given in the table's order is refused.
    bool seen = false;
    for (int flag : {LONG, RAW, STANZA, TABLE}) {
        if (!hadFlag(flag)) continue;
        if (seen) return error(msgGet(118, reportFlags[flag].name));
        seen = true;
    }
    if (cmdSession() != 0) return 1;
    actionRun();
    return stdEnd(cmdFinish());
}

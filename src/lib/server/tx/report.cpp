// report.cpp - the generic report (call 66): the rows of a table or view
// chosen by the client's where clause, in one of four forms (stanza, raw,
// table, long), framed by header and trailer; the list of reportable names
// (call 74), the server test (call 101), the report table that names each
// form's texts and display callback, and the display callbacks of the
// authority and interest tables.
//
// Runs in the worker inside the request's read transaction.  The rows stream
// to the client while the query runs (sending blocks on the connection), so
// the worker holds one row at a time however many there are.  The where
// clause is the client's SQL: the database layer runs it read-only under its
// authorizer and time limit, and every failure of the query comes back as
// message 108 and result 1 after the rows already sent.  A refusal before
// the query sends no text.
#include <cstdio>
#include <cstring>
#include <string>

#include "configfield.h"
#include "exits.h"
#include "msg.h"
#include "report.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"
#include "txcomp.h"
#include "txdefect.h"
#include "txdisplay.h"
#include "txlevel.h"
#include "txnotify.h"
#include "txsteps.h"
#include "txtrack.h"
#include "txverify.h"

namespace {

// The registry numbers of the two entries that serve the trees of the
// graphical client: no trailer, no header of an empty table.
constexpr int REP_BCHANGEVIEW = 66, REP_BCOMPVIEW = 67;

// The width of the first column of the help listing.
constexpr int HELP_COLUMN = 30;

// One row of the report table as it is written below: the registry number,
// the body of each form (short, raw, table, long), the table header, the
// callbacks in the same order and the configurable flag.
struct ReportRow {
    int no;
    int body[REP_FORMS];
    int tableHeader;
    DisplayCallback display[REP_FORMS];
    int configurable;
};

constexpr DisplayCallback NONE = nullptr;

// The views whose owners have not built their callbacks yet keep their
// texts here with no callback; their reports are refused with 258 until the
// callbacks are named in their rows.
constexpr ReportRow reportRows[] = {
    {2, {773, 660, 730, 0}, 687, {accessDownViewSDisplay, accessDownViewRDisplay, accessDownViewTDisplay, NONE}, 0},
    {5, {773, 660, 730, 0}, 686, {accessViewSDisplay, accessViewRDisplay, accessViewTDisplay, NONE}, 0},
    {7, {774, 661, 731, 0}, 688, {approvalViewSDisplay, approvalViewRDisplay, approvalViewTDisplay, NONE}, 0},
    {9, {775, 662, 732, 0}, 689, {approverViewSDisplay, approverViewRDisplay, approverViewTDisplay, NONE}, 0},
    {10, {776, 663, 733, 0}, 690, {authoritySDisplay, authorityRDisplay, authorityTDisplay, NONE}, 0},
    {12, {778, 665, 736, 0}, 693, {memberViewSDisplay, memberViewRDisplay, memberViewTDisplay, NONE}, 0},
    {14, {777, 664, 734, 777}, 691, {levelViewSDisplay, levelViewRDisplay, levelViewTDisplay, levelViewLDisplay}, 0},
    {17, {779, 666, 737, 0}, 694, {changeViewSDisplay, changeViewRDisplay, changeViewTDisplay, NONE}, 0},
    {21, {780, 668, 738, 780}, 695, {compViewSDisplay, compViewRDisplay, compViewTDisplay, compViewLDisplay}, 0},
    {22, {781, 669, 739, 0}, 696, {configSDisplay, configRDisplay, configTDisplay, NONE}, 0},
    {24, {782, 1276, 740, 0}, 697, {defectDownViewSDisplay, defectDownViewRDisplay, defectDownViewTDisplay, NONE}, 0},
    {26, {1, 2, 3, 1}, 4,
     {defectViewConfDisplay, defectViewConfDisplay, defectViewConfDisplay, defectViewLDisplay}, 1},
    {27, {783, 1277, 745, 0}, 702,
     {featureDownViewSDisplay, featureDownViewRDisplay, featureDownViewTDisplay, NONE}, 0},
    {28, {5, 6, 7, 5}, 8,
     {featureViewConfDisplay, featureViewConfDisplay, featureViewConfDisplay, featureViewLDisplay}, 1},
    {30, {784, 672, 747, 0}, 704, {envViewSDisplay, envViewRDisplay, envViewTDisplay, NONE}, 0},
    {33, {786, 674, 752, 0}, 708, {filesOutViewSDisplay, filesOutViewRDisplay, filesOutViewTDisplay, NONE}, 0},
    {34, {9, 10, 11, 0}, 12, {fileViewConfDisplay, fileViewConfDisplay, fileViewTDisplay, NONE}, 1},
    {36, {787, 675, 754, 0}, 710, {fixViewSDisplay, fixViewRDisplay, fixViewTDisplay, NONE}, 0},
    {41, {788, 676, 756, 0}, 712, {hostViewSDisplay, hostViewRDisplay, hostViewTDisplay, NONE}, 0},
    {42, {789, 677, 757, 0}, 713, {interestSDisplay, interestRDisplay, interestTDisplay, NONE}, 0},
    {46, {790, 678, 758, 0}, 714, {noteViewSDisplay, noteViewRDisplay, noteViewTDisplay, NONE}, 0},
    {48, {793, 679, 761, 0}, 717, {notifyDownViewSDisplay, notifyDownViewRDisplay, notifyDownViewTDisplay, NONE}, 0},
    {50, {792, 679, 760, 0}, 716, {notifyUpViewSDisplay, notifyUpViewRDisplay, notifyUpViewTDisplay, NONE}, 0},
    {51, {791, 679, 759, 0}, 715, {notifyViewSDisplay, notifyViewRDisplay, notifyViewTDisplay, NONE}, 0},
    {54, {794, 680, 762, 0}, 718, {releaseViewSDisplay, releaseViewRDisplay, releaseViewTDisplay, NONE}, 0},
    {57, {795, 681, 763, 0}, 719, {sizeViewSDisplay, sizeViewRDisplay, sizeViewTDisplay, NONE}, 0},
    {59, {796, 682, 764, 0}, 720, {testViewSDisplay, testViewRDisplay, testViewTDisplay, NONE}, 0},
    {61, {797, 683, 766, 797}, 722,
     {trackViewSDisplay, trackViewRDisplay, trackViewTDisplay, trackViewLDisplay}, 0},
    {62, {13, 14, 15, 13}, 16, {usersConfDisplay, usersConfDisplay, usersConfDisplay, usersLDisplay}, 1},
    {64, {799, 685, 772, 0}, 728, {verifyViewSDisplay, verifyViewRDisplay, verifyViewTDisplay, NONE}, 0},
    {REP_BCHANGEVIEW, {0, 667, 0, 0}, 0, {NONE, bChangeViewDisplay, NONE, NONE}, 0},
    {REP_BCOMPVIEW, {0, 780, 0, 0}, 0, {NONE, bCompViewDisplay, NONE, NONE}, 0},
    {68, {1257, 1259, 1261, 0}, 1263, {cfgrelprocSDisplay, cfgrelprocRDisplay, cfgrelprocTDisplay, NONE}, 0},
    {69, {1258, 1260, 1262, 0}, 1264, {cfgcomprocSDisplay, cfgcomprocRDisplay, cfgcomprocTDisplay, NONE}, 0},
};

// Builds the report table from its rows: every table slot gets the trailer
// 633 as its footer; the other slots have none.
constexpr ReportTable buildReports() {
    ReportTable t{};
    for (const ReportRow &row : reportRows) {
        for (int f = 0; f < REP_FORMS; f++) {
            ReportFormat &slot = t[static_cast<size_t>(row.no)][static_cast<size_t>(f)];
            slot.body = row.body[f];
            slot.display = row.display[f];
            slot.configurable = row.configurable;
            if (f == REP_TABLE && row.body[f] != 0) {
                slot.header = row.tableHeader;
                slot.footer = 633;
            }
        }
    }
    return t;
}

// The state of the running report, for the row callback.
struct {
    std::string body, header;          // the texts of the chosen slot
    int footer;                        // the trailer's message (the count its argument), or 0
    int count;                         // rows sent
    int confFlag;                      // the slot is configurable
    DisplayCallback display;           // the slot's callback
    FILE *fp;                          // the report stream (NULL: the client only)
} rep;

// Sets every field of the report state for a new report.
void repReset() {
    rep.body.clear();
    rep.header.clear();
    rep.footer = 0;
    rep.count = 0;
    rep.confFlag = 0;
    rep.display = nullptr;
    rep.fp = nullptr;
}

// The text of a slot's format n: a configurable report format or a catalog
// message.
const char *slotText(int n, int configurable) {
    if (!configurable) return msgFormat(n);
    if (n < 1 || n > CONF_FORMAT_COUNT || confFormatTbl[n].format == nullptr) return "";
    return confFormatTbl[n].format;
}

// The row callback of the report query: the header before the first row,
// then the row through the slot's callback.  Returns the callback's result.
int eachRow(void *row) {
    if (rep.count == 0 && !rep.header.empty()) displayText(rep.fp, rep.header.c_str());
    rep.count++;
    if (rep.confFlag) dbConvertRout();
    return rep.display(row, rep.body.c_str(), rep.fp);
}

}  // namespace

constinit const ReportTable reports = buildReports();

// The report of a table or view: see the file's header.  Returns 0, or the
// number of the refusal (251, 258, 399, 569), or 1 after a failed query
// (message 108 in msgBuff).
int txReport(const char *viewName, const char *where, int reportForm, char *msgBuff) {
    const char *action = "Report";
    status(action, argText(viewName), argText(where), nullptr);
    repReset();
    int verbose = isVerbose();
    int index = 0;
    if (int rc = checkNameOf(NAME_VIEW, viewName, msgBuff); rc != 0) return rc;
    if (!given(viewName) || getTableIndex(viewName, &index) != 0) return msgLoad(msgBuff, 251);
    // An absent clause selects every row.
    const char *clause = given(where) ? where : "1=1";
    if (reportForm == REP_LONG && strcmp(clause, "1=1") == 0) return msgLoad(msgBuff, 569);
    const auto &entry = reports[static_cast<size_t>(index)];
    bool anyForm = false;
    for (const ReportFormat &slot : entry) anyForm = anyForm || slot.body != 0;
    if (!anyForm) return msgLoad(msgBuff, 399);
    if (reportForm < 0 || reportForm >= REP_FORMS) return msgLoad(msgBuff, 258);
    const ReportFormat &slot = entry[static_cast<size_t>(reportForm)];
    if (slot.body == 0 || slot.display == nullptr) return msgLoad(msgBuff, 258);

    bool tree = index == REP_BCHANGEVIEW || index == REP_BCOMPVIEW;
    const char *columns = nullptr;
    rep.confFlag = slot.configurable;
    rep.body = slotText(slot.body, slot.configurable);
    if (slot.configurable && slot.body >= 1 && slot.body <= CONF_FORMAT_COUNT)
        columns = confFormatTbl[slot.body].columns;
    if (slot.header != 0) rep.header = slotText(slot.header, slot.configurable);
    if (slot.footer != 0) rep.footer = slot.footer;
    else if (!tree && (reportForm == REP_SHORT || reportForm == REP_LONG || verbose)) rep.footer = 633;
    rep.display = slot.display;

    std::string form = std::to_string(reportForm);
    int rc = txUserExit(action, USER_EXIT_CHECKED, {viewName, where, form.c_str()}, msgBuff);
    if (rc != 0) return rc;
    if (dbReport(index, clause, eachRow, msgBuff, columns) != 0) return 1;
    if (reportForm == REP_TABLE && rep.count == 0 && !rep.header.empty() && !tree)
        displayText(rep.fp, rep.header.c_str());
    if (rep.footer != 0) displayText(rep.fp, msgGet(rep.footer, rep.count));
    if (int failed = dbCommit()) return failed;
    audit(action, argText(viewName), argText(where), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {viewName, where, form.c_str()}, msgBuff);
    return 0;
}

// The reportable names, two to a line (call 74).  Returns 0.
int txReportHelp(char *msgBuff) {
    status("Report", "help", "none", nullptr);
    msgBuff[0] = '\0';
    displayText(nullptr, msgFormat(634));
    int inLine = 0;
    for (int i = 0; i < repTableLen; i++) {
        if (i == REP_BCHANGEVIEW || i == REP_BCOMPVIEW || reports[static_cast<size_t>(i)][REP_SHORT].body == 0)
            continue;
        std::string name = getTableName(i);
        if (reports[static_cast<size_t>(i)][REP_LONG].body != 0) name += msgFormat(637);
        int pad = HELP_COLUMN - static_cast<int>(name.size());
        char line[2 * HELP_COLUMN + 16];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        if (inLine == 0) snprintf(line, sizeof line, msgFormat(640), name.c_str(), pad, ' ');
        else snprintf(line, sizeof line, msgFormat(639), name.c_str());
#pragma GCC diagnostic pop
        displayText(nullptr, line);
        inLine = 1 - inLine;
    }
    displayText(nullptr, msgFormat(inLine == 1 ? 635 : 634));
    if (int failed = dbCommit()) return failed;
    audit("Report", "help", "none", nullptr);
    return 0;
}

// The server test (call 101): the text of message 1 in the reply.
// Returns 0.
int txReportTest(char *msgBuff) {
    status("Report", "test", "none", nullptr);
    msgBuff[0] = '\0';
    audit("Report", "test", "none", nullptr);
    msgLoad(msgBuff, 1);
    return 0;
}

// ---------------------------------------------------------------------------
// Display callbacks of the authority and interest tables: name and action.

// The stanza form of an AUTHORITY row.
int authoritySDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<AuthorityRecord *>(row);
    return displayFields(stream, format, false, {r->name, r->action});
}

// The raw form of an AUTHORITY row.
int authorityRDisplay(void *row, const char *format, FILE *stream) { return authoritySDisplay(row, format, stream); }

// The table form of an AUTHORITY row, by display width.
int authorityTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<AuthorityRecord *>(row);
    return displayFields(stream, format, true, {r->name, r->action});
}

// The stanza form of an INTEREST row.
int interestSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<InterestRecord *>(row);
    return displayFields(stream, format, false, {r->name, r->action});
}

// The raw form of an INTEREST row.
int interestRDisplay(void *row, const char *format, FILE *stream) { return interestSDisplay(row, format, stream); }

// The table form of an INTEREST row, by display width.
int interestTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<InterestRecord *>(row);
    return displayFields(stream, format, true, {r->name, r->action});
}

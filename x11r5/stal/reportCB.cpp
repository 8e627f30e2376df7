// reportCB.cpp - the query dialog of the list windows (File > Open
// List...): the twenty query-field tables, the where-clause builder, the
// dialog with its rows, operators, sort keys and command box, the
// configurable rows of defects, features, files and users, the Choices...
// lists of the rows, and the sizing and border of the dialog.
//
// The builder works on plain row states (QueryRowState); only the dialog
// side reads widgets.  Runs on the toolkit's event loop.
#include <Xm/Command.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/SeparatoG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "configfields.h"
#include "dialog.h"
#include "query.h"
#include "stal.h"

// ---- the query-field tables ----

// The rows name only the fields they set; the rest start empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

static const char Q1[] = "Report -vi authority -raw | sort -t\\| +0 -1 -u ";
// In these commands "\\|" reaches the shell as \|, which makes the bar the field delimiter of sort
// and not a pipe. "+0 -1" is the old notation for the first field as the key, and -u keeps one
// line per key. report_choices recognises Q1 to Q4 by their text, so a new command of this shape
// must join its list there.
static const char Q2[] = "Report -vi interest  -raw | sort -t\\| +0 -1 -u ";
static const char Q3[] = "Report -vi cfgcomproc -raw | sort -t\\| +0 -1 -u ";
static const char Q4[] = "Report -vi cfgrelproc -raw | sort -t\\| +0 -1 -u ";
static const char Q5[] = "Report -vi config    -raw -where \"type in ('defectPrefix','featurePrefix')\"  | sort +0 -1 ";
static const char Q6[] = "Report -vi config    -raw -where \"type = 'defectPrefix'\"  | sort +0 -1      ";
static const char Q7[] = "Report -vi config    -raw -where \"type = 'featurePrefix'\" | sort +0 -1      ";
// The -n sorts the first field by numeric value, so that 10 comes after 9 and not after 1.
static const char Q8[] = "Report -vi config    -raw -where \"type = 'severity'\"      | sort +0 -1 -n   ";
static const char Q9[] = "Report -vi config    -raw -where \"type in ('answerAccept', 'answerReturn')\"  | sort +0 -1 ";
static const char Q10[] = "Report -vi config    -raw -where \"type = 'leveltype'\"     | sort +0 -1      ";
// The %s is replaced by create_open_config_fields through a string replace, not by printf. The
// quotes around it belong to the condition, so the type put in must have its own quotes doubled.
static const char CONFIG_CHOICES[] = "Report -vi config  -raw -where \"type = '%s'\"  | sort +0 -1 ";

// A list row, a whole-value row, a numeric row, a row with choices.
#define L(m, c) {.kind = ROW_QUERY, .column = c, .flags = FLAG_LIST, .labelMessage = m}
// A whole-value row hands its text on as a single entry, blanks and commas included, so an
// abstract can be matched as a phrase. The operator between is the exception, as it needs two
// entries.
#define W(m, c) {.kind = ROW_QUERY, .column = c, .flags = FLAG_WHOLE, .labelMessage = m}
// Entries of a numeric row go into the condition without quotes, so segment first checks that they
// are plain numbers. With like the row is quoted as usual.
#define N(m, c) {.kind = ROW_QUERY, .column = c, .flags = FLAG_LIST, .numeric = 1, .labelMessage = m}
// The command is what makes the row a row with choices: choices_present and createQueryEntry test
// it for null, and report_choices runs it. The title message is read by init_query_tables.
#define C(m, c, q, t) \
    {.kind = ROW_QUERY, .column = c, .flags = FLAG_LIST, .choicesCommand = q, .labelMessage = m, .titleMessage = t}
#define C5(m, c) C(m, c, Q5, 975)

// The array has one element more than it has rows. The loops over a table stop at ROW_END, so this
// spare last element has to stay unset; a new row needs the size raised by one.
static QueryFieldRec LaccessViewE[7] = {L(731, "compName"), L(805, "userLogin"), C(868, "authorityName", Q1, 980),
                                        L(824, "authorityType"), W(808, "userName"), L(810, "userArea")};
static QueryFieldRec LapprovalViewE[10] = {C5(775, "defectPrefix"), L(793, "defectName"), L(746, "releaseName"),
                                           L(897, "userLogin"), L(900, "state"), L(779, "defectReference"),
                                           L(888, "addDate"), L(889, "lastUpdate"), W(777, "defectAbstract")};
static QueryFieldRec LapproverViewE[5] = {L(746, "releaseName"), L(805, "userLogin"), W(808, "userName"),
                                          L(810, "userArea")};
static QueryFieldRec LchangeViewE[10] = {C5(775, "defectPrefix"), L(793, "defectName"), L(838, "pathName"),
                                         L(846, "versionSID"), L(892, "type"), L(746, "releaseName"),
                                         L(829, "levelName"), L(779, "defectReference"), W(777, "defectAbstract")};
static QueryFieldRec LcompViewE[10] = {L(731, "name"), L(897, "userLogin"), W(898, "userName"), L(899, "userArea"),
                                       C(752, "compProcess", Q3, 984), L(888, "addDate"), L(890, "dropDate"),
                                       L(889, "lastUpdate"), W(734, "description")};
// Sixteen static rows, room for QUERY_CONFIG_ROWS configurable ones and one end row.
// create_open_config_fields fills the spare elements from index 16 on and moves the end row behind
// the last one it built.
static QueryFieldRec LdefectViewE[16 + QUERY_CONFIG_ROWS + 1] = {
    C(775, "prefix", Q6, 976), L(761, "name"), L(731, "compName"), L(900, "state"), L(896, "originLogin"),
    L(897, "ownerLogin"), C(770, "severity", Q8, 982), N(788, "age"), L(779, "reference"), W(777, "abstract"),
    L(746, "releaseName"), L(787, "duplicate"), L(888, "addDate"), C(763, "answer", Q9, 973), L(829, "levelName"),
    L(768, "envName")};
static QueryFieldRec LfeatureViewE[11 + QUERY_CONFIG_ROWS + 1] = {
    C(775, "prefix", Q7, 977), L(791, "name"), L(731, "compName"), L(900, "state"), L(896, "originLogin"),
    L(897, "ownerLogin"), N(788, "age"), L(779, "reference"), W(777, "abstract"), L(787, "duplicate"),
    L(888, "addDate")};
static QueryFieldRec LenvViewE[6] = {L(768, "name"), L(746, "releaseName"), L(805, "userLogin"), W(808, "userName"),
                                     L(810, "userArea")};
static QueryFieldRec LfileViewE[11 + QUERY_CONFIG_ROWS + 1] = {
    L(838, "nuPathName"), L(839, "baseName"), L(746, "releaseName"), L(731, "compName"), L(847, "nuVersionSID"),
    L(848, "versionSID"), L(863, "userLogin"), L(864, "fmode"), L(888, "nuAddDate"), L(890, "nuDropDate"),
    L(889, "lastUpdate")};
static QueryFieldRec LfixViewE[11] = {C5(775, "defectPrefix"), L(793, "defectName"), L(746, "releaseName"),
                                      L(731, "compName"), L(900, "state"), L(897, "userLogin"),
                                      L(779, "defectReference"), L(888, "addDate"), L(889, "lastUpdate"),
                                      W(777, "defectAbstract")};
static QueryFieldRec LhostViewE[6] = {L(818, "login"), L(821, "name"), L(805, "userLogin"), W(808, "userName"),
                                      L(810, "userArea")};
static QueryFieldRec LlevelViewE[10] = {L(829, "name"), L(746, "releaseName"), L(900, "state"),
                                        C(824, "type", Q10, 981), L(897, "userLogin"), L(899, "userArea"),
                                        L(888, "addDate"), L(891, "commitDate"), L(889, "lastUpdate")};
static QueryFieldRec LmemberViewE[9] = {L(829, "levelName"), L(746, "releaseName"), C5(775, "defectPrefix"),
                                        L(789, "defectName"), L(779, "defectReference"), L(830, "trackUserLogin"),
                                        W(831, "trackUserName"), L(832, "trackUserArea")};
static QueryFieldRec LnotifyViewE[7] = {L(731, "compName"), L(805, "userLogin"), C(866, "interestName", Q2, 972),
                                        W(808, "userName"), L(810, "userArea"), L(812, "userAddress")};
static QueryFieldRec LreleaseViewE[11] = {L(746, "name"), L(731, "compName"), L(897, "userLogin"),
                                          W(898, "userName"), L(899, "userArea"), C(752, "relProcess", Q4, 984),
                                          L(888, "addDate"), L(890, "dropDate"), L(889, "lastUpdate"),
                                          W(734, "description")};
static QueryFieldRec LsizeViewE[12] = {C5(775, "featurePrefix"), L(793, "featureName"), L(731, "compName"),
                                       L(746, "releaseName"), L(900, "state"), L(897, "userLogin"),
                                       L(779, "featureReference"), L(888, "addDate"), L(889, "lastUpdate"),
                                       W(777, "featureAbstract"), W(870, "sizing")};
static QueryFieldRec LtestViewE[11] = {C5(775, "defectPrefix"), L(793, "defectName"), L(746, "releaseName"),
                                       L(768, "envName"), L(897, "userLogin"), L(900, "state"),
                                       L(779, "defectReference"), L(888, "addDate"), L(889, "lastUpdate"),
                                       W(777, "defectAbstract")};
static QueryFieldRec LtrackViewE[12] = {C5(775, "defectPrefix"), L(793, "defectName"), L(746, "releaseName"),
                                        L(900, "state"), L(785, "target"), L(829, "actual"), L(897, "userLogin"),
                                        L(779, "defectReference"), L(888, "addDate"), L(889, "lastUpdate"),
                                        W(777, "defectAbstract")};
// The last row is a toggle whose column is a complete condition. Yes writes superUser = 'yes' as
// it stands, No puts "not " before it, and Both writes nothing.
static QueryFieldRec LuserTableE[8 + QUERY_CONFIG_ROWS + 1] = {
    L(805, "login"), W(808, "name"), L(810, "area"), L(812, "address"), L(888, "addDate"), L(890, "dropDate"),
    L(889, "lastUpdate"), {.kind = ROW_TOGGLE, .column = "superUser = 'yes'", .flags = FLAG_OFFERS_NO, .labelMessage = 817}};
static QueryFieldRec LverifyViewE[11] = {C5(775, "defectPrefix"), L(793, "defectName"), L(897, "userLogin"),
                                         L(731, "compName"), L(900, "state"), L(824, "type"),
                                         L(779, "defectReference"), L(888, "addDate"), L(889, "lastUpdate"),
                                         W(777, "defectAbstract")};
#undef L
#undef W
#undef N
#undef C
#undef C5

// The capacity counts the elements of the array with the end row, 7 for LaccessViewE. sizeof needs
// the array itself here; a pointer to the rows would give a wrong count.
#define HEADER(cmd, w, help, title, table) \
    {.reportCommand = cmd, .window = w, .helpEntry = help, .rows = table, .titleMessage = title, \
     .capacity = (int)(sizeof table / sizeof table[0])}
// The window number is the index of the table in queryTables and of its entries in xlumen.window,
// xlumen.queryBox and xlumen.whereClause. It must agree with the position in the list below;
// configTable also switches on it.
static QueryViewRec LaccessView = HEADER("Report -view accessView", 0, 379, 640, LaccessViewE);
static QueryViewRec LapprovalView = HEADER("Report -view approvalView", 1, 221, 641, LapprovalViewE);
static QueryViewRec LapproverView = HEADER("Report -view approverView", 2, 335, 642, LapproverViewE);
static QueryViewRec LchangeView = HEADER("Report -view changeView", 3, 430, 645, LchangeViewE);
static QueryViewRec LcompView = HEADER("Report -view compView", 4, 356, 646, LcompViewE);
static QueryViewRec LdefectView = HEADER("Report -view defectView", 5, 79, 647, LdefectViewE);
static QueryViewRec LfeatureView = HEADER("Report -view featureView", 6, 123, 648, LfeatureViewE);
static QueryViewRec LenvView = HEADER("Report -view envView", 7, 346, 649, LenvViewE);
static QueryViewRec LfileView = HEADER("Report -view fileView", 8, 169, 650, LfileViewE);
static QueryViewRec LfixView = HEADER("Report -view fixView", 9, 242, 651, LfixViewE);
static QueryViewRec LhostView = HEADER("Report -view hostView", 10, 422, 652, LhostViewE);
static QueryViewRec LlevelView = HEADER("Report -view levelView", 11, 279, 643, LlevelViewE);
static QueryViewRec LmemberView = HEADER("Report -view inclusionView", 12, 299, 644, LmemberViewE);
static QueryViewRec LnotifyView = HEADER("Report -view notifyView", 13, 392, 653, LnotifyViewE);
static QueryViewRec LreleaseView = HEADER("Report -view releaseView", 14, 310, 654, LreleaseViewE);
static QueryViewRec LsizeView = HEADER("Report -view sizeView", 15, 149, 655, LsizeViewE);
static QueryViewRec LtestView = HEADER("Report -view testView", 16, 261, 656, LtestViewE);
static QueryViewRec LtrackView = HEADER("Report -view trackView", 17, 197, 657, LtrackViewE);
static QueryViewRec LuserTable = HEADER("Report -view userView", 18, 408, 658, LuserTableE);
static QueryViewRec LverifyView = HEADER("Report -view verifyView", 19, 105, 659, LverifyViewE);
#undef HEADER

// Position equals window number: LdefectView stands at 5 and LuserTable at 18. init_query_tables
// registers by position while the dialog code goes by d->window, so a table moved here needs its
// header changed too.
QueryViewRec *const queryTables[20] = {&LaccessView, &LapprovalView, &LapproverView, &LchangeView, &LcompView,
                                       &LdefectView, &LfeatureView, &LenvView, &LfileView, &LfixView,
                                       &LhostView, &LlevelView, &LmemberView, &LnotifyView, &LreleaseView,
                                       &LsizeView, &LtestView, &LtrackView, &LuserTable, &LverifyView};

// Sets the titles and help entries of the headers and the labels and
// choices titles of the static rows from the catalogue, and registers each
// table with its window.
void init_query_tables() {
    // Must run before a dialog is built, because buildDialog takes the title, and rowLabel and the
    // builder's messages take the labels, from the fields set here.
    for (int w = 0; w < 20; w++) {
        QueryViewRec *d = queryTables[w];
        d->title = uiText(d->titleMessage);
        for (QueryFieldRec *r = d->rows; r->kind != ROW_END; r++) {
            r->label = uiText(r->labelMessage);
            // A title message of 0 marks a row without choices of its own; its title stays null.
            r->choicesTitle = r->titleMessage ? uiText(r->titleMessage) : nullptr;
        }
        xlumen.queryTable[w] = d;
    }
}

// ---- the where-clause builder ----

// Whether c separates entries.
static bool separator(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Whether text is a plain number: an optional sign, digits, at most one
// decimal point.
static bool plainNumber(const std::string &text) {
    // Reading text[0] is allowed for an empty string too, where it gives a null character. "-1.5"
    // and "7." pass, "1.2.3" fails at its second point, and "+" or "." fails in the end because no
    // digit was seen.
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); i++) {
        if (text[i] >= '0' && text[i] <= '9') digit = true;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

// Appends an entry in single quotes, each quote in it doubled.
static void quoted(std::string &out, const std::string &entry) {
    out += '\'';
    for (char c : entry) {
        // The entry O'Brien becomes 'O''Brien', so a quote typed by the user stays part of the
        // literal and does not end it.
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
}

// Appends one entry as the row writes it: bare for a numeric row, else quoted.
static void entry(std::string &out, const std::string &e, bool bare) {
    // A bare entry has already passed plainNumber in segment. Nothing is checked or escaped here,
    // so a new caller must do that check first.
    if (bare) out += e;
    else quoted(out, e);
}

// Appends message number formatted with the row's label to errors.
static void rowMessage(std::string &errors, int number, const char *label) {
    // Messages are appended, not shown, so that one pass over the rows gathers the complaints of
    // several rows into the text that get_selection displays at once.
    errors += msgGet(number, label ? label : "");
}

// The message of a single-entry operator given several entries.
static int surplusMessage(int op) {
    // The in, not in, between and null operators have returned from segment before this is asked,
    // so the default case stands for OP_GT.
    switch (op) {
    case OP_LIKE: return 1005;
    case OP_EQ: return 1006;
    case OP_NE: return 1007;
    case OP_LT: return 1002;
    default: return 1003;
    }
}

// The entries of a value, split at runs of commas, blanks and tabs.
static std::vector<std::string> entriesOf(const char *value) {
    // The value " a,,b" gives the two entries a and b. A run of separators counts as one, so no
    // entry is empty, and a null value or one of separators alone gives an empty list.
    std::vector<std::string> out;
    const char *p = value ? value : "";
    while (*p) {
        while (*p && separator(*p)) p++;
        // Separators at the end of the value bring the scan to the terminator here; without this
        // stop an empty last entry would be added.
        if (!*p) break;
        const char *start = p;
        while (*p && !separator(*p)) p++;
        out.emplace_back(start, p - start);
    }
    return out;
}

// The condition of one query row into segment (empty: none); messages to
// errors.
static void segment(std::string &seg, std::string &errors, const QueryRowState &row) {
    // The texts are indexed by the operator constants and must keep their order. The first two
    // open a bracket that the in branch closes after its last entry.
    static const char *const words[OP_COUNT] = {" in (", " not in (", " like ", " = ", " <> ", " < ", " > ",
                                                " between ", " is null"};
    const std::string col = row.column ? row.column : "";
    // The null test needs no value, so it is answered before the value is looked at; buildWhere
    // lets such a row through even when its text is blank.
    if (row.op == OP_NULL) {
        seg = col + words[OP_NULL];
        return;
    }
    // With between, a whole-value row is split like a list row, as the operator needs a lower and
    // an upper entry.
    const bool whole = (row.flags & FLAG_WHOLE) && row.op != OP_BETWEEN;
    // A like pattern is text, for instance 1%, and would not pass as a number; so a numeric row is
    // quoted for this operator and skips the number check.
    const bool bare = row.numeric && row.op != OP_LIKE;
    // buildWhere has turned away a null value before it calls segment, so the string can be built
    // from row.value directly. A whole value gives exactly one entry.
    std::vector<std::string> e = whole ? std::vector<std::string>{row.value} : entriesOf(row.value);
    if (e.empty()) return;  // only separators: no condition
    if (bare)  // written without quotes: anything but a number is refused
        for (const std::string &x : e)
            if (!plainNumber(x)) {
                // The first bad entry ends the row. With "30 x" in the age row, message 1210 names
                // x, and the segment stays empty so that nothing of the row reaches the clause.
                errors += msgGet(1210, x.c_str(), row.label ? row.label : "");
                return;
            }
    // In a state row the value "open, closed" gives state in ('open','closed'). In the numeric age
    // row "3 5" gives age in (3,5).
    if (row.op == OP_IN || row.op == OP_NOT_IN) {
        seg = col + words[row.op];
        for (size_t i = 0; i < e.size(); i++) {
            if (i) seg += ',';
            entry(seg, e[i], bare);
        }
        seg += ')';
        return;
    }
    // The value "5 10" in the age row gives age between 5 and 10. One entry or three give message
    // 1004 and no condition; the entries are written in the order typed and are not compared.
    if (row.op == OP_BETWEEN) {
        if (e.size() != 2) {
            rowMessage(errors, 1004, row.label);
            return;
        }
        seg = col + words[OP_BETWEEN];
        entry(seg, e[0], bare);
        seg += " and ";
        entry(seg, e[1], bare);
        return;
    }
    // The remaining operators compare with one value. A list row holding "a b" is refused here
    // with the message of its operator, while a whole-value row cannot get here with more than one
    // entry.
    if (e.size() > 1) {
        rowMessage(errors, surplusMessage(row.op), row.label);
        return;
    }
    seg = col + words[row.op];
    entry(seg, e[0], bare);
}

// Whether text is empty or holds only blanks (a tab is not a blank).
static bool blankValue(const char *text) {
    // A null text counts as blank. A value of tabs alone does not: in a list row it then yields no
    // entries and thus no condition, while a whole-value row takes the tabs as its value.
    for (const char *p = text ? text : ""; *p; p++)
        if (*p != ' ') return false;
    return true;
}

// Adds what one row contributes to the clause, the messages and the three sort-key lists.
// Conditions are joined with " and ", written just before a condition when the clause already
// holds one, so rows without a condition leave no stray word behind.
void buildWhere(std::string &where, std::string &errors, std::string keys[3], const QueryRowState &row) {
    if (row.kind == ROW_TOGGLE) {
        // Both puts no restriction on the result. A No from a row that was not given
        // FLAG_OFFERS_NO is treated the same way.
        if (row.toggle == TOGGLE_BOTH || (row.toggle == TOGGLE_NO && !(row.flags & FLAG_OFFERS_NO))) return;
        if (!where.empty()) where += " and ";
        if (row.toggle == TOGGLE_NO) where += "not ";
        where += row.column ? row.column : "";
        return;
    }
    if (row.kind != ROW_QUERY) return;
    // The key is noted before the value is examined, so a row left blank can still order the
    // result. Several rows with the same key would be joined by commas, though the dialog lets one
    // row hold a key.
    if (row.sort >= SORT_FIRST && row.sort <= SORT_THIRD) {
        std::string &k = keys[row.sort - SORT_FIRST];
        if (!k.empty()) k += ',';
        k += row.column ? row.column : "";
    }
    if (row.op != OP_NULL && blankValue(row.value)) return;
    // A null value was caught by the blank test above, so strlen gets a real string here. The null
    // operator skips both tests and needs no value.
    if (row.op != OP_NULL && where.size() + strlen(row.value) >= (size_t)QUERY_WHERE_LIMIT) return;
    std::string seg;
    segment(seg, errors, row);
    // An empty segment means that the row held separators alone or was refused with a message.
    // Leaving here keeps a dangling " and " out of the clause.
    if (seg.empty()) return;
    if (!where.empty()) where += " and ";
    where += seg;
}

// Builds the clause from plain row states, without touching a widget. The caller must look at
// errors first: when it is not empty, where may hold the conditions of the rows that were
// accepted.
void report_where_rows(const QueryRowState *rows, int count, std::string &where, std::string &errors) {
    where.clear(), errors.clear();
    std::string keys[3];
    // Stops at count or at an end row, whichever comes first, so a table with its terminator can
    // be passed as well as an exact array.
    for (int i = 0; i < count && rows[i].kind != ROW_END; i++) buildWhere(where, errors, keys, rows[i]);
    if (errors.size() >= (size_t)QUERY_ERROR_LIMIT) errors.resize(QUERY_ERROR_LIMIT - 1);
    // Sort keys alone make no clause. With no condition where stays empty, which get_selection
    // reports as message 1011.
    if (!errors.empty() || where.empty()) return;
    std::string order;
    // Walks the keys as First, Second, Third and skips unused ones. State as First and name as
    // Third give "order by state,name"; the gap leaves no empty item.
    for (const std::string &k : keys) {
        if (k.empty()) continue;
        order += order.empty() ? "order by " : ",";
        order += k;
    }
    if (!order.empty()) where += " " + order;
}

// ---- reading the dialog ----

// The text of a text or text-field widget (XtMalloc'd).
static char *textOf(Widget w) { return XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w); }

// The rows of a dialog that the dialog has built, end row excluded.
static int builtRows(const QueryViewRec *d) { return d->fixedRows + d->configRows; }

// Which key (0 First, 1 Second, 2 Third) a row holds, or -1.
static int heldKey(const QueryViewRec *d, const QueryFieldRec &r) {
    // A key's holder is remembered as the sort pulldown of its row. The test for null matters: a
    // toggle row has no pulldown and would otherwise match a key that nobody holds.
    for (int k = 0; k < 3; k++)
        if (r.sortPulldown && d->holder[k] == r.sortPulldown) return k;
    return -1;
}

// Copies the widgets' contents into row states and hands them to report_where_rows, so that the
// rules of the clause stay in one place. Rows that are not built yet are left out, as their
// widgets do not exist.
void report_where(QueryViewRec *d, std::string &where, std::string &errors) {
    int n = builtRows(d);
    std::vector<QueryRowState> rows(n);
    // Owns the texts that the row states point to. It has its full size from the start because
    // growing it later could move the strings and leave the value pointers dangling.
    std::vector<std::string> values(n);
    for (int i = 0; i < n; i++) {
        const QueryFieldRec &r = d->rows[i];
        QueryRowState &s = rows[i];
        s = {r.kind, r.label, r.column, r.flags, r.numeric, nullptr, OP_IN, SORT_NONE, TOGGLE_BOTH};
        if (r.kind == ROW_TOGGLE) {
            // In a toggle row the value widget is the Yes button and op[0] the No button, which is
            // null when the row offers none. With neither set the state stays TOGGLE_BOTH from the
            // line above.
            if (XmToggleButtonGadgetGetState(r.value)) s.toggle = TOGGLE_YES;
            else if (r.op[0] && XmToggleButtonGadgetGetState(r.op[0])) s.toggle = TOGGLE_NO;
            continue;
        }
        char *v = textOf(r.value);
        values[i] = v ? v : "";
        XtFree(v);
        s.value = values[i].c_str();
        Widget chosen = nullptr;
        // An option menu keeps its chosen button in XmNmenuHistory. The loop finds the operator
        // whose button that is; if none matches, the row keeps OP_IN.
        XtVaGetValues(r.opMenu, XmNmenuHistory, &chosen, nullptr);
        for (int o = 0; o < OP_COUNT; o++)
            if (r.op[o] == chosen) s.op = o;
        // heldKey gives -1 for no key and 0 to 2 for a key, so adding one yields SORT_NONE or
        // SORT_FIRST to SORT_THIRD.
        s.sort = heldKey(d, r) + 1;
    }
    report_where_rows(rows.data(), n, where, errors);
}

// Returns 1 with the finished clause in out, or 0 after it has shown a message, with out empty.
// The tests go from row errors to an empty clause to an overlong one, since the clause is not
// complete while there are errors.
int get_selection(QueryViewRec *d, std::string &out) {
    std::string where, errors;
    report_where(d, where, errors);
    out.clear();
    if (!errors.empty()) {
        stdError(errors.c_str(), d->dialog);
        return 0;
    }
    if (where.empty()) {
        stdError(msgGet(1011), d->dialog);
        return 0;
    }
    // The length includes the order by part, which is added after the row conditions were
    // measured. The message names the longest length that is accepted, one less than the limit.
    if (where.size() >= (size_t)QUERY_WHERE_LIMIT) {
        stdError(msgGet(1100, QUERY_WHERE_LIMIT - 1), d->dialog);
        return 0;
    }
    out = where;
    return 1;
}

// Returns 0 without a message for a blank command box, since that is the normal case in which the
// rows are used instead.
int get_command(QueryViewRec *d, std::string &out) {
    out.clear();
    if (!d->commandBox) return 0;
    char *t = textOf(XmCommandGetChild(d->commandBox, XmDIALOG_COMMAND_TEXT));
    std::string text = t ? t : "";
    XtFree(t);
    if (is_blank(text.c_str())) return 0;
    out = text;
    return 1;
}

// ---- running ----

int process_ENTER(QueryViewRec *d, const char *where, int close, int remember) {
    // The cursor is changed for the time of the report and set back whatever its result.
    set_cursor(150, d->dialog, nullptr);
    int result = issue_report(where, d->window, d->dialog, remember ? True : False);
    set_cursor(0, d->dialog, nullptr);
    // A result other than 0 leaves the dialog up with its entries, so that the user can correct
    // them. The dialog pointer is tested because reset_table clears it when the dialog is
    // destroyed.
    if (result == 0 && close && d->dialog) XtUnmanageChild(d->dialog);
    return result;
}

// Serves both OK and Apply and tells them apart by the pressed widget: Apply keeps the dialog
// open. A typed command takes precedence over the rows.
void reportCB(Widget w, XtPointer dialog, XtPointer) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    int close = w != d->applyButton;
    std::string clause;
    // get_selection runs when the command box is blank. If it fails too, it has already told the
    // user why, so nothing more is shown here.
    if (!get_command(d, clause) && !get_selection(d, clause)) return;
    process_ENTER(d, clause.c_str(), close, 1);
}

// Runs a command entered in the command box. It closes the dialog on success as OK does, but
// passes 0 for remember where reportCB passes 1; the Command widget puts an entered command into
// its history by itself.
void cmd_boxCB(Widget, XtPointer dialog, XtPointer callData) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    auto *cb = static_cast<XmCommandCallbackStruct *>(callData);
    char *t = cb && cb->value ? getNLstring(cb->value) : nullptr;
    std::string text = t ? t : "";
    XtFree(t);
    if (is_blank(text.c_str())) {
        stdError(msgGet(1011), d->dialog);
        return;
    }
    process_ENTER(d, text.c_str(), 1, 0);
}

// ---- sort keys ----

// Makes key k's button sensitive or not in every built query row but skip.
static void keySensitive(QueryViewRec *d, int k, Boolean on, const QueryFieldRec *skip) {
    // Slot 0 of a row's sort buttons is No Sort, so key k has its button in slot k + 1. Toggle
    // rows have no sort menu and are passed over.
    for (int i = 0; i < builtRows(d); i++) {
        QueryFieldRec &r = d->rows[i];
        if (r.kind == ROW_QUERY && &r != skip && r.sort[k + 1]) XtSetSensitive(r.sort[k + 1], on);
    }
}

// The built query row whose sort pulldown is pulldown, or none.
static QueryFieldRec *rowOfPulldown(QueryViewRec *d, Widget pulldown) {
    for (int i = 0; i < builtRows(d); i++)
        if (d->rows[i].kind == ROW_QUERY && d->rows[i].sortPulldown == pulldown) return &d->rows[i];
    return nullptr;
}

// Key k (-1: No Sort) chosen in the row of the pressed button.
static void chooseKey(Widget button, QueryViewRec *d, int k) {
    // The sort buttons are created as children of their pulldown, so the parent of the pressed
    // button identifies the row.
    QueryFieldRec *r = rowOfPulldown(d, XtParent(button));
    if (!r) return;
    int held = heldKey(d, *r);
    // Also covers No Sort chosen in a row without a key, where both values are -1.
    if (held == k) return;
    // The old key is given back before the new one is taken. A row that goes from First to Third
    // makes First available in the rows again, then takes Third and greys it out in the rows other
    // than its own.
    if (held >= 0) {
        d->holder[held] = nullptr;
        keySensitive(d, held, True, nullptr);
    }
    if (k < 0) return;
    d->holder[k] = r->sortPulldown;
    keySensitive(d, k, False, r);
}

void no_sortCB(Widget w, XtPointer d, XtPointer) { chooseKey(w, static_cast<QueryViewRec *>(d), -1); }
void firstCB(Widget w, XtPointer d, XtPointer) { chooseKey(w, static_cast<QueryViewRec *>(d), 0); }
void secondCB(Widget w, XtPointer d, XtPointer) { chooseKey(w, static_cast<QueryViewRec *>(d), 1); }
void thirdCB(Widget w, XtPointer d, XtPointer) { chooseKey(w, static_cast<QueryViewRec *>(d), 2); }

// Fills a query row by program; op and sort index the row's own button arrays and must be valid. A
// null value empties the text, and toggle rows are left alone.
void set_query_row(QueryViewRec *d, int row, const char *value, int op, int sort) {
    QueryFieldRec &r = d->rows[row];
    if (r.kind != ROW_QUERY) return;
    XmTextFieldSetString(r.value, const_cast<char *>(value ? value : ""));
    XtVaSetValues(r.opMenu, XmNmenuHistory, r.op[op], nullptr);
    XtVaSetValues(r.sortMenu, XmNmenuHistory, r.sort[sort], nullptr);
    // Setting the menu history changes what the menu shows but runs no callback. Calling the
    // button's callbacks by hand brings chooseKey in, which updates the key's holder and the other
    // rows' buttons.
    XtCallCallbacks(r.sort[sort], XmNactivateCallback, nullptr);
}

// Empties one query row: no value, in, No Sort (releasing a held key).
static void clearQueryEnt(QueryViewRec *d, int row) { set_query_row(d, row, "", OP_IN, SORT_NONE); }

// Puts the built rows back to their starting state and empties the command text; the command
// history stays.
void formClearCB(Widget, XtPointer dialog, XtPointer) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    for (int i = 0; i < builtRows(d); i++) {
        QueryFieldRec &r = d->rows[i];
        if (r.kind == ROW_TOGGLE) {
            // The states are set without notification, and each button of the row is set by hand
            // so that Both is the one left on. op[0] is null in a row that offers no No.
            XmToggleButtonGadgetSetState(r.value, False, False);
            if (r.op[0]) XmToggleButtonGadgetSetState(r.op[0], False, False);
            XmToggleButtonGadgetSetState(r.op[1], True, False);
        } else if (r.kind == ROW_QUERY) {
            clearQueryEnt(d, i);
        }
    }
    if (d->commandBox) XmTextFieldSetString(XmCommandGetChild(d->commandBox, XmDIALOG_COMMAND_TEXT), const_cast<char *>(""));
}

// ---- building the rows ----

// A compound string of a catalogue message (the caller frees it).
static XmString ui(int message) { return XmStringCreateLocalized(const_cast<char *>(uiText(message))); }

// The top attachment of a new row in form: below the row above it in the
// same form, else at the top of the form.
static void placeRow(Widget form, const QueryFieldRec *above, Arg *args, int &n) {
    // A form attachment has to name a sibling. The first configurable row lives in a form of its
    // own, so the static row before it in the table does not qualify and the row goes to the top
    // of its form.
    Widget top = nullptr;
    if (above && above->labelWidget && XtParent(above->labelWidget) == form)
        top = above->kind == ROW_TOGGLE ? above->op[2] : above->value;
    if (top) {
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET), n++;
        XtSetArg(args[n], XmNtopWidget, top), n++;
        XtSetArg(args[n], XmNtopOffset, 3), n++;
    } else {
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), n++;
        XtSetArg(args[n], XmNtopOffset, 5), n++;
    }
}

// The label "label" of a row, left in the form.
static Widget rowLabel(Widget form, QueryFieldRec &r, const QueryFieldRec *above) {
    // placeRow takes up to three of these ten entries and advances n, and six more follow. An
    // added resource has one entry left before the array must grow.
    Arg args[10];
    int n = 0;
    placeRow(form, above, args, n);
    XmString s = XmStringCreateLocalized(const_cast<char *>(r.label ? r.label : ""));
    XtSetArg(args[n], XmNlabelString, s), n++;
    XtSetArg(args[n], XmNalignment, XmALIGNMENT_BEGINNING), n++;
    XtSetArg(args[n], XmNmarginWidth, 5), n++;
    XtSetArg(args[n], XmNmarginHeight, 7), n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), n++;
    XtSetArg(args[n], XmNleftOffset, 5), n++;
    Widget l = XtCreateManagedWidget("label", xmLabelWidgetClass, form, args, n);
    XmStringFree(s);
    return l;
}

// A widget of a row left-attached to left with offset 5 and on the row's top.
static void besides(Widget w, Widget left, Widget form, const QueryFieldRec *above) {
    Arg args[8];
    int n = 0;
    placeRow(form, above, args, n);
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET), n++;
    XtSetArg(args[n], XmNleftWidget, left), n++;
    XtSetArg(args[n], XmNleftOffset, 5), n++;
    XtSetValues(w, args, n);
}

// Builds one query row in form: label, operator menu, value, sort menu and,
// with choicesColumn, its Choices... button or an invisible placeholder.
static void createQueryEntry(Widget form, QueryViewRec *d, int index, bool choicesColumn) {
    // Builds the row from left to right, since besides attaches a widget to its left neighbour,
    // which must exist by then: label, operator menu, value, sort menu, button.
    QueryFieldRec &r = d->rows[index];
    const QueryFieldRec *above = index > 0 ? &d->rows[index - 1] : nullptr;
    // A row above that has no widgets cannot be attached to, so this row is placed as if it were
    // the first.
    if (above && (above->kind == ROW_END || !above->labelWidget)) above = nullptr;
    r.labelWidget = rowLabel(form, r, above);
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNmarginHeight, 2), n++;
    XtSetArg(args[n], XmNmarginWidth, 5), n++;
    r.opPulldown = XmCreatePulldownMenu(form, const_cast<char *>("optionPulldown"), args, n);
    // Menu order, and where each button goes in the row.
    static const int menuMessages[OP_COUNT] = {902, 903, 909, 904, 905, 907, 906, 908, 910};
    // The menu shows greater than before less than, the reverse of the order in segment's word
    // table. The slots translate: the sixth button, message 907, is stored as r.op[OP_GT]. Both
    // arrays must be changed together.
    static const int menuSlots[OP_COUNT] = {OP_IN, OP_NOT_IN, OP_LIKE, OP_EQ, OP_NE, OP_GT, OP_LT, OP_BETWEEN, OP_NULL};
    for (int i = 0; i < OP_COUNT; i++) {
        XmString s = ui(menuMessages[i]);
        r.op[menuSlots[i]] =
            XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, r.opPulldown, XmNlabelString, s, nullptr);
        XmStringFree(s);
    }
    n = 0;
    XtSetArg(args[n], XmNsubMenuId, r.opPulldown), n++;
    // A new row shows in, the same operator that report_where falls back to and formClearCB
    // restores.
    XtSetArg(args[n], XmNmenuHistory, r.op[OP_IN]), n++;
    XtSetArg(args[n], XmNmarginHeight, 2), n++;
    XtSetArg(args[n], XmNmarginWidth, 5), n++;
    r.opMenu = XmCreateOptionMenu(form, const_cast<char *>("optionMenu"), args, n);
    besides(r.opMenu, r.labelWidget, form, above);
    XtManageChild(r.opMenu);
    r.value = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, form, XmNmaxLength, QUERY_VALUE_CHARS,
                                      XmNmarginHeight, 3, nullptr);
    besides(r.value, r.opMenu, form, above);
    n = 0;
    XtSetArg(args[n], XmNmarginHeight, 2), n++;
    XtSetArg(args[n], XmNmarginWidth, 5), n++;
    r.sortPulldown = XmCreatePulldownMenu(form, const_cast<char *>("optionPulldown"), args, n);
    // The three arrays run parallel to r.sort: index 0 is No Sort, then First, Second and Third.
    static const int sortMessages[4] = {914, 911, 912, 913}, mnemonics[4] = {926, 927, 928, 929};
    static const XtCallbackProc sortCallbacks[4] = {no_sortCB, firstCB, secondCB, thirdCB};
    for (int i = 0; i < 4; i++) {
        XmString s = ui(sortMessages[i]);
        // The mnemonic comes from the catalogue and must be the name of a keysym, such as a single
        // letter; for other texts XStringToKeysym gives NoSymbol.
        r.sort[i] = XtVaCreateManagedWidget("button", xmPushButtonGadgetClass, r.sortPulldown, XmNlabelString, s,
                                            XmNmnemonic, XStringToKeysym(uiText(mnemonics[i])), nullptr);
        XmStringFree(s);
        XtAddCallback(r.sort[i], XmNactivateCallback, sortCallbacks[i], d);
    }
    // A configurable row may be built while a static row holds a key. The new row must then come
    // up with that key greyed out, or two rows could claim it.
    for (int k = 0; k < 3; k++)
        if (d->holder[k]) XtSetSensitive(r.sort[k + 1], False);
    n = 0;
    XtSetArg(args[n], XmNsubMenuId, r.sortPulldown), n++;
    XtSetArg(args[n], XmNmenuHistory, r.sort[SORT_NONE]), n++;
    XtSetArg(args[n], XmNmarginHeight, 2), n++;
    XtSetArg(args[n], XmNmarginWidth, 5), n++;
    r.sortMenu = XmCreateOptionMenu(form, const_cast<char *>("optionMenu"), args, n);
    besides(r.sortMenu, r.value, form, above);
    XtManageChild(r.sortMenu);
    r.choices = nullptr;
    if (!choicesColumn) return;
    XmString s = ui(716);
    if (r.choicesCommand) {
        r.choices = XtVaCreateManagedWidget("choicesButton", xmPushButtonGadgetClass, form, XmNlabelString, s,
                                            XmNmarginHeight, 0, XmNmarginWidth, 5, nullptr);
        XtAddCallback(r.choices, XmNactivateCallback, report_choices, d);
    } else {
        // The placeholder is managed but not mapped, so it takes up the same space as a real
        // button and keeps the columns of the rows in line. Being insensitive and out of the
        // traversal, it cannot be reached by keyboard.
        r.choices = XtVaCreateManagedWidget("dummy", xmPushButtonWidgetClass, form, XmNlabelString, s,
                                            XmNmarginHeight, 0, XmNmarginWidth, 5, XmNsensitive, False,
                                            XmNtraversalOn, False, XmNmappedWhenManaged, False, nullptr);
    }
    XmStringFree(s);
    besides(r.choices, r.sortMenu, form, above);
}

// Builds one yes/no/both row in form; Both starts set.
static void createToggleEntry(Widget form, QueryViewRec *d, int index) {
    // A toggle row uses the widget fields in its own way: value is Yes, op[0] is No or null, op[1]
    // is Both and op[2] the box around them. Code that handles rows must look at the kind first.
    QueryFieldRec &r = d->rows[index];
    const QueryFieldRec *above = index > 0 ? &d->rows[index - 1] : nullptr;
    r.labelWidget = rowLabel(form, r, above);
    // Created unmanaged and managed after its buttons exist, so that the box is laid out once with
    // its full contents.
    r.op[2] = XtVaCreateWidget("radio", xmRowColumnWidgetClass, form, XmNradioBehavior, True, XmNradioAlwaysOne,
                               True, XmNorientation, XmHORIZONTAL, XmNmarginWidth, 0, nullptr);
    besides(r.op[2], r.labelWidget, form, above);
    auto toggle = [&](int message, Boolean set) {
        XmString s = ui(message);
        Widget t = XtVaCreateManagedWidget("toggle", xmToggleButtonGadgetClass, r.op[2], XmNlabelString, s, XmNset,
                                           set, XmNmarginHeight, 0, XmNindicatorType, XmONE_OF_MANY, nullptr);
        XmStringFree(s);
        return t;
    };
    r.value = toggle(915, False);
    r.op[0] = (r.flags & FLAG_OFFERS_NO) ? toggle(916, False) : nullptr;
    r.op[1] = toggle(917, True);
    XtManageChild(r.op[2]);
}

// Gives every label of labels the width of the widest.
static void adjustLabels(const std::vector<Widget> &labels) {
    Dimension widest = 0;
    for (Widget l : labels) {
        Dimension w = 0;
        XtVaGetValues(l, XmNwidth, &w, nullptr);
        widest = std::max(widest, w);
    }
    // Widths of 60, 95 and 80 all become 95, so the operator menus attached to the labels start in
    // one column. XmNrecomputeSize is off to keep a label from shrinking back to its text.
    for (Widget l : labels) XtVaSetValues(l, XmNwidth, widest, XmNrecomputeSize, False, nullptr);
}

// Every label widget of the dialog's built rows, configurable rows first.
static std::vector<Widget> allLabels(QueryViewRec *d) {
    std::vector<Widget> out;
    // Takes in both the static and the configurable rows, so that the columns line up across the
    // two forms.
    for (int i = d->fixedRows; i < builtRows(d); i++) out.push_back(d->rows[i].labelWidget);
    for (int i = 0; i < d->fixedRows; i++) out.push_back(d->rows[i].labelWidget);
    return out;
}

int choices_present(QueryViewRec *d) {
    // Walks to the end row and not to builtRows, because buildDialog asks before it has built a
    // row and the count is still 0.
    for (QueryFieldRec *r = d->rows; r->kind != ROW_END; r++)
        if (r->kind == ROW_QUERY && r->choicesCommand) return 1;
    return 0;
}

// The index of the built query row whose Choices... button is button (0
// when none is).
static int find_field(Widget button, QueryViewRec *d) {
    for (int i = 0; i < builtRows(d); i++)
        if (d->rows[i].kind == ROW_QUERY && d->rows[i].choices == button) return i;
    return 0;
}

// Opens the choices list for the row of the pressed button, with the row's value field as an
// argument.
void report_choices(Widget w, XtPointer dialog, XtPointer) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    QueryFieldRec &r = d->rows[find_field(w, d)];
    if (!r.choicesCommand) return;
    int map[MAX_COLUMNS];
    for (int &m : map) m = -1;
    int raw = 6;
    const char *const twoField[] = {Q1, Q2, Q3, Q4};
    bool two = false;
    // The commands are compared by content, not by address. Those of configurable rows are
    // allocated copies made from CONFIG_CHOICES; they match none of the four and take the second
    // setting.
    for (const char *q : twoField) two |= strcmp(q, r.choicesCommand) == 0;
    if (two) raw = 2, map[0] = 0;
    else map[0] = 1, map[1] = 5;
    create_choiceList(r.choicesCommand, 0, r.choicesTitle, r.value, d->dialog, map, raw);
}

// The configuration table of a window with configurable rows.
static ConfigFieldTable &configTable(int window) {
    // 5, 6 and 8 are the window numbers of the defect, feature and file headers. The default
    // serves the user window, 18, so another window with configurable rows needs a case of its
    // own.
    switch (window) {
    case 5: return defectConfigFields;
    case 6: return featureConfigFields;
    case 8: return fileConfigFields;
    default: return userConfigFields;
    }
}

// The texts a configurable row owns, freed with its label widget (which
// may be destroyed only after the row was filled anew).
struct RowTexts {
    // Holds the row's column, choices command and choices title in that order. The last two are
    // null for a row without choices.
    char *text[3];
};

// Destroy callback of a configurable row's label: frees the row's copies.
static void freeRowTexts(Widget, XtPointer texts, XtPointer) {
    auto *t = static_cast<RowTexts *>(texts);
    // XtFree ignores a null pointer, so a row without choices needs no special case.
    for (char *p : t->text) XtFree(p);
    XtFree((char *)t);
}

// Makes row an end row.
static void endRow(QueryFieldRec &r) {
    // Clears the pointers without freeing what they point to. For a configurable row the texts
    // belong to the RowTexts of its label.
    r = QueryFieldRec{};
    r.kind = ROW_END;
}

// Builds the configurable rows behind the static ones, after taking down those of an earlier call.
// The static rows must be built first: fixedRows says where to start, and the last static row is
// what the new form hangs from.
void create_open_config_fields(QueryViewRec *d) {
    if (d->configForm) {
        // Keys held by the rows about to go are released while their pulldowns are still known.
        // Otherwise a key would stay greyed out in the static rows with nobody left to give it
        // back.
        for (int i = d->fixedRows; i < builtRows(d); i++) {
            int k = heldKey(d, d->rows[i]);
            if (k >= 0) d->holder[k] = nullptr, keySensitive(d, k, True, nullptr);
        }
        // Xt may put off the destruction until the current event is done. Unmanaging takes the old
        // rows out of the layout at once.
        XtUnmanageChild(d->configForm);
        XtDestroyWidget(d->configForm);  // frees the rows' texts through their labels
        d->configForm = nullptr;
    }
    // From here until the new rows are counted, builtRows covers the static rows alone, so a key
    // change or a query cannot reach a removed row.
    d->configRows = 0;
    int first = d->fixedRows;
    ConfigFieldTable &t = configTable(d->window);
    // The last term keeps one element free for the end row. With 16 static defect rows the
    // capacity is 16 + QUERY_CONFIG_ROWS + 1, which leaves exactly QUERY_CONFIG_ROWS.
    int count = std::min({t.count, QUERY_CONFIG_ROWS, d->capacity - 1 - first});
    if (count > 0) {
        const QueryFieldRec &last = d->rows[first - 1];
        // The form stays unmanaged until its rows are complete. It hangs below the last static
        // row, which for the user window is a toggle row, so its button box is taken in place of
        // an operator menu.
        d->configForm = XtVaCreateWidget("form", xmFormWidgetClass, d->rowForm, XmNtopAttachment, XmATTACH_WIDGET,
                                         XmNtopWidget, last.kind == ROW_TOGGLE ? last.op[2] : last.opMenu,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, nullptr);
    }
    bool choicesColumn = false;
    int i = 0;
    // k walks the configuration records and i counts the rows built. A skipped record uses up no
    // row, so the rows stay contiguous.
    for (int k = 0; k < t.count && i < count; k++) {
        const ConfigFieldRecord &f = t.records[k];
        if (!f.column[0]) continue;  // a column that was refused on load
        QueryFieldRec &r = d->rows[first + i];
        // Wipes what an earlier build left in the element, above all its pointers to destroyed
        // widgets and to texts owned elsewhere.
        endRow(r);
        r.kind = ROW_QUERY;
        r.label = f.label;
        r.column = XtNewString(f.column);
        r.flags = FLAG_LIST;
        if (f.type[0]) {
            std::string type;
            // Doubles the quotes in the type, since it goes between single quotes in the command:
            // it's becomes it''s.
            for (const char *p = f.type; *p; p++) type += *p == '\'' ? std::string("''") : std::string(1, *p);
            std::string command(CONFIG_CHOICES);
            command.replace(command.find("%s"), 2, type);
            r.choicesCommand = XtNewString(command.c_str());
            r.choicesTitle = XtNewString(f.title);
            choicesColumn = true;
        }
        createQueryEntry(d->configForm, d, first + i, choicesColumn);
        // The copies are handed to the label because it exists in each configurable row and goes
        // down with the form. The row itself cannot be the owner, as endRow overwrites it.
        auto *owned = (RowTexts *)XtMalloc(sizeof(RowTexts));
        owned->text[0] = const_cast<char *>(r.column);
        owned->text[1] = const_cast<char *>(r.choicesCommand);
        owned->text[2] = const_cast<char *>(r.choicesTitle);
        XtAddCallback(r.labelWidget, XmNdestroyCallback, freeRowTexts, owned);
        // Counted after the row is complete, so the loops over builtRows do not meet a half-built
        // one.
        d->configRows++;
        i++;
    }
    // Needed with no configurable rows too, when it lands right behind the static rows. Without it
    // the loops that look for ROW_END would run on into rows of an earlier build.
    endRow(d->rows[first + i]);
    if (d->configForm) XtManageChild(d->configForm);
    // On a rebuild the static labels still have the width they were given before, so the label
    // column can widen but does not become narrower.
    adjustLabels(allLabels(d));
    // Records which state of the configuration these rows show; report_create compares it and
    // rebuilds them when it has changed.
    d->configGeneration = xlumen.configGeneration;
}

// ---- sizing and border ----

// The scrolled area's height for rows needing h pixels.
int query_area_height(int h) {
    if (h <= 500) return h;
    // Heights just above 500 are cut to nine tenths, and from 550 on the result is 500. So 540
    // gives 486, 549 gives 494 and 550 gives 500, and the area does not exceed 500 pixels.
    return h - 500 < 50 ? h * 90 / 100 : 500;
}

// Sets the scrolled area's shadows: none while every row is visible.
static void adjust_open_dialog_colors(Widget, XtPointer dialog, XtPointer) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    // Both widgets are null once reset_table has run, and the resize handler can be called before
    // the row form is made.
    if (!d->scrolledArea || !d->rowForm) return;
    set_scroll_shadows(d->scrolledArea, d->rowForm, d->topShadow, d->bottomShadow);
}

// Structure-notify handler of the scrolled area.
static void handle_open_dialog_resize(Widget w, XtPointer dialog, XEvent *, Boolean *) {
    adjust_open_dialog_colors(w, dialog, nullptr);
}

// First pop-up of the dialog's shell: sizes the scrolled area to its rows
// and hides the command box unless the preference shows it.
static void resize_dialog_size(Widget shell, XtPointer dialog, XtPointer) {
    // The callback removes itself, so the sizes are computed once and a size the user gives the
    // dialog later is kept when it is shown again.
    XtRemoveCallback(shell, XmNpopupCallback, resize_dialog_size, dialog);
    auto *d = static_cast<QueryViewRec *>(dialog);
    Dimension fh = 0, fw = 0, mh = 0, mw = 0, bar = 0, boxHeight = 0;
    Widget vbar = nullptr;
    XtVaGetValues(d->rowForm, XmNheight, &fh, XmNwidth, &fw, XmNmarginHeight, &mh, XmNmarginWidth, &mw, nullptr);
    XtVaGetValues(d->scrolledArea, XmNverticalScrollBar, &vbar, nullptr);
    if (vbar) XtVaGetValues(vbar, XmNwidth, &bar, nullptr);
    // Adds room for both margins and a scroll bar. A form 400 high with margins of 10 and a bar of
    // 15 needs 435, which query_area_height leaves as it is.
    int h = query_area_height(fh + 2 * mh + bar);
    int w = fw + 2 * mw + 2 * bar;
    XtVaGetValues(d->commandBox, XmNheight, &boxHeight, nullptr);
    // toggle_commandBox reads this height back when it shows the box again, so it must be stored
    // while the box still has its natural size and before the call below.
    XtVaSetValues(d->commandBox, XmNuserData, (XtPointer)(long)boxHeight, nullptr);
    if (getUdbDisplayCmdBox()) {
        XtVaSetValues(d->scrolledArea, XmNheight, (Dimension)h, XmNwidth, (Dimension)w, nullptr);
        return;
    }
    // The dialog opens without the box, so its height is taken off. The lower bound of 1 matters
    // because Dimension is unsigned and a negative result would turn into a huge height.
    XtVaSetValues(d->scrolledArea, XmNheight, (Dimension)std::max(h - boxHeight, 1), XmNwidth, (Dimension)w, nullptr);
    XmToggleButtonGadgetSetState(d->cmdBoxToggle, False, False);
    // The gadget was set without notification, so the handler is called directly with a callback
    // record made up to say "off".
    XmToggleButtonCallbackStruct cb = {};
    cb.reason = XmCR_VALUE_CHANGED;
    cb.set = False;
    toggle_commandBox(d->cmdBoxToggle, d, &cb);
}

void toggle_commandBox(Widget, XtPointer dialog, XtPointer callData) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    auto *cb = static_cast<XmToggleButtonCallbackStruct *>(callData);
    // Without call data the state is read from the toggle itself, so the function can also be
    // called from code.
    Boolean on = cb ? (Boolean)cb->set : XmToggleButtonGadgetGetState(d->cmdBoxToggle);
    XtPointer stored = nullptr;
    XtVaGetValues(d->commandBox, XmNuserData, &stored, nullptr);
    Dimension height = (Dimension)(long)stored;
    unsigned char policy = 0;
    XtVaGetValues(d->dialog, XmNresizePolicy, &policy, nullptr);
    // With the resize policy at none, the form does not ask for a new size of its own while the
    // frame goes or comes. The saved policy is put back afterwards.
    XtVaSetValues(d->dialog, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    Widget frame = XtParent(d->commandBox);
    // A height of 0 means that resize_dialog_size has not stored one yet; the box then keeps the
    // size it has.
    if (on && height) XtVaSetValues(d->commandBox, XmNheight, height, nullptr);
    // The frame is what gets hidden, so no empty border stays behind. Taking it out first also
    // makes the form lay it out afresh when it is to be shown.
    XtUnmanageChild(frame);
    if (on) XtManageChild(frame);
    XtVaSetValues(d->dialog, XmNresizePolicy, policy, nullptr);
    // The choice is written back as the preference, which decides whether the next dialog built
    // opens with the box.
    putUdbDisplayCmdBox(on);
}

// ---- the dialog ----

// Builds the Command Box toggle, the command box, the separator and the
// five buttons of a dialog, and chains them from the bottom up.
static void createFormButtons(QueryViewRec *d) {
    Widget dlg = d->dialog;
    // The order fixes the meaning of the indices below: 0 runs and closes, 1 runs and stays, 2
    // clears, 3 closes and 4 shows the help.
    static const int labels[5] = {712, 713, 721, 718, 720};
    Widget buttons[5];
    Dimension widest = 0;
    for (int i = 0; i < 5; i++) {
        XmString s = ui(labels[i]);
        buttons[i] = XtVaCreateManagedWidget(
            "button", xmPushButtonWidgetClass, dlg, XmNlabelString, s, XmNbottomAttachment, XmATTACH_FORM,
            XmNbottomOffset, 5, XmNleftAttachment, i ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget,
            i ? buttons[i - 1] : nullptr, XmNleftOffset, 5, XmNmarginWidth, 5, nullptr);
        XmStringFree(s);
    }
    XtVaSetValues(buttons[0], XmNshowAsDefault, True, nullptr);
    XtAddCallback(buttons[0], XmNactivateCallback, reportCB, d);
    XtAddCallback(buttons[1], XmNactivateCallback, reportCB, d);
    d->applyButton = buttons[1];
    XtAddCallback(buttons[2], XmNactivateCallback, formClearCB, d);
    XtAddCallback(buttons[3], XmNactivateCallback, unmanageCB, dlg);
    XtAddCallback(buttons[4], XmNactivateCallback, FmHelpCB, &help_entries[d->helpEntry]);
    XtAddCallback(dlg, XmNhelpCallback, FmHelpCB, &help_entries[d->helpEntry]);
    // Motif lets Return press the default button and the cancel key press the cancel button,
    // wherever the focus allows it.
    XtVaSetValues(dlg, XmNdefaultButton, buttons[0], XmNcancelButton, buttons[3], nullptr);
    for (Widget b : buttons) {
        XtVaSetValues(b, XmNmarginHeight, 2, XmNmarginTop, 6, XmNmarginBottom, 6, nullptr);
        Dimension w = 0;
        XtVaGetValues(b, XmNwidth, &w, nullptr);
        widest = std::max(widest, w);
    }
    // The margins above change the natural widths, so the widest is measured after they are set
    // and then given to the five buttons alike.
    for (Widget b : buttons) XtVaSetValues(b, XmNwidth, widest, XmNrecomputeSize, False, nullptr);
    Widget sep = XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, dlg, XmNleftAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                                         XmNbottomWidget, buttons[0], XmNbottomOffset, 5, nullptr);
    Widget frame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, dlg, XmNleftAttachment, XmATTACH_FORM,
                                           XmNleftOffset, 5, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5,
                                           XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, sep,
                                           XmNbottomOffset, 5, nullptr);
    d->commandBox = XtVaCreateManagedWidget("command", xmCommandWidgetClass, frame, XmNhistoryVisibleItemCount, 4,
                                            nullptr);
    XtUnmanageChild(XmCommandGetChild(d->commandBox, XmDIALOG_PROMPT_LABEL));
    XtAddCallback(d->commandBox, XmNcommandEnteredCallback, cmd_boxCB, d);
    XmString s = ui(901);
    // The toggle starts with the state of the preference, while the box itself is created visible.
    // resize_dialog_size hides it at the first pop-up, after it has measured it.
    d->cmdBoxToggle = XtVaCreateManagedWidget(
        "cmdBox", xmToggleButtonGadgetClass, dlg, XmNlabelString, s, XmNset, getUdbDisplayCmdBox(),
        XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
        frame, XmNbottomOffset, 5, nullptr);
    XmStringFree(s);
    XtAddCallback(d->cmdBoxToggle, XmNvalueChangedCallback, toggle_commandBox, d);
    // The scrolled area is now attached on four sides, so it takes up the height that is left when
    // the dialog is resized.
    XtVaSetValues(d->scrolledArea, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, d->cmdBoxToggle,
                  XmNbottomOffset, 5, nullptr);
}

// Destroy callback of a dialog: forgets its widgets, ends its row table
// after the static rows and releases the keys, so that the next Open
// List... builds a fresh dialog.
static void reset_table(Widget, XtPointer dialog, XtPointer) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    // Must come before the counts are cleared. A table without configurable rows still has its own
    // end row and needs none.
    if (d->configRows > 0 || d->configForm) endRow(d->rows[d->fixedRows]);
    for (int i = 0; i < d->fixedRows; i++) {
        QueryFieldRec &r = d->rows[i];
        // The row tables are static and outlive the dialog. A stale label pointer would make
        // createQueryEntry attach a new row to a widget that is gone.
        r.labelWidget = r.value = r.opMenu = r.sortMenu = r.choices = r.opPulldown = r.sortPulldown = nullptr;
        for (Widget &w : r.op) w = nullptr;
        for (Widget &w : r.sort) w = nullptr;
    }
    // A null dialog pointer is what makes report_create build a new dialog.
    d->dialog = d->commandBox = d->applyButton = d->cmdBoxToggle = d->configForm = nullptr;
    d->scrolledArea = d->rowForm = nullptr;
    d->holder[0] = d->holder[1] = d->holder[2] = nullptr;
    d->configRows = 0;
    if (xlumen.queryBox[d->window]) xlumen.queryBox[d->window] = nullptr;
}

// Builds the query dialog of a window on its shell and shows it.
static void buildDialog(QueryViewRec *d) {
    Widget shell = xlumen.window[d->window];
    set_cursor(150, shell, nullptr);
    // The static rows are counted as they are built, so that builtRows covers just those with
    // widgets while the dialog is under construction.
    d->fixedRows = d->configRows = 0;
    d->holder[0] = d->holder[1] = d->holder[2] = nullptr;
    d->configForm = nullptr;
    XmString title = XmStringCreateLocalized(const_cast<char *>(d->title ? d->title : ""));
    Arg args[4];
    int n = 0;
    XtSetArg(args[n], XmNallowShellResize, True), n++;
    // Without this Motif would take the dialog down at a button press. Closing is left to
    // process_ENTER and unmanageCB, so Apply and a refused query keep the dialog on the screen.
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    d->dialog = XmCreateFormDialog(shell, const_cast<char *>("queryBox"), args, n);
    XmStringFree(title);
    // The pop-up callback belongs to the dialog's shell, the parent of the form. It must be in
    // place before the form is managed below, as that is what pops the shell up.
    XtAddCallback(XtParent(d->dialog), XmNpopupCallback, resize_dialog_size, d);
    XtAddCallback(d->dialog, XmNmapCallback, adjust_open_dialog_colors, d);
    XtAddCallback(d->dialog, XmNdestroyCallback, reset_table, d);
    d->scrolledArea = XtVaCreateManagedWidget("sc_win", xmScrolledWindowWidgetClass, d->dialog, XmNscrollingPolicy,
                                              XmAUTOMATIC, XmNtraversalOn, True, XmNtopAttachment, XmATTACH_FORM,
                                              XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                              nullptr);
    XtAddEventHandler(d->scrolledArea, StructureNotifyMask, False, handle_open_dialog_resize, d);
    // The colours are read before set_scroll_shadows is first called, so that the original shadows
    // are known when they have to be drawn again.
    XtVaGetValues(d->scrolledArea, XmNtopShadowColor, &d->topShadow, XmNbottomShadowColor, &d->bottomShadow, nullptr);
    d->rowForm = XtVaCreateManagedWidget("form", xmFormWidgetClass, d->scrolledArea, nullptr);
    XtVaSetValues(d->scrolledArea, XmNworkWindow, d->rowForm, nullptr);
    XtVaSetValues(d->dialog, XmNuserData, d->scrolledArea, nullptr);
    // One row with choices is enough to give the query rows a button or a placeholder in that
    // column.
    bool choicesColumn = choices_present(d);
    std::vector<Widget> toggleLabels;
    for (int i = 0; d->rows[i].kind != ROW_END; i++) {
        if (d->rows[i].kind == ROW_QUERY) createQueryEntry(d->rowForm, d, i, choicesColumn);
        else createToggleEntry(d->rowForm, d, i), toggleLabels.push_back(d->rows[i].labelWidget);
        d->fixedRows++;
    }
    // create_open_config_fields aligns the labels of both groups itself, so the other branch does
    // so just for windows without configurable rows.
    if (support_configFields(d->window)) {
        create_open_config_fields(d);
    } else {
        std::vector<Widget> labels;
        for (int i = 0; i < d->fixedRows; i++)
            if (d->rows[i].kind == ROW_QUERY) labels.push_back(d->rows[i].labelWidget);
        adjustLabels(labels);
        if (!toggleLabels.empty()) adjustLabels(allLabels(d));
    }
    createFormButtons(d);
    xlumen.queryBox[d->window] = d->commandBox;
    // This runs resize_dialog_size, which reads the row form, the command box and its toggle; so
    // they must all have been built by now.
    XtManageChild(d->dialog);
    update_cmd_box(d->commandBox, xlumen.whereClause[d->window]);
    set_cursor(0, shell, nullptr);
}

void report_create(Widget, XtPointer dialog, XtPointer) {
    auto *d = static_cast<QueryViewRec *>(dialog);
    // Ignores a call without a table, with a window number outside the arrays, or for a window
    // that has no shell to hang the dialog on.
    if (!d || d->window < 0 || d->window >= 20 || !xlumen.window[d->window]) return;
    if (!d->dialog) {
        buildDialog(d);
        return;
    }
    // A dialog kept from before may show outdated configurable rows. These alone are rebuilt,
    // which empties them; the static rows keep what was typed.
    if (support_configFields(d->window) && d->configGeneration != xlumen.configGeneration) {
        set_cursor(150, xlumen.window[d->window], nullptr);
        create_open_config_fields(d);
        set_cursor(0, xlumen.window[d->window], nullptr);
    }
    XtManageChild(d->dialog);
}

void update_cmd_box(Widget commandBox, const char *where) {
    // A missing box or an empty clause is ignored, so a window that has no dialog or has run no
    // query needs no test by the caller.
    if (!commandBox || !where || !*where) return;
    Widget history = XmCommandGetChild(commandBox, XmDIALOG_HISTORY_LIST);
    XmString s = XmStringCreateLocalized(const_cast<char *>(where));
    // Position 0 means the end of the list, so the newest clause comes last; the same 0 below
    // scrolls the last item to the bottom of the visible part.
    XmListAddItemUnselected(history, s, 0);
    XmStringFree(s);
    XmListSetBottomPos(history, 0);
    XmListDeselectAllItems(history);
    // The text must be left empty: reportCB would otherwise find a command there and run it in
    // place of the rows.
    XmTextFieldSetString(XmCommandGetChild(commandBox, XmDIALOG_COMMAND_TEXT), const_cast<char *>(""));
}

// test_query.cpp - the where-clause builder over a table of row states, and
// under Xvfb the query dialog of the list windows (rows, sort keys, command
// box, refusals), the Options dialogs (directory, user ID, print command,
// log file) and the editing of tasks (create, the 101st task, insertion,
// modify, reorder, delete, execute, the current query as a task), and the
// Information window's editable text.
#include "guikit.h"  // gtest before the X headers

#include <Xm/Command.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "configfields.h"
#include "dialog.h"
#include "query.h"
#include "stal.h"

namespace {

// A query row of the builder: column, value, operator, sort, flags, numeric.
QueryRowState Q(const char *column, const char *value, int op = OP_IN, int sort = SORT_NONE, int flags = FLAG_LIST,
                int numeric = 0, const char *label = "Field:") {
    return {ROW_QUERY, label, column, flags, numeric, value, op, sort, TOGGLE_BOTH};
}
QueryRowState T(int toggle) { return {ROW_TOGGLE, "Superuser:", "superUser = 'yes'", FLAG_OFFERS_NO, 0, "", 0, 0, toggle}; }

struct WhereCase {
    const char *name;
    std::vector<QueryRowState> rows;
    std::string where;
    std::vector<std::string> errors;  // message ids, in order
};

// The message ids ("2059-nnn") found in an error text, in order.
std::vector<std::string> idsOf(const std::string &errors) {
    std::vector<std::string> out;
    for (size_t at = errors.find("2059-"); at != std::string::npos; at = errors.find("2059-", at + 1))
        out.push_back(errors.substr(at, 8));
    return out;
}

TEST(GuiQuery, WhereClausesAreBuiltFromTheRows) {
    initialize();
    const WhereCase cases[] = {
        {"the defects example",
         {Q("compName", "lib, ui", OP_IN, SORT_FIRST), Q("state", "open", OP_EQ),
          Q("age", "30", OP_GT, SORT_SECOND, FLAG_LIST, 1), Q("abstract", "%disk%", OP_LIKE, SORT_NONE, FLAG_WHOLE)},
         "compName in ('lib','ui') and state = 'open' and age > 30 and abstract like '%disk%' order by compName,age",
         {}},
        {"separator runs give no empty entry", {Q("compName", " lib,,ui ")}, "compName in ('lib','ui')", {}},
        {"numeric in and between are bare",
         {Q("age", "3 5", OP_IN, 0, FLAG_LIST, 1), Q("age", "10,20", OP_BETWEEN, 0, FLAG_LIST, 1)},
         "age in (3,5) and age between 10 and 20", {}},
        {"between of text", {Q("compName", "a f", OP_BETWEEN)}, "compName between 'a' and 'f'", {}},
        {"between with one entry", {Q("compName", "a", OP_BETWEEN)}, "", {"2059-011"}},
        {"between with three entries", {Q("age", "1 2 3", OP_BETWEEN, 0, FLAG_LIST, 1)}, "", {"2059-011"}},
        {"two entries with =", {Q("state", "open closed", OP_EQ)}, "", {"2059-013"}},
        {"two entries with like, <, >, <>",
         {Q("a", "x y", OP_LIKE), Q("b", "x y", OP_LT), Q("c", "x y", OP_GT), Q("d", "x y", OP_NE)}, "",
         {"2059-012", "2059-009", "2059-010", "2059-014"}},
        {"only sort keys give nothing", {Q("compName", "", OP_IN, SORT_FIRST), Q("age", "  ", OP_IN, SORT_SECOND)}, "",
         {}},
        {"a key on an empty row still sorts",
         {Q("compName", "", OP_IN, SORT_FIRST), Q("state", "open", OP_EQ)}, "state = 'open' order by compName", {}},
        {"keys come out First, Second, Third whatever the rows",
         {Q("a", "1", OP_EQ, SORT_THIRD), Q("b", "1", OP_EQ, SORT_FIRST), Q("c", "", OP_IN, SORT_SECOND)},
         "a = '1' and b = '1' order by b,c,a", {}},
        {"Second alone has no leading comma", {Q("state", "open", OP_EQ), Q("age", "", OP_IN, SORT_SECOND)},
         "state = 'open' order by age", {}},
        {"a numeric row refuses what is not a number",
         {Q("age", "1) or (1=1", OP_IN, 0, FLAG_LIST, 1, "Ages:")}, "", {"2059-217"}},
        {"numeric = refuses an expression", {Q("age", "1=1", OP_EQ, 0, FLAG_LIST, 1)}, "", {"2059-217"}},
        {"numeric like is quoted", {Q("age", "3%", OP_LIKE, 0, FLAG_LIST, 1)}, "age like '3%'", {}},
        {"quotes are doubled", {Q("name", "O'Brien x'", OP_IN), Q("abstract", "it's", OP_EQ, 0, FLAG_WHOLE)},
         "name in ('O''Brien','x''') and abstract = 'it''s'", {}},
        {"a whole value stays one entry but between splits",
         {Q("abstract", "disk full, again", OP_IN, 0, FLAG_WHOLE), Q("abstract", "a b", OP_BETWEEN, 0, FLAG_WHOLE)},
         "abstract in ('disk full, again') and abstract between 'a' and 'b'", {}},
        {"not in", {Q("state", "closed canceled", OP_NOT_IN)}, "state not in ('closed','canceled')", {}},
        {"is null ignores the value, blanks give nothing",
         {Q("duplicate", "whatever", OP_NULL), Q("reference", "   ", OP_IN), Q("name", "", OP_NULL)},
         "duplicate is null and name is null", {}},
        {"a value of separators only gives nothing", {Q("compName", ",,\t,"), Q("state", "\t")}, "", {}},
        {"yes, no and both", {T(TOGGLE_YES), T(TOGGLE_NO), T(TOGGLE_BOTH)},
         "superUser = 'yes' and not superUser = 'yes'", {}},
        {"errors stop the order by", {Q("a", "x", OP_EQ, SORT_FIRST), Q("b", "x y", OP_EQ)}, "a = 'x'", {"2059-013"}},
    };
    for (const WhereCase &c : cases) {
        std::string where, errors;
        report_where_rows(c.rows.data(), (int)c.rows.size(), where, errors);
        EXPECT_EQ(where, c.where) << c.name;
        EXPECT_EQ(idsOf(errors), c.errors) << c.name << ": " << errors;
    }
    // The row's label names the field in its message.
    std::string where, errors;
    QueryRowState row = Q("compName", "a", OP_BETWEEN, 0, FLAG_LIST, 0, "Components:");
    report_where_rows(&row, 1, where, errors);
    EXPECT_NE(errors.find("\"Components:\" field"), std::string::npos) << errors;
}

TEST(GuiQuery, LongValuesNeverOverflow) {
    initialize();
    // A row whose value takes the clause to 4096 characters is left out.
    std::string big(3000, 'x'), where, errors;
    std::vector<QueryRowState> rows = {Q("a", big.c_str(), OP_EQ), Q("b", big.c_str(), OP_EQ), Q("c", "1", OP_EQ)};
    report_where_rows(rows.data(), 3, where, errors);
    EXPECT_EQ(where, "a = '" + big + "' and c = '1'");
    // Quoting can take a clause past the limit: it is built whole (the
    // dialog refuses it), and many errors are cut below their limit.
    std::string entries;
    for (int i = 0; i < 1500; i++) entries += "e,";
    QueryRowState list = Q("a", entries.c_str());
    report_where_rows(&list, 1, where, errors);
    EXPECT_GT(where.size(), (size_t)QUERY_WHERE_LIMIT);
    std::vector<QueryRowState> bad(100, Q("a", "x y", OP_EQ, 0, FLAG_LIST, 0, "A long label for the field:"));
    report_where_rows(bad.data(), 100, where, errors);
    EXPECT_EQ(where, "");
    EXPECT_EQ(errors.size(), (size_t)QUERY_ERROR_LIMIT - 1);
}

// ---- the dialog ----

// The push button labelled label under root.
Widget labelled(Widget root, const char *label, const char *name = "button") {
    for (Widget b : findWidgets(root, name)) {
        XmString s = nullptr;
        XtVaGetValues(b, XmNlabelString, &s, nullptr);
        if (compoundText(s) == label) return b;
    }
    return nullptr;
}

// The items of the query history of a dialog.
std::vector<std::string> history(QueryViewRec *d) {
    Widget list = XmCommandGetChild(d->commandBox, XmDIALOG_HISTORY_LIST);
    std::vector<std::string> out;
    for (int i = 1; i <= list_get_itemCount(list); i++) {
        char *t = list_get_item(list, i);
        out.push_back(t ? t : "");
        XtFree(t);
    }
    return out;
}

// The row of a dialog labelled label.
int rowLabelled(QueryViewRec *d, const char *label) {
    for (int i = 0; i < d->fixedRows + d->configRows; i++)
        if (d->rows[i].label && strcmp(d->rows[i].label, label) == 0) return i;
    return -1;
}

const char *const FAMILY = "*family:\tfam1\n*userID:\tbob\n";
// A configurable field of defects with a configuration type.
const char *const DEFECT_CONFIG =
    "Prefix:|Prefix|prefix|prefix|yes|yes|defectPrefix\nSeverity:|Severity|severity|severity|yes|no|severity\n"
    "Phase found:|Phase|phase|phaseFound|no|no|phase\nBad:|Bad|bad|bad column|no|no|\n";

TEST(GuiQuery, TheDefectsDialogRunsTheClauseItBuilds) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(FAMILY);
    box.can("Defect", DEFECT_CONFIG);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(5, nullptr);
        QueryViewRec *d = xlumen.queryTable[5];
        ASSERT_NE(d, nullptr);
        report_create(nullptr, d, nullptr);
        ASSERT_NE(d->dialog, nullptr);
        EXPECT_TRUE(shown(d->dialog));
        EXPECT_EQ(d->fixedRows, 16);
        ASSERT_EQ(defectConfigFields.count, 2);
        ASSERT_EQ(d->configRows, 1) << "a field without a usable column gets no row";
        const QueryFieldRec &config = d->rows[16];
        EXPECT_STREQ(config.column, defectConfigFields.records[0].column);
        EXPECT_STREQ(config.choicesCommand, "Report -vi config  -raw -where \"type = 'phase'\"  | sort +0 -1 ");
        EXPECT_EQ(d->rows[17].kind, ROW_END);
        // Prefixes, Severities and Answers have Choices...; the others a placeholder.
        EXPECT_EQ(findWidgets(d->dialog, "choicesButton").size(), 4u);
        EXPECT_EQ(findWidgets(d->dialog, "dummy").size(), 13u);
        int comp = rowLabelled(d, "Components:"), state = rowLabelled(d, "States:");
        int age = rowLabelled(d, "Ages:"), abstract = rowLabelled(d, "Abstracts:");
        set_query_row(d, comp, "lib, ui", OP_IN, SORT_FIRST);
        set_query_row(d, state, "open", OP_EQ, SORT_NONE);
        set_query_row(d, age, "30", OP_GT, SORT_SECOND);
        set_query_row(d, abstract, "%disk%", OP_LIKE, SORT_NONE);
        // First is held by Components: insensitive everywhere else, also in
        // the configurable row.
        EXPECT_TRUE(XtIsSensitive(d->rows[comp].sort[SORT_FIRST]));
        EXPECT_FALSE(XtIsSensitive(d->rows[state].sort[SORT_FIRST]));
        EXPECT_FALSE(XtIsSensitive(d->rows[16].sort[SORT_FIRST]));
        EXPECT_FALSE(XtIsSensitive(d->rows[16].sort[SORT_SECOND]));
        screenshot(XtParent(d->dialog), "query-dialog-defects");
        box.can("Report", "");
        size_t before = box.calls().size();
        press(labelled(d->dialog, "OK"));
        std::vector<RecordedCall> calls = box.calls();
        ASSERT_EQ(calls.size(), before + 1);
        const std::string clause =
            "compName in ('lib','ui') and state = 'open' and age > 30 and abstract like '%disk%' order by compName,age";
        EXPECT_EQ(calls.back().argv,
                  (std::vector<std::string>{"Report", "-raw", "-view", "DefectView", "-where", clause}));
        EXPECT_FALSE(XtIsManaged(d->dialog)) << "OK hides the dialog after success";
        EXPECT_EQ(xlumen.whereClause[5], clause);
        EXPECT_EQ(history(d), (std::vector<std::string>{clause}));
        // Open List... again: the same dialog with the values left in it.
        Widget first = d->dialog;
        report_create(nullptr, d, nullptr);
        EXPECT_EQ(d->dialog, first);
        EXPECT_TRUE(XtIsManaged(d->dialog));
        char *v = XmTextFieldGetString(d->rows[comp].value);
        EXPECT_STREQ(v, "lib, ui");
        XtFree(v);
        // Second chosen in the row holding First releases First for all rows.
        set_query_row(d, comp, "lib, ui", OP_IN, SORT_SECOND);
        EXPECT_EQ(d->holder[0], nullptr);
        EXPECT_TRUE(XtIsSensitive(d->rows[state].sort[SORT_FIRST]));
        // A row in error: one box, nothing runs, the dialog stays.
        set_query_row(d, age, "30", OP_BETWEEN, SORT_NONE);
        before = box.calls().size();
        press(labelled(d->dialog, "Apply"));
        EXPECT_EQ(box.calls().size(), before);
        std::vector<std::string> errors = errorTexts(d->dialog);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].substr(0, 8), "2059-011");
        EXPECT_TRUE(XtIsManaged(d->dialog));
        // The command line wins over the rows, even rows in error; Apply
        // keeps the dialog open and remembers the clause.
        Widget line = XmCommandGetChild(d->commandBox, XmDIALOG_COMMAND_TEXT);
        XmTextFieldSetString(line, const_cast<char *>("state = 'closed'"));
        press(labelled(d->dialog, "Apply"));
        EXPECT_EQ(box.calls().back().argv.back(), "state = 'closed'");
        EXPECT_TRUE(XtIsManaged(d->dialog));
        EXPECT_EQ(history(d).back(), "state = 'closed'");
        // A failing query keeps the dialog, the list's clause and the history.
        box.can("Report", "", "0011-099 bad column\n", 1);
        XmTextFieldSetString(line, const_cast<char *>("nope = 1"));
        press(labelled(d->dialog, "OK"));
        EXPECT_TRUE(XtIsManaged(d->dialog));
        EXPECT_STREQ(xlumen.whereClause[5], "state = 'closed'");
        EXPECT_EQ(history(d).size(), 2u);
        // Clear: values, operators and keys reset, the history stays.
        formClearCB(nullptr, d, nullptr);
        EXPECT_EQ(d->holder[0], nullptr);
        EXPECT_EQ(d->holder[1], nullptr);
        v = XmTextFieldGetString(line);
        EXPECT_STREQ(v, "");
        XtFree(v);
        EXPECT_EQ(history(d).size(), 2u);
        // Nothing to run: message 1011.
        press(labelled(d->dialog, "OK"));
        errors = errorTexts(d->dialog);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().substr(0, 8), "2059-018");
        // A clause past the limit is refused with a message, nothing runs:
        // each row's value fits, their quoted entries do not.
        std::string quotes;
        for (int i = 0; i < 500; i++) quotes += "' ";
        set_query_row(d, comp, quotes.c_str(), OP_IN, SORT_NONE);
        set_query_row(d, state, quotes.c_str(), OP_IN, SORT_NONE);
        before = box.calls().size();
        press(labelled(d->dialog, "OK"));
        EXPECT_EQ(box.calls().size(), before);
        EXPECT_NE(errorTexts(d->dialog).back().find("4095"), std::string::npos);
        // Enter in the command box runs the line without a second history item.
        box.can("Report", "");
        XmCommandCallbackStruct cb = {};
        cb.reason = XmCR_COMMAND_ENTERED;
        cb.value = XmStringCreateLocalized(const_cast<char *>("age > 1"));
        cmd_boxCB(d->commandBox, d, &cb);
        XmStringFree(cb.value);
        EXPECT_EQ(box.calls().back().argv.back(), "age > 1");
        EXPECT_FALSE(XtIsManaged(d->dialog));
        EXPECT_EQ(history(d).size(), 2u);
        // Closing the window forgets the dialog; the next one starts fresh
        // with the current clause as its only history item.
        close_window(nullptr, (XtPointer)5L, nullptr);
        pump(100);
        EXPECT_EQ(d->dialog, nullptr);
        EXPECT_EQ(d->rows[16].kind, ROW_END);
        open_list_window(5, nullptr);
        report_create(nullptr, d, nullptr);
        EXPECT_EQ(history(d), (std::vector<std::string>{"age > 1"}));
        EXPECT_EQ(d->holder[0], nullptr);
        EXPECT_EQ(d->configRows, 1);
    });
}

TEST(GuiQuery, TheUsersDialogEndsWithTheSuperuserToggles) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(FAMILY);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(18, nullptr);
        QueryViewRec *d = xlumen.queryTable[18];
        report_create(nullptr, d, nullptr);
        const QueryFieldRec &su = d->rows[7];
        ASSERT_EQ(su.kind, ROW_TOGGLE);
        ASSERT_NE(su.op[0], nullptr) << "No is offered";
        EXPECT_TRUE(XmToggleButtonGadgetGetState(su.op[1])) << "Both starts set";
        EXPECT_TRUE(findWidgets(d->dialog, "choicesButton").empty());
        XmToggleButtonGadgetSetState(su.op[1], False, False);
        XmToggleButtonGadgetSetState(su.op[0], True, False);
        box.can("Report", "");
        press(labelled(d->dialog, "OK"));
        EXPECT_EQ(box.calls().back().argv.back(), "not superUser = 'yes'");
        formClearCB(nullptr, d, nullptr);
        EXPECT_TRUE(XmToggleButtonGadgetGetState(su.op[1]));
        EXPECT_FALSE(XmToggleButtonGadgetGetState(su.op[0]));
    });
}

TEST(GuiQuery, SizingOfTheScrolledArea) {
    const int cases[][2] = {{540, 486}, {600, 500}, {550, 500}, {300, 300}, {500, 500}};
    for (const auto &c : cases) EXPECT_EQ(query_area_height(c[0]), c[1]) << c[0];
}

// ---- Options ----

// The newest prompt dialog under root.
Widget newestPrompt(Widget root) {
    std::vector<Widget> p = findWidgets(root, "prompt");
    return p.empty() ? nullptr : p.back();
}

// Types text into the first field of a dialog and presses OK.
void fillAndOK(Widget dialog, const char *text) {
    XmTextFieldSetString(dialogRecord(dialog)->texts[0], const_cast<char *>(text));
    pressDialog(dialog, XmNokCallback);
}

TEST(GuiOptions, DirectoryUserPrintCommandAndLogFile) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(std::string(FAMILY) + "*logFileName:\t" + box.root + "/old.log\n");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        size_t calls = box.calls().size();
        Widget shell = xlumen.appShell;
        // A directory that does not exist: 2059-007 naming it, old one kept.
        lumen_set_top(nullptr, shell, nullptr);
        Widget d = newestPrompt(shell);
        ASSERT_NE(d, nullptr);
        std::string gone = box.root + "/no-such-dir";
        char before[4096];
        ASSERT_NE(getcwd(before, sizeof before), nullptr);
        fillAndOK(d, gone.c_str());
        std::vector<std::string> errors = errorTexts(d);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].substr(0, 8), "2059-007");
        EXPECT_NE(errors[0].find(gone), std::string::npos);
        char now[4096];
        EXPECT_STREQ(getcwd(now, sizeof now), before);
        EXPECT_TRUE(XtIsManaged(d));
        // Two words: 2059-006; a blank field: 2059-057.
        fillAndOK(d, "a b");
        EXPECT_EQ(errorTexts(d).back().substr(0, 8), "2059-006");
        fillAndOK(d, "   ");
        EXPECT_EQ(errorTexts(d).back().substr(0, 8), "2059-057");
        fillAndOK(d, ("  " + box.root + "  ").c_str());
        EXPECT_STREQ(getcwd(now, sizeof now), box.root.c_str());
        EXPECT_STREQ(getUdbDirectory(), box.root.c_str());
        // Set User ID: TAVO_BECOME and the status area, no command run.
        lumen_set_become(nullptr, shell, nullptr);
        fillAndOK(newestPrompt(shell), "carol");
        EXPECT_STREQ(getenv("TAVO_BECOME"), "carol");
        EXPECT_STREQ(getUdbUserID(), "carol");
        XmString s = nullptr;
        XtVaGetValues(xlumen.statusArea[WIN_TASKS], XmNlabelString, &s, nullptr);
        EXPECT_EQ(compoundText(s), "carol@" + std::string(xlumen.hostName) + "    fam1");
        // Set Print Command keeps several words as typed.
        lumen_set_printer(nullptr, shell, nullptr);
        fillAndOK(newestPrompt(shell), "lpr -P office");
        EXPECT_STREQ(getUdbPrintCommand(), "lpr -P office");
        EXPECT_EQ(box.calls().size(), calls);
        // A log file in a directory that cannot be written: 2059-008, the
        // old log stays in use.
        FILE *old = xlumen.commandLog;
        ASSERT_NE(old, nullptr);
        set_logFileName(nullptr, shell, nullptr);
        d = newestPrompt(shell);
        fillAndOK(d, (box.root + "/missing/new.log").c_str());
        EXPECT_EQ(errorTexts(d).back().substr(0, 8), "2059-008");
        EXPECT_EQ(xlumen.commandLog, old);
        EXPECT_TRUE(XtIsManaged(d));
        // A fifo that nobody reads: the same, at once, the client never
        // waits on it.
        std::string fifo = box.root + "/log.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        size_t said = errorTexts(d).size();
        alarm(20);  // a client that waits on the fifo ends here
        fillAndOK(d, fifo.c_str());
        alarm(0);
        ASSERT_EQ(errorTexts(d).size(), said + 1);
        EXPECT_EQ(errorTexts(d).back().substr(0, 8), "2059-008");
        EXPECT_EQ(xlumen.commandLog, old);
        log_command("still logged");
        std::ifstream f(box.root + "/old.log");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_NE(all.find("still logged"), std::string::npos);
        fillAndOK(d, "new.log");
        EXPECT_STREQ(getUdbLogFileName(), "new.log");
        log_command("in the new log");
        std::ifstream g(box.root + "/new.log");
        std::string line;
        std::getline(g, line);
        EXPECT_EQ(line, "in the new log");
        EXPECT_NE(box.readTavorc().find("*logFileName:\tnew.log\n"), std::string::npos);
    });
}

// ---- tasks ----

// The lines of the Tasks list.
std::vector<std::string> taskLines() {
    std::vector<std::string> out;
    Widget list = xlumen.list[WIN_TASKS];
    for (int i = 1; i <= list_get_itemCount(list); i++) {
        char *t = list_get_item(list, i);
        out.push_back(t ? t : "");
        XtFree(t);
    }
    return out;
}

// Fills the Create Tasks dialog and presses OK: window 0..19, or -1 for
// none; program chooses Executable program.
Widget createTask(const char *description, const char *task, int window, bool program = false) {
    task_create(nullptr, xlumen.appShell, nullptr);
    Widget d = newestPrompt(xlumen.appShell);
    DialogRec *r = dialogRecord(d);
    XmTextFieldSetString(r->texts[0], const_cast<char *>(description));
    XmTextFieldSetString(r->texts[1], const_cast<char *>(task));
    XmToggleButtonGadgetSetState(r->toggles[program ? 1 : 0], True, True);
    XmListDeselectAllItems(r->choiceList);
    if (window >= 0) XmListSelectPos(r->choiceList, window + 1, False);
    pressDialog(d, XmNokCallback);
    return d;
}

TEST(GuiTaskEditing, CreateInsertModifyReorderDeleteAndExecute) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(FAMILY);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Widget list = xlumen.list[WIN_TASKS];
        Widget d = createTask("Open defects", "state = 'open'", 5);
        EXPECT_FALSE(XtIsManaged(d));
        XmListDeselectAllItems(list);
        createTask("Tables", "Report -view cfgrelproc", 5, true);
        EXPECT_EQ(taskLines(), (std::vector<std::string>{"Open defects", "Tables"}));
        EXPECT_EQ(list_get_selPos(list), 2) << "the new task is selected";
        std::string rc = box.readTavorc();
        EXPECT_NE(rc.find("*task1_window:\tdefect\n"), std::string::npos) << rc;
        EXPECT_NE(rc.find("*task2_window:\tinformation\n"), std::string::npos) << "a program task ignores the window";
        // With a task selected the new one goes before it.
        XmListSelectPos(list, 2, True);
        createTask("Mine", "ownerLogin = 'bob'", 17);
        EXPECT_EQ(taskLines(), (std::vector<std::string>{"Open defects", "Mine", "Tables"}));
        EXPECT_STREQ(getUdbTaskDesc(2), "Tables");
        EXPECT_STREQ(getUdbTaskWindow(1), "track");
        // Refusals: Query without a window, a blank description.
        size_t boxes = messageBoxes(d).size();
        createTask("No window", "x = 1", -1);
        EXPECT_EQ(boxText(messageBoxes(d).back()).substr(0, 8), "2059-066");
        createTask("   ", "x = 1", 3);
        EXPECT_EQ(boxText(messageBoxes(d).back()).substr(0, 8), "2059-057");
        EXPECT_EQ(messageBoxes(d).size(), boxes + 2);
        EXPECT_EQ(numOfTasks(), 3);
        // Modify the selected task ("Mine") into a program task.
        XmListSelectPos(list, 2, True);
        task_modify(nullptr, xlumen.appShell, nullptr);
        Widget m = newestPrompt(xlumen.appShell);
        DialogRec *r = dialogRecord(m);
        EXPECT_EQ(list_get_selPos(r->choiceList), 18) << "the task's window is selected";
        XmTextFieldSetString(r->texts[0], const_cast<char *>("Mine, changed"));
        pressDialog(m, XmNokCallback);
        EXPECT_EQ(taskLines()[1], "Mine, changed");
        EXPECT_STREQ(getUdbTaskDesc(1), "Mine, changed");
        // Reorder: the last line up to the top; nothing stored before OK.
        task_reorder(nullptr, xlumen.appShell, nullptr);
        Widget o = newestPrompt(xlumen.appShell);
        r = dialogRecord(o);
        XmListSelectPos(r->choiceList, 3, False);
        press(r->arrows[0]);
        press(r->arrows[0]);
        press(r->arrows[0]);  // the first line: nothing more
        EXPECT_STREQ(getUdbTaskDesc(0), "Open defects");
        press(r->arrows[1]);
        press(r->arrows[0]);
        pressDialog(o, XmNokCallback);
        EXPECT_EQ(taskLines(), (std::vector<std::string>{"Tables", "Open defects", "Mine, changed"}));
        EXPECT_STREQ(getUdbTaskDesc(0), "Tables");
        EXPECT_STREQ(getUdbTaskQuery(1), "state = 'open'");
        EXPECT_EQ(list_get_selPos(list), 0);
        // Execute the query task: its window opens with its query.
        XmListSelectPos(list, 2, True);
        int opened = windowOpenings[5].count;
        task_execute(nullptr, list, nullptr);
        EXPECT_EQ(windowOpenings[5].count, opened + 1);
        EXPECT_EQ(windowOpenings[5].where, "state = 'open'");
        // Delete the first task: the later ones move up, the last slot empties.
        XmListSelectPos(list, 1, True);
        task_delete(nullptr, xlumen.appShell, nullptr);
        pressDialog(newestPrompt(xlumen.appShell), XmNokCallback);
        EXPECT_EQ(taskLines(), (std::vector<std::string>{"Open defects", "Mine, changed"}));
        EXPECT_STREQ(getUdbTaskDesc(1), "Mine, changed");
        EXPECT_STREQ(getUdbTaskDesc(2), "");
        EXPECT_EQ(box.readTavorc().find("*task3_description:\tMine"), std::string::npos);
    });
}

TEST(GuiTaskEditing, TheHundredthTaskIsTheLast) {
    NEED_XVFB();
    GuiSandbox box;
    std::string rc = FAMILY;
    for (int i = 1; i <= 99; i++)
        rc += "*task" + std::to_string(i) + "_description:\tt" + std::to_string(i) + "\n*task" + std::to_string(i) +
              "_window:\tdefect\n";
    box.tavorc(rc);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        EXPECT_EQ(numOfTasks(), 99);
        createTask("hundredth", "", 5);
        EXPECT_EQ(numOfTasks(), 100);
        EXPECT_STREQ(getUdbTaskDesc(99), "hundredth");
        Widget d = createTask("too many", "", 5);
        ASSERT_FALSE(messageBoxes(d).empty());
        EXPECT_EQ(boxText(messageBoxes(d).back()),
                  "2059-059 Cannot create a new task. The maximum number\n         of tasks, 100, has been reached.\n");
        EXPECT_EQ(list_get_itemCount(xlumen.list[WIN_TASKS]), 100);
    });
}

TEST(GuiTaskEditing, TheCurrentQueryBecomesATask) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(FAMILY);
    box.can("Report", "");
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        open_list_window(0, "compName = 'root'");
        create_task_query(nullptr, (XtPointer)0L, nullptr);
        Widget d = newestPrompt(xlumen.window[0]);
        ASSERT_NE(d, nullptr);
        DialogRec *r = dialogRecord(d);
        char *q = XmTextFieldGetString(r->texts[1]);
        EXPECT_STREQ(q, "compName = 'root'");
        XtFree(q);
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(boxText(messageBoxes(d).back()).substr(0, 8), "2059-057");
        XmTextFieldSetString(r->texts[0], const_cast<char *>("Root access"));
        pressDialog(d, XmNokCallback);
        EXPECT_EQ(numOfTasks(), 1);
        EXPECT_STREQ(getUdbTaskWindow(0), "access");
        EXPECT_STREQ(getUdbTaskQuery(0), "compName = 'root'");
        EXPECT_EQ(taskLines(), (std::vector<std::string>{"Root access"}));
    });
}

}  // namespace

namespace {

TEST(GuiInformation, TheTextCanBeEditedAndIsSavedAsEdited) {
    NEED_XVFB();
    GuiSandbox box;
    box.tavorc(FAMILY);
    inChild([&] {
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        information(nullptr, const_cast<char *>("first line\n"), nullptr);
        Widget text = xlumen.list[WIN_INFORMATION];
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(XmTextGetEditable(text));
        XmTextInsert(text, 0, const_cast<char *>("typed "));
        std::string path = box.root + "/info.txt";
        ASSERT_EQ(write_text_to_file(text, WIN_INFORMATION, path.c_str()), 1);
        std::ifstream f(path);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all, "typed first line\n\n");
    });
}

}  // namespace

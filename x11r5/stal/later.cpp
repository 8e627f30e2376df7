// later.cpp - first forms of the services of the client's other parts that
// the shell calls: the list and tree window builders (they remember the
// where clause they were asked to run), the Information window (a text
// window), the Set Family dialog with the family check, Exit and Close Others, and the task actions.
//
// The object windows, the task dialogs and the other option dialogs replace
// these as their parts are built; the names and arguments are theirs.
#include <X11/Shell.h>
#include <Xm/Command.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "configfields.h"
#include "stal.h"

WindowOpening windowOpenings[WIN_COUNT];

// Remembers that window was asked to open with where.
static void opened(int window, XtPointer where) {
    windowOpenings[window].count++;
    windowOpenings[window].where = where ? static_cast<const char *>(where) : "";
    windowOpenings[window].hadWhere = where != nullptr;
}

#define FIRST_FORM_BUILDER(name, number) \
    void name(Widget, XtPointer where, XtPointer) { opened(number, where); }
FIRST_FORM_BUILDER(accessl, 0)
FIRST_FORM_BUILDER(approval, 1)
FIRST_FORM_BUILDER(approver, 2)
FIRST_FORM_BUILDER(change, 3)
FIRST_FORM_BUILDER(component, 4)
FIRST_FORM_BUILDER(defect, 5)
FIRST_FORM_BUILDER(feature, 6)
FIRST_FORM_BUILDER(environment, 7)
FIRST_FORM_BUILDER(file, 8)
FIRST_FORM_BUILDER(fix, 9)
FIRST_FORM_BUILDER(host, 10)
FIRST_FORM_BUILDER(level, 11)
FIRST_FORM_BUILDER(inclusion, 12)
FIRST_FORM_BUILDER(notify, 13)
FIRST_FORM_BUILDER(release, 14)
FIRST_FORM_BUILDER(sizing, 15)
FIRST_FORM_BUILDER(test_rec, 16)
FIRST_FORM_BUILDER(track, 17)
FIRST_FORM_BUILDER(user, 18)
FIRST_FORM_BUILDER(verify, 19)

#define FIRST_FORM_ACTION(name) \
    void name(Widget, XtPointer, XtPointer) {}
FIRST_FORM_ACTION(task_create)
FIRST_FORM_ACTION(task_reorder)
FIRST_FORM_ACTION(task_modify)
FIRST_FORM_ACTION(task_delete)
FIRST_FORM_ACTION(lumen_set_become)
FIRST_FORM_ACTION(lumen_set_top)
FIRST_FORM_ACTION(lumen_set_printer)
FIRST_FORM_ACTION(set_logFileName)
FIRST_FORM_ACTION(report_create)
FIRST_FORM_ACTION(create_task_query)

// Level Members > Show > Change History...: the Change History window for
// the releases (key 2) and tracks (key 3) of the selected members.
void inclusion_show_change_history(Widget, XtPointer, XtPointer) {
    char buffer[4096] = "";
    show_query_window2(12, 3, buffer, "releaseName", "defectName", "order by defectName, pathName, versionSID", 1);
}

static struct {
    Widget dialog, family, user;
} setFamily;

// Puts NAME=value through its xlumen text; 0 and message 998 over parent on
// failure.
static int putEnvironment(char *field, const char *name, const char *value, Widget parent) {
    snprintf(field, ENV_TEXT, "%s=%s", name, value);
    if (putenv(field) == 0) return 1;
    stdError(msgGet(998), parent);
    return 0;
}

// OK of Set Family: checks the pair with the server and applies it.
static void setFamilyOK(Widget, XtPointer, XtPointer) {
    Widget d = setFamily.dialog;
    char *user = XmTextFieldGetString(setFamily.user), *family = XmTextFieldGetString(setFamily.family);
    auto done = [&] {
        XtFree(user), XtFree(family);
        set_cursor(0, d, nullptr);
    };
    set_cursor(150, d, nullptr);
    if (is_blank(user) || is_blank(family)) return stdError(msgGet(1050), d), done();
    if (!issingle(user, d) || !issingle(family, d)) return done();
    remove_blanks(user), remove_blanks(family);
    char *errors = nullptr;
    if (!valid_family(family, user, &errors)) {
        stdError(errors, d);
        XtFree(errors);
        return done();
    }
    if (!putEnvironment(xlumen.familyText, "TAVO_FAMILY", family, d)) return done();
    putUdbFamily(family);
    if (!putEnvironment(xlumen.userText, "TAVO_BECOME", user, d)) return done();
    putUdbUserID(user);
    setAllStatusAreas(getUdbUserID(), xlumen.hostName, getUdbFamily());
    get_config_info(d);
    xlumen.configGeneration++;
    done();
    XtUnmanageChild(d);
}

// One labelled text field of the Set Family dialog.
static Widget familyField(Widget form, Widget above, int label, int columns, int maxLength, const char *value) {
    XmString s = XmStringCreateSimple(const_cast<char *>(uiText(label)));
    Widget l = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, XmNlabelString, s, XmNleftAttachment,
                                       XmATTACH_FORM, XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM,
                                       XmNtopWidget, above, XmNtopOffset, 12, XmNwidth, 90, XmNalignment,
                                       XmALIGNMENT_BEGINNING, XmNrecomputeSize, False, nullptr);
    XmStringFree(s);
    return XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, form, XmNleftAttachment, XmATTACH_WIDGET,
                                   XmNleftWidget, l, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                                   above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNtopOffset, 6,
                                   XmNcolumns, columns - 1, XmNmaxLength, maxLength - 1, XmNvalue, value, nullptr);
}

// Opens the Set Family dialog over parent, preset from the preferences.
void lumen_set_family(Widget, XtPointer parent, XtPointer) {
    Widget p = static_cast<Widget>(parent);
    if (setFamily.dialog) {
        XmTextFieldSetString(setFamily.family, const_cast<char *>(getUdbFamily()));
        XmTextFieldSetString(setFamily.user, const_cast<char *>(getUdbUserID()));
        XtManageChild(setFamily.dialog);
        return;
    }
    XmString title = XmStringCreateSimple(const_cast<char *>(uiText(483)));
    XmString ok = XmStringCreateSimple(const_cast<char *>(uiText(712)));
    XmString cancel = XmStringCreateSimple(const_cast<char *>(uiText(718)));
    XmString help = XmStringCreateSimple(const_cast<char *>(uiText(720)));
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNokLabelString, ok), n++;
    XtSetArg(args[n], XmNcancelLabelString, cancel), n++;
    XtSetArg(args[n], XmNhelpLabelString, help), n++;
    XtSetArg(args[n], XmNautoUnmanage, False), n++;
    Widget d = XmCreateTemplateDialog(p, const_cast<char *>("setFamily"), args, n);
    XtAddCallback(d, XmNokCallback, setFamilyOK, nullptr);
    XtAddCallback(d, XmNcancelCallback, unmanageCB, d);
    XtAddCallback(d, XmNhelpCallback, FmHelpCB, &help_entries[25]);
    Widget form = XtVaCreateManagedWidget("control", xmFormWidgetClass, d, nullptr);
    setFamily.dialog = d;
    setFamily.family = familyField(form, nullptr, 871, 32, 64, getUdbFamily());
    setFamily.user = familyField(form, setFamily.family, 873, 16, 16, getUdbUserID());
    XmStringFree(title), XmStringFree(ok), XmStringFree(cancel), XmStringFree(help);
    XtManageChild(d);
}

// The Set Family dialog, none before it was first opened.
Widget setFamilyDialog() { return setFamily.dialog; }

// 1 when "Report -help" run as user against family writes nothing on
// standard error; else 0 with that text in *errorText (the caller frees).
int valid_family(const char *family, const char *user, char **errorText) {
    *errorText = nullptr;
    if (!family || !*family) return 0;
    std::string command = "Report -help -family ";
    shellWord(command, family);
    command += " -become ";
    shellWord(command, user);
    char *output, *errors;
    lumen_command(command.c_str(), &output, &errors, nullptr);
    XtFree(output);
    if (!errors) return 1;
    *errorText = errors;
    return 0;
}

// Ends the client: closes the catalogues and the log, exit status 0.
void lumen_exit_OK() {
    catalogClose(xlumen.uiCatalog);
    catalogClose(xlumen.helpCatalog);
    if (xlumen.commandLog) fclose(xlumen.commandLog);
    xlumen.commandLog = nullptr;
    XtDestroyApplicationContext(xlumen.app);
    exit(0);
}

// Yes of the Exit question.
static void exitYesCB(Widget, XtPointer, XtPointer) { lumen_exit_OK(); }

// File > Exit...: asks message 1069 over the shell.
void lumen_exit(Widget, XtPointer shell, XtPointer) { question(uiText(1069), static_cast<Widget>(shell), exitYesCB); }

// Closes every open window except the Tasks window (and the Information
// window when several are allowed).
void lumen_close_all(Widget, XtPointer, XtPointer) {
    for (int w = 0; w < WIN_COUNT; w++) {
        if (w == WIN_TASKS || (w == WIN_INFORMATION && getUdbMultipleInfoWindows())) continue;
        if (xlumen.window[w]) close_window(nullptr, (XtPointer)(long)w, nullptr);
    }
}

// Actions > Execute: runs the selected task as a double click would.
void task_execute(Widget, XtPointer list, XtPointer) {
    Widget l = static_cast<Widget>(list);
    int pos = list_get_selPos(l);
    if (pos == 0) return;
    XmListCallbackStruct cb = {};
    cb.reason = XmCR_DEFAULT_ACTION;
    cb.item_position = pos;
    XtCallCallbacks(l, XmNdefaultActionCallback, &cb);
}

// Makes button sensitive exactly while the list has a selected line.
void setExecButtonCB(Widget list, XtPointer button, XtPointer) {
    XtSetSensitive(static_cast<Widget>(button), list_get_selPos(list) != 0);
}

// The window titles of the task dialogs (built with those dialogs).
void fillTitleTable() {}

// Adds a non-empty where clause to the end of a query dialog's history,
// scrolls to it, deselects the history and clears the command line.
void update_cmd_box(Widget commandBox, const char *where) {
    if (!commandBox || !where || !*where) return;
    Widget history = XmCommandGetChild(commandBox, XmDIALOG_HISTORY_LIST);
    XmString s = XmStringCreateSimple(const_cast<char *>(where));
    XmListAddItemUnselected(history, s, 0);
    XmStringFree(s);
    XmListSetBottomPos(history, 0);
    XmListDeselectAllItems(history);
    XmCommandSetValue(commandBox, nullptr);
}

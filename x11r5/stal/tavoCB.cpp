// tavoCB.cpp - the Options dialogs of every window (Set Family, Set User
// ID, Set Directory, Set Print Command, Set Log Filename) with the check of
// a family and user, the exit of the client with its question, and Close
// Others of the Tasks window.
//
// Every command line the client starts inherits the family, the user and
// the working directory set here; each setting is also kept as a
// preference.  Runs on the toolkit's event loop.
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "configfields.h"
#include "dialog.h"
#include "namelimits.h"
#include "stal.h"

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
    if (!name_fits(setFamily.family, family, d) || !name_fits(setFamily.user, user, d)) return done();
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
    setFamily.user = familyField(form, setFamily.family, 873, LOGIN_NAME_LIMIT, LOGIN_NAME_LIMIT, getUdbUserID());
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

// ---- the one-field dialogs ----

// Opens a one-field dialog over parent: the field is required and preset
// with value; OK calls ok with the dialog.
static Widget oneField(Widget parent, int title, int label, int maxLength, int columns, const char *value,
                       XtCallbackProc ok, int helpEntry) {
    const char *labels[1] = {uiText(label)};
    const int maxLengths[1] = {maxLength}, cols[1] = {columns}, single[1] = {0}, quote[1] = {0};
    const char *initial[1] = {value}, *flags[1] = {nullptr}, *buttons[1] = {nullptr};
    const XtCallbackProc callbacks[1] = {nullptr};
    const unsigned char required[1] = {1};
    return create_dialog_type1(nullptr, uiText(title), nullptr, labels, maxLengths, cols, initial, single, quote,
                               flags, nullptr, callbacks, buttons, 1, required, parent, get_window_ndx(parent), 0, ok,
                               cancelCB, 0, 0, helpEntry);
}

// The field of a one-field dialog, or none after message 1050 (blank), or
// with single 999 (several words) or 1153 (more bytes than the field takes
// characters) over the dialog; cut to its word with single.  Shows the busy cursor, which the caller ends with ended().
static char *requiredField(DialogRec *r, bool single) {
    set_cursor(150, r->dialog, r->parent, nullptr);
    char *t = XmTextFieldGetString(r->texts[0]);
    if (is_blank(t)) {
        stdError(msgGet(1050), r->dialog);
    } else if (single && !issingle(t, r->dialog)) {
    } else if (single && !name_fits(r->texts[0], remove_blanks(t), r->dialog)) {
    } else {
        return t;
    }
    XtFree(t);
    set_cursor(0, r->dialog, r->parent, nullptr);
    return nullptr;
}

// Ends a one-field OK: frees the text and ends the busy cursor.
static void ended(DialogRec *r, char *text) {
    XtFree(text);
    set_cursor(0, r->dialog, r->parent, nullptr);
}

// Closes a one-field dialog.
static void closeDialog(DialogRec *r) { cancelCB(r->dialog, nullptr, nullptr); }

// OK of Set User ID: puts TAVO_BECOME and stores the user ID.
static void lumen_set_become_OK(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    char *user = requiredField(r, true);
    if (!user) return;
    if (!putEnvironment(xlumen.userText, "TAVO_BECOME", user, r->dialog)) return ended(r, user);
    closeDialog(r);
    putUdbUserID(user);
    setAllStatusAreas(getUdbUserID(), xlumen.hostName, getUdbFamily());
    ended(r, user);
}

// Options > Set User ID...
void lumen_set_become(Widget, XtPointer parent, XtPointer) {
    oneField(static_cast<Widget>(parent), 482, 873, LOGIN_NAME_LIMIT, LOGIN_NAME_LIMIT, getUdbUserID(),
             lumen_set_become_OK, 26);
}

// OK of Set Directory: enters the directory and stores it.
static void lumen_set_top_OK(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    char *dir = requiredField(r, true);
    if (!dir) return;
    if (chdir(dir) != 0) {
        stdError(msgGet(1000, dir), r->dialog);
        return ended(r, dir);
    }
    putUdbDirectory(dir);
    closeDialog(r);
    ended(r, dir);
}

// Options > Set Directory...
void lumen_set_top(Widget, XtPointer parent, XtPointer) {
    oneField(static_cast<Widget>(parent), 487, 872, 196, 32, field_word(getUdbDirectory()).c_str(), lumen_set_top_OK,
             24);
}

// OK of Set Print Command: stores the command line as typed.
static void lumen_set_printer_OK(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    char *command = requiredField(r, false);
    if (!command) return;
    putUdbPrintCommand(command);
    closeDialog(r);
    ended(r, command);
}

// Options > Set Print Command...
void lumen_set_printer(Widget, XtPointer parent, XtPointer) {
    oneField(static_cast<Widget>(parent), 484, 874, 196, 32, getUdbPrintCommand(), lumen_set_printer_OK, 27);
}

// OK of Set Log Filename: opens the new log (the old one stays in use when
// it cannot be opened) and stores its name.
static void set_logFileName_OK(Widget, XtPointer dialog, XtPointer) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    char *name = requiredField(r, true);
    if (!name) return;
    if (!openLogFile(name, r->dialog)) return ended(r, name);
    putUdbLogFileName(name);
    closeDialog(r);
    ended(r, name);
}

// Options > Set Log Filename...
void set_logFileName(Widget, XtPointer parent, XtPointer) {
    oneField(static_cast<Widget>(parent), 488, 875, 196, 32, field_word(getUdbLogFileName()).c_str(),
             set_logFileName_OK, 28);
}

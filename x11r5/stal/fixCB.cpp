// fixCB.cpp - the actions of the Fix Records window, and the shape that the
// record actions of the list windows share: with lines selected a question
// box whose Yes runs the action's selection template once per line (or a
// dialog for the values that the keys do not give, appended to the
// template); with nothing selected a field dialog that builds one command
// line from the fields that hold a value; Show items run one report per
// selected line or open a report dialog.
//
// The dialogs, the batch over the selected lines and the quoting of values
// are the field-dialog machinery's (dialog.cpp, selaction.cpp); this file
// only describes the rows and picks the form.
#include <cstring>

#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

Widget fixCreateW;

// Opens the form of a record action that fits the window's selection: the
// question box or the selection dialog over the selected lines, else the
// field dialog.  What it opened, or none.
Widget record_action(const RecordAction &a, int window, Widget parent, char **initialValues) {
    if (anySelection(window) > 0) {
        if (a.question == 0)
            return open_field_dialog({a.templ, a.title, nullptr, window, a.boxHelp, 0, 0}, a.selectionFields,
                                     a.selectionCount, parent, nullptr, nullptr, single_actionCB, cancelCB, 0, nullptr);
        return create_prompt_action(a.templ, "tavo.question", uiText(a.question), uiText(a.title), nullptr, 1,
                                    parent, window, single_actionCB, a.boxHelp);
    }
    return open_field_dialog({a.stem, a.title, nullptr, window, a.dialogHelp, 0, 0}, a.fields, a.fieldCount, parent,
                             nullptr, nullptr, dialog_type1_OK, cancelCB, 0, initialValues);
}

// A Show item: with lines selected one report per line through fill, its
// output in the Information window (nothing opened, none returned); else the
// report dialog whose OK builds the where clause (output always in the
// Information window).
Widget record_show(int window, Widget parent, char **initialValues, void (*fill)(char *, SelectionRecord *),
                   const char *stem, int title, const char *whereTail, const FieldRow *fields, int count,
                   int helpEntry) {
    if (anySelection(window) > 0) {
        show_action(parent, &xlumen.selection[window].head, fill);
        return nullptr;
    }
    return open_field_dialog({stem, title, whereTail, window, helpEntry, 1, 0}, fields, count, parent, nullptr, nullptr,
                             dialog1_report_OK, cancelCB, 0, initialValues);
}

// Shows a window's kept create dialog again as it was left, the focus on
// its first empty field; 1 when there was one, 0 for none.
int show_kept_dialog(Widget kept) { return show_cached(&kept); }

namespace {

constexpr int FIX_WINDOW = 9;
constexpr const char *NOTE_STEM = "Report -stanza -view noteView -where ";
constexpr const char *NOTE_TAIL = "order by defectName, addDate";

const FieldRow DEF_IMPORT = {793, " -defect ", 4096, 16, 0, 0, 1, 714, defect_feature_import, 0};
const FieldRow REL_IMPORT = {746, " -release ", 4096, 16, 0, 0, 1, 714, release_import, 0};
const FieldRow COMP_IMPORT = {729, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 714, component_import, 0};
const FieldRow DEF = {793, " -defect ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow REL = {746, " -release ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow COMP = {729, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 0, nullptr, 0};
const FieldRow DEV = {799, " -developer ", LOGIN_NAME_LIMIT, 16, 1, 0, 0, 714, user_import, 0};
const FieldRow OWN = {743, " -to ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 0};
const FieldRow NOTE = {793, "defectName", 4096, 16, 0, 0, 1, 0, nullptr, 0};

const FieldRow CREATE_FIELDS[] = {DEF_IMPORT, REL_IMPORT, COMP_IMPORT, DEV};
const FieldRow KEY_FIELDS[] = {DEF, REL, COMP};
const FieldRow OWNER_FIELDS[] = {DEF, REL, COMP, OWN};
const FieldRow OWNER_ONLY[] = {OWN};

const RecordAction ACTIVATE = {"Fix -activate -defect %s -release %s -component %s", 1081, 597, "Fix -activate ",
                               KEY_FIELDS, 3, nullptr, 0, 247, 246};
const RecordAction COMPLETE = {"Fix -complete -defect %s -release %s -component %s", 1082, 598, "Fix -complete ",
                               KEY_FIELDS, 3, nullptr, 0, 249, 248};
const RecordAction REMOVE = {"Fix -delete -defect %s -release %s -component %s", 1083, 599, "Fix -delete ",
                             KEY_FIELDS, 3, nullptr, 0, 251, 250};
const RecordAction REASSIGN = {"Fix -assign -defect %s -release %s -component %s", 0, 600, "Fix -assign ",
                               OWNER_FIELDS, 4, OWNER_ONLY, 1, 254, 253};

}  // namespace

// Actions > Create...: the kept Create Fix Records dialog, built at the
// first use.
Widget fix_create(Widget parent, char **initialValues) {
    if (show_kept_dialog(fixCreateW)) return nullptr;
    fixCreateW = open_field_dialog({"Fix -create ", 596, nullptr, FIX_WINDOW, 245, 0, 0}, CREATE_FIELDS, 4, parent,
                                   nullptr, nullptr, dialog_type1_OK, unmanageCB, 1, initialValues);
    return fixCreateW;
}

// Actions > Complete...
Widget fix_complete(Widget parent, char **initialValues) {
    return record_action(COMPLETE, FIX_WINDOW, parent, initialValues);
}

// Actions > Activate...
Widget fix_activate(Widget parent, char **initialValues) {
    return record_action(ACTIVATE, FIX_WINDOW, parent, initialValues);
}

// Actions > Delete...
Widget fix_delete(Widget parent, char **initialValues) {
    return record_action(REMOVE, FIX_WINDOW, parent, initialValues);
}

// Modify > Owner...: the new owner for the selected lines, or the keys too.
Widget fix_reassign(Widget parent, char **initialValues) {
    return record_action(REASSIGN, FIX_WINDOW, parent, initialValues);
}

// Show > Note History: the notes of each selected line's defect, or a
// report dialog for the defects.
Widget fix_show_notes(Widget parent, char **initialValues) {
    return record_show(FIX_WINDOW, parent, initialValues, fillFixTemplate, NOTE_STEM, 625, NOTE_TAIL, &NOTE, 1, 256);
}

// Show > Change History...: the Change History window on the defects and
// releases of the selected lines, or with its default query.
void fix_show_change_history(Widget, XtPointer, XtPointer) {
    char buffer[4096] = "";
    show_query_window2(FIX_WINDOW, 3, buffer, "defectName", "releaseName", "order by defectName, pathName, versionSID",
                       0);
}

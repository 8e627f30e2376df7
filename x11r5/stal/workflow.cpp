// workflow.cpp - the dialogs and record lists that the Defects and Features
// windows' actions share (workflow.h).  Runs on the toolkit's event loop.
#include "workflow.h"

#include "actions.h"

// Fills the rows between the names and the remarks rows.
Widget workflow_dialog(const WorkflowKind &kind, int title, int help, const char *flag, const FieldRow *between,
                       int count, bool remarksRequired, Widget parent, char **keys, int configKind) {
    FieldRow rows[DIALOG_FIELDS];
    int n = 0;
    rows[n++] = {kind.namesLabel, flag, 4096, 16, false, false, true, 0, nullptr, 1};
    for (int i = 0; i < count && n < DIALOG_FIELDS - 1; i++) rows[n++] = between[i];
    rows[n++] = workflow_remarks_row(remarksRequired);
    DialogSpec s = {kind.stem, title, parent, kind.window, dialog_type1_OK, cancelCB, 0, false, help};
    s.configKind = configKind;
    return open_field_dialog(s, rows, n, keys);
}

// The marked texts are kept in the record (freed with the dialog) so that a
// reload of the configuration marks them anew.
Widget workflow_create_box(const DialogSpec &spec, const FieldRow *rows, int rowCount, char **keys, int firstField,
                           int firstFlag, int count) {
    Widget d = open_field_dialog(spec, rows, rowCount, keys);
    DialogRec *r = dialogRecord(d);
    if (!r) return d;
    r->builtinFlagFields = (Widget *)XtCalloc(count, sizeof(Widget));
    for (int i = 0; i < count; i++) r->builtinFlagFields[i] = r->texts[firstField + i];
    XtAddCallback(d, XmNdestroyCallback, return_storage, r->builtinFlagFields);
    change_fields_attribute(r, firstFlag, count);
    return d;
}

// The one-row dialog has its output in the Information window.
Widget workflow_show(const WorkflowKind &kind, const char *stem, int title, int help,
                     void (*fill)(char *command, SelectionRecord *record), Widget parent, char **keys) {
    if (!anySelection(kind.window)) {
        const FieldRow rows[] = {{kind.namesLabel, " -view ", 4096, 32, false, false, true, 0, nullptr, 1}};
        DialogSpec s = {stem, title, parent, kind.window, dialog_type1_OK, cancelCB, 1, false, help};
        return open_field_dialog(s, rows, 1, keys);
    }
    show_action(parent, &xlumen.selection[kind.window].head, fill);
    return nullptr;
}

// The kept dialog is only managed again; a new one is hidden by Cancel.
Widget workflow_create(const WorkflowKind &kind, Widget *kept, int configKind,
                       Widget (*build)(Widget, char **, int, XtCallbackProc, unsigned char, int), int help,
                       Widget parent, char **keys) {
    if (*kept) {
        DialogRec *r = dialogRecord(*kept);
        if (r && r->configGeneration != xlumen.configGeneration) create_config_fields(r, configKind);
    }
    return manage_kept(kept, build, parent, keys, kind.window, help);
}

// common_create_box reuses the kept dialog; a new one is kept here.
Widget workflow_track_create(const WorkflowKind &kind, Widget *kept, int help, Widget parent, char **keys) {
    return kept_create_box(parent, keys, kind.window, 1, 0, kept, build_create_track_box, help);
}

// The target window, the column the names go into (the sizing view names
// a defect featureName) and the order of each relation.
static const struct {
    int target;
    const char *head, *tail;
} relations[] = {
    {3, "defectName", "order by defectName, pathName, versionSID"},
    {15, "featureName", "order by featureName, compName, releaseName, state"},
    {19, "defectName", "order by defectName, userLogin, state"},
    {17, "defectName", "order by defectName, releaseName, state"},
    {1, "defectName", "order by defectName, releaseName, userLogin, state"},
    {9, "defectName", "order by defectName, releaseName, compName, state"},
    {16, "defectName", "order by defectName, releaseName, envName, userLogin, state"},
    {12, "defectName", "order by levelName, releaseName, defectName"},
};

// The query window of the target gets the clause over the selection.
void workflow_related(const WorkflowKind &kind, WorkflowRelation relation) {
    char buffer[4096] = "";
    show_query_window(kind.window, relations[relation].target, buffer, relations[relation].head,
                      relations[relation].tail, 0);
}

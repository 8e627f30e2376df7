// workflow.h - what the actions of the Defects and Features windows share:
// the workflow dialogs (the names row, the rows between, the remarks), the
// one-row dialog of Details and Process Configurations, the kept Open and
// Create Tracks dialogs, and the lists of the records that belong to the
// selected names (workflow.cpp).
#pragma once

#include "actionkit.h"
#include "stal.h"

// What the two windows' actions differ in.
struct WorkflowKind {
    int window;        // 5 Defects, 6 Features
    const char *stem;  // "Defect " or "Feature "
    int namesLabel;    // label message of the names row
};

// The Remarks row: its text goes to standard input.
constexpr FieldRow workflow_remarks_row(bool required) {
    return {842, " -remarks - ", 16000, 32, false, true, required, 719, create_remarks, 0};
}
// The New owner row.
constexpr FieldRow workflow_owner_row(bool required) {
    return {743, " -owner ", LOGIN_NAME_LIMIT, 16, true, false, required, 714, user_import, 0};
}
constexpr FieldRow WORKFLOW_ORIGINATOR_ROW = {744, " -originator ", LOGIN_NAME_LIMIT, 16, true, false, true, 714, user_import, 0};
constexpr FieldRow WORKFLOW_COMPONENT_ROW = {730, " -component ", COMPONENT_NAME_LIMIT, 32, true, false, true, 714, component_import, 0};

// A workflow dialog of kind: the names row (preset with key 1) with flag,
// the rows between, the Remarks row; a new dialog closed by Cancel, with
// the configurable rows of configKind (0: none).
Widget workflow_dialog(const WorkflowKind &kind, int title, int help, const char *flag, const FieldRow *between,
                       int count, bool remarksRequired, Widget parent, char **keys, int configKind = 0);

// An Open dialog of spec from rows whose fields from firstField on, count of
// them, take the required mark (a border only) of the configuration's
// built-in flags from firstFlag on.  The dialog, or none.
Widget workflow_create_box(const DialogSpec &spec, const FieldRow *rows, int rowCount, char **keys, int firstField,
                           int firstFlag, int count);

// Details or Process Configurations: each selected line's text made by fill
// in the Information window; without a selection a one-row dialog of names
// with stem.  The dialog, or none.
Widget workflow_show(const WorkflowKind &kind, const char *stem, int title, int help,
                     void (*fill)(char *command, SelectionRecord *record), Widget parent, char **keys);

// Open...: the dialog kept in *kept, its configurable rows (configKind)
// built anew when the family's fields were reloaded since; else a new one
// from build, kept there.
Widget workflow_create(const WorkflowKind &kind, Widget *kept, int configKind,
                       Widget (*build)(Widget, char **, int, XtCallbackProc, unsigned char, int), int help,
                       Widget parent, char **keys);

// Create Tracks...: the kept Create Tracks dialog with all the selected names.
Widget workflow_track_create(const WorkflowKind &kind, Widget *kept, int help, Widget parent, char **keys);

// The record lists that the Show menus open for the selected names.
enum WorkflowRelation {
    RELATED_CHANGES, RELATED_SIZING, RELATED_VERIFY, RELATED_TRACKS,
    RELATED_APPROVALS, RELATED_FIXES, RELATED_TESTS, RELATED_MEMBERS
};
// Opens the record list of relation filtered by the selected names.
void workflow_related(const WorkflowKind &kind, WorkflowRelation relation);

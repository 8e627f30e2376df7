// defectCB.cpp - the actions of the Defects window (window 5): open a
// defect; design, size, review, accept, verify, return, reopen, annotate
// and cancel defects; hand them to another owner, originator or component;
// change their properties; create their tracks; show their details and
// process configurations; open the lists of the records that belong to the
// selected defects.  The Open Defect dialog builder also serves the
// Components window and the component tree.
#include <Xm/TextF.h>
#include <Xm/RowColumn.h>

#include <cstring>

#include "actions.h"
#include "actionkit.h"
#include "workflow.h"

Widget defectCreateW = nullptr;
Widget defectTrackCreateW = nullptr;

namespace {

constexpr int DEFECT_WINDOW = 5;
constexpr WorkflowKind DEFECTS = {DEFECT_WINDOW, "Defect ", 761};  // its names row: "Defects:"
constexpr int DEFECT_CREATE_FIELDS = 1, DEFECT_ALL_FIELDS = 2;  // configurable-row kinds

constexpr FieldRow ANSWER_ROW = {762, " -answer ", ANSWER_NAME_LIMIT, 16, true, false, true, 716, accept_import, 0};

}  // namespace

// Builds the Open Defect dialog for window: the ten fixed rows, then the
// configurable defect fields offered on create; Prefix and Severity get the
// required mark (a border only) that the configuration gives them.
Widget build_create_defect_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply,
                               int help) {
    FieldRow rows[] = {
        {729, " -component ", COMPONENT_NAME_LIMIT, 32, true, false, true, 714, component_import, 0},
        {842, " -remarks - ", 16000, 32, false, true, true, 719, create_remarks, 0},
        columnTextRow({776, " -abstract ", 0, 32, false, true, false, 0, nullptr, 0}, COLTEXT_ABSTRACT),
        {795, " -name ", ITEM_NAME_LIMIT, 16, true, false, false, 0, nullptr, 0},
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, false, 714, release_import, 0},
        {773, " -level ", LEVEL_NAME_LIMIT, 16, true, false, false, 714, level_import, 0},
        {767, " -environment ", ENV_NAME_LIMIT, 16, true, false, false, 714, environ_import, 0},
        columnTextRow({778, " -reference ", 0, 16, true, false, false, 0, nullptr, 0}, COLTEXT_REFERENCE),
        {774, " -prefix ", PREFIX_NAME_LIMIT, 16, true, false, false, 716, def_prefix_import, 0},
        {769, " -severity ", SEVERITY_NAME_LIMIT, 16, true, false, false, 716, severity_import, 0},
    };
    for (int i = 0; i < 10; i++) rows[i].slot = i + 1;
    if (window != DEFECT_WINDOW) rows[0].button = 0;
    DialogSpec s = {"Defect -open ", 539, parent, window, dialog_type1_OK, cancel, 0, apply != 0, help};
    s.configKind = DEFECT_CREATE_FIELDS;
    return workflow_create_box(s, rows, 10, keys, 8, 0, 2);
}

// Actions > Open...: the kept Open Defect dialog, its configurable rows
// built anew when the family's fields were reloaded since.
Widget defect_create(Widget parent, char **keys) {
    return workflow_create(DEFECTS, &defectCreateW, DEFECT_CREATE_FIELDS, build_create_defect_box, 84, parent, keys);
}

// Actions > Design...
Widget defect_design(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 548, 91, " -design ", nullptr, 0, false, parent, keys);
}
// Actions > Size...
Widget defect_size(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 549, 92, " -size ", nullptr, 0, false, parent, keys);
}
// Actions > Review...
Widget defect_review(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 550, 93, " -review ", nullptr, 0, false, parent, keys);
}
// Actions > Accept...: with the required answer.
Widget defect_accept(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 540, 85, " -accept ", &ANSWER_ROW, 1, false, parent, keys);
}
// Actions > Verify...
Widget defect_verify(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 543, 86, " -verify ", nullptr, 0, false, parent, keys);
}
// Actions > Reopen...
Widget defect_reopen(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 544, 88, " -reopen ", nullptr, 0, false, parent, keys);
}
// Actions > Add Remarks...: the remarks are required.
Widget defect_add_note(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 546, 89, " -note ", nullptr, 0, true, parent, keys);
}
// Actions > Cancel...
Widget defect_cancel(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 547, 90, " -cancel ", nullptr, 0, false, parent, keys);
}

// Modify > Owner...
Widget defect_reassign_owner(Widget parent, char **keys) {
    static const FieldRow between[] = {workflow_owner_row(true)};
    return workflow_dialog(DEFECTS, 552, 95, " -assign ", between, 1, false, parent, keys);
}
// Modify > Originator...
Widget defect_reassign_orig(Widget parent, char **keys) {
    return workflow_dialog(DEFECTS, 553, 96, " -modify ", &WORKFLOW_ORIGINATOR_ROW, 1, false, parent, keys);
}
// Modify > Component...: the new component and, optionally, a new owner.
Widget defect_reassign_comp(Widget parent, char **keys) {
    static const FieldRow between[] = {WORKFLOW_COMPONENT_ROW, workflow_owner_row(false)};
    return workflow_dialog(DEFECTS, 551, 97, " -assign ", between, 2, false, parent, keys);
}

// Modify > Properties...: the nine property rows and every configurable
// defect field.
Widget defect_modify(Widget parent, char **keys) {
    static const FieldRow between[] = {
        columnTextRow({776, " -abstract ", 0, 32, false, true, false, 0, nullptr, 0}, COLTEXT_ABSTRACT),
        {795, " -name ", ITEM_NAME_LIMIT, 16, true, false, false, 0, nullptr, 0},
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, false, 714, release_import, 0},
        {773, " -level ", LEVEL_NAME_LIMIT, 16, true, false, false, 714, level_import, 0},
        {767, " -environment ", ENV_NAME_LIMIT, 16, true, false, false, 714, environ_import, 0},
        columnTextRow({778, " -reference ", 0, 16, true, false, false, 0, nullptr, 0}, COLTEXT_REFERENCE),
        {774, " -prefix ", PREFIX_NAME_LIMIT, 16, true, false, false, 716, def_prefix_import, 0},
        {769, " -severity ", SEVERITY_NAME_LIMIT, 16, true, false, false, 716, severity_import, 0},
        {762, " -answer ", ANSWER_NAME_LIMIT, 16, true, false, false, 716, answer_import, 0},
    };
    return workflow_dialog(DEFECTS, 541, 98, " -modify ", between, 9, false, parent, keys, DEFECT_ALL_FIELDS);
}

// Actions > Return...: the defects, the Type of Return choice, and the
// answer or the duplicate (only the chosen one is usable) with remarks.
Widget defect_return(Widget parent, char **keys) {
    Widget d;
    DialogRec *r = begin_composite(parent, DEFECT_WINDOW, 545, "Defect ", 0, dialog_type3_OK, cancelCB, 0, 87, &d);
    XtManageChild(r->fieldArea);

    TextGroup names;
    init_text_input(&names);
    names.labels[0] = uiText(761);
    names.maxLengths[0] = 4096;
    names.columns[0] = 16;
    names.required[0] = 1;
    names.initialValues[0] = keys ? keys[0] : nullptr;
    create_label_text(r->fieldArea, &names, r, 0);

    ToggleGroup kind;
    init_toggle_input(&kind);
    kind.title = uiText(627);
    kind.frame = 1;
    kind.count = 2;
    kind.labels[0] = uiText(764);
    kind.labels[1] = uiText(766);
    kind.setStates[0] = 1;
    kind.valueChanged = defect_return_radioCB;
    create_label_toggle(r->fieldArea, &kind, r, 0);

    TextGroup rest;
    init_text_input(&rest);
    rest.count = 3;
    const int labels[] = {762, 765, 842}, lengths[] = {ANSWER_NAME_LIMIT, ITEM_NAME_LIMIT, 16000}, columns[] = {16, 16, 32};
    for (int i = 0; i < 3; i++) {
        rest.labels[i] = uiText(labels[i]);
        rest.maxLengths[i] = lengths[i];
        rest.columns[i] = columns[i];
    }
    rest.buttonLabels[0] = uiText(716);
    rest.callbacks[0] = return_import;
    rest.sensitive[1] = 0;
    rest.buttonLabels[2] = uiText(719);
    rest.callbacks[2] = create_remarks;
    create_label_text(r->fieldArea, &rest, r, 1);

    r->singleValue[1] = r->singleValue[2] = 1;
    r->quote[3] = 1;
    r->fieldCount = 4;
    r->flagLiteral[0] = " -return ";
    r->flagLiteral[1] = " -answer ";
    r->flagLiteral[2] = " -duplicate ";
    r->flagLiteral[3] = " -remarks - ";
    return show_composite(d, r, true);
}

// Type of Return: Duplicate empties the answer and makes only the
// Duplicate row usable; Answer does the reverse.
void defect_return_radioCB(Widget toggle, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    bool duplicate = toggle == r->toggles[1];
    Widget emptied = r->texts[duplicate ? 1 : 2];
    XmTextFieldSetString(emptied, const_cast<char *>(""));
    XtSetSensitive(XtParent(r->texts[2]), duplicate);
    XtSetSensitive(XtParent(r->texts[1]), !duplicate);
}

// Actions > Create Tracks...: the kept Create Tracks dialog with all the
// selected defects.
Widget defect_track_create(Widget parent, char **keys) {
    return workflow_track_create(DEFECTS, &defectTrackCreateW, 94, parent, keys);
}

// Show > Details: each selected defect's details in the Information
// window; without a selection a dialog of defect names.
Widget defect_show_details(Widget parent, char **keys) {
    return workflow_show(DEFECTS, "Defect -long ", 554, 99, fillDefectTemplate, parent, keys);
}

// Show > Process Configurations: as Details, with the process commands.
Widget defect_show_process(Widget parent, char **keys) {
    return workflow_show(DEFECTS, "Defect -processInfo ", 555, 100, fillDefectProcessTemplate, parent, keys);
}

// Show > Change History...
void defect_show_change_history(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_CHANGES); }
// Show > Sizing Records... (the sizing view names the defect featureName)
void defect_show_sizing_records(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_SIZING); }
// Show > Verification Records...
void defect_show_verify_records(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_VERIFY); }
// Show > Tracks...
void defect_show_tracks(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_TRACKS); }
// Show > Approval Records...
void defect_show_approval_records(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_APPROVALS); }
// Show > Fix Records...
void defect_show_fix_records(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_FIXES); }
// Show > Test Records...
void defect_show_test_records(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_TESTS); }
// Show > Level Members...
void defect_show_inclusions(Widget, XtPointer, XtPointer) { workflow_related(DEFECTS, RELATED_MEMBERS); }


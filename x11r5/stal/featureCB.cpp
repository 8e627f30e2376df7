// featureCB.cpp - the actions of the Features window (window 6), the
// twins of the defect actions with the Feature program: open a feature;
// move features through the workflow; return them, optionally as
// duplicates; hand them to another owner, originator or component; change
// their properties; create their tracks; show their details; open the
// lists of the records that belong to the selected features.  The Open
// Feature dialog builder also serves the Components window and the
// component tree.
#include "actions.h"
#include "actionkit.h"
#include "workflow.h"

Widget featureCreateW = nullptr;
Widget featureTrackCreateW = nullptr;

namespace {

constexpr int FEATURE_WINDOW = 6;
constexpr WorkflowKind FEATURES = {FEATURE_WINDOW, "Feature ", 791};  // its names row: "Features:"
constexpr int FEATURE_CREATE_FIELDS = 3, FEATURE_ALL_FIELDS = 4;  // configurable-row kinds

constexpr FieldRow DUPLICATE_ROW = {765, " -duplicate ", ITEM_NAME_LIMIT, 16, true, false, false, 0, nullptr, 0};

}  // namespace

// Builds the Open Feature dialog for window: six fixed rows, then the
// configurable feature fields offered on create; Prefix gets the required
// mark (a border only) that the configuration gives it.
Widget build_create_feature_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply,
                                int help) {
    FieldRow rows[] = {
        {729, " -component ", COMPONENT_NAME_LIMIT, 32, true, false, true, 714, component_import, 1},
        {842, " -remarks - ", 16000, 32, false, true, true, 719, create_remarks, 2},
        columnTextRow({776, " -abstract ", 0, 32, false, true, false, 0, nullptr, 3}, COLTEXT_ABSTRACT),
        {795, " -name ", ITEM_NAME_LIMIT, 16, true, false, false, 0, nullptr, 4},
        columnTextRow({778, " -reference ", 0, 16, true, false, false, 0, nullptr, 5}, COLTEXT_REFERENCE),
        {774, " -prefix ", PREFIX_NAME_LIMIT, 16, true, false, false, 716, des_prefix_import, 6},
    };
    if (window != FEATURE_WINDOW) rows[0].button = 0;
    DialogSpec s = {"Feature -open ", 556, parent, window, dialog_type1_OK, cancel, 0, apply != 0, help};
    s.configKind = FEATURE_CREATE_FIELDS;
    return workflow_create_box(s, rows, 6, keys, 5, 2, 1);
}

// Actions > Open...: the kept Open Feature dialog, its configurable rows
// built anew when the family's fields were reloaded since.
Widget feature_create(Widget parent, char **keys) {
    return workflow_create(FEATURES, &featureCreateW, FEATURE_CREATE_FIELDS,
                           build_create_feature_box, 128, parent, keys);
}

// Actions > Design...
Widget feature_design(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 566, 129, " -design ", nullptr, 0, false, parent, keys);
}
// Actions > Size...
Widget feature_size(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 567, 130, " -size ", nullptr, 0, false, parent, keys);
}
// Actions > Review...
Widget feature_review(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 568, 131, " -review ", nullptr, 0, false, parent, keys);
}
// Actions > Accept...: features take no answer.
Widget feature_accept(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 561, 132, " -accept ", nullptr, 0, false, parent, keys);
}
// Actions > Verify...
Widget feature_verify(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 571, 133, " -verify ", nullptr, 0, false, parent, keys);
}
// Actions > Return...: a plain dialog with an optional duplicate.
Widget feature_return(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 565, 134, " -return ", &DUPLICATE_ROW, 1, false, parent, keys);
}
// Actions > Reopen...
Widget feature_reopen(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 562, 135, " -reopen ", nullptr, 0, false, parent, keys);
}
// Actions > Add Remarks...: the remarks are required.
Widget feature_add_note(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 563, 136, " -note ", nullptr, 0, true, parent, keys);
}
// Actions > Cancel...
Widget feature_cancel(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 564, 137, " -cancel ", nullptr, 0, false, parent, keys);
}

// Modify > Owner...
Widget feature_reassign_owner(Widget parent, char **keys) {
    static const FieldRow between[] = {workflow_owner_row(true)};
    return workflow_dialog(FEATURES, 559, 139, " -assign ", between, 1, false, parent, keys);
}
// Modify > Originator...
Widget feature_reassign_orig(Widget parent, char **keys) {
    return workflow_dialog(FEATURES, 558, 140, " -modify ", &WORKFLOW_ORIGINATOR_ROW, 1, false, parent, keys);
}
// Modify > Component...: the new component and, optionally, a new owner.
Widget feature_reassign_comp(Widget parent, char **keys) {
    static const FieldRow between[] = {WORKFLOW_COMPONENT_ROW, workflow_owner_row(false)};
    return workflow_dialog(FEATURES, 560, 141, " -assign ", between, 2, false, parent, keys);
}
// Modify > Properties...: abstract, name, reference, prefix and every
// configurable feature field.
Widget feature_modify(Widget parent, char **keys) {
    static const FieldRow between[] = {
        columnTextRow({776, " -abstract ", 0, 32, false, true, false, 0, nullptr, 0}, COLTEXT_ABSTRACT),
        {795, " -name ", ITEM_NAME_LIMIT, 16, true, false, false, 0, nullptr, 0},
        columnTextRow({778, " -reference ", 0, 16, true, false, false, 0, nullptr, 0}, COLTEXT_REFERENCE),
        {774, " -prefix ", PREFIX_NAME_LIMIT, 16, true, false, false, 716, des_prefix_import, 0},
    };
    return workflow_dialog(FEATURES, 557, 142, " -modify ", between, 4, false, parent, keys, FEATURE_ALL_FIELDS);
}

// Actions > Create Tracks...: the kept Create Tracks dialog with all the
// selected features (still sent after " -defect ").
Widget feature_track_create(Widget parent, char **keys) {
    return workflow_track_create(FEATURES, &featureTrackCreateW, 138, parent, keys);
}

// Show > Details: each selected feature's details in the Information
// window; without a selection a dialog of feature names.
Widget feature_show_details(Widget parent, char **keys) {
    return workflow_show(FEATURES, "Feature -long ", 569, 143, fillFeatureTemplate, parent, keys);
}

// Show > Process Configurations: as Details, with the process commands.
Widget feature_show_process(Widget parent, char **keys) {
    return workflow_show(FEATURES, "Feature -processInfo ", 570, 144, fillFeatureProcessTemplate, parent, keys);
}

// Show > Change History...
void feature_show_change_history(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_CHANGES); }
// Show > Sizing Records...
void feature_show_sizing_records(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_SIZING); }
// Show > Verification Records...
void feature_show_verify_records(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_VERIFY); }
// Show > Tracks...
void feature_show_tracks(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_TRACKS); }
// Show > Approval Records...
void feature_show_approval_records(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_APPROVALS); }
// Show > Fix Records...
void feature_show_fix_records(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_FIXES); }
// Show > Test Records...
void feature_show_test_records(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_TESTS); }
// Show > Level Members...
void feature_show_inclusions(Widget, XtPointer, XtPointer) { workflow_related(FEATURES, RELATED_MEMBERS); }

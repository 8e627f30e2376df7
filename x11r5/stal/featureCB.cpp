// featureCB.cpp - the actions of the Features window (window 6), the
// twins of the defect actions with the Feature program: open a feature;
// move features through the workflow; return them, optionally as
// duplicates; hand them to another owner, originator or component; change
// their properties; create their tracks; show their details; open the
// lists of the records that belong to the selected features.  The Open
// Feature dialog builder also serves the Components window and the
// component tree.
#include "actions.h"
#include "rowdialog.h"

Widget featureCreateW = nullptr;
Widget featureTrackCreateW = nullptr;

namespace {

constexpr int FEATURE_WINDOW = 6;
constexpr int FEATURE_CREATE_FIELDS = 3, FEATURE_ALL_FIELDS = 4;  // configurable-row kinds

// The Features row with its flag literal, preset with key 1.
constexpr FieldRow featuresRow(const char *flag) { return {791, flag, 4096, 16, false, false, true, 0, nullptr, 0}; }
// The Remarks row: its text goes to standard input.
constexpr FieldRow remarksRow(bool required) {
    return {842, " -remarks - ", 16000, 32, false, true, required, 719, create_remarks, -1};
}
// The New owner row.
constexpr FieldRow ownerRow(bool required) {
    return {743, " -owner ", 16, 16, true, false, required, 714, user_import, -1};
}
constexpr FieldRow ORIGINATOR_ROW = {744, " -originator ", 16, 16, true, false, true, 714, user_import, -1};
constexpr FieldRow NEW_COMPONENT_ROW = {730, " -component ", 32, 32, true, false, true, 714, component_import, -1};
constexpr FieldRow DUPLICATE_ROW = {765, " -duplicate ", 16, 16, true, false, false, 0, nullptr, -1};

// A workflow dialog: the Features row with flag, the rows between, the
// Remarks row; stem "Feature ", a new dialog closed by Cancel.
Widget workflow(int title, int help, const char *flag, const FieldRow *between, int count, bool remarksRequired,
                Widget parent, char **keys, int configKind = 0) {
    FieldRow rows[DIALOG_FIELDS];
    int n = 0;
    rows[n++] = featuresRow(flag);
    for (int i = 0; i < count; i++) rows[n++] = between[i];
    rows[n++] = remarksRow(remarksRequired);
    DialogSpec s = {"Feature ", title, parent, FEATURE_WINDOW, dialog_type1_OK, cancelCB, 0, false, help};
    s.configKind = configKind;
    return row_dialog(s, rows, n, keys);
}

// Opens target filtered by the selected features.
void related(int target, const char *head, const char *tail) {
    char buffer[4096] = "";
    show_query_window(FEATURE_WINDOW, target, buffer, head, tail, 0);
}

// The one-row Features dialog of Details and Process Configurations.
Widget viewDialog(const char *stem, int title, int help, Widget parent, char **keys) {
    static const FieldRow rows[] = {{791, " -view ", 4096, 32, false, false, true, 0, nullptr, 0}};
    DialogSpec s = {stem, title, parent, FEATURE_WINDOW, dialog_type1_OK, cancelCB, 1, false, help};
    return row_dialog(s, rows, 1, keys);
}

}  // namespace

// Builds the Open Feature dialog for window: six fixed rows, then the
// configurable feature fields offered on create; Prefix gets the required
// mark (a border only) that the configuration gives it.
Widget build_create_feature_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply,
                                int help) {
    FieldRow rows[] = {
        {729, " -component ", 32, 32, true, false, true, 714, component_import, 0},
        {842, " -remarks - ", 16000, 32, false, true, true, 719, create_remarks, 1},
        {776, " -abstract ", 64, 32, false, true, false, 0, nullptr, 2},
        {795, " -name ", 16, 16, true, false, false, 0, nullptr, 3},
        {778, " -reference ", 16, 16, true, false, false, 0, nullptr, 4},
        {774, " -prefix ", 16, 16, true, false, false, 716, des_prefix_import, 5},
    };
    if (window != FEATURE_WINDOW) rows[0].button = 0;
    DialogSpec s = {"Feature -open ", 556, parent, window, dialog_type1_OK, cancel, 0, apply != 0, help};
    s.configKind = FEATURE_CREATE_FIELDS;
    Widget d = row_dialog(s, rows, 6, keys);
    DialogRec *r = dialogRecord(d);
    if (!r) return d;
    r->builtinFlagFields = (Widget *)XtCalloc(1, sizeof(Widget));
    r->builtinFlagFields[0] = r->texts[5];
    XtAddCallback(d, XmNdestroyCallback, return_storage, r->builtinFlagFields);
    change_fields_attribute(r, 2, 1);
    return d;
}

// Actions > Open...: the kept Open Feature dialog, its configurable rows
// built anew when the family's fields were reloaded since.
Widget feature_create(Widget parent, char **keys) {
    if (featureCreateW) {
        DialogRec *r = dialogRecord(featureCreateW);
        if (r && r->configGeneration != xlumen.configGeneration) create_config_fields(r, FEATURE_CREATE_FIELDS);
        XtManageChild(featureCreateW);
        return featureCreateW;
    }
    return keep_dialog(build_create_feature_box(parent, keys, FEATURE_WINDOW, unmanageCB, 1, 128), &featureCreateW);
}

// Actions > Design...
Widget feature_design(Widget parent, char **keys) { return workflow(566, 129, " -design ", nullptr, 0, false, parent, keys); }
// Actions > Size...
Widget feature_size(Widget parent, char **keys) { return workflow(567, 130, " -size ", nullptr, 0, false, parent, keys); }
// Actions > Review...
Widget feature_review(Widget parent, char **keys) { return workflow(568, 131, " -review ", nullptr, 0, false, parent, keys); }
// Actions > Accept...: features take no answer.
Widget feature_accept(Widget parent, char **keys) { return workflow(561, 132, " -accept ", nullptr, 0, false, parent, keys); }
// Actions > Verify...
Widget feature_verify(Widget parent, char **keys) { return workflow(571, 133, " -verify ", nullptr, 0, false, parent, keys); }
// Actions > Return...: a plain dialog with an optional duplicate.
Widget feature_return(Widget parent, char **keys) {
    return workflow(565, 134, " -return ", &DUPLICATE_ROW, 1, false, parent, keys);
}
// Actions > Reopen...
Widget feature_reopen(Widget parent, char **keys) { return workflow(562, 135, " -reopen ", nullptr, 0, false, parent, keys); }
// Actions > Add Remarks...: the remarks are required.
Widget feature_add_note(Widget parent, char **keys) { return workflow(563, 136, " -note ", nullptr, 0, true, parent, keys); }
// Actions > Cancel...
Widget feature_cancel(Widget parent, char **keys) { return workflow(564, 137, " -cancel ", nullptr, 0, false, parent, keys); }

// Modify > Owner...
Widget feature_reassign_owner(Widget parent, char **keys) {
    static const FieldRow between[] = {ownerRow(true)};
    return workflow(559, 139, " -assign ", between, 1, false, parent, keys);
}
// Modify > Originator...
Widget feature_reassign_orig(Widget parent, char **keys) {
    return workflow(558, 140, " -modify ", &ORIGINATOR_ROW, 1, false, parent, keys);
}
// Modify > Component...: the new component and, optionally, a new owner.
Widget feature_reassign_comp(Widget parent, char **keys) {
    static const FieldRow between[] = {NEW_COMPONENT_ROW, ownerRow(false)};
    return workflow(560, 141, " -assign ", between, 2, false, parent, keys);
}
// Modify > Properties...: abstract, name, reference, prefix and every
// configurable feature field.
Widget feature_modify(Widget parent, char **keys) {
    static const FieldRow between[] = {
        {776, " -abstract ", 64, 32, false, true, false, 0, nullptr, -1},
        {795, " -name ", 16, 16, true, false, false, 0, nullptr, -1},
        {778, " -reference ", 16, 16, true, false, false, 0, nullptr, -1},
        {774, " -prefix ", 16, 16, true, false, false, 716, des_prefix_import, -1},
    };
    return workflow(557, 142, " -modify ", between, 4, false, parent, keys, FEATURE_ALL_FIELDS);
}

// Actions > Create Tracks...: the kept Create Tracks dialog with all the
// selected features (still sent after " -defect ").
Widget feature_track_create(Widget parent, char **keys) {
    bool built = featureTrackCreateW != nullptr;
    Widget d =
        common_create_box(parent, keys, FEATURE_WINDOW, 1, 0, &featureTrackCreateW, build_create_track_box, 138);
    if (d && !built) keep_dialog(d, &featureTrackCreateW);
    return d;
}

// Show > Details: each selected feature's details in the Information
// window; without a selection a dialog of feature names.
Widget feature_show_details(Widget parent, char **keys) {
    if (!anySelection(FEATURE_WINDOW)) return viewDialog("Feature -long ", 569, 143, parent, keys);
    show_action(parent, &xlumen.selection[FEATURE_WINDOW].head, fillFeatureTemplate);
    return nullptr;
}

// Show > Process Configurations: as Details, with the process commands.
Widget feature_show_process(Widget parent, char **keys) {
    if (!anySelection(FEATURE_WINDOW)) return viewDialog("Feature -processInfo ", 570, 144, parent, keys);
    show_action(parent, &xlumen.selection[FEATURE_WINDOW].head, fillFeatureProcessTemplate);
    return nullptr;
}

// Show > Change History...
void feature_show_change_history(Widget, XtPointer, XtPointer) {
    related(3, "defectName", "order by defectName, pathName, versionSID");
}
// Show > Sizing Records...
void feature_show_sizing_records(Widget, XtPointer, XtPointer) {
    related(15, "featureName", "order by featureName, compName, releaseName, state");
}
// Show > Verification Records...
void feature_show_verify_records(Widget, XtPointer, XtPointer) {
    related(19, "defectName", "order by defectName, userLogin, state");
}
// Show > Tracks...
void feature_show_tracks(Widget, XtPointer, XtPointer) { related(17, "defectName", "order by defectName, releaseName, state"); }
// Show > Approval Records...
void feature_show_approval_records(Widget, XtPointer, XtPointer) {
    related(1, "defectName", "order by defectName, releaseName, userLogin, state");
}
// Show > Fix Records...
void feature_show_fix_records(Widget, XtPointer, XtPointer) {
    related(9, "defectName", "order by defectName, releaseName, compName, state");
}
// Show > Test Records...
void feature_show_test_records(Widget, XtPointer, XtPointer) {
    related(16, "defectName", "order by defectName, releaseName, envName, userLogin, state");
}
// Show > Level Members...
void feature_show_inclusions(Widget, XtPointer, XtPointer) {
    related(12, "defectName", "order by levelName, releaseName, defectName");
}

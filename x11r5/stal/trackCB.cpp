// trackCB.cpp - the actions of the Tracks window (window 17): the field
// dialogs of the Track program (integrate, check, commit, test, complete,
// fix, cancel, owner, properties) and of the Linkage program (couplings),
// the Create Tracks dialog that the Defects and Features windows share,
// details and note history of the selected tracks, and the related lists.
//
// One dialog per run of selected lines that share a release (the
// dispatcher's work); only Create Tracks is kept for reuse.
#include "actionkit.h"
#include "actions.h"

constexpr int TRACKS = 17;

Widget trackCreateW;  // the kept Create Tracks dialog of the Tracks window

#define FIELD_D {793, " -defect ", 4096, 16, 0, 0, 1, 0, nullptr, 1}
#define FIELD_R {746, " -release ", 4096, 16, 0, 0, 1, 0, nullptr, 2}
#define FIELD_R1 {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 2}

// One member of the field-dialog family: stem, title, help and rows.
struct TrackAction {
    const char *stem;
    int title, help;
    FieldRow rows[3];
    int count;
};

static const TrackAction integrateAction = {"Track -integrate ", 586, 200, {FIELD_D, FIELD_R}, 2};
static const TrackAction checkAction = {
    "Track -check ", 594, 201, {FIELD_D, FIELD_R, {773, " -level ", LEVEL_NAME_LIMIT, 16, 1, 0, 0, 714, level_import, 3}}, 3};
static const TrackAction commitAction = {"Track -commit ", 587, 202, {FIELD_D, FIELD_R}, 2};
static const TrackAction testAction = {"Track -test ", 588, 203, {FIELD_D, FIELD_R}, 2};
static const TrackAction completeAction = {"Track -complete ", 589, 204, {FIELD_D, FIELD_R}, 2};
static const TrackAction fixAction = {"Track -fix ", 591, 205, {FIELD_D, FIELD_R}, 2};
static const TrackAction cancelAction = {"Track -cancel ", 590, 206, {FIELD_D, FIELD_R}, 2};
static const TrackAction ownerAction = {
    "Track -assign ", 585, 208, {FIELD_D, FIELD_R, {743, " -to ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 3}}, 3};
static const TrackAction modifyAction = {
    "Track -modify ", 584, 209, {FIELD_D, FIELD_R, columnTextRow({784, " -target ", 0, 16, 1, 0, 1, 0, nullptr, 3}, COLTEXT_TARGET)}, 3};
static const TrackAction addCouplingAction = {"Linkage -create ", 592, 211, {FIELD_D, FIELD_R1}, 2};
static const TrackAction removeCouplingAction = {"Linkage -delete ", 593, 212, {FIELD_D, FIELD_R1}, 2};
static const TrackAction detailsAction = {"Track -long -view ", 595, 215, {FIELD_D, FIELD_R}, 2};

// Opens a member's field dialog over parent, preset from the slots.
static Widget openAction(const TrackAction &a, Widget parent, char **presets, int outputMode = 0) {
    FieldDialog d = {a.stem, a.title, nullptr, TRACKS, a.help, outputMode, 0};
    return open_field_dialog(d, a.rows, a.count, parent, presets, nullptr, dialog_type1_OK, cancelCB, 0);
}

// Actions > Integrate...
Widget track_integrate(Widget parent, char **presets) { return openAction(integrateAction, parent, presets); }
// Actions > Check...
Widget track_linkage(Widget parent, char **presets) { return openAction(checkAction, parent, presets); }
// Actions > Commit...
Widget track_commit(Widget parent, char **presets) { return openAction(commitAction, parent, presets); }
// Actions > Test...
Widget track_test(Widget parent, char **presets) { return openAction(testAction, parent, presets); }
// Actions > Complete...
Widget track_complete(Widget parent, char **presets) { return openAction(completeAction, parent, presets); }
// Actions > Fix...
Widget track_fix(Widget parent, char **presets) { return openAction(fixAction, parent, presets); }
// Actions > Cancel...
Widget track_cancel(Widget parent, char **presets) { return openAction(cancelAction, parent, presets); }
// Modify > Owner...
Widget track_reassign_owner(Widget parent, char **presets) { return openAction(ownerAction, parent, presets); }
// Modify > Properties...
Widget track_modify(Widget parent, char **presets) { return openAction(modifyAction, parent, presets); }
// Couplings > Add...
Widget track_create_linkage(Widget parent, char **presets) { return openAction(addCouplingAction, parent, presets); }
// Couplings > Remove...
Widget track_delete_linkage(Widget parent, char **presets) {
    return openAction(removeCouplingAction, parent, presets);
}

// Builds the Create Tracks dialog for window (17, or the Defects window 5
// and the Features window 6, whose first field has no Import).
Widget build_create_track_box(Widget parent, char **presets, int window, XtCallbackProc cancelCallback,
                              unsigned char applyFlag, int helpEntry) {
    FieldRow rows[4] = {
        {793, " -defect ", 4096, 16, 0, 0, 1, 714, defect_feature_import, 1},
        {746, " -release ", 4096, 16, 0, 0, 1, 714, release_import, 2},
        columnTextRow({784, " -target ", 0, 16, 1, 0, 0, 0, nullptr, 3}, COLTEXT_TARGET),
        {742, " -owner ", LOGIN_NAME_LIMIT, 16, 1, 0, 0, 714, user_import, 4},
    };
    if (window != TRACKS) {
        rows[0].label = window == 5 ? 761 : 791;
        rows[0].button = 0, rows[0].callback = nullptr;
    }
    FieldDialog d = {"Track -create ", 583, nullptr, window, helpEntry, 0, 0};
    return open_field_dialog(d, rows, 4, parent, presets, nullptr, dialog_type1_OK, cancelCallback, applyFlag);
}

// Actions > Create...: the kept dialog shown again (none returned), else
// built and kept.
Widget track_create(Widget parent, char **presets) {
    if (show_cached(&trackCreateW)) return nullptr;
    return build_kept(&trackCreateW, build_create_track_box, parent, presets, TRACKS, 199);
}

// Show > Details: the long view of each selected track in the Information
// window, or a dialog when nothing is selected.
Widget track_show_details(Widget parent, char **presets) {
    if (anySelection(TRACKS) > 0) {
        show_action(parent, &xlumen.selection[TRACKS].head, fillTrackDetailsTemplate);
        return nullptr;
    }
    return openAction(detailsAction, parent, presets, 1);
}

// Show > Note History: the notes of each selected track's defect, or a
// report dialog naming the defects when nothing is selected.
Widget track_show_notes(Widget parent, char **presets) {
    if (anySelection(TRACKS) > 0) {
        show_action(parent, &xlumen.selection[TRACKS].head, fillTrackNotesTemplate);
        return nullptr;
    }
    static const FieldRow rows[] = {{793, "defectName", 4096, 16, 0, 0, 1, 0, nullptr, 1}};
    FieldDialog d = {"Report -stanza -view noteView -where ", 625, "order by defectName, addDate", TRACKS, 216, 1, 0};
    return open_field_dialog(d, rows, 1, parent, presets, nullptr, dialog1_report_OK, cancelCB, 0);
}

// Opens the target window for the selected tracks (defects and releases).
static void related(int target, const char *tail) {
    char buffer[4096] = "";
    show_query_window2(TRACKS, target, buffer, "defectName", "releaseName", tail, 0);
}

// Show > Change History...
void track_show_change_history(Widget, XtPointer, XtPointer) {
    related(3, "order by defectName, releaseName, pathName");
}
// Show > Approval Records...
void track_show_approval_records(Widget, XtPointer, XtPointer) { related(1, "order by defectName, releaseName"); }
// Show > Fix Records...
void track_show_fix_records(Widget, XtPointer, XtPointer) {
    related(9, "order by defectName, releaseName, compName");
}
// Show > Test Records...
void track_show_test_records(Widget, XtPointer, XtPointer) {
    related(16, "order by defectName, releaseName, envName");
}
// Show > Level Members...
void track_show_inclusions(Widget, XtPointer, XtPointer) {
    related(12, "order by levelName, releaseName, defectName");
}

// releaseCB.cpp - the actions of the Releases window (window 14): the
// field dialogs of the Release program (create, recreate, delete, name,
// owner, component, properties), Link Releases with its choice of
// versions, Extract Releases with its destination and access values kept
// as the user's preferences, the Add Approvers and Add Environments dialogs
// preset with the selected release, details, locked files and process
// configurations, and the related lists.
//
// Create, Add Approvers and Add Environments are kept for reuse while the
// window's dialogs live; every other dialog is built for one use.
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <string>
#include <vector>

#include "actionkit.h"
#include "actions.h"

constexpr int RELEASES = 14;

Widget releaseCreateW, releaseApproverCreateW, releaseEnvironmentCreateW;

#define RELEASES_FIELD(flag) {746, flag, 4096, 16, 0, 0, 1, 0, nullptr, 1}
#define LOGIN_FIELD(label, flag) {label, flag, LOGIN_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0}
#define DESCRIPTION columnTextRow({733, " -description ", 0, 32, 0, 1, 0, 0, nullptr, 0}, COLTEXT_DESCRIPTION)

// One field dialog of the window.
struct ReleaseAction {
    FieldDialog dialog;
    FieldRow rows[8];
    int count;
};

static const ReleaseAction createAction = {
    {"Release ", 509, nullptr, RELEASES, 315, 0, 0},
    {RELEASES_FIELD(" -create "),
     {729, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 714, component_import, 0},
     {751, " -process ", PROCESS_NAME_LIMIT, 16, 1, 0, 1, 716, relprocess_import, 0},
     {742, " -owner ", LOGIN_NAME_LIMIT, 16, 1, 0, 0, 714, user_import, 0},
     DESCRIPTION, {767, " -environment ", ENV_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0}, LOGIN_FIELD(800, " -tester "), LOGIN_FIELD(796, " -approver ")},
    8};
static const ReleaseAction recreateAction = {
    {"Release ", 512, nullptr, RELEASES, 318, 0, 0},
    {RELEASES_FIELD(" -recreate "), {767, " -environment ", ENV_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0}, LOGIN_FIELD(800, " -tester "),
     LOGIN_FIELD(796, " -approver ")},
    4};
static const ReleaseAction deleteAction = {
    {"Release ", 515, nullptr, RELEASES, 319, 0, 0}, {RELEASES_FIELD(" -delete ")}, 1};
static const ReleaseAction renameAction = {
    {"Release ", 511, nullptr, RELEASES, 322, 0, 0},
    {{745, " -modify ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 1}, {748, " -name ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0}}, 2};
static const ReleaseAction ownerAction = {
    {"Release ", 513, nullptr, RELEASES, 323, 0, 0},
    {RELEASES_FIELD(" -modify "), {743, " -owner ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 0}}, 2};
static const ReleaseAction componentAction = {
    {"Release ", 514, nullptr, RELEASES, 324, 0, 0},
    {RELEASES_FIELD(" -modify "), {730, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 714, component_import, 0}}, 2};
static const ReleaseAction modifyAction = {
    {"Release ", 510, nullptr, RELEASES, 325, 0, 0},
    {RELEASES_FIELD(" -modify "), {751, " -process ", PROCESS_NAME_LIMIT, 16, 1, 0, 0, 716, relprocess_import, 0}, DESCRIPTION,
     {767, " -environment ", ENV_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0}, LOGIN_FIELD(800, " -tester "), LOGIN_FIELD(796, " -approver ")},
    6};
static const FieldRow showRow[] = {{746, " -view ", 4096, 32, 0, 0, 1, 0, nullptr, 1}};
static const FieldRow lockedRow[] = {{746, "releaseName", 4096, 32, 0, 0, 1, 0, nullptr, 1}};

// Opens an action's field dialog.
static Widget openAction(const ReleaseAction &a, Widget parent, char **presets, XtCallbackProc cancel = cancelCB,
                         unsigned char apply = 0) {
    return open_field_dialog(a.dialog, a.rows, a.count, parent, presets, nullptr, dialog_type1_OK, cancel, apply);
}

// Actions > Create...: the kept dialog shown again (none returned), else
// built and kept.
Widget release_create(Widget parent, char **presets) {
    if (show_cached(&releaseCreateW)) return nullptr;
    keep_dialog(&releaseCreateW, openAction(createAction, parent, presets, unmanageCB, 1));
    return releaseCreateW;
}
// Actions > Recreate...
Widget release_recreate(Widget parent, char **presets) { return openAction(recreateAction, parent, presets); }
// Actions > Delete...
Widget release_delete(Widget parent, char **presets) { return openAction(deleteAction, parent, presets); }
// Modify > Name... (one dialog per selected release)
Widget release_rename(Widget parent, char **presets) { return openAction(renameAction, parent, presets); }
// Modify > Owner...
Widget release_reassign_owner(Widget parent, char **presets) { return openAction(ownerAction, parent, presets); }
// Modify > Component...
Widget release_reassign_comp(Widget parent, char **presets) { return openAction(componentAction, parent, presets); }
// Modify > Properties...
Widget release_modify(Widget parent, char **presets) { return openAction(modifyAction, parent, presets); }

// Actions > Add Approvers...: the kept dialog with its Release field set
// to the selected release.
Widget release_approver_create(Widget parent, char **presets) {
    return kept_create_box(parent, presets, RELEASES, 0, 0, &releaseApproverCreateW, build_create_approver_box, 320);
}

// Actions > Add Environments...: the kept dialog with its Release field
// set to the selected release.
Widget release_environment_create(Widget parent, char **presets) {
    return kept_create_box(parent, presets, RELEASES, 0, 1, &releaseEnvironmentCreateW, build_create_env_box, 321);
}

// Show > Details: each selected release's view in the Information window,
// or a dialog naming the releases.
Widget release_show_details(Widget parent, char **presets) {
    if (anySelection(RELEASES) > 0) {
        show_action(parent, &xlumen.selection[RELEASES].head, fillReleaseDetailsTemplate);
        return nullptr;
    }
    FieldDialog d = {"Release ", 517, nullptr, RELEASES, 327, 1, 0};
    return open_field_dialog(d, showRow, 1, parent, presets, nullptr, dialog_type1_OK, cancelCB, 0);
}

// Show > Files Locked: the files checked out in each selected release, or
// a report dialog naming the releases.
Widget release_show_locked(Widget parent, char **presets) {
    if (anySelection(RELEASES) > 0) {
        show_action(parent, &xlumen.selection[RELEASES].head, fillReleaseLockedTemplate);
        return nullptr;
    }
    FieldDialog d = {"Report -view filesOutView -where ", 518, "order by fileNuPath", RELEASES, 326, 1, 0};
    return open_field_dialog(d, lockedRow, 1, parent, presets, nullptr, dialog1_report_OK, cancelCB, 0);
}

// Show > Process Configurations: each selected release's process, or a
// dialog naming the releases.
Widget release_show_process(Widget parent, char **presets) {
    if (anySelection(RELEASES) > 0) {
        show_action(parent, &xlumen.selection[RELEASES].head, fillReleaseProcessTemplate);
        return nullptr;
    }
    FieldDialog d = {"Release -processInfo", 519, nullptr, RELEASES, 328, 1, 0};
    return open_field_dialog(d, showRow, 1, parent, presets, nullptr, dialog_type1_OK, cancelCB, 0);
}

// Opens the target window for the selected releases.
static void related(int target, const char *tail) {
    char buffer[4096] = "";
    show_query_window(RELEASES, target, buffer, "releaseName", tail, 0);
}

// Show > Approver Lists...
void release_show_approver_lists(Widget, XtPointer, XtPointer) { related(2, "order by releaseName, userLogin"); }
// Show > Environment Lists...
void release_show_env_lists(Widget, XtPointer, XtPointer) { related(7, "order by name, releaseName, userLogin"); }
// Show > Files...
void release_show_files(Widget, XtPointer, XtPointer) { related(8, "order by nuPathName, releaseName, compName"); }
// Show > Tracks...
void release_show_tracks(Widget, XtPointer, XtPointer) { related(17, "order by defectName, releaseName, state"); }
// Show > Levels...
void release_show_levels(Widget, XtPointer, XtPointer) { related(11, "order by releaseName, name"); }

// ---- the composite dialogs: Link and Extract ----

// The radio box "Files:" of Link and Extract: Current version, Committed
// version (" -committed "), Changed after date; first is the chosen one.
static void filesRadio(Widget area, DialogRec *r, int first, XtCallbackProc changed) {
    ToggleGroup g;
    init_toggle_input(&g);
    g.title = uiText(737);
    g.frame = 1;
    g.count = 3;
    g.labels[0] = uiText(741), g.labels[1] = uiText(739), g.labels[2] = uiText(740);
    g.setStates[first] = 1;
    g.flags[1] = " -committed ";
    g.valueChanged = changed;
    create_label_toggle(area, &g, r, 0);
}

// Enables the Date field (and makes it required) or disables it; empties it.
static void dateRow(DialogRec *r, int field, bool on) {
    XmTextFieldSetString(r->texts[field], const_cast<char *>(""));
    XtSetSensitive(XtParent(r->texts[field]), on);
    r->requiredTexts[field] = on ? r->texts[field] : nullptr;
}

// The value-changed callback of Link's and Extract's radio buttons: the
// Date field is live exactly while Changed after date is chosen.
static void dateChoice(Widget toggle, DialogRec *r, int dateField) {
    if (toggle == r->toggles[2]) dateRow(r, dateField, XmToggleButtonGetState(toggle));
    else if (XmToggleButtonGetState(toggle)) dateRow(r, dateField, false);
}

// Actions > Link...
Widget release_link(Widget parent, char **presets) {
    static const FieldRow rows[] = {
        RELEASES_FIELD(" -link "),
        {843, " -to ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0},
        {793, " -defect ", 4096, 16, 0, 0, 0, 714, defect_feature_import, 0},
    };
    static const FieldRow date[] = {{732, " -date ", 26, 26, 1, 0, 0, 0, nullptr, 0}};
    Widget d;
    DialogRec *r = begin_composite(parent, RELEASES, 516, "Release ", 0, dialog_type3_OK, cancelCB, 0, 317, &d);
    add_row_group(r->fieldArea, r, 0, rows, 3, presets, nullptr, false);
    filesRadio(r->fieldArea, r, 0, release_link_radioCB);
    add_row_group(r->fieldArea, r, 3, date, 1, presets, nullptr, false);
    dateRow(r, 3, false);
    return show_composite(d, r);
}

// The radio buttons of Link Releases.
void release_link_radioCB(Widget toggle, XtPointer dialog, XtPointer) {
    dateChoice(toggle, static_cast<DialogRec *>(dialog), 3);
}

// Stores the destination directory as it is sent: the first name of the
// field (field_words), so a directory with a blank is kept whole.
static void putDirectory(const char *text) {
    std::vector<std::string> words;
    field_words(text, words);
    putUdbExtractDirectory(words.empty() ? "" : words[0].c_str());
}

// The preference writers of Extract's fields 3 to 8, in field order.
static const ValueCallback extractWriters[] = {putUdbExtractHost, putDirectory, putUdbUID,
                                               putUdbGID,         putUdbFilePermission,   putUdbDirectoryPermission};

// Actions > Extract...: the releases, the choice of versions, the date,
// the destination and the access values (from the preferences unless the
// slots give them), and "Expand keywords".
Widget release_extract(Widget parent, char **presets) {
    static const FieldRow names[] = {RELEASES_FIELD(" -extract ")};
    static const FieldRow date[] = {{732, " -date ", 26, 26, 1, 0, 0, 0, nullptr, 0}};
    static const FieldRow destination[] = {
        {822, " -node ", 128, 25, 1, 0, 1, 0, nullptr, 3},
        {735, " -root ", 196, 25, 1, 1, 1, 0, nullptr, 4},
    };
    static const FieldRow access[] = {
        {825, " -uid ", 11, 16, 1, 0, 0, 0, nullptr, 0},
        {826, " -gid ", 11, 16, 1, 0, 0, 0, nullptr, 0},
        {827, " -fmask ", 8, 16, 1, 0, 0, 0, nullptr, 0},
        {828, " -dmask ", 8, 16, 1, 0, 0, 0, nullptr, 0},
    };
    int first = slot_text(presets, 10) ? 1 : slot_text(presets, 11) ? 2 : 0;
    std::string directory = field_word(getUdbExtractDirectory());
    const char *where[DIALOG_FIELDS] = {slot_text(presets, 3) ? nullptr : getUdbExtractHost(),
                                        slot_text(presets, 4) ? nullptr : directory.c_str()};
    const char *values[DIALOG_FIELDS] = {getUdbUID(), getUdbGID(), getUdbFilePermission(),
                                         getUdbDirectoryPermission()};
    Widget d;
    DialogRec *r = begin_composite(parent, RELEASES, 622, "Release ", 0, dialog_type3_OK, cancelCB, 0, 316, &d);
    add_row_group(r->fieldArea, r, 0, names, 1, presets, nullptr, false);
    filesRadio(r->fieldArea, r, first, release_extract_radioCB);
    add_row_group(r->fieldArea, r, 1, date, 1, presets, nullptr, false);
    add_row_group(r->fieldArea, r, 2, destination, 2, presets, uiText(836), true, where);
    add_row_group(r->fieldArea, r, 4, access, 4, presets, uiText(633), true, values);
    ToggleGroup keys = check_box(736, " -nokeys ", true, false);
    create_label_toggle(r->fieldArea, &keys, r, 3);
    for (int k = 2; k < 8; k++) r->valueCallbacks[k] = extractWriters[k - 2];
    dateRow(r, 1, first == 2);
    return show_composite(d, r);
}

// The radio buttons of Extract Releases.
void release_extract_radioCB(Widget toggle, XtPointer dialog, XtPointer) {
    dateChoice(toggle, static_cast<DialogRec *>(dialog), 1);
}

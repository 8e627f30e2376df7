// fileCB.cpp - the actions of the Files window (window 8) over the File
// program: check out and in, extract, lock, unlock, link, undo, recreate,
// delete, destroy, rename, the component and the properties, and the
// contents and details shown in the Information window.
//
// Each action is a table of field rows (path names, release, then its own
// fields) and one row of fixed values; the field dialogs' OK builds the
// command.  Extract is a composite dialog (a framed group of access
// fields).  Every dialog is built for one use.
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>

#include <cstring>
#include <string>

#include "actionkit.h"
#include "actions.h"

constexpr int FILES = 8;

// The path-names field with the action's flag, and the release field.
#define PATHS(flag) {838, flag, 4096, 32, 0, 0, 1, 0, nullptr, 1}
#define RELEASE {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 2}
#define DIRECTORY(label, required) {label, " -relative ", 196, 32, 1, 0, required, 0, nullptr, 3}
#define DEFECTS(slot) {793, " -defect ", 4096, 32, 0, 0, 0, 714, defect_feature_import, slot}
#define COMMON(slot) {852, " -common ", 4096, 32, 0, 0, 0, 714, release_import, slot}
#define REMARKS(slot) {842, " -remarks - ", 16000, 32, 0, 1, 0, 719, create_remarks, slot}
#define VERSION(slot) {845, " -version ", 48, 32, 1, 0, 0, 0, nullptr, slot}

// OK of Modify > Properties: File -modify needs a property to change, so
// with the mode and every configurable field left empty nothing runs and
// message 1050 says what to fill.
static void modifyOK(Widget w, XtPointer dialog, XtPointer callData) {
    DialogRec *r = dialogRecord(static_cast<Widget>(dialog));
    if (!fields_fit_columns(r)) return;  // a name too long is told first
    for (int k = 2; k < r->fieldCount; k++) {
        char *t = r->texts[k] ? XmTextFieldGetString(r->texts[k]) : nullptr;
        bool given = t && !is_blank(t);
        XtFree(t);
        if (given) return dialog_type1_OK(w, dialog, callData);
    }
    stdError(msgGet(1050), r->dialog);
}

// One action of the window: its dialog, its rows, its check box, the
// field (from 0) that takes the working directory when its slot is empty,
// and its OK.
struct FileAction {
    FieldDialog dialog;
    FieldRow rows[6];
    int count;
    int checkLabel;         // 0: no check box
    const char *checkFlag;
    bool checkSet, checkSelect;
    int directoryField;     // -1: none
    XtCallbackProc ok = dialog_type1_OK;
};

static const FileAction outAction = {
    {"File ", 522, nullptr, FILES, 174, 0, 0},
    {PATHS(" -checkout "), RELEASE, DIRECTORY(849, 1)}, 3, 854, " -force ", false, true, 2};
static const FileAction inAction = {
    {"File ", 521, nullptr, FILES, 175, 0, 0},
    {PATHS(" -checkin "), RELEASE, DIRECTORY(850, 1), DEFECTS(4), COMMON(5), REMARKS(6)}, 6, 853, " -force ",
    false, true, 2};
static const FileAction lockAction = {
    {"File ", 527, nullptr, FILES, 177, 0, 0}, {PATHS(" -lock "), RELEASE}, 2, 855, " -force ", false, true, -1};
static const FileAction unlockAction = {
    {"File ", 528, nullptr, FILES, 178, 0, 0},
    {PATHS(" -unlock "), RELEASE, DIRECTORY(850, 0)}, 3, 0, nullptr, false, true, 2};
static const FileAction linkAction = {
    {"File ", 526, nullptr, FILES, 179, 0, 0},
    {PATHS(" -link "), RELEASE, {843, " -to ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 714, release_import, 3}, VERSION(4), DEFECTS(5)},
    5, 0, nullptr, false, true, -1};
static const FileAction undoAction = {
    {"File ", 531, nullptr, FILES, 180, 0, 0},
    {PATHS(" -undo "), RELEASE, DEFECTS(3), COMMON(4)}, 4, 859, " -force ", false, true, -1};
static const FileAction recreateAction = {
    {"File ", 524, nullptr, FILES, 181, 0, 0},
    {PATHS(" -recreate "), RELEASE, DEFECTS(3), COMMON(4)}, 4, 857, " -force ", false, true, -1};
static const FileAction deleteAction = {
    {"File ", 520, nullptr, FILES, 182, 0, 0},
    {PATHS(" -delete "), RELEASE, DEFECTS(3), COMMON(4)}, 4, 858, " -force ", false, true, -1};
static const FileAction destroyAction = {
    {"File ", 530, nullptr, FILES, 183, 0, 0}, {PATHS(" -destroy "), RELEASE}, 2, 0, nullptr, false, true, -1};
static const FileAction renameAction = {
    {"File ", 523, nullptr, FILES, 185, 0, 0},
    {{844, " -rename ", 196, 32, 1, 0, 1, 0, nullptr, 1}, RELEASE, {748, " -path ", 196, 32, 1, 0, 1, 0, nullptr, 3},
     DEFECTS(4), COMMON(5)},
    5, 856, " -force ", false, true, -1};
static const FileAction componentAction = {
    {"File ", 525, nullptr, FILES, 186, 0, 0},
    {PATHS(" -modify "), RELEASE, {730, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 714, component_import, 3}}, 3, 0, nullptr,
    false, true, -1};
static const FileAction modifyAction = {
    {"File ", 532, nullptr, FILES, 187, 0, 5},
    {PATHS(" -modify "), RELEASE, {864, " -fmode ", 5, 16, 1, 0, 0, 0, nullptr, 3}}, 3, 0, nullptr, false, true, -1,
    modifyOK};
static const FileAction contentAction = {
    {"File -stdout ", 534, nullptr, FILES, 190, 1, 0},
    {PATHS(" -extract "), RELEASE, VERSION(3)}, 3, 736, " -nokeys ", true, false, -1};
static const FileAction detailsAction = {
    {"File -long ", 535, nullptr, FILES, 189, 1, 0}, {PATHS(" -view "), RELEASE}, 2, 0, nullptr, false, true, -1};

// Opens the field dialog of an action, preset from the slots; the
// directory field takes the working directory (as a field word) when its
// slot is empty.
static Widget openAction(const FileAction &a, Widget parent, char **presets) {
    const char *initial[DIALOG_FIELDS] = {};
    std::string directory = field_word(getUdbDirectory());
    if (a.directoryField >= 0 && !slot_text(presets, a.rows[a.directoryField].slot))
        initial[a.directoryField] = directory.c_str();
    ToggleGroup check;
    if (a.checkLabel) check = check_box(a.checkLabel, a.checkFlag, a.checkSet, a.checkSelect);
    return open_field_dialog(a.dialog, a.rows, a.count, parent, presets, a.checkLabel ? &check : nullptr, a.ok,
                             cancelCB, 0, initial);
}

// Actions > Check Out...
Widget file_out(Widget parent, char **presets) { return openAction(outAction, parent, presets); }
// Actions > Check In...
Widget file_in(Widget parent, char **presets) { return openAction(inAction, parent, presets); }
// Actions > Lock...
Widget file_lock(Widget parent, char **presets) { return openAction(lockAction, parent, presets); }
// Actions > Unlock...
Widget file_unlock(Widget parent, char **presets) { return openAction(unlockAction, parent, presets); }
// Actions > Link...
Widget file_link(Widget parent, char **presets) { return openAction(linkAction, parent, presets); }
// Actions > Undo...
Widget file_undo(Widget parent, char **presets) { return openAction(undoAction, parent, presets); }
// Actions > Recreate...
Widget file_recreate(Widget parent, char **presets) { return openAction(recreateAction, parent, presets); }
// Actions > Delete...
Widget file_delete(Widget parent, char **presets) { return openAction(deleteAction, parent, presets); }
// Actions > Destroy...
Widget file_destroy(Widget parent, char **presets) { return openAction(destroyAction, parent, presets); }
// Modify > Path Name... (one dialog per selected line)
Widget file_rename(Widget parent, char **presets) { return openAction(renameAction, parent, presets); }
// Modify > Component...
Widget file_reassign_comp(Widget parent, char **presets) { return openAction(componentAction, parent, presets); }
// Modify > Properties...: the mode and the site's configurable file fields.
Widget file_modify(Widget parent, char **presets) { return openAction(modifyAction, parent, presets); }
// Show > Contents...: the file's text in the Information window.
Widget file_show_content(Widget parent, char **presets) { return openAction(contentAction, parent, presets); }

// Show > Details: the long view of every selected line at once, joined in
// the Information window (none returned); a dialog when nothing is
// selected.
Widget file_show_details(Widget parent, char **presets) {
    if (anySelection(FILES) > 0) {
        show_action(parent, &xlumen.selection[FILES].head, fillFileHistoryTemplate);
        return nullptr;
    }
    return openAction(detailsAction, parent, presets);
}

// Actions > Extract...: a composite dialog of the path names, release,
// destination and version, the framed access group and "Expand keywords".
Widget file_extract(Widget parent, char **presets) {
    static const FieldRow top[] = {PATHS(" -extract "), RELEASE, DIRECTORY(849, 1), VERSION(4)};
    static const FieldRow access[] = {
        {827, " -fmask ", 8, 16, 1, 0, 0, 0, nullptr, 5},
        {828, " -dmask ", 8, 16, 1, 0, 0, 0, nullptr, 6},
    };
    Widget d;
    DialogRec *r = begin_composite(parent, FILES, 529, "File ", 0, dialog_type3_OK, cancelCB, 0, 176, &d);
    const char *initial[DIALOG_FIELDS] = {};
    std::string directory = field_word(getUdbDirectory());
    if (!slot_text(presets, 3)) initial[2] = directory.c_str();
    add_row_group(r->fieldArea, r, 0, top, 4, presets, nullptr, false, initial);
    add_row_group(r->fieldArea, r, 4, access, 2, presets, uiText(633), true);
    ToggleGroup keys = check_box(736, " -nokeys ", true, false);
    create_label_toggle(r->fieldArea, &keys, r, 0);
    return show_composite(d, r);
}

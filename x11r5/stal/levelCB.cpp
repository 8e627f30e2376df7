// levelCB.cpp - the actions of the Levels window (window 11) and the Level
// Members window (window 12): create, modify, rename, delete, reassign,
// commit, complete and check levels, show their details, extract their
// files into a directory of a host (remembering the destination and access
// settings as preferences), add and remove level members, and open the
// Level Members and Change History lists of the selected lines.
#include <Xm/RowColumn.h>

#include <cstring>

#include "actions.h"
#include "actionkit.h"

Widget levelCreateW = nullptr;
Widget levelInclusionCreateW = nullptr;
Widget inclusionCreateW = nullptr;

namespace {

constexpr int LEVEL_WINDOW = 11, MEMBER_WINDOW = 12;

// The Levels and Release rows that most level dialogs start with.
constexpr FieldRow levelsRow(const char *flag) { return {829, flag, 4096, 16, false, false, true, 0, nullptr, 1}; }
constexpr FieldRow RELEASE_ROW = {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 0, nullptr, 2};

// A field dialog of the Levels window: stem "Level ", Cancel pops it down,
// no Apply.
Widget levelDialog(int title, int help, const FieldRow *rows, int count, Widget parent, char **keys,
                   ToggleGroup *toggles = nullptr) {
    DialogSpec s = {"Level ", title, parent, LEVEL_WINDOW, dialog_type1_OK, cancelCB, 0, false, help};
    s.toggles = toggles;
    return open_field_dialog(s, rows, count, keys);
}

// Sets a text group's field i.
void groupField(TextGroup &g, int i, int label, int maxLength, int columns, bool required, const char *initial) {
    g.labels[i] = uiText(label);
    g.maxLengths[i] = maxLength;
    g.columns[i] = columns;
    g.required[i] = required;
    g.initialValues[i] = initial;
}

// The record's rules of field k.
void fieldRules(DialogRec *r, int k, const char *flag, bool single, bool quote, ValueCallback store) {
    r->flagLiteral[k] = flag;
    r->singleValue[k] = single;
    r->quote[k] = quote;
    r->valueCallbacks[k] = store;
}

// A key slot's text, or none when it is empty.
const char *slot(char **keys, int k) { return keys && keys[k] && *keys[k] ? keys[k] : nullptr; }

}  // namespace

// Actions > Create...: the kept Create Levels dialog.
Widget level_create(Widget parent, char **keys) {
    if (levelCreateW) {
        XtManageChild(levelCreateW);
        return levelCreateW;
    }
    static const FieldRow rows[] = {
        levelsRow(" -create "),
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 714, release_import, 2},
        {823, " -type ", LEVEL_TYPE_NAME_LIMIT, 16, true, false, false, 716, levlType_import, 3},
    };
    DialogSpec s = {"Level ", 572, parent, LEVEL_WINDOW, dialog_type1_OK, unmanageCB, 0, true, 284};
    return keep_dialog(open_field_dialog(s, rows, 3, keys), &levelCreateW);
}

// Modify > Properties...: a new type for the levels of one release.
Widget level_modify(Widget parent, char **keys) {
    static const FieldRow rows[] = {
        levelsRow(" -modify "),
        RELEASE_ROW,
        {823, " -type ", LEVEL_TYPE_NAME_LIMIT, 16, true, false, true, 716, levlType_import, 0},
    };
    return levelDialog(573, 293, rows, 3, parent, keys);
}

// Modify > Name...: a new name for one level.
Widget level_rename(Widget parent, char **keys) {
    static const FieldRow rows[] = {
        {773, " -modify ", LEVEL_NAME_LIMIT, 16, true, false, true, 0, nullptr, 1},
        RELEASE_ROW,
        {748, " -name ", LEVEL_NAME_LIMIT, 16, true, false, true, 0, nullptr, 0},
    };
    return levelDialog(574, 291, rows, 3, parent, keys);
}

// Actions > Delete...
Widget level_delete(Widget parent, char **keys) {
    static const FieldRow rows[] = {levelsRow(" -delete "), RELEASE_ROW};
    return levelDialog(575, 289, rows, 2, parent, keys);
}

// Modify > Owner...
Widget level_reassign_owner(Widget parent, char **keys) {
    static const FieldRow rows[] = {
        levelsRow(" -assign "),
        RELEASE_ROW,
        {743, " -to ", LOGIN_NAME_LIMIT, 16, true, false, true, 714, user_import, 0},
    };
    return levelDialog(576, 292, rows, 3, parent, keys);
}

// Actions > Commit...
Widget level_commit(Widget parent, char **keys) {
    static const FieldRow rows[] = {levelsRow(" -commit "), RELEASE_ROW};
    return levelDialog(577, 287, rows, 2, parent, keys);
}

// Actions > Complete...
Widget level_complete(Widget parent, char **keys) {
    static const FieldRow rows[] = {levelsRow(" -complete "), RELEASE_ROW};
    return levelDialog(578, 288, rows, 2, parent, keys);
}

// Actions > Check...: levels, release and the Dependencies choice, whose
// "Tracks and files" (the default) adds " -long ".
Widget level_check(Widget parent, char **keys) {
    static const FieldRow rows[] = {levelsRow(" -check "), RELEASE_ROW};
    ToggleGroup toggles;
    init_toggle_input(&toggles);
    toggles.title = uiText(833);
    toggles.frame = 1;
    toggles.count = 2;
    toggles.labels[0] = uiText(834);
    toggles.labels[1] = uiText(835);
    toggles.setStates[1] = 1;
    toggles.flags[1] = " -long ";
    return levelDialog(579, 286, rows, 2, parent, keys, &toggles);
}

// Show > Details: the details of each selected level in the Information
// window; without a selection a dialog of levels and release.
Widget level_details(Widget parent, char **keys) {
    if (anySelection(LEVEL_WINDOW)) {
        show_action(parent, &xlumen.selection[LEVEL_WINDOW].head, fillLevelTemplate);
        return nullptr;
    }
    static const FieldRow rows[] = {
        {829, " -view ", 4096, 16, false, false, true, 0, nullptr, 0},
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 0, nullptr, 0},
    };
    DialogSpec s = {"Level -long ", 580, parent, LEVEL_WINDOW, dialog_type1_OK, cancelCB, 1, false, 294};
    return open_field_dialog(s, rows, 2, keys);
}

// Actions > Extract...: a new extraction dialog; host and directory from
// keys 3 and 4 or the preferences, Full when key 9 is given.  Its OK
// stores the destination and access fields it reaches back into the
// preferences, before the command runs.
Widget level_extract(Widget parent, char **keys) {
    const char *host = slot(keys, 2) ? slot(keys, 2) : getUdbExtractHost();
    const char *directory = slot(keys, 3) ? slot(keys, 3) : getUdbExtractDirectory();
    bool full = slot(keys, 8) != nullptr;
    Widget d;
    DialogRec *r = begin_composite(parent, LEVEL_WINDOW, 623, "Level ", 0, dialog_type3_OK, cancelCB, 0, 285, &d);

    TextGroup names;
    init_text_input(&names);
    names.count = 2;
    groupField(names, 0, 829, 4096, 16, true, slot(keys, 0));
    groupField(names, 1, 745, RELEASE_NAME_LIMIT, 16, true, slot(keys, 1));
    create_label_text(r->fieldArea, &names, r, 0);
    fieldRules(r, 0, " -extract ", false, false, nullptr);
    fieldRules(r, 1, " -release ", true, false, nullptr);

    ToggleGroup tree;
    init_toggle_input(&tree);
    tree.title = uiText(738);
    tree.frame = 1;
    tree.orientation = XmHORIZONTAL;
    tree.count = 2;
    tree.labels[0] = uiText(630);
    tree.labels[1] = uiText(629);
    tree.setStates[0] = !full;
    tree.setStates[1] = full;
    tree.flags[1] = " -full ";
    create_label_toggle(r->fieldArea, &tree, r, 0);

    TextGroup destination;
    init_text_input(&destination);
    destination.title = uiText(836);
    destination.frame = 1;
    destination.count = 2;
    groupField(destination, 0, 822, 128, 25, true, host);
    groupField(destination, 1, 735, 196, 25, true, directory);
    create_label_text(r->fieldArea, &destination, r, 2);
    fieldRules(r, 2, " -node ", true, false, putUdbExtractHost);
    fieldRules(r, 3, " -root ", true, true, putUdbExtractDirectory);

    TextGroup access;
    init_text_input(&access);
    access.title = uiText(633);
    access.frame = 1;
    access.count = 4;
    groupField(access, 0, 825, 11, 16, false, getUdbUID());
    groupField(access, 1, 826, 11, 16, false, getUdbGID());
    groupField(access, 2, 827, 8, 16, false, getUdbFilePermission());
    groupField(access, 3, 828, 8, 16, false, getUdbDirectoryPermission());
    create_label_text(r->fieldArea, &access, r, 4);
    fieldRules(r, 4, " -uid ", true, false, putUdbUID);
    fieldRules(r, 5, " -gid ", true, false, putUdbGID);
    fieldRules(r, 6, " -fmask ", true, false, putUdbFilePermission);
    fieldRules(r, 7, " -dmask ", true, false, putUdbDirectoryPermission);
    r->fieldCount = 8;

    ToggleGroup expand;
    init_toggle_input(&expand);
    expand.radio = 0;
    expand.labels[0] = uiText(736);
    expand.setStates[0] = 1;
    expand.selectStates[0] = 0;
    expand.flags[0] = " -nokeys ";
    create_label_toggle(r->fieldArea, &expand, r, 2);

    return show_composite(d, r, true);
}

// Builds the Add Level Members dialog for window, its k-th field preset
// with key k; Level and Release have Import buttons only in the Level
// Members window.
Widget build_create_inclusion_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply,
                                  int help) {
    FieldRow rows[] = {
        {773, " -level ", LEVEL_NAME_LIMIT, 16, true, false, true, 714, level_import, 1},
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 714, release_import, 2},
        {789, " -defect ", 4096, 32, false, false, true, 714, track_import, 3},
    };
    if (window != MEMBER_WINDOW) rows[0].button = rows[1].button = 0;
    DialogSpec s = {"Inclusion -create ", 581, parent, window, dialog_type1_OK, cancel, 0, apply != 0, help};
    return open_field_dialog(s, rows, 3, keys);
}

// Levels > Actions > Add Level Members...: the kept dialog with the one
// selected level and its release.
Widget level_inclusion_create(Widget parent, char **keys) {
    return kept_create_box(parent, keys, LEVEL_WINDOW, 0, 0, &levelInclusionCreateW, build_create_inclusion_box, 290);
}

// Level Members > Actions > Add...: the kept Add Level Members dialog.
Widget inclusion_create(Widget parent, char **keys) {
    return manage_kept(&inclusionCreateW, build_create_inclusion_box, parent, keys, MEMBER_WINDOW, 303);
}

// Level Members > Actions > Remove...: the question over the selected
// members, or the dialog of level, release and tracks.
Widget inclusion_delete(Widget parent, char **keys) {
    if (anySelection(MEMBER_WINDOW))
        return create_prompt_action("Inclusion -delete -level %s -release %s -defect %s", "tavo.question",
                                    uiText(1093), uiText(582), nullptr, 1, parent, MEMBER_WINDOW, single_actionCB,
                                    305);
    static const FieldRow rows[] = {
        {773, " -level ", LEVEL_NAME_LIMIT, 16, true, false, true, 0, nullptr, 1},
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 0, nullptr, 2},
        {789, " -defect ", 4096, 32, false, false, true, 0, nullptr, 3},
    };
    DialogSpec s = {"Inclusion -delete ", 582, parent, MEMBER_WINDOW, dialog_type1_OK, cancelCB, 0, false, 304};
    return open_field_dialog(s, rows, 3, keys);
}

// Levels > Show > Level Members...: the members of the selected levels.
void level_show_members(Widget, XtPointer, XtPointer) {
    char buffer[4096] = "";
    show_query_window2(LEVEL_WINDOW, MEMBER_WINDOW, buffer, "levelName", "releaseName",
                       "order by releaseName, levelName, defectName", 0);
}

// Level Members > Show > Change History... (and the list's double click):
// the changes of the releases and tracks of the selected members.
void inclusion_show_change_history(Widget, XtPointer, XtPointer) {
    char buffer[4096] = "";
    show_query_window2(MEMBER_WINDOW, 3, buffer, "releaseName", "defectName",
                       "order by defectName, pathName, versionSID", 1);
}

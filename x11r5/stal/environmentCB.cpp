// environmentCB.cpp - the actions of the Environment Lists window (window
// 7): Add, Remove and Tester, each a field dialog over the Environment
// program, or, with lines selected, a question or a one-field dialog whose
// command runs once per selected line (environment and release as keys).
//
// The Add Environments dialog is kept for reuse until the window that owns
// it goes; the others are built for one use.
#include "actionkit.h"
#include "actions.h"

constexpr int ENVIRONMENTS = 7;

Widget environmentCreateW;  // the kept Add Environments dialog, none before its first use

static const FieldRow addRows[] = {
    {768, " -create ", 4096, 16, 0, 0, 1, 0, nullptr, 1},
    {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 714, release_import, 2},
    {800, " -tester ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 3},
};
static const FieldRow removeRows[] = {
    {768, " -delete ", 4096, 16, 0, 0, 1, 0, nullptr, 1},
    {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 2},
};
static const FieldRow testerRows[] = {
    {768, " -modify ", 4096, 16, 0, 0, 1, 0, nullptr, 1},
    {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 2},
    {801, " -tester ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 3},
};
static const FieldRow newTesterRow[] = {
    {801, " -tester ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 1},
};

static const char REMOVE_TEMPLATE[] = "Environment -delete %s -release %s";
static const char TESTER_TEMPLATE[] = "Environment -modify %s -release %s";

// Builds the Add Environments dialog for window: its Release field has
// Import only in the Environment Lists window's own dialog.
Widget build_create_env_box(Widget parent, char **presets, int window, XtCallbackProc cancelHandler,
                            unsigned char applyFlag, int helpEntry) {
    FieldRow rows[3] = {addRows[0], addRows[1], addRows[2]};
    if (window != ENVIRONMENTS) rows[1].button = 0, rows[1].callback = nullptr;
    FieldDialog d = {"Environment ", 506, nullptr, window, helpEntry, 0, 0};
    return open_field_dialog(d, rows, 3, parent, presets, nullptr, dialog_type1_OK, cancelHandler, applyFlag);
}

// Actions > Add...: the kept dialog shown again, else built and kept.
Widget environment_create(Widget parent, char **presets) {
    if (show_cached(&environmentCreateW)) return environmentCreateW;
    return build_kept(&environmentCreateW, build_create_env_box, parent, presets, ENVIRONMENTS, 347);
}

// Actions > Remove...: a question whose Yes removes every selected line's
// environment, or a field dialog when nothing is selected.
Widget environment_delete(Widget parent, char **presets) {
    if (anySelection(ENVIRONMENTS) > 0)
        return create_prompt_action(REMOVE_TEMPLATE, "tavo.question", uiText(1089), uiText(507), nullptr, 0, parent,
                                    ENVIRONMENTS, single_actionCB, 349);
    FieldDialog d = {"Environment ", 507, nullptr, ENVIRONMENTS, 348, 0, 0};
    return open_field_dialog(d, removeRows, 2, parent, presets, nullptr, dialog_type1_OK, cancelCB, 0);
}

// Modify > Tester...: the new tester for every selected line, or a field
// dialog naming the environments when nothing is selected.
Widget environment_reassign(Widget parent, char **presets) {
    if (anySelection(ENVIRONMENTS) > 0) {
        FieldDialog d = {TESTER_TEMPLATE, 508, nullptr, ENVIRONMENTS, 351, 0, 0};
        char *none[KEY_SLOTS] = {};
        return open_field_dialog(d, newTesterRow, 1, parent, none, nullptr, single_actionCB, cancelCB, 0);
    }
    FieldDialog d = {"Environment ", 508, nullptr, ENVIRONMENTS, 350, 0, 0};
    return open_field_dialog(d, testerRows, 3, parent, presets, nullptr, dialog_type1_OK, cancelCB, 0);
}

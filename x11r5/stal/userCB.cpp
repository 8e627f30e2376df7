// userCB.cpp - the actions of the Users window: create, recreate, delete,
// rename and modify users, their details, the Add Host dialog for a
// selected user and the Host Lists window of the selected users.
//
// The actions that change users always open a field dialog; the selected
// lines reach them as its initial values through the window's dispatchers.
// Create and Modify add the family's configurable user fields and their
// privilege toggles after the fixed fields.
#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

Widget userCreateW;
Widget userHostCreateW;

namespace {

constexpr int USER_WINDOW = 18;
constexpr int CREATE_KIND = 6, MODIFY_KIND = 7;  // the user object's configurable sets

const FieldRow LOGIN = {804, " -login ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0};
const FieldRow MAIL_REQUIRED = columnTextRow({811, " -address ", 0, 32, 1, 0, 1, 0, nullptr, 0}, COLTEXT_ADDRESS);
const FieldRow MAIL = columnTextRow({811, " -address ", 0, 32, 1, 0, 0, 0, nullptr, 0}, COLTEXT_ADDRESS);
const FieldRow NAME = columnTextRow({807, " -name ", 0, 32, 0, 1, 0, 0, nullptr, 0}, COLTEXT_FULL_NAME);
const FieldRow AREA = columnTextRow({809, " -area ", 0, 16, 1, 0, 0, 0, nullptr, 0}, COLTEXT_AREA);
const FieldRow OLD = {804, " -modify ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0};
const FieldRow NEW_LOGIN = {806, " -login ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0};

// The User IDs row with the action's flag literal.
constexpr FieldRow ids(const char *flag) { return {805, flag, 4096, 16, 0, 0, 1, 0, nullptr, 0}; }

const FieldRow CREATE_FIELDS[] = {LOGIN, MAIL_REQUIRED, NAME, AREA};
const FieldRow RECREATE_FIELDS[] = {ids(" -recreate ")};
const FieldRow DELETE_FIELDS[] = {ids(" -delete ")};
const FieldRow RENAME_FIELDS[] = {OLD, NEW_LOGIN};
const FieldRow MODIFY_FIELDS[] = {ids(" -modify "), MAIL, NAME, AREA};
const FieldRow DETAILS_FIELDS[] = {ids(" -view ")};

}  // namespace

// Actions > Create...: the kept Create User dialog (its configurable rows
// built anew when the family's fields were reloaded since), built at the
// first use with the superuser check box.
Widget user_create(Widget parent, char **initialValues) {
    if (userCreateW) {
        DialogRec *r = dialogRecord(userCreateW);
        if (r && r->configKind && r->configGeneration != xlumen.configGeneration)
            create_config_fields(r, r->configKind);
        show_kept_dialog(userCreateW);
        return nullptr;
    }
    ToggleGroup toggles;
    init_toggle_input(&toggles);
    toggles.radio = 0;
    toggles.labels[0] = uiText(813);
    toggles.flags[0] = " +super ";
    userCreateW = open_field_dialog({"User -create ", 498, nullptr, USER_WINDOW, 409, 0, CREATE_KIND}, CREATE_FIELDS, 4,
                                    parent, nullptr, &toggles, dialog_type1_OK, unmanageCB, 1, initialValues);
    return userCreateW;
}

// Actions > Recreate...: the users given (preset with the selected ones).
Widget user_recreate(Widget parent, char **initialValues) {
    return open_field_dialog({"User ", 500, nullptr, USER_WINDOW, 410, 0, 0}, RECREATE_FIELDS, 1, parent, nullptr,
                             nullptr, dialog_type1_OK, cancelCB, 0, initialValues);
}

// Actions > Delete...
Widget user_delete(Widget parent, char **initialValues) {
    return open_field_dialog({"User ", 499, nullptr, USER_WINDOW, 411, 0, 0}, DELETE_FIELDS, 1, parent, nullptr,
                             nullptr, dialog_type1_OK, cancelCB, 0, initialValues);
}

// Actions > Add Host...: the kept Add Host dialog of this window with its
// User ID preset from the one selected user; message 1057 for several.
Widget user_host_create(Widget parent, char **initialValues) {
    return common_create_box(parent, initialValues, USER_WINDOW, 0, 2, &userHostCreateW, build_create_host_box, 412);
}

// Modify > User ID...: one dialog per selected user, the old ID preset.
Widget user_rename(Widget parent, char **initialValues) {
    return open_field_dialog({"User ", 501, nullptr, USER_WINDOW, 413, 0, 0}, RENAME_FIELDS, 2, parent, nullptr,
                             nullptr, dialog_type1_OK, cancelCB, 0, initialValues);
}

// Modify > Properties...: mail, name, area, the configurable fields and the
// privilege (no change, grant, revoke) of the users given.
Widget user_modify(Widget parent, char **initialValues) {
    ToggleGroup toggles;
    init_toggle_input(&toggles);
    toggles.title = uiText(815);
    toggles.frame = 1;
    toggles.count = 3;
    toggles.labels[0] = uiText(816);
    toggles.labels[1] = uiText(813);
    toggles.labels[2] = uiText(814);
    toggles.flags[1] = " +super ";
    toggles.flags[2] = " -super ";
    toggles.setStates[0] = 1;
    return open_field_dialog({"User ", 502, nullptr, USER_WINDOW, 414, 0, MODIFY_KIND}, MODIFY_FIELDS, 4, parent,
                             nullptr, &toggles, dialog_type1_OK, cancelCB, 0, initialValues);
}

// Show > Details: the details of each selected user in the Information
// window, or a dialog for the users.
Widget user_show_details(Widget parent, char **initialValues) {
    if (anySelection(USER_WINDOW) > 0) {
        show_action(parent, &xlumen.selection[USER_WINDOW].head, fillUserTemplate);
        return nullptr;
    }
    return open_field_dialog({"User -long ", 503, nullptr, USER_WINDOW, 415, 1, 0}, DETAILS_FIELDS, 1, parent, nullptr,
                             nullptr, dialog_type1_OK, cancelCB, 0, initialValues);
}

// Show > Host Lists...: the Host Lists window of the selected users, or with
// its default query.
void user_show_host_lists(Widget, XtPointer, XtPointer) {
    char buffer[4096] = "";
    show_query_window(USER_WINDOW, 10, buffer, "userLogin", "order by login, userLogin", 0);
}

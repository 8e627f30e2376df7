// accesslCB.cpp - the actions of the Access Lists window (window 0): add
// access list entries, remove them (the selected lines one by one, or as
// typed), restrict access, and show the actions an authority allows.  The
// Add Access dialog builder also serves the Components window and the
// component tree.
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include "actions.h"
#include "actionkit.h"

Widget accessCreateW = nullptr;
Widget accessRestrictW = nullptr;

namespace {

constexpr int ACCESS_WINDOW = 0;
constexpr int USERS_FIELD = 1;

// The Component, Users and Authority rows; withButtons false leaves all
// three without a button, componentImport false only the first.
void accessRows(FieldRow rows[3], bool withButtons, bool componentImport) {
    rows[0] = {729, " -component ", COMPONENT_NAME_LIMIT, 32, true, false, true, 714, component_import, 1};
    rows[1] = {803, " -login ", 4096, 16, false, false, true, 714, user_import, 2};
    rows[2] = {867, " -authority ", AUTHORITY_NAME_LIMIT, 16, true, false, true, 716, authority_import, 3};
    if (!withButtons) rows[0].button = rows[1].button = rows[2].button = 0;
    if (!componentImport) rows[0].button = 0;
}

// The All Users check box: " -inherited " when set.
void allUsersToggle(ToggleGroup *g) {
    init_toggle_input(g);
    g->radio = 0;
    g->labels[0] = uiText(639);
    g->flags[0] = " -inherited ";
    g->valueChanged = access_restrict_radioCB;
}

}  // namespace

// Builds the Add Access dialog for window over parent, its k-th field
// preset with key k; the Component field has its Import button only in the
// Access Lists window.
Widget build_create_access_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply,
                               int help) {
    FieldRow rows[3];
    accessRows(rows, true, window == ACCESS_WINDOW);
    DialogSpec s = {"Access -create ", 612, parent, window, dialog_type1_OK, cancel, 0, apply != 0, help};
    return open_field_dialog(s, rows, 3, keys);
}

// Actions > Add...: the kept Add Access dialog, shown again or built.
Widget access_create(Widget parent, char **keys) {
    return manage_kept(&accessCreateW, build_create_access_box, parent, keys, ACCESS_WINDOW, 383);
}

// Actions > Remove...: with lines selected, a question whose Yes removes
// them one by one until one fails; otherwise a dialog of the three fields
// and the All Users box.
Widget access_delete(Widget parent, char **keys) {
    if (anySelection(ACCESS_WINDOW))
        return create_prompt_action("Access -delete -component %s -login %s -authority %s", "tavo.question",
                                    uiText(1090), uiText(613), nullptr, 1, parent, ACCESS_WINDOW, single_actionCB,
                                    385);
    FieldRow rows[3];
    accessRows(rows, false, false);
    ToggleGroup toggles;
    allUsersToggle(&toggles);
    DialogSpec s = {"Access -delete ", 613, parent, ACCESS_WINDOW, dialog_type1_OK, cancelCB, 0, false, 384};
    s.toggles = &toggles;
    return open_field_dialog(s, rows, 3, keys);
}

// Actions > Restrict...: the kept Restrict Access dialog, shown again or
// built with the three fields, their buttons and the All Users box.
Widget access_restrict(Widget parent, char **keys) {
    if (accessRestrictW) {
        XtManageChild(accessRestrictW);
        return accessRestrictW;
    }
    FieldRow rows[3];
    accessRows(rows, true, true);
    ToggleGroup toggles;
    allUsersToggle(&toggles);
    DialogSpec s = {"Access -restrict ", 614, parent, ACCESS_WINDOW, dialog_type1_OK, unmanageCB, 0, true, 386};
    s.toggles = &toggles;
    return keep_dialog(open_field_dialog(s, rows, 3, keys), &accessRestrictW);
}

// The All Users box: set, the Users field is emptied, greyed and no longer
// required; unset, it is usable and required again.
void access_restrict_radioCB(Widget toggle, XtPointer record, XtPointer) {
    auto *r = static_cast<DialogRec *>(record);
    Widget users = r->texts[USERS_FIELD];
    if (!users) return;
    bool all = XmToggleButtonGetState(toggle);
    if (all) XmTextFieldSetString(users, const_cast<char *>(""));
    XtSetSensitive(XtParent(users), !all);
    r->requiredTexts[USERS_FIELD] = all ? nullptr : users;
}

// Show > Authority Actions: the authority report of each selected line in
// the Information window; without a selection a report dialog of one
// authority.
Widget access_show_actions(Widget parent, char **keys) {
    if (anySelection(ACCESS_WINDOW)) {
        show_action(parent, &xlumen.selection[ACCESS_WINDOW].head, fillAccessTemplate);
        return nullptr;
    }
    static const FieldRow rows[] = {{867, "name", AUTHORITY_NAME_LIMIT, 16, true, false, true, 716, authority_import, 0}};
    DialogSpec s = {"Report -view authority -where ", 615, parent, ACCESS_WINDOW, dialog1_report_OK, cancelCB, 1,
                    false, 387};
    s.whereTail = "order by action";
    return open_field_dialog(s, rows, 1, keys);
}

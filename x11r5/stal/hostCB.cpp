// hostCB.cpp - the actions of the Host Lists window: Add and Remove of host
// list entries, each naming its entry as login@host and optionally the user
// ID it belongs to.  The Add Host dialog also serves the Users window.
//
// The host dialogs build their command lines themselves (the login and the
// host name join into one word); the values go in as shell words, so that
// the Host program receives them unchanged.
#include <cstring>

#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

Widget hostCreateW;

namespace {

constexpr int HOST_WINDOW = 10;
constexpr int LOGIN = 0, HOST_NAME = 1, USER_ID = 2;

const FieldRow LOGIN_FIELD = {819, nullptr, LOGIN_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0};
const FieldRow HOST_FIELD = {820, nullptr, 128, 32, 1, 0, 1, 0, nullptr, 0};
const FieldRow USER_FIELD = {804, nullptr, LOGIN_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0};
const FieldRow USER_IMPORT = {804, nullptr, LOGIN_NAME_LIMIT, 16, 1, 0, 0, 714, user_import, 0};

}  // namespace

// OK of the two host dialogs: "Host " and the action flag, then
// login@host, " -login " and the user ID when it is given, " -verbose " by
// the window's confirmation preference; runs it.  The login and the host
// name are required and each field takes one word.
static void hostCommand(Widget dialog, const char *action, bool withApply, XtPointer callData) {
    DialogRec *r = dialogRecord(dialog);
    if (!r) return;
    auto *cb = static_cast<XmAnyCallbackStruct *>(callData);
    r->keepOpen = withApply && cb && cb->reason == XmCR_APPLY;
    set_cursor(150, r->dialog, r->parent, nullptr);
    if (!all_fields_in_type3(r->requiredTexts)) {
        stdError(msgGet(1050), r->dialog);
        set_cursor(0, r->dialog, r->parent, nullptr);
        return;
    }
    char login[4096], host[4096], user[4096];
    if (!get_text(r, login, LOGIN) || !get_text(r, host, HOST_NAME) || !get_text(r, user, USER_ID)) return;
    command_start(r, "Host ");
    command_append(r, action);
    command_value(r, login, true);
    command_append(r, "@");
    command_value(r, host, true);
    if (*user) {
        command_append(r, " -login ");
        command_value(r, user, true);
    }
    if (r->window >= 0 && r->window < WIN_COUNT && getUdbConfirmation(r->window)) command_append(r, " -verbose ");
    issue_command(r, nullptr);
    command_free(r);
    set_cursor(0, r->parent, nullptr);
}

// OK and Apply of the Add Host dialog.
void host_create_OK(Widget, XtPointer dialogWidget, XtPointer callData) {
    hostCommand(static_cast<Widget>(dialogWidget), " -create ", true, callData);
}

// OK of the Remove Host dialog.
void host_delete_OK(Widget, XtPointer dialogWidget, XtPointer callData) {
    hostCommand(static_cast<Widget>(dialogWidget), " -delete ", false, callData);
}

// Builds the Add Host dialog for window: Login, Host name and User ID (with
// an Import button from the Users window only in the Host Lists window).
Widget build_create_host_box(Widget parent, char **initialValues, int window, XtCallbackProc cancelCallback,
                             unsigned char withApply, int helpEntry) {
    const FieldRow fields[] = {LOGIN_FIELD, HOST_FIELD, window == HOST_WINDOW ? USER_IMPORT : USER_FIELD};
    return open_field_dialog({nullptr, 504, nullptr, window, helpEntry, 0, 0}, fields, 3, parent, nullptr, nullptr,
                             host_create_OK, cancelCallback, withApply, initialValues);
}

// Actions > Add...: the kept Add Host dialog, built at the first use.
Widget host_create(Widget parent, char **initialValues) {
    if (show_kept_dialog(hostCreateW)) return nullptr;
    hostCreateW = build_create_host_box(parent, initialValues, HOST_WINDOW, unmanageCB, 1, 423);
    return hostCreateW;
}

// Actions > Remove...: the question box over the selected entries, or the
// Remove Host dialog.
Widget host_delete(Widget parent, char **initialValues) {
    if (anySelection(HOST_WINDOW) > 0)
        return create_prompt_action("Host -delete %s@%s -login %s", "tavo.question", uiText(1092), uiText(505),
                                    nullptr, 1, parent, HOST_WINDOW, single_actionCB, 425);
    const FieldRow fields[] = {LOGIN_FIELD, HOST_FIELD, USER_FIELD};
    return open_field_dialog({nullptr, 505, nullptr, HOST_WINDOW, 424, 0, 0}, fields, 3, parent, nullptr, nullptr,
                             host_delete_OK, cancelCB, 0, initialValues);
}

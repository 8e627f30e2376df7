// notifyCB.cpp - the actions of the Notification Lists window: Add and
// Remove of notification list entries (component, users, interest) and the
// actions of an interest, in the shape of the record actions (fixCB.cpp).
// The Add Notification dialog also serves the Components window and the
// Component Tree.
#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

Widget notifyCreateW;

namespace {

constexpr int NOTIFY_WINDOW = 13;

const FieldRow COMP_IMPORT = {729, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 714, component_import, 0};
const FieldRow COMP = {729, " -component ", COMPONENT_NAME_LIMIT, 32, 1, 0, 1, 0, nullptr, 0};
const FieldRow USERS_IMPORT = {803, " -login ", 4096, 16, 0, 0, 1, 714, user_import, 0};
const FieldRow USERS = {803, " -login ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow INTEREST_CHOICES = {865, " -interest ", INTEREST_NAME_LIMIT, 16, 1, 0, 1, 716, interest_import, 0};
const FieldRow INTEREST = {865, " -interest ", INTEREST_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0};
const FieldRow INTEREST_QUERY = {865, "name", INTEREST_NAME_LIMIT, 16, 1, 0, 1, 716, interest_import, 0};

const FieldRow REMOVE_FIELDS[] = {COMP, USERS, INTEREST};
const RecordAction REMOVE = {"Notify -delete -component %s -login %s -interest %s", 1091, 610, "Notify -delete ",
                             REMOVE_FIELDS, 3, nullptr, 0, 398, 397};

}  // namespace

// Builds the Add Notification dialog for window: Component (with an Import
// button only in the Notification Lists window), Users and Interest.
Widget build_create_notify_box(Widget parent, char **initialValues, int window, XtCallbackProc cancelCallback,
                               unsigned char withApply, int helpEntry) {
    const FieldRow fields[] = {window == NOTIFY_WINDOW ? COMP_IMPORT : COMP, USERS_IMPORT, INTEREST_CHOICES};
    return open_field_dialog({"Notify -create ", 609, nullptr, window, helpEntry, 0, 0}, fields, 3, parent, nullptr,
                             nullptr, dialog_type1_OK, cancelCallback, withApply, initialValues);
}

// Actions > Add...: the kept Add Notification dialog, built at the first
// use.
Widget notify_create(Widget parent, char **initialValues) {
    if (show_kept_dialog(notifyCreateW)) return nullptr;
    notifyCreateW = build_create_notify_box(parent, initialValues, NOTIFY_WINDOW, unmanageCB, 1, 396);
    return notifyCreateW;
}

// Actions > Remove...
Widget notify_delete(Widget parent, char **initialValues) {
    return record_action(REMOVE, NOTIFY_WINDOW, parent, initialValues);
}

// Show > Interest Actions: the actions of each selected line's interest,
// or a report dialog for one interest.
Widget notify_show_actions(Widget parent, char **initialValues) {
    return record_show(NOTIFY_WINDOW, parent, initialValues, fillNotifyTemplate, "Report -view interest -where ", 611,
                       "order by action", &INTEREST_QUERY, 1, 399);
}

// fix.cpp - the Environment Lists (7), Fix Records (9), Host Lists (10)
// and Notification Lists (13) list windows: their descriptions (menus, kept
// dialogs, query-field tables) and their builders.
//
// Every dispatcher item goes through type_4; the Fix Records window's
// Change History... is a direct item without client data.
#include "actions.h"
#include "builders.h"
#include "objwin.h"


namespace {

using I = ObjectItem;
constexpr I SEP = {I::SEPARATOR, 0, 0, nullptr, nullptr};

const ObjectItem environmentActions[] = {
    {I::DISPATCH, 35, 99, type_4, environment_create},
    SEP,
    {I::DISPATCH, 80, 145, type_4, environment_delete},
};
const ObjectItem environmentModify[] = {{I::DISPATCH, 44, 109, type_4, environment_reassign}};
const ObjectMenu environmentMenus[] = {
    {2, 16, 344, "button", OBJ_LIST(environmentActions)},
    {13, 27, 345, "button", OBJ_LIST(environmentModify)},
};

const ObjectItem fixActions[] = {
    {I::DISPATCH, 34, 98, type_4, fix_create}, {I::DISPATCH, 168, 206, type_4, fix_complete},
    SEP,
    {I::DISPATCH, 162, 199, type_4, fix_activate},
    SEP,
    {I::DISPATCH, 79, 144, type_4, fix_delete},
};
const ObjectItem fixModify[] = {{I::DISPATCH, 41, 106, type_4, fix_reassign}};
const ObjectItem fixShow[] = {
    {I::DISPATCH, 74, 139, type_4, fix_show_notes},
    SEP,
    {I::DIRECT, 271, 355, fix_show_change_history, nullptr},
};
const ObjectMenu fixMenus[] = {
    {2, 16, 244, "button", OBJ_LIST(fixActions)},
    {13, 27, 252, "button", OBJ_LIST(fixModify)},
    {3, 17, 255, "button", OBJ_LIST(fixShow)},
};

const ObjectItem hostActions[] = {
    {I::DISPATCH, 35, 99, type_4, host_create},
    SEP,
    {I::DISPATCH, 80, 145, type_4, host_delete},
};
const ObjectMenu hostMenus[] = {{2, 16, 421, "button", OBJ_LIST(hostActions)}};

const ObjectItem notifyActions[] = {
    {I::DISPATCH, 35, 99, type_4, notify_create},
    SEP,
    {I::DISPATCH, 80, 145, type_4, notify_delete},
};
const ObjectItem notifyShow[] = {{I::DISPATCH, 70, 135, type_4, notify_show_actions}};
const ObjectMenu notifyMenus[] = {
    {2, 16, 394, "button", OBJ_LIST(notifyActions)},
    {3, 17, 395, "button", OBJ_LIST(notifyShow)},
};

Widget *const environmentCached[] = {&environmentCreateW};
Widget *const fixCached[] = {&fixCreateW};
Widget *const hostCached[] = {&hostCreateW};
Widget *const notifyCached[] = {&notifyCreateW};

const ListWindowDesc environmentWindow = {7, OBJ_LIST(environmentCached), nullptr, 0, OBJ_LIST(environmentMenus)};
const ListWindowDesc fixWindow = {9, OBJ_LIST(fixCached), nullptr, 0, OBJ_LIST(fixMenus)};
const ListWindowDesc hostWindow = {10, OBJ_LIST(hostCached), nullptr, 0, OBJ_LIST(hostMenus)};
const ListWindowDesc notifyWindow = {13, OBJ_LIST(notifyCached), nullptr, 0, OBJ_LIST(notifyMenus)};
}  // namespace

// Builds (or raises) the Environment Lists window with the where clause in where.
void environment(Widget, XtPointer where, XtPointer) {
    build_list_window(environmentWindow, static_cast<const char *>(where));
}

// Builds (or raises) the Fix Records window with the where clause in where.
void fix(Widget, XtPointer where, XtPointer) { build_list_window(fixWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Host Lists window with the where clause in where.
void host(Widget, XtPointer where, XtPointer) { build_list_window(hostWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Notification Lists window with the where clause in where.
void notify(Widget, XtPointer where, XtPointer) { build_list_window(notifyWindow, static_cast<const char *>(where)); }

// user.cpp - the Users window (18): its Actions, Modify and Show menus, the
// dialogs its actions keep, and its builder `user`.
//
// A line's key 1 is the user ID.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const ObjectItem actions[] = {
    {E::DISPATCH, 34, 98, type_4, user_create},
    {E::DISPATCH, 47, 112, type_3, user_recreate},
    SEP,
    {E::DISPATCH, 79, 144, type_3, user_delete},
    SEP,
    {E::DISPATCH, 196, 232, type_3, user_host_create},
};
const ObjectItem modify[] = {
    {E::DISPATCH, 78, 143, type_1, user_rename},
    {E::DISPATCH, 45, 110, type_3, user_modify},
};
const ObjectItem show[] = {
    {E::DISPATCH, 68, 133, type_4, user_show_details},
    SEP,
    {E::DIRECT, 287, 376, user_show_host_lists, nullptr},
};
const ObjectMenu menus[] = {
    {2, 16, 405, "button", OBJ_LIST(actions)},
    {13, 27, 406, "button", OBJ_LIST(modify)},
    {3, 17, 407, "cascade", OBJ_LIST(show)},
};
Widget *const kept[] = {&userCreateW, &userHostCreateW};
const ListWindowDesc users = {18, OBJ_LIST(kept), nullptr, 0, OBJ_LIST(menus)};

}  // namespace

// Opens the Users window with the where clause in client data (none: its
// default query), or raises it when it is open.
void user(Widget, XtPointer where, XtPointer) { build_list_window(users, static_cast<const char *>(where)); }

// inclusion.cpp - the Level Members window (12): its Actions and Show menus,
// the dialog its actions keep, and its builder `inclusion`.
//
// A line's key 1 is the level, key 2 the release and key 3 the defect or
// feature of the member's track.  The window has no Modify menu.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;

const ObjectItem actions[] = {
    {E::DISPATCH, 35, 99, type_4, inclusion_create},
    {E::DISPATCH, 80, 145, type_4, inclusion_delete},
};
const ObjectItem show[] = {
    {E::DIRECT, 271, 355, inclusion_show_change_history, nullptr},
};
const ObjectMenu menus[] = {
    {2, 16, 301, "button", OBJ_LIST(actions)},
    {3, 17, 302, "button", OBJ_LIST(show)},
};
Widget *const kept[] = {&inclusionCreateW};
const ListWindowDesc members = {12, OBJ_LIST(kept), nullptr, 0, OBJ_LIST(menus)};

}  // namespace

// Opens the Level Members window with the where clause in client data
// (none: its default query), or raises it when it is open.
void inclusion(Widget, XtPointer where, XtPointer) { build_list_window(members, static_cast<const char *>(where)); }

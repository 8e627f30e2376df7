// level.cpp - the Levels window (11): its Actions, Modify and Show menus,
// the dialogs its actions keep, and its builder `level`.
//
// A line's key 1 is the level, key 2 its release; most items go through
// type_2, so a selection over several releases opens one dialog per run of
// lines of one release.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const ObjectItem actions[] = {
    {E::DISPATCH, 34, 98, type_4, level_create},
    {E::DISPATCH, 171, 208, type_2, level_extract},
    {E::DISPATCH, 37, 101, type_2, level_check},
    {E::DISPATCH, 167, 205, type_2, level_commit},
    {E::DISPATCH, 168, 206, type_2, level_complete},
    SEP,
    {E::DISPATCH, 79, 144, type_2, level_delete},
    SEP,
    {E::DISPATCH, 193, 229, type_2, level_inclusion_create},
};
const ObjectItem modify[] = {
    {E::DISPATCH, 58, 123, type_1, level_rename},
    {E::DISPATCH, 41, 106, type_2, level_reassign_owner},
    {E::DISPATCH, 45, 110, type_2, level_modify},
};
const ObjectItem show[] = {
    {E::DISPATCH, 68, 133, type_4, level_details},
    SEP,
    {E::DIRECT, 271, 355, level_TreeView, nullptr, (XtPointer)11},
    {E::DIRECT, 269, 353, level_show_members, nullptr},
};
const ObjectMenu menus[] = {
    {2, 16, 280, "button", OBJ_LIST(actions)},
    {13, 27, 281, "button", OBJ_LIST(modify)},
    {3, 17, 283, "cascade", OBJ_LIST(show)},
};
Widget *const kept[] = {&levelCreateW, &levelInclusionCreateW};
const ListWindowDesc levels = {11, OBJ_LIST(kept), nullptr, 0, OBJ_LIST(menus)};

}  // namespace

// Opens the Levels window with the where clause in client data (none: its
// default query), or raises it when it is open.
void level(Widget, XtPointer where, XtPointer) { build_list_window(levels, static_cast<const char *>(where)); }

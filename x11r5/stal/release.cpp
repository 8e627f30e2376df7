// release.cpp - the Releases window (14): its Actions, Modify and Show
// menus, the dialogs its actions keep, and its builder `release`.
//
// A line's key 1 is the release name.  The Show menu's list entries open
// the related windows for the selected releases.  The builder waits for
// the X server once the window is up.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const ObjectItem actions[] = {
    {E::DISPATCH, 34, 98, type_4, release_create},
    {E::DISPATCH, 171, 208, type_3, release_extract},
    {E::DISPATCH, 175, 212, type_3, release_link},
    SEP,
    {E::DISPATCH, 47, 112, type_3, release_recreate},
    SEP,
    {E::DISPATCH, 79, 144, type_3, release_delete},
    SEP,
    {E::DISPATCH, 194, 230, type_3, release_approver_create},
    {E::DISPATCH, 195, 231, type_3, release_environment_create},
};
const ObjectItem modify[] = {
    {E::DISPATCH, 58, 123, type_1, release_rename},
    {E::DISPATCH, 41, 106, type_3, release_reassign_owner},
    {E::DISPATCH, 42, 107, type_3, release_reassign_comp},
    {E::DISPATCH, 45, 110, type_3, release_modify},
};
const ObjectItem show[] = {
    {E::DISPATCH, 68, 133, type_4, release_show_details},
    {E::DISPATCH, 76, 141, type_4, release_show_locked},
    {E::DISPATCH, 71, 136, type_4, release_show_process},
    SEP,
    {E::DIRECT, 265, 347, release_show_approver_lists},
    {E::DIRECT, 279, 366, release_show_env_lists},
    {E::DIRECT, 282, 370, release_show_files},
    {E::DIRECT, 301, 398, release_show_tracks},
    {E::DIRECT, 268, 352, release_show_levels},
};
const ObjectMenu menus[] = {
    {2, 16, 311, "button", OBJ_LIST(actions)},
    {13, 27, 312, "button", OBJ_LIST(modify)},
    {3, 17, 314, "button", OBJ_LIST(show)},
};
Widget *const kept[] = {&releaseCreateW, &releaseApproverCreateW, &releaseEnvironmentCreateW};
const ListWindowDesc releases = {14, OBJ_LIST(kept), nullptr, 0, OBJ_LIST(menus), true};

}  // namespace

// Opens the Releases window with the where clause in client data (none:
// its default query), or raises it when it is open.
void release(Widget, XtPointer where, XtPointer) { build_list_window(releases, static_cast<const char *>(where)); }

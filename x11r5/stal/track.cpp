// track.cpp - the Tracks window (17): its Actions, Modify, Couplings and
// Show menus, the dialog its actions keep, and its builder `track`.
//
// A line's key 1 is the defect or feature (the prefix word is skipped),
// key 2 the release; the dispatched actions get one call per run of lines
// of one release.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const ObjectItem actions[] = {
    {E::DISPATCH, 34, 98, type_4, track_create},
    {E::DISPATCH, 174, 211, type_2, track_integrate},
    {E::DISPATCH, 37, 101, type_2, track_linkage},
    {E::DISPATCH, 167, 205, type_2, track_commit},
    {E::DISPATCH, 183, 220, type_2, track_test},
    {E::DISPATCH, 168, 206, type_2, track_complete},
    SEP,
    {E::DISPATCH, 173, 210, type_2, track_fix},
    SEP,
    {E::DISPATCH, 164, 202, type_2, track_cancel},
};
const ObjectItem modify[] = {
    {E::DISPATCH, 41, 106, type_2, track_reassign_owner},
    {E::DISPATCH, 45, 110, type_2, track_modify},
};
const ObjectItem couplings[] = {
    {E::DISPATCH, 35, 99, type_2, track_create_linkage},
    SEP,
    {E::DISPATCH, 80, 145, type_2, track_delete_linkage},
};
const ObjectItem show[] = {
    {E::DISPATCH, 68, 133, type_4, track_show_details},
    {E::DISPATCH, 74, 139, type_4, track_show_notes},
    SEP,
    {E::DIRECT, 271, 355, track_show_change_history},
    {E::DIRECT, 263, 345, track_show_approval_records},
    {E::DIRECT, 286, 375, track_show_fix_records},
    {E::DIRECT, 300, 391, track_show_test_records},
    {E::DIRECT, 269, 353, track_show_inclusions},
};
const ObjectMenu menus[] = {
    {2, 16, 198, "button", OBJ_LIST(actions)},
    {13, 27, 207, "button", OBJ_LIST(modify)},
    {14, 28, 210, "button", OBJ_LIST(couplings)},
    {3, 17, 214, "cascade", OBJ_LIST(show)},
};
Widget *const kept[] = {&trackCreateW};
const ListWindowDesc tracks = {17, OBJ_LIST(kept), nullptr, 0, OBJ_LIST(menus)};

}  // namespace

// Opens the Tracks window with the where clause in client data (none: its
// default query), or raises it when it is open.
void track(Widget, XtPointer where, XtPointer) { build_list_window(tracks, static_cast<const char *>(where)); }

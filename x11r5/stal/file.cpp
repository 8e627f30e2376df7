// file.cpp - the Files window (8): its Actions, Modify and Show menus, the
// dialog its actions keep, and its builder `file`.
//
// A line's key 1 is the path name, key 2 the release.  Check Out... and
// Check In... are the only entries with accelerators; Change History...
// tells the tree window it came from this window by client data and
// userData 8.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const ObjectItem actions[] = {
    {E::DISPATCH, 34, 98, type_4, file_create},
    {E::DISPATCH, 166, 204, type_2, file_out, nullptr, 943, "Shift Alt <Key>L"},
    {E::DISPATCH, 165, 203, type_2, file_in, nullptr, 944, "Shift Alt <Key>N"},
    {E::DISPATCH, 171, 208, type_2, file_extract},
    {E::DISPATCH, 190, 226, type_2, file_lock},
    {E::DISPATCH, 191, 227, type_2, file_unlock},
    SEP,
    {E::DISPATCH, 175, 212, type_2, file_link},
    {E::DISPATCH, 187, 225, type_2, file_undo},
    {E::DISPATCH, 47, 112, type_2, file_recreate},
    SEP,
    {E::DISPATCH, 79, 144, type_2, file_delete},
    {E::DISPATCH, 81, 146, type_2, file_destroy},
};
const ObjectItem modify[] = {
    {E::DISPATCH, 40, 104, type_1, file_rename},
    {E::DISPATCH, 272, 356, type_2, file_reassign_comp},
    {E::DISPATCH, 46, 111, type_2, file_modify},
};
const ObjectItem show[] = {
    {E::DISPATCH, 67, 132, type_2, file_show_content},
    {E::DISPATCH, 68, 133, type_4, file_show_details},
    {E::DISPATCH, 77, 142, type_1, file_show_differences},
    SEP,
    {E::DIRECT_WINDOW, 271, 355, file_TreeView, nullptr, (XtPointer)8},
};
const ObjectMenu menus[] = {
    {2, 16, 171, "button", OBJ_LIST(actions)},
    {13, 27, 184, "button", OBJ_LIST(modify)},
    {3, 17, 188, "button", OBJ_LIST(show)},
};
Widget *const kept[] = {&fileCreateW};
const ListWindowDesc files = {8, OBJ_LIST(kept), nullptr, 0, OBJ_LIST(menus)};

}  // namespace

// Opens the Files window with the where clause in client data (none: its
// default query), or raises it when it is open.
void file(Widget, XtPointer where, XtPointer) { build_list_window(files, static_cast<const char *>(where)); }

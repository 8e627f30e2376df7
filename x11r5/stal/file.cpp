// file.cpp - the Files window (8): its Actions, Modify and Show menus, the
// dialog its actions keep, and its builder `file`.
//
// A line's key 1 is the path name, key 2 the release.  Check Out... and
// Check In... are the only entries with accelerators; Change History...
// tells the tree window it came from this window by client data and
// userData 8.
#include "actions.h"
#include "builders.h"
#include "objwindow.h"

namespace {

using E = MenuEntry;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const MenuEntry actions[] = {
    {E::DISPATCH, 34, 98, type_4, file_create},
    {E::DISPATCH, 166, 204, type_2, file_out, 0, false, 943, "Shift Alt <Key>L"},
    {E::DISPATCH, 165, 203, type_2, file_in, 0, false, 944, "Shift Alt <Key>N"},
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
const MenuEntry modify[] = {
    {E::DISPATCH, 40, 104, type_1, file_rename},
    {E::DISPATCH, 272, 356, type_2, file_reassign_comp},
    {E::DISPATCH, 46, 111, type_2, file_modify},
};
const MenuEntry show[] = {
    {E::DISPATCH, 67, 132, type_2, file_show_content},
    {E::DISPATCH, 68, 133, type_4, file_show_details},
    {E::DISPATCH, 77, 142, type_1, file_show_differences},
    SEP,
    {E::DIRECT, 271, 355, file_TreeView, nullptr, 8, true},
};
const EntryMenu menus[] = {
    {2, 16, 171, "button", ENTRY_LIST(actions)},
    {13, 27, 184, "button", ENTRY_LIST(modify)},
    {3, 17, 188, "button", ENTRY_LIST(show)},
};
Widget *const kept[] = {&fileCreateW};
const ObjectWindow files = {8, ENTRY_LIST(kept), nullptr, 0, ENTRY_LIST(menus), false};

}  // namespace

// Opens the Files window with the where clause in client data (none: its
// default query), or raises it when it is open.
void file(Widget, XtPointer where, XtPointer) { build_object_window(files, static_cast<const char *>(where)); }

// component.cpp - the Components window (4): its View addition (Tree...),
// its Actions, Modify and Show menus with the Defects and Features
// submenus, the dialogs its actions keep, and its builder `component`.
//
// A line's key 1 is the component name.  The submenus open the Defects or
// Features window for the selected components, all of them or those in
// one state.
#include "actions.h"
#include "builders.h"
#include "objwin.h"

namespace {

using E = ObjectItem;
constexpr E SEP = {E::SEPARATOR, 0, 0, nullptr};

const ObjectItem view[] = {
    SEP,
    {E::DIRECT, 56, 121, comp_TreeView, nullptr, (XtPointer)4},
};
const ObjectItem actions[] = {
    {E::DISPATCH, 34, 98, type_4, component_create},
    {E::DISPATCH, 175, 212, type_3, component_link},
    {E::DISPATCH, 188, 225, type_3, component_unlink},
    {E::DISPATCH, 47, 112, type_3, component_recreate},
    SEP,
    {E::DISPATCH, 79, 144, type_3, component_delete},
    SEP,
    {E::DISPATCH, 312, 404, type_3, component_defect_create},
    {E::DISPATCH, 313, 405, type_3, component_feature_create},
    {E::DISPATCH, 314, 406, type_3, component_access_create},
    {E::DISPATCH, 315, 407, type_3, component_notify_create},
};
const ObjectItem modify[] = {
    {E::DISPATCH, 58, 123, type_1, component_rename},
    {E::DISPATCH, 41, 106, type_3, component_reassign_owner},
    {E::DISPATCH, 45, 110, type_3, component_modify},
};
// The states of the submenus, in their order (not that of the messages).
#define STATE_ITEMS(kind)                                              \
    {E::DIRECT, 316, 408, component_show_##kind##s},                   \
    {E::DIRECT, 317, 409, component_show_##kind##_open},           \
    {E::DIRECT, 323, 415, component_show_##kind##_design},         \
    {E::DIRECT, 324, 416, component_show_##kind##_size},           \
    {E::DIRECT, 325, 417, component_show_##kind##_review},         \
    {E::DIRECT, 320, 412, component_show_##kind##_working},        \
    {E::DIRECT, 321, 413, component_show_##kind##_verify},         \
    {E::DIRECT, 318, 410, component_show_##kind##_returned},       \
    {E::DIRECT, 319, 411, component_show_##kind##_canceled},       \
    {E::DIRECT, 322, 414, component_show_##kind##_closed}
const ObjectItem show[] = {
    {E::DISPATCH, 68, 133, type_4, component_show_details},
    {E::DISPATCH, 71, 136, type_4, component_show_process},
    SEP,
    {E::DIRECT, 261, 343, component_show_access_lists},
    {E::DIRECT, 291, 382, component_show_notify_lists},
    {E::SUBMENU, 253, 362, nullptr},
    STATE_ITEMS(defect),
    {E::END, 0, 0, nullptr},
    {E::SUBMENU, 254, 364, nullptr},
    STATE_ITEMS(feature),
    {E::END, 0, 0, nullptr},
    {E::DIRECT, 282, 370, component_show_files},
    {E::DIRECT, 294, 385, component_show_releases},
};
#undef STATE_ITEMS
const ObjectMenu menus[] = {
    {2, 16, 357, "button", OBJ_LIST(actions)},
    {13, 27, 358, "button", OBJ_LIST(modify)},
    {3, 17, 360, "button", OBJ_LIST(show)},
};
Widget *const kept[] = {&componentCreateW, &componentDefectCreateW, &componentFeatureCreateW, &componentAccessCreateW,
                        &componentNotifyCreateW};
const ListWindowDesc components = {4, OBJ_LIST(kept), OBJ_LIST(view), OBJ_LIST(menus)};

}  // namespace

// Opens the Components window with the where clause in client data (none:
// its default query), or raises it when it is open.
void component(Widget, XtPointer where, XtPointer) {
    build_list_window(components, static_cast<const char *>(where));
}

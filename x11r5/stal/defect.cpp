// defect.cpp - the Defects (5) and Features (6) list windows: their
// descriptions (the Actions, Modify and Show menus, the dialogs their
// actions keep, the query-field tables of their Open List dialogs) and
// their builders.
//
// Both windows have the same menus with the same labels and dispatchers;
// only the actions differ.  Every line's key 1 is the defect or feature
// name, so the type_3 actions receive names only.
#include "actions.h"
#include "builders.h"
#include "objwin.h"


namespace {

using I = ObjectItem;
constexpr I SEP = {I::SEPARATOR, 0, 0, nullptr, nullptr};

const ObjectItem defectActions[] = {
    {I::DISPATCH, 36, 100, type_4, defect_create},        {I::DISPATCH, 185, 222, type_3, defect_design},
    {I::DISPATCH, 184, 221, type_3, defect_size},         {I::DISPATCH, 180, 217, type_3, defect_review},
    {I::DISPATCH, 161, 198, type_3, defect_accept},       {I::DISPATCH, 186, 223, type_3, defect_verify},
    SEP,
    {I::DISPATCH, 179, 216, type_3, defect_return},       {I::DISPATCH, 178, 215, type_3, defect_reopen},
    {I::DISPATCH, 163, 200, type_3, defect_add_note},
    SEP,
    {I::DISPATCH, 164, 202, type_3, defect_cancel},
    SEP,
    {I::DISPATCH, 192, 228, type_3, defect_track_create},
};
const ObjectItem defectModify[] = {
    {I::DISPATCH, 41, 106, type_3, defect_reassign_owner},
    {I::DISPATCH, 43, 108, type_3, defect_reassign_orig},
    {I::DISPATCH, 42, 107, type_3, defect_reassign_comp},
    {I::DISPATCH, 45, 110, type_3, defect_modify},
};
const ObjectItem defectShow[] = {
    {I::DISPATCH, 68, 133, type_4, defect_show_details},
    {I::DISPATCH, 71, 136, type_4, defect_show_process},
    SEP,
    {I::DIRECT, 271, 355, defect_show_change_history, nullptr},
    {I::DIRECT, 297, 389, defect_show_sizing_records, nullptr},
    {I::DIRECT, 304, 402, defect_show_verify_records, nullptr},
    {I::DIRECT, 301, 398, defect_show_tracks, nullptr},
    {I::DIRECT, 263, 345, defect_show_approval_records, nullptr},
    {I::DIRECT, 286, 375, defect_show_fix_records, nullptr},
    {I::DIRECT, 300, 391, defect_show_test_records, nullptr},
    {I::DIRECT, 269, 353, defect_show_inclusions, nullptr},
};
const ObjectMenu defectMenus[] = {
    {2, 16, 80, "button", OBJ_LIST(defectActions)},
    {13, 27, 81, "button", OBJ_LIST(defectModify)},
    {3, 17, 83, "button", OBJ_LIST(defectShow)},
};

const ObjectItem featureActions[] = {
    {I::DISPATCH, 36, 100, type_4, feature_create},       {I::DISPATCH, 185, 222, type_3, feature_design},
    {I::DISPATCH, 184, 221, type_3, feature_size},        {I::DISPATCH, 180, 217, type_3, feature_review},
    {I::DISPATCH, 161, 198, type_3, feature_accept},      {I::DISPATCH, 186, 223, type_3, feature_verify},
    SEP,
    {I::DISPATCH, 179, 216, type_3, feature_return},      {I::DISPATCH, 178, 215, type_3, feature_reopen},
    {I::DISPATCH, 163, 200, type_3, feature_add_note},
    SEP,
    {I::DISPATCH, 164, 202, type_3, feature_cancel},
    SEP,
    {I::DISPATCH, 192, 228, type_3, feature_track_create},
};
const ObjectItem featureModify[] = {
    {I::DISPATCH, 41, 106, type_3, feature_reassign_owner},
    {I::DISPATCH, 43, 108, type_3, feature_reassign_orig},
    {I::DISPATCH, 42, 107, type_3, feature_reassign_comp},
    {I::DISPATCH, 45, 110, type_3, feature_modify},
};
const ObjectItem featureShow[] = {
    {I::DISPATCH, 68, 133, type_4, feature_show_details},
    {I::DISPATCH, 71, 136, type_4, feature_show_process},
    SEP,
    {I::DIRECT, 271, 355, feature_show_change_history, nullptr},
    {I::DIRECT, 297, 389, feature_show_sizing_records, nullptr},
    {I::DIRECT, 304, 402, feature_show_verify_records, nullptr},
    {I::DIRECT, 301, 398, feature_show_tracks, nullptr},
    {I::DIRECT, 263, 345, feature_show_approval_records, nullptr},
    {I::DIRECT, 286, 375, feature_show_fix_records, nullptr},
    {I::DIRECT, 300, 391, feature_show_test_records, nullptr},
    {I::DIRECT, 269, 353, feature_show_inclusions, nullptr},
};
const ObjectMenu featureMenus[] = {
    {2, 16, 124, "button", OBJ_LIST(featureActions)},
    {13, 27, 125, "button", OBJ_LIST(featureModify)},
    {3, 17, 127, "cascade", OBJ_LIST(featureShow)},
};

Widget *const defectCached[] = {&defectCreateW, &defectTrackCreateW};
Widget *const featureCached[] = {&featureCreateW, &featureTrackCreateW};

}  // namespace


// The description of the Defects window.
const ListWindowDesc defectWindow = {5, OBJ_LIST(defectCached), nullptr, 0, OBJ_LIST(defectMenus)};
// The description of the Features window.
const ListWindowDesc featureWindow = {6, OBJ_LIST(featureCached), nullptr, 0, OBJ_LIST(featureMenus)};

// Builds (or raises) the Defects window with the where clause in where.
void defect(Widget, XtPointer where, XtPointer) { build_list_window(defectWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Features window with the where clause in where.
void feature(Widget, XtPointer where, XtPointer) { build_list_window(featureWindow, static_cast<const char *>(where)); }

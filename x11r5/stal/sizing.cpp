// sizing.cpp - the Sizing Records (15), Test Records (16) and
// Verification Records (19) list windows: their descriptions (menus, kept
// dialogs, query-field tables) and their builders.
//
// Every item goes through type_4: its action looks at the selection
// itself.  Only the Sizing Records window keeps a dialog.
#include "actions.h"
#include "builders.h"
#include "objwin.h"


namespace {

using I = ObjectItem;
constexpr I SEP = {I::SEPARATOR, 0, 0, nullptr, nullptr};

const ObjectItem sizingActions[] = {
    {I::DISPATCH, 34, 98, type_4, sizing_create},
    {I::DISPATCH, 161, 198, type_4, sizing_accept},
    {I::DISPATCH, 177, 213, type_4, sizing_reject},
    SEP,
    {I::DISPATCH, 79, 144, type_4, sizing_delete},
};
const ObjectItem sizingModify[] = {{I::DISPATCH, 41, 106, type_4, sizing_reassign}};
const ObjectItem sizingShow[] = {
    {I::DISPATCH, 68, 133, type_4, sizing_show_details},
    {I::DISPATCH, 74, 139, type_4, sizing_show_notes},
};
const ObjectMenu sizingMenus[] = {
    {2, 16, 151, "button", OBJ_LIST(sizingActions)},
    {13, 27, 152, "button", OBJ_LIST(sizingModify)},
    {3, 17, 153, "button", OBJ_LIST(sizingShow)},
};

const ObjectItem testActions[] = {
    {I::DISPATCH, 161, 198, type_4, test_rec_accept},
    {I::DISPATCH, 177, 213, type_4, test_rec_reject},
    {I::DISPATCH, 160, 197, type_4, test_rec_abstain},
};
const ObjectItem testModify[] = {{I::DISPATCH, 41, 106, type_4, test_rec_reassign}};
const ObjectItem testShow[] = {{I::DISPATCH, 74, 139, type_4, test_rec_show_notes}};
const ObjectMenu testMenus[] = {
    {2, 16, 263, "button", OBJ_LIST(testActions)},
    {13, 27, 270, "button", OBJ_LIST(testModify)},
    {3, 17, 273, "button", OBJ_LIST(testShow)},
};

const ObjectItem verifyActions[] = {
    {I::DISPATCH, 161, 198, type_4, verify_accept},
    {I::DISPATCH, 177, 213, type_4, verify_reject},
    {I::DISPATCH, 160, 197, type_4, verify_abstain},
};
const ObjectItem verifyModify[] = {{I::DISPATCH, 41, 106, type_4, verify_reassign}};
const ObjectItem verifyShow[] = {{I::DISPATCH, 74, 139, type_4, verify_show_notes}};
const ObjectMenu verifyMenus[] = {
    {2, 16, 107, "button", OBJ_LIST(verifyActions)},
    {13, 27, 108, "button", OBJ_LIST(verifyModify)},
    {3, 17, 109, "button", OBJ_LIST(verifyShow)},
};

Widget *const sizingCached[] = {&sizingCreateW};

const ListWindowDesc sizingWindow = {15, OBJ_LIST(sizingCached), nullptr, 0, OBJ_LIST(sizingMenus)};
const ListWindowDesc testWindow = {16, nullptr, 0, nullptr, 0, OBJ_LIST(testMenus)};
const ListWindowDesc verifyWindow = {19, nullptr, 0, nullptr, 0, OBJ_LIST(verifyMenus)};
}  // namespace

// Builds (or raises) the Sizing Records window with the where clause in where.
void sizing(Widget, XtPointer where, XtPointer) { build_list_window(sizingWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Test Records window with the where clause in where.
void test_rec(Widget, XtPointer where, XtPointer) { build_list_window(testWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Verification Records window with the where clause in where.
void verify(Widget, XtPointer where, XtPointer) { build_list_window(verifyWindow, static_cast<const char *>(where)); }

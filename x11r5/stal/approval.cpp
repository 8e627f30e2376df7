// approval.cpp - the Access Lists (0), Approval Records (1), Approver
// Lists (2) and Change History (3) list windows: their descriptions (menus,
// kept dialogs, query-field tables) and their builders.
//
// Every item goes through type_4: its action looks at the selection
// itself.  The Change History window only shows: it has no View menu and
// no object menus.
#include "actions.h"
#include "builders.h"
#include "objwin.h"


namespace {

using I = ObjectItem;
constexpr I SEP = {I::SEPARATOR, 0, 0, nullptr, nullptr};

const ObjectItem accessActions[] = {
    {I::DISPATCH, 35, 99, type_4, access_create},
    SEP,
    {I::DISPATCH, 80, 145, type_4, access_delete},
    {I::DISPATCH, 182, 219, type_4, access_restrict},
};
const ObjectItem accessShow[] = {{I::DISPATCH, 69, 134, type_4, access_show_actions}};
const ObjectMenu accessMenus[] = {
    {2, 16, 381, "button", OBJ_LIST(accessActions)},
    {3, 17, 382, "button", OBJ_LIST(accessShow)},
};

const ObjectItem approvalActions[] = {
    {I::DISPATCH, 34, 98, type_4, approval_create},   {I::DISPATCH, 161, 198, type_4, approval_accept},
    {I::DISPATCH, 177, 213, type_4, approval_reject}, {I::DISPATCH, 160, 197, type_4, approval_abstain},
    SEP,
    {I::DISPATCH, 79, 144, type_4, approval_delete},
};
const ObjectItem approvalModify[] = {{I::DISPATCH, 41, 106, type_4, approval_reassign}};
const ObjectItem approvalShow[] = {{I::DISPATCH, 74, 139, type_4, approval_show_notes}};
const ObjectMenu approvalMenus[] = {
    {2, 16, 223, "button", OBJ_LIST(approvalActions)},
    {13, 27, 233, "button", OBJ_LIST(approvalModify)},
    {3, 17, 236, "button", OBJ_LIST(approvalShow)},
};

const ObjectItem approverActions[] = {
    {I::DISPATCH, 35, 99, type_4, approver_create},
    SEP,
    {I::DISPATCH, 80, 145, type_4, approver_delete},
};
const ObjectMenu approverMenus[] = {{2, 16, 334, "button", OBJ_LIST(approverActions)}};

Widget *const accessCached[] = {&accessCreateW, &accessRestrictW};
Widget *const approvalCached[] = {&approvalCreateW};
Widget *const approverCached[] = {&approverCreateW};

const ListWindowDesc accessWindow = {0, OBJ_LIST(accessCached), nullptr, 0, OBJ_LIST(accessMenus)};
const ListWindowDesc approvalWindow = {1, OBJ_LIST(approvalCached), nullptr, 0, OBJ_LIST(approvalMenus)};
const ListWindowDesc approverWindow = {2, OBJ_LIST(approverCached), nullptr, 0, OBJ_LIST(approverMenus)};
const ListWindowDesc changeWindow = {3, nullptr, 0, nullptr, 0, nullptr, 0};
}  // namespace

// Builds (or raises) the Access Lists window with the where clause in where.
void accessl(Widget, XtPointer where, XtPointer) { build_list_window(accessWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Approval Records window with the where clause in where.
void approval(Widget, XtPointer where, XtPointer) {
    build_list_window(approvalWindow, static_cast<const char *>(where));
}

// Builds (or raises) the Approver Lists window with the where clause in where.
void approver(Widget, XtPointer where, XtPointer) {
    build_list_window(approverWindow, static_cast<const char *>(where));
}

// Builds (or raises) the Change History window with the where clause in where.
void change(Widget, XtPointer where, XtPointer) { build_list_window(changeWindow, static_cast<const char *>(where)); }

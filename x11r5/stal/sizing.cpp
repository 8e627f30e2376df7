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

QueryFieldRec LsizeViewE[11 + 1] = {
    queryRow("featurePrefix", 4, CHOICES_PREFIX), queryRow("featureName", 4), queryRow("compName", 4),
    queryRow("releaseName", 4),                   queryRow("state", 4),       queryRow("userLogin", 4),
    queryRow("featureReference", 4),              queryRow("addDate", 4),     queryRow("lastUpdate", 4),
    queryRow("featureAbstract", 16),              queryRow("sizing", 16),
};
const int sizeRowTexts[][2] = {{775, 975}, {793, 0}, {731, 0}, {746, 0}, {900, 0}, {897, 0},
                               {779, 0},   {888, 0}, {889, 0}, {777, 0}, {870, 0}};

QueryFieldRec LtestViewE[10 + 1] = {
    queryRow("defectPrefix", 4, CHOICES_PREFIX), queryRow("defectName", 4), queryRow("releaseName", 4),
    queryRow("envName", 4),                      queryRow("userLogin", 4),  queryRow("state", 4),
    queryRow("defectReference", 4),              queryRow("addDate", 4),    queryRow("lastUpdate", 4),
    queryRow("defectAbstract", 16),
};
const int testRowTexts[][2] = {{775, 975}, {793, 0}, {746, 0}, {768, 0}, {897, 0},
                               {900, 0},   {779, 0}, {888, 0}, {889, 0}, {777, 0}};

QueryFieldRec LverifyViewE[10 + 1] = {
    queryRow("defectPrefix", 4, CHOICES_PREFIX), queryRow("defectName", 4), queryRow("userLogin", 4),
    queryRow("compName", 4),                     queryRow("state", 4),      queryRow("type", 4),
    queryRow("defectReference", 4),              queryRow("addDate", 4),    queryRow("lastUpdate", 4),
    queryRow("defectAbstract", 16),
};
const int verifyRowTexts[][2] = {{775, 975}, {793, 0}, {897, 0}, {731, 0}, {900, 0},
                                 {824, 0},   {779, 0}, {888, 0}, {889, 0}, {777, 0}};

Widget *const sizingCached[] = {&sizingCreateW};

}  // namespace

QueryViewRec LsizeView = queryView("Report -view sizeView", 15, 149, LsizeViewE);
QueryViewRec LtestView = queryView("Report -view testView", 16, 261, LtestViewE);
QueryViewRec LverifyView = queryView("Report -view verifyView", 19, 105, LverifyViewE);

namespace {
const ListWindowDesc sizingWindow = {15, OBJ_LIST(sizingCached), nullptr, 0, OBJ_LIST(sizingMenus), &LsizeView,
                                     {655, OBJ_LIST(sizeRowTexts)}};
const ListWindowDesc testWindow = {16, nullptr, 0, nullptr, 0, OBJ_LIST(testMenus), &LtestView,
                                   {656, OBJ_LIST(testRowTexts)}};
const ListWindowDesc verifyWindow = {19, nullptr, 0, nullptr, 0, OBJ_LIST(verifyMenus), &LverifyView,
                                     {659, OBJ_LIST(verifyRowTexts)}};
}  // namespace

// Builds (or raises) the Sizing Records window with the where clause in where.
void sizing(Widget, XtPointer where, XtPointer) { build_list_window(sizingWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Test Records window with the where clause in where.
void test_rec(Widget, XtPointer where, XtPointer) { build_list_window(testWindow, static_cast<const char *>(where)); }

// Builds (or raises) the Verification Records window with the where clause in where.
void verify(Widget, XtPointer where, XtPointer) { build_list_window(verifyWindow, static_cast<const char *>(where)); }

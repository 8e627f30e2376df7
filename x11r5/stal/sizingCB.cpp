// sizingCB.cpp - the actions of the Sizing Records window: create, accept
// (with the sizing text), reject, delete, reassign, and the details and note
// reports of sizing records, in the shape of the record actions (fixCB.cpp).
// A line's keys are the feature, the component and the release.
#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

Widget sizingCreateW;

namespace {

constexpr int SIZING_WINDOW = 15;

const FieldRow FEAT_IMPORT = {793, " -feature ", 4096, 16, 0, 0, 1, 714, defect_feature_import, 0};
const FieldRow COMPS_IMPORT = {731, " -component ", 4096, 32, 0, 0, 1, 714, component_import, 0};
const FieldRow REL_IMPORT = {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 714, release_import, 0};
const FieldRow FEAT = {793, " -feature ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow COMPS = {731, " -component ", 4096, 32, 0, 0, 1, 0, nullptr, 0};
const FieldRow REL = {745, " -release ", RELEASE_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0};
const FieldRow OWN = {743, " -to ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 0};
const FieldRow SIZE_REQUIRED = columnTextRow({869, " -sizing ", 0, 32, 0, 1, 1, 0, nullptr, 0}, COLTEXT_SIZING);
const FieldRow SIZE_OPTIONAL = columnTextRow({869, " -sizing ", 0, 32, 0, 1, 0, 0, nullptr, 0}, COLTEXT_SIZING);
const FieldRow QUERY_FIELDS[] = {{794, "featureName", ITEM_NAME_LIMIT, 16, 1, 0, 1, 0, nullptr, 0},
                                    {729, "compName", COMPONENT_NAME_LIMIT, 32, 1, 0, 0, 0, nullptr, 0},
                                    {745, "releaseName", RELEASE_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0}};
const FieldRow NOTE = {793, "defectName", 4096, 16, 0, 0, 1, 0, nullptr, 0};

const FieldRow CREATE_FIELDS[] = {FEAT_IMPORT, COMPS_IMPORT, REL_IMPORT};
const FieldRow KEY_FIELDS[] = {FEAT, COMPS, REL};
const FieldRow ACCEPT_FIELDS[] = {FEAT, COMPS, REL, SIZE_OPTIONAL};
const FieldRow OWNER_FIELDS[] = {FEAT, COMPS, REL, OWN};

const RecordAction ACCEPT = {"Size -accept -feature %s -component %s -release %s", 0, 620, "Size -accept ",
                             ACCEPT_FIELDS, 4, &SIZE_REQUIRED, 1, 156, 155};
const RecordAction REJECT = {"Size -reject -feature %s -component %s -release %s", 1073, 618, "Size -reject ",
                             KEY_FIELDS, 3, nullptr, 0, 158, 157};
const RecordAction REMOVE = {"Size -delete -feature %s -component %s -release %s", 1074, 617, "Size -delete ",
                             KEY_FIELDS, 3, nullptr, 0, 160, 159};
const RecordAction REASSIGN = {"Size -assign -feature %s -component %s -release %s", 0, 619, "Size -assign ",
                               OWNER_FIELDS, 4, &OWN, 1, 162, 161};

}  // namespace

// Actions > Create...: the kept Create Sizing Records dialog, built at the
// first use.
Widget sizing_create(Widget parent, char **initialValues) {
    if (show_kept_dialog(sizingCreateW)) return nullptr;
    sizingCreateW = open_field_dialog({"Size -create ", 616, nullptr, SIZING_WINDOW, 154, 0, 0}, CREATE_FIELDS, 3,
                                      parent, nullptr, nullptr, dialog_type1_OK, unmanageCB, 1, initialValues);
    return sizingCreateW;
}

// Actions > Accept...: the sizing text for the selected lines, or the keys
// and an optional sizing text.
Widget sizing_accept(Widget parent, char **initialValues) {
    return record_action(ACCEPT, SIZING_WINDOW, parent, initialValues);
}

// Actions > Reject...
Widget sizing_reject(Widget parent, char **initialValues) {
    return record_action(REJECT, SIZING_WINDOW, parent, initialValues);
}

// Actions > Delete...
Widget sizing_delete(Widget parent, char **initialValues) {
    return record_action(REMOVE, SIZING_WINDOW, parent, initialValues);
}

// Modify > Owner...
Widget sizing_reassign(Widget parent, char **initialValues) {
    return record_action(REASSIGN, SIZING_WINDOW, parent, initialValues);
}

// Show > Details: the sizing record of each selected line, or a report
// dialog on feature, component and release.
Widget sizing_show_details(Widget parent, char **initialValues) {
    return record_show(SIZING_WINDOW, parent, initialValues, fillSizingDetailsTemplate,
                       "Report -stanza -view sizeView -where ", 621, "order by addDate", QUERY_FIELDS, 3, 163);
}

// Show > Note History.
Widget sizing_show_notes(Widget parent, char **initialValues) {
    return record_show(SIZING_WINDOW, parent, initialValues, fillSizingNotesTemplate,
                       "Report -stanza -view noteView -where ", 625, "order by defectName, addDate", &NOTE, 1, 164);
}

// sizingCB.cpp - the actions of the Sizing Records window: create, accept
// (with the sizing text), reject, delete, reassign, and the details and note
// reports of sizing records, in the shape of the record actions (fixCB.cpp).
// A line's keys are the feature, the component and the release.
#include "actions.h"
#include "dialog.h"

Widget sizingCreateW;

namespace {

constexpr int SIZING_WINDOW = 15;

const ActionField FEAT_IMPORT = {793, 4096, 16, defect_feature_import, 714, 0, 0, " -feature ", 1};
const ActionField COMPS_IMPORT = {731, 4096, 32, component_import, 714, 0, 0, " -component ", 1};
const ActionField REL_IMPORT = {745, 16, 16, release_import, 714, 1, 0, " -release ", 1};
const ActionField FEAT = {793, 4096, 16, nullptr, 0, 0, 0, " -feature ", 1};
const ActionField COMPS = {731, 4096, 32, nullptr, 0, 0, 0, " -component ", 1};
const ActionField REL = {745, 16, 16, nullptr, 0, 1, 0, " -release ", 1};
const ActionField OWN = {743, 16, 16, user_import, 714, 1, 0, " -to ", 1};
const ActionField SIZE_REQUIRED = {869, 64, 32, nullptr, 0, 0, 1, " -sizing ", 1};
const ActionField SIZE_OPTIONAL = {869, 64, 32, nullptr, 0, 0, 1, " -sizing ", 0};
const ActionField QUERY_FIELDS[] = {{794, 16, 16, nullptr, 0, 1, 0, "featureName", 1},
                                    {729, 32, 32, nullptr, 0, 1, 0, "compName", 0},
                                    {745, 16, 16, nullptr, 0, 1, 0, "releaseName", 0}};
const ActionField NOTE = {793, 4096, 16, nullptr, 0, 0, 0, "defectName", 1};

const ActionField CREATE_FIELDS[] = {FEAT_IMPORT, COMPS_IMPORT, REL_IMPORT};
const ActionField KEY_FIELDS[] = {FEAT, COMPS, REL};
const ActionField ACCEPT_FIELDS[] = {FEAT, COMPS, REL, SIZE_OPTIONAL};
const ActionField OWNER_FIELDS[] = {FEAT, COMPS, REL, OWN};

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
    sizingCreateW = action_field_dialog("Size -create ", 616, nullptr, CREATE_FIELDS, 3, initialValues, parent,
                                        SIZING_WINDOW, dialog_type1_OK, unmanageCB, 0, 1, 154);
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

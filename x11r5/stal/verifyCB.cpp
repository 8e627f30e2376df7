// verifyCB.cpp - the actions of the Verification Records window: accept,
// reject, abstain, reassign and the note history of verification records,
// in the shape of the record actions (fixCB.cpp).  A line's keys are the
// defect or feature and the verifier, who goes after " -tester ".
#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

namespace {

constexpr int VERIFY_WINDOW = 19;

const FieldRow DEF = {793, " -defect ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow VERIFIER = {742, " -tester ", LOGIN_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0};
const FieldRow OWN = {743, " -to ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 0};
const FieldRow NOTE = {793, "defectName", 4096, 16, 0, 0, 1, 0, nullptr, 0};

const FieldRow KEY_FIELDS[] = {DEF, VERIFIER};
const FieldRow OWNER_FIELDS[] = {DEF, OWN, VERIFIER};

const RecordAction ACCEPT = {"Verify -accept -defect %s -tester %s", 1075, 606, "Verify -accept ", KEY_FIELDS, 2,
                             nullptr, 0, 111, 110};
const RecordAction REJECT = {"Verify -reject -defect %s -tester %s", 1076, 607, "Verify -reject ", KEY_FIELDS, 2,
                             nullptr, 0, 113, 112};
const RecordAction ABSTAIN = {"Verify -abstain -defect %s -tester %s", 1077, 608, "Verify -abstain ", KEY_FIELDS,
                              2, nullptr, 0, 115, 114};
const RecordAction REASSIGN = {"Verify -assign -defect %s -tester %s", 0, 605, "Verify -assign ", OWNER_FIELDS, 3,
                               &OWN, 1, 117, 116};

}  // namespace

// Actions > Accept...
Widget verify_accept(Widget parent, char **initialValues) {
    return record_action(ACCEPT, VERIFY_WINDOW, parent, initialValues);
}

// Actions > Reject...
Widget verify_reject(Widget parent, char **initialValues) {
    return record_action(REJECT, VERIFY_WINDOW, parent, initialValues);
}

// Actions > Abstain...
Widget verify_abstain(Widget parent, char **initialValues) {
    return record_action(ABSTAIN, VERIFY_WINDOW, parent, initialValues);
}

// Modify > Owner...: the new owner for the selected lines, or the keys too.
Widget verify_reassign(Widget parent, char **initialValues) {
    return record_action(REASSIGN, VERIFY_WINDOW, parent, initialValues);
}

// Show > Note History.
Widget verify_show_notes(Widget parent, char **initialValues) {
    return record_show(VERIFY_WINDOW, parent, initialValues, fillVerifyTemplate,
                       "Report -stanza -view noteView -where ", 625, "order by defectName, addDate", &NOTE, 1, 118);
}

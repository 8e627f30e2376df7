// test_recCB.cpp - the actions of the Test Records window: accept, reject,
// abstain, reassign and the note history of test records, in the shape of
// the record actions (fixCB.cpp).  A line's keys are the defect or feature,
// the release, the environment and the tester; every command names the
// records after " -defect ".
#include "actionkit.h"
#include "actions.h"
#include "dialog.h"

namespace {

constexpr int TEST_WINDOW = 16;

const FieldRow DEF = {793, " -defect ", 4096, 32, 0, 0, 1, 0, nullptr, 0};
const FieldRow REL = {746, " -release ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow ENV = {768, " -environment ", 4096, 16, 0, 0, 1, 0, nullptr, 0};
const FieldRow TESTER = {800, " -tester ", LOGIN_NAME_LIMIT, 16, 1, 0, 0, 0, nullptr, 0};
const FieldRow OWN = {801, " -to ", LOGIN_NAME_LIMIT, 16, 1, 0, 1, 714, user_import, 0};
const FieldRow NOTE = {793, "defectName", 4096, 32, 0, 0, 1, 0, nullptr, 0};

const FieldRow KEY_FIELDS[] = {DEF, REL, ENV, TESTER};
const FieldRow OWNER_FIELDS[] = {DEF, REL, ENV, OWN, TESTER};

const RecordAction ACCEPT = {"Test -accept -defect %s -release %s -environment %s -tester %s", 1078, 602,
                             "Test -accept ", KEY_FIELDS, 4, nullptr, 0, 265, 264};
const RecordAction REJECT = {"Test -reject -defect %s -release %s -environment %s -tester %s", 1079, 603,
                             "Test -reject ", KEY_FIELDS, 4, nullptr, 0, 267, 266};
const RecordAction ABSTAIN = {"Test -abstain -defect %s -release %s -environment %s -tester %s", 1080, 604,
                              "Test -abstain ", KEY_FIELDS, 4, nullptr, 0, 269, 268};
const RecordAction REASSIGN = {"Test -assign -defect %s -release %s -environment %s -tester %s", 0, 601,
                               "Test -assign ", OWNER_FIELDS, 5, &OWN, 1, 272, 271};

}  // namespace

// Actions > Accept...
Widget test_rec_accept(Widget parent, char **initialValues) {
    return record_action(ACCEPT, TEST_WINDOW, parent, initialValues);
}

// Actions > Reject...
Widget test_rec_reject(Widget parent, char **initialValues) {
    return record_action(REJECT, TEST_WINDOW, parent, initialValues);
}

// Actions > Abstain...
Widget test_rec_abstain(Widget parent, char **initialValues) {
    return record_action(ABSTAIN, TEST_WINDOW, parent, initialValues);
}

// Modify > Owner...: the new tester for the selected lines, or the keys too.
Widget test_rec_reassign(Widget parent, char **initialValues) {
    return record_action(REASSIGN, TEST_WINDOW, parent, initialValues);
}

// Show > Note History.
Widget test_rec_show_notes(Widget parent, char **initialValues) {
    return record_show(TEST_WINDOW, parent, initialValues, fillTestTemplate, "Report -stanza -view noteView -where ",
                       625, "order by defectName, addDate", &NOTE, 1, 274);
}

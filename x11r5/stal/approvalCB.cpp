// approvalCB.cpp - the actions of the Approval Records window (window 1)
// and the Approver Lists window (window 2): create approval records, accept,
// reject, abstain from and delete them, hand them to another approver, show
// the note history of their defects and features; add approvers to a
// release and remove them.  The Add Approvers dialog builder also serves
// the Releases window.
#include "actions.h"
#include "actionkit.h"

Widget approvalCreateW = nullptr;
Widget approverCreateW = nullptr;

namespace {

constexpr int APPROVAL_WINDOW = 1, APPROVER_WINDOW = 2;

// One of the four decisions on approval records.
struct Decision {
    const char *templ;
    int question, title, promptHelp;
    const char *stem;
    bool approverRequired;
    int dialogHelp;
};

constexpr Decision ACCEPT = {"Approval -accept -defect %s -release %s  -approver %s", 1084, 492, 226,
                             "Approval -accept ", false, 225};
constexpr Decision REJECT = {"Approval -reject -defect %s -release %s  -approver %s", 1085, 493, 228,
                             "Approval -reject ", false, 227};
constexpr Decision ABSTAIN = {"Approval -abstain -defect %s -release %s -approver %s", 1086, 494, 230,
                              "Approval -abstain ", false, 229};
constexpr Decision REMOVE = {"Approval -delete -defect %s -release %s -approver %s", 1087, 491, 232,
                             "Approval -delete ", true, 231};

// The question over the selected records, or the dialog of the three
// fields when nothing is selected.
Widget decide(const Decision &d, Widget parent, char **keys) {
    if (anySelection(APPROVAL_WINDOW))
        return create_prompt_action(d.templ, "tavo.question", uiText(d.question), uiText(d.title), nullptr, 1,
                                    parent, APPROVAL_WINDOW, single_actionCB, d.promptHelp);
    const FieldRow rows[] = {
        {793, " -defect ", 4096, 16, false, false, true, 0, nullptr, 1},
        {746, " -release ", 4096, 16, false, false, true, 0, nullptr, 2},
        {796, " -approver ", LOGIN_NAME_LIMIT, 16, true, false, d.approverRequired, 0, nullptr, 3},
    };
    DialogSpec s = {d.stem, d.title, parent, APPROVAL_WINDOW, dialog_type1_OK, cancelCB, 0, false, d.dialogHelp};
    return open_field_dialog(s, rows, 3, keys);
}

}  // namespace

// Actions > Create...: the kept Create Approval Records dialog.
Widget approval_create(Widget parent, char **keys) {
    if (approvalCreateW) {
        XtManageChild(approvalCreateW);
        return approvalCreateW;
    }
    static const FieldRow rows[] = {
        {793, " -defect ", 4096, 16, false, false, true, 714, defect_feature_import, 1},
        {746, " -release ", 4096, 16, false, false, true, 714, release_import, 2},
        {796, " -approver ", LOGIN_NAME_LIMIT, 16, true, false, true, 714, user_import, 3},
    };
    DialogSpec s = {"Approval -create ", 490, parent, APPROVAL_WINDOW, dialog_type1_OK, unmanageCB, 0, true, 224};
    return keep_dialog(open_field_dialog(s, rows, 3, keys), &approvalCreateW);
}

// Actions > Accept...
Widget approval_accept(Widget parent, char **keys) { return decide(ACCEPT, parent, keys); }
// Actions > Reject...
Widget approval_reject(Widget parent, char **keys) { return decide(REJECT, parent, keys); }
// Actions > Abstain...
Widget approval_abstain(Widget parent, char **keys) { return decide(ABSTAIN, parent, keys); }
// Actions > Delete...
Widget approval_delete(Widget parent, char **keys) { return decide(REMOVE, parent, keys); }

// Modify > Owner...: with a selection one New approver field whose OK runs
// the reassignment for every selected record; otherwise the four fields.
Widget approval_reassign(Widget parent, char **keys) {
    if (anySelection(APPROVAL_WINDOW)) {
        static const FieldRow rows[] = {{798, " -to ", LOGIN_NAME_LIMIT, 16, true, false, true, 714, user_import, 0}};
        DialogSpec s = {"Approval -assign -defect %s -release %s  -approver %s", 495, parent, APPROVAL_WINDOW,
                        single_actionCB, cancelCB, 0, false, 235};
        return open_field_dialog(s, rows, 1, keys);
    }
    static const FieldRow rows[] = {
        {793, " -defect ", 4096, 16, false, false, true, 0, nullptr, 1},
        {746, " -release ", 4096, 16, false, false, true, 0, nullptr, 2},
        {798, " -to ", LOGIN_NAME_LIMIT, 16, true, false, true, 714, user_import, 3},
        {796, " -approver ", LOGIN_NAME_LIMIT, 16, true, false, false, 0, nullptr, 4},
    };
    DialogSpec s = {"Approval -assign ", 495, parent, APPROVAL_WINDOW, dialog_type1_OK, cancelCB, 0, false, 234};
    return open_field_dialog(s, rows, 4, keys);
}

// Show > Note History: the note history of each selected record's defect
// in the Information window; without a selection a report dialog.
Widget approval_show_notes(Widget parent, char **keys) {
    if (anySelection(APPROVAL_WINDOW)) {
        show_action(parent, &xlumen.selection[APPROVAL_WINDOW].head, fillApprovalTemplate);
        return nullptr;
    }
    static const FieldRow rows[] = {{793, "defectName", 4096, 16, false, false, true, 0, nullptr, 0}};
    DialogSpec s = {"Report -stanza -view noteView -where ", 625, parent, APPROVAL_WINDOW, dialog1_report_OK,
                    cancelCB, 1, false, 237};
    s.whereTail = "order by defectName, addDate";
    return open_field_dialog(s, rows, 1, keys);
}

// Builds the Add Approvers dialog for window, its k-th field preset with
// key k; the Release field has its Import button only in the Approver
// Lists window.
Widget build_create_approver_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply,
                                 int help) {
    FieldRow rows[] = {
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 714, release_import, 1},
        {803, " -login ", 4096, 16, false, false, true, 714, user_import, 2},
    };
    if (window != APPROVER_WINDOW) rows[0].button = 0;
    DialogSpec s = {"Approver -create ", 496, parent, window, dialog_type1_OK, cancel, 0, apply != 0, help};
    return open_field_dialog(s, rows, 2, keys);
}

// Approver Lists > Actions > Add...: the kept Add Approvers dialog.
Widget approver_create(Widget parent, char **keys) {
    return manage_kept(&approverCreateW, build_create_approver_box, parent, keys, APPROVER_WINDOW, 336);
}

// Approver Lists > Actions > Remove...: the question over the selected
// approvers, or the dialog of release and users.
Widget approver_delete(Widget parent, char **keys) {
    if (anySelection(APPROVER_WINDOW))
        return create_prompt_action("Approver -delete -release %s -login %s", "tavo.question", uiText(1088),
                                    uiText(497), nullptr, 1, parent, APPROVER_WINDOW, single_actionCB, 338);
    static const FieldRow rows[] = {
        {745, " -release ", RELEASE_NAME_LIMIT, 16, true, false, true, 0, nullptr, 1},
        {803, " -login ", 4096, 16, false, false, true, 0, nullptr, 2},
    };
    DialogSpec s = {"Approver -delete ", 497, parent, APPROVER_WINDOW, dialog_type1_OK, cancelCB, 0, false, 337};
    return open_field_dialog(s, rows, 2, keys);
}

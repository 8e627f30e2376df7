// actions.h - the actions of the object list windows, as their menus and
// the selection dispatchers (type_1 to type_4) call them: each opens a
// dialog or a question box over parent, preset from the key slots, and
// returns it (none when it opened none); a few are plain callbacks.
//
// One section per window, in window-number order; a window's menus and its
// actions both declare here what they share.
#pragma once

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// Actions whose dialogs are not built yet: the menus call these first
// forms, which record their names here (pendingacts.cpp) and open nothing.
extern std::vector<std::string> pendingActionCalls;
#define PENDING_DISPATCH(name) \
    Widget name(Widget, char **) { pendingActionCalls.push_back(#name); return nullptr; }
#define PENDING_CALLBACK(name) \
    void name(Widget, XtPointer, XtPointer) { pendingActionCalls.push_back(#name); }

// ---- access lists (0) ----
// ---- approval records (1) ----
// ---- approver lists (2) ----
// ---- change history (3) ----
// ---- components (4) ----
// ---- defects (5) ----
// ---- features (6) ----
// ---- environment lists (7) ----
// ---- files (8) ----
// ---- fix records (9) ----
// The record actions of the list windows share one shape: a question box
// (or a dialog for the extra values) over the selected lines, a field
// dialog for the keys when nothing is selected, a report per selected line
// or a report dialog for the Show items (fixCB.cpp).
struct ToggleGroup;
struct SelectionRecord;
// One row of an action's field dialog: label message, maximum length and
// columns (each one more than accepted and shown), the Import or Choices
// button (callback and label message, none for no button), one word only,
// one shell word, flag literal (report dialogs: the column), required.
struct ActionField {
    int label, maxLength, columns;
    XtCallbackProc button;
    int buttonLabel;
    int single, quote;
    const char *flag;
    int required;
};
// One record action: its selection template, question message (0: the
// selected lines get a dialog of selectionFields instead), title message,
// command stem and fields of the dialog without selection, help entries of
// the question box (or selection dialog) and of the field dialog.
struct RecordAction {
    const char *templ;
    int question;
    int title;
    const char *stem;
    const ActionField *fields;
    int fieldCount;
    const ActionField *selectionFields;
    int selectionCount;
    int boxHelp, dialogHelp;
};
Widget action_field_dialog(const char *stem, int title, const char *whereTail, const ActionField *fields, int count,
                           char **initialValues, Widget parent, int window, XtCallbackProc okCallback,
                           XtCallbackProc cancelCallback, int outputMode, unsigned char applyFlag, int helpEntry,
                           ToggleGroup *toggles = nullptr, int configKind = 0);
Widget record_action(const RecordAction &action, int window, Widget parent, char **initialValues);
Widget record_show(int window, Widget parent, char **initialValues, void (*fill)(char *, SelectionRecord *),
                   const char *stem, int title, const char *whereTail, const ActionField *fields, int count,
                   int helpEntry);
int show_kept_dialog(Widget kept);
extern Widget fixCreateW;  // the kept Create Fix Records dialog; the window's builder clears it
Widget fix_create(Widget parent, char **initialValues);
Widget fix_complete(Widget parent, char **initialValues);
Widget fix_activate(Widget parent, char **initialValues);
Widget fix_delete(Widget parent, char **initialValues);
Widget fix_reassign(Widget parent, char **initialValues);
Widget fix_show_notes(Widget parent, char **initialValues);
void fix_show_change_history(Widget, XtPointer, XtPointer);
// ---- host lists (10) ----
extern Widget hostCreateW;  // the kept Add Host dialog of this window; its builder clears it
Widget build_create_host_box(Widget parent, char **initialValues, int window, XtCallbackProc cancelCallback,
                             unsigned char withApply, int helpEntry);
Widget host_create(Widget parent, char **initialValues);
Widget host_delete(Widget parent, char **initialValues);
void host_create_OK(Widget, XtPointer dialogWidget, XtPointer callData);
void host_delete_OK(Widget, XtPointer dialogWidget, XtPointer callData);
// ---- levels (11) ----
// ---- level members (12) ----
// ---- notification lists (13) ----
extern Widget notifyCreateW;  // the kept Add Notification dialog; the window's builder clears it
Widget build_create_notify_box(Widget parent, char **initialValues, int window, XtCallbackProc cancelCallback,
                               unsigned char withApply, int helpEntry);
Widget notify_create(Widget parent, char **initialValues);
Widget notify_delete(Widget parent, char **initialValues);
Widget notify_show_actions(Widget parent, char **initialValues);
// ---- releases (14) ----
// ---- sizing records (15) ----
extern Widget sizingCreateW;  // the kept Create Sizing Records dialog; the window's builder clears it
Widget sizing_create(Widget parent, char **initialValues);
Widget sizing_accept(Widget parent, char **initialValues);
Widget sizing_reject(Widget parent, char **initialValues);
Widget sizing_delete(Widget parent, char **initialValues);
Widget sizing_reassign(Widget parent, char **initialValues);
Widget sizing_show_details(Widget parent, char **initialValues);
Widget sizing_show_notes(Widget parent, char **initialValues);
// ---- test records (16) ----
Widget test_rec_accept(Widget parent, char **initialValues);
Widget test_rec_reject(Widget parent, char **initialValues);
Widget test_rec_abstain(Widget parent, char **initialValues);
Widget test_rec_reassign(Widget parent, char **initialValues);
Widget test_rec_show_notes(Widget parent, char **initialValues);
// ---- tracks (17) ----
// ---- users (18) ----
extern Widget userCreateW;      // the kept Create User dialog; the window's builder clears it
extern Widget userHostCreateW;  // the kept Add Host dialog of this window; likewise
Widget user_create(Widget parent, char **initialValues);
Widget user_recreate(Widget parent, char **initialValues);
Widget user_delete(Widget parent, char **initialValues);
Widget user_host_create(Widget parent, char **initialValues);
Widget user_rename(Widget parent, char **initialValues);
Widget user_modify(Widget parent, char **initialValues);
Widget user_show_details(Widget parent, char **initialValues);
void user_show_host_lists(Widget, XtPointer, XtPointer);
// ---- verification records (19) ----
Widget verify_accept(Widget parent, char **initialValues);
Widget verify_reject(Widget parent, char **initialValues);
Widget verify_abstain(Widget parent, char **initialValues);
Widget verify_reassign(Widget parent, char **initialValues);
Widget verify_show_notes(Widget parent, char **initialValues);

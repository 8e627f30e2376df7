// actions.h - the actions of the object list windows, as their menus and
// the selection dispatchers (type_1 to type_4) call them: each opens a
// dialog or a question box over parent, preset from the key slots, and
// returns it (none when it opened none); a few are plain callbacks.
//
// One section per window, in window-number order; a window's menus and its
// actions both declare here what they share.
#pragma once

#include <X11/Intrinsic.h>

#include "xlumen.h"

#include <string>
#include <vector>

// ---- access lists (0) ----
extern Widget accessCreateW, accessRestrictW;
Widget build_create_access_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
Widget access_create(Widget parent, char **keys);
Widget access_delete(Widget parent, char **keys);
Widget access_restrict(Widget parent, char **keys);
Widget access_show_actions(Widget parent, char **keys);
void access_restrict_radioCB(Widget toggle, XtPointer record, XtPointer);
// ---- approval records (1) ----
extern Widget approvalCreateW;
extern Widget accessCreateW;  // kept by the window's actions, forgotten at every build
extern Widget accessRestrictW;  // kept by the window's actions, forgotten at every build
// ---- approval records (1) ----
Widget approval_create(Widget parent, char **keys);
Widget approval_accept(Widget parent, char **keys);
Widget approval_reject(Widget parent, char **keys);
Widget approval_abstain(Widget parent, char **keys);
Widget approval_delete(Widget parent, char **keys);
Widget approval_reassign(Widget parent, char **keys);
Widget approval_show_notes(Widget parent, char **keys);
// ---- approver lists (2) ----
extern Widget approverCreateW;
Widget build_create_approver_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
Widget approver_create(Widget parent, char **keys);
Widget approver_delete(Widget parent, char **keys);
extern Widget approvalCreateW;  // kept by the window's actions, forgotten at every build
// ---- approver lists (2) ----
Widget approver_create(Widget parent, char **keys);
Widget approver_delete(Widget parent, char **keys);
extern Widget approverCreateW;  // kept by the window's actions, forgotten at every build
Widget build_create_approver_box(Widget parent, char **presets, int window, XtCallbackProc cancelCallback,
                                 unsigned char applyFlag, int helpEntry);
// ---- change history (3) ----
// ---- components (4) ----
extern Widget componentCreateW, componentDefectCreateW, componentFeatureCreateW;
extern Widget componentAccessCreateW, componentNotifyCreateW;
Widget component_create(Widget parent, char **keys);
Widget component_link(Widget parent, char **keys);
Widget component_unlink(Widget parent, char **keys);
Widget component_recreate(Widget parent, char **keys);
Widget component_delete(Widget parent, char **keys);
Widget component_defect_create(Widget parent, char **keys);
Widget component_feature_create(Widget parent, char **keys);
Widget component_access_create(Widget parent, char **keys);
Widget component_notify_create(Widget parent, char **keys);
Widget component_rename(Widget parent, char **keys);
Widget component_reassign_owner(Widget parent, char **keys);
Widget component_modify(Widget parent, char **keys);
Widget component_show_details(Widget parent, char **keys);
Widget component_show_process(Widget parent, char **keys);
void component_show_access_lists(Widget, XtPointer, XtPointer);
void component_show_notify_lists(Widget, XtPointer, XtPointer);
void component_show_defects(Widget, XtPointer, XtPointer);
void component_show_features(Widget, XtPointer, XtPointer);
void component_show_files(Widget, XtPointer, XtPointer);
void component_show_releases(Widget, XtPointer, XtPointer);
void component_show_defect_state(const char *state);
void component_show_feature_state(const char *state);
void component_show_files(Widget, XtPointer, XtPointer);
void component_show_releases(Widget, XtPointer, XtPointer);
void component_show_defects(Widget, XtPointer, XtPointer);
void component_show_features(Widget, XtPointer, XtPointer);
void component_show_defect_open(Widget, XtPointer, XtPointer);
void component_show_defect_design(Widget, XtPointer, XtPointer);
void component_show_defect_size(Widget, XtPointer, XtPointer);
void component_show_defect_review(Widget, XtPointer, XtPointer);
void component_show_defect_working(Widget, XtPointer, XtPointer);
void component_show_defect_verify(Widget, XtPointer, XtPointer);
void component_show_defect_returned(Widget, XtPointer, XtPointer);
void component_show_defect_canceled(Widget, XtPointer, XtPointer);
void component_show_defect_closed(Widget, XtPointer, XtPointer);
void component_show_feature_open(Widget, XtPointer, XtPointer);
void component_show_feature_design(Widget, XtPointer, XtPointer);
void component_show_feature_size(Widget, XtPointer, XtPointer);
void component_show_feature_review(Widget, XtPointer, XtPointer);
void component_show_feature_working(Widget, XtPointer, XtPointer);
void component_show_feature_verify(Widget, XtPointer, XtPointer);
void component_show_feature_returned(Widget, XtPointer, XtPointer);
void component_show_feature_canceled(Widget, XtPointer, XtPointer);
void component_show_feature_closed(Widget, XtPointer, XtPointer);
extern Widget componentCreateW;  // kept by the window's actions, forgotten at every build
extern Widget componentDefectCreateW;  // kept by the window's actions, forgotten at every build
extern Widget componentFeatureCreateW;  // kept by the window's actions, forgotten at every build
extern Widget componentAccessCreateW;  // kept by the window's actions, forgotten at every build
extern Widget componentNotifyCreateW;  // kept by the window's actions, forgotten at every build
// ---- defects (5) ----
extern Widget defectCreateW, defectTrackCreateW;
Widget build_create_defect_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
Widget defect_create(Widget parent, char **keys);
Widget defect_design(Widget parent, char **keys);
Widget defect_size(Widget parent, char **keys);
Widget defect_review(Widget parent, char **keys);
Widget defect_accept(Widget parent, char **keys);
Widget defect_verify(Widget parent, char **keys);
Widget defect_return(Widget parent, char **keys);
Widget defect_reopen(Widget parent, char **keys);
Widget defect_add_note(Widget parent, char **keys);
Widget defect_cancel(Widget parent, char **keys);
Widget defect_track_create(Widget parent, char **keys);
Widget defect_reassign_owner(Widget parent, char **keys);
Widget defect_reassign_orig(Widget parent, char **keys);
Widget defect_reassign_comp(Widget parent, char **keys);
Widget defect_modify(Widget parent, char **keys);
Widget defect_show_details(Widget parent, char **keys);
Widget defect_show_process(Widget parent, char **keys);
void defect_return_radioCB(Widget toggle, XtPointer record, XtPointer);
void defect_show_change_history(Widget, XtPointer, XtPointer);
void defect_show_sizing_records(Widget, XtPointer, XtPointer);
void defect_show_verify_records(Widget, XtPointer, XtPointer);
void defect_show_tracks(Widget, XtPointer, XtPointer);
void defect_show_approval_records(Widget, XtPointer, XtPointer);
void defect_show_fix_records(Widget, XtPointer, XtPointer);
void defect_show_test_records(Widget, XtPointer, XtPointer);
void defect_show_inclusions(Widget, XtPointer, XtPointer);
// The Create Tracks dialog, also of the Tracks window.
Widget build_create_track_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
// ---- features (6) ----
extern Widget featureCreateW, featureTrackCreateW;
Widget build_create_feature_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
extern Widget defectCreateW;  // kept by the window's actions, forgotten at every build
extern Widget defectTrackCreateW;  // kept by the window's actions, forgotten at every build
// ---- features (6) ----
Widget feature_create(Widget parent, char **keys);
Widget feature_design(Widget parent, char **keys);
Widget feature_size(Widget parent, char **keys);
Widget feature_review(Widget parent, char **keys);
Widget feature_accept(Widget parent, char **keys);
Widget feature_verify(Widget parent, char **keys);
Widget feature_return(Widget parent, char **keys);
Widget feature_reopen(Widget parent, char **keys);
Widget feature_add_note(Widget parent, char **keys);
Widget feature_cancel(Widget parent, char **keys);
Widget feature_track_create(Widget parent, char **keys);
Widget feature_reassign_owner(Widget parent, char **keys);
Widget feature_reassign_orig(Widget parent, char **keys);
Widget feature_reassign_comp(Widget parent, char **keys);
Widget feature_modify(Widget parent, char **keys);
Widget feature_show_details(Widget parent, char **keys);
Widget feature_show_process(Widget parent, char **keys);
void feature_show_change_history(Widget, XtPointer, XtPointer);
void feature_show_sizing_records(Widget, XtPointer, XtPointer);
void feature_show_verify_records(Widget, XtPointer, XtPointer);
void feature_show_tracks(Widget, XtPointer, XtPointer);
void feature_show_approval_records(Widget, XtPointer, XtPointer);
void feature_show_fix_records(Widget, XtPointer, XtPointer);
void feature_show_test_records(Widget, XtPointer, XtPointer);
void feature_show_inclusions(Widget, XtPointer, XtPointer);
extern Widget featureCreateW;  // kept by the window's actions, forgotten at every build
extern Widget featureTrackCreateW;  // kept by the window's actions, forgotten at every build
// ---- environment lists (7) ----
Widget environment_create(Widget parent, char **keys);
Widget environment_delete(Widget parent, char **keys);
Widget environment_reassign(Widget parent, char **keys);
extern Widget environmentCreateW;  // kept by the window's actions, forgotten at every build
// ---- files (8) ----
Widget file_create(Widget parent, char **keys);
Widget file_out(Widget parent, char **keys);
Widget file_in(Widget parent, char **keys);
Widget file_extract(Widget parent, char **keys);
Widget file_lock(Widget parent, char **keys);
Widget file_unlock(Widget parent, char **keys);
Widget file_link(Widget parent, char **keys);
Widget file_undo(Widget parent, char **keys);
Widget file_recreate(Widget parent, char **keys);
Widget file_delete(Widget parent, char **keys);
Widget file_destroy(Widget parent, char **keys);
Widget file_rename(Widget parent, char **keys);
Widget file_reassign_comp(Widget parent, char **keys);
Widget file_modify(Widget parent, char **keys);
Widget file_show_content(Widget parent, char **keys);
Widget file_show_details(Widget parent, char **keys);
Widget file_show_differences(Widget parent, char **keys);
extern Widget fileCreateW;  // kept by the window's actions, forgotten at every build
extern Widget environmentCreateW;
Widget environment_create(Widget parent, char **presets);
Widget build_create_env_box(Widget parent, char **presets, int window, XtCallbackProc cancelHandler,
                            unsigned char applyFlag, int helpEntry);
Widget environment_delete(Widget parent, char **presets);
Widget environment_reassign(Widget parent, char **presets);
// ---- files (8) ----
Widget file_out(Widget parent, char **presets);
Widget file_in(Widget parent, char **presets);
Widget file_extract(Widget parent, char **presets);
Widget file_lock(Widget parent, char **presets);
Widget file_unlock(Widget parent, char **presets);
Widget file_link(Widget parent, char **presets);
Widget file_undo(Widget parent, char **presets);
Widget file_recreate(Widget parent, char **presets);
Widget file_delete(Widget parent, char **presets);
Widget file_destroy(Widget parent, char **presets);
Widget file_rename(Widget parent, char **presets);
Widget file_reassign_comp(Widget parent, char **presets);
Widget file_modify(Widget parent, char **presets);
Widget file_show_content(Widget parent, char **presets);
Widget file_show_details(Widget parent, char **presets);
extern Widget fileCreateW;
Widget file_create(Widget parent, char **presets);
void file_create_OK(Widget w, XtPointer dialog, XtPointer callData);
void add_file_type_toggle(struct DialogRec *record);
void file_import(Widget button, XtPointer createRecord, XtPointer callData);
void file_import_OK(Widget w, XtPointer dialog, XtPointer callData);
void file_import_defActCB(Widget list, XtPointer importRecord, XtPointer callData);
void append_choices_file(Widget text, const char *value);
int buildFileList(const char *directory, Widget list);
char **dirwalk(const char *directory, int *count, char **table, int *tableSize);
char **append_item(char **table, int index, const char *name, int *tableSize);
int qcomp(const void *a, const void *b);
void tableToList(char **names, int count, ListItemTable *itemTable);
Widget file_show_differences(Widget parent, char **presets);
void compare_radioCB(Widget toggle, XtPointer dialog, XtPointer callData);
void device_radioCB(Widget toggle, XtPointer dialog, XtPointer callData);
void file_show_diff_OK(Widget w, XtPointer dialog, XtPointer callData);
// The OK and Apply action of Show File Differences (file_show_diff_OK unless
// a program built on the client binds its own).
extern XtCallbackProc fileShowDiffOk;
struct DialogRec;
int build_file_command(DialogRec *r, char *command, char *path, char *release, char *version, int expandKeywords,
                       int firstField);
// ---- fix records (9) ----
// The record actions of the list windows share one shape: a question box
// (or a dialog for the extra values) over the selected lines, a field
// dialog for the keys when nothing is selected, a report per selected line
// or a report dialog for the Show items (fixCB.cpp).
struct ToggleGroup;
struct SelectionRecord;
struct FieldRow;  // one row of a field dialog (actionkit.h)
// One record action: its selection template, question message (0: the
// selected lines get a dialog of selectionFields instead), title message,
// command stem and fields of the dialog without selection, help entries of
// the question box (or selection dialog) and of the field dialog.
struct RecordAction {
    const char *templ;
    int question;
    int title;
    const char *stem;
    const FieldRow *fields;
    int fieldCount;
    const FieldRow *selectionFields;
    int selectionCount;
    int boxHelp, dialogHelp;
};
Widget record_action(const RecordAction &action, int window, Widget parent, char **initialValues);
Widget record_show(int window, Widget parent, char **initialValues, void (*fill)(char *, SelectionRecord *),
                   const char *stem, int title, const char *whereTail, const FieldRow *fields, int count,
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
Widget fix_create(Widget parent, char **keys);
Widget fix_complete(Widget parent, char **keys);
Widget fix_activate(Widget parent, char **keys);
Widget fix_delete(Widget parent, char **keys);
Widget fix_reassign(Widget parent, char **keys);
Widget fix_show_notes(Widget parent, char **keys);
void fix_show_change_history(Widget, XtPointer, XtPointer);
extern Widget fixCreateW;  // kept by the window's actions, forgotten at every build
// ---- host lists (10) ----
Widget host_create(Widget parent, char **keys);
Widget host_delete(Widget parent, char **keys);
extern Widget hostCreateW;  // kept by the window's actions, forgotten at every build
// ---- levels (11) ----
extern Widget levelCreateW, levelInclusionCreateW;
Widget level_create(Widget parent, char **keys);
Widget level_extract(Widget parent, char **keys);
Widget level_check(Widget parent, char **keys);
Widget level_commit(Widget parent, char **keys);
Widget level_complete(Widget parent, char **keys);
Widget level_delete(Widget parent, char **keys);
Widget level_inclusion_create(Widget parent, char **keys);
Widget level_rename(Widget parent, char **keys);
Widget level_reassign_owner(Widget parent, char **keys);
Widget level_modify(Widget parent, char **keys);
Widget level_details(Widget parent, char **keys);
void level_show_members(Widget, XtPointer, XtPointer);
// ---- level members (12) ----
extern Widget inclusionCreateW;
Widget build_create_inclusion_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
Widget inclusion_create(Widget parent, char **keys);
Widget inclusion_delete(Widget parent, char **keys);
void inclusion_show_change_history(Widget, XtPointer, XtPointer);
extern Widget levelCreateW;  // kept by the window's actions, forgotten at every build
extern Widget levelInclusionCreateW;  // kept by the window's actions, forgotten at every build
// ---- level members (12) ----
Widget inclusion_create(Widget parent, char **keys);
Widget inclusion_delete(Widget parent, char **keys);
void inclusion_show_change_history(Widget, XtPointer, XtPointer);
extern Widget inclusionCreateW;  // kept by the window's actions, forgotten at every build
// ---- notification lists (13) ----
extern Widget notifyCreateW;  // the kept Add Notification dialog; the window's builder clears it
Widget build_create_notify_box(Widget parent, char **initialValues, int window, XtCallbackProc cancelCallback,
                               unsigned char withApply, int helpEntry);
Widget notify_create(Widget parent, char **initialValues);
Widget notify_delete(Widget parent, char **initialValues);
Widget notify_show_actions(Widget parent, char **initialValues);
// The Add Notification dialog, also of the Components window.
Widget build_create_notify_box(Widget parent, char **keys, int window, XtCallbackProc cancel, unsigned char apply, int help);
// ---- releases (14) ----
Widget release_create(Widget parent, char **keys);
Widget release_extract(Widget parent, char **keys);
Widget release_link(Widget parent, char **keys);
Widget release_recreate(Widget parent, char **keys);
Widget release_delete(Widget parent, char **keys);
Widget release_approver_create(Widget parent, char **keys);
Widget release_environment_create(Widget parent, char **keys);
Widget release_rename(Widget parent, char **keys);
Widget release_reassign_owner(Widget parent, char **keys);
Widget release_reassign_comp(Widget parent, char **keys);
Widget release_modify(Widget parent, char **keys);
Widget release_show_details(Widget parent, char **keys);
Widget release_show_locked(Widget parent, char **keys);
Widget release_show_process(Widget parent, char **keys);
void release_show_approver_lists(Widget, XtPointer, XtPointer);
void release_show_env_lists(Widget, XtPointer, XtPointer);
void release_show_files(Widget, XtPointer, XtPointer);
void release_show_tracks(Widget, XtPointer, XtPointer);
void release_show_levels(Widget, XtPointer, XtPointer);
extern Widget releaseCreateW;  // kept by the window's actions, forgotten at every build
extern Widget releaseApproverCreateW;  // kept by the window's actions, forgotten at every build
extern Widget releaseEnvironmentCreateW;  // kept by the window's actions, forgotten at every build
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
Widget notify_create(Widget parent, char **keys);
Widget notify_delete(Widget parent, char **keys);
Widget notify_show_actions(Widget parent, char **keys);
extern Widget notifyCreateW;  // kept by the window's actions, forgotten at every build
// ---- releases (14) ----
extern Widget releaseCreateW, releaseApproverCreateW, releaseEnvironmentCreateW;
Widget release_create(Widget parent, char **presets);
Widget release_extract(Widget parent, char **presets);
void release_extract_radioCB(Widget toggle, XtPointer dialog, XtPointer callData);
Widget release_link(Widget parent, char **presets);
void release_link_radioCB(Widget toggle, XtPointer dialog, XtPointer callData);
Widget release_recreate(Widget parent, char **presets);
Widget release_delete(Widget parent, char **presets);
Widget release_approver_create(Widget parent, char **presets);
Widget release_environment_create(Widget parent, char **presets);
Widget release_rename(Widget parent, char **presets);
Widget release_reassign_owner(Widget parent, char **presets);
Widget release_reassign_comp(Widget parent, char **presets);
Widget release_modify(Widget parent, char **presets);
Widget release_show_details(Widget parent, char **presets);
Widget release_show_locked(Widget parent, char **presets);
Widget release_show_process(Widget parent, char **presets);
void release_show_approver_lists(Widget, XtPointer, XtPointer);
void release_show_env_lists(Widget, XtPointer, XtPointer);
void release_show_files(Widget, XtPointer, XtPointer);
void release_show_tracks(Widget, XtPointer, XtPointer);
void release_show_levels(Widget, XtPointer, XtPointer);
// ---- sizing records (15) ----
Widget sizing_create(Widget parent, char **keys);
Widget sizing_accept(Widget parent, char **keys);
Widget sizing_reject(Widget parent, char **keys);
Widget sizing_delete(Widget parent, char **keys);
Widget sizing_reassign(Widget parent, char **keys);
Widget sizing_show_details(Widget parent, char **keys);
Widget sizing_show_notes(Widget parent, char **keys);
extern Widget sizingCreateW;  // kept by the window's actions, forgotten at every build
// ---- test records (16) ----
Widget test_rec_accept(Widget parent, char **keys);
Widget test_rec_reject(Widget parent, char **keys);
Widget test_rec_abstain(Widget parent, char **keys);
Widget test_rec_reassign(Widget parent, char **keys);
Widget test_rec_show_notes(Widget parent, char **keys);
// ---- tracks (17) ----
Widget track_create(Widget parent, char **keys);
Widget track_integrate(Widget parent, char **keys);
Widget track_linkage(Widget parent, char **keys);
Widget track_commit(Widget parent, char **keys);
Widget track_test(Widget parent, char **keys);
Widget track_complete(Widget parent, char **keys);
Widget track_fix(Widget parent, char **keys);
Widget track_cancel(Widget parent, char **keys);
Widget track_reassign_owner(Widget parent, char **keys);
Widget track_modify(Widget parent, char **keys);
Widget track_create_linkage(Widget parent, char **keys);
Widget track_delete_linkage(Widget parent, char **keys);
Widget track_show_details(Widget parent, char **keys);
Widget track_show_notes(Widget parent, char **keys);
extern Widget trackCreateW;
Widget track_create(Widget parent, char **presets);
Widget build_create_track_box(Widget parent, char **presets, int window, XtCallbackProc cancelCallback,
                              unsigned char applyFlag, int helpEntry);
Widget track_integrate(Widget parent, char **presets);
Widget track_linkage(Widget parent, char **presets);
Widget track_commit(Widget parent, char **presets);
Widget track_test(Widget parent, char **presets);
Widget track_complete(Widget parent, char **presets);
Widget track_fix(Widget parent, char **presets);
Widget track_cancel(Widget parent, char **presets);
Widget track_reassign_owner(Widget parent, char **presets);
Widget track_modify(Widget parent, char **presets);
Widget track_create_linkage(Widget parent, char **presets);
Widget track_delete_linkage(Widget parent, char **presets);
Widget track_show_details(Widget parent, char **presets);
Widget track_show_notes(Widget parent, char **presets);
void track_show_change_history(Widget, XtPointer, XtPointer);
void track_show_approval_records(Widget, XtPointer, XtPointer);
void track_show_fix_records(Widget, XtPointer, XtPointer);
void track_show_test_records(Widget, XtPointer, XtPointer);
void track_show_inclusions(Widget, XtPointer, XtPointer);
extern Widget trackCreateW;  // kept by the window's actions, forgotten at every build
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
Widget user_create(Widget parent, char **keys);
Widget user_recreate(Widget parent, char **keys);
Widget user_delete(Widget parent, char **keys);
Widget user_host_create(Widget parent, char **keys);
Widget user_rename(Widget parent, char **keys);
Widget user_modify(Widget parent, char **keys);
Widget user_show_details(Widget parent, char **keys);
void user_show_host_lists(Widget, XtPointer, XtPointer);
extern Widget userCreateW;  // kept by the window's actions, forgotten at every build
extern Widget userHostCreateW;  // kept by the window's actions, forgotten at every build
// ---- verification records (19) ----
Widget verify_accept(Widget parent, char **initialValues);
Widget verify_reject(Widget parent, char **initialValues);
Widget verify_abstain(Widget parent, char **initialValues);
Widget verify_reassign(Widget parent, char **initialValues);
Widget verify_show_notes(Widget parent, char **initialValues);
Widget verify_accept(Widget parent, char **keys);
Widget verify_reject(Widget parent, char **keys);
Widget verify_abstain(Widget parent, char **keys);
Widget verify_reassign(Widget parent, char **keys);
Widget verify_show_notes(Widget parent, char **keys);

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
// ---- features (6) ----
// ---- environment lists (7) ----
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
// ---- fix records (9) ----
// ---- host lists (10) ----
// ---- levels (11) ----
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
extern Widget levelCreateW;  // kept by the window's actions, forgotten at every build
extern Widget levelInclusionCreateW;  // kept by the window's actions, forgotten at every build
// ---- level members (12) ----
Widget inclusion_create(Widget parent, char **keys);
Widget inclusion_delete(Widget parent, char **keys);
void inclusion_show_change_history(Widget, XtPointer, XtPointer);
extern Widget inclusionCreateW;  // kept by the window's actions, forgotten at every build
// ---- notification lists (13) ----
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
// ---- test records (16) ----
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
void track_show_change_history(Widget, XtPointer, XtPointer);
void track_show_approval_records(Widget, XtPointer, XtPointer);
void track_show_fix_records(Widget, XtPointer, XtPointer);
void track_show_test_records(Widget, XtPointer, XtPointer);
void track_show_inclusions(Widget, XtPointer, XtPointer);
extern Widget trackCreateW;  // kept by the window's actions, forgotten at every build
// ---- users (18) ----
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

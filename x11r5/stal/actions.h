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
Widget access_create(Widget parent, char **keys);
Widget access_delete(Widget parent, char **keys);
Widget access_restrict(Widget parent, char **keys);
Widget access_show_actions(Widget parent, char **keys);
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
extern Widget approvalCreateW;  // kept by the window's actions, forgotten at every build
// ---- approver lists (2) ----
Widget approver_create(Widget parent, char **keys);
Widget approver_delete(Widget parent, char **keys);
extern Widget approverCreateW;  // kept by the window's actions, forgotten at every build
// ---- change history (3) ----
// ---- components (4) ----
// ---- defects (5) ----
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
void defect_show_change_history(Widget, XtPointer, XtPointer);
void defect_show_sizing_records(Widget, XtPointer, XtPointer);
void defect_show_verify_records(Widget, XtPointer, XtPointer);
void defect_show_tracks(Widget, XtPointer, XtPointer);
void defect_show_approval_records(Widget, XtPointer, XtPointer);
void defect_show_fix_records(Widget, XtPointer, XtPointer);
void defect_show_test_records(Widget, XtPointer, XtPointer);
void defect_show_inclusions(Widget, XtPointer, XtPointer);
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
// ---- fix records (9) ----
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
// ---- level members (12) ----
// ---- notification lists (13) ----
Widget notify_create(Widget parent, char **keys);
Widget notify_delete(Widget parent, char **keys);
Widget notify_show_actions(Widget parent, char **keys);
extern Widget notifyCreateW;  // kept by the window's actions, forgotten at every build
// ---- releases (14) ----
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
// ---- users (18) ----
// ---- verification records (19) ----
Widget verify_accept(Widget parent, char **keys);
Widget verify_reject(Widget parent, char **keys);
Widget verify_abstain(Widget parent, char **keys);
Widget verify_reassign(Widget parent, char **keys);
Widget verify_show_notes(Widget parent, char **keys);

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
Widget build_create_approver_box(Widget parent, char **presets, int window, XtCallbackProc cancelCallback,
                                 unsigned char applyFlag, int helpEntry);
// ---- change history (3) ----
// ---- components (4) ----
// ---- defects (5) ----
// ---- features (6) ----
// ---- environment lists (7) ----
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
// ---- fix records (9) ----
// ---- host lists (10) ----
// ---- levels (11) ----
// ---- level members (12) ----
// ---- notification lists (13) ----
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
// ---- test records (16) ----
// ---- tracks (17) ----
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
// ---- users (18) ----
// ---- verification records (19) ----

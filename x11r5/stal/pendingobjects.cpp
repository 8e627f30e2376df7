// pendingobjects.cpp - first forms of the actions that the menus of the
// Levels, Level Members, Components, Users, Files, Releases and Tracks
// windows call, and of the dialogs those actions keep: each action records
// its call (actions.h) and opens nothing, each kept dialog starts as none.
// The action files replace these as they are built.
#include "actions.h"

// Components
Widget componentCreateW = nullptr;
Widget componentDefectCreateW = nullptr;
Widget componentFeatureCreateW = nullptr;
Widget componentAccessCreateW = nullptr;
Widget componentNotifyCreateW = nullptr;
PENDING_DISPATCH(component_create)
PENDING_DISPATCH(component_link)
PENDING_DISPATCH(component_unlink)
PENDING_DISPATCH(component_recreate)
PENDING_DISPATCH(component_delete)
PENDING_DISPATCH(component_defect_create)
PENDING_DISPATCH(component_feature_create)
PENDING_DISPATCH(component_access_create)
PENDING_DISPATCH(component_notify_create)
PENDING_DISPATCH(component_rename)
PENDING_DISPATCH(component_reassign_owner)
PENDING_DISPATCH(component_modify)
PENDING_DISPATCH(component_show_details)
PENDING_DISPATCH(component_show_process)
PENDING_CALLBACK(component_show_access_lists)
PENDING_CALLBACK(component_show_notify_lists)
PENDING_CALLBACK(component_show_files)
PENDING_CALLBACK(component_show_releases)
PENDING_CALLBACK(component_show_defects)
PENDING_CALLBACK(component_show_features)
PENDING_CALLBACK(component_show_defect_open)
PENDING_CALLBACK(component_show_defect_design)
PENDING_CALLBACK(component_show_defect_size)
PENDING_CALLBACK(component_show_defect_review)
PENDING_CALLBACK(component_show_defect_working)
PENDING_CALLBACK(component_show_defect_verify)
PENDING_CALLBACK(component_show_defect_returned)
PENDING_CALLBACK(component_show_defect_canceled)
PENDING_CALLBACK(component_show_defect_closed)
PENDING_CALLBACK(component_show_feature_open)
PENDING_CALLBACK(component_show_feature_design)
PENDING_CALLBACK(component_show_feature_size)
PENDING_CALLBACK(component_show_feature_review)
PENDING_CALLBACK(component_show_feature_working)
PENDING_CALLBACK(component_show_feature_verify)
PENDING_CALLBACK(component_show_feature_returned)
PENDING_CALLBACK(component_show_feature_canceled)
PENDING_CALLBACK(component_show_feature_closed)

// Files
Widget fileCreateW = nullptr;
PENDING_DISPATCH(file_create)
PENDING_DISPATCH(file_out)
PENDING_DISPATCH(file_in)
PENDING_DISPATCH(file_extract)
PENDING_DISPATCH(file_lock)
PENDING_DISPATCH(file_unlock)
PENDING_DISPATCH(file_link)
PENDING_DISPATCH(file_undo)
PENDING_DISPATCH(file_recreate)
PENDING_DISPATCH(file_delete)
PENDING_DISPATCH(file_destroy)
PENDING_DISPATCH(file_rename)
PENDING_DISPATCH(file_reassign_comp)
PENDING_DISPATCH(file_modify)
PENDING_DISPATCH(file_show_content)
PENDING_DISPATCH(file_show_details)
PENDING_DISPATCH(file_show_differences)

// Levels
Widget levelCreateW = nullptr;
Widget levelInclusionCreateW = nullptr;
PENDING_DISPATCH(level_create)
PENDING_DISPATCH(level_extract)
PENDING_DISPATCH(level_check)
PENDING_DISPATCH(level_commit)
PENDING_DISPATCH(level_complete)
PENDING_DISPATCH(level_delete)
PENDING_DISPATCH(level_inclusion_create)
PENDING_DISPATCH(level_rename)
PENDING_DISPATCH(level_reassign_owner)
PENDING_DISPATCH(level_modify)
PENDING_DISPATCH(level_details)
PENDING_CALLBACK(level_show_members)

// Level members
Widget inclusionCreateW = nullptr;
PENDING_DISPATCH(inclusion_create)
PENDING_DISPATCH(inclusion_delete)

// Releases
Widget releaseCreateW = nullptr;
Widget releaseApproverCreateW = nullptr;
Widget releaseEnvironmentCreateW = nullptr;
PENDING_DISPATCH(release_create)
PENDING_DISPATCH(release_extract)
PENDING_DISPATCH(release_link)
PENDING_DISPATCH(release_recreate)
PENDING_DISPATCH(release_delete)
PENDING_DISPATCH(release_approver_create)
PENDING_DISPATCH(release_environment_create)
PENDING_DISPATCH(release_rename)
PENDING_DISPATCH(release_reassign_owner)
PENDING_DISPATCH(release_reassign_comp)
PENDING_DISPATCH(release_modify)
PENDING_DISPATCH(release_show_details)
PENDING_DISPATCH(release_show_locked)
PENDING_DISPATCH(release_show_process)
PENDING_CALLBACK(release_show_approver_lists)
PENDING_CALLBACK(release_show_env_lists)
PENDING_CALLBACK(release_show_files)
PENDING_CALLBACK(release_show_tracks)
PENDING_CALLBACK(release_show_levels)

// Tracks
Widget trackCreateW = nullptr;
PENDING_DISPATCH(track_create)
PENDING_DISPATCH(track_integrate)
PENDING_DISPATCH(track_linkage)
PENDING_DISPATCH(track_commit)
PENDING_DISPATCH(track_test)
PENDING_DISPATCH(track_complete)
PENDING_DISPATCH(track_fix)
PENDING_DISPATCH(track_cancel)
PENDING_DISPATCH(track_reassign_owner)
PENDING_DISPATCH(track_modify)
PENDING_DISPATCH(track_create_linkage)
PENDING_DISPATCH(track_delete_linkage)
PENDING_DISPATCH(track_show_details)
PENDING_DISPATCH(track_show_notes)
PENDING_CALLBACK(track_show_change_history)
PENDING_CALLBACK(track_show_approval_records)
PENDING_CALLBACK(track_show_fix_records)
PENDING_CALLBACK(track_show_test_records)
PENDING_CALLBACK(track_show_inclusions)

// Users
Widget userCreateW = nullptr;
Widget userHostCreateW = nullptr;
PENDING_DISPATCH(user_create)
PENDING_DISPATCH(user_recreate)
PENDING_DISPATCH(user_delete)
PENDING_DISPATCH(user_host_create)
PENDING_DISPATCH(user_rename)
PENDING_DISPATCH(user_modify)
PENDING_DISPATCH(user_show_details)
PENDING_CALLBACK(user_show_host_lists)

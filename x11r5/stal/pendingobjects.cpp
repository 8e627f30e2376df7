// pendingobjects.cpp - first forms of the actions that the menus of the
// Levels, Level Members, Components, Users, Files, Releases and Tracks
// windows call, and of the dialogs those actions keep: each action records
// its call (actions.h) and opens nothing, each kept dialog starts as none.
// The action files replace these as they are built.
#include "actions.h"

// Components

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

// Level members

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

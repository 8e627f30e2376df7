// txtrack.h - tracks and the records hung on them: the track lookups, the
// authority test of the track transactions, the creation of a track with
// its approval and test records, the move into fix, the operations on the
// approval, test and fix rows of a track, the approver list as the track
// creation reads it, and the display callbacks of the approver, approval
// and environment views.
//
// Everything here runs in the worker inside the calling transaction and
// never commits; lookups zero-fill the caller's records first and return 0
// or the number of the message they loaded into the message buffer.
#pragma once

#include <cstdio>
#include <string>

#include "db.h"

struct ChangeExtractViewRecord;

// The states of a track, as TRACKS.STATE stores them.
constexpr const char *TRACK_APPROVE = "approve";
constexpr const char *TRACK_FIX = "fix";
constexpr const char *TRACK_INTEGRATE = "integrate";
constexpr const char *TRACK_COMMIT = "commit";
constexpr const char *TRACK_TEST = "test";
constexpr const char *TRACK_COMPLETE = "complete";

// ---------------------------------------------------------------------------
// Track records and lookups.

// Reads the track of the defect or feature name in the release: the
// release (475, 476), the item (1560) and its TRACKS row (145 with release,
// kind word and name).  The lock variant keeps the TRACKS row locked until
// the transaction ends.
int trackGet(const char *name, const char *release, DefectRecord *item, ReleaseRecord *rel, TrackRecord *track,
             char *msgBuff);
int trackGetLock(const char *name, const char *release, DefectRecord *item, ReleaseRecord *rel, TrackRecord *track,
                 char *msgBuff);
// 1 when the pair has a track, else 0.
int trackExists(int releaseId, int defectId);
// 0 when the acting user is a superuser, is ownerId, or holds action on
// component compId; else message 287 (action) is loaded and returned.
int trackAccess(int compId, int ownerId, const char *action, char *msgBuff);
// Inserts the track of item in rel with id, owned by ownerId (0: the acting
// user), target when given; gives it its test records ("notReady") and
// approval records ("ready", the approvers told with message 170); without
// any approval record it moves on to fix at once.  Returns id.
int trackAdd(const DefectRecord *item, const ReleaseRecord *rel, const char *target, int ownerId, int id);
// Moves the track into fix, makes its fix records ready and queues message
// 184.  Returns 0.
int trackFix(const TrackRecord *track, const DefectRecord *item, const ReleaseRecord *rel);
// 1 when no track of the defect or feature is outside "complete" (also
// when it has none), else 0.
int tracksAreComplete(int defectId);
// Copies the kind word of item into kindWord (KIND_WORD_SIZE bytes) when
// kindWord is given.
void trackCopyKind(char *kindWord, const DefectRecord *item);

// ---------------------------------------------------------------------------
// Transition steps (tracksteps.cpp).  None commits; each queues its notice.

// State "integrate"; message 185 (release, kind, name, acting login).
int trackIntegrate(const DefectRecord *item, const TrackRecord *track, const ReleaseRecord *rel, const char *name);
// State "complete"; the open test records go; the item is offered to the
// automatic verification; message 183.  Returns 0.
int trackComplete(const DefectRecord *item, const TrackRecord *track, const ReleaseRecord *rel);
// State "commit" with actual as its actual level ("" for none).  Returns 0.
int trackCommit(int trackId, const char *actual);
// Commits the track without a level: "commit", then every change of the
// track into its file unless trackNewerVersionCommitted holds (warning 1279
// in msgBuff).  Returns 0.
int trackCommitNoLevel(int trackId, char *msgBuff);
// 1 when another track already committed a newer version of the change's
// file (1279 appended), else 0.
int trackNewerVersionCommitted(const ChangeExtractViewRecord *change, const char *date, char *msgBuff);
// The level commit's and level complete's steps for one track of the level.
void trackIdChangeStateCommit(int trackId, const char *levelName);
void trackIdChangeStateTest(int trackId);
// Gives a track entering test a "ready" record for every environment of
// the release that it has none for, and makes all its records ready.
void trackEnterTest(const TrackRecord *track, const ReleaseRecord *rel, const DefectRecord *item);

// ---------------------------------------------------------------------------
// Linkage groups (linkage.cpp).

// Inserts the track's row in group groupId.  Returns 0.
int linkageAdd(int trackId, int groupId);
// The track's row: 0, or 1 when the track is in no group (record zeroed).
int linkageGet(int trackId, LinkageRecord *linkage);
// Every row of group oldGroupId joins group newGroupId.  Returns 0.
int linkageMergeGroups(int newGroupId, int oldGroupId);
// Takes the track of linkage out of its group; a group left with one
// member is dissolved, a group named after the leaving track is renamed
// after a remaining one.  Returns 0.
int linkageDrop(const LinkageRecord *linkage);

// ---------------------------------------------------------------------------
// The approval, test and fix rows of a track.

// An approval record of the pair in "ready", dated now.  Returns 0.
int approvalAdd(int trackId, int userId);
// Deletes every approval record of the track (0), or those in "ready" (0).
int deleteApprovalRecords(const TrackRecord *track);
int deleteActiveApprovalRecords(const TrackRecord *track);
// A test record of the track for the environment and tester in state,
// dated now.  Returns 0.
int testAdd(int trackId, const char *envName, int userId, const char *state);
// The level text of the test notices: the level the track was committed
// in, else message 636 without its blanks and line ends ("none.").
std::string testLevelText(int trackId);
// Makes every test record of the track "ready" and tells each tester.
void testActivate(int trackId, const ReleaseRecord *rel, const DefectRecord *item);
// Deletes the track's test records in "ready" or "notReady", or all.
void testFreeActive(int trackId);
void testFreeAll(int trackId);
// 1 when the track has any test record, else 0.
int anyTestExists(int trackId);
// The fix record of the track and component: 0, or 1 when there is none.
int fixGet(int trackId, int compId, FixRecord *fix);
// Inserts a fix record and mails its owner from a child process.  Returns
// the child's exit code, or 1 when no pipe could be made.
int fixAdd(int trackId, int compId, int ownerId, const char *state, char *msgBuff);
// Queues the notice text from a child process running as the real user:
// to userId (0: none) and the subscribers of compId for action (NULL:
// none), without the acting user's address; what the child writes is
// appended to msgBuff.  Waits for the child (its id in gc_pid meanwhile).
// Returns its exit code, or 1 when no pipe could be made; a failed fork
// ends the worker.
int fixNoticeChild(int userId, int compId, const char *action, const char *text, char *msgBuff);
// Deletes every fix record of the track.  Returns 0.
int fixesDrop(int trackId);
// Turns the track's "notReady" fix records "ready" and tells their owners.
// Returns 0.
int fixesActive(int trackId);

// ---------------------------------------------------------------------------
// The fix and test transactions' helpers (fix.cpp, test.cpp).

// 1 when the fix record of the pair exists, else 0.
int fixExists(int trackId, int compId);
// 1 when the track has at least one "complete" fix record and none in
// another state, else 0 (a track without records is not done).
int fixesDone(int trackId);
// 0 when the acting user is a superuser or holds action on component
// compId; else message 1175 (action) is loaded and returned.
int testAccess(int compId, const char *action, char *msgBuff);
// 1 when no test record of the track is outside "accept", "reject" and
// "abstain" (also when it has none), else 0.
int testsComplete(int trackId);
// 1 when the test record of the triple exists, else 0.
int testExists(int trackId, const char *envName, int userId);
// Appends the track's test records to list (one TestRecord per item, freed
// with free); returns the list's size.
int testGetList(int trackId, List *list);

// ---------------------------------------------------------------------------
// Approver lists and approval records.

// Appends the APPROVERVIEW rows of the release to list (one
// ApproverViewRecord per item, freed with free) and returns the list's size.
int approverGetList(int releaseId, List *list);
// 1 when the approval record of the pair exists, else 0.
int approvalExists(int trackId, int userId);
// 0 when the acting user is a superuser, is ownerId, or holds action on
// component compId; else message 299 (action) is loaded and returned.
int approvalAccess(int compId, int ownerId, const char *action, char *msgBuff);
// The approval record of the track and the user of login: the lookup's
// message (154, 151) when the login fails; 0, or 1 (no message) when the
// user has no record.
int approvalGet(int trackId, const char *login, ApprovalRecord *approval, char *msgBuff);
// 1 when no approval record of the track is outside "accept" and "abstain".
int approvalsDone(int trackId);

// ---------------------------------------------------------------------------
// Display callbacks (ApproverView, ApprovalView, EnvView).
int approverViewSDisplay(void *row, const char *format, FILE *stream);
int approverViewRDisplay(void *row, const char *format, FILE *stream);
int approverViewTDisplay(void *row, const char *format, FILE *stream);
int approvalViewSDisplay(void *row, const char *format, FILE *stream);
int approvalViewRDisplay(void *row, const char *format, FILE *stream);
int approvalViewTDisplay(void *row, const char *format, FILE *stream);
int envViewSDisplay(void *row, const char *format, FILE *stream);
int envViewRDisplay(void *row, const char *format, FILE *stream);
int envViewTDisplay(void *row, const char *format, FILE *stream);
// TrackView: stanza, raw, table, the long form with the track's records,
// and the process settings of the track's release (trackview.cpp).
int trackViewSDisplay(void *row, const char *format, FILE *stream);
int trackViewRDisplay(void *row, const char *format, FILE *stream);
int trackViewTDisplay(void *row, const char *format, FILE *stream);
int trackViewLDisplay(void *row, const char *format, FILE *stream);
int trackProcessViewDisplay(void *row, const ReleaseRecord *rel, const char *format, FILE *stream);
// FixView and TestView.
int fixViewSDisplay(void *row, const char *format, FILE *stream);
int fixViewRDisplay(void *row, const char *format, FILE *stream);
int fixViewTDisplay(void *row, const char *format, FILE *stream);
int testViewSDisplay(void *row, const char *format, FILE *stream);
int testViewRDisplay(void *row, const char *format, FILE *stream);
int testViewTDisplay(void *row, const char *format, FILE *stream);


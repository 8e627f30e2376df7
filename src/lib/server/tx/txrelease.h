// txrelease.h - releases: the lookups that turn a release name into a
// record, the release authority test, and the release processes with the
// five subprocess switches that a release keeps in its own row.
//
// Lookups zero-fill the caller's record first and return 0 or the number of
// the message they loaded into the message buffer.
#pragma once

#include "db.h"

// ---------------------------------------------------------------------------
// Lookups and the authority test.

// The active release of name: 0; 475 (name) when there is none, 476 (name,
// drop date) when it is deleted.
int releaseGet(const char *name, ReleaseRecord *release, char *msgBuff);
// As releaseGet, but a deleted release is returned as well (only 475).
int releaseGetAnyState(const char *name, ReleaseRecord *release, char *msgBuff);
// The RELEASEVIEW row of name, deleted releases included: 0 or 475.
int releaseViewGet(const char *name, ReleaseViewRecord *view, char *msgBuff);
// 1 when a release of that name exists or existed, else 0.
int releaseExists(const char *name);
// 0 when the acting user is a superuser, the release's owner, or holds the
// action on the release's component (accessFind); else message 525
// (release name).
int releaseAccess(const ReleaseRecord *release, const char *action, char *msgBuff);
int releaseAccess(const ReleaseViewRecord *view, const char *action, char *msgBuff);
// 1 when the release is under tracking ("yes" in binding), else 0.
int releaseBindingOn(const ReleaseRecord *release);

// ---------------------------------------------------------------------------
// Release processes.

// "yes" when one of the rows of a release process (ProcessConfigRecord
// items, as dbgRelProcGetList gives them) has word, else "no".
const char *qryRelSubProc(List *rows, const char *word);

// The switches that the rows of a release process give, in the order
// tracking (binding and track), approval, fix, level, test; a "none" row
// makes all five "no".
struct RelSwitches {
    const char *track, *approve, *fix, *lvl, *test;
};
RelSwitches relProcessSwitches(List *rows);

// The subprocess numbers that procConfig is asked about: 0 to 3 on a
// DefectRecord (the switches of its component), 4 to 8 on a ReleaseRecord.
enum ProcConfigItem : int {
    PROC_FEATURE_DSR = 0,
    PROC_FEATURE_VERIFY = 1,
    PROC_DEFECT_DSR = 2,
    PROC_DEFECT_VERIFY = 3,
    PROC_TRACK = 4,
    PROC_APPROVE = 5,
    PROC_FIX = 6,
    PROC_LEVEL = 7,
    PROC_TEST = 8,
};
// 1 when the subprocess item is in effect for the record, else 0.
int procConfig(const void *record, int item);
// The step that follows the end of fixing a track of the release: 3
// (integrate) with the level subprocess, else 6 (commit, then test) with
// the test subprocess, else 2 (commit, then complete).
int procConfigGetNextState(const ReleaseRecord *release);

// The checks of a switch that is to change (modify) or that a re-created
// release keeps, each with the release, the new value and what the call
// gives along; 0 or the message number loaded.
int releaseBindCheck(const ReleaseRecord *release, const char *value, char *msgBuff);
int releaseApproveCheck(const ReleaseRecord *release, const char *value, const char *approver, char *msgBuff);
int releaseFixCheck(const ReleaseRecord *release, const char *value, char *msgBuff);
int releaseLevelCheck(const ReleaseRecord *release, const char *value, char *msgBuff);
int releaseTestCheck(const ReleaseRecord *release, const char *value, const char *environment, const char *tester,
                     char *msgBuff);

// Puts the user of login on the release's approver list, queues its
// notification and writes its audit line ("ApproverCreate").  0 or the
// message number loaded (154, 151, 22, 21).
int procApproverCreate(const char *login, const ReleaseRecord *release, char *msgBuff);
// Puts the environment with its tester on the release's environment list,
// queues its notification and writes its audit line ("EnvCreate").  0 or
// the message number loaded (71, 154, 151, 72).
int procEnvCreate(const char *environment, const ReleaseRecord *release, const char *tester, char *msgBuff);

// ---------------------------------------------------------------------------
// The approver and environment lists of a release, as the release
// transactions need them.

// 0 when the acting user is a superuser, the release's owner or holds the
// action on the release's component; else message 22 (release name).
int approverAccess(const ReleaseRecord *release, const char *action, char *msgBuff);
// 1 when the user is on the release's approver list, else 0.
int approverExists(int releaseId, int userId);
// 0 when the acting user is a superuser, the release's owner or holds the
// action on the release's component; else message 71 (release name).
int envAccess(const ReleaseRecord *release, const char *action, char *msgBuff);
// 1 when the release's environment list has the environment, else 0.
int envExists(int releaseId, const char *environment);

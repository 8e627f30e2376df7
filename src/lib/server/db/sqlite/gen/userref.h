// userref.h - the user reference checks: tests over USERS that find whether
// other rows still name a user (check-outs, access and notification lists,
// approvers, testers, owners of components and releases, owners and
// originators of records still active), whether the family keeps another
// active superuser (with a host list), and which user the restore program
// moves into ID 1.  Every one takes the user's id and returns 1 or 0.
#pragma once

int dbgOtherSupersExist(int id);
int dbgOtherSupersWithHostsExist(int id);
int dbgUserHasFilesOut(int id);
int dbgUserHasAccess(int id);
int dbgUserHasNotify(int id);
int dbgUserIsApprover(int id);
int dbgUserIsTester(int id);
int dbgUserIsCompOwner(int id);
int dbgUserIsRelOwner(int id);
int dbgUserIsActiveDefectOwner(int id);
int dbgUserIsActiveDefectOrigin(int id);
int dbgUserIsActiveFeatureOwner(int id);
int dbgUserIsActiveFeatureOrigin(int id);
int dbgUserIsActiveTrackOwner(int id);
int dbgUserIsActiveLevelOwner(int id);
int dbgUserIsActiveSizeOwner(int id);
int dbgUserIsActiveTestOwner(int id);
int dbgUserIsActiveVerifyOwner(int id);
int dbgUserIsActiveApprovalOwner(int id);
int dbgUserIsActiveFixOwner(int id);
int dbgIsArchiveSuperUser(int id);

// The eighteen reference tests in the order in which the user-delete
// transaction runs them (it refuses with the message of the first that
// returns 1), each with the table whose rows it looks at.
struct UserReferenceTest {
    const char *table;
    int (*test)(int id);
};
inline constexpr UserReferenceTest userReferenceTests[] = {
    {"FILESOUT", dbgUserHasFilesOut},
    {"ACCESSTABLE", dbgUserHasAccess},
    {"NOTIFICATION", dbgUserHasNotify},
    {"APPROVERS", dbgUserIsApprover},
    {"ENVIRONMENTS", dbgUserIsTester},
    {"COMPONENTS", dbgUserIsCompOwner},
    {"RELEASES", dbgUserIsRelOwner},
    {"DEFECTS", dbgUserIsActiveDefectOwner},
    {"DEFECTS", dbgUserIsActiveDefectOrigin},
    {"DEFECTS", dbgUserIsActiveFeatureOwner},
    {"DEFECTS", dbgUserIsActiveFeatureOrigin},
    {"TRACKS", dbgUserIsActiveTrackOwner},
    {"LEVELS", dbgUserIsActiveLevelOwner},
    {"SIZES", dbgUserIsActiveSizeOwner},
    {"TESTS", dbgUserIsActiveTestOwner},
    {"VERIFY", dbgUserIsActiveVerifyOwner},
    {"APPROVALS", dbgUserIsActiveApprovalOwner},
    {"FIX", dbgUserIsActiveFixOwner},
};

// userref.cpp - the user reference checks: one COUNT over USERS each, with
// a sub-select over the table that may name the user.
//
// The user-delete transaction runs the two superuser tests (for a
// superuser) and then the eighteen reference tests in the order of this
// file, refusing with the message of the first that returns 1; the
// user-modify and host-delete transactions run the two superuser tests, so
// the family always keeps an active superuser who can connect from some
// host.  The restore program asks dbgIsArchiveSuperUser.
//
// A reference test counts the USERS row id when at least one row of the
// referring table names it, restricted where the test says to rows still
// active; the count is therefore 0 or 1, and 0 for an id without a user.
// The state and type words are compared exactly: a NULL STATE or TYPE never
// counts.  Runs in the worker and the restore program, inside the caller's
// transaction; it only reads.  Every database error takes the fatal-error
// path.
#include "db.h"

// The start of every statement here.
#define USERS_WITH "SELECT COUNT(*) FROM USERS WHERE "
// A reference test: user id named in the sub-select.
#define NAMED_IN(sub) USERS_WITH "ID=?1 AND ID IN (" sub ")"

// 1 when a user other than id is an active superuser, else 0.
int dbgOtherSupersExist(int id) {
    static DbStatement s = {USERS_WITH "ID!=?1 AND DROPDATE IS NULL AND (SUPERUSER='yes')"};
    return dbExists(s, {id});
}

// 1 when a user other than id is an active superuser with at least one host
// list entry, else 0.
int dbgOtherSupersWithHostsExist(int id) {
    static DbStatement s = {USERS_WITH
                            "ID!=?1 AND DROPDATE IS NULL AND (SUPERUSER='yes') AND ID IN (SELECT USERID FROM HOSTS)"};
    return dbExists(s, {id});
}

// 1 when the user holds a check-out of some file.
int dbgUserHasFilesOut(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM FILESOUT")};
    return dbExists(s, {id});
}

// 1 when the user is on some component's access list.
int dbgUserHasAccess(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM ACCESSTABLE")};
    return dbExists(s, {id});
}

// 1 when the user is on some component's notification list.
int dbgUserHasNotify(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM NOTIFICATION")};
    return dbExists(s, {id});
}

// 1 when the user is on some release's approver list.
int dbgUserIsApprover(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM APPROVERS")};
    return dbExists(s, {id});
}

// 1 when the user is the tester of some release's test environment.
int dbgUserIsTester(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM ENVIRONMENTS")};
    return dbExists(s, {id});
}

// 1 when the user owns some component, deleted ones included.
int dbgUserIsCompOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM COMPONENTS")};
    return dbExists(s, {id});
}

// 1 when the user owns some release, deleted ones included.
int dbgUserIsRelOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM RELEASES")};
    return dbExists(s, {id});
}

// 1 when the user owns a defect that is neither canceled nor closed.
int dbgUserIsActiveDefectOwner(int id) {
    static DbStatement s = {
        NAMED_IN("SELECT OWNERID FROM DEFECTS WHERE STATE NOT IN ('canceled','closed') AND TYPE='defect'")};
    return dbExists(s, {id});
}

// 1 when the user originated a defect that is neither canceled nor closed.
int dbgUserIsActiveDefectOrigin(int id) {
    static DbStatement s = {
        NAMED_IN("SELECT ORIGINID FROM DEFECTS WHERE STATE NOT IN ('canceled','closed') AND TYPE='defect'")};
    return dbExists(s, {id});
}

// 1 when the user owns a feature that is neither canceled nor closed.
int dbgUserIsActiveFeatureOwner(int id) {
    static DbStatement s = {
        NAMED_IN("SELECT OWNERID FROM DEFECTS WHERE STATE NOT IN ('canceled','closed') AND TYPE='feature'")};
    return dbExists(s, {id});
}

// 1 when the user originated a feature that is neither canceled nor closed.
int dbgUserIsActiveFeatureOrigin(int id) {
    static DbStatement s = {
        NAMED_IN("SELECT ORIGINID FROM DEFECTS WHERE STATE NOT IN ('canceled','closed') AND TYPE='feature'")};
    return dbExists(s, {id});
}

// 1 when the user owns a track that is neither canceled nor complete.
int dbgUserIsActiveTrackOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM TRACKS WHERE STATE NOT IN ('canceled','complete')")};
    return dbExists(s, {id});
}

// 1 when the user owns a level that is not complete.
int dbgUserIsActiveLevelOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM LEVELS WHERE STATE!='complete'")};
    return dbExists(s, {id});
}

// 1 when the user owns a sizing record in state ready.
int dbgUserIsActiveSizeOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM SIZES WHERE STATE='ready'")};
    return dbExists(s, {id});
}

// 1 when the user owns a test record in state ready or notReady.
int dbgUserIsActiveTestOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM TESTS WHERE STATE IN ('ready','notReady')")};
    return dbExists(s, {id});
}

// 1 when the user owns a verification record in state ready or notReady.
int dbgUserIsActiveVerifyOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM VERIFY WHERE STATE IN ('ready','notReady')")};
    return dbExists(s, {id});
}

// 1 when the user owns an approval record in state ready.
int dbgUserIsActiveApprovalOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM APPROVALS WHERE STATE='ready'")};
    return dbExists(s, {id});
}

// 1 when the user owns a fix record that is not complete.
int dbgUserIsActiveFixOwner(int id) {
    static DbStatement s = {NAMED_IN("SELECT USERID FROM FIX WHERE STATE!='complete'")};
    return dbExists(s, {id});
}

// 1 when a user with this id exists and the id is not 1 (the restore
// program then moves that user into ID 1).
int dbgIsArchiveSuperUser(int id) {
    static DbStatement s = {USERS_WITH "ID=?1 AND ID<>1"};
    return dbExists(s, {id});
}

// test_userref.cpp - the user reference checks: for each of the eighteen
// reference tests, which rows of its table name a user still in use and
// which do not (other users, rows no longer active, NULL states), the
// order in which the user-delete transaction runs them, and the superuser
// and archive tests.  The referring rows are written by plain statements of
// the test's own.
#include <string>

#include "rectest.h"

namespace {

// One reference test: rows that make it 1 for their user, each alone, and
// rows that name the user but must not count.  In the statements {u} is the
// user's id and {n} a number of its own for each statement.
struct ReferenceCase {
    const char *name;
    int (*test)(int id);
    const char *column;  // the column that names the user
    std::vector<const char *> active;
    std::vector<const char *> inactive;
};

#define DEFECT(type, state, owner, origin)                                                    \
    "INSERT INTO DEFECTS (ID,TYPE,NAME,STATE,OWNERID,ORIGINID) VALUES ({n}," type ",'d{n}'," \
    state "," owner "," origin ")"
#define TRACK(state) "INSERT INTO TRACKS (ID,RELEASEID,DEFECTID,USERID,STATE) VALUES ({n},1,{n},{u}," state ")"
#define LEVEL(state) "INSERT INTO LEVELS (ID,NAME,RELEASEID,USERID,STATE) VALUES ({n},'l{n}',1,{u}," state ")"
#define SIZE(state) "INSERT INTO SIZES (DEFECTID,COMPID,USERID,STATE,RELEASEID) VALUES ({n},2,{u}," state ",1)"
#define TESTROW(state) "INSERT INTO TESTS (TRACKID,ENVNAME,USERID,STATE) VALUES ({n},'env',{u}," state ")"
#define VERIFY(state) "INSERT INTO VERIFY (DEFECTID,USERID,TYPE,STATE) VALUES ({n},{u},'defect'," state ")"
#define APPROVAL(state) "INSERT INTO APPROVALS (TRACKID,USERID,STATE) VALUES ({n},{u}," state ")"
#define FIX(state) "INSERT INTO FIX (TRACKID,USERID,COMPID,STATE) VALUES ({n},{u},2," state ")"

// The eighteen tests in the order of the user-delete transaction.
const std::vector<ReferenceCase> &referenceCases() {
    static const std::vector<ReferenceCase> cases = {
        {"HasFilesOut", dbgUserHasFilesOut, "USERID", {"INSERT INTO FILESOUT (FILEID,VERSIONID,USERID) VALUES ({n},1,{u})"}, {}},
        {"HasAccess",
         dbgUserHasAccess, "USERID",
         {"INSERT INTO ACCESSTABLE (COMPID,USERID,AUTHORITYNAME,AUTHORITYTYPE) VALUES ({n},{u},'dev','restricted')"},
         {}},
        {"HasNotify",
         dbgUserHasNotify, "USERID",
         {"INSERT INTO NOTIFICATION (COMPID,USERID,INTERESTNAME) VALUES ({n},{u},'all')"},
         {}},
        {"IsApprover", dbgUserIsApprover, "USERID", {"INSERT INTO APPROVERS (RELEASEID,USERID) VALUES ({n},{u})"}, {}},
        {"IsTester", dbgUserIsTester, "USERID", {"INSERT INTO ENVIRONMENTS (NAME,RELEASEID,USERID) VALUES ('e',{n},{u})"}, {}},
        {"IsCompOwner",
         dbgUserIsCompOwner, "USERID",
         {"INSERT INTO COMPONENTS (ID,NAME,USERID) VALUES ({n},'c{n}',{u})",
          "INSERT INTO COMPONENTS (ID,NAME,USERID,DROPDATE) VALUES ({n},'c{n}',{u},'96/01/01 00:00:00')"},
         {}},
        {"IsRelOwner",
         dbgUserIsRelOwner, "USERID",
         {"INSERT INTO RELEASES (ID,NAME,USERID) VALUES ({n},'r{n}',{u})",
          "INSERT INTO RELEASES (ID,NAME,USERID,DROPDATE) VALUES ({n},'r{n}',{u},'96/01/01 00:00:00')"},
         {}},
        {"IsActiveDefectOwner",
         dbgUserIsActiveDefectOwner, "OWNERID",
         {DEFECT("'defect'", "'open'", "{u}", "1"), DEFECT("'defect'", "'working'", "{u}", "1")},
         {DEFECT("'defect'", "'canceled'", "{u}", "1"), DEFECT("'defect'", "'closed'", "{u}", "1"),
          DEFECT("'defect'", "NULL", "{u}", "1"), DEFECT("'feature'", "'open'", "{u}", "1"),
          DEFECT("NULL", "'open'", "{u}", "1"), DEFECT("'defect'", "'open'", "1", "{u}")}},
        {"IsActiveDefectOrigin",
         dbgUserIsActiveDefectOrigin, "ORIGINID",
         {DEFECT("'defect'", "'open'", "1", "{u}")},
         {DEFECT("'defect'", "'canceled'", "1", "{u}"), DEFECT("'defect'", "'closed'", "1", "{u}"),
          DEFECT("'defect'", "NULL", "1", "{u}"), DEFECT("'feature'", "'open'", "1", "{u}"),
          DEFECT("'defect'", "'open'", "{u}", "1")}},
        {"IsActiveFeatureOwner",
         dbgUserIsActiveFeatureOwner, "OWNERID",
         {DEFECT("'feature'", "'open'", "{u}", "1")},
         {DEFECT("'feature'", "'canceled'", "{u}", "1"), DEFECT("'feature'", "'closed'", "{u}", "1"),
          DEFECT("'feature'", "NULL", "{u}", "1"), DEFECT("'defect'", "'open'", "{u}", "1"),
          DEFECT("'feature'", "'open'", "1", "{u}")}},
        {"IsActiveFeatureOrigin",
         dbgUserIsActiveFeatureOrigin, "ORIGINID",
         {DEFECT("'feature'", "'open'", "1", "{u}")},
         {DEFECT("'feature'", "'canceled'", "1", "{u}"), DEFECT("'feature'", "'closed'", "1", "{u}"),
          DEFECT("'feature'", "NULL", "1", "{u}"), DEFECT("'defect'", "'open'", "1", "{u}"),
          DEFECT("'feature'", "'open'", "{u}", "1")}},
        {"IsActiveTrackOwner",
         dbgUserIsActiveTrackOwner, "USERID",
         {TRACK("'approve'"), TRACK("'fix'"), TRACK("'integrate'"), TRACK("'commit'"), TRACK("'test'")},
         {TRACK("'canceled'"), TRACK("'complete'"), TRACK("NULL")}},
        {"IsActiveLevelOwner",
         dbgUserIsActiveLevelOwner, "USERID",
         {LEVEL("'working'"), LEVEL("'commit'")},
         {LEVEL("'complete'"), LEVEL("NULL")}},
        {"IsActiveSizeOwner",
         dbgUserIsActiveSizeOwner, "USERID",
         {SIZE("'ready'")},
         {SIZE("'accept'"), SIZE("'reject'"), SIZE("'Ready'"), SIZE("NULL")}},
        {"IsActiveTestOwner",
         dbgUserIsActiveTestOwner, "USERID",
         {TESTROW("'ready'"), TESTROW("'notReady'")},
         {TESTROW("'accept'"), TESTROW("'reject'"), TESTROW("'abstain'"), TESTROW("NULL")}},
        {"IsActiveVerifyOwner",
         dbgUserIsActiveVerifyOwner, "USERID",
         {VERIFY("'ready'"), VERIFY("'notReady'")},
         {VERIFY("'accept'"), VERIFY("'abstain'"), VERIFY("NULL")}},
        {"IsActiveApprovalOwner",
         dbgUserIsActiveApprovalOwner, "USERID",
         {APPROVAL("'ready'")},
         {APPROVAL("'accept'"), APPROVAL("'abstain'"), APPROVAL("'notReady'"), APPROVAL("NULL")}},
        {"IsActiveFixOwner",
         dbgUserIsActiveFixOwner, "USERID",
         {FIX("'active'"), FIX("'ready'"), FIX("'notReady'")},
         {FIX("'complete'"), FIX("NULL")}},
    };
    return cases;
}

// Runs a case statement for user u; each call takes a number of its own.
void insertFor(const char *statement, int u) {
    static int serial = 1000;
    std::string text = statement;
    for (size_t at; (at = text.find("{u}")) != std::string::npos;) text.replace(at, 3, std::to_string(u));
    std::string n = std::to_string(serial++);
    for (size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, n);
    ASSERT_EQ(sql("%s", text.c_str()), 0) << text;
}

}  // namespace

TEST_F(UserRefTest, ReferenceTestsFindRowsStillActiveThatNameTheUser) {
    addUser(10, "ann");
    addUser(11, "bob");
    ASSERT_EQ(dbCommit(), 0);
    for (const ReferenceCase &c : referenceCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.active.empty());
        for (const char *active : c.active) {
            SCOPED_TRACE(active);
            for (const char *inactive : c.inactive) insertFor(inactive, 10);
            insertFor(active, 11);  // another user's reference
            insertFor(active, 99);  // a reference to an id without a user
            EXPECT_EQ(c.test(10), 0);
            EXPECT_EQ(c.test(11), 1);
            EXPECT_EQ(c.test(99), 0);
            insertFor(active, 10);
            insertFor(active, 10);  // the number of referring rows does not matter
            EXPECT_EQ(c.test(10), 1);
            ASSERT_EQ(dbRollback(), 0);
        }
    }
    EXPECT_EQ(restarts(), 0);
}

TEST_F(UserRefTest, ReferenceTestsRunInTheOrderOfTheDeleteTransaction) {
    const auto &cases = referenceCases();
    ASSERT_EQ(std::size(userReferenceTests), cases.size());
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(userReferenceTests[i].test, cases[i].test) << cases[i].name;

    // A user named by every table: removing the rows table by table in the
    // order of the list lets each test in turn be the first that refuses.
    addUser(10, "ann");
    for (const ReferenceCase &c : cases) insertFor(c.active[0], 10);
    for (size_t i = 0; i < cases.size(); i++) {
        size_t first = 0;
        while (first < cases.size() && userReferenceTests[first].test(10) == 0) first++;
        EXPECT_EQ(first, i) << cases[i].name;
        std::string name = cases[i].name;
        const char *kind = name.find("Defect") != std::string::npos    ? " AND TYPE='defect'"
                           : name.find("Feature") != std::string::npos ? " AND TYPE='feature'"
                                                                       : "";
        ASSERT_EQ(sql("UPDATE %s SET %s=0 WHERE %s=10%s", userReferenceTests[i].table, cases[i].column,
                      cases[i].column, kind),
                  0);
    }
    for (const UserReferenceTest &t : userReferenceTests) EXPECT_EQ(t.test(10), 0) << t.table;
}

TEST_F(UserRefTest, OtherSupersMustBeActiveWithTheExactWordAndAHostForTheSecondTest) {
    // The family starts with user 1, its superuser with one host entry.
    EXPECT_EQ(dbgOtherSupersExist(1), 0);
    EXPECT_EQ(dbgOtherSupersWithHostsExist(1), 0);
    addUser(10, "ann");  // not a superuser: the id passed need not be one
    EXPECT_EQ(dbgOtherSupersExist(10), 1);
    EXPECT_EQ(dbgOtherSupersWithHostsExist(10), 1);

    addUser(12, "dropped", "yes");
    ASSERT_EQ(dbgUserDrop(12, DATE1, DATE1), 0);
    addUser(13, "capital", "Yes");
    addUser(14, "nulls");
    ASSERT_EQ(sql("UPDATE USERS SET SUPERUSER=NULL WHERE ID=14"), 0);
    EXPECT_EQ(dbgOtherSupersExist(1), 0);

    addUser(15, "second", "yes");  // an active superuser without hosts
    EXPECT_EQ(dbgOtherSupersExist(1), 1);
    EXPECT_EQ(dbgOtherSupersWithHostsExist(1), 0);
    HostRecord h{};
    h.userId = 12;  // a host of the deleted superuser does not help
    strcpy(h.name, "host.example");
    strcpy(h.login, "dropped");
    ASSERT_EQ(dbgHostAdd(&h), 0);
    EXPECT_EQ(dbgOtherSupersWithHostsExist(1), 0);
    h.userId = 15;
    strcpy(h.login, "second");
    ASSERT_EQ(dbgHostAdd(&h), 0);
    EXPECT_EQ(dbgOtherSupersWithHostsExist(1), 1);
    EXPECT_EQ(dbgOtherSupersWithHostsExist(15), 1);  // user 1 has its host
    EXPECT_EQ(dbgOtherSupersExist(15), 1);
}

TEST_F(UserRefTest, ArchiveSuperUserIsAnExistingUserOtherThanOne) {
    addUser(10, "ann");
    EXPECT_EQ(dbgIsArchiveSuperUser(1), 0);
    EXPECT_EQ(dbgIsArchiveSuperUser(10), 1);
    EXPECT_EQ(dbgIsArchiveSuperUser(99), 0);
    for (const UserReferenceTest &t : userReferenceTests) EXPECT_EQ(t.test(99), 0) << t.table;
}

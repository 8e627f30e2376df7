// The Environment and Track commands run from a shell against a running
// tavod: the superuser makes approvers and a release whose process has
// approval and test, adds environments, and creates, modifies and assigns
// a track of a defect; the approvers answer over the wire until the track
// reaches fix.  Wrong command lines are refused by the commands before
// anything reaches the server.
#include <initializer_list>
#include <string>

#include "msg.h"
#include "rawclient.h"
#include "shellfixture.h"

namespace {

using TrackShell = ShellFixture;

// Expects the line to succeed with exactly expected on standard output.
#define EXPECT_RUNS(line, expected)                          \
    do {                                                     \
        Shell r_ = sh(line);                                 \
        EXPECT_EQ(r_.status, 0) << (line) << "\n" << r_.err; \
        EXPECT_EQ(r_.err, "") << (line);                     \
        EXPECT_EQ(r_.out, expected) << (line);               \
    } while (0)

// The output of one SQL query on the family's database.
std::string query(const TestFamily &f, const std::string &sql) {
    std::string out;
    EXPECT_EQ(familySql(f, sql, &out), 0) << sql;
    return out;
}

TEST_F(TrackShell, ATrackIsCreatedChangedAndApprovedIntoFix) {
    for (const char *user : {"alice", "bob"}) {
        std::string u = user;
        EXPECT_RUNS("User -create " + u + " -address " + u + "@example.com", "");
        EXPECT_RUNS("Host -create root@localhost -login " + u, "");
    }
    EXPECT_RUNS("Component -create lib -parent root -process none", "");
    EXPECT_RUNS("Release -create r1 -component lib -process full -approver alice -environment e1 -tester bob", "");
    std::string created = msgGet(73, "e2");
    created += msgGet(73, "e3");
    EXPECT_RUNS("Environment -create e2 e3 -release r1 -tester alice -verbose", created);
    EXPECT_RUNS("Environment -modify e3 -release r1 -tester bob", "");
    EXPECT_RUNS("Environment -delete e3 -release r1 -verbose", msgGet(74, "e3"));
    Shell r = sh("Environment -create e2 -release r1 -tester bob");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(72, "e2", "r1"));
    // Refused by the command: a name over 31 characters, no tester.
    r = sh("Environment -create " + std::string(32, 'x') + " -release r1 -tester bob");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0010-"), std::string::npos) << r.err;
    r = sh("Environment -create e4 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(117, "-tester"));
    EXPECT_EQ(query(family, "SELECT NAME FROM ENVIRONMENTS ORDER BY NAME;"), "e1\ne2\n");

    // Calls that no command of the suite makes yet go on the wire.
    auto call = [&](const char *login, int number, std::initializer_list<const char *> args) {
        RawClient c;
        EXPECT_EQ(rawConnect(&c, "127.0.0.1", family.port), 0);
        RawReply reply;
        EXPECT_EQ(rawCall(&c, 14, 2100), 'A');
        EXPECT_EQ(rawSendString(&c, login), 0);
        EXPECT_EQ(rawSendString(&c, "root"), 0);
        EXPECT_EQ(rawSendLong(&c, 0), 0);
        EXPECT_EQ(rawReadReply(&c, 0, &reply), 0);
        EXPECT_EQ(reply.rc, 0) << reply.text;
        EXPECT_EQ(rawCall(&c, number, 2100), 'A');
        for (const char *a : args) EXPECT_EQ(rawSendString(&c, a), 0);
        EXPECT_EQ(rawReadReply(&c, 0, &reply), 0);
        rawKill(&c);
        return reply;
    };
    RawReply added = call("root", 2, {"bob", "r1"});
    EXPECT_EQ(added.rc, 0) << added.text;

    ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID,"
                                " OWNERID) SELECT 90001, 'defect', 'd', 'd1', ID, 'working', 'a defect', 1, 1"
                                " FROM COMPONENTS WHERE NAME='lib';"),
              0);
    EXPECT_RUNS("Track -create -defect d1 -release r1 -target L1 -verbose", msgGet(146, "r1", "defect", "d1"));
    r = sh("Track -create -defect d1 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(140, "r1", "defect", "d1"));
    r = sh("Track -create -defect nosuch d1 -release r1");
    EXPECT_EQ(r.status, 2) << "one failure per track";
    r = sh("Track -modify -defect d1 -release r1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(117, "-target"));
    EXPECT_RUNS("Track -modify -defect d1 -release r1 -target null", "");
    EXPECT_RUNS("Track -assign -defect d1 -release r1 -to bob -verbose", msgGet(147, "r1", "defect", "d1"));
    EXPECT_EQ(query(family, "SELECT t.STATE, IFNULL(t.TARGET, '-'), u.LOGIN FROM TRACKS t JOIN USERS u"
                            " ON u.ID = t.USERID;"),
              "approve|-|bob\n");
    EXPECT_EQ(query(family, "SELECT ENVNAME, STATE FROM TESTS ORDER BY ENVNAME;"), "e1|notReady\ne2|notReady\n");

    // Both approvers answer; the second answer moves the track into fix.
    EXPECT_EQ(query(family, "SELECT COUNT(*) FROM APPROVALS WHERE STATE='ready';"), "2\n");
    RawReply a = call("alice", 44, {"r1", "d1", "alice", "accept"});
    EXPECT_EQ(a.rc, 0) << a.text;
    EXPECT_EQ(query(family, "SELECT STATE FROM TRACKS;"), "approve\n");
    a = call("bob", 44, {"r1", "d1", "bob", "maybe"});
    EXPECT_EQ(a.rc, 214);
    EXPECT_EQ(a.text, msgGet(214, "maybe"));
    a = call("bob", 44, {"r1", "d1", "bob", "abstain"});
    EXPECT_EQ(a.rc, 0) << a.text;
    EXPECT_EQ(query(family, "SELECT STATE FROM TRACKS;"), "fix\n");
}

// The state actions of Track move tracks through a release with the level
// subprocess and one with tracking alone; a refused move fails its track.
TEST_F(TrackShell, TrackStateActionsMoveTracksByTheReleaseProcess) {
    EXPECT_RUNS("Component -create lib -parent root -process none", "");
    EXPECT_RUNS("Release -create rl -component lib -process trackLevel", "");
    EXPECT_RUNS("Release -create rt -component lib -process track", "");
    ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT, ORIGINID,"
                                " OWNERID) SELECT 90001, 'defect', 'd', 'd1', ID, 'working', 'a defect', 1, 1"
                                " FROM COMPONENTS WHERE NAME='lib';"),
              0);
    EXPECT_RUNS("Track -create -defect d1 -release rl", "");
    EXPECT_RUNS("Track -create -defect d1 -release rt", "");
    auto states = [&]() {
        return query(family, "SELECT r.NAME || ':' || t.STATE FROM TRACKS t JOIN RELEASES r ON r.ID = t.RELEASEID"
                             " ORDER BY r.NAME;");
    };
    EXPECT_EQ(states(), "rl:fix\nrt:fix\n");
    EXPECT_RUNS("Track -integrate -defect d1 -release rl", "");
    EXPECT_RUNS("Track -fix -defect d1 -release rl", "");
    EXPECT_RUNS("Track -integrate -defect d1 -release rl", "");
    EXPECT_RUNS("Track -commit -defect d1 -release rl", "");
    EXPECT_EQ(states(), "rl:commit\nrt:fix\n");
    Shell r = sh("Track -fix -defect d1 -release rl");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(137, "commit", "fix"));
    EXPECT_RUNS("Track -test -defect d1 -release rl", "");
    EXPECT_RUNS("Track -integrate -defect d1 -release rt", "");
    EXPECT_EQ(states(), "rl:complete\nrt:complete\n");
    r = sh("Track -cancel -defect d1 nosuch -release rl");
    EXPECT_EQ(r.status, 2);
    std::string refused = msgGet(142, "rl", "defect", "d1");
    refused += msgGet(1560, "nosuch");
    EXPECT_EQ(r.err, refused);
    r = sh("Track -view -level L1 -defect d1 -release rl");
    EXPECT_EQ(r.status, 1) << "-level belongs to -check only";
}

}  // namespace

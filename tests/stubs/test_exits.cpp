// User exits as the request frame runs them: the argument lists of the
// calls, which calls run none, a before-exit that refuses, the last exit
// text of the failure exit, and the program faults that reach the reply.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "exits.h"
#include "msg.h"
#include "session.h"
#include "stubtest.h"

namespace {

// Checks which user exits a request runs, what arguments they get and how their results change the
// reply. The tests configure a program with recordExit or setExit, send a request through the
// fixture and compare the exit's log or the reply. SetUp starts a session as alice with the real
// login root and verbose 1, and these three values follow the before-exit's own arguments as
// kSession; a failure exit gets one value more. Logs stay in scratch until removed, so a test that
// expects an exit not to run again deletes its log first.
class Exits : public StubTest {
  protected:
    void SetUp() override {
        StubTest::SetUp();
        // A failed assertion or a skip in the base SetUp only returns from that function, so both
        // are asked for before a session is started on a connection that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(startSession("alice", "root", 1).rc, 0);
    }
};

using Args = std::vector<std::string>;
// The session values behind every before-exit's own arguments.
const Args kSession = {"alice", "root", "1"};

// own is a copy, so the caller's list is left alone. For l1 and r1 the result is l1, r1, alice,
// root, 1; failure exits pass a longer tail.
Args with(Args own, const Args &tail = kSession) {
    own.insert(own.end(), tail.begin(), tail.end());
    return own;
}

TEST_F(Exits, EachCallPassesItsArgumentsAsTheFrameListsThem) {
    const struct {
        const char *what;
        int call;
        // The version decides whether the last flag is on the wire: call 6 sends 12 items with
        // 2209 and 11 with 2100, yet the exit gets 11 arguments of its own both times, the absent
        // flag as "0".
        int version;
        std::vector<Arg> args;
        const char *action;
        // Numbers reach the exit as decimal text except for the masks: L(0644) is the number 420,
        // and the exit sees "644".
        Args expected;  // before the session values; "<upload>" stands for the copy's path
        int outs = 0;
    } cases[] = {
        {"plain strings, an empty one as the empty string", 0, 2100, {S("bob"), S(""), S("admin")}, "AccessCreate",
         {"bob", "", "admin"}},
        {"a view form as decimal text", 11, 2100, {S("l1"), S("r1"), L(3)}, "LevelView", {"l1", "r1", "3"}},
        {"a defect open without its field flags", 29, 2100,
         {S("comp"), S("pre"), S("sev"), S("ref"), S("env"), T("line 1\nline 2"), S("lvl"), S("abs"), S("rel"),
          S("flags"), S("values"), S("d7")},
         "DefectOpen",
         {"comp", "pre", "sev", "ref", "env", "line 1\nline 2", "lvl", "abs", "rel", "values", "d7"}, 1},
        {"a user create without its field flags", 18, 2100,
         {S("u"), S("User"), S("area"), S("u@x"), S("no"), S("flags"), S("values")}, "UserCreate",
         {"u", "User", "area", "u@x", "no", "values"}},
        {"a user modify without its field flags", 21, 2100,
         {S("u"), S("v"), S("User"), S("area"), S("u@x"), S("yes"), S("flags"), S("values")}, "UserModify",
         {"u", "v", "User", "area", "u@x", "yes", "values"}},
        {"a level extraction: no spare string, masks in octal", 6, 2209,
         {S("l1"), S("r1"), S("/root"), S("node"), S("spare"), L(1), L(0), L(0644), L(0750), S("100"), S("20"),
          L(1)},
         "LevelExtract", {"l1", "r1", "/root", "node", "1", "0", "644", "750", "100", "20", "1"}},
        {"a level extraction of protocol 2100", 6, 2100,
         {S("l1"), S("r1"), S("/root"), S("node"), S("spare"), L(1), L(0), L(0644), L(0750), S("100"), S("20")},
         "LevelExtract", {"l1", "r1", "/root", "node", "1", "0", "644", "750", "100", "20", "0"}},
        {"a release extraction", 89, 2209,
         {S("r1"), S("/root"), S("node"), L(0), L(1), S("96/02/03"), L(0444), L(0777), S("1"), S("2"), L(0)},
         "ReleaseExtract", {"r1", "/root", "node", "0", "1", "96/02/03", "444", "777", "1", "2", "0"}},
        {"a release link: the track list for the track count", 90, 2100,
         {S("r1"), S("r2"), L(1), S(""), L(3)}, "ReleaseLink", {"r1", "r2", "1", "", ""}},
        {"a state word chooses the action and is left out", 33, 2100,
         {S("d1"), S("working"), S(""), S("fixed"), T("done")}, "DefectAccept", {"d1", "", "fixed", "done"}},
        {"a test verdict", 45, 2100, {S("d1"), S("tess"), S("r1"), S("env"), S("accept")}, "TestAccept",
         {"d1", "tess", "r1", "env"}, 1},
        {"a track state", 38, 2100, {S("r1"), S("d1"), S("commit")}, "TrackCommit", {"r1", "d1"}, 1},
        {"a file add: the track list, no special flag", 47, 2209,
         {S("src/a.c"), F("x\n"), S("r1"), S("comp"), L(1), T("first"), L(2), L(1), S("644")}, "FileAdd",
         {"src/a.c", "<upload>", "r1", "comp", "1", "first", "", "644"}},
        {"a file check-in", 52, 2209, {S("src/a.c"), F("y\n"), S("r1"), L(0), T("why"), L(2), L(1), L(1)},
         "FileCheckIn", {"src/a.c", "<upload>", "r1", "0", "why", "", "1"}},
        {"a migration runs the exits of the file add", 100, 2100,
         {S("src/a.c"), F("archive"), S("r1"), S("comp"), L(0), S("1.4"), S("755")}, "FileAdd",
         {"src/a.c", "<upload>", "r1", "comp", "", "1.4", "755"}},
        {"a file delete", 48, 2100, {S("src/a.c"), S("r1"), L(1), L(2), L(0)}, "FileDelete",
         {"src/a.c", "r1", "1", "", "0"}},
        {"a file rename", 58, 2100, {S("a.c"), S("r1"), S("b.c"), L(0), L(1), L(1)}, "FileRename",
         {"a.c", "r1", "b.c", "0", "", "1"}},
        {"a file link", 57, 2100, {S("a.c"), S("r1"), S("r2"), S("1.1"), L(1)}, "FileLink",
         {"a.c", "r1", "r2", "1.1", ""}},
        {"a file modify without its field flags", 96, 2100,
         {S("a.c"), S("r1"), S("comp"), S("644"), S("flags"), S("values")}, "FileModify",
         {"a.c", "r1", "comp", "644", "values"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        recordExit(c.action, USER_EXIT_BEFORE);
        RawReply r = request(c.call, c.args, c.outs, c.version);
        EXPECT_NE(r.rc, 0) << "the transaction is not served yet, or refuses the request";
        Args got = exitArgs(c.action, USER_EXIT_BEFORE);
        Args expected = with(c.expected);
        // The upload's path differs from run to run, so only its prefix is checked; the
        // placeholder then takes the path received, and the comparison below covers the other
        // arguments and the length. The bound on both lists keeps a short log from being read past
        // its end.
        for (size_t i = 0; i < expected.size() && i < got.size(); i++) {
            if (expected[i] == "<upload>") {
                EXPECT_EQ(got[i].rfind("/var/tmp/tavo", 0), 0u) << got[i];
                expected[i] = got[i];
            }
        }
        EXPECT_EQ(got, expected);
        // FileAdd and LevelExtract come up in more than one case: without this, the log of an
        // earlier case could pass for that of a later one. The suffix is the exit type, 0 for
        // USER_EXIT_BEFORE.
        std::filesystem::remove(scratch + "/" + c.action + ".0");
        free(configExits[actionNameIndex(c.action)][USER_EXIT_BEFORE]);
        // The cell must not keep the freed pointer, since setExit and the next SetUp free whatever
        // it holds.
        configExits[actionNameIndex(c.action)][USER_EXIT_BEFORE] = nullptr;
    }
}

// The extra value is -1 when no exit ran before and 0 after a before-exit. It is not the program's
// status: the veto test below expects 0 as well, after a program that ended with 3.
TEST_F(Exits, TheFailureExitGetsTheLastExitTextAfterTheSameArguments) {
    recordExit("LevelCreate", USER_EXIT_FAILED);
    request(8, {S("l1"), S("r1"), S("")});
    EXPECT_EQ(exitArgs("LevelCreate", USER_EXIT_FAILED), with({"l1", "r1", ""}, {"alice", "root", "1", "-1"}))
        << "the transaction failed before any exit of its own";

    recordExit("LevelCreate", USER_EXIT_BEFORE);
    recordExit("LevelCreate", USER_EXIT_FAILED);
    request(8, {S("l1"), S("r1"), S("")});
    EXPECT_EQ(exitArgs("LevelCreate", USER_EXIT_FAILED), with({"l1", "r1", ""}, {"alice", "root", "1", "0"}));
}

// The program's own output comes first in the reply, then message 875 with its name and status 3.
// The failure exit still runs, and the audit log gets the message too.
TEST_F(Exits, ARefusingBeforeExitStopsTheRequestWithItsOwnResult) {
    writeProgram("veto", "#!/bin/sh\necho \"not today\"\nexit 3\n");
    setExit("UserCreate", USER_EXIT_BEFORE, "veto");
    recordExit("UserCreate", USER_EXIT_FAILED);
    RawReply r = request(18, {S("u"), S("User"), S(""), S(""), S(""), S("flags"), S("values")});
    EXPECT_EQ(r.rc, 875);
    EXPECT_EQ(r.text, std::string("not today\n") + msgGet(875, "veto", 3)) << "the transaction did not run";
    EXPECT_EQ(exitArgs("UserCreate", USER_EXIT_FAILED),
              with({"u", "User", "", "", "", "values"}, {"alice", "root", "1", "0"}));
    EXPECT_NE(auditText().find(msgGet(875, "veto", 3)), std::string::npos);
}

TEST_F(Exits, CallsWithoutAnActionRunNoExitAndKeepThePreviousAction) {
    recordExit("DefectCancel", USER_EXIT_BEFORE);
    recordExit("DefectConfig", USER_EXIT_BEFORE);
    recordExit("FileConfig", USER_EXIT_BEFORE);
    recordExit("Report", USER_EXIT_BEFORE);
    recordExit("ReleaseView", USER_EXIT_BEFORE);
    request(33, {S("d1"), S("canceled"), S(""), S(""), T("")});
    ASSERT_TRUE(exitRan("DefectCancel", USER_EXIT_BEFORE));
    int cancel = actionNameIndex("DefectCancel");
    EXPECT_EQ(actionIndex, cancel);
    // Removed so that the last DefectCancel check below proves that the exit did not run a second
    // time.
    std::filesystem::remove(scratch + "/DefectCancel.0");

    request(30, {L(1)});     // the defects' field listing
    request(97, {L(0)});     // the files' field listing
    request(74, {});         // report help
    request(101, {});                       // report test
    request(49, {L(0), S("r1"), S("d1")});  // track add
    request(95, {S("a.c"), S("r1"), L(1)}); // resolve
    // Compared with the index of DefectCancel and not with -1: these calls must leave the previous
    // action in place, whereas a state word outside the list, further down, resets it.
    EXPECT_EQ(actionIndex, cancel) << "none of them sets an action";
    EXPECT_FALSE(exitRan("DefectConfig", USER_EXIT_BEFORE));
    EXPECT_FALSE(exitRan("FileConfig", USER_EXIT_BEFORE));
    EXPECT_EQ(startSession("alice", "root", 1).rc, 0);
    EXPECT_EQ(actionIndex, cancel);

    // A state word outside the call's list gives the request no action.
    request(33, {S("d1"), S("closed"), S(""), S(""), T("")});
    EXPECT_EQ(actionIndex, -1);
    request(33, {S("d1"), S(""), S(""), S(""), T("")});
    EXPECT_FALSE(exitRan("DefectCancel", USER_EXIT_BEFORE));

    // The view calls and the report have actions and exits.
    request(85, {S("r1"), L(4)});
    EXPECT_EQ(exitArgs("ReleaseView", USER_EXIT_BEFORE), with({"r1", "4"}));
    request(66, {S("defectview"), S("state='open'"), L(2)});
    EXPECT_EQ(exitArgs("Report", USER_EXIT_BEFORE), with({"defectview", "state='open'", "2"}));
}

// Sends the same LevelDelete request with a different before-exit each time, so the program alone
// accounts for the difference. Only chatty lets the request reach its transaction, whose message
// 475 follows the program's output; the others end it with a message about the exit.
TEST_F(Exits, ProgramFaultsAndOutputReachTheReply) {
    writeProgram("chatty", "#!/bin/sh\necho ok\nexit 0\n");
    writeProgram("killed", "#!/bin/sh\nkill -9 $$\n");
    // An exit status has eight bits, and 255 is expected back as -1, its value as a signed byte.
    writeProgram("lost", "#!/bin/sh\nexit 255\n");
    writeProgram("plain", "#!/bin/sh\nexit 0\n");
    // Without an execute bit the program is there but cannot be run, which gives 625 and not the
    // 624 of a missing one.
    ASSERT_EQ(chmod((scratch + "/bin/plain").c_str(), 0644), 0);
    writeProgram("foreign", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chown((scratch + "/bin/foreign").c_str(), getuid() + 1, getgid()), 0);
    const std::string bin = scratch + "/bin/";
    const struct {
        const char *program;
        int rc;
        std::string text;
    } cases[] = {
        {"chatty", 475, "ok\n" + std::string(msgGet(475, "r1"))},
        {"missing", 624, msgGet(624, (bin + "missing").c_str())},
        {"plain", 625, msgGet(625, (bin + "plain").c_str())},
        {"foreign", 1139, msgGet(1139, (bin + "foreign").c_str())},
        {"killed", 876, msgGet(876, "killed", 9)},
        {"lost", 875, msgGet(875, "lost", -1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program);
        setExit("LevelDelete", USER_EXIT_BEFORE, c.program);
        RawReply r = request(9, {S("l1"), S("r1")});
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.text, c.text);
    }
}

// The 50000 bytes must stay above MSG_BUFF_SIZE for the cut to happen. One byte goes to the
// terminating NUL, so MSG_BUFF_SIZE - 1 characters arrive and the text of message 475 finds no
// room, though its code is still returned.
TEST_F(Exits, AnExitThatPrintsMoreThanTheBufferHoldsIsCutAtItsEnd) {
    writeProgram("flood", "#!/bin/sh\nhead -c 50000 /dev/zero | tr '\\0' x\nexit 0\n");
    setExit("LevelDelete", USER_EXIT_BEFORE, "flood");
    RawReply r = request(9, {S("l1"), S("r1")});
    EXPECT_EQ(r.rc, 475) << "the request went on to its transaction (the family has no release r1)";
    EXPECT_EQ(r.text, std::string(MSG_BUFF_SIZE - 1, 'x'));
    EXPECT_EQ(request(101, {}).rc, 0) << "the connection goes on";  // the server test answers
}

}  // namespace

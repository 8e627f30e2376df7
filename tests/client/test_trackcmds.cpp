// The clients of the records hung on tracks (Test, Approval, Approver, Fix,
// Linkage, Inclusion) run as programs against the stand-in server: the
// calls each makes in its loops' order with their exact arguments, the
// pairs of a coupling, and the count of failed calls as the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clienttest.h"
#include "etc.h"
#include "msg.h"
#include "standin.h"

namespace {

using Strings = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The packets of the session start: effective login, real login, verbose.
Lines session(const std::string &become = "") {
    return {"=connect", "C 14,2100", "S " + become, std::string("S ") + passwdName(), "L 0"};
}

// One call: its packet and its string arguments.
Lines call(int number, const Strings &args) {
    Lines out = {"C " + std::to_string(number) + ",2100"};
    for (const std::string &a : args) out.push_back("S " + a);
    return out;
}

Lines operator+(Lines a, const Lines &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TrackCommands : public ::testing::Test {
  protected:
    StandIn server;

    void TearDown() override {
        if (server.pid > 0) standinFinish(&server, 0);
    }
    // Runs the program of build/bin with args and "-family <stand-in>".
    RunResult run(const char *program, Strings args, const Strings &env = {}) {
        if (server.pid < 0) EXPECT_EQ(standinStart(&server), 0);
        args.push_back("-family");
        args.push_back(standinAddress(server));
        return runProgram(std::string(BIN_DIR) + "/" + program, args, env);
    }
    Lines received() { return standinFinish(&server); }
};

TEST_F(TrackCommands, TestCallsRunByReleaseThenEnvironmentThenDefectsBeforeFeatures) {
    RunResult r = run("Test", {"-accept", "-feature", "3", "-defect", "1", "2", "-release", "r1", "r2", "-environment",
                               "e1", "e2", "e3"},
                      {"TAVO_RELEASE=notUsed"});
    EXPECT_EQ(r.status, 0) << r.err;
    Lines expected = session();
    for (const char *rel : {"r1", "r2"}) {
        for (const char *env : {"e1", "e2", "e3"}) {
            for (const char *track : {"1", "2", "3"}) expected = expected + call(45, {track, passwdName(), rel, env, "accept"});
        }
    }
    EXPECT_EQ(received(), expected + Lines{"K"});
    // -assign hands on the -tester's record; TAVO_RELEASE is the release.
    server = StandIn();
    r = run("Test", {"-assign", "-to", "bob", "-tester", "tina", "-defect", "1", "-environment", "e1", "-become", "al"},
            {"TAVO_RELEASE=r9"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received(), session("al") + call(46, {"1", "tina", "bob", "r9", "e1"}) + Lines{"K"});
}

TEST_F(TrackCommands, ApprovalAndFixSendTheirArguments) {
    RunResult r = run("Approval", {"-reject", "-defect", "1", "-feature", "2", "-release", "r1", "-become", "al"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received(), session("al") + call(44, {"r1", "1", "al", "reject"}) + call(44, {"r1", "2", "al", "reject"}) +
                              Lines{"K"});
    const struct {
        Strings args;
        Lines calls;
    } cases[] = {
        {{"-create", "-approver", "bo"}, call(41, {"r1", "1", "bo"})},
        {{"-delete", "-approver", "bo"}, call(42, {"r1", "1", "bo"})},
        {{"-assign", "-approver", "bo", "-to", "cy"}, call(43, {"r1", "1", "bo", "cy"})},
    };
    for (const auto &c : cases) {
        server = StandIn();
        Strings args = c.args;
        for (const char *a : {"-defect", "1", "-release", "r1"}) args.push_back(a);
        r = run("Approval", args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(received(), session() + c.calls + Lines{"K"}) << c.args[0];
    }
    const struct {
        const char *action;
        Lines calls;
    } fixes[] = {
        {"-create", call(91, {"1", "r1", "c", ""})},
        {"-delete", call(92, {"1", "r1", "c"})},
        {"-complete", call(93, {"1", "r1", "c", "complete"})},
        {"-activate", call(93, {"1", "r1", "c", "active"})},
    };
    for (const auto &c : fixes) {
        server = StandIn();
        r = run("Fix", {c.action, "-defect", "1", "-release", "r1", "-component", "c"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(received(), session() + c.calls + Lines{"K"}) << c.action;
    }
    server = StandIn();
    r = run("Fix", {"-assign", "-defect", "1", "2", "-release", "r1", "-component", "c", "-owner", "o"});
    EXPECT_EQ(received(), session() + call(94, {"1", "r1", "c", "o"}) + call(94, {"2", "r1", "c", "o"}) + Lines{"K"});
}

TEST_F(TrackCommands, LinkagePairsEachTrackWithThePrimaryOnly) {
    const struct {
        Strings tracks;
        Lines calls;
    } cases[] = {
        {{"-defect", "1", "2", "-feature", "3"}, call(77, {"r", "1", "2"}) + call(77, {"r", "1", "3"})},
        {{"-feature", "3", "4", "5"}, call(77, {"r", "3", "4"}) + call(77, {"r", "3", "5"})},
        {{"-feature", "3", "-defect", "1"}, call(77, {"r", "1", "3"})},
    };
    for (const auto &c : cases) {
        server = StandIn();
        Strings args = {"-create", "-release", "r"};
        args.insert(args.end(), c.tracks.begin(), c.tracks.end());
        RunResult r = run("Linkage", args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(received(), session() + c.calls + Lines{"K"}) << c.tracks[1];
    }
    server = StandIn();
    RunResult r = run("Linkage", {"-create", "-release", "r", "-defect", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, msgGet(395));
    EXPECT_EQ(received(), session() + Lines{"K"}) << "a session, and no call";
    server = StandIn();
    r = run("Linkage", {"-delete", "-feature", "3", "-defect", "1"}, {"TAVO_RELEASE=r"});
    EXPECT_EQ(received(), session() + call(78, {"r", "1"}) + call(78, {"r", "3"}) + Lines{"K"});
}

TEST_F(TrackCommands, EveryObjectIsTriedAndEachFailureCounts) {
    server.script[13] = {standinReply(0), standinReply(1, "refused\n"), standinReply(0)};
    RunResult r = run("Inclusion", {"-delete", "-level", "l", "-release", "r", "-defect", "1", "2", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "refused\n");
    EXPECT_EQ(received(), session() + call(13, {"l", "r", "1"}) + call(13, {"l", "r", "2"}) +
                              call(13, {"l", "r", "3"}) + Lines{"K"});
    server = StandIn();
    server.script[2] = {standinReply(0), standinReply(1, "no\n"), standinReply(0)};
    r = run("Approver", {"-create", "-login", "a", "b", "c", "-release", "r"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(received(), session() + call(2, {"a", "r"}) + call(2, {"b", "r"}) + call(2, {"c", "r"}) + Lines{"K"});
}

// The names of defects, features, environments and levels take 31
// characters in every command that passes them on, as the Defect, Level and
// Environment commands make them: such a name reaches the server, and one of
// 32 characters is refused before any call.
TEST_F(TrackCommands, EveryCommandTakesTheNamesTheOthersMake) {
    const std::string n31(31, 'n'), n32(32, 'n');
    const struct {
        const char *program;
        Strings args;  // "@" stands for the name
    } cases[] = {
        {"Approval", {"-accept", "-defect", "@", "-release", "r"}},
        {"Approval", {"-delete", "-feature", "@", "-release", "r", "-approver", "a"}},
        {"Test", {"-accept", "-defect", "@", "-release", "r", "-environment", "e"}},
        {"Test", {"-accept", "-defect", "d", "-release", "r", "-environment", "@"}},
        {"Linkage", {"-create", "-release", "r", "-defect", "@", "d2"}},
        {"Linkage", {"-delete", "-release", "r", "-feature", "@"}},
        {"Inclusion", {"-create", "-level", "l", "-release", "r", "-defect", "@"}},
        {"Inclusion", {"-delete", "-level", "@", "-release", "r", "-feature", "f"}},
        {"Track", {"-check", "-defect", "d", "-release", "r", "-level", "@"}},
    };
    for (const auto &c : cases) {
        for (const std::string *name : {&n31, &n32}) {
            server = StandIn();
            Strings args;
            for (const std::string &a : c.args) args.push_back(a == "@" ? *name : a);
            RunResult r = run(c.program, args);
            // A refusal before connecting leaves the stand-in waiting.
            Lines got = standinFinish(&server, name == &n31 ? 10000 : 200);
            bool sent = std::find(got.begin(), got.end(), "S " + *name) != got.end();
            EXPECT_EQ(sent, name == &n31) << c.program << " " << c.args[0] << " " << name->size() << "\n" << r.err;
            if (name == &n32) {
                EXPECT_NE(r.status, 0) << c.program;
            }
        }
    }
}

// The -check parts of the usage texts of Level and Track name the flags
// that the programs take for it (-long, -level), and the programs send
// them.
TEST_F(TrackCommands, TheChecksOfLevelAndTrackTakeWhatTheirUsageSays) {
    auto part = [](int usage, const std::string &start) {
        std::string text = msgFormat(usage);
        size_t at = text.find(start);
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\n", at) - at);
    };
    EXPECT_NE(part(26, "Level -check").find("[-long]"), std::string::npos) << part(26, "Level -check");
    std::string track = part(136, "Track -check");
    EXPECT_NE(track.find("[-level Name]"), std::string::npos) << track;

    run("Level", {"-check", "L1", "-release", "r1", "-long"});
    Lines sent = received();
    Lines expected = session() + Lines{"C 99,2100", "S L1", "S r1", "L 1"};
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Lines(sent.begin(), sent.begin() + static_cast<long>(expected.size())), expected);

    run("Track", {"-check", "-defect", "d1", "-release", "r1", "-level", "base"});
    sent = received();
    expected = session() + call(80, {"r1", "d1", "base"});
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Lines(sent.begin(), sent.begin() + static_cast<long>(expected.size())), expected);
}

}  // namespace

namespace {

// Level's abbreviations that named a flag before the later flags came (-to,
// the extraction's) name it still; the later flags are reached by their
// names; an abbreviation of two earlier flags stays not unique.
TEST_F(TrackCommands, LevelKeepsTheAbbreviationsOfItsEarlierFlags) {
    struct Case {
        Strings args;
        const char *sent;  // a string argument that the call must carry; NULL: refused as not unique
    };
    const Case cases[] = {
        {{"-create", "l1", "-release", "r1", "-t", "production"}, "production"},
        {{"-cr", "l1", "-release", "r1", "-type", "production"}, "l1"},
        {{"-create", "l1", "-r", "r1", "-ty", "production"}, "r1"},
        {{"-d", "l1", "-release", "r1"}, "l1"},
        {{"-modify", "l1", "-release", "r1", "-n", "l2"}, "l2"},
        {{"-assign", "l1", "-release", "r1", "-to", "someone"}, "someone"},
        {{"-c", "l1", "-release", "r1"}, nullptr},
        {{"-v", "l1", "-release", "r1"}, nullptr},
    };
    for (const Case &c : cases) {
        std::string what = c.args[0] + " " + c.args[c.args.size() - 2];
        if (c.sent == nullptr) {  // refused before any connection
            Strings args = c.args;
            args.insert(args.end(), {"-family", "nofamily@127.0.0.1@1"});
            RunResult r = runProgram(std::string(BIN_DIR) + "/Level", args, {});
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.err, msgGet(116, c.args[0].c_str())) << what;
            continue;
        }
        RunResult r = run("Level", c.args);
        Lines got = received();
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_NE(std::find(got.begin(), got.end(), std::string("S ") + c.sent), got.end()) << what;
    }
}

}  // namespace

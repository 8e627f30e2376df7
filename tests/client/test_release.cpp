// The Release program run as a program against the stand-in server: the
// exact packets of every action, what it prints and where, its exit status,
// the refusals before any connection, the per-release checks, and a session
// or a connection that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "clienttest.h"
#include "etc.h"
#include "msg.h"
#include "needs.h"
#include "sandbox.h"
#include "standin.h"

namespace {

using Strings = std::vector<std::string>;
using Lines = std::vector<std::string>;

// The packets of the session start: effective login, real login, verbose.
Lines session(const std::string &become = "", int verbose = 0) {
    // An empty become still makes a line, "S " with the blank kept, because an empty string is a
    // packet of its own. The list has five entries, which the size check for 300 releases below
    // relies on.
    return {"=connect", "C 14,2100", "S " + become, std::string("S ") + passwdName(), "L " + std::to_string(verbose)};
}

// Joins lines into one list.
Lines operator+(Lines a, const Lines &b) {
    // The left list is taken by value, so session() + calls + Lines{"K"} builds up one list from
    // left to right and leaves the operands as they were.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Joins message texts.
std::string texts(const Strings &all) {
    std::string out;
    for (const std::string &t : all) out += t;
    return out;
}

class ReleaseRun : public ::testing::Test {
protected:
    StandIn server;

    void TearDown() override {
        if (server.pid > 0) standinFinish(&server, 0);
    }
    // Starts the stand-in (once) and runs Release with args and, unless
    // noFamily, "-family <stand-in>" behind them.
    RunResult run(Strings args, const Strings &env = {}, const char *in = "", bool noFamily = false) {
        // A fresh StandIn has a negative pid, which marks it as not yet started. The failure is
        // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        if (server.pid < 0) {
            EXPECT_EQ(standinStart(&server), 0);
        }
        // The flag goes behind the caller's arguments, where it also ends a list of names:
        // "-delete r1 r2" becomes "-delete r1 r2 -family ...", so the address is not read as a
        // third release.
        if (!noFamily) {
            args.push_back("-family");
            args.push_back(standinAddress(server));
        }
        return runProgram(RELEASE_BIN, args, env, in);
    }
    // The stand-in's log once it has served its connections.
    Lines received() { return standinFinish(&server); }
    // The stand-in's log when no connection is expected.
    Lines receivedNothing() { return standinFinish(&server, 0); }
};

// A log line is the packet's type letter, a blank and its payload. Masks are read as octal and
// logged in decimal: 755 gives 493, 750 gives 488, and 778 gives 63 because reading stops at the 8
// (7 * 8 + 7). An absent mask is sent as 0, and an absent text as an empty string, so the position
// of each argument stays fixed.
TEST_F(ReleaseRun, EveryActionSendsItsArgumentsInTheCallsOrder) {
    // The -link cases repeat the tracks for each release: call 49 goes out once per track, with L
    // 0 for the first and L 1 for later ones, then call 90 links the release. Defects go before
    // features even when -feature comes first on the line. The last long of call 90 is 2 when
    // tracks were given and 0 when none were.
    struct Case {
        Strings args;
        // TAVO_COMPONENT stands in for a missing -component on -create, with its outer blanks
        // removed (" envcomp " is sent as "envcomp"). The flag wins over it, and -modify ignores
        // it, sending an empty component.
        Strings env;
        // Just the packets between the session start and the closing K, which the loop adds around
        // them.
        Lines calls;
    } cases[] = {
        {{"-create", "r1", "-component", "comp", "-process", "proc", "-environment", "env", "-tester", "tst",
          "-approver", "apr", "-description", "a text", "-owner", "own"},
         {},
         {"C 81,2100", "S r1", "S comp", "S proc", "S env", "S tst", "S apr", "S a text", "S own"}},
        {{"-create", "r1", "r2", "-process", "proc"},
         {"TAVO_COMPONENT= envcomp "},
         {"C 81,2100", "S r1", "S envcomp", "S proc", "S ", "S ", "S ", "S ", "S ", "C 81,2100", "S r2",
          "S envcomp", "S proc", "S ", "S ", "S ", "S ", "S "}},
        {{"-crea", "r1", "-comp", "mine", "-process", "p"},
         {"TAVO_COMPONENT=envcomp"},
         {"C 81,2100", "S r1", "S mine", "S p", "S ", "S ", "S ", "S ", "S "}},
        {{"-del", "r1", "r2"}, {}, {"C 82,2100", "S r1", "C 82,2100", "S r2"}},
        {{"-recreate", "r1", "-environment", "e", "-tester", "t", "-approver", "a"},
         {},
         {"C 83,2100", "S r1", "S e", "S t", "S a"}},
        {{"-modify", "r1", "-name", "r2", "-component", "c", "-description", "d", "-process", "p", "-environment",
          "e", "-tester", "t", "-approver", "a", "-owner", "o"},
         {},
         {"C 84,2100", "S r1", "S r2", "S c", "S d", "S p", "S e", "S t", "S a", "S o"}},
        {{"-modify", "r1", "-owner", "o"},
         {"TAVO_COMPONENT=notUsedHere"},
         {"C 84,2100", "S r1", "S ", "S ", "S ", "S ", "S ", "S ", "S ", "S o"}},
        {{"-view", "r1"}, {}, {"C 85,2100", "S r1", "L 0"}},
        {{"-view", "r1", "-processInfo"}, {}, {"C 85,2100", "S r1", "L 4"}},
        {{"-extract", "r1", "-root", "/tmp/x", "-node", "host", "-nokeys", "-committed", "-fmask", "755", "-dmask",
          "750", "-uid", "12", "-gid", "", "-crlf"},
         {},
         {"C 89,2209", "S r1", "S /tmp/x", "S host", "L 1", "L 1", "S ", "L 493", "L 488", "S 12", "S ", "L 1"}},
        {{"-extract", "r1", "-root", "/", "-node", "n", "-date", "99/01/01", "-dmask", "778"},
         {},
         {"C 89,2209", "S r1", "S /", "S n", "L 0", "L 0", "S 99/01/01", "L 0", "L 63", "S ", "S ", "L 0"}},
        {{"-link", "r1", "r2", "-to", "t", "-defect", "5", "6"},
         {},
         {"C 49,2100", "L 0", "S t", "S 5", "C 49,2100", "L 1", "S t", "S 6", "C 90,2100", "S r1", "S t", "L 0",
          "S ", "L 2", "C 49,2100", "L 0", "S t", "S 5", "C 49,2100", "L 1", "S t", "S 6", "C 90,2100", "S r2",
          "S t", "L 0", "S ", "L 2"}},
        {{"-link", "r1", "-to", "t", "-feature", "f1", "-defect", "d1", "-date", "99/12/31"},
         {},
         {"C 49,2100", "L 0", "S t", "S d1", "C 49,2100", "L 1", "S t", "S f1", "C 90,2100", "S r1", "S t", "L 0",
          "S 99/12/31", "L 2"}},
        {{"-link", "r1", "-to", "t", "-committed"}, {}, {"C 90,2100", "S r1", "S t", "L 1", "S ", "L 0"}},
    };
    for (const Case &c : cases) {
        server = StandIn();
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.args[0];
        // The whole log is compared, so an extra, missing or reordered packet fails the case as
        // well as a wrong value.
        EXPECT_EQ(received(), (session() + c.calls + Lines{"K"})) << c.args[0] << " " << c.args[1];
    }
}

// The login of -become wins over TAVO_BECOME, whose outer blanks are removed: "  bob " is sent as
// "bob". With neither, the effective login is sent empty while the real login still follows it.
TEST_F(ReleaseRun, TheSessionActsForTheBecomeLoginWithTheVerboseFlag) {
    struct Case {
        Strings args;
        Strings env;
        std::string become;
        int verbose;
    } cases[] = {
        {{"-view", "r1"}, {}, "", 0},
        {{"-view", "r1"}, {"TAVO_BECOME=  bob "}, "bob", 0},
        {{"-view", "r1", "-become", "ann", "-verbose"}, {"TAVO_BECOME=bob"}, "ann", 1},
    };
    for (const Case &c : cases) {
        server = StandIn();
        RunResult r = run(c.args, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(received(), (session(c.become, c.verbose) + Lines{"C 85,2100", "S r1", "L 0", "K"}));
    }
}

TEST_F(ReleaseRun, ListsTakeTheWordsOfStandardInputAndMultibyteNames) {
    // Fifteen two-byte letters: 15 characters in 30 bytes, which must reach the server unchanged.
    std::string name15;
    for (int i = 0; i < 15; i++) name15 += "\xc3\xa9";
    // The "-" is replaced where it stands by the blank-separated words of standard input, so the
    // order sent is 12, 7, 9, 14 and then the long name.
    RunResult r = run({"-delete", "12", "-", "14", name15}, {}, "7\n 9\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received(), (session() + Lines{"C 82,2100", "S 12", "C 82,2100", "S 7", "C 82,2100", "S 9", "C 82,2100",
                                            "S 14", "C 82,2100", "S " + name15, "K"}));
}

TEST_F(ReleaseRun, ReplyTextsGoToStandardOutputOnSuccessAndToStandardErrorOnFailure) {
    // Replies are used in order, one per call 82: r1 gets return code 7 and r2 gets 0.
    server.script[82] = {standinReply(7, "r1 refused\n"), standinReply(0, "r2 warned\n")};
    RunResult r = run({"-delete", "r1", "r2", "-verbose"});
    // The status is the number of releases that failed, here one, and not the server's return code
    // 7.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "r1 refused\n");
    // The reply's text comes before the success message that -verbose adds. The refused r1 gets no
    // such message.
    EXPECT_EQ(r.out, "r2 warned\n" + std::string(msgGet(466, "r2")));
    received();

    struct Case {
        Strings args;
        // What -verbose adds to standard output on success. It is empty for -view, which reports
        // nothing of its own even then.
        std::string success;
    } cases[] = {
        {{"-create", "r1", "-component", "c", "-process", "p"}, msgGet(465, "r1")},
        {{"-modify", "r1", "-owner", "o"}, msgGet(467, "r1")},
        {{"-recreate", "r1"}, msgGet(468, "r1")},
        {{"-extract", "r1", "-root", "/", "-node", "n"}, msgGet(485, "r1")},
        {{"-link", "r1", "-to", "t2"}, msgGet(1248, "r1", "t2")},
        {{"-view", "r1"}, ""},
    };
    for (const Case &c : cases) {
        server = StandIn();
        Strings verbose = c.args;
        verbose.push_back("-verbose");
        RunResult quiet = run(c.args);
        received();
        server = StandIn();
        RunResult loud = run(verbose);
        received();
        EXPECT_EQ(quiet.out, "") << c.args[0];
        EXPECT_EQ(loud.out, c.success) << c.args[0];
        EXPECT_EQ(quiet.status + loud.status, 0);
    }
}

TEST_F(ReleaseRun, AViewStreamsItsTextBeforeTheReply) {
    // With its newline the view is 5001 bytes, more than a 2048-byte text chunk, so output that
    // stopped after one chunk would be noticed.
    std::string view(5000, 'v');
    view += "\n";
    server.script[85] = {standinReply(0, "a warning\n", view)};
    RunResult r = run({"-view", "r1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, view + "a warning\n");
    received();
}

TEST_F(ReleaseRun, RefusalsBeforeAnyConnectionEndWithStatusOne) {
    std::string name32;  // one character past a release name, counted in characters
    for (int i = 0; i < 32; i++) name32 += "\xc3\xa9";
    // Each is chosen against a limit: a family holds 63 characters and a login 31, so 64 and 32
    // are one too many. text63 is the part of a 64-character description that message 215 shows.
    std::string family64(64, 'f'), login32(32, 'b'), text63(63, 'x'), comp5000(5000, 'c');
    struct Case {
        Strings args;
        Strings env;
        const char *in;
        // The expected standard error is these texts joined in this order. Several faults can be
        // told in one run: -extract without -node and -root gives message 117 for each, -node
        // first.
        Strings messages;
    } cases[] = {
        {{}, {"TAVO_FAMILY=f"}, "", {msgGet(470)}},
        {{"-de", "x"}, {}, "", {msgGet(116, "-de")}},
        {{"-pro", "p"}, {}, "", {msgGet(116, "-pro")}},
        {{"+create", "r"}, {}, "", {msgGet(115, "+create")}},
        {{"create", "r"}, {}, "", {msgGet(113, "create")}},
        {{"-create", "a", "-crea", "b"}, {}, "", {msgGet(438, "-crea")}},
        {{"-view", "r", "-family", "f", "-fam", "g"}, {}, "", {msgGet(438, "-fam")}},
        {{"-create", "a", "-delete", "b"}, {}, "", {msgGet(119)}},
        {{"-create", "-family", "f"}, {}, "", {msgGet(202)}},
        {{"-create"}, {}, "", {msgGet(202)}},
        {{"-view", "r", "-family"}, {}, "", {msgGet(201)}},
        {{"-view", "r", "-family", "-x"}, {}, "", {msgGet(114, "-x")}},
        {{"-view", "r", "-verbose"}, {}, "", {msgGet(121)}},
        {{"-verbose"}, {"TAVO_FAMILY=f"}, "", {msgGet(120)}},
        {{"-create", "r", "-process", "p", "-processInfo", "-family", "f"}, {}, "", {msgGet(118, "-processInfo")}},
        {{"-view", "r", "-to", "t", "-uid", "1", "-family", "f"}, {}, "", {msgGet(118, "-to"), msgGet(118, "-uid")}},
        {{"-extract", "r", "-family", "f"}, {}, "", {msgGet(117, "-node"), msgGet(117, "-root")}},
        {{"-create", "r", "-family", "f", "-nokeys"}, {}, "", {msgGet(117, "-process"), msgGet(118, "-nokeys")}},
        {{"-extract", "r", "-root", "/", "-node", "n", "-date", "99/01/01", "-committed", "-family", "f"},
         {},
         "",
         {msgGet(486)}},
        {{"-view", "r"}, {"TAVO_FAMILY=" + family64}, "", {msgGet(216, 64, 63), msgGet(214, family64.c_str())}},
        {{"-view", "r", "-family", "f"}, {"TAVO_BECOME=" + login32}, "",
         {msgGet(216, 32, 31), msgGet(214, login32.c_str())}},
        {{"-view", "r", "-family", "f", "-become", login32}, {}, "",
         {msgGet(216, 32, 31), msgGet(214, login32.c_str())}},
        // TAVO_COMPONENT is checked as the -component value is.
        {{"-create", "r", "-process", "p", "-component", comp5000, "-family", "f"}, {}, "",
         {msgGet(216, 5000, 63), msgGet(214, comp5000.c_str())}},
        {{"-create", "r", "-process", "p", "-family", "f"}, {"TAVO_COMPONENT=" + comp5000}, "",
         {msgGet(216, 5000, 63), msgGet(214, comp5000.c_str())}},
        {{"-create", "r", "-process", "p", "-family", "f"}, {"TAVO_COMPONENT= a|b "}, "",
         {msgGet(1851, "|b"), msgGet(214, "a|b")}},
        {{"-create", "r", "-process", "p", "-description", "-", "-family", "f"},
         {},
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
         {msgGet(217, 64, 63), msgGet(215, text63.c_str())}},
        {{"-create", "r", "-process", "p", "-description", "-", "-family", "f"}, {}, "\n\n", {msgGet(563)}},
        {{"-create", "-", "-process", "p", "-description", "-", "-family", "f"}, {}, "r1 r2", {msgGet(213)}},
        {{"-create", "a|b", "-process", "p", "-family", "f"}, {}, "", {msgGet(1851, "|b"), msgGet(214, "a|b")}},
        {{"-delete", name32, "-family", "f"}, {}, "", {msgGet(216, 32, 31), msgGet(214, name32.c_str())}},
        {{"-delete", "r\xff", "-family", "f"}, {}, "", {msgGet(1150)}},
        {{"-create", "r", "-process", "p", "-description", "-", "-family", "f"}, {}, "a\xff\n", {msgGet(1150)}},
    };
    for (const Case &c : cases) {
        RunResult r = runProgram(RELEASE_BIN, c.args, c.env, c.in);
        // The first case has no arguments and some have just one, so the label must not index args
        // without looking at its size.
        std::string what = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, texts(c.messages)) << what;
        EXPECT_EQ(r.out, "") << what;
    }
}

TEST_F(ReleaseRun, ABadPortIsRefusedWithoutConnecting) {
    for (const char *port : {"0", "-5", "80x"}) {
        // The port is the third part of family@host@port. Zero, a negative number and digits
        // followed by a letter are each refused, and the message quotes the port as it was
        // written.
        std::string family = std::string("fam@127.0.0.1@") + port;
        RunResult r = runProgram(RELEASE_BIN, {"-view", "r1", "-family", family}, {});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(msgGet(463, port)));
    }
}

// These checks run after the session has started, so the log holds the session and K even when no
// release is sent. That is why "a/b" shows up here, with "c" still created after it, while "a|b"
// is refused before any connection in the test above.
TEST_F(ReleaseRun, PerReleaseChecksCountOneFailureEach) {
    struct Case {
        Strings args;
        Strings messages;
        // Counts failures: -modify of r1 and r2 with a lone -environment gives message 219 twice
        // and status 2. A missing component is the exception, told once and counted once for the
        // whole list r1 r2.
        int status;
        Lines calls;
    } cases[] = {
        {{"-create", "r1", "r2", "-process", "p"}, {msgGet(117, "-component")}, 1, {}},
        {{"-create", "r1", "-process", "p", "-component", ""}, {msgGet(117, "-component")}, 1, {}},
        {{"-create", "a/b", "c", "-process", "p", "-component", "x"},
         {msgGet(1851, "/b")},
         1,
         {"C 81,2100", "S c", "S x", "S p", "S ", "S ", "S ", "S ", "S "}},
        {{"-modify", "r1", "r2", "-environment", "e"}, {msgGet(219), msgGet(219)}, 2, {}},
        {{"-modify", "r1", "-name", "a/b"}, {msgGet(1851, "/b")}, 1, {}},
        {{"-extract", "r1", "r2", "-root", "/", "-node", "n", "-fmask", "8"}, {msgGet(836), msgGet(836)}, 2, {}},
        {{"-extract", "r1", "-root", "/", "-node", "n", "-fmask", "0"}, {msgGet(836)}, 1, {}},
        {{"-extract", "r1", "-root", "/", "-node", "n", "-fmask", "1000"}, {msgGet(836)}, 1, {}},
        {{"-extract", "r1", "-root", "/", "-node", "n", "-dmask", " -7"}, {msgGet(837)}, 1, {}},
        {{"-extract", "r1", "-root", "/", "-node", "n", "-uid", "1x"}, {msgGet(838)}, 1, {}},
        {{"-extract", "r1", "-root", "/", "-node", "n", "-gid", "x"}, {msgGet(839)}, 1, {}},
    };
    for (const Case &c : cases) {
        server = StandIn();
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, texts(c.messages)) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(received(), (session() + c.calls + Lines{"K"})) << c.args[0];
    }
}

TEST_F(ReleaseRun, ARefusedTrackStopsOnlyThatReleasesLink) {
    // Three replies serve four calls of 49: the last entry, a plain success, also answers the
    // fourth. So r1 has track 5 accepted and track 6 refused, and both are accepted for r2.
    server.script[49] = {standinReply(0, "a note\n"), standinReply(3, "no track\n"),
                         StandInReply()};
    RunResult r = run({"-link", "r1", "r2", "-to", "t", "-defect", "5", "6", "-verbose"});
    EXPECT_EQ(r.status, 1);
    // The text of an accepted track goes to standard error too, unlike the text of a successful
    // delete or view, which goes to standard output.
    EXPECT_EQ(r.err, "a note\nno track\n");
    EXPECT_EQ(r.out, std::string(msgGet(1248, "r2", "t")));
    // There is no call 90 for r1, because its second track was refused. For r2 the tracks are sent
    // again from the start, with L 0 for the first.
    EXPECT_EQ(received(), (session("", 1) + Lines{"C 49,2100", "L 0", "S t", "S 5", "C 49,2100", "L 1", "S t", "S 6",
                                                 "C 49,2100", "L 0", "S t", "S 5", "C 49,2100", "L 1", "S t", "S 6",
                                                 "C 90,2100", "S r2", "S t", "L 0", "S ", "L 2", "K"}));
}

TEST_F(ReleaseRun, ARefusedSessionEndsTheRun) {
    // A nonzero return code from call 14 ends the run: its text is shown, K is sent and no delete
    // is tried.
    server.script[14] = {standinReply(102, "not on the host list\n")};
    RunResult r = run({"-delete", "r1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "not on the host list\n");
    EXPECT_EQ(received(), (session() + Lines{"K"}));

    server = StandIn();
    server.script[14] = {standinReply(0, "a warning\n")};  // accepted: the text is still shown
    r = run({"-delete", "r1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "a warning\n");
    EXPECT_EQ(received(), (session() + Lines{"C 82,2100", "S r1", "K"}));
}

TEST_F(ReleaseRun, ACallRefusedWithNCountsOneFailure) {
    // The first delete is answered with N and the session stays open, so the second is served as
    // usual.
    server.script[82] = {standinNak(false), StandInReply()};
    RunResult r = run({"-delete", "r1", "r2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, texts({msgGet(462), msgGet(329, "txReleaseDelete")}));
    // N comes in answer to the call packet itself, before the arguments are sent, so no "S r1"
    // follows the first call.
    EXPECT_EQ(received(), (session() + Lines{"C 82,2100", "C 82,2100", "S r2", "K"}));

    // The daemon ends the session after N: the next release fails as well,
    // on the lost connection.
    server = StandIn();
    server.script[82] = {standinNak()};
    r = run({"-delete", "r1", "r2"});
    // Both releases count: r1 for the N, and r2 because the connection has gone by the time it is
    // tried.
    EXPECT_EQ(r.status, 2);
    // The client names the local host in message 330, so the test works out the same name, with
    // "localhost" when there is none. The zeroed buffer and the size less one keep the name
    // terminated even if it is cut.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string lost = msgGet(330, host[0] ? host : "localhost");
    EXPECT_EQ(r.err, texts({msgGet(462), msgGet(329, "txReleaseDelete"), lost, msgGet(329, "txReleaseDelete")}));
    EXPECT_EQ(received(), (session() + Lines{"C 82,2100"}));
}

TEST_F(ReleaseRun, AConnectionThatFailsMidReplyIsNotUsedAgain) {
    // The connection drops after the reply's return code has been sent, so the client has read
    // part of an answer when the stream ends.
    server.script[82] = {standinCut(StandInCut::afterRc)};
    RunResult r = run({"-delete", "r1", "r2", "r3"});
    EXPECT_EQ(r.status, 3);
    std::string failed = msgGet(329, "txReleaseDelete");
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string lost = msgGet(330, host[0] ? host : "localhost");
    // The loss is told once, when it happens, and each of the three releases then gets its own
    // failure message, r2 and r3 without anything being sent.
    EXPECT_EQ(r.err, lost + failed + failed + failed) << "the connection lost in the reply is said to be lost";
    EXPECT_EQ(received(), (session() + Lines{"C 82,2100", "S r1"}));
}

TEST_F(ReleaseRun, ThreeHundredFailuresDoNotReadAsSuccess) {
    // The single reply is used again for each of the 300 calls.
    server.script[82] = {standinReply(1)};
    Strings args = {"-delete"};
    for (int i = 0; i < 300; i++) args.push_back("r" + std::to_string(i));
    RunResult r = run(args);
    // An exit status keeps just the low eight bits, so 300 would read as 44 and 256 failures as 0.
    // The count is therefore held at 255.
    EXPECT_EQ(r.status, 255);
    // Each delete logs two lines, the call and its name: 5 for the session, 600 for the deletes
    // and 1 for K make 606.
    EXPECT_EQ(received().size(), session().size() + 600 + 1);
}

TEST_F(ReleaseRun, AServerThatDoesNotAnswerIsReported) {
    ASSERT_EQ(standinStart(&server), 0);
    std::string port = std::to_string(server.port), family = standinAddress(server);
    receivedNothing();
    RunResult r = runProgram(RELEASE_BIN, {"-view", "r1", "-family", family}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(msgGet(323, "fam", "127.0.0.1", port.c_str(), errnoText(ECONNREFUSED))));
}

TEST_F(ReleaseRun, TheFamilysServiceComesFromTheServicesDatabase) {
    std::string why;
    // The services database is changed inside a sandbox. Where one cannot be entered the test
    // cannot run, and the reason is given.
    if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
    ASSERT_EQ(standinStart(&server), 0);
    sandboxAddService("relfam", server.port);
    RunResult r = runProgram(RELEASE_BIN, {"-view", "r1"}, {"TAVO_FAMILY=relfam@127.0.0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received(), (session() + Lines{"C 85,2100", "S r1", "L 0", "K"}));
    r = runProgram(RELEASE_BIN, {"-view", "r1"}, {"TAVO_FAMILY=nofam@127.0.0.1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(msgGet(321, "nofam")));
}

}  // namespace

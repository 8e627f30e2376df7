// The request dispatcher and the call table over a real loopback connection:
// which packets run a stub, which are refused with which message, and how the
// stubs plug into the table.
#include <cstring>

#include "calltable.h"
#include "dispatch.h"
#include "nettest.h"
#include "pksv.h"

namespace {

// What the test stub saw of its last call.
struct {
    // Counts stub calls since SetUp cleared the struct, so 0 shows that the dispatcher refused a
    // packet before reaching a stub.
    int runs;
    int version;
    // Copies of netState's report flags taken while the stub runs, so a test sees what the stub
    // itself would find there.
    int isFileReport, isNetReport;
    int result;  // what the stub returns
} seen;

// A stub of the usual shape: reads one long, replies with the long plus one,
// one out-value, a message text and end of text.
int testStub(int version) {
    seen.runs++;
    seen.version = version;
    seen.isFileReport = netState.isFileReport;
    seen.isNetReport = netState.isNetReport;
    int value;
    if (pkSvGetLong(&value) != 0) return 1;
    // The sends follow the order that reply() spells out: for an argument of 41 the client gets L
    // with 42, S, T and Z. The first failed send skips the rest.
    if (pkSvSendLong(value + 1) != 0 || pkSvSendString("defect") != 0 || pkSvSendText("done\n") != 0 ||
        pkSvSendEndOfText() != 0) {
        return 1;
    }
    pkFree();
    return seen.result;
}

// A loopback connection plus a call table with stubs for calls 0, 6, 14, 89 and 102 alone; the
// refusal of call 50 relies on its slot staying null.
class Dispatch : public Loopback {
protected:
    void SetUp() override {
        Loopback::SetUp();
        // The table is global and the CallTable tests fill it too, so leftover handlers must go
        // before the five are installed.
        for (NiHandler &h : niCalls) h = nullptr;
        const NiStub stubs[] = {{"txInit", testStub}, {"txLevelExtract", testStub}, {"txReleaseExtract", testStub},
                                {"txAccessRestrict", testStub}, {"txAccessCreate", testStub}};
        ASSERT_EQ(niInstall(stubs, 5), 0);
        // Clearing also sets result to 0, so the stub reports success unless a test changes it
        // after SetUp.
        seen = {};
    }
};

std::string reply(int rc) { return packet('L', std::to_string(rc)) + packet('S', "defect") + packet('T', "done\n") + packet('Z'); }

TEST_F(Dispatch, EachPacketBetweenCallsIsServedOrRefused) {
    const std::string arg = packet('L', "41");
    struct Case {
        const char *what;
        // The call and its argument go out together, so one thread can send, dispatch and then
        // read the answer. In "bad header" the literal is split after the first byte because a hex
        // escape would swallow the C and the digits behind it.
        std::string wire;
        int rc;
        // An accepted call is answered with A before the stub's own reply, a call refused for its
        // number or version with N, and the other packets here with nothing.
        std::string answer;
        int version;  // the version the stub got; 0: the stub did not run
        std::vector<std::string> logged;
    } cases[] = {
        {"session start 2100", packet('C', "14,2100") + arg, 0, packet('A') + reply(42), 2100, {}},
        {"session start 2209", packet('C', "14,2209") + arg, 0, packet('A') + reply(42), 2209, {}},
        {"release extract 2209", packet('C', "89,2209") + arg, 0, packet('A') + reply(42), 2209, {}},
        {"release extract 2100", packet('C', "89,2100") + arg, 0, packet('A') + reply(42), 2100, {}},
        {"level extract 2209", packet('C', "6,2209") + arg, 0, packet('A') + reply(42), 2209, {}},
        {"first call", packet('C', "0,2100") + arg, 0, packet('A') + reply(42), 2100, {}},
        {"last call", packet('C', "102,2100") + arg, 0, packet('A') + reply(42), 2100, {}},
        {"version 2101", packet('C', "14,2101"), 1, packet('N'), 0, {msgGet(462)}},
        {"call 103", packet('C', "103,2100"), 1, packet('N'), 0, {msgGet(410, 103)}},
        {"call -1", packet('C', "-1,2100"), 1, packet('N'), 0, {msgGet(410, -1)}},
        {"call without a stub", packet('C', "50,2100"), 1, packet('N'), 0, {msgGet(462)}},
        {"call of one number", packet('C', "14"), 1, "", 0, {msgGet(812), msgGet(897, "pkSvGetCall", "niService")}},
        {"kill", packet('K'), 1, "", 0, {}},
        {"file get", packet('G'), 1, "", 0, {msgGet(411)}},
        {"bad header", std::string("\x05" "C0007", 6) + "14,2100", 1, "", 0,
         {msgGet(808), msgGet(897, "pkSvGetHeader", "rqDispatch")}},
        {"put with a payload", packet('P', "x"), 1, "", 0, {msgGet(809)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own connection, since a refused packet may leave bytes unread. The
        // first pass replaces the fixture the framework set up, and the framework tears down the
        // last one.
        TearDown();
        SetUp();
        ASSERT_EQ(rawSendBytes(&client, c.wire.data(), c.wire.size()), 0);
        EXPECT_EQ(rqDispatch(), c.rc);
        EXPECT_EQ(clientReceivesAll(), c.answer);
        EXPECT_EQ(seen.runs, c.version ? 1 : 0);
        EXPECT_EQ(seen.version, c.version);
        EXPECT_EQ(loggedErrors(), c.logged);
    }
}

TEST_F(Dispatch, PacketsOfAnArgumentOrAReplyAreInvalidBetweenCalls) {
    for (char type : {'A', 'N', 'S', 'L', 'T', 'Z', 'B', 'F', 'G', 'X'}) {
        SCOPED_TRACE(type);
        TearDown();
        SetUp();
        // The payload is empty, so the refusal rests on the packet's type and not on its length.
        std::string wire = packet(type);
        ASSERT_EQ(rawSendBytes(&client, wire.data(), wire.size()), 0);
        EXPECT_EQ(rqDispatch(), 1);
        EXPECT_EQ(loggedErrors(), std::vector<std::string>{msgGet(411)});
        EXPECT_EQ(clientReceivesAll(), "");
    }
}

TEST_F(Dispatch, TheReportFlagsAreResetForEveryCallAndTheStubsResultEndsTheSession) {
    // Both flags start at the opposite of what the stub must see, so the checks below cannot pass
    // on values left alone.
    netState.isFileReport = 1;
    netState.isNetReport = 0;
    seen.result = 1;
    std::string wire = packet('C', "14,2100") + packet('L', "1");
    ASSERT_EQ(rawSendBytes(&client, wire.data(), wire.size()), 0);
    EXPECT_EQ(rqDispatch(), 1);
    EXPECT_EQ(seen.isFileReport, 0);
    EXPECT_EQ(seen.isNetReport, 1);
}

TEST_F(Dispatch, ASessionIsServedCallByCallUntilTheKill) {
    // Sized before the thread starts, so the client fills existing elements; the test reads them
    // only after the join.
    std::vector<RawReply> replies(3);
    int clientRc = 0;
    std::thread t = clientThread([&] {
        for (int i = 0; i < 3; i++) {
            // The calls are 14, 89 and 14 again with the arguments 0, 10 and 20, so the replies
            // must carry 1, 11 and 21.
            if (rawCall(&client, i == 1 ? 89 : 14, i == 1 ? 2209 : 2100) != 'A' || rawSendLong(&client, i * 10) != 0 ||
                rawReadReply(&client, 1, &replies[i]) != 0) {
                clientRc = -1;
            }
        }
        // The kill makes rqDispatch return 1 and so ends the serving loop; it is sent even after a
        // failed call, or the loop would wait for another packet.
        rawKill(&client);
    });
    int dispatched = 0;
    while (rqDispatch() == 0) dispatched++;
    t.join();
    EXPECT_EQ(clientRc, 0);
    // Only returns of 0 are counted, so the kill is not among the three.
    EXPECT_EQ(dispatched, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(replies[i].rc, i * 10 + 1);
        EXPECT_EQ(replies[i].outValues, std::vector<std::string>{"defect"});
        EXPECT_EQ(replies[i].text, "done\n");
    }
    EXPECT_TRUE(loggedErrors().empty());
}

TEST(CallTable, StubsPlugInByTheNameOfTheirTransaction) {
    for (NiHandler &h : niCalls) h = nullptr;
    const NiStub stubs[] = {{"txDefectOpen", testStub}, {"txNoSuchThing", testStub}, {nullptr, testStub},
                            {"txReportTest", testStub}};
    // The entry without a name is passed over and not counted; only txNoSuchThing makes the result
    // 1, and the entry after both is still installed.
    EXPECT_EQ(niInstall(stubs, 4), 1) << "a name that no call runs";
    EXPECT_EQ(niCalls[29], testStub);
    EXPECT_EQ(niCalls[101], testStub);
    int installed = 0;
    for (NiHandler h : niCalls) installed += h != nullptr;
    EXPECT_EQ(installed, 2);
    // The array has one slot beyond the last call, which must stay null.
    EXPECT_EQ(niCalls[niNumCalls], nullptr);
    const NiStub empty[] = {{"txDefectOpen", nullptr}};
    // A known name with a null handler is no error: it empties the slot that was filled above.
    EXPECT_EQ(niInstall(empty, 1), 0);
    EXPECT_EQ(niCalls[29], nullptr);
}

TEST(CallTable, NumbersNamesAndVersionsAgreeWithTheClientsView) {
    // Spot checks of the numbering that the clients rely on; the table's
    // shape (row k is call k, names unique, both versions) is checked when it
    // is compiled.
    EXPECT_STREQ(niFindCall(14)->transaction, "txInit");
    EXPECT_STREQ(niFindCall(66)->transaction, "txReport");
    EXPECT_STREQ(niFindCall(102)->transaction, "txAccessRestrict");
    EXPECT_EQ(niFindTransaction("txReleaseExtract")->call, 89);
    EXPECT_EQ(niFindCall(103), nullptr);
    EXPECT_EQ(niFindCall(-1), nullptr);
    EXPECT_EQ(niFindTransaction("txNoSuchThing"), nullptr);
    for (int call : {6, 89}) {
        EXPECT_EQ(niCallTable[call].versions[1], PROTOCOL_2209);
        EXPECT_EQ(niCallTable[call].versions[2], PROTOCOL_2100);
    }
    EXPECT_EQ(niCallTable[7].versions[1], PROTOCOL_2100);
    // The two refusals differ: call 14 exists but not in version 2101, while 103 lies just past
    // the last call, 102.
    EXPECT_EQ(niAcceptsVersion(14, 2101), 0);
    EXPECT_EQ(niAcceptsVersion(103, 2100), 0);
}

}  // namespace

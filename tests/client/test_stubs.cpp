// The connection and the request stubs in process, against the stand-in
// server on loopback: the family address, the connection's refusals, the
// packets of every stub in its call's order, out-values, refused and broken
// calls, and a connection that stops being used once it is out of step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calltable.h"
#include "clxfer.h"
#include "clienttest.h"
#include "etc.h"
#include "msg.h"
#include "needs.h"
#include "netcl.h"
#include "pkcl.h"
#include "sandbox.h"
#include "standin.h"
#include "testerror.h"
#include "txcl.h"

namespace {

using Lines = std::vector<std::string>;

TEST(FamilyAddress, IsSplitAtRunsOfAtSigns) {
    struct Case {
        const char *text, *family, *host, *port;
    } cases[] = {
        {"fam", "fam", nullptr, nullptr},
        {"fam@host", "fam", "host", nullptr},
        {"fam@host@8000", "fam", "host", "8000"},
        {"@@fam@@@host@@8000@@", "fam", "host", "8000"},
        {"fam@@8000", "fam", "8000", nullptr},  // a run of '@' is one separator
        {"fam@host@1@behind", "fam", "host", "1"},
        {"", nullptr, nullptr, nullptr},
        {"@@@", nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        FamilyAddress a;
        familyAddressSplit(text.data(), &a);
        auto same = [](const char *got, const char *want) {
            return want == nullptr ? got == nullptr : got != nullptr && strcmp(got, want) == 0;
        };
        EXPECT_TRUE(same(a.family, c.family)) << c.text;
        EXPECT_TRUE(same(a.host, c.host)) << c.text;
        EXPECT_TRUE(same(a.port, c.port)) << c.text;
    }
}

TEST(FamilyAddress, PortsAreNumbersAsStrtolReadsThem) {
    struct Case {
        const char *text;
        int rc, port;
    } cases[] = {
        {"8000", 0, 8000}, {"0x1F40", 0, 8000}, {"017500", 0, 8000}, {"65535", 0, 65535},
        {"8000x", 1, 0},   {"0", 1, 0},         {"-5", 1, 0},        {"", 1, 0},
        {"65536", 1, 0},   {"99999999999999999999", 1, 0},
    };
    for (const Case &c : cases) {
        int port = -1;
        EXPECT_EQ(familyAddressPort(c.text, &port), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// A stand-in with one connection, and the test process connected to it.
class Stubs : public ::testing::Test {
protected:
    StandIn server;
    char msg[MSG_BUFF_SIZE] = "";

    void SetUp() override { clearErrors(); }
    void TearDown() override {
        netShutdown();
        if (server.pid > 0) standinFinish(&server, 0);
    }
    // Starts the stand-in and connects to it.
    void connect() {
        ASSERT_EQ(standinStart(&server), 0);
        std::string address = standinAddress(server);
        ASSERT_EQ(netConnect(address.data()), 0) << lastError();
    }
    // Ends the session and returns the stand-in's log.
    Lines finish() {
        netDisconnect();
        return standinFinish(&server);
    }
};

TEST_F(Stubs, TheConnectionsRefusalsNameWhatFailed) {
    ASSERT_EQ(standinStart(&server), 0);
    std::string port = std::to_string(server.port);
    struct Case {
        std::string address;
        std::string message;
    } cases[] = {
        {"fam@127.0.0.1@" + port + "x", msgGet(463, (port + "x").c_str())},
        {"fam@127.0.0.1@0", msgGet(463, "0")},
        {"fam@127.0.0.1@-5", msgGet(463, "-5")},
        {"fam@127.0.0.1@70000", msgGet(463, "70000")},
    };
    for (Case &c : cases) {
        clearErrors();
        EXPECT_EQ(netConnect(c.address.data()), 1) << c.address;
        EXPECT_EQ(lastError(), c.message);
        EXPECT_EQ(netFd, -1);
    }
    // Nobody listens on the port once the stand-in is gone.
    standinFinish(&server, 0);
    clearErrors();
    std::string address = "fam@127.0.0.1@" + port;
    EXPECT_EQ(netConnect(address.data()), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(323, "fam", "127.0.0.1", port.c_str(), errnoText(ECONNREFUSED))));
}

TEST_F(Stubs, PortsInHexadecimalAndOctalReachTheSameServer) {
    server.connections = 2;
    ASSERT_EQ(standinStart(&server), 0);
    char hex[32], oct[32];
    snprintf(hex, sizeof hex, "fam@127.0.0.1@0x%x", server.port);
    snprintf(oct, sizeof oct, "fam@127.0.0.1@0%o", server.port);
    for (char *address : {hex, oct}) {
        ASSERT_EQ(netConnect(address), 0) << lastError();
        netDisconnect();
    }
    EXPECT_EQ(standinFinish(&server), (Lines{"=connect", "K", "=connect", "K"}));
}

TEST_F(Stubs, SessionStartSendsBothLoginsAndTheVerboseFlag) {
    server.script[14] = {standinReply(0, "welcome\n")};
    connect();
    EXPECT_EQ(txInit(nullptr, "alice", 1, msg), 0);
    EXPECT_STREQ(msg, "welcome\n");
    EXPECT_EQ(txInit("bob", "alice", 0, msg), 0);
    EXPECT_EQ(finish(), (Lines{"=connect", "C 14,2100", "S ", "S alice", "L 1", "C 14,2100", "S bob", "S alice",
                               "L 0", "K"}));
}

// Fills the arguments of a stub row: strings "a0", "a1", ... and longs
// 100, 101, ... by position, and the log lines they give.
Lines argumentsOf(const ClStub &row, std::vector<ClValue> *values, std::vector<std::string> *texts) {
    Lines lines;
    size_t n = strlen(row.args);
    texts->resize(n);
    for (size_t i = 0; i < n; i++) {
        if (row.args[i] == 'S' || row.args[i] == 'T') {
            (*texts)[i] = "a" + std::to_string(i);
            values->push_back({(*texts)[i].c_str(), 0});
            lines.push_back(std::string(1, row.args[i]) + " " + (*texts)[i]);
        } else if (row.args[i] == 'F') {
            // An upload of the stub's own name from a file of the test.
            std::string contents = std::string("contents of ") + row.name;
            (*texts)[i] = testing::TempDir() + "upload-" + row.name;
            FILE *f = fopen((*texts)[i].c_str(), "w");
            fputs(contents.c_str(), f);
            fclose(f);
            values->push_back({(*texts)[i].c_str(), 0});
            lines.push_back("F " + std::to_string(contents.size()) + " " + contents);
        } else {
            values->push_back({nullptr, static_cast<int>(100 + i)});
            lines.push_back("L " + std::to_string(100 + i));
        }
    }
    return lines;
}

TEST_F(Stubs, EveryStubSendsItsCallsArgumentsAndReadsItsReply) {
    // The stand-in knows the calls from its own copy of the wire contract;
    // both must agree on every call the clients make.
    for (const ClStub &row : clStubs) {
        const StandInShape *shape = standinShape(row.call);
        ASSERT_NE(shape, nullptr) << row.name;
        EXPECT_STREQ(shape->args, row.args) << row.name;
        EXPECT_EQ(shape->outs, row.outs) << row.name;
        EXPECT_EQ(shape->view, row.view) << row.name;
        EXPECT_EQ(shape->outFirst, row.outFirst) << row.name;
        server.script[row.call] = {standinReply(row.call + 1000, std::string("text of ") + row.name,
                                                "view of " + std::string(row.name), {"feature", "defect"})};
    }
    connect();
    Lines expected = {"=connect"};
    CapturedStdout captured;
    std::string views;
    for (const ClStub &row : clStubs) {
        std::vector<ClValue> values;
        std::vector<std::string> texts;
        Lines args = argumentsOf(row, &values, &texts);
        char kind1[CL_NAME_SIZE] = "x", kind2[CL_NAME_SIZE] = "x";
        char *outs[] = {kind1, kind2};
        EXPECT_EQ(clCall(row, values.data(), outs, msg), row.call + 1000) << row.name;
        EXPECT_EQ(std::string(msg), std::string("text of ") + row.name);
        if (row.outs > 0) {
            EXPECT_STREQ(kind1, "feature") << row.name;
        }
        if (row.outs > 1) {
            EXPECT_STREQ(kind2, "defect") << row.name;
        }
        if (row.view) views += "view of " + std::string(row.name);
        char call[32];
        snprintf(call, sizeof call, "C %d,%d", row.call, row.version);
        expected.push_back(call);
        expected.insert(expected.end(), args.begin(), args.end());
        // The uploads' files of the test go once they are sent.
        for (size_t i = 0; i < texts.size(); i++) {
            if (row.args[i] == 'F') unlink(texts[i].c_str());
        }
    }
    EXPECT_EQ(captured.text(), views);
    expected.push_back("K");
    EXPECT_EQ(finish(), expected);
    EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(Stubs, NamedStubsPutTheirArgumentsInTheCallsOrder) {
    server.script[77] = {standinReply(0, "", "", {"feature", "defect"})};
    connect();
    char k1[PKCL_KIND_SIZE], k2[PKCL_KIND_SIZE];
    EXPECT_EQ(txLinkageCreate("r1", "f9", "d3", k1, k2, msg), 0);
    EXPECT_STREQ(k1, "feature");
    EXPECT_STREQ(k2, "defect");
    EXPECT_EQ(txTestAssign("d3", "tom", "ann", "r1", "env", k1, msg), 0);
    EXPECT_EQ(txFileTrackAdd(2, "r1", "d3", msg), 0);
    EXPECT_EQ(txReleaseExtract("r1", "/root", "node", 1, 0, "", 0755, 0750, "12", nullptr, 1, msg), 0);
    EXPECT_EQ(finish(), (Lines{"=connect",     "C 77,2100", "S r1",   "S f9",     "S d3",     "C 46,2100",
                               "S d3",         "S tom",     "S ann",  "S r1",     "S env",    "C 49,2100",
                               "L 2",          "S r1",      "S d3",   "C 89,2209", "S r1",    "S /root",
                               "S node",       "L 1",       "L 0",    "S ",       "L 493",    "L 488",
                               "S 12",         "S ",        "L 1",    "K"}));
}

TEST_F(Stubs, ARefusedCallWritesBothMessagesAndLeavesTheStreamInStep) {
    server.script[82] = {standinNak(false), StandInReply()};
    connect();
    EXPECT_EQ(txReleaseDelete("r1", msg), 1);
    EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(462), msgGet(329, "txReleaseDelete")}));
    EXPECT_EQ(netIsBroken(), 0);
    EXPECT_EQ(txReleaseDelete("r2", msg), 0);  // the next call goes through
    EXPECT_EQ(finish(), (Lines{"=connect", "C 82,2100", "C 82,2100", "S r2", "K"}));
}

TEST_F(Stubs, AReplyThatBreaksOffLeavesTheConnectionUnused) {
    struct Case {
        StandInCut cut;
        Lines lines;  // what the stand-in received before it broke off
    } cases[] = {
        {StandInCut::afterAck, {"=connect", "C 82,2100"}},
        {StandInCut::afterRc, {"=connect", "C 82,2100", "S r1"}},
        {StandInCut::inText, {"=connect", "C 82,2100", "S r1"}},
    };
    for (const Case &c : cases) {
        clearErrors();
        server = StandIn();
        server.script[82] = {standinCut(c.cut, "a text")};
        connect();
        EXPECT_EQ(txReleaseDelete("r1", msg), 1);
        // The connection is lost, wherever in the call: the client says so.
        char host[256] = "";
        gethostname(host, sizeof host - 1);
        EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(330, host[0] ? host : "localhost"),
                                                            msgGet(329, "txReleaseDelete")}));
        EXPECT_EQ(netIsBroken(), 1);
        clearErrors();
        // Out of step: nothing more is sent, not even the kill packet.
        EXPECT_EQ(txReleaseView("r2", 0, msg), 1);
        EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(329, "txReleaseView")}));
        EXPECT_EQ(finish(), c.lines);
        EXPECT_EQ(netIsBroken(), 0);  // a new connection starts in step
    }
}

TEST_F(Stubs, AConnectionLostBeforeTheAcknowledgementIsNoRefusal) {
    server.script[82] = {standinCut(StandInCut::beforeAck)};
    connect();
    EXPECT_EQ(txReleaseDelete("r1", msg), 1);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(330, host[0] ? host : "localhost"),
                                                        msgGet(329, "txReleaseDelete")}));
    EXPECT_EQ(netIsBroken(), 1);
    finish();
}

TEST_F(Stubs, AnUnknownCallIsRefused) {
    connect();
    // A number past the call table: no stand-in row will ever know it.
    ClStub unknown = {"txUnknown", 250, PROTOCOL_2100, "", 0, false};
    EXPECT_EQ(clCall(unknown, nullptr, nullptr, msg), 1);
    EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(462), msgGet(329, "txUnknown")}));
    finish();
}

// The family's service from the services database and the server's host
// from the family's name: in a private namespace with its own services file.
class Services : public Stubs {
protected:
    void SetUp() override {
        std::string why;
        if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
        Stubs::SetUp();
    }
};

TEST_F(Services, AFamilyNameAloneFindsHostAndPortUnderThatName) {
    server.connections = 2;
    ASSERT_EQ(standinStart(&server), 0);
    sandboxAddService("localhost", server.port);  // the family "localhost" on the host of that name
    sandboxAddService("fam", server.port);
    std::string alone = "localhost", withHost = "fam@127.0.0.1";
    ASSERT_EQ(netConnect(alone.data()), 0) << lastError();
    netDisconnect();
    ASSERT_EQ(netConnect(withHost.data()), 0) << lastError();
    netDisconnect();
    EXPECT_EQ(standinFinish(&server), (Lines{"=connect", "K", "=connect", "K"}));
}

TEST_F(Services, AFamilyWithoutServiceOrHostIsRefused) {
    std::string noService = "nosuchfamily@127.0.0.1";
    EXPECT_EQ(netConnect(noService.data()), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(321, "nosuchfamily")));
    std::string noHost = "fam@no-such-host.invalid@8000";
    EXPECT_EQ(netConnect(noHost.data()), 1);
    EXPECT_EQ(lastError(), std::string(msgGet(320, "no-such-host.invalid")));
}

}  // namespace


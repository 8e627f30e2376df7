// The stubs in a running tavod for a real family account: the session start,
// the calls of a session, user exits of the family's own, maintenance mode
// and a user-exit file that stops the start.  The client comes from
// client.example (127.0.0.2) of the sandbox's hosts file, as root, the
// family's superuser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <fstream>
#include <sstream>

#include "calltable.h"
#include "family.h"
#include "msg.h"
#include "needs.h"
#include "rawclient.h"
#include "sandbox.h"
#include "stubs.h"
#include "stubtest.h"

namespace {

// The calls in wire order, written here from the protocol's own tables and
// not from the code's descriptions: the argument kinds (S string, L long, T
// text, F upload, V a long sent only with protocol 2209), the reply ('P'
// plain, 'V' a view or listing text first, 'M' the file mode before the
// return code) and the number of string out-values after the return code.
struct WireCall {
    const char *args;
    char reply;
    int outs;
};
const WireCall kWireCalls[] = {
    /* 0 */ {"SSS", 'P', 0},   {"SSS", 'P', 0},  {"SS", 'P', 0},     {"SS", 'P', 0},
    /* 4 */ {"SSS", 'P', 0},   {"SSS", 'P', 0},  {"SSSSSLLLLSSV", 'P', 0}, {"SS", 'P', 0},
    /* 8 */ {"SSS", 'P', 0},   {"SS", 'P', 0},   {"SSS", 'P', 0},    {"SSL", 'V', 0},
    /* 12 */ {"SSS", 'P', 1},  {"SSS", 'P', 1},  {"SSL", 'P', 0},    {"SSS", 'P', 0},
    /* 16 */ {"SS", 'P', 0},   {"SSS", 'P', 0},  {"SSSSSSS", 'P', 0}, {"L", 'V', 0},
    /* 20 */ {"S", 'P', 0},    {"SSSSSSSS", 'P', 0}, {"S", 'P', 0},  {"SL", 'V', 0},
    /* 24 */ {"SSSSS", 'P', 0}, {"S", 'P', 0},   {"SSSSS", 'P', 0},  {"SS", 'P', 0},
    /* 28 */ {"SL", 'V', 0},   {"SSSSSTSSSSSS", 'P', 1}, {"L", 'V', 0}, {"SSSSSSSSSSTSSS", 'P', 0},
    /* 32 */ {"SL", 'V', 0},   {"SSSST", 'P', 0}, {"ST", 'P', 0},    {"SSST", 'P', 0},
    /* 36 */ {"SSSS", 'P', 1}, {"SSS", 'P', 1},  {"SSS", 'P', 1},    {"SSS", 'P', 1},
    /* 40 */ {"SSL", 'V', 0},  {"SSS", 'P', 0},  {"SSS", 'P', 0},    {"SSSS", 'P', 0},
    /* 44 */ {"SSSS", 'P', 0}, {"SSSSS", 'P', 1}, {"SSSSS", 'P', 1}, {"SFSSLTLVS", 'P', 0},
    /* 48 */ {"SSLLL", 'P', 0}, {"LSS", 'P', 0}, {"SSLS", 'P', 1},   {"SSLL", 'M', 0},
    /* 52 */ {"SFSLTLLV", 'P', 0}, {"SSLLL", 'P', 0}, {"SSLLL", 'P', 0}, {"SS", 'P', 0},
    /* 56 */ {"SSL", 'V', 0},  {"SSSSL", 'P', 0}, {"SSSLLL", 'P', 0}, {"SS", 'P', 0},
    /* 60 */ {"SS", 'P', 0},   {"SSS", 'P', 0},  {"SSS", 'P', 0},    {"SSSS", 'P', 0},
    /* 64 */ {"SSSS", 'P', 0}, {"SSS", 'P', 0},  {"SSL", 'V', 0},    {"SSSTSSSS", 'P', 1},
    /* 68 */ {"L", 'V', 0},    {"SSST", 'P', 0}, {"SSST", 'P', 0},   {"ST", 'P', 0},
    /* 72 */ {"SSSSSSTSS", 'P', 0}, {"SL", 'V', 0}, {"", 'V', 0},    {"SS", 'P', 0},
    /* 76 */ {"SS", 'P', 0},   {"SSS", 'P', 2},  {"SS", 'P', 1},     {"SS", 'P', 0},
    /* 80 */ {"SSS", 'P', 0},  {"SSSSSSSS", 'P', 0}, {"S", 'P', 0},  {"SSSS", 'P', 0},
    /* 84 */ {"SSSSSSSSS", 'P', 0}, {"SL", 'V', 0}, {"SSS", 'P', 1}, {"SSS", 'P', 1},
    /* 88 */ {"SS", 'P', 0},   {"SSSLLSLLSSV", 'P', 0}, {"SSLSL", 'P', 0}, {"SSSS", 'P', 1},
    /* 92 */ {"SSS", 'P', 1},  {"SSSS", 'P', 1}, {"SSSS", 'P', 1},   {"SSL", 'P', 0},
    /* 96 */ {"SSSSSS", 'P', 0}, {"L", 'V', 0},  {"SSSS", 'P', 0},   {"SSL", 'P', 0},
    /* 100 */ {"SFSSLSS", 'P', 0}, {"", 'P', 0}, {"SSS", 'P', 0},
};
static_assert(std::size(kWireCalls) == niNumCalls, "one row per call");

class ThroughTavod : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        SandboxFiles files;
        files.hosts = kHosts;
        if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
        FamilyOptions options;
        options.mkfamilyArgs = {"-host", "client.example", "-superuser", "root"};
        ASSERT_EQ(familyMake(&family, &why, options), 0) << why;
        sandboxLogLines();
    }
    void TearDown() override { familyRemove(&family); }

    // Writes a file of the family's own.
    void writeFamilyFile(const std::string &relative, const std::string &text, mode_t mode) {
        std::string path = family.home + "/" + relative;
        std::ofstream(path) << text;
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(chown(path.c_str(), family.uid, family.gid), 0);
    }
    // Starts tavod with one slot and waits for its worker.
    void start(const std::vector<std::string> &args) {
        TavodStart run;
        ASSERT_EQ(tavodStart(family, args, &run), 0);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }
    // Connects from client.example.
    void connect(RawClient *c) {
        ASSERT_EQ(rawConnect(c, "127.0.0.1", family.port, "127.0.0.2"), 0);
    }
    // Starts a session as effective with the real login real; returns the
    // return code and the text.
    RawReply session(RawClient *c, const char *effective, const char *real) {
        RawReply r;
        EXPECT_EQ(rawCall(c, 14, 2100), 'A');
        EXPECT_EQ(rawSendString(c, effective), 0);
        EXPECT_EQ(rawSendString(c, real), 0);
        EXPECT_EQ(rawSendLong(c, 0), 0);
        EXPECT_EQ(rawReadReply(c, 0, &r), 0);
        return r;
    }
    // Sends call with strings and reads the reply (outs string out-values).
    RawReply call(RawClient *c, int number, const std::vector<const char *> &strings, int outs = 0) {
        RawReply r;
        EXPECT_EQ(rawCall(c, number, 2100), 'A');
        for (const char *s : strings) EXPECT_EQ(rawSendString(c, s), 0);
        EXPECT_EQ(rawReadReply(c, outs, &r), 0);
        return r;
    }
    std::string audit() {
        std::ifstream in(family.home + "/audit/log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    TestFamily family;
};

TEST_F(ThroughTavod, ASessionIsServedCallByCall) {
    start({family.name});
    RawClient c;
    // Nothing is served before the session start.
    connect(&c);
    EXPECT_EQ(rawCall(&c, 25, 2100), 'A');
    EXPECT_EQ(rawSendString(&c, "comp"), 0);
    EXPECT_EQ(rawPeerClosed(&c), 1);

    connect(&c);
    RawReply started = session(&c, "root", "root");
    ASSERT_EQ(started.rc, 0) << started.text;
    RawReply create = call(&c, 81, {"r1", "root", "none", "", "", "", "first release", ""});
    EXPECT_EQ(create.rc, 0);
    EXPECT_EQ(create.text, "");
    // A view ends its view text first.
    ASSERT_EQ(rawCall(&c, 85, 2100), 'A');
    ASSERT_EQ(rawSendString(&c, "r1"), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    RawReply view;
    ASSERT_EQ(rawReadViewReply(&c, 0, &view), 0);
    EXPECT_EQ(view.viewText.rfind("\nreleaseName      r1\n", 0), 0u) << view.viewText;
    EXPECT_EQ(view.rc, 0);
    EXPECT_EQ(view.text, "");
    // A file add with its upload, protocol 2209.
    ASSERT_EQ(rawCall(&c, 47, 2209), 'A');
    ASSERT_EQ(rawSendString(&c, "src/a.c"), 0);
    ASSERT_EQ(rawUpload(&c, "int a;\n"), 0);
    for (const char *s : {"r1", "root"}) ASSERT_EQ(rawSendString(&c, s), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawSendText(&c, "new file"), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    ASSERT_EQ(rawSendString(&c, "644"), 0);
    RawReply add;
    ASSERT_EQ(rawReadReply(&c, 0, &add), 0) << "the add read its items and replied";
    // An inclusion sends its kind word after the return code.
    RawReply member = call(&c, 12, {"l1", "r1", "d1"}, 1);
    EXPECT_EQ(member.outValues, std::vector<std::string>{""});
    ASSERT_EQ(rawKill(&c), 0);
    EXPECT_EQ(rawPeerClosed(&c), 1);

    std::string log = audit();
    EXPECT_NE(log.find("ReleaseCreate"), std::string::npos) << log;
    EXPECT_NE(log.find(",root,root,client.example,"), std::string::npos) << log;
    EXPECT_EQ(log.find("UNAUTHORIZED"), std::string::npos);
}

// Every call is sent, with both protocols where they differ, as the
// protocol's table above lays it out; a server that read another order or
// kind, or sent another reply, would fall out of step with the client and
// lose the session.
TEST_F(ThroughTavod, EveryCallIsServedInOneSession) {
    start({family.name});
    RawClient c;
    connect(&c);
    ASSERT_EQ(session(&c, "root", "root").rc, 0);
    for (int call = 0; call < niNumCalls; call++) {
        if (call == 14) continue;
        const WireCall &w = kWireCalls[call];
        const StubSpec &spec = *svStubSpec(call);
        SCOPED_TRACE(spec.transaction);
        for (int version : {2100, 2209}) {
            if (version == 2209 && !strchr(w.args, 'V')) continue;
            ASSERT_EQ(rawCall(&c, call, version), 'A');
            for (const char *k = w.args; *k; k++) {
                switch (*k) {
                    case 'S':
                        ASSERT_EQ(rawSendString(&c, "x"), 0);
                        break;
                    case 'T':
                        ASSERT_EQ(rawSendText(&c, "remarks"), 0);
                        break;
                    case 'F':
                        ASSERT_EQ(rawUpload(&c, "content\n"), 0);
                        break;
                    case 'V':
                        if (version == 2209) ASSERT_EQ(rawSendLong(&c, 0), 0);
                        break;
                    default:
                        ASSERT_EQ(rawSendLong(&c, 0), 0);
                }
            }
            RawReply r;
            if (w.reply == 'M') {
                std::string mode;
                ASSERT_EQ(rawReadString(&c, &mode), 0);
                ASSERT_EQ(rawReadReply(&c, 0, &r), 0);
                EXPECT_EQ(mode, "");
            } else if (w.reply == 'V') {
                ASSERT_EQ(rawReadViewReply(&c, w.outs, &r), 0);
            } else {
                ASSERT_EQ(rawReadReply(&c, w.outs, &r), 0);
            }
            // A transaction not served yet answers 1 and the message naming
            // it; a served one answers what its checks find in these
            // arguments.  Either way the out-values are there, empty.
            if (r.text == msgGet(329, spec.transaction)) {
                EXPECT_EQ(r.rc, 1);
            }
            EXPECT_EQ(r.outValues, std::vector<std::string>(static_cast<size_t>(w.outs), ""));
        }
    }
    // Still in step: a last call answers as it should.
    RawReply last = call(&c, 25, {"nosuch"});
    EXPECT_NE(last.rc, 0);
    ASSERT_EQ(rawKill(&c), 0);
    EXPECT_EQ(rawPeerClosed(&c), 1);
}

TEST_F(ThroughTavod, ARefusedSessionStartIsAuditedAndServesNothing) {
    start({family.name});
    RawClient c;
    connect(&c);
    RawReply refused = session(&c, "root", "bob");
    EXPECT_EQ(refused.rc, 102);
    EXPECT_EQ(refused.text, msgGet(102, "bob", "client.example", "root"));
    // The refused start ended the connection: the call finds it closed.
    rawCall(&c, 25, 2100);
    rawSendString(&c, "comp");
    EXPECT_EQ(rawPeerClosed(&c), 1);
    EXPECT_NE(audit().find("Transaction from root/bob@client.example was UNAUTHORIZED"), std::string::npos)
        << audit();
}

TEST_F(ThroughTavod, TheFamilysUserExitsRunInItsWorkers) {
    ASSERT_EQ(mkdir((family.home + "/bin").c_str(), 0755) == 0 || errno == EEXIST, true);
    ASSERT_EQ(chown((family.home + "/bin").c_str(), family.uid, family.gid), 0);
    writeFamilyFile("bin/check", "#!/bin/sh\necho \"$@\"\nexit 3\n", 0755);
    writeFamilyFile("config/userExits", "# the family's checks\nCompDelete 0 check -strict # no deletes\n", 0644);
    start({family.name});
    RawClient c;
    connect(&c);
    ASSERT_EQ(session(&c, "root", "root").rc, 0);
    RawReply r = call(&c, 25, {"comp"});
    EXPECT_EQ(r.rc, 875);
    EXPECT_EQ(r.text, std::string("-strict comp root root 0\n") + msgGet(875, "check", 3));
}

TEST_F(ThroughTavod, MaintenanceModeRefusesChangesAndServesViews) {
    start({"-m", family.name});
    RawClient c;
    connect(&c);
    ASSERT_EQ(session(&c, "root", "root").rc, 0);
    RawReply refused = call(&c, 25, {"comp"});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_EQ(refused.text, msgGet(1250, "CompDelete"));
    ASSERT_EQ(rawCall(&c, 28, 2100), 'A');
    ASSERT_EQ(rawSendString(&c, "comp"), 0);
    ASSERT_EQ(rawSendLong(&c, 0), 0);
    RawReply view;
    ASSERT_EQ(rawReadViewReply(&c, 0, &view), 0);
    EXPECT_EQ(view.rc, 53);
    EXPECT_EQ(view.text, msgGet(53, "comp"));
}

TEST_F(ThroughTavod, AFaultyUserExitFileStopsTheStart) {
    writeFamilyFile("config/userExits", "trackcreate 0 check\n", 0644);
    // The daemon parent ends with the status of the user-exit table before
    // it forks a slot, and the starting process with it, the message on the
    // terminal.
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name}, &run), 0);
    EXPECT_EQ(run.status, 138);
    EXPECT_EQ(run.err, std::string(msgGet(621, "trackcreate")));
    EXPECT_FALSE(sandboxWaitLog(flatText(msgGet(621, "trackcreate")), 5000).empty());
    EXPECT_TRUE(familyEnded(family));
}

}  // namespace

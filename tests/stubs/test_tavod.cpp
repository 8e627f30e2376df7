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
#include <fstream>
#include <sstream>

#include "family.h"
#include "msg.h"
#include "needs.h"
#include "rawclient.h"
#include "sandbox.h"
#include "stubs.h"
#include "stubtest.h"

namespace {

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
    ASSERT_EQ(rawReadReply(&c, 0, &add), 0);
    EXPECT_EQ(add.text, msgGet(329, "txFileAdd"));
    // An inclusion sends its kind word after the return code.
    RawReply member = call(&c, 12, {"l1", "r1", "d1"}, 1);
    EXPECT_EQ(member.outValues, std::vector<std::string>{""});
    ASSERT_EQ(rawKill(&c), 0);
    EXPECT_EQ(rawPeerClosed(&c), 1);

    std::string log = audit();
    EXPECT_NE(log.find(msgGet(329, "txFileAdd")), std::string::npos) << log;
    EXPECT_NE(log.find(",root,root,client.example,"), std::string::npos) << log;
    EXPECT_EQ(log.find("UNAUTHORIZED"), std::string::npos);
}

TEST_F(ThroughTavod, EveryCallIsServedInOneSession) {
    start({family.name});
    RawClient c;
    connect(&c);
    ASSERT_EQ(session(&c, "root", "root").rc, 0);
    for (int call = 0; call < niNumCalls; call++) {
        if (call == 14) continue;
        const StubSpec &spec = *svStubSpec(call);
        SCOPED_TRACE(spec.transaction);
        // Arguments of the call's kinds; the 2209 items with protocol 2209.
        int version = strchr(spec.wire, 'V') ? 2209 : 2100;
        ASSERT_EQ(rawCall(&c, call, version), 'A');
        for (const char *k = spec.wire; *k; k++) {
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
                default:
                    ASSERT_EQ(rawSendLong(&c, 0), 0);
            }
        }
        int outs = static_cast<int>(strlen(spec.outs));
        RawReply r;
        if (spec.steps & STEP_OUT_FIRST) {
            std::string mode;
            ASSERT_EQ(rawReadString(&c, &mode), 0);
            ASSERT_EQ(rawReadReply(&c, 0, &r), 0);
            EXPECT_EQ(mode, "");
            outs = 0;
        } else if (stubEndsViewText(spec.shape)) {
            ASSERT_EQ(rawReadViewReply(&c, outs, &r), 0);
        } else {
            ASSERT_EQ(rawReadReply(&c, outs, &r), 0);
        }
        // A transaction not served yet answers 1 and the message naming it;
        // a served one answers what its checks find in these arguments.
        if (r.text == msgGet(329, spec.transaction)) {
            EXPECT_EQ(r.rc, 1);
        }
        EXPECT_EQ(r.outValues, std::vector<std::string>(static_cast<size_t>(outs), ""));
    }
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
    EXPECT_EQ(rawCall(&c, 25, 2100), 'A');
    EXPECT_EQ(rawSendString(&c, "comp"), 0);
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
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name}, &run), 0);
    EXPECT_EQ(run.status, 0) << "the starting process has handed over to the daemon parent";
    EXPECT_FALSE(sandboxWaitLog(flatText(msgGet(621, "trackcreate")), 5000).empty());
    // The daemon parent, the test's to wait for, ends with the status of the
    // user-exit table, before it forks a slot.
    pid_t parent = 0;
    waitFor(5000, [&] {
        for (const FamilyProcess &p : familyProcesses(family)) {
            if (p.pid == p.pgid) parent = p.pid;
        }
        return parent != 0;
    });
    ASSERT_NE(parent, 0);
    int status = 0;
    ASSERT_EQ(familyWaitExit(parent, 10000, &status), 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 138);
    EXPECT_TRUE(familyEnded(family));
}

}  // namespace

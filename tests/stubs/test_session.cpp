// The session start over the wire: who may start a session from where, what
// a refusal answers and audits, and that nothing but a session start is
// served on a connection without a successful one.
#include <arpa/inet.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "msg.h"
#include "needs.h"
#include "session.h"
#include "stubtest.h"
#include "pksv.h"
#include "svlog.h"
#include "testerror.h"

namespace {

using SessionStart = StubTest;

// Wraps a message that takes no arguments in a std::string, so a case below can append it to
// another message with +.
std::string text(int n) { return msgGet(n); }

TEST_F(SessionStart, AnyCallBeforeTheSessionStartEndsTheConnectionWithoutRunning) {
    recordExit("AccessCreate", 0);
    // Nothing runs beside the test here: the call waits in the socket until rqDispatch, called
    // next, reads it. A return of 1 means the connection must end, 0 that it may serve on.
    sendCall(0, 2100, {S("alice"), S("comp"), S("auth")});
    EXPECT_EQ(rqDispatch(), 1);
    // The acknowledgement comes even for a refused call, so the client learns of the refusal only
    // from the connection ending.
    EXPECT_EQ(rawExpect(&client, 'A'), 0) << "the dispatcher acknowledged the call";
    // With the server's end closed, rawRecv meets the end of the stream; on an open, silent
    // connection it would wait. The -1 keeps a descriptor number that may soon be reused from
    // being taken for this connection.
    close(netState.netFd);
    netState.netFd = -1;
    char type;
    std::string payload;
    EXPECT_NE(rawRecv(&client, &type, &payload), 0) << "no reply follows";
    EXPECT_FALSE(exitRan("AccessCreate", 0));
    EXPECT_EQ(auditText(), "");
    // The refusal is kept as the last error on the server, naming the transaction, although the
    // client gets no text.
    EXPECT_EQ(lastError(), msgGet(329, "txAccessCreate"));
}

TEST_F(SessionStart, AdmittedSessionsActAsTheEffectiveUserAndServeLaterCalls) {
    RawReply r = startSession("alice", "root", 1);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(sessionStarted, 1);
    EXPECT_STREQ(effectiveUser.login, "alice");
    EXPECT_EQ(effectiveUser.id, 10);
    EXPECT_STREQ(realUnixLogin, "root");
    EXPECT_EQ(isVerbose(), 1);
    EXPECT_STREQ(gEffectiveUserLogin, "alice");
    EXPECT_STREQ(gRealUserLogin, "root");
    EXPECT_STREQ(gHostName, "client.example");
    EXPECT_EQ(auditText(), "") << "an admitted session writes no audit entry";

    // A later call is served: its transaction (a stand-in) runs with the
    // call's arguments.
    standIn(4);
    RawReply served = request(4, {S("alice"), S("comp"), S("interest")});
    EXPECT_EQ(served.rc, 1);
    EXPECT_EQ(served.text, msgGet(329, "txNotifyCreate"));
    EXPECT_EQ(standInArgs, (std::vector<std::string>{"alice", "comp", "interest"}));

    // Without an effective login the session acts as the real login.
    RawReply self = startSession("", "root");
    EXPECT_EQ(self.rc, 0);
    EXPECT_STREQ(effectiveUser.login, "root");
    // The first start set the flag to 1, so 0 shows that each start sets it anew and doesn't
    // inherit it.
    EXPECT_EQ(isVerbose(), 0);
}

TEST_F(SessionStart, RefusalsAnswerTheirMessagesAuditAndLeaveNoSession) {
    // Nine characters more than the 31 that realUnixLogin may hold. Message 102 still quotes all
    // 40, while the audit entry's identity has the first 31.
    const std::string longName(40, 'r');
    const struct {
        const char *what;
        const char *source;
        const char *effective;
        std::string real;
        int rc;
        std::string text;
        // Empty when the address has no name that leads back to it; the entry then reads
        // "zed/root@ was UNAUTHORIZED".
        const char *auditHost;
    } cases[] = {
        {"no such user", "127.0.0.2", "zed", "root", 154, msgGet(154, "zed"), "client.example"},
        {"deleted user", "127.0.0.2", "gone", "root", 151, msgGet(151, "gone"), "client.example"},
        {"no such user from an address without a name", "127.0.0.3", "zed", "root", 154,
         std::string(msgGet(154, "zed")) + text(107), ""},
        {"address without a name", "127.0.0.3", "alice", "root", 107, text(107), ""},
        {"a reverse name that does not lead back", "127.0.0.4", "alice", "root", 107, text(107), ""},
        {"another login at the listed host", "127.0.0.2", "alice", "bob", 102,
         msgGet(102, "bob", "client.example", "alice"), "client.example"},
        {"the listed login at another host", "127.0.0.5", "alice", "root", 102,
         msgGet(102, "root", "other.example", "alice"), "other.example"},
        {"a listed login that does not own the client's socket", "127.0.0.5", "alice", "bob", 102,
         msgGet(102, "bob", "other.example", "alice"), "other.example"},
        {"a listed login claimed from a socket of another account", "127.0.0.2", "nobody", "nobody", 102,
         msgGet(102, "nobody", "client.example", "nobody"), "client.example"},
        {"a real login longer than its field", "127.0.0.2", "alice", longName, 102,
         msgGet(102, longName.c_str(), "client.example", "alice"), "client.example"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework sets the fixture up once per test, not per case. Tearing down first pairs
        // with its SetUp, and the last SetUp here is left for its TearDown. Without the pair,
        // audit text from one case could satisfy the searches of the next.
        TearDown();
        SetUp();
        connectFrom(c.source);
        RawReply r = startSession(c.effective, c.real.c_str());
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(sessionStarted, 0);
        // Several cases name alice, who exists, and fail only on the host or real login. Even then
        // nothing of her identity may remain.
        EXPECT_EQ(effectiveUser.id, 0);
        EXPECT_STREQ(effectiveUser.login, "");
        EXPECT_LE(strlen(realUnixLogin), 31u);
        std::string audit = auditText();
        std::string entry = std::string(",Transaction from ") + c.effective + "/" + c.real.substr(0, 31) + "@" +
                            c.auditHost + " was UNAUTHORIZED,";
        // The audit must hold both the identity with the shortened login and the full text the
        // client received, and must not record the refusal as a FAILURE too.
        EXPECT_NE(audit.find(entry), std::string::npos) << audit;
        EXPECT_NE(audit.find(c.text), std::string::npos) << audit;
        EXPECT_EQ(audit.find("FAILURE"), std::string::npos);
        // The connection serves nothing else now.
        int served = 0;
        // The last argument receives the dispatcher's result, and 1 again means that the
        // connection ends.
        request(20, {S("alice")}, 0, 2100, &served);
        EXPECT_EQ(served, 1);
    }
}

// The counterpart of the refused nobody case above: the same logins from the same address, but now
// the socket belongs to nobody. Ownership follows the process that makes the socket, hence the
// child process that changes its account first.
TEST_F(SessionStart, AClientOwningItsSocketAsTheClaimedAccountIsAdmitted) {
    struct passwd *pw = getpwnam("nobody");
    if (pw == nullptr) TEST_CANNOT_RUN("no account nobody");
    uid_t uid = pw->pw_uid;
    gid_t gid = pw->pw_gid;
    rawClose(&client);
    close(netState.netFd);
    netState.netFd = -1;
    // Empties the output buffers before they are copied into the child, so that pending text can't
    // appear twice.
    fflush(nullptr);
    pid_t pid = fork();
    // The group changes before the user, because after setuid has given up root the process may no
    // longer change its group. The child leaves through _exit, so it never runs the fixture's
    // cleanup. Its status tells the failed step: 20 the account, 22 the connection, 23 the
    // exchange, 24 a refusal.
    if (pid == 0) {
        // The client: the socket is made as nobody, so nobody owns it.
        if (setgid(gid) != 0 || setuid(uid) != 0) _exit(20);
        RawClient c;
        if (rawConnect(&c, "127.0.0.1", port, "127.0.0.2") != 0) _exit(22);
        RawReply r;
        // Call 14 takes the effective login, the real login and the verbose flag, in that order.
        if (rawCall(&c, 14, 2100) != 'A' || rawSendString(&c, "nobody") != 0 || rawSendString(&c, "nobody") != 0 ||
            rawSendLong(&c, 0) != 0 || rawReadReply(&c, 0, &r) != 0) {
            _exit(23);
        }
        _exit(r.rc == 0 ? 0 : 24);
    }
    ASSERT_GT(pid, 0);
    // accept reads this length as the room available and overwrites it with the length used, so it
    // must be set before each call.
    netState.addressLen = sizeof netState.address;
    netState.netFd = accept(listenFd, reinterpret_cast<struct sockaddr *>(&netState.address), &netState.addressLen);
    ASSERT_GE(netState.netFd, 0);
    // The input state still belongs to the connection closed above and must be reset before the
    // first read from the new one.
    pkSvResetInput();
    EXPECT_EQ(rqDispatch(), 0);
    int status = 0;
    // Wait only after the dispatch: the child exits once it has the reply, so waiting earlier
    // would block both processes.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(sessionStarted, 1);
    EXPECT_STREQ(effectiveUser.login, "nobody");
}

TEST_F(SessionStart, ASessionBelongsToItsConnection) {
    // A process that serves one connection after another (tavod with no
    // slots) may get the same descriptor number for the next one.
    ASSERT_EQ(startSession().rc, 0);
    int fd = netState.netFd;
    close(fd);
    netState.netFd = -1;
    connectFrom("127.0.0.2");
    // The system picks the new number, so the connection is moved to the old one if they differ.
    // Only with equal numbers does the test show that a session isn't recognised by its descriptor
    // alone.
    if (netState.netFd != fd) {
        ASSERT_EQ(dup2(netState.netFd, fd), fd);
        close(netState.netFd);
        netState.netFd = fd;
        pkSvResetInput();
    }
    int served = 0;
    request(0, {S("alice"), S("comp"), S("auth")}, 0, 2100, &served);
    EXPECT_EQ(served, 1) << "the new connection has no session yet";
}

TEST_F(SessionStart, ALaterSessionStartReplacesTheIdentityOrEndsTheSession) {
    ASSERT_EQ(startSession("alice", "root").rc, 0);
    // The second start goes over the same connection, without a reconnect, and its login takes the
    // place of alice.
    ASSERT_EQ(startSession("root", "root").rc, 0);
    EXPECT_STREQ(effectiveUser.login, "root");
    EXPECT_STREQ(gEffectiveUserLogin, "root");

    // A failed start doesn't fall back to the root session before it: the identity is cleared and
    // the next call ends the connection.
    EXPECT_EQ(startSession("gone", "root").rc, 151);
    EXPECT_EQ(sessionStarted, 0);
    EXPECT_STREQ(effectiveUser.login, "");
    int served = 0;
    request(0, {S("alice"), S("comp"), S("auth")}, 0, 2100, &served);
    EXPECT_EQ(served, 1);
}

}  // namespace

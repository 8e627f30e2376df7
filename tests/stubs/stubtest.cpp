// stubtest.cpp - the fixture of the stub tests (see stubtest.h).
#include "needs.h"
#include "stubtest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exits.h"
#include "netstate.h"
#include "pksv.h"
#include "sandbox.h"
#include "session.h"
#include "stubs.h"
#include "calltable.h"
#include "svlog.h"
#include "testerror.h"
#include "xfer.h"

// Plays the worker and its client in one thread over a real loopback connection. SetUp enters the
// sandbox with the host names below, fills the database, resets the process-wide state and
// connects; request then writes a whole call, lets rqDispatch serve it and reads the answer. As
// nobody reads while the other end writes, a request and its reply must each fit in the socket
// buffers. User exits are watched through a recording script that leaves one log per action and
// exit type, and standIn swaps a call's transaction for one that notes its values.
const char *const kHosts =
    "127.0.0.1 localhost\n"
    "127.0.0.2 client.example\n"
    "127.0.0.5 other.example\n"
    "127.0.0.4 "
    "a123456789b123456789c123456789d123456789e123456789f123456789.g123456789h123456789i123456789j123456789"
    "k123456789l123456789m123456789.example\n";

namespace {

// The host-list rows of the users (user id, host, login).
const struct {
    int userId;
    const char *host;
    const char *login;
} kHostRows[] = {
    {10, "client.example", "root"}, {10, "other.example", "bob"},      {12, "client.example", "root"},
    {13, "client.example", "root"}, {14, "client.example", "nobody"},
};

// Does nothing on purpose: the default action of SIGALRM would end the test process, and an
// ignored signal would not interrupt a blocking call.
void alarmReturns(int) {}

}  // namespace

void StubTest::SetUp() {
    std::string why;
    SandboxFiles files;
    files.hosts = kHosts;
    if (sandboxEnter(&why, files) != 0) TEST_CANNOT_RUN(why);
    DbTest::SetUp();
    if (HasFatalFailure()) return;

    signal(SIGPIPE, SIG_IGN);
    // sa_flags stays 0, so SA_RESTART is off and a blocking read hit by the alarm comes back with
    // EINTR instead of being resumed.
    struct sigaction alarm = {};
    alarm.sa_handler = alarmReturns;
    sigaction(SIGALRM, &alarm, nullptr);
    netState.watchDogTimeOut = 10;

    addUser(10, "alice");
    addUser(12, "root");
    UserRecord gone = addUser(13, "gone");
    ASSERT_EQ(dbgUserDrop(gone.id, now(), now()), 0);
    addUser(14, "nobody");
    for (const auto &row : kHostRows) {
        HostRecord h{};
        h.userId = row.userId;
        snprintf(h.name, sizeof h.name, "%s", row.host);
        snprintf(h.login, sizeof h.login, "%s", row.login);
        ASSERT_EQ(dbgHostAdd(&h), 0);
    }
    // Committed here, so that the rollback of a failing request cannot take the fixture's rows
    // with it.
    ASSERT_EQ(dbCommit(), 0);

    std::string audit = family.home + "/audit/log";
    ASSERT_EQ(auditOpen(audit.c_str(), &auditFp, &auditFd), 0);
    for (auto &row : configExits) {
        // configExits outlives each test and owns its strings (see setExit); cells left by an
        // earlier test are freed, and free accepts the null ones.
        for (char *&cell : row) {
            free(cell);
            cell = nullptr;
        }
    }
    sessionReset();
    tavoReadOnlyMode = 0;
    actionIndex = -1;
    lastUserExit = -1;
    for (NiHandler &h : niCalls) h = nullptr;
    ASSERT_EQ(svInstallStubs(), 0);

    char home[] = "/tmp/stubhomeXXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    // Set as soon as the directory exists: TearDown runs even after a failed assertion below and
    // removes what scratch names.
    scratch = home;
    ASSERT_EQ(mkdir((scratch + "/bin").c_str(), 0755), 0);
    setenv("HOME", scratch.c_str(), 1);

    ASSERT_EQ(rawListen(&listenFd, &port), 0);
    connectFrom("127.0.0.2");
    clearErrors();
}

void StubTest::TearDown() {
    rawClose(&client);
    if (netState.netFd >= 0) close(netState.netFd);
    netState.netFd = -1;
    if (listenFd >= 0) close(listenFd);
    if (auditFp) fclose(auditFp);
    auditFp = nullptr;
    auditFd = -1;
    netRemoveFile();
    removeTmpDir();
    if (!scratch.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    DbTest::TearDown();
}

// Needs no second thread: connect returns once the kernel has queued the connection on listenFd,
// and accept4 then takes it from that queue.
void StubTest::connectFrom(const char *source) {
    rawClose(&client);
    if (netState.netFd >= 0) close(netState.netFd);
    netState.netFd = -1;
    client.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client.fd, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, source, &a.sin_addr), 1);
    ASSERT_EQ(bind(client.fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(client.fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a), 0);
    int on = 1;
    setsockopt(client.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // accept4 reads this length as the room available and overwrites it with the length used, so
    // it is set anew for each connection.
    netState.addressLen = sizeof netState.address;
    netState.netFd = accept4(listenFd, reinterpret_cast<struct sockaddr *>(&netState.address),
                             &netState.addressLen, SOCK_CLOEXEC);
    ASSERT_GE(netState.netFd, 0);
    pkSvResetInput();  // a new connection, perhaps under the number of the last one
}

void StubTest::sendCall(int call, int version, const std::vector<Arg> &args) {
    ASSERT_EQ(rawSend(&client, 'C', std::to_string(call) + "," + std::to_string(version)), 0);
    for (const Arg &a : args) {
        switch (a.kind) {
            case 'S':
                ASSERT_EQ(rawSendString(&client, a.text.c_str()), 0);
                break;
            case 'L':
                ASSERT_EQ(rawSendLong(&client, a.number), 0);
                break;
            case 'T':
                ASSERT_EQ(rawSendText(&client, a.text), 0);
                break;
            case 'F':
                ASSERT_EQ(rawSend(&client, 'F'), 0);
                ASSERT_EQ(rawSendLong(&client, static_cast<long>(a.text.size())), 0);
                // An upload goes out in blocks of at most 2048 bytes and ends with an empty one:
                // 5000 bytes make 2048, 2048, 904 and the empty block, while empty data makes the
                // empty block alone.
                for (size_t i = 0; i < a.text.size(); i += 2048) {
                    ASSERT_EQ(rawSend(&client, 'B', a.text.substr(i, 2048)), 0);
                }
                ASSERT_EQ(rawSend(&client, 'B'), 0);
                break;
        }
    }
}

RawReply StubTest::request(int call, const std::vector<Arg> &args, int outValues, int version, int *served) {
    RawReply reply;
    sendCall(call, version, args);
    int rc = rqDispatch();
    if (served) {
        *served = rc;
    } else {
        EXPECT_EQ(rc, 0) << "call " << call << ": " << lastError();
    }
    // A caller that asked for the dispatcher's result gets an empty reply when it is not 0,
    // without a wait for packets.
    if (rc != 0 && served) return reply;
    EXPECT_EQ(rawExpect(&client, 'A'), 0);
    for (const Arg &a : args) {
        if (a.kind == 'F') {
            EXPECT_EQ(rawExpect(&client, 'A'), 0);
            EXPECT_EQ(rawExpect(&client, 'A'), 0);
        }
    }
    const StubSpec *spec = svStubSpec(call);
    bool view = spec && stubEndsViewText(spec->shape);
    int got = view ? rawReadViewReply(&client, outValues, &reply) : rawReadReply(&client, outValues, &reply);
    EXPECT_EQ(got, 0) << "the reply of call " << call;
    return reply;
}

RawReply StubTest::startSession(const char *effective, const char *real, long verbose) {
    return request(14, {S(effective ? effective : ""), S(real ? real : ""), L(verbose)});
}

void StubTest::writeProgram(const std::string &name, const std::string &script) {
    std::string path = scratch + "/bin/" + name;
    std::ofstream(path) << script;
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

void StubTest::setExit(const char *action, int type, const std::string &programLine) {
    int number = actionNameIndex(action);
    ASSERT_GE(number, 0) << action;
    free(configExits[number][type]);
    configExits[number][type] = strdup(programLine.c_str());
}

// The log's path is the first word after the program name, so the script shifts it away and keeps
// what the frame appends. It empties the log before writing, which leaves a file even for an exit
// without arguments, and ends every argument with a NUL because arguments can be empty or hold
// line breaks. Action LevelCreate with type 0 logs to LevelCreate.0 in scratch.
void StubTest::recordExit(const char *action, int type) {
    writeProgram("record",
                 "#!/bin/sh\n"
                 "log=$1\n"
                 "shift\n"
                 ": > \"$log\"\n"
                 "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$log\"; done\n"
                 "exit 0\n");
    setExit(action, type, "record " + scratch + "/" + action + "." + std::to_string(type));
}

// Splits at the NULs, so empty arguments survive: l1, NUL, r1, NUL, NUL gives "l1", "r1" and "".
std::vector<std::string> StubTest::exitArgs(const char *action, int type) {
    std::ifstream in(scratch + "/" + action + "." + std::to_string(type), std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

bool StubTest::exitRan(const char *action, int type) {
    return std::filesystem::exists(scratch + "/" + action + "." + std::to_string(type));
}

std::string StubTest::auditText() {
    std::ifstream in(family.home + "/audit/log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Counts directories as well as files: a subdirectory with one file in it gives 2. A dir that does
// not exist gives 0.
int StubTest::filesBelow(const std::string &dir) {
    int n = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        n++;
    }
    return n;
}

// The stand-ins (see stubtest.h): a copy of every call's description with
// its transaction replaced, and one handler per call number that runs it.
std::vector<std::string> standInArgs;
int standInRuns = 0;

namespace {

StubSpec standInSpecs[niNumCalls];
// The call being served: its handler sets this just before svFrame, and standInRun reads it to
// find the description whose wire order it follows.
int standInCall = -1;

// The stand-in transaction: records the request's values and answers 1
// with message 329.
int standInRun(StubRequest &r) {
    const StubSpec &spec = standInSpecs[standInCall];
    standInArgs.clear();
    // wire also covers items that the client's protocol leaves out: call 47 with protocol 2100
    // sends 8 items, yet 9 values are recorded, the special flag as 0.
    for (int i = 0; spec.wire[i] != '\0'; i++) {
        char kind = spec.wire[i];
        if (kind == 'S' || kind == 'T' || kind == 'F') {
            standInArgs.push_back(r.s(i) ? r.s(i) : "(null)");
        } else {
            standInArgs.push_back(std::to_string(r.l(i)));
        }
    }
    standInRuns++;
    msgLoad(msgBuff, 329, spec.transaction);
    return 1;
}

// The handler of call number N: its stand-in description in the frame.
template <int N>
int standInStub(int version) {
    // A handler is given only the version, so the call number is fixed at compile time, with one
    // function per number.
    standInCall = N;
    return svFrame(standInSpecs[N], version);
}

// The handlers of the call numbers N..., in order.
template <int... N>
constexpr std::array<NiHandler, sizeof...(N)> standInHandlers(std::integer_sequence<int, N...>) {
    return {standInStub<N>...};
}
constexpr auto kStandInStubs = standInHandlers(std::make_integer_sequence<int, niNumCalls>());

}  // namespace

// Puts the stand-in of call in its place in the dispatcher (see stubtest.h).
void standIn(int call) {
    standInSpecs[call] = *svStubSpec(call);
    standInSpecs[call].run = standInRun;
    niCalls[call] = kStandInStubs[static_cast<size_t>(call)];
    standInArgs.clear();
    standInRuns = 0;
}

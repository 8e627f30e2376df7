// The packet format and the server half of the packet layer over a real
// loopback connection: wire bytes of the senders, the readers' refusals, the
// request pool and the watchdog on reads and writes.
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "etc.h"
#include "nettest.h"
#include "netsv.h"
#include "packet.h"
#include "pksv.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(PacketFormat, HeadersAreMadeAndJudgedByTheirBytes) {
    char out[PK_HEADER_SIZE];
    ASSERT_EQ(pkFormatHeader(out, 'S', 0), 0);
    EXPECT_EQ(std::string(out, 6), std::string("\x01S0000", 6));
    ASSERT_EQ(pkFormatHeader(out, 'T', 2048), 0);
    EXPECT_EQ(std::string(out, 6), std::string("\x01T2048", 6));
    ASSERT_EQ(pkFormatHeader(out, 'B', 4090), 0);
    EXPECT_EQ(pkFormatHeader(out, 'B', 4091), 809);
    EXPECT_EQ(pkFormatHeader(out, 'B', -1), 809);

    struct Case {
        const char *bytes;
        int rc;
        char type;
        int length;
    } cases[] = {
        {"\x01S0000", 0, 'S', 0},    {"\x01T2048", 0, 'T', 2048}, {"\x01X4090", 0, 'X', 4090},
        {"\x02S0000", 808, 0, 0},    {"\x00S0012", 808, 0, 0},    {"\x02Sabcd", 808, 0, 0},
        {"\x01Sabcd", 809, 0, 0},    {"\x01S-123", 809, 0, 0},    {"\x01S 123", 809, 0, 0},
        {"\x01S+123", 809, 0, 0},    {"\x01S12 3", 809, 0, 0},    {"\x01S4091", 809, 0, 0},
        {"\x01S9999", 809, 0, 0},
    };
    for (const Case &c : cases) {
        char type = 0;
        int length = -7;
        EXPECT_EQ(pkParseHeader(c.bytes, &type, &length), c.rc) << c.bytes + 1;
        if (c.rc == 0) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(PacketFormat, CallAndLongPayloadsAreWholeNumbers) {
    struct Case {
        const char *text;
        int rc, call, version;
    } calls[] = {
        {"14,2100", 0, 14, 2100},  {"-1,2100", 0, -1, 2100}, {"103,2209", 0, 103, 2209},
        {"14", 812, 0, 0},         {"14,", 812, 0, 0},       {",2100", 812, 0, 0},
        {"14,2100x", 812, 0, 0},   {"1 4,2100", 812, 0, 0},  {"14,,2100", 812, 0, 0},
        {"9999999999,1", 812, 0, 0}, {"", 812, 0, 0},
    };
    for (const auto &c : calls) {
        int call = 0, version = 0;
        EXPECT_EQ(pkParseCall(c.text, static_cast<int>(strlen(c.text)), &call, &version), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(call, c.call);
            EXPECT_EQ(version, c.version);
        }
    }
    struct LongCase {
        const char *text;
        int rc, value;
    } longs[] = {
        {"-5", 0, -5}, {"0", 0, 0}, {"", 0, 0}, {"2147483647", 0, 2147483647},
        {"-2147483648", 0, INT32_MIN}, {"2147483648", 813, 0}, {"-2147483649", 813, 0},
        {"12a", 813, 0}, {"-", 813, 0}, {" 5", 813, 0}, {"99999999999", 813, 0},
    };
    for (const auto &c : longs) {
        int value = 77;
        EXPECT_EQ(pkParseLong(c.text, static_cast<int>(strlen(c.text)), &value), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    char out[PK_NUMBER_SIZE + 1];
    EXPECT_EQ(pkFormatCall(out, 14, 2100), 7);
    EXPECT_STREQ(out, "14,2100");
    EXPECT_EQ(pkFormatCall(out, INT32_MIN, INT32_MIN), -1);
    EXPECT_EQ(pkFormatLong(out, INT32_MIN), 11);
    EXPECT_STREQ(out, "-2147483648");
    // Every long payload reads as printf's %ld of its value.
    for (int v : {0, 1, 9, 10, -1, -9, -10, 99, 100, 1234567, -1000000000, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
        char want[16];
        snprintf(want, sizeof want, "%ld", static_cast<long>(v));
        EXPECT_EQ(pkFormatLong(out, v), static_cast<int>(strlen(want))) << v;
        EXPECT_STREQ(out, want) << v;
    }
}

using PacketLayer = Loopback;

TEST_F(PacketLayer, SendersPutTheExpectedBytesOnTheWire) {
    ASSERT_EQ(pkSvSendString(nullptr), 0);
    ASSERT_EQ(pkSvSendString(""), 0);
    ASSERT_EQ(pkSvSendString("release1"), 0);
    ASSERT_EQ(pkSvSendLong(-5), 0);
    ASSERT_EQ(pkSvSendLong(0), 0);
    ASSERT_EQ(pkSvSendAck(), 0);
    ASSERT_EQ(pkSvSendNak(), 0);
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    ASSERT_EQ(pkSvSendCall(14, 2100), 0);
    ASSERT_EQ(pkSvSendKill(), 0);
    ASSERT_EQ(pkSvSendBlock("xyz", 3), 0);
    EXPECT_EQ(clientReceivesAll(), packet('S') + packet('S') + packet('S', "release1") + packet('L', "-5") +
                                       packet('L', "0") + packet('A') + packet('N') + packet('Z') +
                                       packet('C', "14,2100") + packet('K') + packet('B', "xyz"));
}

TEST_F(PacketLayer, TextsGoInChunksOfAtMost2048Bytes) {
    std::string a2048(2048, 'a'), b2049(2049, 'b');
    ASSERT_EQ(pkSvSendText(a2048.c_str()), 0);
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    ASSERT_EQ(pkSvSendText(b2049.c_str()), 0);
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    ASSERT_EQ(pkSvSendText(""), 0);
    ASSERT_EQ(pkSvSendText(nullptr), 0);
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    EXPECT_EQ(clientReceivesAll(), packet('T', a2048) + packet('Z') + packet('T', std::string(2048, 'b')) +
                                       packet('T', "b") + packet('Z') + packet('Z'));
}

TEST_F(PacketLayer, AnOversizedSendIsRefusedAndSendsNothing) {
    std::string big(PK_MAX_PAYLOAD + 1, 's');
    EXPECT_EQ(pkSvSendString(big.c_str()), 1);
    EXPECT_TRUE(wasLogged(msgGet(809)));
    EXPECT_EQ(pkSvWrite('B', -1, ""), 1);
    EXPECT_EQ(clientReceivesAll(), "");
}

TEST_F(PacketLayer, ReadersTakeWhatTheClientSent) {
    std::string wire = packet('L', "-5") + packet('S', "") + packet('S', "abc") + packet('S') +
                       packet('S', "def") + packet('T', "one ") + packet('T') + packet('T', "two") +
                       packet('Z') + packet('Z') + packet('B', "blk") + packet('B') + packet('F') + packet('A');
    ASSERT_EQ(rawSendBytes(&client, wire.data(), wire.size()), 0);

    int value = 0;
    ASSERT_EQ(pkSvGetLong(&value), 0);
    EXPECT_EQ(value, -5);
    char buf[PK_STRING_SIZE + 1] = "old";
    ASSERT_EQ(pkSvGetString(buf), 0);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(pkSvGetString(buf), 0);
    EXPECT_STREQ(buf, "abc");
    char *str = buf;
    ASSERT_EQ(pkSvGetAllocatedString(&str), 0);
    EXPECT_EQ(str, nullptr);
    ASSERT_EQ(pkSvGetAllocatedString(&str), 0);
    ASSERT_NE(str, nullptr);
    EXPECT_STREQ(str, "def");

    char text[100] = "an earlier text";
    ASSERT_EQ(pkSvGetTextBuff(text, sizeof text), 0);
    EXPECT_STREQ(text, "one two");
    strcpy(text, "an earlier text");
    ASSERT_EQ(pkSvGetTextBuff(text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    char block[PK_CHUNK_SIZE + 1];
    int length = -1;
    ASSERT_EQ(pkSvGetBlock(block, &length), 0);
    EXPECT_EQ(std::string(block, length), "blk");
    ASSERT_EQ(pkSvGetBlock(block, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(pkSvGetXferFileRq(), 0);
    EXPECT_EQ(pkSvGetAck(), 0);
    EXPECT_TRUE(loggedErrors().empty());
    EXPECT_EQ(pkFree(), 0);
}

// Each case: what the client sends, one reader, its result and the messages
// it logs, in order.
TEST_F(PacketLayer, ReadersRefuseBadPacketsWithTheirMessages) {
    static char buf[TEXT_BUFF_SIZE];
    static int value;
    using Reader = std::function<int()>;
    Reader getLong = [] { return pkSvGetLong(&value); };
    Reader getString = [] { return pkSvGetString(buf); };
    Reader getAllocated = [] {
        char *s;
        return pkSvGetAllocatedString(&s);
    };
    Reader getBlock = [] { return pkSvGetBlock(buf, &value); };
    Reader getTextBlock = [] { return pkSvGetTextBlock(buf); };
    Reader getSmallText = [] { return pkSvGetTextBuff(buf, 10); };
    Reader getFileRq = [] { return pkSvGetXferFileRq(); };
    Reader getAck = [] { return pkSvGetAck(); };
    Reader getCall = [] {
        char type;
        int length, call, version;
        if (pkSvGetHeader(&type, &length) != 0) return 9;
        return pkSvGetCall(length, &call, &version);
    };
    std::string h897Long = msgGet(897, "pkSvGetHeader", "pkSvGetLong");
    struct Case {
        const char *what;
        std::string wire;
        Reader *reader;
        int rc;
        std::vector<std::string> logged;
    } cases[] = {
        {"bad SOH", std::string("\x02L0001", 6) + "5", &getLong, 1, {msgGet(808), h897Long}},
        {"length not digits", std::string("\x01Lxx12", 6), &getLong, 1, {msgGet(809), h897Long}},
        {"negative length", std::string("\x01L-001", 6), &getLong, 1, {msgGet(809), h897Long}},
        {"length over 4090", std::string("\x01S4091", 6), &getString, 1,
         {msgGet(809), msgGet(897, "pkSvGetHeader", "pkSvGetString")}},
        {"long expected", packet('S', "5"), &getLong, 1, {msgGet(813)}},
        {"long out of range", packet('L', "2147483648"), &getLong, 1, {msgGet(813)}},
        {"long not a number", packet('L', "12x"), &getLong, 1, {msgGet(813)}},
        {"long over 11 characters", packet('L', "000000000001"), &getLong, 1, {msgGet(809)}},
        {"string expected", packet('L', "5"), &getString, 1, {msgGet(811)}},
        {"allocated string", packet('T', "x"), &getAllocated, 1,
         {msgGet(811), msgGet(897, "pkSvGetString", "pkSvGetAllocatedString")}},
        {"block expected", packet('T', "x"), &getBlock, 1, {msgGet(810)}},
        {"block over 2048", packet('B', std::string(2049, 'x')), &getBlock, 1, {msgGet(809)}},
        {"text expected", packet('S', "x"), &getTextBlock, 1, {msgGet(856)}},
        {"text chunk over 2048", packet('T', std::string(2049, 'x')), &getTextBlock, 1, {msgGet(809)}},
        {"end of text with payload", packet('Z', "x"), &getTextBlock, 1, {msgGet(809)}},
        {"text beyond its buffer", packet('T', "12345") + packet('T', "67890") + packet('Z'), &getSmallText, 1,
         {msgGet(809)}},
        {"NUL inside a string", packet('S', std::string("ab\0cd", 5)), &getString, 1, {msgGet(809)}},
        {"NUL ending a string", packet('S', std::string("ab\0", 3)), &getAllocated, 1,
         {msgGet(809), msgGet(897, "pkSvGetString", "pkSvGetAllocatedString")}},
        {"NUL inside a text chunk", packet('T', std::string("\0tail", 5)), &getTextBlock, 1, {msgGet(809)}},
        {"NUL inside a later chunk", packet('T', "ok") + packet('T', std::string("a\0", 2)) + packet('Z'),
         &getSmallText, 1, {msgGet(809)}},
        {"upload expected", packet('A'), &getFileRq, 1, {}},
        {"ack expected", packet('N'), &getAck, 1, {}},
        {"call of one number", packet('C', "14"), &getCall, 1, {msgGet(812)}},
        {"call over 11 characters", packet('C', "14,21000000000"), &getCall, 1, {msgGet(809)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(rawSendBytes(&client, c.wire.data(), c.wire.size()), 0);
        EXPECT_EQ((*c.reader)(), c.rc);
        EXPECT_EQ(loggedErrors(), c.logged);
    }
    pkFree();
}

TEST_F(PacketLayer, AClosedConnectionIsLoggedWithTheClientsName) {
    rawClose(&client);
    int value;
    EXPECT_EQ(pkSvGetLong(&value), 1);
    std::string who = netClientLogName();
    EXPECT_EQ(loggedErrors(),
              (std::vector<std::string>{msgGet(330, who.c_str()), msgGet(897, "pkSvGetHeader", "pkSvGetLong")}));
}

TEST_F(PacketLayer, AFailedWriteIsLogged) {
    rawClose(&client);
    signal(SIGPIPE, SIG_IGN);
    int rc = 0;
    for (int i = 0; i < 100 && rc == 0; i++) rc = pkSvSendString("x");
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(wasLogged(msgGet(110, errnoText(EPIPE), "write")) ||
                wasLogged(msgGet(110, errnoText(ECONNRESET), "write")));
}

TEST(RequestPool, BlocksAreZeroFilledAndFreedTogether) {
    EXPECT_EQ(pkFree(), 0);
    for (int i = 0; i < 100; i++) {
        char *p = static_cast<char *>(pkAllocate(32));
        for (int k = 0; k < 32; k++) ASSERT_EQ(p[k], 0);
        memset(p, 'x', 32);
    }
    EXPECT_EQ(pkFree(), 0);
    EXPECT_EQ(pkFree(), 0);
}

// Bytes waiting on the client's end now, without blocking.
static size_t pendingAtClient(int fd) {
    char buf[65536];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Inside a reply the packets wait until its end; the rows of a text fill
// each T packet to 2048 bytes whatever the rows' boundaries, and the text
// reads back whole.
TEST_F(Loopback, AReplyLeavesAtItsEndWithItsTextInFullPackets) {
    std::vector<std::string> texts;
    for (int i = 0; i < 10000; i++) {
        texts.push_back("row " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.') + "\n");
    }
    texts.push_back(std::string(5000, 'w'));  // one text longer than a packet
    std::string sent;
    for (const std::string &t : texts) sent += t;
    pkSvBeginReply();
    ASSERT_EQ(pkSvSendLong(7), 0);
    auto rows = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i++) ASSERT_EQ(pkSvSendText(texts[i].c_str()), 0);
    };
    rows(0, 100);
    usleep(20 * 1000);
    EXPECT_EQ(pendingAtClient(client.fd), 0u) << "a packet left before the reply ended";
    std::thread reader = clientThread([&] {
        long rc;
        EXPECT_EQ(rawReadLong(&client, &rc), 0);
        EXPECT_EQ(rc, 7);
        std::string text;
        std::vector<int> chunks;
        EXPECT_EQ(rawReadText(&client, &text, &chunks), 0);
        EXPECT_EQ(text, sent);
        ASSERT_FALSE(chunks.empty());
        for (size_t i = 0; i + 1 < chunks.size(); i++) EXPECT_EQ(chunks[i], 2048) << "chunk " << i;
        EXPECT_EQ(chunks.size(), (sent.size() + 2047) / 2048);
        std::string after;
        EXPECT_EQ(rawReadString(&client, &after), 0);
        EXPECT_EQ(after, "after");
    });
    rows(100, texts.size());  // more than the reply buffer holds
    ASSERT_EQ(pkSvSendEndOfText(), 0);
    ASSERT_EQ(pkSvSendString("after"), 0);
    EXPECT_EQ(pkSvEndReply(), 0);
    reader.join();
    EXPECT_TRUE(loggedErrors().empty());

    // Outside a reply every packet leaves at once, as before.
    ASSERT_EQ(pkSvSendText("alone"), 0);
    usleep(20 * 1000);
    EXPECT_EQ(pendingAtClient(client.fd), 6u + 5u);
}

// A read inside a reply first sends what waits: the client may wait for it
// before it sends what the server reads.
TEST_F(Loopback, AReadInsideAReplySendsWhatWaitsFirst) {
    netState.watchDogTimeOut = 5;  // a reader that waited for ever fails here instead of hanging
    std::thread peer = clientThread([this] {
        EXPECT_EQ(rawExpect(&client, 'A'), 0);
        EXPECT_EQ(rawSendLong(&client, 42), 0);
        long rc;
        EXPECT_EQ(rawReadLong(&client, &rc), 0);
        EXPECT_EQ(rc, 0);
    });
    pkSvBeginReply();
    ASSERT_EQ(pkSvSendAck(), 0);
    int value = 0;
    EXPECT_EQ(pkSvGetLong(&value), 0);
    EXPECT_EQ(value, 42);
    ASSERT_EQ(pkSvSendLong(0), 0);
    EXPECT_EQ(pkSvEndReply(), 0);
    peer.join();
    EXPECT_TRUE(loggedErrors().empty());
}

// Packets that wait when the connection ends are dropped with it, and the
// next connection starts outside a reply.
TEST_F(Loopback, AClosedConnectionForgetsItsWaitingReply) {
    pkSvBeginReply();
    ASSERT_EQ(pkSvSendString("lost"), 0);
    netShutdown();
    TearDown();
    SetUp();
    ASSERT_EQ(pkSvSendString("fresh"), 0);
    std::string s;
    EXPECT_EQ(rawReadString(&client, &s), 0);
    EXPECT_EQ(s, "fresh");
}

// The packets of "\x01L0001" + digit for each of values, in one string.
static std::string longPackets(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += std::string("\x01L0001") + static_cast<char>('0' + v);
    return bytes;
}

// Bytes the kernel holds for the server end, not yet read.
static size_t pendingAtServer() {
    char buf[65536];
    ssize_t n = recv(netState.netFd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A burst of packets is taken from the kernel by the first read; the later
// readers find their packets in the layer's input.
TEST_F(Loopback, ABurstOfPacketsIsReadAtOnce) {
    std::string burst = longPackets({1, 2, 3});
    ASSERT_EQ(rawSendBytes(&client, burst.data(), burst.size()), 0);
    usleep(20 * 1000);
    int value = 0;
    ASSERT_EQ(pkSvGetLong(&value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(pendingAtServer(), 0u) << "the rest of the burst was left in the kernel";
    for (int want : {2, 3}) {
        ASSERT_EQ(pkSvGetLong(&value), 0);
        EXPECT_EQ(value, want);
    }
}

// What was read ahead belongs to its connection: after the connection is
// closed (netShutdown, then a new one under the same descriptor number) or
// replaced by another descriptor, the next read takes the new client's
// bytes; after netBreak (a signal handler's shutdown) the read fails at once
// with the closed connection, although the bytes had been read ahead.
TEST_F(Loopback, ReadAheadBytesStayWithTheirConnection) {
    enum End { SHUT_AND_REUSE, OTHER_DESCRIPTOR, BROKEN };
    for (End end : {SHUT_AND_REUSE, OTHER_DESCRIPTOR, BROKEN}) {
        SCOPED_TRACE(end);
        sockaddr_in self = {};
        socklen_t selfLen = sizeof self;
        ASSERT_EQ(getsockname(listenFd, reinterpret_cast<sockaddr *>(&self), &selfLen), 0);
        clearErrors();
        std::string stale = longPackets({1, 2});
        ASSERT_EQ(rawSendBytes(&client, stale.data(), stale.size()), 0);
        usleep(20 * 1000);
        int value = 0;
        ASSERT_EQ(pkSvGetLong(&value), 0);
        ASSERT_EQ(value, 1);
        if (end == BROKEN) {
            netBreak();
            EXPECT_EQ(pkSvGetLong(&value), 1);
            EXPECT_TRUE(wasLogged(msgGet(330, "localhost")) || wasLogged(msgGet(330, "127.0.0.1")));
        } else {
            RawClient other;
            ASSERT_EQ(rawConnect(&other, "127.0.0.1", ntohs(self.sin_port)), 0);
            int fresh = accept(listenFd, nullptr, nullptr);
            ASSERT_GE(fresh, 0);
            if (end == SHUT_AND_REUSE) {
                int fd = netState.netFd;
                netShutdown();
                ASSERT_EQ(dup2(fresh, fd), fd);
                close(fresh);
                netState.netFd = fd;
            } else {
                close(netState.netFd);
                netState.netFd = fresh;
            }
            std::string next = longPackets({7});
            ASSERT_EQ(rawSendBytes(&other, next.data(), next.size()), 0);
            EXPECT_EQ(pkSvGetLong(&value), 0);
            EXPECT_EQ(value, 7);
            rawClose(&client);
            client = other;
        }
        TearDown();
        SetUp();
    }
}

// The watchdog: each read() and write() on the connection may wait
// watchDogTimeOut seconds.  The handler here returns, so the interrupted call
// comes back and the layer fails with message 957.
class Watchdog : public Loopback {
protected:
    struct sigaction old = {};
    void SetUp() override {
        Loopback::SetUp();
        struct sigaction sa = {};
        sa.sa_handler = alarmReturns;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        sigaction(SIGALRM, &sa, &old);
    }
    void TearDown() override {
        alarm(0);
        sigaction(SIGALRM, &old, nullptr);
        Loopback::TearDown();
    }
    std::string who() { return netClientLogName(); }
};

TEST_F(Watchdog, ASilentClientIsDroppedBetweenAndWithinPackets) {
    netState.watchDogTimeOut = 1;
    for (std::string sent : {std::string(), std::string("\x01L00", 4)}) {
        clearErrors();
        ASSERT_EQ(rawSendBytes(&client, sent.data(), sent.size()), 0);
        int value;
        auto t0 = Clock::now();
        EXPECT_EQ(pkSvGetLong(&value), 1);
        double waited = std::chrono::duration<double>(Clock::now() - t0).count();
        EXPECT_GE(waited, 0.9);
        EXPECT_LT(waited, 1.5);  // a read blocking under the socket's own time-out may not outlast it
        EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(957, who().c_str(), "pkRead()"),
                                                            msgGet(897, "pkSvGetHeader", "pkSvGetLong")}));
    }
}

// The watchdog's time is the packet's: bytes that trickle in cannot stretch
// it, while whole packets that come within it keep the connection however
// long it lasts.
TEST_F(Watchdog, APacketMustArriveWholeWithinTheWatchdogsTime) {
    netState.watchDogTimeOut = 2;
    std::thread drip = clientThread([this] {
        for (const char *piece : {"\x01L0", "002", "-5"}) {
            usleep(900 * 1000);
            rawSendBytes(&client, piece, strlen(piece));
        }
    });
    int value = 0;
    auto t0 = Clock::now();
    EXPECT_EQ(pkSvGetLong(&value), 1);
    double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    drip.join();
    EXPECT_GE(waited, 1.9);
    EXPECT_LT(waited, 2.5) << "each byte that came did not start the time again";
    EXPECT_TRUE(wasLogged(msgGet(957, who().c_str(), "pkRead()")));

    TearDown();
    SetUp();
    netState.watchDogTimeOut = 2;
    std::thread steady = clientThread([this] {
        for (int i = 1; i <= 3; i++) {
            usleep(1200 * 1000);
            std::string p = packet('L', std::to_string(i));
            rawSendBytes(&client, p.data(), p.size());
        }
    });
    auto t1 = Clock::now();
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(pkSvGetLong(&value), 0);
        EXPECT_EQ(value, i);
    }
    steady.join();
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - t1).count(), 3.5);
    EXPECT_TRUE(loggedErrors().empty());
}

// Before its session has started a connection has the start's time only,
// counted from when it was taken, whatever it sends; once started, the
// watchdog's time alone counts.
static int startedFlag;
static int startedOn(int) { return startedFlag; }

TEST_F(Watchdog, AConnectionWithoutASessionHasTheStartsTimeOnly) {
    netState.startTimeOut = 1;
    netState.watchDogTimeOut = 4;  // far above the start's time, yet a reader that ignored it fails soon
    netState.sessionStarted = startedOn;
    struct Case {
        const char *what;
        std::string sent;  // sent at once, then a byte every 300 ms
        int started;
        int rc;
    } cases[] = {
        {"silent", "", 0, 1},
        {"one header byte", "\x01", 0, 1},
        {"trickling", "\x01L", 0, 1},
        {"started", "", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        netState.watchDogTimeOut = 4;
        startedFlag = c.started;
        ASSERT_EQ(rawSendBytes(&client, c.sent.data(), c.sent.size()), 0);
        std::thread drip = clientThread([this, &c] {
            std::string rest = c.sent.size() > 1 ? "000" : "";
            if (c.started) rest = packet('L', "4");
            for (char b : rest) {
                usleep(300 * 1000);
                rawSendBytes(&client, &b, 1);
            }
        });
        int value = 0;
        auto t0 = Clock::now();
        EXPECT_EQ(pkSvGetLong(&value), c.rc);
        double waited = std::chrono::duration<double>(Clock::now() - t0).count();
        drip.join();
        if (c.rc == 0) {
            EXPECT_EQ(value, 4);
            EXPECT_GE(waited, 1.5) << "a started session is not held to the start's time";
            EXPECT_TRUE(loggedErrors().empty());
        } else {
            EXPECT_GE(waited, 0.9);
            EXPECT_LT(waited, 1.5);
            EXPECT_EQ(loggedErrors().at(0), msgGet(1745, who().c_str(), 1));
        }
    }
    netState.startTimeOut = 0;
    netState.sessionStarted = nullptr;
}

TEST_F(Watchdog, AClientThatStopsReadingIsDropped) {
    netState.watchDogTimeOut = 1;
    std::string chunk(30000, 'v');
    int rc = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < 20000 && rc == 0; i++) rc = pkSvSendText(chunk.c_str());
    EXPECT_EQ(rc, 1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 10);
    EXPECT_TRUE(wasLogged(msgGet(957, who().c_str(), "pkSvWrite()")));
}

// Before the session a reply's flush must be written whole within the
// start's time (from when the connection was taken), whether the client
// reads slowly or not at all: the progress of each write does not start the
// time again.
TEST_F(Watchdog, AFlushMustLeaveWholeWithinItsTime) {
    struct Case {
        const char *what;
        int started;
        int readEvery;  // ms between the client's reads of 400 bytes; 0 reads nothing
        double within;  // seconds the flush may take before it fails
        std::string logged;
    } cases[] = {
        {"no session, slow reader", 0, 10, 2.5, "1745"},
        {"no session, no reader", 0, 0, 2.5, "1745"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        netState.watchDogTimeOut = c.started ? 1 : 4;
        netState.startTimeOut = 1;
        netState.sessionStarted = startedOn;
        startedFlag = c.started;
        int small = 4096;
        setsockopt(netState.netFd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        small = 1024;
        setsockopt(client.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::atomic<bool> done = false;
        std::thread reader = clientThread([this, &c, &done] {
            char buf[400];
            while (!done) {
                usleep(static_cast<useconds_t>(c.readEvery > 0 ? c.readEvery : 50) * 1000);
                if (c.readEvery > 0 && recv(client.fd, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
            }
        });
        // A long reply: once the buffers on the way are full, each flush
        // waits for the client.
        std::string text(30000, 'w');
        auto t0 = Clock::now();
        pkSvBeginReply();
        int rc = 0;
        while (rc == 0 && Clock::now() - t0 < std::chrono::seconds(6)) rc = pkSvSendText(text.c_str());
        pkSvDiscard();
        EXPECT_EQ(rc, 1);
        double waited = std::chrono::duration<double>(Clock::now() - t0).count();
        done = true;
        reader.join();
        EXPECT_LT(waited, c.within) << "each write's progress did not start the time again";
        std::vector<std::string> errors = loggedErrors();
        const char *want = c.logged == "957" ? msgGet(957, who().c_str(), "pkSvWrite()")
                                             : msgGet(1745, who().c_str(), 1);
        EXPECT_FALSE(errors.empty());
        if (!errors.empty()) {
            EXPECT_EQ(errors[0], want);
        }
    }
    netState.startTimeOut = 0;
    netState.sessionStarted = nullptr;
}

// The watchdog's expiry reaches the process as SIGALRM, as the alarm would,
// so the worker's handler ends the session; a descriptor that takes no
// socket time-outs (here a pipe) is guarded by the alarm itself.
static volatile sig_atomic_t alarmsTaken;
void alarmCounts(int) { alarmsTaken = alarmsTaken + 1; }

TEST_F(Watchdog, TheExpiryRunsTheAlarmHandlerOnSocketsAndPipes) {
    struct sigaction sa = {};
    sa.sa_handler = alarmCounts;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int socketFd = netState.netFd;
    for (int fd : {socketFd, pipeFds[0]}) {
        netState.netFd = fd;
        netState.watchDogTimeOut = 1;
        alarmsTaken = 0;
        clearErrors();
        int value;
        auto t0 = Clock::now();
        EXPECT_EQ(pkSvGetLong(&value), 1);
        EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 0.9);
        EXPECT_EQ(alarmsTaken, 1) << "descriptor " << fd;
        EXPECT_EQ(loggedErrors()[0], msgGet(957, who().c_str(), "pkRead()"));
    }
    netState.netFd = socketFd;
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// The worker's own watchdog handler does not leave the call to fail with
// EINTR: it shuts the connection down, so the interrupted write returns what
// it had written and the next call fails on the dead socket, or a read
// returns end of file.  The layer still names the watchdog, not the dead
// connection.
void alarmShutsTheConnection(int) { shutdown(netState.netFd, SHUT_RDWR); }

TEST_F(Watchdog, TheWatchdogIsNamedWhenItsHandlerShutsTheConnection) {
    struct sigaction sa = {};
    sa.sa_handler = alarmShutsTheConnection;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);  // as in the worker
    netState.watchDogTimeOut = 1;

    std::string chunk(30000, 'v');
    int rc = 0;
    for (int i = 0; i < 20000 && rc == 0; i++) rc = pkSvSendText(chunk.c_str());
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(loggedErrors(), std::vector<std::string>{msgGet(957, who().c_str(), "pkSvWrite()")});

    TearDown();
    SetUp();
    sigaction(SIGALRM, &sa, nullptr);
    netState.watchDogTimeOut = 1;
    int value;
    EXPECT_EQ(pkSvGetLong(&value), 1);
    EXPECT_EQ(loggedErrors(), (std::vector<std::string>{msgGet(957, who().c_str(), "pkRead()"),
                                                        msgGet(897, "pkSvGetHeader", "pkSvGetLong")}));
}

}  // namespace

// The client half of the packet layer over a real socket pair: the bytes
// each writer puts on the wire, what each reader makes of the bytes it is
// given (and of a wrong packet type, a short stream, an oversized payload),
// and writes to a peer that has gone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "clienttest.h"
#include "msg.h"
#include "pkcl.h"
#include "testerror.h"

namespace {

// netFd is one end of a socket pair; the test holds the other (peer).
class Wire : public ::testing::Test {
protected:
    int peer = -1;

    void SetUp() override {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        netFd = sv[0];
        peer = sv[1];
        clearErrors();
    }
    void TearDown() override {
        if (netFd >= 0) close(netFd);
        if (peer >= 0) close(peer);
        netFd = -1;
    }
    // Puts bytes on the wire for the readers, then ends the stream so that a
    // reader that wants more fails instead of waiting.
    void feed(const std::string &bytes, bool end = true) {
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (end) shutdown(peer, SHUT_WR);
    }
    // Everything the writers have put on the wire so far.
    std::string sent() {
        std::string all;
        char buf[8192];
        ssize_t n;
        while ((n = recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) all.append(buf, static_cast<size_t>(n));
        return all;
    }
};

TEST_F(Wire, WritersPutTheirPacketsOnTheWireWhole) {
    struct Case {
        const char *what;
        int (*send)();
        std::string bytes;
    } cases[] = {
        {"empty string", [] { return pkClSendString(""); }, pk('S')},
        {"absent string", [] { return pkClSendString(nullptr); }, pk('S')},
        {"string", [] { return pkClSendString("r1"); }, pk('S', "r1")},
        {"long", [] { return pkClSendLong(-5); }, pk('L', "-5")},
        {"long minimum", [] { return pkClSendLong(INT32_MIN); }, pk('L', "-2147483648")},
        {"call", [] { return pkClSendCall(14, 2100); }, pk('C', "14,2100")},
        {"end of text", [] { return pkClSendEndOfText(); }, pk('Z')},
        {"block", [] { return pkClSendBlock("xy", 2); }, pk('B', "xy")},
        {"end of file", [] { return pkClSendBlock("", 0); }, pk('B')},
        {"upload", [] { return pkClSendXferFileRq(); }, pk('F')},
        {"download", [] { return pkClSendFilePut(); }, pk('P')},
        {"kill", [] { return pkClSendKill(); }, pk('K')},
        {"ack", [] { return pkClSendAck(); }, pk('A')},
        {"nak", [] { return pkClSendNak(); }, pk('N')},
        {"no text", [] { return pkClSendText(""); }, ""},
        {"absent text", [] { return pkClSendText(nullptr); }, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.send(), 0) << c.what;
        EXPECT_EQ(sent(), c.bytes) << c.what;
    }
    EXPECT_EQ(std::string("\x01S0000", 6), pk('S'));  // the empty string is 6 bytes on the wire
}

TEST_F(Wire, TextIsSentInChunksOf2048) {
    std::string text(2048, 'a');
    ASSERT_EQ(pkClSendText(text.c_str()), 0);
    EXPECT_EQ(sent(), pk('T', text));
    std::string longer = text + "b";
    ASSERT_EQ(pkClSendText(longer.c_str()), 0);
    EXPECT_EQ(sent(), pk('T', text) + pk('T', "b"));
}

TEST_F(Wire, WritersRefuseWhatNoPacketHolds) {
    std::string tooLong(PK_MAX_PAYLOAD + 1, 's');
    EXPECT_EQ(pkClSendString(tooLong.c_str()), 1);
    EXPECT_EQ(pkClSendBlock(tooLong.c_str(), PK_CHUNK_SIZE + 1), 1);
    EXPECT_EQ(pkClWrite('S', PK_MAX_PAYLOAD + 1, tooLong.c_str()), 1);
    EXPECT_EQ(sent(), "");
    std::string largest(PK_MAX_PAYLOAD, 's');
    EXPECT_EQ(pkClSendString(largest.c_str()), 0);
    EXPECT_EQ(sent(), pk('S', largest));
}

TEST_F(Wire, AWriteToAPeerThatHasGoneFailsWithoutKillingTheClient) {
    close(peer);
    peer = -1;
    EXPECT_EQ(pkClSendCall(14, 2100), 1);  // no SIGPIPE: the test goes on
    EXPECT_EQ(pkClSendKill(), 1);
}

TEST_F(Wire, HeadersAreJudged) {
    struct Case {
        std::string bytes;
        int rc;
        char type;
        int length;
    } cases[] = {
        {pk('S', "abc"), 0, 'S', 3},
        {std::string("\x02S0003abc", 9), 1, 0, 0},  // first byte is not SOH
        {std::string("\x01Sabcd", 6), 1, 0, 0},     // no digits in the length
        {std::string("\x01S4091", 6), 1, 0, 0},     // longer than any packet
        {std::string("\x01S00", 4), 1, 0, 0},       // the stream ends in the header
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        feed(c.bytes);
        char type = 0;
        int length = -1;
        EXPECT_EQ(pkClGetHeader(&type, &length), c.rc) << c.bytes.substr(1);
        if (c.rc == 0) {
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST_F(Wire, LongsReadAsAtolReadsThem) {
    struct Case {
        std::string payload;
        int value;
    } cases[] = {
        {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"0", 0},  {"abc", 0},
        {"", 0},                    {" 12x", 12},              {"+7", 7}, {"99999999999", INT32_MAX},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        feed(pk('L', c.payload));
        int value = 77;
        EXPECT_EQ(pkClGetLong(&value), 0) << c.payload;
        EXPECT_EQ(value, c.value) << c.payload;
    }
    TearDown();
    SetUp();
    feed(pk('S', "5"));
    int value = 77;
    EXPECT_EQ(pkClGetLong(&value), 1);
    EXPECT_EQ(value, 77);  // left unchanged
    TearDown();
    SetUp();
    feed(pk('L', "123456789012"));  // more than a long packet carries
    EXPECT_EQ(pkClGetLong(&value), 1);
    EXPECT_EQ(value, 77);
}

TEST_F(Wire, StringsAreEmptiedFirstAndBoundedByTheirBuffer) {
    feed(pk('S') + pk('S', "defect") + pk('S', "feature") + pk('L', "1"));
    char buf[PKCL_KIND_SIZE] = "junk";
    EXPECT_EQ(pkClGetString(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(pkClGetString(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "defect");
    EXPECT_EQ(pkClGetString(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "feature");
    EXPECT_EQ(pkClGetString(buf, sizeof buf), 1);  // an L packet where a string was due
    EXPECT_STREQ(buf, "");

    TearDown();
    SetUp();
    feed(pk('S', "features"));  // one byte more than a kind word's buffer
    EXPECT_EQ(pkClGetString(buf, sizeof buf), 1);
}

TEST_F(Wire, AcknowledgementsAndBlocks) {
    feed(pk('A') + pk('N') + pk('S') + pk('B', "data") + pk('B'));
    EXPECT_EQ(pkClGetAck(), 0);
    EXPECT_EQ(pkClGetAck(), -1);
    EXPECT_EQ(pkClGetAck(), 1);
    char block[PKCL_CHUNK_SIZE];
    int length = -1;
    EXPECT_EQ(pkClGetBlock(block, &length), 0);
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(block, "data");
    EXPECT_EQ(pkClGetBlock(block, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(pkClGetBlock(block, &length), 1);  // the stream has ended
}

TEST_F(Wire, TextRunsAreGatheredUpToTheEndOfText) {
    std::string chunk(2048, 'x');
    feed(pk('T', chunk) + pk('T', "tail") + pk('T') + pk('Z') + pk('Z') + pk('T', "half"));
    char buf[MSG_BUFF_SIZE] = "before";
    EXPECT_EQ(pkClGetTextBuff(buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), chunk + "tail");
    strcpy(buf, "kept");
    EXPECT_EQ(pkClGetTextBuff(buf, sizeof buf), 0);  // Z at once: the buffer stays
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(pkClGetTextBuff(buf, sizeof buf), 1);  // the stream ends before Z
    EXPECT_STREQ(buf, "half");                       // what came stays

    TearDown();
    SetUp();
    feed(pk('T', "an empty chunk follows") + pk('T') + pk('Z'));
    char chunkBuf[PKCL_CHUNK_SIZE];
    EXPECT_EQ(pkClGetTextBlock(chunkBuf), 0);
    EXPECT_EQ(pkClGetTextBlock(chunkBuf), 0);
    EXPECT_STREQ(chunkBuf, "");
    EXPECT_EQ(pkClGetTextBlock(chunkBuf), -1);

    TearDown();
    SetUp();
    feed(pk('T', "0123456789") + pk('Z'));
    char small[8];
    EXPECT_EQ(pkClGetTextBuff(small, sizeof small), 1);  // does not fit: refused, not overrun
}

TEST_F(Wire, StreamedTextGoesToStandardOutputAsItArrives) {
    feed(pk('T', "first ") + pk('T', "second\n") + pk('Z') + pk('T', "lost") + pk('S'));
    CapturedStdout captured;
    EXPECT_EQ(pkClGetText(), 0);
    EXPECT_EQ(pkClGetText(), 1);  // an S packet in the middle of a text
    EXPECT_EQ(captured.text(), "first second\nlost");
}

TEST_F(Wire, MirrorImagesOfTheServerSide) {
    feed(pk('S', "name") + pk('S') + pk('F') + pk('C', "85,2100"), false);
    char *text = nullptr;
    EXPECT_EQ(pkClGetAllocatedString(&text), 0);
    EXPECT_STREQ(text, "name");
    free(text);
    EXPECT_EQ(pkClGetAllocatedString(&text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(pkClGetXferFileRq(), 0);
    char type;
    int length, call = 0, version = 0;
    ASSERT_EQ(pkClGetHeader(&type, &length), 0);
    EXPECT_EQ(pkClGetCall(length, &call, &version), 0);
    EXPECT_EQ(call, 85);
    EXPECT_EQ(version, 2100);
    EXPECT_TRUE(loggedErrors().empty());
    shutdown(peer, SHUT_WR);
    EXPECT_EQ(pkClGetXferFileRq(), 1);  // no header: its one message
    EXPECT_EQ(lastError(), std::string(msgGet(897, "pkClGetHeader", "pkClGetXferFileRq")));
}

// A string or text payload with a NUL byte inside is refused, not cut short.
TEST_F(Wire, PayloadsWithANulByteInsideAreRefused) {
    char buf[PKCL_CHUNK_SIZE] = "junk";
    feed(pk('S', std::string("ab\0cd", 5)));
    EXPECT_EQ(pkClGetString(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    TearDown();
    SetUp();
    feed(pk('T', "ok") + pk('T', std::string("\0cut", 4)) + pk('Z'));
    EXPECT_EQ(pkClGetTextBuff(buf, sizeof buf), 1);
}

}  // namespace

// pkcl.cpp - the client half of the packet layer (see pkcl.h).
//
// Runs in a command-line client, strictly alternating with the server on
// netFd: a writer blocks until its packet is out, a reader until its packet
// is in.  Headers and call payloads are made and judged by packet.h, the
// format both sides share.  A reader takes the payload as bytes; the only
// interpretation is the long conversion of pkClAtol.  A payload that is
// longer than its packet type allows or than the caller's buffer holds is
// refused (1) before any of it is read.
#include "pkcl.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "etc.h"

int netFd = -1;

static struct {
    char send[PK_BUFF_SIZE];  // header and payload of the packet being written
    int lost;                 // a read met the end of the stream, or a read or write failed
} pkcl;

// Whether the connection was lost since the last pkClForgetLost; see pkcl.h.
int pkClConnectionLost() { return pkcl.lost; }
void pkClForgetLost() { pkcl.lost = 0; }

// Reads exactly length bytes from netFd into buf and stores a zero byte at
// buf[length] (buf holds length + 1 bytes); repeats the read after a partial
// read or a signal.  A length of 0 returns at once, buf untouched.  Returns
// 0, or 1 when the connection was closed or a read failed (the connection
// counts as lost then).
int pkClRead(int length, char *buf) {
    if (length <= 0) return 0;
    int got = 0;
    while (got < length) {
        ssize_t r = read(netFd, buf + got, static_cast<size_t>(length - got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            pkcl.lost = 1;
            return 1;
        }
        got += static_cast<int>(r);
    }
    buf[length] = '\0';
    return 0;
}

// Reads the 6 header bytes and judges them (SOH first, four digits of a
// length of at most 4090).  Returns 0 with the type letter and the length,
// 1 for a failed read or a header that is not one.
int pkClGetHeader(char *type, int *length) {
    char header[PK_HEADER_SIZE + 1];
    if (pkClRead(PK_HEADER_SIZE, header) != 0) return 1;
    return pkParseHeader(header, type, length) == 0 ? 0 : 1;
}

// Reads a header that must be of type want and whose payload must fit into
// room bytes (less the terminator).  Returns 0 with the length, else 1.
static int getTyped(char want, size_t room, int *length) {
    char type;
    if (pkClGetHeader(&type, length) != 0 || type != want) return 1;
    if (*length > pkMaxPayload(type) || static_cast<size_t>(*length) > room) return 1;
    return 0;
}

// Reads the answer to a call: 0 for an A packet, -1 for an N packet, 2 when
// no header could be read (the server closed or lost the connection), 1 for
// anything else (another type, a payload on either, a header that is none).
int pkClGetAck() {
    char header[PK_HEADER_SIZE + 1];
    if (pkClRead(PK_HEADER_SIZE, header) != 0) return 2;
    char type;
    int length;
    if (pkParseHeader(header, &type, &length) != 0 || length != 0) return 1;
    if (type == PK_ACK) return 0;
    if (type == PK_NAK) return -1;
    return 1;
}

// Converts a long payload the way atol does, held within 32 bits.  Returns
// the value.
int pkClAtol(const char *text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        if (v <= static_cast<long long>(INT32_MAX) + 1) v = v * 10 + (*text - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int>(v);
}

// Reads an L packet and stores its value.  Returns 0, or 1 with *value
// unchanged.
int pkClGetLong(int *value) {
    char buf[PKCL_LONG_SIZE];
    int length;
    if (getTyped(PK_LONG, PKCL_LONG_SIZE - 1, &length) != 0) return 1;
    if (pkClRead(length, buf) != 0) return 1;
    buf[length] = '\0';
    *value = pkClAtol(buf);
    return 0;
}

// Reads length payload bytes of an S or T packet into buf as a C string.
// Returns 0, or 1 for a failed read or a NUL byte inside the payload, which
// the string would cut short (buf is then left empty).
static int readCharacters(int length, char *buf) {
    if (pkClRead(length, buf) != 0) return 1;
    if (length > 0 && memchr(buf, '\0', static_cast<size_t>(length)) != nullptr) {
        buf[0] = '\0';
        return 1;
    }
    return 0;
}

// Reads an S packet into buf (size bytes), which is emptied first; an empty
// payload leaves the empty string.  Returns 0, or 1 (also for a payload with
// a NUL byte inside).
int pkClGetString(char *buf, size_t size) {
    if (size == 0) return 1;
    buf[0] = '\0';
    int length;
    if (getTyped(PK_STRING, size - 1, &length) != 0) return 1;
    return readCharacters(length, buf);
}

// Reads one T or Z packet.  Returns 0 with the chunk in buf (size bytes; an
// empty T packet gives the empty chunk), -1 at Z (its payload, empty by
// protocol, is not read; buf left alone), 1 for any other packet, a chunk
// with a NUL byte inside, or a failure.
int pkClGetTextBlock(char *buf, size_t size) {
    char type;
    int length;
    if (pkClGetHeader(&type, &length) != 0) return 1;
    if (type == PK_END_TEXT) return length == 0 ? -1 : 1;
    if (type != PK_TEXT || length > PK_CHUNK_SIZE || size == 0 || static_cast<size_t>(length) > size - 1) {
        return 1;
    }
    buf[0] = '\0';
    return readCharacters(length, buf);
}

// Reads text packets up to the end-of-text packet into buf (size bytes): the
// first chunk replaces the buffer's text, every further chunk is appended.
// A text that is only the Z packet leaves buf as it was.  Returns 0, or 1
// when a packet fails or the text would not fit (what arrived and fitted
// stays in buf).
int pkClGetTextBuff(char *buf, size_t size) {
    char chunk[PKCL_CHUNK_SIZE];
    size_t used = 0;
    bool first = true;
    for (;;) {
        int rc = pkClGetTextBlock(chunk);
        if (rc == -1) return 0;
        if (rc != 0) return 1;
        if (first) {
            if (size > 0) buf[0] = '\0';
            first = false;
        }
        size_t n = strlen(chunk);
        if (used + n >= size) return 1;
        memcpy(buf + used, chunk, n + 1);
        used += n;
    }
}

// Reads text packets up to the end-of-text packet and writes each chunk to
// standard output as it arrives (the streamed text of a view).  Returns 0 at
// the Z packet, 1 on failure; the chunks already written stay written.
int pkClGetText() {
    static char chunk[PKCL_VIEW_SIZE];
    for (;;) {
        int rc = pkClGetTextBlock(chunk, sizeof chunk);
        if (rc == -1 || rc != 0) {
            if (fflush(stdout) != 0) stdWriteFailed(stdout, errno);
            return rc == -1 ? 0 : 1;
        }
        if (fputs(chunk, stdout) == EOF) stdWriteFailed(stdout, errno);
    }
}

// Reads one B packet into buf (size bytes) with its length in *length; a
// length of 0 is the end of a file and reads nothing.  Returns 0 or 1.
int pkClGetBlock(char *buf, int *length, size_t size) {
    if (size == 0) return 1;
    if (getTyped(PK_BLOCK, size - 1, length) != 0) return 1;
    return pkClRead(*length, buf);
}

// Builds the packet of type with length bytes of data in the send buffer and
// writes it whole to netFd, repeating after a partial write or a signal.
// Returns 0, or 1 when length is not 0 to 4090 or a write fails or writes
// nothing.
int pkClWrite(char type, int length, const char *data) {
    if (pkFormatHeader(pkcl.send, type, length) != 0) return 1;
    if (length > 0) memcpy(pkcl.send + PK_HEADER_SIZE, data, static_cast<size_t>(length));
    size_t total = static_cast<size_t>(length) + PK_HEADER_SIZE;
    size_t done = 0;
    while (done < total) {
        ssize_t r = send(netFd, pkcl.send + done, total - done, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            pkcl.lost = 1;
            return 1;
        }
        done += static_cast<size_t>(r);
    }
    return 0;
}

// Sends the call packet "%d,%d" of call and version.  Returns 0 or 1.
int pkClSendCall(int call, int version) {
    char buf[PK_NUMBER_SIZE + 1];
    int length = pkFormatCall(buf, call, version);
    if (length < 0) return 1;
    return pkClWrite(PK_CALL, length, buf);
}

// Sends text as an S packet without terminator; an absent or empty text
// sends a packet of length 0.  A text longer than 4090 bytes is not sent
// (1).  Returns 0 or 1.
int pkClSendString(const char *text) {
    size_t length = text ? strnlen(text, PK_MAX_PAYLOAD + 1) : 0;
    if (length > static_cast<size_t>(PK_MAX_PAYLOAD)) return 1;
    return pkClWrite(PK_STRING, static_cast<int>(length), text);
}

// Sends value as an L packet "%ld".  Returns 0 or 1.
int pkClSendLong(int value) {
    char buf[PK_NUMBER_SIZE + 1];
    int length = pkFormatLong(buf, value);
    return pkClWrite(PK_LONG, length, buf);
}

// Sends text as T packets of at most 2048 bytes each; an absent or empty
// text sends nothing.  The caller sends the end-of-text packet.  Returns 0,
// or 1 at the first packet that fails.
int pkClSendText(const char *text) {
    if (text == nullptr) return 0;
    size_t left = strlen(text);
    while (left > 0) {
        int n = left < static_cast<size_t>(PK_CHUNK_SIZE) ? static_cast<int>(left) : PK_CHUNK_SIZE;
        if (pkClWrite(PK_TEXT, n, text) != 0) return 1;
        text += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Sends the end-of-text packet.  Returns 0 or 1.
int pkClSendEndOfText() { return pkClWrite(PK_END_TEXT, 0, nullptr); }

// Sends length bytes (at most 2048; 0 ends a file) as a B packet.  Returns 0
// or 1.
int pkClSendBlock(const char *data, int length) {
    if (length < 0 || length > PK_CHUNK_SIZE) return 1;
    return pkClWrite(PK_BLOCK, length, data);
}

// Send the empty F (an upload follows), P (send me the file) and K (end of
// the session) packets.  Each returns 0 or 1.
int pkClSendXferFileRq() { return pkClWrite(PK_UPLOAD, 0, nullptr); }
int pkClSendFilePut() { return pkClWrite(PK_PUT, 0, nullptr); }
int pkClSendKill() { return pkClWrite(PK_KILL, 0, nullptr); }

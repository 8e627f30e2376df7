// packet.h - the wire unit that the server and the command-line clients
// exchange over one TCP connection, and the pure routines that make and judge
// its pieces.  Both sides use this file unchanged; neither the server half
// (server/pksv.h) nor the client half reads a header or a number any other way.
//
// A packet is a 6-byte header, the byte 0x01 (SOH), a type letter and the
// payload length as four zero-padded decimal digits ("%c%c%.4d"), followed by
// exactly that many payload bytes, unterminated.  Nothing here touches a
// descriptor, allocates or logs: every routine returns 0 or the number of the
// message that describes the fault, and the caller logs it.
#pragma once

#include <cstddef>

// Packet type letters.
constexpr char PK_CALL = 'C';      // call number and protocol version, "%d,%d"
constexpr char PK_ACK = 'A';       // acknowledge, empty
constexpr char PK_NAK = 'N';       // refuse, empty
constexpr char PK_STRING = 'S';    // a string without terminator; empty for NULL
constexpr char PK_LONG = 'L';      // decimal text of a 32-bit signed integer
constexpr char PK_TEXT = 'T';      // one chunk of a text
constexpr char PK_END_TEXT = 'Z';  // end of a text, empty
constexpr char PK_BLOCK = 'B';     // one block of a file; empty ends the file
constexpr char PK_UPLOAD = 'F';    // a file upload follows, empty
constexpr char PK_PUT = 'P';       // send the file the last transaction named, empty
constexpr char PK_KILL = 'K';      // end of the conversation, empty
constexpr char PK_GET = 'G';       // defined, never sent; invalid everywhere

constexpr char PK_SOH = 0x01;           // first byte of every header
constexpr int PK_HEADER_SIZE = 6;       // SOH, type letter, four digits
constexpr int PK_BUFF_SIZE = 4096;      // the send buffer of either side
constexpr int PK_MAX_PAYLOAD = PK_BUFF_SIZE - PK_HEADER_SIZE;  // 4090
constexpr int PK_CHUNK_SIZE = 2048;     // largest T chunk and B block
constexpr int PK_NUMBER_SIZE = 11;      // largest C and L payload
constexpr int PK_STRING_SIZE = 4095;    // receiving buffer of an S payload (less the NUL)

// What each packet type may carry: its letter and the largest payload its
// receiver accepts.  A header whose length passes the limit of its type is
// refused before a payload byte is read.
struct PacketKind {
    char type;
    int maxPayload;
};
inline constexpr PacketKind pkKinds[] = {
    {PK_CALL, PK_NUMBER_SIZE}, {PK_ACK, 0},         {PK_NAK, 0},
    {PK_STRING, PK_MAX_PAYLOAD}, {PK_LONG, PK_NUMBER_SIZE}, {PK_TEXT, PK_CHUNK_SIZE},
    {PK_END_TEXT, 0},          {PK_BLOCK, PK_CHUNK_SIZE}, {PK_UPLOAD, 0},
    {PK_PUT, 0},               {PK_KILL, 0},        {PK_GET, 0},
};

// Returns the largest payload that a packet of type may carry, or -1 when
// type is not a packet type.
constexpr int pkMaxPayload(char type) {
    for (const PacketKind &k : pkKinds) {
        if (k.type == type) return k.maxPayload;
    }
    return -1;
}

// Writes the 6-byte header of a packet of type with length payload bytes into
// out (no terminator).  Returns 0, or 809 when length is not 0 to 4090.
int pkFormatHeader(char *out, char type, int length);

// Judges the 6 header bytes in in: byte 0 must be SOH (else 808), bytes 2 to
// 5 exactly four decimal digits giving 0 to 4090 (else 809).  Returns 0 with
// the type letter and the length; the letter itself is not judged.
int pkParseHeader(const char *in, char *type, int *length);

// Writes the call payload "%d,%d" of call and version into out (at least 12
// bytes, terminated); returns its length, or -1 when the text would pass 11
// characters (a length that every sender refuses).
int pkFormatCall(char *out, int call, int version);

// Parses a call payload of length bytes: two decimal numbers, each with an
// optional '-', separated by one comma and nothing else, each within the
// range of int.  Returns 0, or 812.
int pkParseCall(const char *in, int length, int *call, int *version);

// Writes the "%ld" text of value into out (at least 12 bytes, terminated);
// returns its length.
int pkFormatLong(char *out, int value);

// Parses a long payload of length bytes: an optional sign and decimal digits
// and nothing else, within the range of a 32-bit signed integer.  An empty
// payload reads as 0 (no sender produces one).  Returns 0, or 813.
int pkParseLong(const char *in, int length, int *value);

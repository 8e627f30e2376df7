// pkcl.h - the client half of the packet layer: one operation per packet that
// a command-line client writes, one per packet (or run of text packets) that
// it reads, all on the one connection netFd.
//
// Every operation blocks until its bytes are written or have arrived; the
// client sets no time-out of its own.  Nothing here writes a message (except
// pkClGetXferFileRq, see pkmirror.cpp): readers and writers return 0 for
// success and 1 for any failure, and the request stubs (txcl.h) report it.  A
// reader never skips a packet of an unexpected type: it returns 1 and the
// packet's payload stays unread, so the stream is out of step from then on
// and the caller stops using the connection.
//
// Writes go out with send(MSG_NOSIGNAL): a server that has gone away makes
// the writer return 1 instead of killing the client with SIGPIPE.
#pragma once

#include <cstddef>

#include "packet.h"

// The descriptor of the connection; -1 while there is none.  netConnect
// (netcl.h) sets it, netShutdown closes it and sets it back to -1.
extern int netFd;

// Receiving buffers of the readers, each one byte longer than its payload.
constexpr size_t PKCL_LONG_SIZE = PK_NUMBER_SIZE + 1;   // decimal text of a 32-bit value
constexpr size_t PKCL_CHUNK_SIZE = PK_CHUNK_SIZE + 1;   // one T chunk or B block
constexpr size_t PKCL_STRING_SIZE = PK_STRING_SIZE + 1; // the largest S payload
constexpr size_t PKCL_VIEW_SIZE = 40000;                // the chunk buffer of pkClGetText
constexpr size_t PKCL_KIND_SIZE = 8;                    // a kind word, "defect" or "feature"

// Raw reading.
int pkClRead(int length, char *buf);  // exactly length bytes, then buf[length] = 0
int pkClGetHeader(char *type, int *length);

// Typed readers.  Each returns 0, or 1 for a failed read, a packet of
// another type, or a payload that its receiving buffer cannot hold.
int pkClGetAck();  // A: 0, N: -1, another packet: 1, no packet (the connection is lost): 2
int pkClGetLong(int *value);                                // left alone on failure
int pkClGetString(char *buf, size_t size = PKCL_STRING_SIZE);
int pkClGetTextBlock(char *buf, size_t size = PKCL_CHUNK_SIZE);  // -1 at Z
int pkClGetTextBuff(char *buf, size_t size);
int pkClGetText();                                          // chunks to standard output
int pkClGetBlock(char *buf, int *length, size_t size = PKCL_CHUNK_SIZE);

// Whether the connection was lost (a read met the end of the stream, a read
// or a write failed) since pkClForgetLost, as opposed to a packet that came
// but was not the one expected.
int pkClConnectionLost();
void pkClForgetLost();

// Writers.  Each returns 0 when the whole packet was written, else 1.
int pkClWrite(char type, int length, const char *data);
int pkClSendCall(int call, int version);
int pkClSendString(const char *text);
int pkClSendLong(int value);
int pkClSendText(const char *text);
int pkClSendEndOfText();
int pkClSendBlock(const char *data, int length);
int pkClSendXferFileRq();
int pkClSendFilePut();
int pkClSendKill();

// Mirror images of server operations that no command calls (pkmirror.cpp).
// pkRead has the server library's name too: a program links the client half
// or the server half of the wire layer, never both.
int pkRead(int length, char *buf);
int pkClGetCall(int length, int *call, int *version);
int pkClGetAllocatedString(char **text);
int pkClGetXferFileRq();
int pkClSendAck();
int pkClSendNak();

// The value of a long payload as atol reads it: leading blanks skipped, an
// optional sign, digits up to the first other character, no digits giving 0;
// a number beyond the 32-bit range is held at its nearer end.
int pkClAtol(const char *text);
